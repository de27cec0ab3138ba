"""Binary molecule record speed against RDKit's binary molecule form on the NCI 5K set.

Usage: python3 bench/peers/mol_records_rdkit_bench.py BUILD_DIR/bench/mol_records_bench
Runs the Google Benchmark program (graph-molecule and multi-conformer records written and
read), times Chem.Mol.ToBinary() and Chem.Mol(bytes) over the same molecules in the same run,
and prints molecules per second for each and the ratios.
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def best_rate(count, work, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return count / best


def ours(program):
    out = subprocess.run([program, "--benchmark_filter=BM_(Write|Read)Nci",
                          "--benchmark_format=json", "--benchmark_repetitions=3"],
                         check=True, capture_output=True, text=True).stdout
    rates = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("run_type") == "iteration":
            name = run["name"].split("/")[0]
            rates[name] = max(rates.get(name, 0.0), run["items_per_second"])
    return rates


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI) as source:
        mols = [Chem.MolFromSmiles(line.split()[0]) for line in source if line.split()]
    mols = [m for m in mols if m is not None and m.GetNumAtoms() > 0]
    blobs = [m.ToBinary() for m in mols]
    write = best_rate(len(mols), lambda: [m.ToBinary() for m in mols])
    read = best_rate(len(blobs), lambda: [Chem.Mol(b) for b in blobs])
    rates = ours(sys.argv[1])
    print("molecules: %d (RDKit), bytes per molecule: RDKit %.1f" %
          (len(mols), sum(map(len, blobs)) / len(blobs)))
    print("RDKit ToBinary:           %10.0f molecules/s" % write)
    print("RDKit Mol(bytes):         %10.0f molecules/s" % read)
    for name, theirs in (("BM_WriteNciGraphRecords", write), ("BM_ReadNciGraphRecords", read),
                         ("BM_WriteNciMCRecords", write), ("BM_ReadNciMCRecords", read)):
        print("%-25s %10.0f molecules/s  ratio %.2f" % (name, rates[name], rates[name] / theirs))


if __name__ == "__main__":
    main()
