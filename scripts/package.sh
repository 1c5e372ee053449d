#!/usr/bin/env bash
# Builds the Debian package into build/ (zu-zidurire_VERSION_ARCH.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd build
cpack -G DEB
ls -1 "$PWD"/*.deb
