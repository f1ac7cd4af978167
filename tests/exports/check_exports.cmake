# Checks what libtolvex exports: the C API (ios*, tolvex_*, duplicateCString)
# and the Tolvex classes, nothing else; every function of the public headers;
# the key C++ entry points; and that every Tolvex class in the SDK's headers is
# marked for export. An ELF library's dynamic symbols are read with nm, a DLL's
# export table with objdump.
#   cmake -DLIBRARY=... -DNM=... -DOBJDUMP=... -DCXXFILT=... -DSOURCE_DIR=... -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
foreach(input LIBRARY NM OBJDUMP CXXFILT SOURCE_DIR)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "check_exports: ${input} is not set")
  endif()
endforeach()
if(LIBRARY MATCHES "[.]dll$")
  set(windows TRUE)
  set(read_exports ${OBJDUMP} -p ${LIBRARY})
else()
  set(windows FALSE)
  set(read_exports ${NM} -D --defined-only ${LIBRARY})
endif()

execute_process(COMMAND ${read_exports}
                COMMAND ${CXXFILT}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR listing STREQUAL "")
  message(FATAL_ERROR "${read_exports} failed (${status}): ${errors}")
endif()
# Brackets ("[abi:cxx11]", "operator[]") would stop CMake splitting the list.
string(REPLACE "[" "<" listing "${listing}")
string(REPLACE "]" ">" listing "${listing}")
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
if(windows)
  # Only the table of names, one "<ordinal> name" a line up to a blank one.
  list(FIND lines "<Ordinal/Name Pointer> Table" table)
  if(table EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} has no export table")
  endif()
  math(EXPR first "${table} + 1")
  list(SUBLIST lines ${first} -1 lines)
  list(FIND lines "" end)
  list(SUBLIST lines 0 ${end} lines)
endif()

set(foreign "")
set(functions "")
set(names "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(windows)
    # The export table does not tell code from data: every name counts as both.
    if(NOT line MATCHES "^[ \t]*<[ 0-9]+> (.+)$")
      message(FATAL_ERROR "unexpected export table line: ${line}")
    endif()
    set(type "")
    set(name "${CMAKE_MATCH_1}")
    list(APPEND functions "${name}")
  else()
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      message(FATAL_ERROR "unexpected nm line: ${line}")
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(type STREQUAL "T")
      list(APPEND functions "${name}")
    endif()
  endif()
  list(APPEND names "${name}")
  if(name MATCHES "^(ios[A-Z][A-Za-z]*|tolvex_[a-z_]+|duplicateCString)$")
    continue()
  endif()
  # A class exported for a DLL brings its thunks along.
  if(name MATCHES "^(typeinfo for |typeinfo name for |vtable for |non-virtual thunk to )?Tolvex[A-Za-z]*(::|$)")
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
  # What is declared for the other system only is not in this library.
  if(windows)
    string(REGEX REPLACE "(#ifdef _WIN32[^#]*)#else[^#]*#endif" "\\1" text "${text}")
  else()
    string(REGEX REPLACE "#ifdef _WIN32[^#]*#else" "" text "${text}")
  endif()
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
