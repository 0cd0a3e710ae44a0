# Cross compiles for Windows with Clang and LLD for MinGW-w64, for the
# architecture ORVEX_ARCH (x64 or x86, set by the preset;
# cmake/windows-arch.cmake): MinGW-w64's headers and import libraries, and
# GCC's C++ library, since Debian's Clang for this target has none of its
# own.
set(CMAKE_SYSTEM_NAME Windows)
include(${CMAKE_CURRENT_LIST_DIR}/windows-arch.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${ORVEX_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ORVEX_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${ORVEX_MINGW_TRIPLE}-windres)
# Archives of the optimiser's objects need LLVM's symbol index.
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)

set(gcc_dir /usr/lib/gcc/${ORVEX_MINGW_TRIPLE}/12-posix)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${ORVEX_MINGW_TRIPLE}")
# GCC's C++ library rests on the POSIX thread layer. LLD takes archives in
# any order, so the layer may come before the objects that need it.
set(link_flags "-fuse-ld=lld -L${gcc_dir} -Wl,--start-group -lwinpthread -Wl,--end-group")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")

set(CMAKE_FIND_ROOT_PATH /usr/${ORVEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
