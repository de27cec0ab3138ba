"""Morgan fingerprints and RDKit-compatible descriptors of a SMILES file from Python, and the
nearest neighbours of a few of its molecules by Tanimoto similarity.

    PYTHONPATH=build/python /usr/bin/python3 examples/fingerprints.py [SMILES-FILE]

The file defaults to rdkit-data's 5,000 NCI molecules. Molecules are read through
trelvan.qvchem, fingerprinted by one reusable qvfp.MorganGenerator (radius 2, 2048 bits) and
described by a descriptor calculator over the RDKit-compatible source (213 columns, computed
on every core by CalculateBatch into numpy); the fingerprints go into one qvfp.QvFPBatch, and
qvfp.Compare gives each query's similarity to every molecule of it.
"""

import sys
import time

import numpy

try:
    import qvfp
    from trelvan import qvchem
except ImportError as error:
    sys.exit("cannot import the qvfp module (%s); put the build's python folder on PYTHONPATH" % error)

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"
QUERY_LINES = (1, 250, 1000, 2500, 4000)  # molecules whose neighbours are shown
SHOWN_COLUMNS = ("MolWt", "MolLogP", "TPSA", "qed")  # of the 213 descriptor columns

class Progress:
    """A progress bar on the terminal, shown only once the work has taken a second."""

    def __init__(self, total):
        self.total, self.start, self.shown = total, time.perf_counter(), -1
        self.enabled = sys.stderr.isatty()

    def update(self, done):
        if not self.enabled or time.perf_counter() - self.start < 1.0:
            return
        percent = done * 100 // self.total
        if percent != self.shown:
            self.shown = percent
            bar = "#" * (percent // 4)
            sys.stderr.write("\r  [%-25s] %3d%%  %d/%d" % (bar, percent, done, self.total))
            sys.stderr.flush()

    def close(self):
        if self.shown >= 0:
            sys.stderr.write("\r" + " " * 60 + "\r")


def read_smiles(path):
    with open(path) as lines:
        return [(number, line.split()[0]) for number, line in enumerate(lines, 1) if line.split()]


def descriptor_columns(molecules, chunk=500):
    """The SHOWN_COLUMNS of the RDKit-compatible descriptor rows of the molecules, as a numpy
    matrix with NaN where a value is missing; the rows are computed on every core, a chunk of
    molecules per CalculateBatch call so that the progress line moves."""
    calculator = qvfp.DescriptorCalculator([qvfp.RDKitDescriptorSource()])
    selection = qvfp.DescriptorSelection.Names(list(SHOWN_COLUMNS))
    parts = []
    progress = Progress(len(molecules))
    for start in range(0, len(molecules), chunk):
        values, validity = calculator.CalculateBatch(molecules[start:start + chunk]).ToNumpy(selection)
        parts.append(numpy.where(validity != 0, values, numpy.nan))
        progress.update(start + len(parts[-1]))
    progress.close()
    return numpy.vstack(parts) if parts else numpy.zeros((0, len(SHOWN_COLUMNS)))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else NCI_FILE
    entries = read_smiles(path)
    generator = qvfp.MorganGenerator(qvfp.MorganOptions())
    mol = qvchem.QvGraphMol()
    molecules = []
    kept, refused, fingerprints = [], 0, []
    batch = None
    progress = Progress(len(entries))
    start = time.perf_counter()
    for done, (number, smiles) in enumerate(entries, 1):
        if qvchem.QvSmilesToMol(mol, smiles):
            fingerprint = generator.Fingerprint(mol)
            if batch is None:
                batch = qvfp.QvFPBatch(fingerprint.Spec())
            batch.Append(fingerprint)
            fingerprints.append(fingerprint)
            molecules.append(mol)
            mol = qvchem.QvGraphMol()
            kept.append((number, smiles))
        else:
            refused += 1
        progress.update(done)
    progress.close()
    seconds = time.perf_counter() - start
    began = time.perf_counter()
    shown = descriptor_columns(molecules)
    descriptor_seconds = time.perf_counter() - began

    print("Morgan fingerprints, radius 2, 2048 bits, of %s" % path)
    print("  %-28s %d" % ("molecules fingerprinted", len(kept)))
    print("  %-28s %d" % ("refused by the SMILES reader", refused))
    print("  %-28s %.2f s (%.1f us per molecule, reading included)" % (
        "time", seconds, seconds * 1e6 / max(len(entries), 1)))
    if not kept:
        return
    rows = batch.ToNumpy()
    bits = numpy.array(batch.PopCounts())
    print("  %-28s mean %.1f, min %d, max %d" % ("bits set", bits.mean(), bits.min(), bits.max()))
    print("  %-28s %d" % ("distinct fingerprints", len(numpy.unique(rows, axis=0))))
    print("  %-28s %.2f s (%.1f us per molecule, 213 columns)" % (
        "descriptor rows", descriptor_seconds, descriptor_seconds * 1e6 / len(kept)))
    for column, name in enumerate(SHOWN_COLUMNS):
        values = shown[:, column]
        print("  %-28s mean %.2f, min %.2f, max %.2f" % (
            name, numpy.nanmean(values), numpy.nanmin(values), numpy.nanmax(values)))

    print("\nNearest neighbour of a few molecules by Tanimoto similarity:")
    print("  %5s  %-34s %5s  %-34s %8s %7s %6s" % ("line", "query", "line", "nearest neighbour",
                                                  "Tanimoto", "MolWt", "TPSA"))
    lines = [number for number, _ in kept]
    tanimoto = qvfp.Metric.Tanimoto()
    for query_line in QUERY_LINES:
        if query_line not in lines:
            continue
        q = lines.index(query_line)
        similarity = numpy.array(qvfp.Compare(fingerprints[q], batch, tanimoto))
        similarity[q] = -1.0  # not its own neighbour
        best = int(similarity.argmax())
        print("  %5d  %-34s %5d  %-34s %8.3f %7.2f %6.2f" % (
            query_line, _short(kept[q][1]), kept[best][0], _short(kept[best][1]), similarity[best],
            shown[q][0], shown[q][2]))


def _short(smiles, width=34):
    return smiles if len(smiles) <= width else smiles[: width - 3] + "..."


if __name__ == "__main__":
    main()
