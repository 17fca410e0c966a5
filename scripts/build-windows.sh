#!/usr/bin/env bash
# Cross-builds the Windows plug-in (tonebird.dll) and host (tonebird-host.exe)
# with Debian's mingw-w64: i686 is the 32-bit build, the instrument's own
# target; x86_64 the 64-bit one. Installs the compilers when missing, and
# builds the libraries the Windows programs link statically (libpng and
# libsndfile from Debian's source packages, with Debian's mingw-w64 zlib) once
# into a cache outside the repository, reusing them afterwards.
#
# Usage: scripts/build-windows.sh i686|x86_64 [BUILD_DIR]
#   BUILD_DIR defaults to build-windows-TARGET.
#   TONEBIRD_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/tonebird) holds the
#   fetched sources and the libraries built from them.
#   TONEBIRD_JOBS (default: the number of processors) limits parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

target=${1:-}
case "$target" in
  i686) triple=i686-w64-mingw32; compiler_package=i686 ;;
  x86_64) triple=x86_64-w64-mingw32; compiler_package=x86-64 ;;
  *)
    echo "usage: scripts/build-windows.sh i686|x86_64 [BUILD_DIR]" >&2
    exit 2
    ;;
esac
build=${2:-build-windows-$target}
jobs=${TONEBIRD_JOBS:-$(nproc)}
toolchain=$repo/cmake/toolchains/mingw-w64-$target.cmake
cache=${TONEBIRD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tonebird}
prefix=$cache/mingw/$triple/prefix

scripts/install-packages.sh cmake make pkg-config dpkg-dev \
  "gcc-mingw-w64-$compiler_package-win32" "g++-mingw-w64-$compiler_package-win32" \
  libz-mingw-w64-dev

# build_library NAME SOURCE_PACKAGE CMAKE_OPTIONS...: builds one Debian source
# package with CMake for this target and installs it into the prefix, unless
# an earlier run did.
build_library() {
  local name=$1 source_package=$2
  shift 2
  local stamp=$prefix/.built-$name
  if [ -f "$stamp" ]; then
    return
  fi
  local source
  source=$(scripts/debian-source.sh "$source_package" "$cache/sources")
  local library_build=$cache/mingw/$triple/build-$name
  echo "Building $name for $triple from $source"
  rm -rf "$library_build"
  cmake -S "$source" -B "$library_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DTONEBIRD_MINGW_PREFIX="$prefix" "$@" >"$library_build.log" 2>&1 ||
    { cat "$library_build.log" >&2; exit 1; }
  { cmake --build "$library_build" -j "$jobs" && cmake --install "$library_build"; } \
    >>"$library_build.log" 2>&1 || { tail -n 50 "$library_build.log" >&2; exit 1; }
  rm -rf "$library_build"
  basename "$source" >"$stamp"
}

mkdir -p "$prefix"
zlib=(-DZLIB_INCLUDE_DIR=/usr/$triple/include -DZLIB_LIBRARY=/usr/$triple/lib/libz.a)
build_library libpng libpng1.6 "${zlib[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
# WAV and the other formats libsndfile reads and writes by itself; none of the
# codec libraries (FLAC, Vorbis, Opus, MPEG). The clipping probes would have
# to run a Windows program: a conversion that does not assume the CPU's
# clipping is always right.
build_library libsndfile libsndfile \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
  -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=ON -DENABLE_CPU_CLIP=OFF

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DTONEBIRD_MINGW_PREFIX="$prefix" -DTONEBIRD_BUILD_TESTS=OFF
cmake --build "$build" -j "$jobs"

echo
echo "Built $build/plugin/tonebird.dll and $build/host/cli/tonebird-host.exe"
