# The reference of the installed headers, C and C++, the GTK ones included:
# built with the SDK where Doxygen is installed (scripts/docs.sh installs it)
# and installed under share/doc/tolvex. Every public function and class must
# carry its text: an undocumented one fails the build.
find_package(Doxygen QUIET)
option(TOLVEX_BUILD_DOCS "Build the reference of the public headers (needs Doxygen)" ${PROJECT_IS_TOP_LEVEL})
if(DOXYGEN_FOUND AND TOLVEX_BUILD_DOCS)
  set(DOXYGEN_PROJECT_NAME "Tolvex SDK for C++")
  set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
  set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
  set(DOXYGEN_EXTRACT_ALL NO)
  set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
  set(DOXYGEN_WARN_NO_PARAMDOC NO)
  set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
  set(DOXYGEN_QUIET YES)
  set(DOXYGEN_GENERATE_LATEX NO)
  set(DOXYGEN_MACRO_EXPANSION YES)
  set(DOXYGEN_PREDEFINED "TOLVEX_EXPORT=" "TOLVEX_TEXT_FIELD(name,setter)=")
  set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/reference.md)
  file(GLOB TOLVEX_DOC_HEADERS ${PROJECT_SOURCE_DIR}/sdk/*/include/tolvex/*.h
    ${PROJECT_SOURCE_DIR}/bridge/include/tolvex/*.h ${PROJECT_SOURCE_DIR}/bridge/gtk/include/tolvex/*.h)
  doxygen_add_docs(docs ${TOLVEX_DOC_HEADERS} ${PROJECT_SOURCE_DIR}/docs/reference.md ALL
    COMMENT "Building the reference of the public headers")
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvex)
endif()
