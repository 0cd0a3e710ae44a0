# Helpers that every directory uses to declare its libraries and tests.
#
#   orvex_library(NAME SOURCES ... [WINDOWS_SOURCES ...] [HOST_SOURCES ...]
#                 [DEPS ...] [WINDOWS_LIBS ...])
#   orvex_test(NAME SOURCES ... [WINDOWS_SOURCES ...] [DEPS ...]
#              [WINDOWS_ONLY] [HOST_ONLY] [NO_GTEST_MAIN] [LINKED_AS_PROGRAM]
#              [TIMEOUT s])
#   orvex_test_library(NAME SOURCES ... [WINDOWS_ONLY] [DEPS ...])
#
# WINDOWS_SOURCES (the *_win.cc units) are compiled only for Windows;
# HOST_SOURCES only for the host. Every include path starts at the project
# root: #include "base/text/utf.h".

# Warnings are errors under every compiler: a second compiler finds what the
# first lets through, and only an error keeps it found.
set(ORVEX_WARNINGS -Wall -Wextra -Wno-unused-parameter -Werror)

# Source paths in messages read relative to the source root.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(WIN32)
  # Static run time: the programs depend on system DLLs only.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0A00)
  # Size (the Windows presets also optimise for size). No code throws,
  # catches or asks for a type at run time, so there are no exception tables,
  # landing pads or type records; on 64-bit Windows every function keeps its
  # unwind data, which stack walks and crash dumps need (32-bit Windows:
  # cmake/release.cmake).
  add_compile_options(-fno-exceptions $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
                      -fdata-sections)
  add_link_options(LINKER:--gc-sections)
endif()

# Everything that only one compiler understands lives in its file:
# link-time optimisation, linker flags, debug information, delay loading.
# Each defines _orvex_compiler_library(target), for a library's objects,
# _orvex_compiler_program(target [dll...]), for a program and the DLLs it
# delay-loads, and _orvex_compiler_shipped_program(out target), for a
# shipped program's symbol file (cmake/release.cmake).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(${CMAKE_CURRENT_LIST_DIR}/compiler-gcc.cmake)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  include(${CMAKE_CURRENT_LIST_DIR}/compiler-clang.cmake)
else()
  message(FATAL_ERROR "No build settings for ${CMAKE_CXX_COMPILER_ID}")
endif()

# Sets `sources` to the calling function's SOURCES and, by platform, its
# WINDOWS_SOURCES or HOST_SOURCES (as parsed into ARG_*).
macro(_orvex_platform_sources)
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WINDOWS_SOURCES})
  else()
    list(APPEND sources ${ARG_HOST_SOURCES})
  endif()
endmacro()

function(orvex_library name)
  cmake_parse_arguments(ARG "" ""
                        "SOURCES;WINDOWS_SOURCES;HOST_SOURCES;DEPS;WINDOWS_LIBS"
                        ${ARGN})
  _orvex_platform_sources()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${ORVEX_WARNINGS})
    if(WIN32)
      _orvex_compiler_library(${name})
    endif()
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

