"""2D layout speed of this library against RDKit's Compute2DCoords on the NCI 5K set.

Usage: /usr/bin/python3 bench/peers/layout_2d_rdkit_bench.py BUILD_DIR/bench/layout_2d_bench [OTHER...]
Runs the Google Benchmark program's NCI layout benchmark (molecules read once, laid out
again each round), times Compute2DCoords over the same molecules read once by RDKit in the
same run, and prints molecules per second for both and their ratio. Further programs (other
builds of the same benchmark, to compare versions) are timed in the same run against the
same RDKit figure.
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import rdDepictor

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def rdkit_rate(mols, rounds=3):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        for mol in mols:
            rdDepictor.Compute2DCoords(mol)
        best = min(best, time.perf_counter() - start)
    return len(mols) / best


def our_rate(program):
    out = subprocess.run([program, "--benchmark_filter=BM_LayoutNci$",
                          "--benchmark_format=json", "--benchmark_repetitions=3"],
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return max(b["items_per_second"] for b in runs)


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI) as source:
        smiles = [line.split()[0] for line in source if line.split()]
    mols = [m for m in (Chem.MolFromSmiles(s) for s in smiles) if m is not None]
    ours = [our_rate(program) for program in sys.argv[1:]]
    theirs = rdkit_rate(mols)
    print("molecules: %d (RDKit reads %d)" % (len(smiles), len(mols)))
    print("RDKit 2D coords:   %10.0f molecules/s" % theirs)
    for program, rate in zip(sys.argv[1:], ours):
        print("%s" % program)
        print("  this layout:     %10.0f molecules/s" % rate)
        print("  ratio:           %10.2f" % (rate / theirs))


if __name__ == "__main__":
    main()
