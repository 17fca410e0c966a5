#!/bin/bash
# Renders every example MIDI file through the built instrument, each with the
# program that suits it (examples/programs.txt), into one WAV file per example.
#
# usage: scripts/render-examples.sh BUILD_DIR OUT_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build_dir=$1
out_dir=$2
examples_dir=$(cd "$(dirname "$0")/../examples" && pwd)
host="$build_dir/host/cli/tonebird-host"
plugin="$build_dir/plugin/tonebird.so"

for needed in "$host" "$plugin"; do
    if [ ! -f "$needed" ]; then
        echo "$0: $needed not found: build the project in $build_dir first" >&2
        exit 1
    fi
done
mkdir -p "$out_dir"

set -f  # the options column is split into words, never globbed
rendered=()
while IFS=$'\t' read -r file program options; do
    case "$file" in '' | '#'*) continue ;; esac
    wav="$out_dir/${file%.mid}.wav"
    # shellcheck disable=SC2086
    "$host" render "$plugin" "$examples_dir/$file" "$wav" --program "$program" $options
    rendered+=("$wav")
done < "$examples_dir/programs.txt"

echo "Rendered ${#rendered[@]} examples into $(cd "$out_dir" && pwd):"
for wav in "${rendered[@]}"; do
    echo "  $wav"
done
