#!/bin/sh
# bench/fuzz/fuzz.sh for the SMARTS reader: bench/fuzz/fuzz_smarts.sh [seconds] [workers]. Copy each
# crash into the fuzz regression cases of tests/chem/smiles/smarts_parser_test.cpp.
exec "$(dirname "$0")/fuzz.sh" smarts "$@"
