#!/bin/sh
# Builds the binary record reader's libFuzzer target with clang and runs it for a bounded time.
# Usage: bench/fuzz_records.sh [seconds] (default 600). Crashes are left in $OUT/crashes;
# copy each one into the hostile-input tests of tests/records/.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/build-fuzz-records}
SECONDS_TO_RUN=${1:-600}
CXX=${CXX:-clang++-16}
FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
# clang cannot compute the type ids of the foundation at compile time over libstdc++, so the
# foundation is built by g++ without instrumentation; the record code carries coverage and
# sanitizers.
PLAIN_CXX=${PLAIN_CXX:-g++}
PLAIN_FLAGS="-std=c++20 -g -O1 -I$ROOT"
mkdir -p "$OUT/obj" "$OUT/corpus" "$OUT/crashes"

# One archive per folder, so that objects nothing calls need not link.
for dir in foundation records; do
  if [ "$dir" = records ]; then compile="$CXX $FLAGS"; else compile="$PLAIN_CXX $PLAIN_FLAGS"; fi
  lib="$OUT/$dir.a"
  rm -f "$lib"
  for src in "$ROOT/$dir"/*.cpp; do
    obj="$OUT/obj/$(echo "${src#$ROOT/}" | tr / _).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
      $compile -c "$src" -o "$obj"
    fi
    ar q "$lib" "$obj"
  done
done
$CXX $FLAGS -fsanitize=fuzzer "$ROOT/bench/record_reader_fuzz.cpp" -o "$OUT/record_reader_fuzz" \
  -Wl,--start-group "$OUT"/*.a -Wl,--end-group -lz -lzstd -lpthread

# Seeds: a generic-data record of every entry kind, a kept object entry, foreign byte order.
seed() { printf "$2" > "$OUT/corpus/$1"; }
seed int '\001\212\001\077\000\201\156\001\005\000\000\000'
seed kinds '\001\244\001\077\000\201\141\003\203\001\000\001\000\201\142\022\001\204\000\074\000\300\000\201\143\123\001\204\376\377\003\000\007\020\203\141\142\143'
seed foreign '\001\222\000\041\000\201\141\001\000\000\000\005\000\201\142\004\077\300\000\000'
seed object '\001\267\001\077\000\203\142\157\170\140\000\222\041\110\141\156\144\154\145\144\121\166\102\124\141\147\072\142\157\170\121\231\000\221\121\166\102\141\163\145\121\166\103\157\156\164\141\151\156\145\162\205\000\203\142\157\170'
seed unknown '\031\203abc\000\203Foo\202xy'

cd "$OUT"
./record_reader_fuzz -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=5 \
  -artifact_prefix="$OUT/crashes/" "$OUT/corpus"
