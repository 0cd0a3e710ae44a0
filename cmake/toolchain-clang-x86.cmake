# Cross compiles for 32-bit Windows with Clang and LLD (cmake/clang-mingw.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORVEX_MINGW_TRIPLE i686-w64-mingw32)
set(ORVEX_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
