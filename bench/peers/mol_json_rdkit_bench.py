"""Molecule JSON speed against RDKit's rdMolInterchange on the NCI 5K set.

Usage: python3 bench/peers/mol_json_rdkit_bench.py BUILD_DIR/bench/mol_json_bench
Runs the Google Benchmark program (the NCI molecules written and read as JSON documents), times
rdMolInterchange.MolToJSON and JSONToMols over the same molecules, one molecule per call, in the
same run, and prints molecules per second for each and the ratios.
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import rdMolInterchange

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def best_rate(count, work, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return count / best


def ours(program):
    out = subprocess.run([program, "--benchmark_filter=BM_(Write|Read)NciJSON",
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
    docs = [rdMolInterchange.MolToJSON(m) for m in mols]
    write = best_rate(len(mols), lambda: [rdMolInterchange.MolToJSON(m) for m in mols])
    read = best_rate(len(docs), lambda: [rdMolInterchange.JSONToMols(d) for d in docs])
    rates = ours(sys.argv[1])
    print("molecules: %d (RDKit), characters per document: RDKit %.1f" %
          (len(mols), sum(map(len, docs)) / len(docs)))
    print("RDKit MolToJSON:   %10.0f molecules/s" % write)
    print("RDKit JSONToMols:  %10.0f molecules/s" % read)
    print("ours write:        %10.0f molecules/s  (%.1fx)" %
          (rates["BM_WriteNciJSON"], rates["BM_WriteNciJSON"] / write))
    print("ours read:         %10.0f molecules/s  (%.1fx)" %
          (rates["BM_ReadNciJSON"], rates["BM_ReadNciJSON"] / read))


if __name__ == "__main__":
    main()
