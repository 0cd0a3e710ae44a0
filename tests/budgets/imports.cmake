# Fails unless a program imports eagerly exactly the DLLs in EXPECTED (a
# list, compared without regard to case), and prints what it imports.
#   cmake -DPROGRAM=exe -DOBJDUMP=objdump-tool -DEXPECTED=a.dll;b.dll
#         -P imports.cmake
# Delay-loaded DLLs have no entry in the import directory, so they do not
# show here.

cmake_minimum_required(VERSION 3.25)

get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(imported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(APPEND imported ${dll})
endforeach()
list(SORT imported)
list(REMOVE_DUPLICATES imported)

set(expected "")
foreach(dll IN LISTS EXPECTED)
  string(TOLOWER "${dll}" dll)
  list(APPEND expected ${dll})
endforeach()
list(SORT expected)

string(REPLACE ";" ", " imported_text "${imported}")
string(REPLACE ";" ", " expected_text "${expected}")
message("${name} imports: ${imported_text}")
if(NOT imported STREQUAL expected)
  message(FATAL_ERROR "${name} imports ${imported_text}; expected exactly "
                      "${expected_text}")
endif()
