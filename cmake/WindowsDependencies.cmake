# tessaro::png, tessaro::deflate and tessaro::harfbuzz for the mingw-w64
# builds (the hashes and ciphers are the system's there, crypto/CryptoCng.cpp,
# and so is the order of mixed-direction lines, text/BidiUniscribe.cpp):
# Debian's source packages (the versions the Linux packages were
# built from, unpacked and patched by scripts/debian-source), cross-built as
# static libraries once per build folder under deps/, so that what we ship
# imports system DLLs only. Each library is a chain of build rules (unpack,
# configure where the source has a configure script, build and install),
# each leaving a file the next depends on: a build with nothing changed does
# not touch them again, and the sources are unpacked only when deps/ is new.

set(TESSARO_DEPS_DIR ${CMAKE_BINARY_DIR}/deps)
set(TESSARO_DEPS_PREFIX ${TESSARO_DEPS_DIR}/install)
# Imported include folders must exist when the build is generated.
file(MAKE_DIRECTORY ${TESSARO_DEPS_PREFIX}/include ${TESSARO_DEPS_PREFIX}/include/harfbuzz)

set(deps_cc ${TESSARO_MINGW_TRIPLE}-gcc-posix)
set(deps_cxx ${TESSARO_MINGW_TRIPLE}-g++-posix)
# The build's compiler launcher (ccache) serves these too: every build folder
# and worktree compiles the same sources.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(JOIN CMAKE_CXX_COMPILER_LAUNCHER " " deps_launcher)
  set(deps_cc "${deps_launcher} ${deps_cc}")
  set(deps_cxx "${deps_launcher} ${deps_cxx}")
endif()
# Runs a step in a folder with its output in a log, shown only if it fails.
set(deps_logged ${PROJECT_SOURCE_DIR}/scripts/logged)
# Two jobs: the machine's cores are shared with the rest of the build.
set(deps_make make -j2)
set(deps_configure --host=${TESSARO_MINGW_TRIPLE} --prefix=${TESSARO_DEPS_PREFIX}
    --libdir=${TESSARO_DEPS_PREFIX}/lib --disable-shared --enable-static
    CC=${deps_cc} CFLAGS=-O2)

# tessaro_cross_library(NAME SOURCE_PACKAGE LINUX_PACKAGE LIBRARY
#   [CONFIGURE args...] BUILD command... INSTALL command...)
# Defines target tessaro_<NAME>_build, which leaves LIBRARY (a path under the
# prefix). CONFIGURE runs the source's ./configure in a build folder of its
# own; a source without one (a plain Makefile that builds where it lies) is
# built and installed in its unpacked folder.
function(tessaro_cross_library name source_package linux_package library)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "CONFIGURE;BUILD;INSTALL")
  set(dir ${TESSARO_DEPS_DIR}/${name})
  set(src ${dir}/source)
  add_custom_command(OUTPUT ${dir}/unpacked
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source ${source_package} ${linux_package}
      ${TESSARO_DEPS_DIR}/download/${name} ${src}
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/unpacked
    COMMENT "Unpacking Debian's source of ${source_package}"
    VERBATIM)
  if(arg_CONFIGURE)
    set(bld ${dir}/build)
    add_custom_command(OUTPUT ${dir}/configured
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bld}
      COMMAND ${deps_logged} ${dir}/configure.log ${bld} ${src}/configure ${arg_CONFIGURE}
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/configured
      DEPENDS ${dir}/unpacked
      COMMENT "Configuring ${name} for ${TESSARO_MINGW_TRIPLE}"
      VERBATIM)
    set(ready ${dir}/configured)
  else()
    set(bld ${src})
    set(ready ${dir}/unpacked)
  endif()
  # The library's time is set after the install, which may keep an older one:
  # what links it must see it as new.
  add_custom_command(OUTPUT ${library}
    COMMAND ${deps_logged} ${dir}/build.log ${bld} ${arg_BUILD}
    COMMAND ${deps_logged} ${dir}/install.log ${bld} ${arg_INSTALL}
    COMMAND ${CMAKE_COMMAND} -E touch ${library}
    DEPENDS ${ready}
    COMMENT "Building ${name} for ${TESSARO_MINGW_TRIPLE}"
    VERBATIM)
  add_custom_target(tessaro_${name}_build DEPENDS ${library})
