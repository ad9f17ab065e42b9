# What `cmake --install` puts under the prefix besides the command:
#   lib/libPDFTessaro.so*                     the library
#   include/PDFTessaro/PDFTessaroCom.h        its public header (with PDFTessaroExport.h)
#   lib/cmake/PDFTessaro/                     find_package(PDFTessaro) -> PDFTessaro::PDFTessaro
#   lib/pkgconfig/pdftessaro.pc               pkg-config --cflags --libs pdftessaro
include(CMakePackageConfigHelpers)

set(TESSARO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/PDFTessaro)

install(TARGETS PDFTessaro EXPORT PDFTessaroTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${TESSARO_PUBLIC_INCLUDE}/PDFTessaro/PDFTessaroCom.h
              ${TESSARO_PUBLIC_INCLUDE}/PDFTessaro/PDFTessaroExport.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/PDFTessaro)

install(EXPORT PDFTessaroTargets NAMESPACE PDFTessaro:: DESTINATION ${TESSARO_CMAKE_DIR})
configure_package_config_file(cmake/PDFTessaroConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PDFTessaroConfig.cmake
  INSTALL_DESTINATION ${TESSARO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PDFTessaroConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PDFTessaroConfig.cmake ${PROJECT_BINARY_DIR}/PDFTessaroConfigVersion.cmake
        DESTINATION ${TESSARO_CMAKE_DIR})

# The .pc file finds the prefix from where it lies, so that the prefix given
# to `cmake --install --prefix` (or a DESTDIR) need not be known here.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TESSARO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(TESSARO_PC_PREFIX "\${pcfiledir}/${to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TESSARO_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TESSARO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/pdftessaro.pc.in ${PROJECT_BINARY_DIR}/pdftessaro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pdftessaro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
