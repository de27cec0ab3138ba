#!/bin/sh
# bench/fuzz/fuzz.sh for the whole SMILES road: bench/fuzz/fuzz_smiles.sh [seconds] [workers]. Copy each
# crash into the hostile-input tests of the code at fault.
exec "$(dirname "$0")/fuzz.sh" smiles "$@"
