"""RDKit's Morgan generator (radius 2, 2048 bits) over the molecules of a SMILES file, for
comparison with morgan_bench. The molecules are parsed before timing. Prints the seconds of
the best of five passes with the Python loop's own cost taken off (the same loop making a
trivial C++ call on each molecule), then the number of molecules.

Usage: morgan_rdkit_bench.py INPUT.smi generator|sparse
"""
import sys
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import rdFingerprintGenerator


def best_of(passes, call, mols):
    best = None
    for _ in range(passes):
        start = time.perf_counter()
        for mol in mols:
            call(mol)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source:
        mols = [Chem.MolFromSmiles(line.split()[0]) for line in source if line.split()]
    mols = [mol for mol in mols if mol is not None]
    generator = rdFingerprintGenerator.GetMorganGenerator(radius=2, fpSize=2048)
    call = generator.GetFingerprint if sys.argv[2] == "generator" else generator.GetSparseCountFingerprint
    work = best_of(5, call, mols)
    loop = best_of(5, Chem.Mol.GetNumAtoms, mols)
    print("%.6f %d" % (work - loop, len(mols)))


if __name__ == "__main__":
    main()
