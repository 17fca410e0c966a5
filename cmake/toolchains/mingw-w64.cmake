# Cross-compiling for Windows with Debian's mingw-w64. Included by the
# toolchain file of each target after it sets TONEBIRD_MINGW_TRIPLE
# (i686-w64-mingw32 or x86_64-w64-mingw32).
#
# Thread model: win32. The plug-in and the host start no threads and take no
# locks; the win32 model links no pthread emulation library into them (the
# posix model would need winpthread, statically), and std::atomic and
# std::this_thread::sleep_for work in it. A program that needs std::thread or
# std::mutex would switch TONEBIRD_MINGW_THREADS to posix.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TONEBIRD_MINGW_PROCESSOR})

set(TONEBIRD_MINGW_THREADS win32 CACHE STRING "Thread model of the mingw-w64 compilers (win32 or posix)")
set(CMAKE_C_COMPILER ${TONEBIRD_MINGW_TRIPLE}-gcc-${TONEBIRD_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${TONEBIRD_MINGW_TRIPLE}-g++-${TONEBIRD_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${TONEBIRD_MINGW_TRIPLE}-windres)

# Libraries built for this target (libpng, libsndfile) live in a prefix of
# their own, named by the build script; Debian's mingw-w64 packages (zlib) live
# under /usr/TRIPLE.
set(TONEBIRD_MINGW_PREFIX "" CACHE PATH "Install prefix of the libraries built for this target")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TONEBIRD_MINGW_PREFIX TONEBIRD_MINGW_THREADS)
set(CMAKE_FIND_ROOT_PATH ${TONEBIRD_MINGW_PREFIX} /usr/${TONEBIRD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only this target's libraries, and answers with what a
# static link needs (libpng's zlib, for one).
set(ENV{PKG_CONFIG_LIBDIR} "${TONEBIRD_MINGW_PREFIX}/lib/pkgconfig:/usr/${TONEBIRD_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
