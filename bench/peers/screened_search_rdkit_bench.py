"""RDKit's side of screened_search_bench, for scale: Chem.PatternFingerprint per NCI molecule,
and a screened substructure search with it (fingerprint subset test, then HasSubstructMatch on
the survivors) against HasSubstructMatch on all molecules, for the rdkit-data SMARTS that match
at most 1% of the molecules. Best of 3."""
import time

from rdkit import Chem, DataStructs, RDLogger

RDLogger.DisableLog("rdApp.*")
DATA = "/usr/share/RDKit/"
mols = [Chem.MolFromSmiles(line.split()[0]) for line in open(DATA + "Data/NCI/first_5K.smi")]
mols = [m for m in mols if m is not None]


def best(run):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return min(times), result


elapsed, fps = best(lambda: [Chem.PatternFingerprint(m) for m in mols])
print("PatternFingerprint: %.3f ms per molecule (%d molecules)" % (elapsed * 1000 / len(mols), len(mols)))

texts = [line.rstrip("\n").split("\t")[2] for line in open(DATA + "Data/FragmentDescriptors.csv")
         if not line.startswith("#") and len(line.split("\t")) >= 3]
patterns = [p for p in (Chem.MolFromSmarts(t) for t in texts) if p is not None]
selective = [p for p in patterns if sum(m.HasSubstructMatch(p) for m in mols) <= len(mols) // 100]
query_fps = [Chem.PatternFingerprint(p) for p in selective]


def screened():
    hits = 0
    for p, qfp in zip(selective, query_fps):
        for m, fp in zip(mols, fps):
            if DataStructs.AllProbeBitsMatch(qfp, fp) and m.HasSubstructMatch(p):
                hits += 1
    return hits


def unscreened():
    return sum(m.HasSubstructMatch(p) for p in selective for m in mols)


t1, h1 = best(screened)
t2, h2 = best(unscreened)
print("%d selective queries: screened %.0f ms (%d hits), unscreened %.0f ms (%d hits), %.1fx"
      % (len(selective), t1 * 1000, h1, t2 * 1000, h2, t2 / t1))
