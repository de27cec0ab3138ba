"""Reference values for metric_scipy_test.cpp from scipy.spatial.distance, numpy and RDKit.

Inputs are real molecules of rdkit-data's NCI set: Morgan fingerprints (binary, 2048 bits;
counted, folded to 64) and eight RDKit descriptors. The script writes the inputs and the
expected values, one record a line: kind, name, comma-separated values (repr precision).
Run as: metric_scipy_reference.py NCI_FILE OUTPUT_FILE
"""
import sys
import warnings

import numpy as np
from scipy.spatial import distance
from rdkit import Chem, DataStructs, RDLogger
from rdkit.Chem import Descriptors, rdFingerprintGenerator

RDLogger.DisableLog("rdApp.*")
warnings.simplefilter("ignore")  # kulsinski's deprecation notice

FP_MOLECULES = 60
DESC_MOLECULES = 200


def read_molecules(path, count):
    molecules = []
    with open(path) as handle:
        for line in handle:
            mol = Chem.MolFromSmiles(line.split()[0])
            if mol is not None and mol.GetNumAtoms() > 1:
                molecules.append(mol)
            if len(molecules) == count:
                break
    return molecules


def join(values):
    return ",".join(repr(float(v)) for v in np.ravel(values))


def main():
    nci, output = sys.argv[1], sys.argv[2]
    molecules = read_molecules(nci, DESC_MOLECULES)
    lines = []

    def expect(name, values):
        lines.append("expect\t%s\t%s" % (name, join(values)))

    # Binary fingerprints.
    binary_gen = rdFingerprintGenerator.GetMorganGenerator(radius=2, fpSize=2048)
    bitvects = [binary_gen.GetFingerprint(m) for m in molecules[:FP_MOLECULES]]
    bits = np.array([binary_gen.GetFingerprintAsNumPy(m) for m in molecules[:FP_MOLECULES]], dtype=bool)
    for i, row in enumerate(bits):
        lines.append("bits\t%d\t%s" % (i, ",".join(str(b) for b in np.flatnonzero(row))))
    for name in ["jaccard", "dice", "hamming", "russellrao", "kulsinski", "rogerstanimoto",
                 "sokalmichener", "sokalsneath"]:
        expect("bits." + name, distance.pdist(bits, name))
    real = bits.astype(float)
    for name in ["euclidean", "cityblock", "chebyshev", "canberra", "braycurtis"]:
        expect("bits." + name, distance.pdist(real, name))
    expect("bits.minkowski3", distance.pdist(real, "minkowski", p=3))
    expect("bits.cdist.jaccard", distance.cdist(bits[:10], bits, "jaccard"))
    expect("bits.tanimoto.rdkit", DataStructs.BulkTanimotoSimilarity(bitvects[0], bitvects))
    a, b = bits[0], bits
    both = (a & b).sum(1)
    expect("bits.tversky.3.7", both / (0.3 * (a & ~b).sum(1) + both + 0.7 * (~a & b).sum(1)))

    # Counted fingerprints, 64 bits so that the variance and matrix metrics stay small.
    count_gen = rdFingerprintGenerator.GetMorganGenerator(radius=2, fpSize=64)
    counts = np.array([count_gen.GetCountFingerprintAsNumPy(m) for m in molecules[:FP_MOLECULES]],
                      dtype=float)
    for i, row in enumerate(counts):
        nonzero = np.flatnonzero(row)
        lines.append("counts\t%d\t%s" % (i, ",".join("%d:%d" % (k, row[k]) for k in nonzero)))
    for name in ["euclidean", "cityblock", "chebyshev", "canberra", "braycurtis", "hamming"]:
        expect("counts." + name, distance.pdist(counts, name))
    weights = 0.5 + (np.arange(64) % 7) / 3.0
    variances = counts.var(axis=0, ddof=1) + 0.5
    inverse = np.linalg.inv(np.cov(counts, rowvar=False) + np.eye(64))
    expect("counts.weights", weights)
    expect("counts.variances", variances)
    expect("counts.inverse", inverse)
    expect("counts.minkowski3", distance.pdist(counts, "minkowski", p=3))
    expect("counts.wminkowski1.5", distance.pdist(counts, "minkowski", p=1.5, w=weights))
    expect("counts.seuclidean", distance.pdist(counts, "seuclidean", V=variances))
    expect("counts.mahalanobis", distance.pdist(counts, "mahalanobis", VI=inverse))
    expect("counts.jaccard", distance.pdist(counts > 0, "jaccard"))

    # Numeric descriptors, with some cells absent.
    functions = [Descriptors.MolWt, Descriptors.MolLogP, Descriptors.TPSA, Descriptors.NumHDonors,
                 Descriptors.NumHAcceptors, Descriptors.NumRotatableBonds, Descriptors.RingCount,
                 Descriptors.FractionCSP3]
    x = np.array([[f(m) for f in functions] for m in molecules], dtype=float)
    for i, row in enumerate(x):
        lines.append("desc\t%d\t%s" % (i, join(row)))
    for name in ["euclidean", "cityblock", "chebyshev", "canberra"]:
        expect("desc." + name, distance.pdist(x, name))
    expect("desc.minkowski3", distance.pdist(x, "minkowski", p=3))
    desc_weights = np.array([0.01, 1, 0.1, 1, 1, 0.5, 2, 3])
    expect("desc.weights", desc_weights)
    expect("desc.wminkowski2", distance.pdist(x, "minkowski", p=2, w=desc_weights))
    expect("desc.seuclidean", distance.pdist(x, "seuclidean", V=x.var(axis=0, ddof=1)))
    expect("desc.variances", x.var(axis=0, ddof=1))
    covariance = np.cov(x, rowvar=False)
    expect("desc.cov", covariance)
    expect("desc.pinv", np.linalg.pinv(covariance))
    expect("desc.mahalanobis", distance.pdist(x, "mahalanobis", VI=np.linalg.pinv(covariance)))
    expect("desc.eigh", np.linalg.eigh(covariance)[0])
    expect("desc.cdist.euclidean", distance.cdist(x[:20], x, "euclidean"))
    # scipy's braycurtis divides by sum |u + v|; ours by sum (|u| + |v|). logP can be negative,
    # so the expected values use our denominator (they agree wherever every value is >= 0).
    u, v = np.triu_indices(len(x), 1)
    expect("desc.braycurtis.own",
           np.abs(x[u] - x[v]).sum(1) / (np.abs(x[u]) + np.abs(x[v])).sum(1))
    expect("desc.braycurtis.nonnegative", distance.pdist(np.abs(x), "braycurtis"))
    # Absent cells: every 37th cell.
    mask = (np.arange(x.size) % 37 != 5).reshape(x.shape)
    masked = np.where(mask, x, np.nan)
    expect("desc.mask", mask.astype(float))
    expect("masked.mean", np.nanmean(masked, axis=0))
    expect("masked.var", np.nanvar(masked, axis=0, ddof=1))
    expect("masked.min", np.nanmin(masked, axis=0))
    expect("masked.max", np.nanmax(masked, axis=0))
    complete = mask.all(axis=1)
    expect("masked.cov", np.cov(x[complete], rowvar=False))
    present = mask[u] & mask[v]
    sq = np.where(present, (x[u] - x[v]) ** 2, 0.0).sum(1)
    expect("masked.ignore.euclidean", np.sqrt(x.shape[1] / present.sum(1) * sq))

    with open(output, "w") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
