#!/usr/bin/env bash
# Installs what the web page's tests need: Debian's Chromium (the tests drive
# the system's browser and download none), Node.js with npm where the machine
# has none, and the tests' npm packages at the versions tests/web/package-lock.json
# pins (npm ci). Usage: scripts/web-test-deps.sh
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(chromium)
# A machine may have a Node.js of its own (not Debian's): it is kept.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
scripts/install-packages.sh "${packages[@]}"

# Installed afresh every time, exactly as the lock file says (a second or so).
cd tests/web
npm ci --no-audit --no-fund --loglevel=error
