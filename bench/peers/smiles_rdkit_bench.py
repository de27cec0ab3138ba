"""SMILES parse speed of this reader against RDKit's MolFromSmiles on the NCI 5K set.

Usage: python3 bench/peers/smiles_rdkit_bench.py BUILD_DIR/bench/smiles_parser_bench [BENCHMARK]
BENCHMARK is BM_ParseNciSmiles (the reader, by default) or BM_SmilesToMolNci (SMILES to a
perceived molecule: rings, aromaticity and chirality as well). Runs the Google Benchmark program, times MolFromSmiles over the same molecules in the same
run, and prints molecules per second for both and their ratio.
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def rdkit_rate(smiles, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        for text in smiles:
            Chem.MolFromSmiles(text)
        best = min(best, time.perf_counter() - start)
    return len(smiles) / best


def reader_rate(program, name="BM_ParseNciSmiles"):
    out = subprocess.run([program, "--benchmark_filter=%s$" % name,
                          "--benchmark_format=json", "--benchmark_repetitions=3"],
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return max(b["items_per_second"] for b in runs)


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI) as source:
        smiles = [line.split()[0] for line in source if line.split()]
    ours = reader_rate(sys.argv[1], *sys.argv[2:3])
    theirs = rdkit_rate(smiles)
    print("molecules: %d" % len(smiles))
    print("this reader: %10.0f molecules/s" % ours)
    print("RDKit:       %10.0f molecules/s" % theirs)
    print("ratio:       %10.2f" % (ours / theirs))


if __name__ == "__main__":
    main()
