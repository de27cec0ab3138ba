"""Python threads sharing one generator: Morgan, Atom Pair and Topological Torsions
fingerprints of pre-parsed molecules over 1, 2 and 4 threads, in one run.

    /usr/bin/python3 bench/python_thread_scaling_bench.py [build-dir] [rounds] [--sizes]

Two sets: the NCI molecules as they are (about 20 heavy atoms), and molecules of 100 or
more heavy atoms made by joining consecutive NCI molecules into one disconnected molecule.
Thread k of n takes the k-th of n contiguous shares; each time is the best of `rounds`
(default 5), and the speed-up is over one thread of the same round set. Two reference
lines put the figures in context on a shared machine: SHA-256 of 1 MiB blocks (long native
calls without the lock: the parallelism the machine gives right now) and a pure-Python
loop (the interpreter's own cost of switching threads that never release the lock). With
--sizes it also prints the one- and four-thread times of joins of 1 to 8 NCI molecules
(about 20 to 160 heavy atoms), across the sizes from which a generation releases the
interpreter lock.
"""

import hashlib
import os
import sys
import threading
import time

args = [a for a in sys.argv[1:] if not a.startswith("--")]
build = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build")
rounds = int(args[1]) if len(args) > 1 else 5
sys.path.insert(0, os.path.join(build, "python"))

import qvfp  # noqa: E402
from trelvan import qvchem  # noqa: E402

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def read_smiles():
    with open(NCI_FILE) as lines:
        return [line.split()[0] for line in lines if line.split()]


def parse(smiles):
    mol = qvchem.QvGraphMol()
    return mol if qvchem.QvSmilesToMol(mol, smiles) else None


def joined(smiles, per_molecule=None, min_heavy=None):
    """Disconnected molecules of per_molecule NCI molecules each, or of as many as reach
    min_heavy heavy atoms."""
    result, parts, heavy = [], [], 0
    for text in smiles:
        mol = parse(text)
        if mol is None:
            continue
        parts.append(text)
        heavy += mol.NumAtoms()  # hydrogens stay implicit in SMILES
        if (per_molecule and len(parts) == per_molecule) or (min_heavy and heavy >= min_heavy):
            big = parse(".".join(parts))
            if big is not None:
                result.append(big)
            parts, heavy = [], 0
    return result


def threaded(generator, mols, count):
    def work(chunk):
        fingerprint = generator.Fingerprint
        for mol in chunk:
            fingerprint(mol)

    # Contiguous shares: molecules parsed one after another sit together in memory, and a
    # thread striding over them would pay cache misses one thread does not.
    bounds = [len(mols) * k // count for k in range(count + 1)]
    threads = [threading.Thread(target=work, args=(mols[bounds[k]:bounds[k + 1]],))
               for k in range(count)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start


def best_times(generator, mols, counts):
    best = {count: float("inf") for count in counts}
    for _ in range(rounds):
        for count in counts:
            best[count] = min(best[count], threaded(generator, mols, count))
    return best


class Reference:
    """Something with a Fingerprint(item) method, for the reference lines."""

    def __init__(self, work):
        self.Fingerprint = work


def print_row(name, best, counts):
    cells = "  ".join("%d: %7.1f ms x%.2f" % (c, best[c] * 1e3, best[1] / best[c]) for c in counts)
    print("  %-22s %s" % (name, cells))


def generators():
    return (("Morgan r2/2048", qvfp.MorganGenerator(qvfp.MorganOptions())),
            ("Atom Pair", qvfp.AtomPairGenerator(qvfp.AtomPairOptions())),
            ("Topological Torsions", qvfp.TopologicalTorsionsGenerator(qvfp.TopologicalTorsionsOptions())))


def main():
    smiles = read_smiles()
    sets = (("NCI molecules", [m for m in map(parse, smiles) if m is not None]),
            ("joins of 100+ heavy atoms", joined(smiles, min_heavy=100)))
    counts = (1, 2, 4)
    print("best of %d rounds; speed-up over 1 thread" % rounds)
    block = b"x" * (1 << 20)
    numbers = list(range(200))
    print("references:")
    print_row("SHA-256 of 1 MiB", best_times(Reference(lambda b: hashlib.sha256(b).digest()),
                                             [block] * 64, counts), counts)
    print_row("pure Python sort", best_times(Reference(lambda n: sorted(n, reverse=True)),
                                             [numbers] * 25000, counts), counts)
    for title, mols in sets:
        mean = sum(m.NumAtoms() for m in mols) / len(mols)
        print("%s: %d molecules, %.0f atoms on average" % (title, len(mols), mean))
        for name, generator in generators():
            print_row(name, best_times(generator, mols, counts), counts)

    if "--sizes" in sys.argv:
        print("joins of k NCI molecules, 1 and 4 threads (first 2000 molecules):")
        for k in (1, 2, 3, 4, 6, 8):
            mols = joined(smiles[:2000], per_molecule=k)
            mean = sum(m.NumAtoms() for m in mols) / len(mols)
            for name, generator in generators():
                best = best_times(generator, mols, (1, 4))
                print("  k=%d (%3.0f atoms) %-22s 1: %6.1f ms  4: %6.1f ms  x%.2f" % (
                    k, mean, name, best[1] * 1e3, best[4] * 1e3, best[1] / best[4]))


if __name__ == "__main__":
    main()
