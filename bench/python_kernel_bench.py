"""The comparison kernels from Python beside RDKit: one query against 100,000 Morgan r2/2048
fingerprints (the NCI rows repeated), the pair call against its C++ cost, and how PDist and
Compare grow with their size.

    /usr/bin/python3 bench/python_kernel_bench.py [build-dir] [rounds]

- CompareIntoAddress into numpy (the qvfp form and the raw address form) and the tuple forms
  (Compare, CDist of 1 x 100,000) against DataStructs.BulkTanimotoSimilarity on the same bits;
- Compare(fp, fp, metric) against the C++ QvFP::Compare of pair_compare_bench (run here);
- PDistIntoAddress of 3,162 and 10,000 rows (5*10^6 and 5*10^7 pairs) and Compare against
  100,000 and 1,000,000 rows, with the peak memory each adds beyond its output.
Every figure is the best of `rounds` runs (default 5); all ratios come from this one run.
"""

import json
import os
import resource
import subprocess
import sys
import time
import timeit

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.path.insert(0, os.path.join(build, "python"))

import numpy  # noqa: E402
import _qvfp  # noqa: E402
import qvfp  # noqa: E402
from rdkit import DataStructs  # noqa: E402
from trelvan import qvchem  # noqa: E402

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"
ROWS = 100_000


def best(function, repeat=rounds):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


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
    return min(r["real_time"] for r in runs if r.get("aggregate_name") in ("mean", "median", None))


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

    rdkit = best(lambda: DataStructs.BulkTanimotoSimilarity(query_vector, vectors))
    into = best(lambda: qvfp.CompareIntoAddress(query, batch, tanimoto, out))
    address = best(lambda: _qvfp.CompareIntoAddress(query, batch, tanimoto, out.ctypes.data, ROWS))
    tuple_compare = best(lambda: qvfp.Compare(query, batch, tanimoto))
    tuple_cdist = best(lambda: qvfp.CDist(one_row, batch, tanimoto))
    floats = best(lambda: tuple(out.tolist()))
    assert numpy.array_equal(out, DataStructs.BulkTanimotoSimilarity(query_vector, vectors))
    print("One query against %d Morgan r2/2048 rows, best of %d" % (ROWS, rounds))
    print("  %-44s %8.2f ms" % ("RDKit BulkTanimotoSimilarity", rdkit * 1e3))
    for label, seconds in (("qvfp.CompareIntoAddress into numpy", into),
                           ("_qvfp.CompareIntoAddress (address, length)", address),
                           ("qvfp.Compare (tuple)", tuple_compare),
                           ("qvfp.CDist 1 x %d (tuple)" % ROWS, tuple_cdist)):
        print("  %-44s %8.2f ms  %6.1fx RDKit" % (label, seconds * 1e3, rdkit / seconds))
    print("  %-44s %8.2f ms" % ("(a tuple of %d floats alone)" % ROWS, floats * 1e3))

    a, b = rows[0], rows[1]
    loops = 200_000
    python_pair = min(timeit.repeat(lambda: _qvfp.Compare(a, b, tanimoto), number=loops,
                                    repeat=rounds)) / loops * 1e9
    empty_call = min(timeit.repeat(lambda: None, number=loops, repeat=rounds)) / loops * 1e9
    cpp_pair = cpp_pair_nanoseconds()
    print("\nCompare(fp, fp, Tanimoto), 2048 bits")
    print("  %-44s %8.1f ns" % ("C++ QvFP::Compare", cpp_pair))
    print("  %-44s %8.1f ns  (%.1f ns of it the lambda's own call)" % (
        "Python _qvfp.Compare", python_pair, empty_call))
    print("  %-44s %8.1f ns" % ("bound: 2 x C++ + 100 ns", 2 * cpp_pair + 100))

    print("\nGrowth, best of %d" % rounds)
    for count in (3162, 10_000):
        pairs_batch = batch_of(rows, count)
        pairs = count * (count - 1) // 2
        output = numpy.full(pairs, 0.0)  # touched now, so the peak below is the call's own
        before = peak_kib()
        seconds = best(lambda: qvfp.PDistIntoAddress(pairs_batch, tanimoto, output), max(1, rounds // 2))
        grown = peak_kib() - before
        print("  PDistIntoAddress %6d rows %11d pairs %9.1f ms  %5.2f ns/pair  +%d KiB peak" % (
            count, pairs, seconds * 1e3, seconds * 1e9 / pairs, grown))
        del output, pairs_batch
    for count in (ROWS, 10 * ROWS):
        large = batch_of(rows, count)
        before = peak_kib()
        seconds = best(lambda: qvfp.Compare(query, large, tanimoto), max(1, rounds // 2))
        grown = peak_kib() - before
        print("  Compare          %7d rows %21s %9.1f ms  %5.2f ns/row   +%d KiB peak (tuple %d KiB)" % (
            count, "", seconds * 1e3, seconds * 1e9 / count, grown, count * 32 // 1024))
        del large


if __name__ == "__main__":
    main()
