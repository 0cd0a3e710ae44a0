# Windows test binaries run under Wine, in a prefix of this build directory,
# through CTest's cross-compiling emulator. One persistent server serves the
# whole test run: the fixture below starts it and stops it afterwards.
set(ORVEX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${PROJECT_SOURCE_DIR}/tools/wine-run ${ORVEX_WINE_PREFIX}
    ${ORVEX_WINE_LOADER})

add_test(NAME wine.start
         COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix start
                 ${ORVEX_WINE_PREFIX})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine.stop
         COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix stop
                 ${ORVEX_WINE_PREFIX})
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
