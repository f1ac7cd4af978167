# Checks what libtolvex exports: the C API (ios*, tolvex_*, duplicateCString)
# and the Tolvex classes, nothing else; every function of the public headers;
# the key C++ entry points; and that every Tolvex class in the SDK's headers is
# marked for export.
#   cmake -DLIBRARY=... -DNM=... -DCXXFILT=... -DSOURCE_DIR=... -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
foreach(input LIBRARY NM CXXFILT SOURCE_DIR)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "check_exports: ${input} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                COMMAND ${CXXFILT}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR listing STREQUAL "")
  message(FATAL_ERROR "nm -D --defined-only ${LIBRARY} failed (${status}): ${errors}")
endif()

# Brackets ("[abi:cxx11]", "operator[]") would stop CMake splitting the list.
string(REPLACE "[" "<" listing "${listing}")
string(REPLACE "]" ">" listing "${listing}")
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(foreign "")
set(functions "")
set(names "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    message(FATAL_ERROR "unexpected nm line: ${line}")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  list(APPEND names "${name}")
  if(type STREQUAL "T")
    list(APPEND functions "${name}")
  endif()
  if(name MATCHES "^(ios[A-Z][A-Za-z]*|tolvex_[a-z_]+|duplicateCString)$")
    continue()
  endif()
  if(name MATCHES "^(typeinfo for |typeinfo name for |vtable for )?Tolvex[A-Za-z]*(::|$)")
    continue()
  endif()
  list(APPEND foreign "${type} ${name}")
endforeach()

set(failures "")
if(foreign)
  list(LENGTH foreign count)
  string(REPLACE ";" "\n  " shown "${foreign}")
  string(APPEND failures "${count} exported symbols are neither the C API nor a Tolvex class:\n  ${shown}\n")
endif()

# Every function of the public C headers, exported as code.
foreach(header tolvex_bridge.h tolvex_host.h)
  file(READ "${SOURCE_DIR}/bridge/include/tolvex/${header}" text)
  # What is declared for Windows only is not in this library.
  string(REGEX REPLACE "#ifdef _WIN32[^#]*#else" "" text "${text}")
  string(REGEX MATCHALL "TOLVEX_EXPORT [^;(]*[ *]([A-Za-z_][A-Za-z_0-9]*)\\(" declarations "${text}")
  if(NOT declarations)
    string(APPEND failures "${header} declares no exported function\n")
  endif()
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".*[ *]([A-Za-z_][A-Za-z_0-9]*)\\($" "\\1" function "${declaration}")
    if(NOT function IN_LIST functions)
      string(APPEND failures "${header}: ${function} is not exported\n")
    endif()
  endforeach()
endforeach()

# What a C++ host application reaches first (names up to their parameters).
foreach(required
    "TolvexSDK::sharedManager()"
    "TolvexSDK::initSDK("
    "TolvexSDK::Login(int)"
    "TolvexSDK::getUser()"
    "TolvexHost::start("
    "TolvexHost::runFor(double)"
    "TolvexManager::excuteLoginEvent("
    "TolvexUser::toJSONString<abi:cxx11>() const"
    "TolvexLog::sharedManager()"
    "typeinfo for TolvexSocialObject"
    "vtable for TolvexFacebook")
  set(found FALSE)
  foreach(name IN LISTS names)
    string(FIND "${name}" "${required}" at)
    if(at EQUAL 0)
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    string(APPEND failures "missing export: ${required}\n")
  endif()
endforeach()

# A Tolvex class left unmarked would vanish from the library without a trace here.
file(GLOB_RECURSE headers "${SOURCE_DIR}/sdk/*.h")
foreach(header IN LISTS headers)
  file(STRINGS "${header}" declarations REGEX "^(class|struct) +Tolvex[A-Za-z]*[ :{]")
  foreach(declaration IN LISTS declarations)
    string(APPEND failures "not marked TOLVEX_EXPORT: ${declaration} (${header})\n")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "libtolvex exports:\n${failures}")
endif()
list(LENGTH names total)
message(STATUS "libtolvex exports ${total} symbols, all of them the C API or Tolvex classes")
