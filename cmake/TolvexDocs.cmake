# The reference of the public headers: `cmake --build <dir> --target docs`
# (scripts/docs.sh installs Doxygen and runs it).
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(DOXYGEN_PROJECT_NAME "Tolvex SDK for C++")
  set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
  set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
  set(DOXYGEN_EXTRACT_ALL YES)
  set(DOXYGEN_OPTIMIZE_OUTPUT_FOR_C NO)
  set(DOXYGEN_WARN_AS_ERROR NO)
  set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/README.md)
  file(GLOB TOLVEX_DOC_HEADERS ${PROJECT_SOURCE_DIR}/sdk/*/include/tolvex/*.h
    ${PROJECT_SOURCE_DIR}/bridge/include/tolvex/*.h)
  doxygen_add_docs(docs ${TOLVEX_DOC_HEADERS} ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "Building the reference of the public headers")
endif()
