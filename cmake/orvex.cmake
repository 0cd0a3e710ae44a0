# Helpers that every directory uses to declare its libraries and tests.
#
#   orvex_library(NAME SOURCES ... [WINDOWS_SOURCES ...] [HOST_SOURCES ...]
#                 [DEPS ...] [WINDOWS_LIBS ...])
#   orvex_test(NAME SOURCES ... [WINDOWS_SOURCES ...] [DEPS ...]
#              [WINDOWS_ONLY] [HOST_ONLY] [NO_GTEST_MAIN] [TIMEOUT s])
#
# WINDOWS_SOURCES (the *_win.cc units) are compiled only for Windows;
# HOST_SOURCES only for the host. Every include path starts at the project
# root: #include "base/text/utf.h".

set(ORVEX_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Source paths in messages read relative to the source root.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(WIN32)
  # Static run time: the programs depend on system DLLs only.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0A00)
endif()

function(orvex_library name)
  cmake_parse_arguments(ARG "" ""
                        "SOURCES;WINDOWS_SOURCES;HOST_SOURCES;DEPS;WINDOWS_LIBS"
                        ${ARGN})
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WINDOWS_SOURCES})
  else()
    list(APPEND sources ${ARG_HOST_SOURCES})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${ORVEX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(WIN32 AND ARG_WINDOWS_LIBS)
      target_link_libraries(${name} PUBLIC ${ARG_WINDOWS_LIBS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

option(ORVEX_UNIT_TESTS "Build the unit and end-to-end tests" ON)

function(orvex_test name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY;HOST_ONLY;NO_GTEST_MAIN" "TIMEOUT"
                        "SOURCES;WINDOWS_SOURCES;HOST_SOURCES;DEPS" ${ARGN})
  if(NOT ORVEX_UNIT_TESTS OR (ARG_WINDOWS_ONLY AND NOT WIN32) OR (ARG_HOST_ONLY AND WIN32))
    return()
  endif()
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WINDOWS_SOURCES})
  else()
    list(APPEND sources ${ARG_HOST_SOURCES})
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNINGS})
  if(ARG_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main
                                          GTest::gmock)
  endif()
  orvex_register_test(${name} ${name})
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# Registers an already defined executable target as one CTest test. Under
# Wine the test needs the prefix's running server.
function(orvex_register_test test_name target)
  add_test(NAME ${test_name} COMMAND ${target} ${ARGN})
  set_tests_properties(${test_name} PROPERTIES TIMEOUT 300)
  if(WIN32)
    set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${ORVEX_WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=winedbg.exe=d")
  endif()
endfunction()

# A libFuzzer target (clang, ORVEX_FUZZ builds only), run by CTest for
# ORVEX_FUZZ_SECONDS over its seed corpus `corpus/<name>` beside the source:
#   orvex_fuzzer(NAME SOURCES ... [DEPS ...])
set(ORVEX_FUZZ_SECONDS 20 CACHE STRING "How long CTest runs each fuzz target")
function(orvex_fuzzer name)
  if(NOT ORVEX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env
                   ${PROJECT_SOURCE_DIR}/tools/run-fuzzer
                   $<TARGET_FILE:${name}> ${corpus} ${work}
                   ${ORVEX_FUZZ_SECONDS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()
