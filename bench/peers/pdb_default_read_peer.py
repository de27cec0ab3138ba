"""PDB files read as a user reads them, against gemmi.read_structure, in one run.

Usage: /usr/bin/python3 bench/peers/pdb_default_read_peer.py BUILD_DIR/bench/pdb_default_read_bench [CORE] [ROUNDS]

Writes 6c83 repeated as chains to 10^6 atoms, then times on rdkit-data's aurka protein (4,334
atoms), 6c83 (4,937 atoms, ANISOU) and that file, all read from disk, pinned to one core (3
unless given): the PDB reader alone and the stream's default read (connectivity, rings, bond
orders, hydrogens, charges, secondary structure) against gemmi.read_structure, warm (medians of
three repetitions of the Google Benchmark program after one untimed read, and of three means of
a gemmi loop after one untimed read) and as the first read of a fresh process. A shared
machine's speed drifts by tens of percent within minutes, so the two sides alternate: ROUNDS
rounds (3 unless given) of our benchmark program then gemmi's loops, and for first reads our
process then gemmi's; each ratio is the median of the rounds' ratios, printed with its range.
Prints the ratios (gemmi's time over ours: above 1 means faster than gemmi), our first read over
our warm one and over the second read of the same process (which no drift between processes
moves), and the peak resident memory of the 10^6-atom default read.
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
MODES = (("reader", "BM_PDBReader/"), ("default", "BM_PDBDefaultRead/"))


def our_warm(program, files):
    env = dict(os.environ, QV_PDB_FILES=":".join(files.values()))
    # A read before the timed ones, as gemmi_warm makes: the first read of a process is timed
    # apart (our_first).
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_min_warmup_time=0.01",
                          "--benchmark_filter=BM_PDB(Reader|DefaultRead)/",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True, env=env).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("aggregate_name") == "median":
            times[bench["run_name"]] = bench["real_time"] / 1e3  # milliseconds to seconds
    return times


def our_first(program, mode, path):
    """(first read, second read of the same process, peak MB) of one fresh process."""
    env = dict(os.environ, QV_PDB_FIRST_READ="%s:%s" % (mode, path))
    out = subprocess.run([program, "--benchmark_format=json"], check=True,
                         capture_output=True, text=True, env=env).stdout
    first, second = json.loads(out)["benchmarks"][:2]
    return first["real_time"] / 1e3, second["real_time"] / 1e3, first["peak_MB"]


GEMMI_FIRST = """
import sys, time, gemmi
start = time.perf_counter()
gemmi.read_structure(sys.argv[1])
print(time.perf_counter() - start)
"""


def gemmi_first(path):
    return float(subprocess.run([sys.executable, "-c", GEMMI_FIRST, path], check=True,
                                capture_output=True, text=True).stdout)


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


def summary(values):
    """The median and, for more than one round, the range."""
    if len(values) == 1:
        return "%6.2fx" % values[0]
    return "%6.2fx (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def compare(work):
    """The whole run, its files made in the folder work."""
    program = sys.argv[1]
    core = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    os.sched_setaffinity(0, {core})  # the programs started below inherit it
    big = os.path.join(work, "6c83x1000000.pdb")
    with open(big, "w") as out:
        out.write(repeated(DATA + "6c83.pdb", 1000000))
    files = {"aurka_protein_2c6e": DATA + "aurka_protein_2c6e.pdb", "6c83": DATA + "6c83.pdb",
             "6c83x1000000": big}
    # Warm reads: our program on every file, then gemmi's loops, round after round.
    warm = {(name, mode): [] for name in files for mode, _ in MODES}
    ours_warm = {(name, mode): [] for name in files for mode, _ in MODES}
    gemmi_warm_times = {name: [] for name in files}
    for _ in range(rounds):
        times = our_warm(program, {"6c83x1000000": big})
        for name, path in files.items():
            g = gemmi_warm(path)
            gemmi_warm_times[name].append(g)
            for mode, label in MODES:
                ours_warm[(name, mode)].append(times[label + name])
                warm[(name, mode)].append(g / times[label + name])
    print("pinned to core %d, %d rounds; ratio = gemmi's time / ours (above 1: faster than gemmi),"
          " the median of the rounds' (their range)" % (core, rounds))
    print("%-19s %-7s %9s %9s %-20s %9s %9s %-20s %9s %9s" % (
        "file", "read", "ours warm", "gemmi", "ratio", "ours 1st", "gemmi 1st", "ratio",
        "1st/warm", "1st/2nd"))
    peak = None
    for name, path in files.items():
        for mode, _ in MODES:
            # First reads: our fresh process, then gemmi's, round after round.
            firsts, seconds, ratios, gemmi_firsts, peaks = [], [], [], [], []
            for _ in range(rounds):
                first, second, first_peak = our_first(program, mode, path)
                g = gemmi_first(path)
                firsts.append(first)
                seconds.append(second)
                peaks.append(first_peak)
                gemmi_firsts.append(g)
                ratios.append(g / first)
            if name == "6c83x1000000" and mode == "default":
                peak = max(peaks)
            ours = statistics.median(ours_warm[(name, mode)])
            first = statistics.median(firsts)
            print("%-19s %-7s %7.2fms %7.2fms %-20s %7.2fms %7.2fms %-20s %8.2fx %8.2fx" % (
                name, mode, ours * 1e3, statistics.median(gemmi_warm_times[name]) * 1e3,
                summary(warm[(name, mode)]), first * 1e3, statistics.median(gemmi_firsts) * 1e3,
                summary(ratios), first / ours,
                statistics.median(f / s for f, s in zip(firsts, seconds))))
    print("peak resident memory of the 10^6-atom default read (first read): %.0f MB" % peak)


def main():
    with tempfile.TemporaryDirectory(prefix="qv_pdb_default_") as work:
        compare(work)


if __name__ == "__main__":
    main()
