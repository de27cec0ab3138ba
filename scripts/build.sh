#!/usr/bin/env bash
# Configures (once) and builds the tree into build/ with Ninja, using ccache when present.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        -DQV_WERROR="${QV_WERROR:-ON}"
fi
cmake --build "$build" -j "$(nproc)"
