#!/usr/bin/env bash
# Configures and builds into build/ with both cores.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE=${ZU_BUILD_TYPE:-RelWithDebInfo}
if [ ! -f build/build.ninja ]; then
  LAUNCHER=()
  command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${LAUNCHER[@]}"
fi
cmake --build build -j "$(nproc)"
