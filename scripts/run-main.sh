#!/usr/bin/env bash
# Builds Tonebird, installs the plug-in where Linux hosts look for it (~/.vst,
# and the LV2 bundle in ~/.lv2) and tonebird-host with its manual page and
# bash completion under ~/.local, shows what a host sees of the plug-in,
# renders the examples into out/, saves a picture of the editor (under its
# own Xvfb when there is no display) and builds the web page into out/web/.
# Usage: scripts/run-main.sh [BUILD_DIR]   (TONEBIRD_JOBS limits parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONEBIRD_BUILD_TESTS=OFF \
      -DTONEBIRD_VST_DIR="$HOME/.vst" -DTONEBIRD_LV2_DIR="$HOME/.lv2"
cmake --build "$build" -j "${TONEBIRD_JOBS:-$(nproc)}"
cmake --install "$build" --component plugin
cmake --install "$build" --component lv2
cmake --install "$build" --component host --prefix "$HOME/.local"
# The build keeps the folders under the prefix again, so that the README's
# own install lines (a --prefix of /usr/local) put the plug-in under it and not
# in ~/.vst.
cmake -S . -B "$build" -DTONEBIRD_VST_DIR=lib/vst -DTONEBIRD_LV2_DIR=lib/lv2 > /dev/null

plugin="$HOME/.vst/tonebird.so"
echo
echo "Installed $plugin and the LV2 bundle $HOME/.lv2/tonebird.lv2"
echo "Installed tonebird-host into $HOME/.local/bin (man tonebird-host; bash completes it)"
case ":$PATH:" in
  *":$HOME/.local/bin:"*) ;;
  *) echo "$HOME/.local/bin is not in PATH: add it, e.g. in ~/.profile:"
     echo '  export PATH="$HOME/.local/bin:$PATH"' ;;
esac
echo
"$build/host/cli/tonebird-host" info "$plugin"

echo
scripts/render-examples.sh "$build" out

echo
scripts/editor-screenshot.sh "$build" out/editor.png

echo
scripts/build-web.sh "$build-web" out/web
echo
echo "To play Tonebird in a browser, serve the page and open its address:"
echo "  python3 -m http.server -d out/web"
echo "  then http://localhost:8000/ (press \"Start sound\", play with the keys Z to M and Q to U)"
