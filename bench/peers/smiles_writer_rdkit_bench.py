"""Canonical SMILES writing and SMILES to molecule against RDKit on the NCI 5K set.

Usage: python3 bench/peers/smiles_writer_rdkit_bench.py BUILD_DIR/bench/smiles_writer_bench
Runs the Google Benchmark program and times RDKit's MolToSmiles (on molecules read once) and
MolFromSmiles over the same molecules, alternating the two sides for a few rounds so that a
busy machine slows both alike; prints the best molecules per second of each side and their
ratios.
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
ROUNDS = 4


def best_rate(count, work, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return count / best


def our_rates(program):
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=2"],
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
        smiles = [line.split()[0] for line in source if line.split()]
    mols = [m for m in (Chem.MolFromSmiles(s) for s in smiles) if m is not None]

    def write():
        for mol in mols:
            Chem.MolToSmiles(mol)

    def read():
        for text in smiles:
            Chem.MolFromSmiles(text)

    ours = {}
    write_rate = read_rate = 0.0
    for _ in range(ROUNDS):
        for name, rate in our_rates(sys.argv[1]).items():
            ours[name] = max(ours.get(name, 0.0), rate)
        write_rate = max(write_rate, best_rate(len(mols), write, 2))
        read_rate = max(read_rate, best_rate(len(smiles), read, 2))
    print("molecules: %d" % len(smiles))
    print("canonical SMILES: ours %9.0f/s  RDKit MolToSmiles   %9.0f/s  ratio %5.2f"
          % (ours["BM_CanonicalSmilesNci"], write_rate, ours["BM_CanonicalSmilesNci"] / write_rate))
    print("SMILES to mol:    ours %9.0f/s  RDKit MolFromSmiles %9.0f/s  ratio %5.2f"
          % (ours["BM_SmilesToMolNci"], read_rate, ours["BM_SmilesToMolNci"] / read_rate))


if __name__ == "__main__":
    main()
