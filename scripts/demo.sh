#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: Morgan fingerprints and descriptors of rdkit-data's
# NCI molecules from Python through _qvfp, and the nearest neighbours of a few of them.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"$top/examples/fingerprints.sh"
