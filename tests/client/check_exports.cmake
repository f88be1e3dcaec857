# Fails unless LIBRARY exports exactly what the headers below HEADERS declare with KX_EXPORT.

file(GLOB_RECURSE headers ${HEADERS}/*.h)
list(FILTER headers EXCLUDE REGEX "/export\\.h$")
foreach(header ${headers})
  file(READ ${header} text)
  string(REGEX MATCHALL "\nKX_EXPORT[^;(]+" declarations "${text}")
  list(TRANSFORM declarations REPLACE "^.*[ *\n]" "")
  list(APPEND declared ${declarations})
endforeach()

if(LIBRARY MATCHES "\\.dll$")
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "^.*Name Pointer\\] Table" "" listing "${listing}")
  string(REGEX REPLACE "\n\n.*" "" listing "${listing}")
  string(REGEX REPLACE "\\[[ 0-9]+\\]" "" listing "${listing}")
else()
  execute_process(COMMAND ${NM} --dynamic --defined-only --just-symbols ${LIBRARY}
    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
endif()
string(REGEX MATCHALL "[^ \t\n]+" exported "${listing}")
list(FILTER exported EXCLUDE REGEX "^__odr_asan") # The address sanitizer marks each exported constant.

set(undeclared ${exported})
list(REMOVE_ITEM undeclared ${declared})
set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
if(undeclared OR missing OR NOT declared)
  message(FATAL_ERROR "Exported but not declared: ${undeclared}\nDeclared but not exported: ${missing}")
endif()
