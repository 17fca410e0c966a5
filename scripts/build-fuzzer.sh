#!/usr/bin/env bash
# Builds the fuzzer of host-call sequences (tests/fuzz/) with Debian's clang:
# only the plug-in's sources and the fuzz target, under libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer and the array bounds checks.
# Installs clang when missing. Usage: scripts/build-fuzzer.sh [BUILD_DIR]
#   BUILD_DIR defaults to build-fuzz. TONEBIRD_JOBS limits parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
jobs=${TONEBIRD_JOBS:-$(nproc)}

scripts/install-packages.sh clang-14 libclang-rt-14-dev

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONEBIRD_FUZZ=ON \
      -DTONEBIRD_BUILD_TESTS=OFF -DTONEBIRD_BUILD_HOST=OFF >/dev/null
cmake --build "$build" --target tonebird_fuzz -j "$jobs"
