#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build="${BUILD_DIR:-$top/build}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
