"""RDKit's side of smarts_screen_bench and of the SMARTS block of screened_search_bench.

1. Parsing the SMARTS screen creator's 534 SMARTS (tests/chem/screens/smarts_screen_patterns.txt)
   with Chem.MolFromSmarts, best of 5: compare with BM_Construct.
2. The same 534 unique-match searches (maxMatches=16384) on the first 500 NCI molecules,
   per molecule: compare with BM_MoleculeScreen.
3. rdSubstructLibrary.SubstructLibrary over a PatternHolder (RDKit's pattern-fingerprint screen)
   on the 5,000 NCI molecules, for the SMARTS of rdkit-data's four lists that the SMARTS screen
   accepts and that match at most 1% of the molecules: the screen-out rate of the fingerprints and the time of GetMatches for all
   those queries, beside a plain search of every molecule.
"""
import os
import re
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import rdSubstructLibrary

RDLogger.DisableLog("rdApp.*")
HERE = os.path.dirname(os.path.abspath(__file__))
PATTERNS = os.path.join(HERE, "..", "..", "tests", "chem", "screens", "smarts_screen_patterns.txt")
NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def best_of(runs, work):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        work()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    import screen_queries  # beside this script

    texts = [line.rstrip("\n") for line in open(PATTERNS)]
    parse = best_of(5, lambda: [Chem.MolFromSmarts(t) for t in texts])
    print("parse %d SMARTS: %.2f ms" % (len(texts), parse * 1000))

    patterns = [Chem.MolFromSmarts(t) for t in texts]
    mols = [Chem.MolFromSmiles(line.split()[0]) for line in open(NCI)]
    mols = [m for m in mols if m is not None]
    first = mols[:500]

    def count_all():
        for mol in first:
            for p in patterns:
                mol.GetSubstructMatches(p, uniquify=True, maxMatches=16384)

    per_molecule = best_of(1, count_all) / len(first)
    print("534 GetSubstructMatches per molecule: %.3f ms" % (per_molecule * 1000))

    library = rdSubstructLibrary.SubstructLibrary(rdSubstructLibrary.MolHolder(),
                                                  rdSubstructLibrary.PatternHolder())
    for mol in mols:
        library.AddMol(mol)
    holder = library.GetFpHolder()
    selective = []
    for name, smarts in screen_queries.list_queries():
        query = Chem.MolFromSmarts(smarts)
        # The SMARTS screen refuses hydrogen atoms, isotopes and hybridization terms.
        if (query is None or any(a.GetAtomicNum() == 1 for a in query.GetAtoms())
                or re.search(r"\[\d|\^", smarts)):
            continue
        hits = sum(1 for m in mols if m.HasSubstructMatch(query))
        if hits <= len(mols) // 100:
            selective.append((query, hits))
    passed = other = 0
    for query, hits in selective:
        fp = Chem.PatternFingerprint(query)
        candidates = sum(1 for i in range(len(mols)) if holder.PassesFilter(i, fp))
        passed += candidates - hits
        other += len(mols) - hits
    print("%d selective queries; PatternHolder screen-out rate %.2f%% of %d non-matching pairs"
          % (len(selective), 100.0 * (other - passed) / max(other, 1), other))

    def screened():
        for query, _ in selective:
            library.GetMatches(query, maxResults=len(mols), numThreads=1)

    def unscreened():
        for query, _ in selective:
            for m in mols:
                m.HasSubstructMatch(query)

    print("SubstructLibrary GetMatches, all selective queries: %.1f ms" % (best_of(3, screened) * 1000))
    print("HasSubstructMatch on every molecule: %.1f ms" % (best_of(1, unscreened) * 1000))


if __name__ == "__main__":
    import sys
    sys.path.insert(0, HERE)
    main()
