"""RDKit's side of screen_pattern_bench: the 514 SMARTS of the fragment descriptors and
R. Lewis's library against the NCI 5K molecules, len(GetSubstructMatches(uniquify=True,
maxMatches=16384)), best of 3."""
import time

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")
texts = []
for line in open("/usr/share/RDKit/Data/FragmentDescriptors.csv"):
    fields = line.rstrip("\n").split("\t")
    if line.startswith("#") or len(fields) < 3:
        continue
    texts.append(fields[2])
for line in open("/usr/share/RDKit/Data/SmartsLib/RLewis_smarts.txt"):
    fields = line.split()
    if fields and not fields[0].startswith("#"):
        texts.append(fields[0])
patterns = [Chem.MolFromSmarts(t) for t in texts]
patterns = [p for p in patterns if p is not None]
mols = [Chem.MolFromSmiles(line.split()[0]) for line in open("/usr/share/RDKit/Data/NCI/first_5K.smi")]
mols = [m for m in mols if m is not None]

best = None
for _ in range(3):
    start = time.perf_counter()
    total = 0
    for mol in mols:
        for p in patterns:
            total += len(mol.GetSubstructMatches(p, uniquify=True, maxMatches=16384))
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print("%d patterns, %d molecules" % (len(patterns), len(mols)))
print("unique matches: %.1f ms (%d matches)" % (best * 1000, total))
