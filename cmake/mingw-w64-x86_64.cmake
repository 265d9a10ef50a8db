# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later

# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads, which std::thread
# and std::mutex need). Everything links statically, so the built DLLs and programs need no
# DLL but Windows' own.
#
# CORVANE_MINGW_PREFIX may name folders (a list) with further Windows libraries (lib/, include/,
# lib/cmake/), such as the libpng, libjpeg-turbo and libmysofa that tools/build-windows.sh builds.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(corvane_mingw_triplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${corvane_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${corvane_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${corvane_mingw_triplet}-windres)
set(CMAKE_AR ${corvane_mingw_triplet}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${corvane_mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

# try_compile projects read this file again; let them see the extra prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${corvane_mingw_triplet})

if(CORVANE_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${CORVANE_MINGW_PREFIX}")
endif()

# Programs (Python, ccache, the framework's juceaide) are the build machine's; libraries,
# headers and packages only ever the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib's static archive: its import library would make the DLL need zlib1.dll beside it.
set(ZLIB_USE_STATIC_LIBS ON)

# The compiler's runtime (libstdc++, libgcc, winpthread) goes into each binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
