# What only Clang (with LLD) understands. Included once, from
# cmake/orvex.cmake.

if(WIN32)
  # CodeView records, which the programs' links gather into PDB files.
  add_compile_options(-g -gcodeview)
  # The libraries' objects are the optimiser's form only (below), so every
  # link optimises across them; a cache keeps relinking quick.
  add_link_options(-flto=thin
                   LINKER:--thinlto-cache-dir=${CMAKE_BINARY_DIR}/thinlto-cache)
  # The same inputs give the same file: the header's time stamp is a hash
  # of the contents, like the PDB's GUID.
  add_link_options(LINKER:--Xlink=-Brepro)
  # Each program's PDB is its ORVEX_PDB_FILE property (beside the program,
  # <name>.pdb), checked by the programs.pdb.* tests.
  set(ORVEX_PROGRAM_PDBS ON)
  # The compiler finds the toolchain's import libraries for its target only.
  set(ORVEX_PRINT_FILE_NAME_FLAGS --target=${CMAKE_CXX_COMPILER_TARGET})
endif()

# Clang cannot put ordinary code beside the optimiser's form in one object,
# so a library's objects are the optimiser's form only, and tests link them
# through it too.
function(_orvex_compiler_library target)
  target_compile_options(${target} PRIVATE -flto=thin)
endfunction()

# The program's PDB goes beside it, <name>.pdb; its debug record names the
# file without the folder, as symbol stores look it up.
function(_orvex_compiler_program target)
  target_compile_options(${target} PRIVATE -flto=thin)
  set(pdb $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb)
  set_target_properties(${target} PROPERTIES ORVEX_PDB_FILE ${pdb})
  target_link_options(${target} PRIVATE "LINKER:--pdb=${pdb}"
                      "LINKER:--Xlink=-pdbaltpath:%_PDB%")
  _orvex_clang_delay_load(${target} ${ARGN})
endfunction()

# LLD delay-loads the DLLs that --delayload names, but only through import
# libraries of the short form that llvm-dlltool writes (the toolchain's own
# are of dlltool's long form, whose imports LLD keeps eager without a word).
# One is made once per build directory and shadows the toolchain's one for
# this target only.
function(_orvex_clang_delay_load target)
  find_program(ORVEX_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
  set(machine -m i386:x86-64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine -m i386 --kill-at)
  endif()
  foreach(dll ${ARGN})
    set(dir ${CMAKE_BINARY_DIR}/delay_load/${dll})
    set(library ${dir}/lib${dll}.a)
    _orvex_delay_load_definition(definition ${dll} ${dir})
    if(NOT EXISTS ${library} OR ${definition} IS_NEWER_THAN ${library})
      execute_process(
        COMMAND ${ORVEX_LLVM_DLLTOOL} ${machine} -d ${definition}
                -l ${library} -D ${dll}.dll
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    target_link_directories(${target} BEFORE PRIVATE ${dir})
    target_link_options(${target} PRIVATE LINKER:--delayload=${dll}.dll)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${library})
  endforeach()
endfunction()
