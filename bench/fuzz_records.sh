#!/bin/sh
# Builds a libFuzzer target of the record layer with clang and runs it for a bounded time.
# Usage: bench/fuzz_records.sh [seconds] [target] (default 600, record_reader_fuzz; the other
# target is json_reader_fuzz). Crashes are left in $OUT/crashes; copy each one into the
# hostile-input tests of tests/records/.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-600}
TARGET=${2:-record_reader_fuzz}
OUT=${OUT:-$ROOT/build-fuzz-$TARGET}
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
    extra=""
    # RapidJSON 1.1's internal stack adds offsets to its null start pointer before it first
    # allocates; that check is left out for the one file that includes it.
    case "$src" in */json_value.cpp) extra="-fno-sanitize=pointer-overflow" ;; esac
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
      $compile $extra -c "$src" -o "$obj"
    fi
    ar q "$lib" "$obj"
  done
done
$CXX $FLAGS -fsanitize=fuzzer "$ROOT/bench/$TARGET.cpp" -o "$OUT/$TARGET" \
  -Wl,--start-group "$OUT"/*.a -Wl,--end-group -lz -lzstd -lpthread

seed() { printf "$2" > "$OUT/corpus/$1"; }
if [ "$TARGET" = record_reader_fuzz ]; then
  # A generic-data record of several entry kinds, a kept object entry, foreign byte order.
  seed int '\001\212\001\077\000\201\156\001\005\000\000\000'
  seed kinds '\001\244\001\077\000\201\141\003\203\001\000\001\000\201\142\022\001\204\000\074\000\300\000\201\143\123\001\204\376\377\003\000\007\020\203\141\142\143'
  seed foreign '\001\222\000\041\000\201\141\001\000\000\000\005\000\201\142\004\077\300\000\000'
  seed object '\001\267\001\077\000\203\142\157\170\140\000\222\041\110\141\156\144\154\145\144\121\166\102\124\141\147\072\142\157\170\121\231\000\221\121\166\102\141\163\145\121\166\103\157\156\164\141\151\156\145\162\205\000\203\142\157\170'
  seed unknown '\031\203abc\000\203Foo\202xy'
else
  seed empty '{}'
  seed kinds '{"i":5,"f":0.1,"d":[1.5,NaN,-Infinity],"s":["a","<b>"],"b":[true],"qvhint":{"i":"i","f":"f"}}'
  seed run '{"n":[1,2],"_type":"x","qvhint":{"n":"mi","_type":"m"}}'
  seed box '{"c":{"type":"container","version":"0.91","c":{"type":"container","version":"0.91","x":1}}}'
  seed boxes '{"c":[{"type":"container","version":"0.91"},{"type":"container","version":"0.91","v":[[1],[2]]}],"qvhint":{"c":"m"}}'
  seed text '{"o":{"a":[1,{"b":null}]},"e":[],"z":null}'
fi

cd "$OUT"
./"$TARGET" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=5 \
  -artifact_prefix="$OUT/crashes/" "$OUT/corpus"
