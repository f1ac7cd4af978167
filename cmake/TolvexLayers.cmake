# The layer check runs before any SDK layer builds, so an include that runs
# back up the stack fails the build; the test command runs it too.
add_custom_target(tolvex_layer_check
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  COMMENT "Checking that no include runs back up the layers"
  VERBATIM)
