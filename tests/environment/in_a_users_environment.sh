#!/usr/bin/env bash
# Runs a test program as on the machine of a user who has plug-ins and
# settings of their own: another plug-in (DECOY, not Tonebird) under the names
# tests use (tonebird.so, twin.so, Birdy-vst.so...) in LXVST_PATH, VST_PATH,
# ~/.vst and ~/.lxvst; another LV2 bundle in LV2_PATH and ~/.lv2; and a JACK
# server, a display and a wine architecture of the user's in JACK_DEFAULT_SERVER,
# DISPLAY and WINEARCH, none of which the tests may take for theirs.
# Usage: in_a_users_environment.sh DECOY PROGRAM [ARGUMENT...]
set -euo pipefail
decoy=$1
shift
machine=$(mktemp -d)
trap 'rm -rf "$machine"' EXIT

for folder in lxvst vst home/.vst home/.lxvst; do
  mkdir -p "$machine/$folder"
  for name in tonebird.so Tonebird.so tbtestbird.so twin.so Birdy-vst.so Birdsong-vst.so; do
    cp "$decoy" "$machine/$folder/$name"
  done
done
for folder in lv2 home/.lv2; do
  mkdir -p "$machine/$folder/users-own.lv2"
  cat >"$machine/$folder/users-own.lv2/manifest.ttl" <<'TTL'
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .

<urn:tonebird-test:users-own>
    a lv2:Plugin, lv2:InstrumentPlugin ;
    doap:name "A user's own" ;
    lv2:binary <users-own.so> .
TTL
done

export HOME=$machine/home
export LV2_PATH=$machine/lv2
export LXVST_PATH=$machine/lxvst
export VST_PATH=$machine/vst
export JACK_DEFAULT_SERVER=users-own
export DISPLAY=:users-own
export WINEARCH=win32
"$@"
