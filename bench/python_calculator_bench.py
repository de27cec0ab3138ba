"""The descriptor calculator from Python on rdkit-data's NCI set, and PDistNumericAddress, each
beside its RDKit or scipy counterpart, in one run.

    /usr/bin/python3 bench/python_calculator_bench.py [build-dir] [rounds]

Columns: MolLogP, MolMR, LabuteASA, TPSA, the eight BCUT2D values and the E-state and partial
charge extremes of the RDKit-compatible source; RDKit's side computes the same values in a
Python loop, each underlying calculation once per molecule (Crippen, Labute, TPSA, BCUT2D,
E-state indices, Gasteiger charges). Printed, best of `rounds` (default 3):
- RDKit's loop, our Compute loop (one thread) and CalculateBatch (every hardware thread), the
  per-thread ratio RDKit loop / Compute loop (goal 5 or more) and the scaling Compute loop /
  CalculateBatch against the cores (goal 0.7 x cores), also against the cores that SHA-256
  on as many threads gets at that moment, since other work on the machine takes cores from
  the batch;
- CalculateBatch of the NCI set ten times over (50,000 molecule objects, each parsed anew)
  against the 5,000 run (goal 11 or less);
- PDistNumericAddress euclidean on a 5,000 x 200 matrix (a tuple of 12.5 million floats),
  its numpy form PDistNumericIntoAddress, and scipy's pdist; numpy's tolist of as many values
  shows what making the float objects of the tuple costs on this machine.
"""

import hashlib
import os
import sys
import threading
import time

args = sys.argv[1:]
build = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build")
rounds = int(args[1]) if len(args) > 1 else 3
sys.path.insert(0, os.path.join(build, "python"))

import numpy  # noqa: E402

import qvfp  # noqa: E402
from trelvan import qvchem  # noqa: E402

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"
COLUMNS = (["MolLogP", "MolMR", "LabuteASA", "TPSA"]
           + ["BCUT2D_" + n for n in ("MWHI", "MWLOW", "CHGHI", "CHGLO", "LOGPHI", "LOGPLOW",
                                      "MRHI", "MRLOW")]
           + ["MaxEStateIndex", "MinEStateIndex", "MaxAbsEStateIndex", "MinAbsEStateIndex",
              "MaxPartialCharge", "MinPartialCharge", "MaxAbsPartialCharge", "MinAbsPartialCharge"])


def best(function):
    times = []
    for _ in range(rounds):
        started = time.perf_counter()
        function()
        times.append(time.perf_counter() - started)
    return min(times)


def best_pair(first, second):
    firsts, seconds = [], []
    for _ in range(rounds):
        for function, times in ((first, firsts), (second, seconds)):
            started = time.perf_counter()
            function()
            times.append(time.perf_counter() - started)
    return min(firsts), min(seconds)


def read_pairs():
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    ours, theirs, texts = [], [], []
    with open(NCI_FILE) as lines:
        for line in lines:
            words = line.split()
            reference = Chem.MolFromSmiles(words[0]) if words else None
            mol = qvchem.QvGraphMol()
            if reference is not None and qvchem.QvSmilesToMol(mol, words[0]):
                ours.append(mol)
                theirs.append(reference)
                texts.append(words[0])
    return ours, theirs, texts


def parsed(texts):
    mols = []
    for text in texts:
        mol = qvchem.QvGraphMol()
        qvchem.QvSmilesToMol(mol, text)
        mols.append(mol)
    return mols


def rdkit_row(mol):
    from rdkit.Chem import EState, rdMolDescriptors, rdPartialCharges
    # force: RDKit keeps these three on the molecule, which would time a cache after round 1.
    logp, mr = rdMolDescriptors.CalcCrippenDescriptors(mol, force=True)
    row = [logp, mr, rdMolDescriptors.CalcLabuteASA(mol, force=True),
           rdMolDescriptors.CalcTPSA(mol, force=True)]
    try:
        row += list(rdMolDescriptors.BCUT2D(mol))
    except ValueError:  # elements without Gasteiger parameters
        row += [float("nan")] * 8
    estate = EState.EStateIndices(mol)
    row += [max(estate), min(estate), max(abs(e) for e in estate), min(abs(e) for e in estate)]
    rdPartialCharges.ComputeGasteigerCharges(mol, 12)
    charges = [a.GetDoubleProp("_GasteigerCharge") for a in mol.GetAtoms()]
    row += [max(charges), min(charges), max(abs(c) for c in charges), min(abs(c) for c in charges)]
    return row


