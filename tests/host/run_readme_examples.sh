#!/usr/bin/env bash
# Runs the shell examples of the README's "Rendering a song" section as a user
# would, in a fresh folder with a home of its own: the build folder is there as
# ./build, the plug-in in ~/.vst. Usage: run_readme_examples.sh README BUILD_DIR PLUGIN
set -euo pipefail
readme=$(realpath "$1")
build=$(realpath "$2")
plugin=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst"
cp "$plugin" "$HOME/.vst/tonebird.so"
unset LXVST_PATH VST_PATH
export PATH="$HOME/.local/bin:$PATH"
cd "$work"
ln -s "$build" build

# The sh blocks between "## Rendering a song" and the next section.
awk '/^## /{inside = ($0 == "## Rendering a song")} inside && /^```sh$/{code=1; next}
     inside && /^```$/{code=0; print "# --- end of block"; next} inside && code' \
  "$readme" > examples.sh
blocks=$(grep -c '^# --- end of block' examples.sh || true)
if [ "$blocks" -lt 2 ]; then
  echo "found $blocks example blocks in the README's Rendering a song section" >&2
  exit 1
fi
bash -euo pipefail examples.sh
# What the examples promise: the host installed, and the song rendered.
test -x "$HOME/.local/bin/tonebird-host"
test -s tune.flac
echo "ran $blocks blocks"
