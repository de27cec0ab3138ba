#!/usr/bin/env bash
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/ and runs
# them all, then builds the test programs that start threads with ThreadSanitizer in
# build-tsan/ and runs their threaded tests. Too slow for every CI run; run it after changing
# a parser, a pool or anything shared between threads.
# Usage: scripts/sanitize.sh [asan|tsan]... (default: both). JOBS sets the parallelism (2).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-2}"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)

# The test programs of the configured tree (a folder without tests has none), without the
# Python module, which the sanitizers do not need.
test_targets() {
  ninja -C "$1" -t targets all | sed -n 's/^\(test_[a-z_]*\): phony$/\1/p'
}

configure() {  # configure DIR FLAGS
  local dir="$1" flags="$2"
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
}

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    asan)
      dir="${ASAN_BUILD_DIR:-$top/build-asan}"
      configure "$dir" "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
      # shellcheck disable=SC2046
      cmake --build "$dir" -j "$jobs" --target $(test_targets "$dir")
      # libstdc++ 12's temporary buffers (stable_sort, inplace_merge) take memory with nothrow
      # new and give it back on a path ASan reports as a new/free mismatch, so that check is
      # off. The Python tests run the system interpreter, which does not load the ASan runtime.
      ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:alloc_dealloc_mismatch=0" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" -E '^python\.' || status=1
      ;;
    tsan)
      dir="${TSAN_BUILD_DIR:-$top/build-tsan}"
      configure "$dir" "-fsanitize=thread -fno-omit-frame-pointer"
      cmake --build "$dir" -j "$jobs" --target test_foundation test_chem_smiles test_chem_screens
      # Death tests fork, which ThreadSanitizer does not follow; they run in the ASan build.
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
        -R '^(Compression|TagRegistry|ErrorHandler|MemPoolTest|ThreadLocal)\.|Thread' \
        -E 'DeathTest' || status=1
      ;;
    *)
      echo "unknown sanitizer '$kind' (asan or tsan)" >&2
      exit 2
      ;;
  esac
done
exit "$status"
