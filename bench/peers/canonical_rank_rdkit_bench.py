"""RDKit's MolFromSmiles plus CanonicalRankAtoms over a SMILES file, for comparison with
canonical_rank_bench. Prints the seconds of the best of three passes.

Usage: canonical_rank_rdkit_bench.py INPUT.smi
"""
import sys
import time

from rdkit import Chem, RDLogger


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source:
        smiles = [line.split()[0] for line in source if line.split()]
    best = None
    for _ in range(3):
        start = time.perf_counter()
        for text in smiles:
            mol = Chem.MolFromSmiles(text)
            if mol is not None:
                Chem.CanonicalRankAtoms(mol)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("%.6f" % best)


if __name__ == "__main__":
    main()
