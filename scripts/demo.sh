#!/usr/bin/env bash
# Installs what is missing, builds what the main job needs (the toolkit's shared library and
# the Python package in build/python, no tests or benchmarks) and runs it: Morgan
# fingerprints and descriptors of rdkit-data's NCI molecules from Python through _qvfp, and
# the nearest neighbours of a few of them.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" qvfp_python
"$top/examples/fingerprints.sh"
