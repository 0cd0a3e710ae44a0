# What only GCC (MinGW-w64's g++ and ld) understands. Included once, from
# cmake/orvex.cmake.

# GCC 12.2 warns that std::u16string::insert may copy overlapping memory
# where it cannot (GCC bug 105651, fixed in 12.3): shown, not an error.
list(APPEND ORVEX_WARNINGS -Wno-error=restrict)

# GNU ld cannot mark a program CET shadow-stack compatible.
set(ORVEX_CET_COMPAT OFF)

if(WIN32)
  # The file header's time stamp is never the link's time: zero from the
  # link (the objcopy steps below must keep it so), and a shipped program's
  # is then derived from its build id (_orvex_compiler_shipped_program).
  add_link_options(LINKER:--no-insert-timestamp)
  # Only the programs link through the compiler's whole-program optimiser
  # (orvex_program). Everything else links the ordinary code of the
  # libraries without it: the linker's plugin for the optimiser misreads
  # shared inline functions of 32-bit objects as duplicates.
  add_link_options(-fno-use-linker-plugin)
endif()

# A library's objects carry the optimiser's own form for the programs'
# whole-program link beside the ordinary code that tests link.
#
# DWARF for the symbol files, in the libraries and programs only: it does
# not change the code (the stripped programs are the same with or without
# it), and tests, which ship nothing, compile a quarter faster without it.
function(_orvex_compiler_library target)
  target_compile_options(${target} PRIVATE -g -flto -ffat-lto-objects)
endfunction()

# One partition: smallest, and it avoids a compiler fault that splitting
# hits.
function(_orvex_compiler_program target)
  target_compile_options(${target} PRIVATE -g -flto)
  target_link_options(${target} PRIVATE -g -fuse-linker-plugin -flto
                      -flto-partition=one)
  _orvex_delay_load(${target} ${ARGN})
endfunction()

# A shipped program (orvex_shipped_program): stripped, with its symbol file
# <target>.debug beside it, named by its debug link. The debug link holds the
# symbol file's name and checksum, so the symbol file is written first and
# the link added to the stripped program from within its folder (the name
# carries no path). Sets <out> to the symbol file's name.
#
# objcopy (binutils 2.40) writes a new file header time stamp into every
# PE file it writes: SOURCE_DATE_EPOCH when set, else the current time. Both
# steps run with SOURCE_DATE_EPOCH=0, so a build gives the same bytes whatever
# the environment and whenever it runs, and a release from a tree that was
# built before equals one from a fresh clone.
#
# A symbol server keys a program by its time stamp and image size, so a zero
# stamp would give two builds of one size one key. The last step writes the
# stamp that the build id (a hash of the linked file) implies into the file
# header and the debug directory entries, and sets the checksum again, as
# LLD's /Brepro does with its own hash (tools/pe_image.py stamp). The symbol
# file keeps the link's zero: its debug link checksum is already in the
# program.
function(_orvex_compiler_shipped_program out target)
  find_program(ORVEX_OBJCOPY NAMES ${ORVEX_MINGW_TRIPLE}-objcopy REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(symbols ${target}.debug)
  set(file $<TARGET_FILE_NAME:${target}>)
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${ORVEX_OBJCOPY})
  # A build id: a CodeView record whose GUID is a hash of the linked file,
  # kept in the stripped program and in its symbol file, by which debuggers
  # and symbol stores find the one from the other.
  target_link_options(${target} PRIVATE LINKER:--build-id)
  # The link map names the archive members the program holds, from which
  # the release's bill of materials takes its components.
  target_link_options(${target} PRIVATE
    LINKER:-Map=$<TARGET_FILE_DIR:${target}>/${target}.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug ${file} ${symbols}
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${symbols} ${file}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/pe_image.py
            stamp ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  set(${out} ${symbols} PARENT_SCOPE)
endfunction()

# ld delay-loads a DLL through an import library of dlltool's delay form,
# made from the toolchain's own one (cmake/orvex.cmake, _orvex_delay_load).
#
# This needs the whole-program link on 32-bit Windows: that linker keeps
# the loading stub of a delayed import only when some object names the
# function itself, as the optimiser's objects do; ordinary objects name only
# the function's address slot, and the stub would be dropped.
function(_orvex_compiler_delay_load_library dll dir)
  find_program(ORVEX_DLLTOOL NAMES ${ORVEX_MINGW_TRIPLE}-dlltool REQUIRED)
  set(kill_at)
  if(ORVEX_ARCH_STDCALL_SUFFIX)
    set(kill_at --kill-at)
  endif()
  # The tool names its symbols after the library's path as given: from
  # within the folder, that is the file name alone, and no build path
  # reaches the programs' symbol files.
  execute_process(
    COMMAND ${ORVEX_DLLTOOL} -m ${ORVEX_ARCH_IMPLIB_MACHINE} ${kill_at} --input-def ${dll}.def
            --output-delaylib lib${dll}.a --dllname ${dll}.dll
    WORKING_DIRECTORY ${dir}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# By a path relative to the build directory, where the link runs: the
# linker's script orders the import tables' sections (.idata$2 to $7) by
# the path of the file that holds each one, so an absolute path would place
# these libraries before or after the toolchain's own ones (/usr/lib/...)
# as the build directory's path sorts before or after that one, and a build
# under /tmp would differ from one under /work. A relative path sorts after
# every absolute one, wherever the build is.
function(_orvex_compiler_delay_load_link target dll dir)
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${dir})
  target_link_options(${target} BEFORE PRIVATE -L${relative})
endfunction()
