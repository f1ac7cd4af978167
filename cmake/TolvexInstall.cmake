# What `cmake --install` puts in place: the libraries, the public headers, a
# CMake package (find_package(Tolvex) -> Tolvex::tolvex, Tolvex::tolvex_static),
# a pkg-config file, the SDK's resources, the reference and tolvex-sandbox.
include(CMakePackageConfigHelpers)

set(TOLVEX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tolvex)

# On Windows: libtolvex.dll in bin/ with the runtime it loads, its import
# library libtolvex.dll.a in lib/.
install(TARGETS tolvex EXPORT TolvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  install(FILES ${TOLVEX_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS tolvex_static EXPORT TolvexStaticTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

file(GLOB TOLVEX_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/sdk/*/include/tolvex/*.h
  ${PROJECT_SOURCE_DIR}/bridge/include/tolvex/*.h)
install(FILES ${TOLVEX_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvex)
if(WIN32)
  # MinGW has no package of the JSON library the public C++ headers use: the
  # very headers the library was built with go beside them.
  install(DIRECTORY ${TOLVEX_HOST_nlohmann_ROOT}/nlohmann DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

# The screens' definitions, images, strings and version file: the library
# finds them from its own place (share/tolvex beside lib/).
install(FILES ${PROJECT_SOURCE_DIR}/resources/Views.json DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvex)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/res.bundle DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvex)

install(EXPORT TolvexTargets NAMESPACE Tolvex:: DESTINATION ${TOLVEX_INSTALL_CMAKEDIR})
install(EXPORT TolvexStaticTargets NAMESPACE Tolvex:: DESTINATION ${TOLVEX_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TolvexConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TolvexConfig.cmake INSTALL_DESTINATION ${TOLVEX_INSTALL_CMAKEDIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TolvexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TolvexConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/TolvexConfigVersion.cmake
  DESTINATION ${TOLVEX_INSTALL_CMAKEDIR})

# Relocatable: the prefix is found from the file's own place, so an install
# with `cmake --install --prefix` elsewhere still names the right folders.
# What a program linking the static library needs besides; on Windows the
# system's DLLs and the JSON headers in the include folder.
if(WIN32)
  set(TOLVEX_PC_REQUIRES "")
  set(TOLVEX_PC_REQUIRES_PRIVATE "")
  set(TOLVEX_PC_LIBS_PRIVATE "-lstdc++ -lpthread -lwinhttp -lbcrypt -lws2_32 -liphlpapi -ladvapi32 -lshell32 -lshlwapi -lntdll")
else()
  set(TOLVEX_PC_REQUIRES "nlohmann_json")
  set(TOLVEX_PC_REQUIRES_PRIVATE "libcrypto fmt")
  set(TOLVEX_PC_LIBS_PRIVATE "-lstdc++ -lpthread -ldl")
endif()
file(RELATIVE_PATH TOLVEX_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TOLVEX_PC_TO_PREFIX "${TOLVEX_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tolvex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# libtolvex-gtk, where it is built: its own targets, headers and pkg-config file.
if(TARGET tolvex_gtk)
  install(TARGETS tolvex_gtk EXPORT TolvexGtkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  file(GLOB TOLVEX_GTK_HEADERS ${PROJECT_SOURCE_DIR}/bridge/gtk/include/tolvex/*.h)
  install(FILES ${TOLVEX_GTK_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvex)
  install(EXPORT TolvexGtkTargets NAMESPACE Tolvex:: DESTINATION ${TOLVEX_INSTALL_CMAKEDIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvex-gtk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tolvex-gtk.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolvex-gtk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

if(TARGET tolvex-sandbox)
  install(TARGETS tolvex-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
