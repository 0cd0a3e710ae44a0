# Windows test binaries run under Wine, in a prefix of this build directory,
# through CTest's cross-compiling emulator, tools/wine-run, which also sets
# the Wine settings (tools/wine-env). One persistent server serves the
# whole test run: the fixture below starts it and stops it afterwards.
# The loader follows the architecture (ORVEX_WINE_BITS,
# cmake/windows-arch.cmake).
#
# ORVEX_WINE_PREFIX is the prefix of the regular pass, which presents
# Windows 10. A second pass of the same build directory sets the
# environment variables ORVEX_WINE_PREFIX (another folder, which replaces
# this one in tools/wine-run, tools/wine-prefix and tests/map_drive.cmake)
# and ORVEX_WINE_WINDOWS=11 (what a new prefix presents), as the test
# presets <preset>-win11 do.
if(ORVEX_WINE_BITS STREQUAL "none" AND ORVEX_UNIT_TESTS)
  message(FATAL_ERROR
    "No Wine here runs ${ORVEX_ARCH} programs (cmake/windows-arch.cmake): "
    "configure with -DORVEX_UNIT_TESTS=OFF")
endif()
set(ORVEX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${PROJECT_SOURCE_DIR}/tools/wine-run ${ORVEX_WINE_PREFIX}
    ${ORVEX_WINE_BITS})

add_test(NAME wine.start
         COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix start
                 ${ORVEX_WINE_PREFIX})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
orvex_test_timeout(wine.start 300)
add_test(NAME wine.stop
         COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix stop
                 ${ORVEX_WINE_PREFIX})
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
