#!/usr/bin/env bash
# Configures (once) and builds the tree into build/ with Ninja, using ccache when present.
# Usage: scripts/build.sh [TARGET...] (default: everything but the benchmarks). JOBS sets the
# parallelism (default: every processor); QV_BUILD_BENCH=ON builds the benchmarks with the tree.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        -DQV_WERROR="${QV_WERROR:-ON}" -DQV_BUILD_BENCH="${QV_BUILD_BENCH:-OFF}"
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "$@"
else
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
fi
