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

# GoogleTest from its Debian sources (googletest), built with the project.
if(TOLVEX_BUILD_TESTS)
  find_path(TOLVEX_GOOGLETEST_SOURCES CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${TOLVEX_GOOGLETEST_SOURCES} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
  add_library(GTest::gmock ALIAS gmock)
endif()
