"""PDB files read as a user reads them, against gemmi.read_structure, in one run.

Usage: /usr/bin/python3 bench/peers/pdb_default_read_peer.py BUILD_DIR/bench/pdb_default_read_bench [CORE]

Writes 6c83 repeated as chains to 10^6 atoms, then times on rdkit-data's aurka protein (4,334
atoms), 6c83 (4,937 atoms, ANISOU) and that file, all read from disk, pinned to one core (3
unless given): the PDB reader alone and the stream's default read (connectivity, rings, bond
orders, hydrogens, charges, secondary structure) against gemmi.read_structure, warm (medians of
three repetitions of the Google Benchmark program after one untimed read, and of three means of
a gemmi loop after one untimed read) and as
the first read of a fresh process (medians of three processes each). Prints the ratios
(gemmi's time over ours: above 1 means faster than gemmi), our first read over our warm one,
and the peak resident memory of the 10^6-atom default read.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdb_reader_peer import repeated  # noqa: E402

DATA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/"


def our_warm(program, files):
    env = dict(os.environ, QV_PDB_FILES=":".join(files.values()))
    # A read before the timed ones, as gemmi_warm makes: the first read of a process is timed
    # apart (our_first).
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_min_warmup_time=0.01",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True, env=env).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("aggregate_name") == "median":
            times[bench["run_name"]] = bench["real_time"] / 1e3  # milliseconds to seconds
    return times


def our_first(program, mode, path):
    runs = []
    for _ in range(3):
        env = dict(os.environ, QV_PDB_FIRST_READ="%s:%s" % (mode, path))
        out = subprocess.run([program, "--benchmark_format=json"], check=True,
                             capture_output=True, text=True, env=env).stdout
        bench = json.loads(out)["benchmarks"][0]
        runs.append((bench["real_time"] / 1e3, bench["peak_MB"]))
    return statistics.median(t for t, _ in runs), max(m for _, m in runs)


GEMMI_FIRST = """
import sys, time, gemmi
start = time.perf_counter()
gemmi.read_structure(sys.argv[1])
print(time.perf_counter() - start)
"""


def gemmi_first(path):
    runs = [float(subprocess.run([sys.executable, "-c", GEMMI_FIRST, path], check=True,
                                 capture_output=True, text=True).stdout) for _ in range(3)]
    return statistics.median(runs)


def gemmi_warm(path):
    import gemmi
    gemmi.read_structure(path)
    means = []
    for _ in range(3):
        count, start = 0, time.perf_counter()
        while True:
            gemmi.read_structure(path)
            count += 1
            elapsed = time.perf_counter() - start
            if elapsed > 0.3 or count >= 1000:
                break
        means.append(elapsed / count)
    return statistics.median(means)


def main():
    program = sys.argv[1]
    core = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    os.sched_setaffinity(0, {core})  # the programs started below inherit it
    work = tempfile.mkdtemp(prefix="qv_pdb_default_")
    big = os.path.join(work, "6c83x1000000.pdb")
    with open(big, "w") as out:
        out.write(repeated(DATA + "6c83.pdb", 1000000))
    files = {"aurka_protein_2c6e": DATA + "aurka_protein_2c6e.pdb", "6c83": DATA + "6c83.pdb",
             "6c83x1000000": big}
    warm = our_warm(program, {"6c83x1000000": big})
    print("pinned to core %d; ratio = gemmi's time / ours (above 1: faster than gemmi)" % core)
    print("%-20s %-8s %10s %10s %7s %10s %10s %7s %12s" % (
        "file", "read", "ours warm", "gemmi", "ratio", "ours 1st", "gemmi 1st", "ratio",
        "1st / warm"))
    peak = None
    for name, path in files.items():
        g_warm, g_first = gemmi_warm(path), gemmi_first(path)
        for mode, label in (("reader", "BM_PDBReader/"), ("default", "BM_PDBDefaultRead/")):
            ours = warm[label + name]
            first, first_peak = our_first(program, mode, path)
            if name == "6c83x1000000" and mode == "default":
                peak = first_peak
            print("%-20s %-8s %8.2fms %8.2fms %6.2fx %8.2fms %8.2fms %6.2fx %11.2fx" % (
                name, mode, ours * 1e3, g_warm * 1e3, g_warm / ours, first * 1e3, g_first * 1e3,
                g_first / first, first / ours))
    print("peak resident memory of the 10^6-atom default read (first read): %.0f MB" % peak)


if __name__ == "__main__":
    main()
