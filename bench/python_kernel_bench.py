"""The comparison kernels from Python beside RDKit: one query against 100,000 Morgan r2/2048
fingerprints (the NCI rows repeated), every call size against the same call on one thread,
the pair call against its C++ cost, and how PDist and Compare grow with their size.

    taskset -c 2-5 /usr/bin/python3 bench/python_kernel_bench.py [build-dir] [rounds]

- CompareIntoAddress into numpy (the qvfp form and the raw address form) and the tuple forms
  (Compare, CDist of 1 x 100,000) against DataStructs.BulkTanimotoSimilarity on the same bits;
- Compare, CDist and PDist of 10 to 100,000 rows with the default kernel options (every
  processor the process may run on) against num_threads=1, the two alternated round by
  round so that both see the same load;
- Compare(fp, fp, metric) against the C++ QvFP::Compare of pair_compare_bench (run here);
- PDistIntoAddress of 3,162 and 10,000 rows (5*10^6 and 5*10^7 pairs) and Compare against
  100,000 and 1,000,000 rows, with the peak memory each adds beyond its output.
Every figure is the median of `rounds` runs (default 7); all ratios come from this one run.
Pin the run (taskset) and give the processors it may use: the kernels use that many threads.
"""

import json
import os
import resource
import subprocess
import sys
import time
import timeit

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
sys.path.insert(0, os.path.join(build, "python"))

import numpy  # noqa: E402
import _qvfp  # noqa: E402
import qvfp  # noqa: E402
from rdkit import DataStructs  # noqa: E402
from trelvan import qvchem  # noqa: E402

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"
ROWS = 100_000


def seconds_of(function, inner=1):
    start = time.perf_counter()
    for _ in range(inner):
        function()
    return (time.perf_counter() - start) / inner


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def timed(function, repeat=rounds):
    """The median time of `repeat` calls."""
    return median([seconds_of(function) for _ in range(repeat)])


def alternated(functions, inner, repeat=3 * rounds):
    """Median times of the functions, called in turn round after round, each round in the
    other order; three times the rounds, since the ratios of two medians are what this
    section reports."""
    times = [[] for _ in functions]
    for round_number in range(repeat):
        order = list(zip(times, functions))
        for slot, function in (order if round_number % 2 == 0 else reversed(order)):
            slot.append(seconds_of(function, inner))
    return [median(slot) for slot in times]


