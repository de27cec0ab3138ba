"""Record-backed molecule packing against RDKit's binary molecule form on the NCI 5K set.

Usage: python3 bench/peers/database_molecule_rdkit_bench.py BUILD_DIR/bench/database_molecule_bench
Runs the Google Benchmark program (Compress and UnCompress over the NCI molecules), times
Chem.Mol.ToBinary() and Chem.Mol(bytes) over the same molecules in the same run, and prints
molecules per second for each and the ratios, by wall-clock and by CPU time (the latter steadier
on a loaded machine; run under taskset to keep both sides on one core).
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def best_rate(count, work, rounds=5, clock=time.perf_counter):
    best = float("inf")
    for _ in range(rounds):
        start = clock()
        work()
        best = min(best, clock() - start)
    return count / best


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI) as source:
        mols = [Chem.MolFromSmiles(line.split()[0]) for line in source if line.split()]
    mols = [m for m in mols if m is not None and m.GetNumAtoms() > 0]
    blobs = [m.ToBinary() for m in mols]
    write = best_rate(len(mols), lambda: [m.ToBinary() for m in mols])
    read = best_rate(len(blobs), lambda: [Chem.Mol(b) for b in blobs])
    write_cpu = best_rate(len(mols), lambda: [m.ToBinary() for m in mols], clock=time.process_time)
    read_cpu = best_rate(len(blobs), lambda: [Chem.Mol(b) for b in blobs], clock=time.process_time)
    out = subprocess.run([sys.argv[1], "--benchmark_filter=BM_(Compress|UnCompress)Nci",
                          "--benchmark_format=json"], check=True, capture_output=True,
                         text=True).stdout
    runs = json.loads(out)["benchmarks"]
    rates = {run["name"]: run["items_per_second"] for run in runs}
    # items_per_second is per CPU second; the wall-clock rate scales it by CPU over real time.
    wall = {run["name"]: run["items_per_second"] * run["cpu_time"] / run["real_time"]
            for run in runs}
    print("RDKit ToBinary   %10.0f molecules/s" % write)
    print("RDKit Chem.Mol   %10.0f molecules/s" % read)
    print("Compress         %10.0f molecules/s  (%.2fx ToBinary)" %
          (rates["BM_CompressNci"], rates["BM_CompressNci"] / write))
    print("UnCompress       %10.0f molecules/s  (%.2fx Chem.Mol)" %
          (rates["BM_UnCompressNci"], rates["BM_UnCompressNci"] / read))
    print("Wall clock: Compress %.2fx ToBinary, UnCompress %.2fx Chem.Mol" %
          (wall["BM_CompressNci"] / write, wall["BM_UnCompressNci"] / read))
    print("CPU time: ToBinary %.0f/s, Chem.Mol %.0f/s; Compress %.2fx, UnCompress %.2fx" %
          (write_cpu, read_cpu, rates["BM_CompressNci"] / write_cpu,
           rates["BM_UnCompressNci"] / read_cpu))


if __name__ == "__main__":
    main()
