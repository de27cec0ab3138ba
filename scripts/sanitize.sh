#!/usr/bin/env bash
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/ and runs
# them all, then builds them with ThreadSanitizer in build-tsan/ and runs the tests that start
# threads, the Python ones among them. Too slow for every CI run; run it after changing a
# parser, a pool or anything shared between threads.
# Usage: scripts/sanitize.sh [asan|tsan]... (default: both). JOBS sets the parallelism (2),
# CXX the compiler (g++-12; clang++-14 also works, but links its ThreadSanitizer runtime into
# programs only, so the Python tests, which load the module into the system interpreter, are
# then left out). TSAN_TESTS replaces the pattern of the threaded test names ('.' runs all).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-2}"
cxx="${CXX:-g++-12}"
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
    -DCMAKE_CXX_COMPILER="$cxx" \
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
      # Every test program: threads start in most folders (pools, registries, per-thread
      # scratch and leases, database reads). The Python tests need the module and its probes.
      # shellcheck disable=SC2046
      cmake --build "$dir" -j "$jobs" --target $(test_targets "$dir")
      # The tests that start threads, by name. Death tests fork, which ThreadSanitizer does
      # not follow; they run in the ASan build. The second tag block is filled on one thread
      # and takes minutes under ThreadSanitizer.
      threaded="${TSAN_TESTS:-Thread|Concurren|Parallel|Racing|RangeRunner|MolDatabaseTest|ProcessWideDictionary|SharedChildren|^(Compression|TagRegistry|ErrorHandler|MemPoolTest|ScreenTypeRegistry)\\.}"
      export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
      ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R "$threaded" \
        -E 'DeathTest|^python\.|^TagRegistry\.SecondBlockStartsAt65536$' || status=1
      # The Python tests whose threads call into the module, in the system interpreter with
      # the compiler's shared ThreadSanitizer runtime loaded first; the suppressions cover
      # third-party libraries the interpreter loads.
      runtime="$("$cxx" -print-file-name=libtsan.so)"
      if [ -f "$runtime" ]; then
        cmake --build "$dir" -j "$jobs" --target all
        python_tests=()
        for name in atom_bond_batches batches conversions descriptor_bindings descriptor_sources \
                    kernels messages morgan numeric_kernels sequence_classes; do
          python_tests+=("test_$name.py")
        done
        (cd "$top/tests/python" &&
          QVFP_BUILD_DIR="$dir" LD_PRELOAD="$runtime" \
          TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$top/scripts/tsan_suppressions.txt" \
          /usr/bin/python3 -m pytest -q \
            -p no:cacheprovider "${python_tests[@]}") || status=1
      else
        echo "no shared ThreadSanitizer runtime for $cxx: Python tests left out" >&2
      fi
      ;;
    *)
      echo "unknown sanitizer '$kind' (asan or tsan)" >&2
      exit 2
      ;;
  esac
done
exit "$status"
