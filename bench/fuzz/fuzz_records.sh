#!/bin/sh
# bench/fuzz/fuzz.sh for the record layer: bench/fuzz/fuzz_records.sh [seconds] [target] (600 seconds,
# record_reader_fuzz; the other target is json_reader_fuzz). Copy each crash into the
# hostile-input tests of tests/records/.
case "${2:-record_reader_fuzz}" in
  record_reader_fuzz) target=record ;;
  json_reader_fuzz) target=json ;;
  *) echo "unknown target '$2'" >&2; exit 2 ;;
esac
exec "$(dirname "$0")/fuzz.sh" "$target" "${1:-600}"
