"""The molecule screens of rdkit-data's docked ligands beside RDKit's PatternFingerprint.

Usage: screen_files_rdkit_bench.py BENCH_PROGRAM [ROUNDS]

Runs BENCH_PROGRAM (build/bench/screened_search_bench) for its MoleculeScreenFile benchmarks:
egfr.sdf and cdk2.sdf read as the stream reads them, hydrogens as atoms, each molecule's
fastest of three back-to-back screens, the median over the file. Times Chem.PatternFingerprint
the same way (thread processor time) on the same files as SDMolSupplier reads them, once with
its default (hydrogens removed) and once with removeHs=False. Pin the script with taskset: the
program inherits it. In ROUNDS rounds (3) of ours then RDKit; the table shows the medians and
the median of the rounds' ratios (RDKit's time over ours).
"""
import json
import statistics
import subprocess
import sys
import time

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")
FILES = {"egfr.sdf": "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf",
         "cdk2.sdf": "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf"}
TYPES = ("molecule", "mdl", "SMARTS")


def median_us(items, work):
    """The median over the items of the fastest of three runs of work(item), in microseconds."""
    times = []
    for item in items:
        best = None
        for _ in range(3):
            start = time.thread_time_ns()
            work(item)
            elapsed = time.thread_time_ns() - start
            best = elapsed if best is None or elapsed < best else best
        times.append(best)
    return statistics.median(times) / 1000.0


def run_program(program):
    out = subprocess.run([program, "--benchmark_filter=^MoleculeScreenFile/",
                          "--benchmark_format=json", "--benchmark_min_time=2"],
                         check=True, capture_output=True, text=True).stdout
    return {entry["name"]: entry["median_us"] for entry in json.loads(out)["benchmarks"]}


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    mols = {}
    for name, path in FILES.items():
        mols[name] = {
            "default": [m for m in Chem.SDMolSupplier(path) if m is not None],
            "with Hs": [m for m in Chem.SDMolSupplier(path, removeHs=False) if m is not None]}
    results = []  # per round: (ours {name: us}, rdkit {(file, read): us})
    for _ in range(rounds):
        ours = run_program(program)
        theirs = {(name, read): median_us(mols[name][read], Chem.PatternFingerprint)
                  for name in FILES for read in ("default", "with Hs")}
        results.append((ours, theirs))
    print("machine shared, figures are thread processor time; ratio = RDKit / ours")
    print("%-9s %-9s %8s %14s %6s %14s %6s" % (
        "file", "type", "ours_us", "rdkit_default", "ratio", "rdkit_with_Hs", "ratio"))
    for name in FILES:
        for type_ in TYPES:
            key = "MoleculeScreenFile/%s/%s" % (type_, name)
            ours_us = statistics.median(r[0][key] for r in results)
            cells = []
            for read in ("default", "with Hs"):
                rdkit_us = statistics.median(r[1][(name, read)] for r in results)
                ratio = statistics.median(r[1][(name, read)] / r[0][key] for r in results)
                cells += [rdkit_us, ratio]
            print("%-9s %-9s %8.1f %14.1f %5.2fx %14.1f %5.2fx" % ((name, type_, ours_us) +
                                                                 tuple(cells)))


if __name__ == "__main__":
    main()
