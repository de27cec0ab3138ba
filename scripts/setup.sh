#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to re-run: when every
# package is already present it only checks and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzstd-dev rapidjson-dev libinchi-dev
  gzip zstd
  python3-periodictable
  python3-rdkit rdkit-data python3-numpy python3-pytest python3-scipy python3-matplotlib
  libinchi-bin openbabel dssp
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