def against_one_thread(rows, tanimoto):
    """Each call size with the default options against the same call on one thread."""
    one = qvfp.BatchKernelOptions()
    one.num_threads = 1
    default = qvfp.BatchKernelOptions()
    print("\nEach call against the same call on one thread (default / one thread), median of %d"
          % (3 * rounds))
    query = rows[0]
    slowest = 0.0
    for count in (10, 100, 1000, 5000, 20_000, 100_000):
        batch = batch_of(rows, count)
        out = numpy.zeros(count)
        inner = max(1, 20_000 // count)
        calls = {
            "Compare into numpy": lambda o: qvfp.CompareIntoAddress(query, batch, tanimoto, out, o),
            "Compare (tuple)": lambda o: qvfp.Compare(query, batch, tanimoto, o),
        }
        for label, call in calls.items():
            default_time, one_time = alternated([lambda: call(default), lambda: call(one)], inner)
            slowest = max(slowest, default_time / one_time)
            print("  %-20s %7d rows %10.1f us %10.1f us  %5.2f" % (
                label, count, default_time * 1e6, one_time * 1e6, default_time / one_time))
    for count in (10, 100, 1000, 3162):
        batch = batch_of(rows, count)
        pairs = count * (count - 1) // 2
        out = numpy.zeros(pairs)
        inner = max(1, 20_000 // pairs)
        default_time, one_time = alternated(
            [lambda: qvfp.PDistIntoAddress(batch, tanimoto, out, default),
             lambda: qvfp.PDistIntoAddress(batch, tanimoto, out, one)], inner)
        slowest = max(slowest, default_time / one_time)
        print("  %-20s %7d rows %10.1f us %10.1f us  %5.2f" % (
            "PDist into numpy", count, default_time * 1e6, one_time * 1e6, default_time / one_time))
    for count in (10, 100, 1000):
        a, b = batch_of(rows, count), batch_of(rows[7:], count)
        out = numpy.zeros(count * count)
        inner = max(1, 20_000 // (count * count))
        default_time, one_time = alternated(
            [lambda: qvfp.CDistIntoAddress(a, b, tanimoto, out, default),
             lambda: qvfp.CDistIntoAddress(a, b, tanimoto, out, one)], inner)
        slowest = max(slowest, default_time / one_time)
        print("  %-20s %7d rows %10.1f us %10.1f us  %5.2f" % (
            "CDist into numpy", count, default_time * 1e6, one_time * 1e6, default_time / one_time))
    print("  slowest ratio: %.2f (above 1: the default was slower than one thread)" % slowest)


def peak_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def nci_fingerprints():
    generator = qvfp.MorganGenerator(qvfp.MorganOptions())
    mol = qvchem.QvGraphMol()
    rows = []
    with open(NCI_FILE) as lines:
        for line in lines:
            if line.split() and qvchem.QvSmilesToMol(mol, line.split()[0]):
                rows.append(generator.Fingerprint(mol))
    return rows


def batch_of(rows, count):
    vector = qvfp.QvFPVector()
    vector.reserve(count)
    for i in range(count):
        vector.append(rows[i % len(rows)])
    return qvfp.QvFPBatch.FromFingerprints(vector)


def cpp_pair_nanoseconds():
    program = os.path.join(build, "bench", "pair_compare_bench")
    output = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=%d" % rounds,
                             "--benchmark_report_aggregates_only=true"],
                            capture_output=True, text=True, check=True).stdout
    runs = json.loads(output)["benchmarks"]
    return next(r["real_time"] for r in runs if r.get("aggregate_name") == "median")


def main():
    rows = nci_fingerprints()
    batch = batch_of(rows, ROWS)
    vectors = []
    for fp in rows:
        vector = DataStructs.ExplicitBitVect(2048)
        vector.SetBitsFromList([int(b) for b in fp.OnBits()])
        vectors.append(vector)
    vectors = [vectors[i % len(vectors)] for i in range(ROWS)]
    query, query_vector = rows[0], vectors[0]
    tanimoto = qvfp.Metric.Tanimoto()
    out = numpy.zeros(ROWS)
    one_row = batch_of(rows, 1)

    rdkit = timed(lambda: DataStructs.BulkTanimotoSimilarity(query_vector, vectors))
    into = timed(lambda: qvfp.CompareIntoAddress(query, batch, tanimoto, out))
    address = timed(lambda: _qvfp.CompareIntoAddress(query, batch, tanimoto, out.ctypes.data, ROWS))
    tuple_compare = timed(lambda: qvfp.Compare(query, batch, tanimoto))
    tuple_cdist = timed(lambda: qvfp.CDist(one_row, batch, tanimoto))
    floats = timed(lambda: tuple(out.tolist()))
    assert numpy.array_equal(out, DataStructs.BulkTanimotoSimilarity(query_vector, vectors))
    print("One query against %d Morgan r2/2048 rows, median of %d, on %d processors"
          % (ROWS, rounds, len(os.sched_getaffinity(0))))
    print("  %-44s %8.2f ms" % ("RDKit BulkTanimotoSimilarity", rdkit * 1e3))
    for label, seconds in (("qvfp.CompareIntoAddress into numpy", into),
                           ("_qvfp.CompareIntoAddress (address, length)", address),
                           ("qvfp.Compare (tuple)", tuple_compare),
                           ("qvfp.CDist 1 x %d (tuple)" % ROWS, tuple_cdist)):
        print("  %-44s %8.2f ms  %6.1fx RDKit" % (label, seconds * 1e3, rdkit / seconds))
    print("  %-44s %8.2f ms" % ("(a tuple of %d floats alone)" % ROWS, floats * 1e3))

    against_one_thread(rows, tanimoto)

    a, b = rows[0], rows[1]
    loops = 200_000
    python_pair = median(timeit.repeat(lambda: _qvfp.Compare(a, b, tanimoto), number=loops,
                                       repeat=rounds)) / loops * 1e9
    empty_call = median(timeit.repeat(lambda: None, number=loops, repeat=rounds)) / loops * 1e9
    cpp_pair = cpp_pair_nanoseconds()
    print("\nCompare(fp, fp, Tanimoto), 2048 bits")
    print("  %-44s %8.1f ns" % ("C++ QvFP::Compare", cpp_pair))
    print("  %-44s %8.1f ns  (%.1f ns of it the lambda's own call)" % (
        "Python _qvfp.Compare", python_pair, empty_call))
    print("  %-44s %8.1f ns" % ("bound: 2 x C++ + 100 ns", 2 * cpp_pair + 100))

    print("\nGrowth, median of %d" % rounds)
    for count in (3162, 10_000):
        pairs_batch = batch_of(rows, count)
        pairs = count * (count - 1) // 2
        output = numpy.full(pairs, 0.0)  # touched now, so the peak below is the call's own
        before = peak_kib()
        seconds = timed(lambda: qvfp.PDistIntoAddress(pairs_batch, tanimoto, output), max(1, rounds // 2))
        grown = peak_kib() - before
        print("  PDistIntoAddress %6d rows %11d pairs %9.1f ms  %5.2f ns/pair  +%d KiB peak" % (
            count, pairs, seconds * 1e3, seconds * 1e9 / pairs, grown))
        del output, pairs_batch
    for count in (ROWS, 10 * ROWS):
        large = batch_of(rows, count)
        before = peak_kib()
        seconds = timed(lambda: qvfp.Compare(query, large, tanimoto), max(1, rounds // 2))
        grown = peak_kib() - before
        print("  Compare          %7d rows %21s %9.1f ms  %5.2f ns/row   +%d KiB peak (tuple %d KiB)" % (
            count, "", seconds * 1e3, seconds * 1e9 / count, grown, count * 32 // 1024))
        del large


if __name__ == "__main__":
    main()