def machine_parallelism(cores):
    """How many cores native work without the lock gets right now: SHA-256 of 1 MiB blocks
    on `cores` threads against one thread."""
    block = os.urandom(1 << 20)

    def work(count):
        for _ in range(count):
            hashlib.sha256(block).digest()

    one = best(lambda: work(64))

    def spread():
        threads = [threading.Thread(target=work, args=(64,)) for _ in range(cores)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    return cores * one / best(spread)


def calculator():
    vector = qvfp.DescriptorSourceEntryVector()
    vector.append(qvfp.DescriptorSourceEntry(qvfp.RDKitDescriptorSource(),
                                             qvfp.DescriptorSelection.Names(COLUMNS)))
    return qvfp._NativeDescriptorCalculator(vector)


def main():
    cores = os.cpu_count()
    ours, theirs, texts = read_pairs()
    calc = calculator()
    print("%d NCI molecules, %d columns, %d hardware threads, load average %.1f %.1f %.1f"
          % ((len(ours), len(COLUMNS), cores) + os.getloadavg()))

    rdkit_loop = best(lambda: [rdkit_row(m) for m in theirs])
    compute_loop = best(lambda: [calc.Compute(m) for m in ours])
    large = parsed(texts * 10)  # 50,000 distinct molecule objects
    # The two sizes alternate, so that a change in the machine's load meets both alike.
    batch, large_batch = best_pair(lambda: calc.CalculateBatch(ours), lambda: calc.CalculateBatch(large))
    free = machine_parallelism(cores)
    print("RDKit Python loop          %8.3f s" % rdkit_loop)
    print("Compute loop (1 thread)    %8.3f s   per-thread ratio %.1f (goal >= 5)"
          % (compute_loop, rdkit_loop / compute_loop))
    print("CalculateBatch (%d threads) %7.3f s   %.1f x RDKit's loop" % (cores, batch, rdkit_loop / batch))
    print("scaling Compute loop / CalculateBatch %.2f = %.2f x %d cores (goal >= 0.7); "
          "SHA-256 on %d threads gets %.1f cores now: %.2f x those"
          % (compute_loop / batch, compute_loop / batch / cores, cores, cores, free,
             compute_loop / batch / free))

    print("CalculateBatch of %d molecules %7.3f s = %.2f x the %d run (goal <= 11)"
          % (len(large), large_batch, large_batch / batch, len(ours)))

    from scipy.spatial import distance
    x = numpy.random.default_rng(1).normal(size=(5000, 200))
    metric = qvfp.Metric.Euclidean()
    tuple_form = best(lambda: qvfp.PDistNumericAddress(x.ctypes.data, 0, 5000, 200, metric, 0))
    out = numpy.empty(5000 * 4999 // 2)
    into_form = best(lambda: qvfp.PDistNumericIntoAddress(x, None, metric, 0, out))
    scipy_time = best(lambda: distance.pdist(x, "euclidean"))
    assert numpy.allclose(out, distance.pdist(x, "euclidean"), rtol=1e-12, atol=0)
    print("PDistNumericAddress euclidean 5000 x 200 (tuple) %7.3f s  scipy pdist %7.3f s  ratio %.2f"
          % (tuple_form, scipy_time, scipy_time / tuple_form))
    print("PDistNumericIntoAddress into numpy               %7.3f s                      ratio %.2f"
          % (into_form, scipy_time / into_form))
    floats = best(lambda: out.tolist())
    print("numpy's tolist of the same 12.5 million floats   %7.3f s (making the float objects)" % floats)


if __name__ == "__main__":
    main()
