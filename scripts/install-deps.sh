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
  man-db groff-base bash-completion
  lv2-dev liblilv-dev lilv-utils libsuil-dev jalv jackd2 sordi
  abcmidi sox
  clang-14 libclang-rt-14-dev
  "$@"
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
