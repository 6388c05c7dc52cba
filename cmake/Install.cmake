# cmake --install puts the shared libraries, the exported headers, a CMake
# package configuration (find_package(vyrcolor)) and a pkg-config file in place.
include(CMakePackageConfigHelpers)

set(VYR_INSTALL_TARGETS vyrhost vyrimagetools vyrcolor)
# Installed libraries find each other beside themselves, the tool one folder up.
foreach(target vyrhost vyrimagetools vyrcolor vyrimageio)
  if(TARGET ${target})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endif()
endforeach()
if(TARGET vyrcolor-cli)
  set_target_properties(vyrcolor-cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
install(TARGETS ${VYR_INSTALL_TARGETS} EXPORT vyrcolorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vyrimageio)
  install(TARGETS vyrimageio LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# Headers: the host libraries' and the library's exported faces, kept in their
# source folders so that includes read the same in and out of the tree.
install(DIRECTORY host/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vyrcolor/host
  FILES_MATCHING PATTERN "*.h")
foreach(header
    profile/VYRColorManagementProfile.h
    profile/VYRColorManagementTypes.h
    transform/VYRColorManagementTransform.h
    cache/ICCTransformCache.h
    imageops/VYRImageOps.h
    VYRColorExport.h)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vyrcolor/${dir})
  endif()
endforeach()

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
