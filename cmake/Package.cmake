# A Debian package of what Install.cmake installs, made by `make deb` (or
# `cpack -G DEB` in a build folder): pdftessaro_<version>_<arch>.deb with the
# command, its manual page, the library, its headers, the CMake package and
# the pkg-config file, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pdftessaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PDFTessaro developers")
set(CPACK_PACKAGE_CONTACT "PDFTessaro developers <pdftessaro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamps a JPEG or PNG picture onto the pages of existing PDF files")
set(CPACK_PACKAGE_DESCRIPTION
  "pdftessaro places a JPEG or PNG picture on chosen pages of PDF files, one file or a list at a time. The package also holds the C++ library behind it, its header, a CMake package and a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian's own naming: name_version_arch.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies are read from what the binaries link (dpkg-shlibdeps),
# so that they follow the system the package is built on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Declares the library to dpkg and lets ldconfig run after install and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package is made from an installed tree only: nothing of the sources.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
