#!/usr/bin/env bash
# The fuzzer of host-call sequences (tests/fuzz/tonebird_fuzz.cpp).
#
#   scripts/fuzz.sh [SECONDS]
#       A developer's long run (default 600 s): builds build-fuzz, then fuzzes
#       with the tree's corpus as seeds; new inputs go to build-fuzz/corpus,
#       a failing input to build-fuzz/artifacts/. Replay one with
#       build-fuzz/tests/fuzz/tonebird_fuzz FILE.
#   scripts/fuzz.sh replay BUILD_DIR CORPUS_DIR
#       Runs every input of CORPUS_DIR once.
#   scripts/fuzz.sh run BUILD_DIR CORPUS_DIR WORK_DIR [LIBFUZZER_OPTION ...]
#       A bounded run (e.g. -runs=20000) seeded with CORPUS_DIR, which is not
#       written to; new inputs and a failing one go to WORK_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

# Leaks and undefined behaviour end the run like a crash does.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

fuzzer() { echo "$1/tests/fuzz/tonebird_fuzz"; }

mode=${1:-}
case "$mode" in
  replay)
    [ $# -eq 3 ] || { echo "usage: scripts/fuzz.sh replay BUILD_DIR CORPUS_DIR" >&2; exit 2; }
    inputs=("$3"/*)
    exec "$(fuzzer "$2")" "${inputs[@]}"
    ;;
  run)
    [ $# -ge 4 ] || { echo "usage: scripts/fuzz.sh run BUILD_DIR CORPUS_DIR WORK_DIR [OPTION ...]" >&2; exit 2; }
    build=$2 corpus=$3 work=$4
    shift 4
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    exec "$(fuzzer "$build")" -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" \
      "$work/corpus" "$corpus"
    ;;
  ''|[0-9]*)
    seconds=${mode:-600}
    scripts/build-fuzzer.sh build-fuzz
    mkdir -p build-fuzz/corpus build-fuzz/artifacts
    exec "$(fuzzer build-fuzz)" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus tests/fuzz/corpus
    ;;
  *)
    echo "usage: scripts/fuzz.sh [SECONDS] | replay BUILD CORPUS | run BUILD CORPUS WORK [OPTION ...]" >&2
    exit 2
    ;;
esac
