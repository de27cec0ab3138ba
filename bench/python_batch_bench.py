"""Building fingerprint batches from Python: FromFingerprints of 10,000, 100,000 and 200,000 rows of
each kind, beside numpy.concatenate of the same dense words.

    /usr/bin/python3 bench/python_batch_bench.py [build-dir] [rounds]

The rows are Morgan fingerprints (r2/2048: dense, counted, sparse) of the NCI molecules,
repeated as needed; they are made and put into their sequences before any
timing. Each build runs `rounds` times (default 5) and the best is kept. Linear building
shows as a flat time per row once the rows no longer fit in the cache (100,000 and 200,000).
"""

import os
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.path.insert(0, os.path.join(build, "python"))

import numpy  # noqa: E402
import qvfp  # noqa: E402
from trelvan import qvchem  # noqa: E402

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"
ROWS = 100_000


def best(function):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    options = qvfp.MorganOptions()
    generator = qvfp.MorganGenerator(options)
    dense, counted, sparse = [], [], []
    mol = qvchem.QvGraphMol()
    with open(NCI_FILE) as lines:
        for line in lines:
            if qvchem.QvSmilesToMol(mol, line.split()[0]):
                dense.append(generator.Fingerprint(mol))
                counted.append(qvfp.MakeMorganCountFingerprint(mol, options))
                sparse.append(qvfp.MakeMorganSparseFingerprint(mol, options))
    kinds = [("dense", dense, qvfp.QvFPVector, qvfp.QvFPBatch),
             ("counted", counted, qvfp.QvFPCountVector, qvfp.QvFPCountBatch),
             ("sparse", sparse, qvfp.QvFPSparseVector, qvfp.QvFPSparseBatch)]
    print("FromFingerprints, best of %d" % rounds)
    for name, values, vector_class, batch_class in kinds:
        for rows in (ROWS // 10, ROWS, 2 * ROWS):
            vector = vector_class()
            vector.reserve(rows)
            for i in range(rows):
                vector.append(values[i % len(values)])
            seconds = best(lambda: batch_class.FromFingerprints(vector))
            print("  %-8s %7d rows %8.2f ms  %6.1f ns/row" % (name, rows, seconds * 1e3, seconds * 1e9 / rows))
    arrays = [dense[i % len(dense)].ToNumpy() for i in range(ROWS)]
    seconds = best(lambda: numpy.concatenate(arrays))
    print("  numpy.concatenate of the same %d dense rows: %.2f ms  %.1f ns/row" % (
        ROWS, seconds * 1e3, seconds * 1e9 / ROWS))


if __name__ == "__main__":
    main()
