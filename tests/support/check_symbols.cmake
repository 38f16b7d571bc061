# cmake -DNM=<nm> -DBINARY=<file> -P check_symbols.cmake
# For the programs that link the machine core without the bus: corvane and kernel7.elf.
# Fails when the binary defines or references a name that only the bus needs, or when it does
# not carry MEMORY (a stripped binary would pass the first check without proving anything).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} ${BINARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${BINARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()

set(bus_only HW80 SETCTRLWORD
  Z80_RDMEM Z80_WRMEM Z80_RDOP Z80_RDOP_ARG Z80_RDSTACK Z80_WRSTACK
  M_RDMEM M_WRMEM M_RDOP M_RDOP_ARG M_RDSTACK M_WRSTACK Z80_IN Z80_OUT)
set(found "")
foreach(name IN LISTS bus_only)
  if(name IN_LIST names)
    list(APPEND found ${name})
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${BINARY} carries bus-only names: ${found}")
endif()
if(NOT "MEMORY" IN_LIST names)
  message(FATAL_ERROR "${BINARY} has no MEMORY symbol: stripped?")
endif()
message(STATUS "${BINARY}: no bus-only names")
