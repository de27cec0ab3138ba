#!/bin/sh
# bench/fuzz.sh for the molfile/SD reader: bench/fuzz_mdl.sh [seconds] [workers] (600 seconds).
# Copy each crash into the hostile-input test of tests/chem/formats/mdl_reader_test.cpp.
exec "$(dirname "$0")/fuzz.sh" mdl "${1:-600}" ${2:+"$2"}
