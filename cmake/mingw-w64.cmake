# Cross-compiles PDFTessaro for Windows with Debian's mingw-w64.
#   cmake -S . -B build/win-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTESSARO_WINDOWS_ARCH=x86_64
# TESSARO_WINDOWS_ARCH is x86_64 (64-bit) or i686 (32-bit: 32-bit Office and
# script hosts load only 32-bit in-process servers).
set(TESSARO_WINDOWS_ARCH "x86_64" CACHE STRING "x86_64 or i686")
set_property(CACHE TESSARO_WINDOWS_ARCH PROPERTY STRINGS x86_64 i686)
# Try-compile projects read the toolchain file again and need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARO_WINDOWS_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TESSARO_WINDOWS_ARCH})
set(TESSARO_MINGW_TRIPLE ${TESSARO_WINDOWS_ARCH}-w64-mingw32)

# The posix thread model: the win32 one of this GCC has no std::mutex, which
# GoogleTest needs. Its runtime is linked statically below.
set(CMAKE_C_COMPILER ${TESSARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARO_MINGW_TRIPLE}-windres)
set(TESSARO_WIDL ${TESSARO_MINGW_TRIPLE}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What we ship imports system DLLs only: the C++ runtime, libgcc, winpthread
# and zlib go into each binary.
set(ZLIB_USE_STATIC_LIBS ON)
# Programs get the main-thread stack of Linux (8 MB, not Windows' 1 MB):
# the reader's nesting bounds are measured against it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--stack,8388608")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# What ships carries no symbols: the static runtimes' debug sections nearly
# doubled the DLL (6.5 MB against 3.8 MB).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")

# -O2 rather than -O3 for Release: GCC 12 reports false -Wrestrict overlaps
# inside std::string at -O3 (GCC bug 105329), and warnings are errors.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
