# The outside libraries beyond zlib, each behind one target:
#   tessaro::nettle  hashes and ciphers for encrypted PDFs (Nettle, without
#                    its public-key half, which nothing here needs); Linux
#                    only: on Windows the system's CNG does that work
#   tessaro::png     PNG pictures (libpng)
#   tessaro::deflate whole-buffer inflating (libdeflate), about twice
#                    zlib's speed where all the data is at hand
# On Linux they are Debian's packages (scripts/install-deps installs them).
# The Windows build defines the others from Debian's source packages
# cross-built with mingw-w64 and linked statically, so that what we ship
# still imports system DLLs only.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake OPTIONAL RESULT_VARIABLE TESSARO_WINDOWS_DEPS)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TESSARO_NETTLE REQUIRED IMPORTED_TARGET nettle)
  pkg_check_modules(TESSARO_DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
  find_package(PNG REQUIRED)
  add_library(tessaro::nettle ALIAS PkgConfig::TESSARO_NETTLE)
  add_library(tessaro::deflate ALIAS PkgConfig::TESSARO_DEFLATE)
  add_library(tessaro::png INTERFACE IMPORTED)
  target_link_libraries(tessaro::png INTERFACE PNG::PNG)
endif()
