#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev
  libx11-dev libxtst-dev xvfb xdotool x11-utils
  libsndfile1-dev
  libjack-jackd2-dev jackd2
  dpf-plugins-vst amsynth zynaddsubfx-vst
  # amsynth's GTK reads the desktop's interface settings and stops without
  # their schema, which only a recommendation of the desktop brings along.
  gsettings-desktop-schemas
  man-db groff-base bash-completion
  lv2-dev liblilv-dev lilv-utils libsuil-dev jalv jackd2 sordi
  abcmidi sox
  clang-14 libclang-rt-14-dev
  "$@"
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
