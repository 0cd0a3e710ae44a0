# The names of the two Windows architectures, in one table. ORVEX_ARCH, the
# name that the presets (windows-<arch>) and tools/release.sh use, gives
#
#   ORVEX_ARCH  ORVEX_MINGW_TRIPLE  CMAKE_SYSTEM_PROCESSOR  ORVEX_SYSTEM_NAME  ORVEX_WINE_BITS
#   x64         x86_64-w64-mingw32  x86_64                  win64              64
#   x86         i686-w64-mingw32    x86                     win32              32
#
# ORVEX_SYSTEM_NAME names the packages (orvex-<version>-<system>.zip);
# ORVEX_WINE_BITS picks tools/wine-run's loader. Included by the toolchain
# files, before the compilers are looked at. ORVEX_ARCH, ORVEX_SYSTEM_NAME
# and ORVEX_MINGW_TRIPLE are kept in the build's CMakeCache.txt too, where
# the scripts read them.
if(ORVEX_ARCH STREQUAL "x64")
  set(ORVEX_MINGW_TRIPLE x86_64-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(ORVEX_SYSTEM_NAME win64)
  set(ORVEX_WINE_BITS 64)
elseif(ORVEX_ARCH STREQUAL "x86")
  set(ORVEX_MINGW_TRIPLE i686-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(ORVEX_SYSTEM_NAME win32)
  set(ORVEX_WINE_BITS 32)
else()
  message(FATAL_ERROR
    "ORVEX_ARCH is \"${ORVEX_ARCH}\": x64 or x86 (the presets set it)")
endif()
set(ORVEX_ARCH ${ORVEX_ARCH} CACHE STRING "Windows architecture: x64 or x86")
set(ORVEX_SYSTEM_NAME ${ORVEX_SYSTEM_NAME} CACHE INTERNAL
    "Package system name of ORVEX_ARCH (cmake/windows-arch.cmake)")
set(ORVEX_MINGW_TRIPLE ${ORVEX_MINGW_TRIPLE} CACHE INTERNAL
    "MinGW-w64 target of ORVEX_ARCH (cmake/windows-arch.cmake)")
# The compilers' checks build in projects of their own, which read the
# toolchain file again and need the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEX_ARCH)
