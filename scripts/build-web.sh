#!/usr/bin/env bash
# Builds the web page: the instrument and its editor compiled to WebAssembly
# with Debian's emscripten, and the page's HTML, CSS and JavaScript, into
# OUT_DIR (default out/web). Installs emscripten when missing, and builds the
# libraries the page links (zlib and libpng, from Debian's source packages)
# once into a cache outside the repository, reusing them afterwards.
#
# Usage: scripts/build-web.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR defaults to build-web, OUT_DIR to out/web.
#   TONEBIRD_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/tonebird) holds the
#   fetched sources and the libraries built from them.
#   TONEBIRD_JOBS (default: the number of processors) limits parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

build=${1:-build-web}
out=${2:-out/web}
jobs=${TONEBIRD_JOBS:-$(nproc)}
toolchain=$repo/cmake/toolchains/emscripten.cmake
cache=${TONEBIRD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tonebird}
prefix=$cache/web/prefix

scripts/install-packages.sh cmake make pkg-config dpkg-dev emscripten binaryen nodejs
# emscripten's tools load Debian's node modules (acorn) from here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# build_library NAME SOURCE_PACKAGE CMAKE_OPTIONS...: builds one Debian source
# package with CMake for the page and installs it into the prefix, unless an
# earlier run did.
build_library() {
  local name=$1 source_package=$2
  shift 2
  local stamp=$prefix/.built-$name
  if [ -f "$stamp" ]; then
    return
  fi
  local source
  source=$(scripts/debian-source.sh "$source_package" "$cache/sources")
  local library_build=$cache/web/build-$name
  echo "Building $name for the web page from $source"
  rm -rf "$library_build"
  cmake -S "$source" -B "$library_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DTONEBIRD_WEB_PREFIX="$prefix" "$@" >"$library_build.log" 2>&1 ||
    { cat "$library_build.log" >&2; exit 1; }
  { cmake --build "$library_build" -j "$jobs" && cmake --install "$library_build"; } \
    >>"$library_build.log" 2>&1 || { tail -n 50 "$library_build.log" >&2; exit 1; }
  rm -rf "$library_build"
  touch "$stamp"
}

# zlib: its sources compiled as they are (its own CMake build renames files in
# the source folder and wants Windows files the Debian source leaves out).
build_zlib() {
  local stamp=$prefix/.built-zlib
  if [ -f "$stamp" ]; then
    return
  fi
  local source
  source=$(scripts/debian-source.sh zlib "$cache/sources")
  local library_build=$cache/web/build-zlib
  echo "Building zlib for the web page from $source"
  rm -rf "$library_build"
  mkdir -p "$library_build" "$prefix/lib/pkgconfig" "$prefix/include"
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\([^"]*\)".*/\1/p' "$source/zlib.h")
  (
    cd "$library_build"
    for file in adler32 crc32 deflate inffast inflate inftrees trees zutil compress uncompr; do
      emcc -Oz -c "$source/$file.c" -o "$file.o"
    done
    emar rcs libz.a ./*.o
  ) >"$library_build.log" 2>&1 || { cat "$library_build.log" >&2; exit 1; }
  cp "$library_build/libz.a" "$prefix/lib/"
  cp "$source/zlib.h" "$source/zconf.h" "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
  rm -rf "$library_build"
  touch "$stamp"
}

mkdir -p "$prefix"
build_zlib
build_library libpng libpng1.6 -DZLIB_ROOT="$prefix" \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DPNG_BUILD_ZLIB=OFF

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
      -DTONEBIRD_WEB_PREFIX="$prefix" -DTONEBIRD_BUILD_TESTS=OFF -DTONEBIRD_BUILD_HOST=OFF \
      -DTONEBIRD_WERROR=ON \
      -DTONEBIRD_WEB_OUT="$(mkdir -p "$out" && cd "$out" && pwd)"
cmake --build "$build" -j "$jobs"

echo
echo "Built the web page into $out: $(wc -c <"$out/tonebird.wasm") bytes of WebAssembly, \
$(cat "$out"/*.js | wc -c) bytes of script"

