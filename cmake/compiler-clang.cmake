# What only Clang (with LLD) understands. Included once, from
# cmake/orvex.cmake.

# Link-time optimisation over everything, one module (full) rather than
# ThinLTO's summaries (thin): ThinLTO left the x64 launcher 108 KB outside
# its resources, over its budget, where one module gives 97 KB.
set(ORVEX_CLANG_LTO full CACHE STRING "Clang's link-time optimisation: full or thin")

# LLD marks the shipped programs CET shadow-stack compatible.
set(ORVEX_CET_COMPAT ON)

if(WIN32)
  # The libraries' objects are the optimiser's form only (below), so every
  # link optimises across them; a cache keeps ThinLTO's relinking quick.
  add_link_options(-flto=${ORVEX_CLANG_LTO})
  if(ORVEX_CLANG_LTO STREQUAL "thin")
    add_link_options(
      LINKER:--thinlto-cache-dir=${CMAKE_BINARY_DIR}/thinlto-cache)
  endif()
  # The same inputs give the same file: the header's time stamp is a hash of
  # the contents, like the PDB's GUID.
  add_link_options(LINKER:--Xlink=-Brepro)
  # The PDBs name no folder of the machine that built them. LLD makes every
  # relative path absolute: from ORVEX_PDB_BUILD_FOLDER, which stands for
  # the build folder in which the links run (so their inputs and the PDB are
  # named relative to it, see below). The compiler names each source from
  # the folder above: the source root maps to the empty prefix and the build
  # folder to "build" (cmake/release.cmake), so a source reads
  # C:\orvex\base\text\utf.cc and a file of the build folder
  # C:\orvex\build\..., as the GCC build names them base/text/utf.cc and
  # build/... .
  set(ORVEX_PDB_BUILD_FOLDER C:/orvex/build)
  add_compile_options(-fdebug-compilation-dir=..)
  add_link_options(LINKER:--Xlink=-pdbsourcepath:${ORVEX_PDB_BUILD_FOLDER})
  # The PDB also keeps the link's command line, to which the compiler adds
  # the folders of the machine's LIBRARY_PATH: the links run without it.
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
               "${CMAKE_COMMAND} -E env --unset=LIBRARY_PATH")
  # The compiler finds the toolchain's import libraries for its target only.
  set(ORVEX_PRINT_FILE_NAME_FLAGS --target=${CMAKE_CXX_COMPILER_TARGET})
endif()

# Clang cannot put ordinary code beside the optimiser's form in one object,
# so a library's objects are the optimiser's form only, and tests link them
# through it too.
#
# CodeView records, which the programs' links gather into PDB files, in the
# libraries and programs only: tests ship nothing and build faster without.
function(_orvex_compiler_library target)
  target_compile_options(${target} PRIVATE -g -gcodeview
                         -flto=${ORVEX_CLANG_LTO})
endfunction()

function(_orvex_compiler_program target)
  target_compile_options(${target} PRIVATE -g -gcodeview
                         -flto=${ORVEX_CLANG_LTO})
  _orvex_delay_load(${target} ${ARGN})
endfunction()

# A shipped program (orvex_shipped_program): its symbol file is the PDB
# that LLD writes beside it, <name>.pdb, which the program's CodeView record
# names without the folder, as symbol stores look it up; sets <out> to that
# name. While it writes a PDB, LLD also keeps the DWARF of GCC's run-time
# archives in the program, so that goes after the link.
function(_orvex_compiler_shipped_program out target)
  find_program(ORVEX_LLVM_OBJCOPY NAMES llvm-objcopy REQUIRED)
  set(dir $<TARGET_FILE_DIR:${target}>)
  set(symbols $<TARGET_FILE_BASE_NAME:${target}>.pdb)
  # Named from the build folder, where the link runs (no build path in it).
  get_target_property(binary_dir ${target} BINARY_DIR)
  file(RELATIVE_PATH relative_dir ${CMAKE_BINARY_DIR} ${binary_dir})
  target_link_options(${target} PRIVATE LINKER:--strip-all
    LINKER:--pdb=${relative_dir}/${symbols} LINKER:--Xlink=-pdbaltpath:%_PDB%
    LINKER:--Xlink=-cetcompat)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ORVEX_LLVM_OBJCOPY} --strip-debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY ${dir}
    VERBATIM)
  set(${out} ${symbols} PARENT_SCOPE)
endfunction()

# LLD delay-loads the DLLs that --delayload names, but only through import
# libraries of the short form that llvm-dlltool writes (the toolchain's own
# are of dlltool's long form, whose imports LLD keeps eager without a word).
# cmake/orvex.cmake (_orvex_delay_load) has one made per build directory.
function(_orvex_compiler_delay_load_library dll dir)
  find_program(ORVEX_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
  set(machine -m ${ORVEX_ARCH_IMPLIB_MACHINE})
  if(ORVEX_ARCH_STDCALL_SUFFIX)
    list(APPEND machine --kill-at)
  endif()
  execute_process(
    COMMAND ${ORVEX_LLVM_DLLTOOL} ${machine} -d ${dll}.def
            -l lib${dll}.a -D ${dll}.dll
    WORKING_DIRECTORY ${dir}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# From the build folder, where the link runs: the PDB names the library
# from ORVEX_PDB_BUILD_FOLDER rather than the build path.
function(_orvex_compiler_delay_load_link target dll dir)
  target_link_options(${target} BEFORE PRIVATE -Ldelay_load/${dll})
  target_link_options(${target} PRIVATE LINKER:--delayload=${dll}.dll)
endfunction()