endfunction()

# libpng against Debian's mingw-w64 zlib (libz-mingw-w64-dev), the zlib the
# rest of the build links. Only the library and its headers are installed.
tessaro_cross_library(png libpng1.6 libpng-dev ${TESSARO_DEPS_PREFIX}/lib/libpng16.a
  CONFIGURE ${deps_configure}
    CPPFLAGS=-I/usr/${TESSARO_MINGW_TRIPLE}/include LDFLAGS=-L/usr/${TESSARO_MINGW_TRIPLE}/lib
  BUILD ${deps_make} libpng16.la
  INSTALL make install-libLTLIBRARIES install-pkgincludeHEADERS
    install-nodist_pkgincludeHEADERS install-header-links)

# libdeflate 1.14 has neither a configure script nor a CMake build, only a
# Makefile that builds in its source folder and names the static library
# libdeflatestatic.lib for mingw. Only that library is built (its install
# rule would build the gzip program and the DLL too); the header and the
# library are copied into the prefix. AR is given because the Makefile
# derives it from CC by a pattern that a -posix compiler's name defeats.
tessaro_cross_library(deflate libdeflate libdeflate-dev ${TESSARO_DEPS_PREFIX}/lib/libdeflate.a
  BUILD ${deps_make} libdeflatestatic.lib CC=${deps_cc} AR=${TESSARO_MINGW_TRIPLE}-ar
  INSTALL sh -c "mkdir -p \"$1/lib\" && cp libdeflate.h \"$1/include/\" && cp libdeflatestatic.lib \"$1/lib/libdeflate.a\""
    sh ${TESSARO_DEPS_PREFIX})

# HarfBuzz, shaper and subsetter, from its one-file build of both
# (src/harfbuzz-subset.cc): no configure step, no other library (it reads
# glyph advances from the font itself, without FreeType), threads through
# the C++ library's mutex. About 70 s of one core and 1.4 GB of memory per
# build folder, once. Only the library and the headers go into the prefix.
tessaro_cross_library(harfbuzz harfbuzz libharfbuzz-dev ${TESSARO_DEPS_PREFIX}/lib/libharfbuzz.a
  BUILD sh -c "$1 -std=c++17 -O2 -fno-exceptions -fno-rtti -c src/harfbuzz-subset.cc -o harfbuzz-subset.o && $2 rcs libharfbuzz.a harfbuzz-subset.o"
    sh ${deps_cxx} ${TESSARO_MINGW_TRIPLE}-ar
  INSTALL sh -c "mkdir -p \"$1/lib\" \"$1/include/harfbuzz\" && cp src/hb*.h \"$1/include/harfbuzz/\" && cp libharfbuzz.a \"$1/lib/\""
    sh ${TESSARO_DEPS_PREFIX})

# tessaro_imported_library(NAME LIBRARY [LINKS...]): the target tessaro::NAME
# that the Linux build defines too (cmake/Dependencies.cmake), over LIBRARY
# as tessaro_cross_library leaves it, with the headers of the prefix (and
# of its folder include/NAME, where the library keeps them there) and
# whatever else it needs linked after it. Linking it waits for the build.
function(tessaro_imported_library name library)
  add_library(tessaro_${name} INTERFACE)
  target_include_directories(tessaro_${name} SYSTEM INTERFACE ${TESSARO_DEPS_PREFIX}/include)
  if(IS_DIRECTORY ${TESSARO_DEPS_PREFIX}/include/${name})
    target_include_directories(tessaro_${name} SYSTEM INTERFACE ${TESSARO_DEPS_PREFIX}/include/${name})
  endif()
  target_link_libraries(tessaro_${name} INTERFACE ${library} ${ARGN})
  add_dependencies(tessaro_${name} tessaro_${name}_build)
  add_library(tessaro::${name} ALIAS tessaro_${name})
endfunction()

tessaro_imported_library(png ${TESSARO_DEPS_PREFIX}/lib/libpng16.a ZLIB::ZLIB)
tessaro_imported_library(deflate ${TESSARO_DEPS_PREFIX}/lib/libdeflate.a)
tessaro_imported_library(harfbuzz ${TESSARO_DEPS_PREFIX}/lib/libharfbuzz.a)
