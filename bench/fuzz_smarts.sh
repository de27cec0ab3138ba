#!/bin/sh
# Builds the SMARTS reader's libFuzzer target with clang and runs it for a bounded time.
# Usage: bench/fuzz_smarts.sh [seconds] (default 180). Crashes are left in $OUT/crashes;
# copy each one into the fuzz regression cases of tests/chem/smiles/smarts_parser_test.cpp.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/build-fuzz-smarts}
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
$CXX $FLAGS -fsanitize=fuzzer "$ROOT/bench/smarts_parser_fuzz.cpp" -o "$OUT/smarts_parser_fuzz" \
  -Wl,--start-group "$OUT"/*.a -Wl,--end-group -lz -lzstd -lpthread

for seed in 'F/C=C/F' '[C@H](F)(Cl)Br' '[$(CO),$(CN)]' '[#6;R2;!$(C=O)]' 'C1CCC1' \
            '[C:1]>>[C{+1H-1@@}:1]' '(C.C).C' '[CH{1,3}]' 'c1ccccc1 benzene' '[13?C;x2,r5]' \
            '[R2]@[!R]' 'C%12CC%12' '[$([$([$(C)])])]' 'C-,=;@C' '[H+]' 'F/C(\\Cl)=C/F'; do
  printf '%s' "$seed" > "$OUT/corpus/seed_$(printf '%s' "$seed" | md5sum | cut -c1-8)"
done

cd "$OUT"
./smarts_parser_fuzz -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=5 \
  -artifact_prefix="$OUT/crashes/" "$OUT/corpus"
