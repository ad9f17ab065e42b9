# tessaro::nettle and tessaro::png for the mingw-w64 builds: Debian's source
# packages (the versions the Linux packages were built from, fetched and
# patched by scripts/debian-source), cross-built as static libraries once per
# build folder under deps/, so that what we ship imports system DLLs only.
# A build with nothing changed does not touch them again: each step leaves a
# stamp, and the sources are fetched only when deps/ is new.
include(ExternalProject)

set(TESSARO_DEPS_DIR ${CMAKE_BINARY_DIR}/deps)
set(TESSARO_DEPS_PREFIX ${TESSARO_DEPS_DIR}/install)
# Imported include folders must exist when the build is generated.
file(MAKE_DIRECTORY ${TESSARO_DEPS_PREFIX}/include)

set(deps_cc ${TESSARO_MINGW_TRIPLE}-gcc-posix)
# The build's compiler launcher (ccache) serves these too: every build folder
# and worktree compiles the same sources.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(JOIN CMAKE_CXX_COMPILER_LAUNCHER " " deps_launcher)
  set(deps_cc "${deps_launcher} ${deps_cc}")
endif()
set(deps_fetch ${PROJECT_SOURCE_DIR}/scripts/debian-source)
# A download folder for each: the two fetch at once.
set(deps_download ${TESSARO_DEPS_DIR}/download)
# Two jobs: the machine's cores are shared with the rest of the build.
set(deps_make make -j2)
set(deps_configure --host=${TESSARO_MINGW_TRIPLE} --prefix=${TESSARO_DEPS_PREFIX}
    --libdir=${TESSARO_DEPS_PREFIX}/lib --disable-shared --enable-static
    CC=${deps_cc} CFLAGS=-O2)
set(deps_logs LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

# Nettle without its public-key half (libhogweed), which needs GMP and which
# nothing here uses. Only the library is built: not its tools, tests or manual.
ExternalProject_Add(tessaro_nettle_build
  PREFIX ${TESSARO_DEPS_DIR}/nettle
  DOWNLOAD_COMMAND ${deps_fetch} nettle nettle-dev ${deps_download}/nettle <SOURCE_DIR>
  UPDATE_COMMAND ""
  CONFIGURE_COMMAND <SOURCE_DIR>/configure ${deps_configure}
    --disable-public-key --disable-documentation --disable-openssl
  BUILD_COMMAND ${deps_make} libnettle.a
  INSTALL_COMMAND make install-headers install-static
  BUILD_BYPRODUCTS ${TESSARO_DEPS_PREFIX}/lib/libnettle.a
  ${deps_logs})

# libpng against Debian's mingw-w64 zlib (libz-mingw-w64-dev), the zlib the
# rest of the build links. Only the library and its headers are installed.
ExternalProject_Add(tessaro_png_build
  PREFIX ${TESSARO_DEPS_DIR}/libpng
  DOWNLOAD_COMMAND ${deps_fetch} libpng1.6 libpng-dev ${deps_download}/libpng <SOURCE_DIR>
  UPDATE_COMMAND ""
  CONFIGURE_COMMAND <SOURCE_DIR>/configure ${deps_configure}
    CPPFLAGS=-I/usr/${TESSARO_MINGW_TRIPLE}/include LDFLAGS=-L/usr/${TESSARO_MINGW_TRIPLE}/lib
  BUILD_COMMAND ${deps_make} libpng16.la
  INSTALL_COMMAND make install-libLTLIBRARIES install-pkgincludeHEADERS
    install-nodist_pkgincludeHEADERS install-header-links
  BUILD_BYPRODUCTS ${TESSARO_DEPS_PREFIX}/lib/libpng16.a
  ${deps_logs})

# The same names the Linux build defines (cmake/Dependencies.cmake). Linking
# one waits for its library to be built.
add_library(tessaro_nettle INTERFACE)
target_include_directories(tessaro_nettle SYSTEM INTERFACE ${TESSARO_DEPS_PREFIX}/include)
target_link_libraries(tessaro_nettle INTERFACE ${TESSARO_DEPS_PREFIX}/lib/libnettle.a)
add_dependencies(tessaro_nettle tessaro_nettle_build)
add_library(tessaro::nettle ALIAS tessaro_nettle)

add_library(tessaro_png INTERFACE)
target_include_directories(tessaro_png SYSTEM INTERFACE ${TESSARO_DEPS_PREFIX}/include)
target_link_libraries(tessaro_png INTERFACE ${TESSARO_DEPS_PREFIX}/lib/libpng16.a ZLIB::ZLIB)
add_dependencies(tessaro_png tessaro_png_build)
add_library(tessaro::png ALIAS tessaro_png)
