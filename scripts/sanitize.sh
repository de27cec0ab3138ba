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
      # not follow; they run in the ASan build.
      threaded="${TSAN_TESTS:-Thread|Concurren|Parallel|Racing|RangeRunner|MolDatabaseTest|ProcessWideDictionary|SharedChildren|^(Compression|TagRegistry|ErrorHandler|MemPoolTest|ScreenTypeRegistry)\\.}"
      export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
      ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R "$threaded" \
        -E 'DeathTest|^python\.' || status=1
      # The threaded Python tests, in the system interpreter with the compiler's shared
      # ThreadSanitizer runtime loaded first; the suppressions cover third-party code only.
      runtime="$("$cxx" -print-file-name=libtsan.so)"
      if [ -f "$runtime" ]; then
        cmake --build "$dir" -j "$jobs" --target all
        # The tests whose threads call into the module; the rest of their files take hours
        # under the runtime for nothing threaded.
        python_tests=(
          test_atom_bond_batches.py::test_molecules_stay_in_use_and_the_lock_is_released
          test_batches.py::test_a_batch_in_use_without_the_lock_cannot_be_appended_to_or_deleted
          test_conversions.py::test_calls_that_release_the_interpreter_lock_let_other_threads_run
          test_descriptor_bindings.py::test_make_releases_the_lock_and_guards_the_molecule
          test_descriptor_sources.py::test_molecules_of_a_batch_call_cannot_change_meanwhile
          test_kernels.py::test_results_do_not_depend_on_threads_or_chunks
          test_kernels.py::test_the_output_buffer_is_held_for_the_call
          test_kernels.py::test_values_read_without_the_lock_cannot_change
          test_messages.py::test_lines_of_many_threads_arrive_whole
          test_morgan.py::test_other_threads_run_during_a_generation
          test_morgan.py::test_eight_threads_give_the_results_of_one
          test_numeric_kernels.py::test_numeric_forms_release_the_lock
          test_sequence_classes.py::test_element_references_keep_their_vector_alive
        )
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
