# Refuses an include that runs back up the stack of layers:
#   platform interfaces < runtime < util < net < features < facade and screens < bridge
# A file may include headers of its own layer and of the layers under it. The
# SDK never includes a host or a system's services (platform/headless, linux,
# windows, desktop, gtk, common, store, views, tolvex/system).
# Run as: cmake -DSOURCE_DIR=<repo> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

set(TOLVEX_LAYER_platform 0)
set(TOLVEX_LAYER_runtime 1)
set(TOLVEX_LAYER_util 2)
set(TOLVEX_LAYER_net 3)
set(TOLVEX_LAYER_account 4)
set(TOLVEX_LAYER_promotion 4)
set(TOLVEX_LAYER_billing 4)
set(TOLVEX_LAYER_push 4)
set(TOLVEX_LAYER_support 4)
set(TOLVEX_LAYER_ui 6)
set(TOLVEX_LAYER_core 6)
set(TOLVEX_LAYER_bridge 7)
set(TOLVEX_LAYER_host 7)

# The layer of a file of the tree, from its folder.
function(layer_of_path path out)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
  if(relative MATCHES "^sdk/([a-z]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(relative MATCHES "^bridge/")
    set(${out} bridge PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The layer an include names: a folder of sdk/, or a public header found in a
# layer's include/tolvex folder.
function(layer_of_include included out)
  set(layer "")
  if(included MATCHES "^tolvex/platform/")
    set(layer platform)
  elseif(included MATCHES "^tolvex/(headless|linux|windows|desktop|gtk|common|store|views|system)/")
    set(layer host)
  elseif(included MATCHES "^tolvex/([^/]+)$")
    file(GLOB owners "${SOURCE_DIR}/sdk/*/include/tolvex/${CMAKE_MATCH_1}" "${SOURCE_DIR}/bridge/include/tolvex/${CMAKE_MATCH_1}")
    foreach(owner ${owners})
      layer_of_path("${owner}" layer)
    endforeach()
  elseif(included MATCHES "^([a-z]+)/")
    # Tested apart: the match is only set once the MATCHES has been evaluated.
    if(DEFINED TOLVEX_LAYER_${CMAKE_MATCH_1})
      set(layer "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources "${SOURCE_DIR}/sdk/*.h" "${SOURCE_DIR}/sdk/*.cpp" "${SOURCE_DIR}/bridge/*.h"
  "${SOURCE_DIR}/bridge/*.cpp")
set(violations "")
foreach(source ${sources})
  layer_of_path("${source}" own)
  if(own STREQUAL "")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    layer_of_include("${included}" theirs)
    if(theirs STREQUAL "")
      continue()
    endif()
    if(TOLVEX_LAYER_${theirs} GREATER TOLVEX_LAYER_${own} OR (theirs STREQUAL "host" AND NOT own STREQUAL "bridge"))
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
      string(APPEND violations "  ${relative} (${own}) includes \"${included}\" (${theirs})\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that run back up the layers:\n${violations}")
endif()
