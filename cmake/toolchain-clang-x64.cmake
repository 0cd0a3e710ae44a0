# Cross compiles for 64-bit Windows with Clang and LLD (cmake/clang-mingw.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(ORVEX_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
