#!/bin/sh
# bench/fuzz/fuzz.sh for the molfile/SD reader and writer: bench/fuzz/fuzz_mdl.sh [seconds] [workers]
# (600 seconds); TARGET=inchi_parser bench/fuzz/fuzz_mdl.sh [seconds] [workers] fuzzes InChI parsing
# through the library. Copy each crash into the hostile-input test of the format.
case "${TARGET:-mdl_reader}" in
  mdl_reader) target=mdl ;;
  inchi_parser) target=inchi ;;
  *) echo "unknown target '$TARGET'" >&2; exit 2 ;;
esac
exec "$(dirname "$0")/fuzz.sh" "$target" "${1:-600}" ${2:+"$2"}
