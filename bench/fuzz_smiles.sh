#!/bin/sh
# Builds the SMILES reader's libFuzzer target with clang and runs it for a bounded time.
# Usage: bench/fuzz_smiles.sh [seconds] (default 180). Crashes are left in $OUT/crashes;
# copy each one into the hostile-input test of tests/chem/smiles/smiles_parser_test.cpp.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/build-fuzz-smiles}
SECONDS_TO_RUN=${1:-180}
CXX=${CXX:-clang++-14}
FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
# clang 14 cannot compile the constexpr type names of the lower layers, so those are built
# by g++ without instrumentation; the reader itself carries coverage and sanitizers.
PLAIN_CXX=${PLAIN_CXX:-g++}
PLAIN_FLAGS="-std=c++20 -g -O1 -I$ROOT"
mkdir -p "$OUT/obj" "$OUT/corpus" "$OUT/crashes"

# One archive per folder, so that objects nothing calls need not link.
for dir in foundation chem/model chem/perception chem/smiles; do
  if [ "$dir" = chem/smiles ]; then compile="$CXX $FLAGS"; else compile="$PLAIN_CXX $PLAIN_FLAGS"; fi
  lib="$OUT/$(echo "$dir" | tr / _).a"
  rm -f "$lib"
  for src in "$ROOT/$dir"/*.cpp; do
    obj="$OUT/obj/$(echo "${src#$ROOT/}" | tr / _).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
      $compile -c "$src" -o "$obj" 2>/dev/null || { echo "skipped $src"; continue; }
    fi
    ar q "$lib" "$obj"
  done
done
$CXX $FLAGS -fsanitize=fuzzer "$ROOT/bench/smiles_parser_fuzz.cpp" -o "$OUT/smiles_parser_fuzz" \
  -Wl,--start-group "$OUT"/*.a -Wl,--end-group -lz -lzstd -lpthread

NCI=/usr/share/RDKit/Data/NCI/first_5K.smi
if [ -f "$NCI" ] && [ -z "$(ls -A "$OUT/corpus")" ]; then
  head -n 300 "$NCI" | awk '{ print $1 > sprintf("'"$OUT"'/corpus/nci%03d", NR) }'
fi
for seed in 'F/C=C/F' 'F[C@@H](Cl)Br' 'C&1.O&1' '[13CH3+:7]' 'CC>O>CC' 'c1ccccc1 title' \
            '[C@OH5](F)(Cl)(Br)I' 'C{A}C' 'C%10CC%10' 'C[C@H](F)Cl |o1:1|'; do
  printf '%s' "$seed" > "$OUT/corpus/seed_$(printf '%s' "$seed" | md5sum | cut -c1-8)"
done

cd "$OUT"
./smiles_parser_fuzz -max_total_time="$SECONDS_TO_RUN" -max_len=256 -timeout=5 \
  -artifact_prefix="$OUT/crashes/" "$OUT/corpus"
