#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to re-run: when every
# package is already present it only checks and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzstd-dev rapidjson-dev libinchi-dev
  gzip zstd
  python3-periodictable
  python3-dev python3-rdkit rdkit-data python3-numpy python3-pytest python3-scipy
  libinchi-bin openbabel dssp
  gemmi-dev gemmi python3-gemmi
  tao-pegtl-dev libstb-dev
  xtb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm build of RDKit 2025.03 (WebAssembly) that the Morgan chirality cross-check compares
# against, pinned by version and integrity hash in its package-lock.json and installed into
# the user's cache without running package scripts. Without npm it is skipped, and so are the
# tests that need it.
rdkit_js_lock="$(cd "$(dirname "$0")/.." && pwd)/tests/fp/core/rdkit_js"
rdkit_js_dir="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/qvfp/rdkit-js-2025.3.4-1.0.0"
if command -v npm >/dev/null 2>&1 && [ ! -f "$rdkit_js_dir/node_modules/@rdkit/rdkit/package.json" ]; then
  mkdir -p "$rdkit_js_dir"
  cp "$rdkit_js_lock/package.json" "$rdkit_js_lock/package-lock.json" "$rdkit_js_dir/"
  (cd "$rdkit_js_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) ||
    echo "setup.sh: @rdkit/rdkit was not installed; its cross-checks will be skipped" >&2
fi
