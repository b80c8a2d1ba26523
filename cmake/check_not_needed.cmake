# cmake -DPROGRAM=<file> -DREADELF=<readelf> -DSONAMES=<a;b;...> -P check_not_needed.cmake
# Fails when the program names one of the sonames among the libraries the
# dynamic linker loads at its start (they are to be opened on first use).
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Cannot read ${PROGRAM}")
endif()
set(found "")
foreach(soname IN LISTS SONAMES)
  string(FIND "${dynamic}" "Shared library: [${soname}]" at)
  if(NOT at EQUAL -1)
    list(APPEND found ${soname})
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${PROGRAM} loads at its start: ${found}")
endif()
message(STATUS "None of ${SONAMES} loaded at the start of ${PROGRAM}")
