#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (and the
# live bridge's thread test once more under ThreadSanitizer) and runs every
# test, the Windows builds' included: the 32-bit and 64-bit Windows
# programs are cross-built and their tests run under wine (TONEBIRD_WINDOWS_TESTS=0
# leaves them out), and the web page is built and tested in Chromium
# (TONEBIRD_WEB_TESTS=0 leaves it out). TONEBIRD_JOBS (default: the processors) limits parallel
# jobs. Usage: scripts/run-tests.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${1:-build-tests}
case "$build" in
  /*) ;;
  *) build=$(pwd)/$build ;;
esac
jobs=${TONEBIRD_JOBS:-$(nproc)}

windows_builds=""
if [ "${TONEBIRD_WINDOWS_TESTS:-1}" != 0 ]; then
  started=$SECONDS
  scripts/install-wine.sh
  for target in i686 x86_64; do
    scripts/build-windows.sh "$target" "$build-windows-$target"
    windows_builds+="${windows_builds:+;}$target=$build-windows-$target"
  done
  echo "Windows builds ready in $((SECONDS - started)) s"
fi

# The web page, built with emscripten, for its tests in Chromium
# (TONEBIRD_WEB_TESTS=0 leaves them out).
web_page=""
if [ "${TONEBIRD_WEB_TESTS:-1}" != 0 ]; then
  started=$SECONDS
  scripts/web-test-deps.sh
  TONEBIRD_JOBS=$jobs scripts/build-web.sh "$build-web" "$build-web/page"
  web_page=$build-web/page
  echo "Web page ready in $((SECONDS - started)) s"
fi

# The fuzzer's own clang build (plug-in sources and fuzz target only); the
# test tree keeps it up to date and runs it.
scripts/build-fuzzer.sh "$build-fuzz"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONEBIRD_SANITIZE=ON \
      -DTONEBIRD_WERROR=ON -DTONEBIRD_BUILD_TESTS=ON -DTONEBIRD_BUILD_BENCH=ON -DTONEBIRD_TSAN_TESTS=ON \
      -DTONEBIRD_WINDOWS_BUILDS="$windows_builds" -DTONEBIRD_FUZZ_BUILD="$build-fuzz" -DTONEBIRD_WEB_PAGE="$web_page"
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs"