# Every executable of the project: its warnings, include paths from the
# root, and on Windows the wide entry point where it has one.
#   orvex_executable(NAME [WIN32] [WIDE_ENTRY] SOURCES ... [DEPS ...])
# WIN32: a Windows program without a console, as for add_executable.
# WIDE_ENTRY: the entry is wmain or wWinMain, which are given the command
# line in UTF-16 (-municode); ignored on the host.
function(orvex_executable name)
  cmake_parse_arguments(ARG "WIN32;WIDE_ENTRY" "" "SOURCES;DEPS" ${ARGN})
  set(kind)
  if(ARG_WIN32)
    set(kind WIN32)
  endif()
  add_executable(${name} ${kind} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(WIN32 AND ARG_WIDE_ENTRY)
    target_link_options(${name} PRIVATE -municode)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

option(ORVEX_UNIT_TESTS "Build the unit and end-to-end tests" ON)

# What the tests say about the architecture they were built for: ORVEX_ARCH_X64
# or ORVEX_ARCH_X86 from the row of cmake/windows-arch.cmake, rather than
# the compiler's pointer-size macros, which a third architecture would share.
set(ORVEX_TEST_DEFINITIONS)
if(WIN32)
  string(TOUPPER "ORVEX_ARCH_${ORVEX_ARCH}" ORVEX_TEST_DEFINITIONS)
endif()

# Marks TARGET as test code: the check below fails the configure when a
# shipped program links it, directly or through other targets.
function(_orvex_test_only target)
  set_target_properties(${target} PROPERTIES ORVEX_TEST_ONLY ON)
  target_compile_definitions(${target} PRIVATE ${ORVEX_TEST_DEFINITIONS})
endfunction()

# A library that only tests link (generators, fakes, what several tests
# share), built with the tests only. Its name is its source's, less ".cc"
# and a "_win" before it (e2e_support_win.cc: e2e_support), so that the
# target is found by its file. It is compiled as the tests are, without the
# shipped libraries' link-time optimisation.
function(orvex_test_library name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ORVEX_UNIT_TESTS OR (ARG_WINDOWS_ONLY AND NOT WIN32))
    return()
  endif()
  set(stems)
  foreach(source ${ARG_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_win$" "" stem ${stem})
    list(APPEND stems ${stem})
  endforeach()
  if(NOT name IN_LIST stems)
    message(FATAL_ERROR
      "orvex_test_library(${name}): the name must be one of its sources' "
      "(${stems})")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  _orvex_test_only(${name})
endfunction()

# Proves at the end of the configure that no shipped program
# (orvex_shipped_program) links a test-only target: walks every program's
# links (and the objects it takes from other targets) and names the path to
# the first test-only target it meets.
function(_orvex_check_shipped_links)
  get_property(programs GLOBAL PROPERTY ORVEX_SHIPPED_PROGRAMS)
  foreach(program ${programs})
    set(queue ${program})
    set(seen ${program})
    while(queue)
      list(POP_FRONT queue path)
      string(REPLACE ">" ";" chain "${path}")
      list(GET chain -1 target)
      get_target_property(test_only ${target} ORVEX_TEST_ONLY)
      if(test_only)
        string(REPLACE ">" " -> " shown "${path}")
        message(FATAL_ERROR
          "${program} ships but links the test-only target ${target}: "
          "${shown}")
      endif()
      get_target_property(type ${target} TYPE)
      set(used)
      set(properties INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND properties LINK_LIBRARIES SOURCES)
      endif()
      foreach(property ${properties})
        get_target_property(values ${target} ${property})
        if(values)
          list(APPEND used ${values})
        endif()
      endforeach()
      foreach(item ${used})
        # A name inside a generator expression ($<LINK_ONLY:...>,
        # $<TARGET_OBJECTS:...>) counts too.
        string(REGEX MATCHALL "[A-Za-z0-9_.+:-]+" words "${item}")
        foreach(word ${words})
          if(TARGET ${word} AND NOT word IN_LIST seen)
            list(APPEND seen ${word})
            list(APPEND queue "${path}>${word}")
          endif()
        endforeach()
      endforeach()
    endwhile()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
               CALL _orvex_check_shipped_links)

# Every test's time-out is a safety net, set well above the slowest run
# measured on two loaded cores. This one setting scales them all, and the
# safety limits of the waits inside the tests with them
# (base/test/safety_limit_for_test.h reads it from the environment), for a
# slower machine.
set(ORVEX_TIMEOUT_SCALE 1 CACHE STRING
    "Whole-number factor for every test time-out and in-test safety limit")

# Sets TEST's time-out to SECONDS times the scale.
function(orvex_test_timeout test seconds)
  math(EXPR scaled "${seconds} * ${ORVEX_TIMEOUT_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${scaled})
endfunction()

# Gives every test of the calling directory that has no time-out SECONDS
# (scaled). Called last in each directory that adds tests of its own.
function(orvex_default_test_timeouts seconds)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      orvex_test_timeout(${test} ${seconds})
    endif()
  endforeach()
endfunction()

# GoogleTest's and GoogleMock's headers, which every test unit includes, are
# parsed once per Windows build rather than once per unit: a sixth of the
# build's processor time. (Not on the host, whose compile database clang-tidy
# reads: it cannot use g++'s precompiled headers.)
function(_orvex_test_headers target)
  if(NOT WIN32)
    return()
  endif()
  if(NOT TARGET orvex_test_headers)
    file(WRITE ${CMAKE_BINARY_DIR}/orvex_test_headers.cc "")
    add_library(orvex_test_headers OBJECT
                ${CMAKE_BINARY_DIR}/orvex_test_headers.cc)
    target_link_libraries(orvex_test_headers PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(orvex_test_headers PRIVATE ${ORVEX_WARNINGS})
    target_compile_definitions(orvex_test_headers PRIVATE
                               ${ORVEX_TEST_DEFINITIONS})
    target_precompile_headers(orvex_test_headers PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <optional> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM orvex_test_headers)
endfunction()

# A test's sources compiled once for several test programs, which name
# $<TARGET_OBJECTS:NAME> among their SOURCES (and the same DEPS):
#   orvex_test_objects(NAME SOURCES ... [DEPS ...])
function(orvex_test_objects name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  _orvex_test_only(${name})
  _orvex_test_headers(${name})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
endfunction()

function(orvex_test name)
  cmake_parse_arguments(ARG
                        "WINDOWS_ONLY;HOST_ONLY;NO_GTEST_MAIN;LINKED_AS_PROGRAM"
                        "TIMEOUT"
                        "SOURCES;WINDOWS_SOURCES;HOST_SOURCES;DEPS" ${ARGN})
  if(NOT ORVEX_UNIT_TESTS OR (ARG_WINDOWS_ONLY AND NOT WIN32) OR (ARG_HOST_ONLY AND WIN32))
    return()
  endif()
  _orvex_platform_sources()
  if(ARG_NO_GTEST_MAIN)
    set(gtest GTest::gtest)
  else()
    set(gtest GTest::gtest_main)
  endif()
  orvex_executable(${name} SOURCES ${sources}
                   DEPS ${ARG_DEPS} ${gtest} GTest::gmock)
  _orvex_test_only(${name})
  # A test that orvex_program links like the programs compiles with their
  # options, which the shared headers were not made with.
  if(NOT ARG_LINKED_AS_PROGRAM)
    _orvex_test_headers(${name})
  endif()
  orvex_register_test(${name} ${name})
  if(ARG_TIMEOUT)
    orvex_test_timeout(${name} ${ARG_TIMEOUT})
  endif()
endfunction()

# Registers an already defined executable target as one CTest test. Under
# Wine the test needs the prefix's running server; the emulator
# (cmake/wine.cmake) gives it the prefix and the Wine settings.
function(orvex_register_test test_name target)
  add_test(NAME ${test_name} COMMAND ${target} ${ARGN})
  orvex_test_timeout(${test_name} 300)
  set_property(TEST ${test_name} APPEND PROPERTY
    ENVIRONMENT ORVEX_TIMEOUT_SCALE=${ORVEX_TIMEOUT_SCALE})
  if(WIN32)
    set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED wine)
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
  orvex_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env
                   ${PROJECT_SOURCE_DIR}/tools/run-fuzzer
                   $<TARGET_FILE:${name}> ${corpus} ${work}
                   ${ORVEX_FUZZ_SECONDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
  orvex_test_timeout(${name} 600)
endfunction()

# Configures <program>.rc.in beside the calling CMakeLists.txt into the
# build folder, compiles it with windres into <program>_rc.o there, and sets
# <program>_RESOURCES to that object. DEPENDS: the files the script takes
# in (a manifest, an icon).
function(orvex_resources program)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${program}_rc.o)
  configure_file(${program}.rc.in ${script} @ONLY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${script} -o ${object}
    DEPENDS ${script} ${ARG_DEPENDS}
    VERBATIM)
  set(${program}_RESOURCES ${object} PARENT_SCOPE)
endfunction()

# Build settings of the two programs:
#   orvex_program(TARGET [DELAY_LOAD dll...])
# The program is linked as one whole (link-time optimisation over all of its
# libraries), so that only the code that the program can reach is kept: the
# linker alone keeps every function of each object file that it takes in.
#
# DELAY_LOAD names the DLLs that the program never calls on its normal
# path. The program calls their functions as usual, but no such DLL is
# loaded when the program starts: each one is loaded from the system
# directory on the first call into it (base/runtime/delay_load_hook_win.cc).
function(orvex_program target)
  cmake_parse_arguments(ARG "" "" "DELAY_LOAD" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  # The programs convert only short texts (paths, command lines, names):
  # they take the conversions without the AVX2 paths (base/text).
  set_target_properties(${target} PROPERTIES ORVEX_SHORT_TEXTS ON)
  _orvex_compiler_program(${target} ${ARG_DELAY_LOAD})
endfunction()

# Delay-loads each DLL named after <target> in it: an import library of the
# compiler's delay form, made once per build directory from the toolchain's
# own one, shadows that one for this target only. The compiler's file
# (cmake/compiler-*.cmake) says how the library is made
# (_orvex_compiler_delay_load_library) and linked
# (_orvex_compiler_delay_load_link).
function(_orvex_delay_load target)
  foreach(dll ${ARGN})
    set(dir ${CMAKE_BINARY_DIR}/delay_load/${dll})
    set(library ${dir}/lib${dll}.a)
    _orvex_delay_load_definition(definition ${dll} ${dir})
    if(NOT EXISTS ${library} OR ${definition} IS_NEWER_THAN ${library})
      _orvex_compiler_delay_load_library(${dll} ${dir})
    endif()
    _orvex_compiler_delay_load_link(${target} ${dll} ${dir})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${library})
  endforeach()
endfunction()

# Writes the definition file <dir>/<dll>.def that lists every function of
# the toolchain's import library lib<dll>.a, and sets <out> to its path.
# _orvex_delay_load makes the delay-load import library from it.
function(_orvex_delay_load_definition out dll dir)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${ORVEX_PRINT_FILE_NAME_FLAGS}
            -print-file-name=lib${dll}.a
    OUTPUT_VARIABLE system_library OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${system_library}" OR NOT EXISTS "${system_library}")
    message(FATAL_ERROR "No import library lib${dll}.a in the toolchain")
  endif()
  set(definition_file ${dir}/${dll}.def)
  set(${out} ${definition_file} PARENT_SCOPE)
  if(EXISTS ${definition_file} AND
     NOT ${system_library} IS_NEWER_THAN ${definition_file})
    return()
  endif()
  find_program(ORVEX_NM NAMES ${ORVEX_MINGW_TRIPLE}-nm REQUIRED)
  execute_process(COMMAND ${ORVEX_NM} -g ${system_library}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # Every function of the DLL: a code symbol in the import library (data
  # exports cannot be delay-loaded). The names lose the C prefix
  # (cmake/windows-arch.cmake) and keep stdcall's "@bytes" suffix, which the
  # import library's tool drops.
  string(REGEX MATCHALL "[^\n]* T [^\n]*" lines "${symbols}")
  set(definition "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* T " "" name "${line}")
    if(name MATCHES "^_?_head_")
      continue()
    endif()
    if(ORVEX_ARCH_C_PREFIX)
      string(REGEX REPLACE "^${ORVEX_ARCH_C_PREFIX}" "" name "${name}")
    endif()
    string(APPEND definition "  ${name}\n")
  endforeach()
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${definition_file} "${definition}")
endfunction()
