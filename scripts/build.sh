#!/usr/bin/env bash
# Configures and builds into build/ with both cores.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE=${ZU_BUILD_TYPE:-RelWithDebInfo}
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
fi
cmake --build build -j "$(nproc)"
