#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example program.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"${BUILD_DIR:-$top/build}/examples/qvdemo"
