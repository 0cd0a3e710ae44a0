# The Windows architectures, in one table: every build setting that differs
# between them is a column here, and no other file asks the pointer size.
# ORVEX_ARCH, the name that the presets (windows-<arch>) and
# tools/release.sh use, picks the row. Included by the toolchain files,
# before the compilers are looked at.
#
# Columns, in the order of each row:
#   ORVEX_MINGW_TRIPLE          the MinGW-w64 target
#   CMAKE_SYSTEM_PROCESSOR
#   ORVEX_SYSTEM_NAME           names the packages (orvex-<version>-<system>.zip)
#   ORVEX_WINE_BITS             tools/wine-run's loader (64: wine64, 32: Wine's
#                               WoW64); "none" where no Wine here runs the
#                               programs, and then the tests cannot be built
#   ORVEX_ARCH_C_PREFIX         what the C ABI puts before every symbol ("_"),
#                               "none" for nothing
#   ORVEX_ARCH_SIZE_T_CODE      size_t's letter in mangled C++ names
#   ORVEX_ARCH_STDCALL_SUFFIX   whether stdcall names carry "@bytes", which
#                               import libraries made from a definition file
#                               drop (dlltool --kill-at)
#   ORVEX_ARCH_IMPLIB_MACHINE   the machine of import libraries (dlltool -m)
#   ORVEX_PROGRAM_SIZE_BUDGET   bytes outside the resources of each stripped
#                               program (budgets.size.*): every installed web
#                               app carries its own launcher
#   ORVEX_ARCH_UNWIND_TABLES    "program": every function keeps its unwind
#                               data in the program, which stack walks and
#                               crash dumps need; "symbols": the system
#                               unwinds without them, so the call frame
#                               information goes into the symbol files
#                               (cmake/release.cmake)
#
# A new architecture is a new row, with every column: an architecture
# without a row, or a row with a column missing, stops the configure.
set(_orvex_arch_columns
    ORVEX_MINGW_TRIPLE CMAKE_SYSTEM_PROCESSOR ORVEX_SYSTEM_NAME
    ORVEX_WINE_BITS ORVEX_ARCH_C_PREFIX ORVEX_ARCH_SIZE_T_CODE
    ORVEX_ARCH_STDCALL_SUFFIX ORVEX_ARCH_IMPLIB_MACHINE
    ORVEX_PROGRAM_SIZE_BUDGET ORVEX_ARCH_UNWIND_TABLES)
#              triple             processor system wine prefix size_t stdcall machine     budget unwind
set(_orvex_arch_x64 x86_64-w64-mingw32 x86_64 win64 64   none   y      OFF     i386:x86-64 98304  program)
set(_orvex_arch_x86 i686-w64-mingw32   x86    win32 32   _      j      ON      i386        90112  symbols)
set(_orvex_arches x64 x86)

if(NOT ORVEX_ARCH IN_LIST _orvex_arches)
  list(JOIN _orvex_arches " or " _orvex_names)
  message(FATAL_ERROR
    "ORVEX_ARCH is \"${ORVEX_ARCH}\": ${_orvex_names} (the presets "
    "set it; a new architecture needs a row in cmake/windows-arch.cmake)")
endif()
list(LENGTH _orvex_arch_columns _orvex_count)
list(LENGTH _orvex_arch_${ORVEX_ARCH} _orvex_row_count)
if(NOT _orvex_row_count EQUAL _orvex_count)
  message(FATAL_ERROR
    "cmake/windows-arch.cmake: the row of ${ORVEX_ARCH} has ${_orvex_row_count} "
    "columns, the table ${_orvex_count} (${_orvex_arch_columns})")
endif()
foreach(_orvex_column IN ZIP_LISTS _orvex_arch_columns _orvex_arch_${ORVEX_ARCH})
  set(${_orvex_column_0} ${_orvex_column_1})
endforeach()
if(ORVEX_ARCH_C_PREFIX STREQUAL "none")
  set(ORVEX_ARCH_C_PREFIX "")
endif()

set(ORVEX_ARCH ${ORVEX_ARCH} CACHE STRING "Windows architecture: x64 or x86")
# The scripts read these from the build's CMakeCache.txt.
set(ORVEX_SYSTEM_NAME ${ORVEX_SYSTEM_NAME} CACHE INTERNAL
    "Package system name of ORVEX_ARCH (cmake/windows-arch.cmake)")
set(ORVEX_MINGW_TRIPLE ${ORVEX_MINGW_TRIPLE} CACHE INTERNAL
    "MinGW-w64 target of ORVEX_ARCH (cmake/windows-arch.cmake)")
# The compilers' checks build in projects of their own, which read the
# toolchain file again and need the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEX_ARCH)
