# Checks that libtolvex does not link the libraries it loads when first
# needed: each would come back into every program's start-up.
#   cmake -DLIBRARY=... -DOBJDUMP=... -P check_needed.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT headers MATCHES "NEEDED")
  message(FATAL_ERROR "objdump -p ${LIBRARY} failed (${status})")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
foreach(entry IN LISTS needed)
  if(entry MATCHES "libcurl|libsecret|libglib|libgio|libgobject")
    message(FATAL_ERROR "${LIBRARY} links what it loads on demand: ${entry}")
  endif()
endforeach()
