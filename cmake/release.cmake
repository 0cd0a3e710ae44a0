# What a vendor ships: programs whose bytes depend on the commit only, with
# their debug information split off into symbol files.
#
#   orvex_shipped_program(TARGET)
# makes TARGET's file in the build tree the shipped one: stripped, and with a
# symbol file beside it (`<name>.debug` with a debug link for GCC, the PDB
# for Clang), installed by `cmake --install --component symbols` only. The
# tests therefore run exactly what is shipped.

if(NOT WIN32)
  return()
endif()

# No build path in any byte: sources are named from the source root (as
# __FILE__ already is) and the build folder is "build", in the debug
# information too. The whole-program link compiles again, so it needs the
# same maps. The build folder's map comes last: the compiler tries the last
# map first, and the build folder usually lies inside the source folder.
set(ORVEX_PREFIX_MAPS
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_compile_options(${ORVEX_PREFIX_MAPS})
add_link_options(${ORVEX_PREFIX_MAPS})

# Debug information for the symbol files, the file header's time stamp and
# CET shadow-stack compatibility are each compiler's own (cmake/compiler-*.cmake:
# ORVEX_CET_COMPAT says whether the programs carry the mark, which
# release.programs checks).

# Where the system unwinds without the compiler's tables (32-bit Windows,
# through frame records and its own exception registrations; no code here
# throws), the architecture's table says "symbols": without asynchronous
# tables the compiler writes the same call frame information as debug
# information, so it moves into the symbol files (about 10 KiB per program)
# where a debugger still finds it. The whole-program link generates the
# code, so it takes the flag too.
if(ORVEX_ARCH_UNWIND_TABLES STREQUAL "symbols")
  add_compile_options(-fno-asynchronous-unwind-tables)
  add_link_options(-fno-asynchronous-unwind-tables)
endif()

function(orvex_shipped_program target)
  set(dir $<TARGET_FILE_DIR:${target}>)
  # The symbol file and the rest of shipping, the compiler's own way.
  _orvex_compiler_shipped_program(symbols ${target})
  # A warning that is always there hides the next one: GNU ld and LLD both
  # fail a shipped program's link on any warning they count, and
  # tools/warning-free-link on anything else the link writes on its
  # standard error (after the launcher that the compiler's file may set).
  target_link_options(${target} PRIVATE LINKER:--fatal-warnings)
  get_property(launcher GLOBAL PROPERTY RULE_LAUNCH_LINK)
  set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
    "bash \"${PROJECT_SOURCE_DIR}/tools/warning-free-link\" ${launcher}")
  set_target_properties(${target} PROPERTIES ORVEX_SYMBOL_FILE ${symbols})
  # What ships links no test code (cmake/orvex.cmake proves it).
  set_property(GLOBAL APPEND PROPERTY ORVEX_SHIPPED_PROGRAMS ${target})
  install(TARGETS ${target} RUNTIME DESTINATION .)
  install(FILES ${dir}/${symbols} DESTINATION .
          COMPONENT symbols EXCLUDE_FROM_ALL)
endfunction()
