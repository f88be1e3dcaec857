# Installs the library, its headers and kxtool, with a CMake package and a pkg-config file.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(kxtool PROPERTIES INSTALL_RPATH $ORIGIN/${bin_to_lib})

install(TARGETS kestrix EXPORT Kestrix INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS kxtool)
install(DIRECTORY include/kestrix TYPE INCLUDE)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrix)
install(EXPORT Kestrix NAMESPACE Kestrix:: FILE KestrixConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(KestrixConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestrixConfigVersion.cmake DESTINATION ${package_dir})

# Paths are relative to the file itself, so the installed tree can be moved.
file(RELATIVE_PATH lib_to_include ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/kestrix.pc.in kestrix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
