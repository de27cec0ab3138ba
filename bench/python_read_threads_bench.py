"""Python threads reading molecule files: four files read by one thread one after another,
then by four threads at once, one file each, through trelvan.qvchem's stream.

    taskset -c 8-11 /usr/bin/python3 bench/python_read_threads_bench.py [build-dir] [rounds]

The four files are rdkit-data's egfr.sdf (365 SD records with 3D coordinates and hydrogens),
its 5,000 NCI SMILES, a PDB protein complex (6c83, 6,800 atoms) and cdk2.sdf, each repeated
to take about a quarter of a second alone, written to a temporary folder. Each time is the median of
`rounds` (default 5) alternating rounds; the speed-up is one thread's time over four threads'.
A reference line gives the parallelism the machine gives right now: SHA-256 of 1 MiB blocks,
a native call without the interpreter lock. Run it pinned to four cores.
"""

import hashlib
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

args = sys.argv[1:]
build = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build")
rounds = int(args[1]) if len(args) > 1 else 5
sys.path.insert(0, os.path.join(build, "python"))

from trelvan import qvchem  # noqa: E402

SOURCES = ["/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf",
           "/usr/share/RDKit/Data/NCI/first_5K.smi",
           "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb",
           "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf"]
SECONDS_PER_FILE = 0.25  # each file is the source repeated to take about this long alone


def write_files(folder):
    """Each source repeated (a PDB file ends each copy with END: one molecule per copy) into
    files that take about SECONDS_PER_FILE each to read."""
    paths = []
    for index, source in enumerate(SOURCES):
        path = os.path.join(folder, "input%d%s" % (index, os.path.splitext(source)[1]))
        shutil.copyfile(source, path)
        once = min(serial([path])[0] for _ in range(3))
        with open(source, "rb") as data:
            text = data.read()
        with open(path, "wb") as out:
            for _ in range(max(1, round(SECONDS_PER_FILE / once))):
                out.write(text)
        paths.append(path)
    return paths


def read_all(path):
    count = 0
    for _ in qvchem.qvmolistream(path):
        count += 1
    return count


def serial(paths):
    start = time.perf_counter()
    counts = [read_all(path) for path in paths]
    return time.perf_counter() - start, counts


def parallel(work, items):
    results = [None] * len(items)

    def run(k):
        results[k] = work(items[k])

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(items))]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start, results


def sha_blocks(count):
    block = b"x" * (1 << 20)
    for _ in range(count):
        hashlib.sha256(block).digest()


def main():
    missing = [source for source in SOURCES if not os.path.exists(source)]
    if missing:
        sys.exit("absent (package rdkit-data): %s" % ", ".join(missing))
    folder = tempfile.mkdtemp(prefix="qv-read-threads-")
    try:
        paths = write_files(folder)
        one, four, single = [], [], []
        hash_one, hash_four = [], []
        for _ in range(rounds):
            seconds, counts = serial(paths)
            one.append(seconds)
            seconds, parallel_counts = parallel(read_all, paths)
            four.append(seconds)
            assert parallel_counts == counts, (parallel_counts, counts)
            single.append([serial([path])[0] for path in paths])
            start = time.perf_counter()
            for _ in range(4):
                sha_blocks(64)
            hash_one.append(time.perf_counter() - start)
            hash_four.append(parallel(sha_blocks, [64] * 4)[0])
        print("median of %d rounds, %d processors available" % (rounds, len(os.sched_getaffinity(0))))
        for path, count, k in zip(paths, counts, range(len(paths))):
            print("  %-12s %7d molecules  %7.1f ms alone" % (
                os.path.basename(path), count, 1e3 * statistics.median(s[k] for s in single)))
        t1, t4 = statistics.median(one), statistics.median(four)
        print("  four files, one thread:   %7.1f ms" % (1e3 * t1))
        print("  four files, four threads: %7.1f ms  speed-up x%.2f" % (1e3 * t4, t1 / t4))
        h1, h4 = statistics.median(hash_one), statistics.median(hash_four)
        print("  reference, SHA-256 of 4 x 64 MiB: x%.2f" % (h1 / h4))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
