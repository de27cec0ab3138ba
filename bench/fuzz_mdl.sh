#!/bin/sh
# Builds a libFuzzer target of the molecule formats with clang, every library it uses
# instrumented, and runs it for a bounded time at low priority in one process.
# Usage: bench/fuzz_mdl.sh [seconds] (default 600) for the molfile/SD reader and writer;
# TARGET=inchi_parser bench/fuzz_mdl.sh [seconds] for InChI parsing through the library.
# Crashes are left in $OUT/crashes; copy each one into the hostile-input test of the format.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TARGET=${TARGET:-mdl_reader}
OUT=${OUT:-$ROOT/build-fuzz-$TARGET}
# Instrumented objects and archives, shared by the targets.
LIBS=${LIBS:-$ROOT/build-fuzz-libs}
SECONDS_TO_RUN=${1:-600}
CXX=${CXX:-clang++-16}
FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
# clang cannot evaluate the constexpr type names of a few sources over libstdc++ 12; those
# few are built by g++ without instrumentation, every other source carries coverage and
# sanitizers.
PLAIN_CXX=${PLAIN_CXX:-g++}
PLAIN_FLAGS="-std=c++20 -g -O1 -I$ROOT"
mkdir -p "$LIBS/obj" "$OUT/corpus" "$OUT/crashes"
# The run changes into $OUT, so relative folders are made absolute first.
OUT=$(cd "$OUT" && pwd)
LIBS=$(cd "$LIBS" && pwd)

# One archive per folder, so that objects nothing calls need not link.
for dir in foundation chem/model chem/perception chem/smiles chem/depict chem/formats; do
  lib="$LIBS/$(echo "$dir" | tr / _).a"
  rm -f "$lib"
  for src in "$ROOT/$dir"/*.cpp; do
    obj="$LIBS/obj/$(echo "${src#$ROOT/}" | tr / _).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
      nice $CXX $FLAGS -c "$src" -o "$obj" 2>/dev/null ||
        { echo "plain g++: ${src#$ROOT/}"; nice $PLAIN_CXX $PLAIN_FLAGS -c "$src" -o "$obj"; }
    fi
    ar q "$lib" "$obj"
  done
done
# Whole archives: the MDL stereo readers install themselves from a static initialiser.
nice $CXX $FLAGS -fsanitize=fuzzer "$ROOT/bench/${TARGET}_fuzz.cpp" -o "$OUT/${TARGET}_fuzz" \
  -Wl,--whole-archive "$LIBS"/*.a -Wl,--no-whole-archive -linchi -lz -lzstd -lpthread

if [ "$TARGET" = inchi_parser ] && [ -z "$(ls -A "$OUT/corpus")" ]; then
  # Seeds: InChIs of the NCI sample as the InChI tool writes them (inchi-1 upstream, inchi_main
  # in Debian), with their auxiliary information.
  TOOL=$(command -v inchi-1 || command -v inchi_main || true)
  if [ -n "$TOOL" ]; then
    cp /usr/share/RDKit/Data/NCI/first_200.props.sdf "$OUT/seed.sdf"
    (cd "$OUT" && "$TOOL" seed.sdf seed.txt seed.log seed.prb -NoLabels >/dev/null 2>&1 || true)
    grep '^InChI=' "$OUT/seed.txt" | head -150 | awk -v dir="$OUT/corpus" '{ print > sprintf("%s/nci%03d", dir, NR) }'
  fi
  printf 'InChI=1S/CH4/h1H4 methane\n' > "$OUT/corpus/methane"
fi
if [ -z "$(ls -A "$OUT/corpus")" ]; then
  for sdf in /usr/share/RDKit/Data/NCI/first_200.props.sdf /usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf; do
    [ -f "$sdf" ] || continue
    # One seed per record.
    awk -v dir="$OUT/corpus" -v base="$(basename "$sdf")" \
      'BEGIN { n = 1 } { print > sprintf("%s/%s%03d", dir, base, n) } /^\$\$\$\$/ { close(sprintf("%s/%s%03d", dir, base, n)); n++; if (n > 60) exit }' "$sdf"
  done
  # V3000 seeds: RDKit's V3000 form of the NCI records, with their stereo collections.
  if /usr/bin/python3 -c 'import rdkit' 2>/dev/null; then
    /usr/bin/python3 - "$OUT/corpus" <<'PY'
import sys
from rdkit import Chem
mols = Chem.SDMolSupplier("/usr/share/RDKit/Data/NCI/first_200.props.sdf")
for n, mol in enumerate(m for m in mols if m is not None):
    if n == 40:
        break
    with open("%s/v3000-%03d" % (sys.argv[1], n), "w") as out:
        out.write(Chem.MolToMolBlock(mol, forceV3000=True) + "$$$$\n")
PY
  fi
fi

# libinchi 1.03 itself leaks a few bytes on some malformed InChIs (a bare GetStructFromINCHI
# and FreeStructFromINCHI of "InChI=1S/CH4.h1" leaks), so leaks are not findings there.
EXTRA=""
[ "$TARGET" = inchi_parser ] && EXTRA="-detect_leaks=0"
cd "$OUT"
nice "./${TARGET}_fuzz" $EXTRA -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$OUT/crashes/" "$OUT/corpus"
