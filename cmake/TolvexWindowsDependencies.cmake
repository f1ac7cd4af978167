# What a Windows build (cross-built with MinGW-w64) takes from the build
# machine's packages: MinGW has no packages of its own for them. The JSON and
# formatting libraries are header-only here; HTTP is WinHTTP's, cryptography
# CNG's (bcrypt), the keychain the Credential Manager's.
find_package(Threads REQUIRED)

# Windows 10 and later; windows.h without its min/max macros and the old
# Winsock; gmtime_r and localtime_r, which MinGW has as POSIX spells them.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# A folder holding only these libraries' headers: the build machine's own
# include folder would shadow MinGW's C library.
set(TOLVEX_HOST_HEADERS ${PROJECT_BINARY_DIR}/host-headers)
function(tolvex_host_header_library target folder)
  find_path(TOLVEX_HOST_${folder}_ROOT ${folder} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${TOLVEX_HOST_HEADERS})
  if(NOT EXISTS ${TOLVEX_HOST_HEADERS}/${folder})
    file(CREATE_LINK ${TOLVEX_HOST_${folder}_ROOT}/${folder} ${TOLVEX_HOST_HEADERS}/${folder} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${TOLVEX_HOST_HEADERS}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${TOLVEX_HOST_HEADERS})
endfunction()
tolvex_host_header_library(nlohmann_json::nlohmann_json nlohmann)
tolvex_host_header_library(fmt::fmt fmt)
set_property(TARGET fmt::fmt APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)

set(TOLVEX_HAVE_GTK OFF)

# The C++ runtime the DLL and the programs load, shipped beside them: a C++
# game built with the same MinGW shares it.
set(TOLVEX_MINGW_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "MinGW's ${dll} was not found (${CMAKE_CXX_COMPILER} -print-file-name)")
  endif()
  get_filename_component(found "${found}" REALPATH)
  list(APPEND TOLVEX_MINGW_RUNTIME_DLLS "${found}")
endforeach()
# Programs and DLLs of a build in one folder, with the runtime, so that each
# finds the others as Windows looks for DLLs: beside the program.
if(PROJECT_IS_TOP_LEVEL)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  file(COPY ${TOLVEX_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()

# GoogleTest from its Debian sources (googletest), built with the project.
if(TOLVEX_BUILD_TESTS)
  find_path(TOLVEX_GOOGLETEST_SOURCES CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gtest_main and GTest::gmock as the installed package does.
  add_subdirectory(${TOLVEX_GOOGLETEST_SOURCES} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
