"""Morgan r2/2048 fingerprints of the NCI set from Python, beside RDKit's generator in the
same interpreter, and the same work spread over Python threads.

    /usr/bin/python3 bench/python_morgan_bench.py [build-dir] [rounds]

Molecules are made once, before any timing. Each side runs its loop over all molecules
`rounds` times (default 7), the two sides alternating; the best round of each is kept, so
one run gives the ratio. The thread part times the same generator loop split over 1, 2, 4
and 8 threads (molecule i goes to thread i % n) and prints the speed-up over one thread.
"""

import os
import sys
import threading
import time

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
sys.path.insert(0, os.path.join(build, "python"))

import qvfp  # noqa: E402
from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import rdFingerprintGenerator  # noqa: E402
from trelvan import qvchem  # noqa: E402

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def read_molecules():
    RDLogger.DisableLog("rdApp.*")
    ours, theirs = [], []
    with open(NCI_FILE) as lines:
        for line in lines:
            words = line.split()
            reference = Chem.MolFromSmiles(words[0]) if words else None
            if reference is None:
                continue
            mol = qvchem.QvGraphMol()
            if qvchem.QvSmilesToMol(mol, words[0]):
                ours.append(mol)
                theirs.append(reference)
    return ours, theirs


def best_of(loops):
    best = {name: float("inf") for name in loops}
    for _ in range(rounds):
        for name, loop in loops.items():
            start = time.perf_counter()
            loop()
            best[name] = min(best[name], time.perf_counter() - start)
    return best


def threaded(generator, mols, count):
    def work(start):
        for i in range(start, len(mols), count):
            generator.Fingerprint(mols[i])

    threads = [threading.Thread(target=work, args=(k,)) for k in range(count)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start


def main():
    ours, theirs = read_molecules()
    options = qvfp.MorganOptions()
    generator = qvfp.MorganGenerator(options)
    reference = rdFingerprintGenerator.GetMorganGenerator(radius=2, fpSize=2048)
    make = qvfp.MakeMorganFingerprint

    loops = {
        "qvfp MorganGenerator.Fingerprint": lambda: [generator.Fingerprint(m) for m in ours],
        "qvfp MakeMorganFingerprint": lambda: [make(m, options) for m in ours],
        "RDKit GetMorganGenerator(...).GetFingerprint": lambda: [reference.GetFingerprint(m) for m in theirs],
    }
    best = best_of(loops)
    rdkit = best["RDKit GetMorganGenerator(...).GetFingerprint"]
    print("%d molecules, best of %d rounds" % (len(ours), rounds))
    for name, seconds in best.items():
        print("  %-48s %8.1f ms  %6.2f us/mol  x%.2f vs RDKit" % (
            name, seconds * 1e3, seconds * 1e6 / len(ours), rdkit / seconds))

    # Small molecules: each call is a few microseconds of native work between two hand-overs
    # of the interpreter lock. Joined molecules: each call is long enough for threads to
    # overlap their native work.
    joined = []
    with open(NCI_FILE) as lines:
        smiles = [line.split()[0] for line in lines if line.split()]
    for start in range(0, len(smiles) - 20, 20):
        mol = qvchem.QvGraphMol()
        if qvchem.QvSmilesToMol(mol, ".".join(smiles[start:start + 20])):
            joined.append(mol)
    for title, work in (("NCI molecules, 4 passes", ours * 4), ("joins of 20 NCI molecules, 4 passes", joined * 4)):
        print("threads, MorganGenerator.Fingerprint over %s (%d calls):" % (title, len(work)))
        single = None
        for count in (1, 2, 4, 8):
            seconds = min(threaded(generator, work, count) for _ in range(3))
            single = single or seconds
            print("  %d thread(s) %8.1f ms  speed-up x%.2f" % (count, seconds * 1e3, single / seconds))

if __name__ == "__main__":
    main()
