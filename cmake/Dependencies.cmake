# The outside libraries beyond zlib, each behind one target:
#   tessaro::nettle  hashes and ciphers for encrypted PDFs (Nettle, without
#                    its public-key half, which nothing here needs); Linux
#                    only: on Windows the system's CNG does that work
#   tessaro::png     PNG pictures (libpng)
#   tessaro::deflate whole-buffer inflating (libdeflate), about twice
#                    zlib's speed where all the data is at hand
#   tessaro::harfbuzz shaping text and subsetting fonts (HarfBuzz and its
#                    subsetter, text/HarfBuzz.cpp)
#   tessaro::fribidi the order of a line that mixes directions (FriBidi,
#                    text/BidiFriBidi.cpp); Linux only: on Windows the
#                    system's Uniscribe does that work
#   tessaro::fontconfig the installed fonts on Linux (platform/SystemFontsPosix.cpp);
#                    Windows looks in its Fonts folder instead
# On Linux they are Debian's packages (scripts/install-deps installs them).
# The Windows build defines the others (all but fontconfig, Nettle and
# FriBidi, whose places the system's own fonts folder, crypto and Uniscribe
# take there) from Debian's source
# packages cross-built with mingw-w64 and linked statically, so that what
# we ship still imports system DLLs only.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake OPTIONAL RESULT_VARIABLE TESSARO_WINDOWS_DEPS)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TESSARO_NETTLE REQUIRED IMPORTED_TARGET nettle)
  pkg_check_modules(TESSARO_DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
  pkg_check_modules(TESSARO_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
  pkg_check_modules(TESSARO_FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
  # CMake's own module names libfontconfig alone; its pkg-config file adds
  # FreeType, which nothing here calls and a build without --as-needed
  # would then depend on.
  find_package(Fontconfig REQUIRED)
  find_package(PNG REQUIRED)
  add_library(tessaro::nettle ALIAS PkgConfig::TESSARO_NETTLE)
  add_library(tessaro::deflate ALIAS PkgConfig::TESSARO_DEFLATE)
  add_library(tessaro::harfbuzz ALIAS PkgConfig::TESSARO_HARFBUZZ)
  add_library(tessaro::fribidi ALIAS PkgConfig::TESSARO_FRIBIDI)
  add_library(tessaro::fontconfig INTERFACE IMPORTED)
  target_link_libraries(tessaro::fontconfig INTERFACE Fontconfig::Fontconfig)
  add_library(tessaro::png INTERFACE IMPORTED)
  target_link_libraries(tessaro::png INTERFACE PNG::PNG)
endif()
