#!/usr/bin/env bash
# Runs the Python fingerprint example with Debian's interpreter and the built module.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
export PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONNOUSERSITE=1
exec /usr/bin/python3 "$top/examples/fingerprints.py" "$@"
