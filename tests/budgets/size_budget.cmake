# Fails when a stripped program holds more than BUDGET bytes outside its
# resource section, and prints the figure either way.
#   cmake -DPROGRAM=exe -DSTRIP=strip-tool -DWORK=dir -DBUDGET=bytes
#         -P size_budget.cmake
# The figure is what the linker wrote, stripped, less the raw size of ".rsrc"
# as the section table gives it: headers, code, data, unwind tables, imports,
# relocations, the padding between them and the names of long-named sections
# all count. A signature does not: it lies after all of that.

cmake_minimum_required(VERSION 3.25)

get_filename_component(name ${PROGRAM} NAME)
set(stripped ${WORK}/${name}.stripped)
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${PROGRAM} ${stripped})

# Returns the little-endian unsigned number of `size` bytes at `offset`.
function(read_number out offset size)
  file(READ ${stripped} hex OFFSET ${offset} LIMIT ${size} HEX)
  string(LENGTH "${hex}" length)
  math(EXPR wanted "${size} * 2")
  if(NOT length EQUAL wanted)
    message(FATAL_ERROR "${name}: not a PE file (short read at ${offset})")
  endif()
  set(big_endian "")
  foreach(i RANGE 0 ${size})
    if(i EQUAL size)
      break()
    endif()
    math(EXPR position "${i} * 2")
    string(SUBSTRING "${hex}" ${position} 2 byte)
    string(PREPEND big_endian "${byte}")
  endforeach()
  math(EXPR value "0x${big_endian}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

read_number(pe_offset 60 4)
file(READ ${stripped} signature OFFSET ${pe_offset} LIMIT 4 HEX)
if(NOT signature STREQUAL "50450000")
  message(FATAL_ERROR "${name}: no PE signature")
endif()
math(EXPR count_offset "${pe_offset} + 6")
math(EXPR symbols_offset "${pe_offset} + 12")
math(EXPR symbol_count_offset "${pe_offset} + 16")
# The shipped programs are stripped already (and stripping would drop a
# signature); anything else is stripped here.
read_number(symbol_count ${symbol_count_offset} 4)
if(NOT symbol_count EQUAL 0)
  execute_process(COMMAND ${STRIP} ${stripped} COMMAND_ERROR_IS_FATAL ANY)
  read_number(symbol_count ${symbol_count_offset} 4)
endif()
file(SIZE ${stripped} file_size)
read_number(symbols ${symbols_offset} 4)
# The end of the linker's bytes: past the last section's raw data, or past
# the string table that holds long section names.
set(end 0)
if(NOT symbols EQUAL 0)
  math(EXPR strings "${symbols} + 18 * ${symbol_count}")
  read_number(strings_size ${strings} 4)
  math(EXPR end "${strings} + ${strings_size}")
endif()
math(EXPR optional_size_offset "${pe_offset} + 20")
read_number(section_count ${count_offset} 2)
read_number(optional_size ${optional_size_offset} 2)
math(EXPR table "${pe_offset} + 24 + ${optional_size}")

set(resource_size 0)
set(sections "")
math(EXPR last "${section_count} - 1")
foreach(index RANGE 0 ${last})
  math(EXPR entry "${table} + ${index} * 40")
  # The name: up to eight bytes, padded with NULs.
  file(READ ${stripped} name_hex OFFSET ${entry} LIMIT 8 HEX)
  set(section_name "")
  foreach(position RANGE 0 14 2)
    string(SUBSTRING "${name_hex}" ${position} 2 byte)
    if(byte STREQUAL "00")
      break()
    endif()
    math(EXPR code "0x${byte}")
    string(ASCII ${code} character)
    string(APPEND section_name "${character}")
  endforeach()
  math(EXPR raw_size_offset "${entry} + 16")
  read_number(raw_size ${raw_size_offset} 4)
  math(EXPR raw_offset_offset "${entry} + 20")
  read_number(raw_offset ${raw_offset_offset} 4)
  math(EXPR raw_end "${raw_offset} + ${raw_size}")
  if(raw_end GREATER end)
    set(end ${raw_end})
  endif()
  string(APPEND sections " ${section_name}=${raw_size}")
  if(section_name STREQUAL ".rsrc")
    set(resource_size ${raw_size})
  endif()
endforeach()

math(EXPR outside "${end} - ${resource_size}")
math(EXPR left "${BUDGET} - ${outside}")
message("${name}: ${outside} bytes outside the resources (file "
        "${file_size}, resources ${resource_size}); budget ${BUDGET}, "
        "${left} to spare\n  sections:${sections}")
if(outside GREATER BUDGET)
  message(FATAL_ERROR "${name} is ${outside} bytes outside its resources, "
                      "over the budget of ${BUDGET}")
endif()
