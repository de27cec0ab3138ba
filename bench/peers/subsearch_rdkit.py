"""RDKit's side of subsearch_bench: the PAINS filters against the NCI 5K molecules with
explicit hydrogens, unique matches (GetSubstructMatches) and HasSubstructMatch, best of 3."""
import csv
import time

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")
patterns = [Chem.MolFromSmarts(row[0]) for row in csv.reader(open("/usr/share/RDKit/Data/Pains/wehi_pains.csv"))]
patterns = [p for p in patterns if p is not None]
mols = []
for line in open("/usr/share/RDKit/Data/NCI/first_5K.smi"):
    mol = Chem.MolFromSmiles(line.split()[0])
    if mol is not None:
        mols.append(Chem.AddHs(mol))


def run(test):
    best = None
    for _ in range(3):
        start = time.perf_counter()
        total = 0
        for mol in mols:
            for p in patterns:
                total += test(mol, p)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, total


unique, matches = run(lambda m, p: len(m.GetSubstructMatches(p, uniquify=True, maxMatches=1024)))
single, hits = run(lambda m, p: m.HasSubstructMatch(p))
print("%d patterns, %d molecules" % (len(patterns), len(mols)))
print("unique matches: %.1f ms (%d matches)" % (unique * 1000, matches))
print("single match:   %.1f ms (%d hits)" % (single * 1000, hits))
