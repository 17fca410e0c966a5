#!/usr/bin/env bash
# Tonebird against the polyphonic synthesizers a Linux user would pick instead:
# plays six 30-second workloads (silence, a one-voice melody, one held voice,
# 16-voice chords, 128 held notes, dense short notes) through Tonebird
# (program 3, "Simple Whistle") and through Debian's Kars and Nekobi
# (dpf-plugins-vst), amsynth and ZynAddSubFX (44.1 kHz, blocks of 512),
# interleaved and pinned to one core, and prints the tables of CPU ratios,
# median of the rounds: whole renders with `tonebird-host render` (32-bit
# float), Tonebird's mono render where the host has one, and the plug-ins
# alone in an in-process host, and silent plug-ins of one and two outputs
# for what the host and the file cost alone (bench/README.md says which
# answers what).
# Then times load to resumed against Nekobi and Kars, in a bare process and in
# one that has a GUI host's libraries loaded.
#
# Usage: bench/peer-bench.sh [BUILD_DIR]
#   BUILD_DIR (default build-bench) is configured as a release with the
#   benchmarks and built here. ROUNDS (default 11) and CORE (default: the
#   last processor) may be set in the environment. Installs the peers' Debian
#   packages when missing. Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rounds=${ROUNDS:-11}
core=${CORE:-$(( $(nproc) - 1 ))}

scripts/install-deps.sh python3 util-linux amsynth zynaddsubfx-vst >/dev/null

# Where a package put its VST 2 plug-in.
vst_of() {
  local package=$1 name=$2
  dpkg -L "$package" | grep -E "/$name\$" | head -n 1
}
kars=$(vst_of dpf-plugins-vst Kars-vst.so)
nekobi=$(vst_of dpf-plugins-vst Nekobi-vst.so)
amsynth=$(vst_of amsynth amsynth_vst.so)
zyn=$(vst_of zynaddsubfx-vst ZynAddSubFX.so)
for found in "$kars" "$nekobi" "$amsynth" "$zyn"; do
  [ -n "$found" ] || { echo "a peer's VST plug-in was not found" >&2; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONEBIRD_BUILD_TESTS=OFF \
  -DTONEBIRD_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${TONEBIRD_JOBS:-4}" --target tonebird tonebird-host \
  tonebird-load-bench tonebird-plugin-alone-bench tonebird-null-1 tonebird-null-2 \
  tonebird-file-write-bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_workloads.py "$work/midi"
mkdir -p "$work/out"

echo "Rendering on core $core, $rounds rounds"
NULL_PLUGINS="$build/bench/tonebird-null-1.so,$build/bench/tonebird-null-2.so" \
FILE_BENCH="$build/bench/tonebird-file-write-bench" \
python3 bench/peer_bench.py "$build/host/cli/tonebird-host" \
  "$build/bench/tonebird-plugin-alone-bench" "$core" "$rounds" \
  "$work/midi" "$work/out" \
  "Tonebird=$build/plugin/tonebird.so:--program,3" \
  "Kars=$kars" "Nekobi=$nekobi" "amsynth=$amsynth" "ZynAddSubFX=$zyn"

# Load to resumed in a bare process, and in one that already holds the
# libraries a host with a GUI has loaded (X11, GL, PNG).
echo
taskset -c "$core" "$build/bench/tonebird-load-bench" --rounds 41 \
  "$build/plugin/tonebird.so" "$nekobi" "$kars"
echo
taskset -c "$core" "$build/bench/tonebird-load-bench" --rounds 41 \
  --preload libX11.so.6 --preload libpng16.so.16 --preload libGL.so.1 \
  --preload libXext.so.6 --preload libXcursor.so.1 --preload libXrandr.so.2 \
  "$build/plugin/tonebird.so" "$nekobi" "$kars"
