"""RDKit's time for the 28 ring counts of the screens on rdkit-data's NCI molecules: unique
matches of "*1" + "~*"*(N-1) + "~1" for N = 3..30, at most 4,096 each, per molecule; the
counterpart of BM_RingCountsPerNciMolecule in ring_features_bench.cpp. Run with the system
python3."""
import time

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")
patterns = [Chem.MolFromSmarts("*1" + "~*" * (n - 1) + "~1") for n in range(3, 31)]
molecules = []
with open("/usr/share/RDKit/Data/NCI/first_5K.smi") as source:
    for line in source:
        m = Chem.MolFromSmiles(line.split()[0])
        if m is not None:
            molecules.append(m)
start = time.perf_counter()
total = 0
for m in molecules:
    for p in patterns:
        total += len(m.GetSubstructMatches(p, uniquify=True, maxMatches=4096))
elapsed = time.perf_counter() - start
print("%d molecules, %d rings, %.3f ms per molecule" % (len(molecules), total,
                                                        1000 * elapsed / len(molecules)))
