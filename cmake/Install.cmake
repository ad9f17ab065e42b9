# What `cmake --install` puts under the prefix besides the command:
#   lib/libPDFTessaro.so*                     the library
#   include/PDFTessaro/PDFTessaroCom.h        its public header (with PDFTessaroExport.h)
#   lib/cmake/PDFTessaro/                     find_package(PDFTessaro) -> PDFTessaro::PDFTessaro
#   lib/pkgconfig/pdftessaro.pc               pkg-config --cflags --libs pdftessaro
#   share/doc/pdftessaro/copyright            the licence, in Debian's machine-readable form
#   share/doc/pdftessaro/THIRD-PARTY-NOTICES  the notices of the libraries it is built with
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

# The licence as Debian's copyright file has it (the package's, and where
# any other install puts it too: one file, not two with the same text),
# made from LICENSE: its copyright line, then the text below that line with
# each line indented and each blank line a " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(TESSARO_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(TESSARO_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(NOT DEFINED TESSARO_COPYRIGHT OR (line STREQUAL "" AND TESSARO_LICENSE_TEXT STREQUAL ""))
    # the title above it, and the blank line below it
  elseif(line STREQUAL "")
    string(APPEND TESSARO_LICENSE_TEXT " .\n")
  else()
    string(APPEND TESSARO_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" TESSARO_LICENSE_TEXT "${TESSARO_LICENSE_TEXT}")
configure_file(cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
set(TESSARO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/pdftessaro)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES DESTINATION ${TESSARO_DOC_DIR})
