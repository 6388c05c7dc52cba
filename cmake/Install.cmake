# cmake --install puts the shared libraries, the exported headers, a CMake
# package configuration (find_package(vyrcolor)) and a pkg-config file in place.
include(CMakePackageConfigHelpers)

set(VYR_INSTALL_TARGETS vyrhost vyrimagetools vyrcolor)
# Installed libraries find each other beside themselves, the tool one folder up.
set_target_properties(vyrhost vyrimagetools vyrcolor vyrimageio PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(vyrcolor-cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS ${VYR_INSTALL_TARGETS} EXPORT vyrcolorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vyrimageio LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Headers: exactly the public include tree, whose code the libraries above
# export. Internal headers stay beside their sources and are never installed.
install(DIRECTORY include/vyrcolor/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vyrcolor
  FILES_MATCHING PATTERN "*.h")

install(EXPORT vyrcolorTargets NAMESPACE vyrcolor::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vyrcolor)
configure_package_config_file(cmake/vyrcolorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vyrcolorConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vyrcolor)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vyrcolorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vyrcolorConfig.cmake ${PROJECT_BINARY_DIR}/vyrcolorConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vyrcolor)

# The .pc file finds its prefix from where it lies, so that an install with
# --prefix elsewhere than the configured one still works.
file(RELATIVE_PATH VYR_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VYR_PC_PREFIX_FROM_PCDIR "${VYR_PC_PREFIX_FROM_PCDIR}")
configure_file(cmake/vyrcolor.pc.in ${PROJECT_BINARY_DIR}/vyrcolor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vyrcolor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
