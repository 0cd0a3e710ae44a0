# Fails unless PROGRAM's CodeView debug record names a PDB file beside it,
# without a folder, whose GUID and age are the record's, and which holds the
# program's debug symbols (a procedure record of its entry point). Prints
# both records.
#   cmake -DPROGRAM=exe -DREADOBJ=llvm-readobj -DPDBUTIL=llvm-pdbutil
#         -DENTRY=symbol -P pdb_record.cmake

cmake_minimum_required(VERSION 3.25)

get_filename_component(name ${PROGRAM} NAME)
get_filename_component(folder ${PROGRAM} DIRECTORY)
execute_process(COMMAND ${READOBJ} --coff-debug-directory ${PROGRAM}
                OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "PDBInfo {[^}]*}" records "${dump}")
list(LENGTH records count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${name}: ${count} CodeView records, expected one")
endif()
if(NOT records MATCHES "PDBGUID: \\(([0-9A-F ]+)\\)")
  message(FATAL_ERROR "${name}: no GUID in the CodeView record")
endif()
string(REPLACE " " ";" bytes "${CMAKE_MATCH_1}")
if(NOT records MATCHES "PDBAge: ([0-9]+)")
  message(FATAL_ERROR "${name}: no age in the CodeView record")
endif()
set(record_age ${CMAKE_MATCH_1})
if(NOT records MATCHES "PDBFileName: ([^\n]*)")
  message(FATAL_ERROR "${name}: no file name in the CodeView record")
endif()
string(STRIP "${CMAKE_MATCH_1}" pdb_name)
if(pdb_name MATCHES "[/\\\\:]")
  message(FATAL_ERROR "${name}: the record names \"${pdb_name}\", with a "
                      "folder that only the build machine has")
endif()

# The record holds the GUID as stored: its first three fields little-endian.
list(LENGTH bytes byte_count)
if(NOT byte_count EQUAL 16)
  message(FATAL_ERROR "${name}: a GUID of ${byte_count} bytes")
endif()
set(record_guid "")
foreach(index 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10 11 12 13 14 15)
  if(index STREQUAL "-")
    string(APPEND record_guid "-")
  else()
    list(GET bytes ${index} byte)
    string(APPEND record_guid "${byte}")
  endif()
endforeach()

set(pdb ${folder}/${pdb_name})
if(NOT EXISTS ${pdb})
  message(FATAL_ERROR "${name}: the record names ${pdb_name}, which is not "
                      "beside the program")
endif()
execute_process(COMMAND ${PDBUTIL} dump -summary ${pdb}
                OUTPUT_VARIABLE summary COMMAND_ERROR_IS_FATAL ANY)
if(NOT summary MATCHES "GUID: {([0-9A-F-]+)}")
  message(FATAL_ERROR "${pdb_name}: no GUID in the summary")
endif()
set(pdb_guid ${CMAKE_MATCH_1})
if(NOT summary MATCHES "Age: ([0-9]+)")
  message(FATAL_ERROR "${pdb_name}: no age in the summary")
endif()
set(pdb_age ${CMAKE_MATCH_1})
message("${name}: record ${pdb_name} {${record_guid}} age ${record_age}; "
        "PDB {${pdb_guid}} age ${pdb_age}")
if(NOT record_guid STREQUAL pdb_guid OR NOT record_age STREQUAL pdb_age)
  message(FATAL_ERROR "${name} does not match ${pdb_name}")
endif()

execute_process(COMMAND ${PDBUTIL} dump -symbols ${pdb}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbols MATCHES "S_GPROC32 [^\n]*`${ENTRY}`")
  message(FATAL_ERROR "${pdb_name} has no procedure record of ${ENTRY}")
endif()
