"""The batch kernels against independent software on rdkit-data's NCI molecules: Morgan
radius-2, 2048-bit fingerprints compared by Compare, PDist and CDist against RDKit 2022.09
(BulkTanimotoSimilarity, TverskySimilarity, Tanimoto of sparse count vectors) and scipy 1.10
(pdist, cdist, squareform on the same bits), and the descriptor comparison modes on RDKit's own
unfolded Morgan counts.

Both sides always see the same bits: RDKit's bit vectors are filled from ours, so these
checks test the metrics, the layouts and the operand order, not the fingerprints. Known
differences, each explained where it is checked:
- counted fingerprints meet the set metrics as the sets of their nonzero indices, so counted
  Tanimoto is the Jaccard similarity of those sets, not RDKit's sum-of-minima Tanimoto of
  UIntSparseIntVect; the count-aware form is the CountOverlap mode of descriptor rows, which
  equals RDKit's on unfolded Morgan counts;
- 0/0 (two empty fingerprints) is 0.0 here as in scipy's jaccard; NCI has no empty rows.
With -s each check prints its largest difference and its share of exact matches.
"""

import numpy
import pytest

import qvfp

DataStructs = pytest.importorskip("rdkit.DataStructs")
distance = pytest.importorskip("scipy.spatial.distance")
from rdkit.Chem import AllChem  # noqa: E402

SUBSET = 400  # rows of the pairwise checks: 79,800 pairs


def agreement(label, ours, theirs, tolerance):
    ours, theirs = numpy.asarray(ours, dtype=float), numpy.asarray(theirs, dtype=float)
    assert ours.shape == theirs.shape, label
    difference = numpy.abs(ours - theirs)
    largest = float(difference.max()) if difference.size else 0.0
    exact = float(numpy.mean(ours == theirs)) if difference.size else 1.0
    print("%-38s %7d values, largest difference %.3g, exact %.1f%%" % (
        label, ours.size, largest, 100 * exact))
    assert largest <= tolerance, label


@pytest.fixture(scope="module")
def fingerprints(nci_pairs):
    generator = qvfp.MorganGenerator(qvfp.MorganOptions())
    rows = [generator.Fingerprint(mol) for _, mol, _ in nci_pairs]
    batch = qvfp.QvFPBatch(rows[0].Spec())
    for fp in rows:
        batch.Append(fp)
    bits = numpy.unpackbits(batch.ToNumpy().view(numpy.uint8), axis=1, bitorder="little")
    vectors = []
    for on_bits in (numpy.flatnonzero(row) for row in bits):
        vector = DataStructs.ExplicitBitVect(2048)
        vector.SetBitsFromList([int(b) for b in on_bits])
        vectors.append(vector)
    return rows, batch, bits.astype(bool), vectors


def subset(rows, count):
    batch = qvfp.QvFPBatch(rows[0].Spec())
    for fp in rows[:count]:
        batch.Append(fp)
    return batch


QUERIES = range(0, 4800, 240)


def test_tanimoto_and_tversky_against_rdkit(fingerprints):
    rows, batch, _, vectors = fingerprints
    tanimoto, tversky = qvfp.Metric.Tanimoto(), qvfp.Metric.Tversky(0.3, 0.7)
    ours, theirs, ours_t, theirs_t = [], [], [], []
    for q in QUERIES:
        ours.extend(qvfp.Compare(rows[q], batch, tanimoto))
        theirs.extend(DataStructs.BulkTanimotoSimilarity(vectors[q], vectors))
        ours_t.extend(qvfp.Compare(rows[q], batch, tversky))
        # The query is the first operand of both: alpha weighs the query's own bits.
        theirs_t.extend(DataStructs.BulkTverskySimilarity(vectors[q], vectors, 0.3, 0.7))
    agreement("Tanimoto / BulkTanimotoSimilarity", ours, theirs, 1e-15)
    agreement("Tversky(0.3, 0.7) / TverskySimilarity", ours_t, theirs_t, 1e-15)
    swapped = [DataStructs.TverskySimilarity(vectors[j], vectors[QUERIES[1]], 0.3, 0.7)
               for j in range(len(vectors))]
    assert numpy.abs(numpy.array(ours_t[len(vectors):2 * len(vectors)]) - swapped).max() > 0.01


BOOLEAN = [  # (our metric, scipy's name, ours scaled to scipy's convention)
    ("Jaccard", "jaccard", 1.0), ("Dice", "dice", 1.0), ("Matching", "matching", 1.0),
    ("Kulsinski", "kulsinski", 1.0), ("RogersTanimoto", "rogerstanimoto", 1.0),
    ("RussellRao", "russellrao", 1.0), ("SokalMichener", "sokalmichener", 1.0),
    ("SokalSneath", "sokalsneath", 1.0),
    ("Hamming", "hamming", 1.0),
]


@pytest.mark.parametrize("ours, scipy_name, scale", BOOLEAN)
def test_boolean_metrics_against_scipy(fingerprints, ours, scipy_name, scale):
    rows, _, bits, _ = fingerprints
    metric = getattr(qvfp.Metric, ours)()
    pairs = numpy.array(qvfp.PDist(subset(rows, SUBSET), metric)) * scale
    agreement("PDist %s / pdist %s" % (ours, scipy_name), pairs,
              distance.pdist(bits[:SUBSET], scipy_name), 1e-12)


def test_condensed_and_cross_layouts_against_scipy(fingerprints):
    rows, _, bits, _ = fingerprints
    jaccard = qvfp.Metric.Jaccard()
    condensed = numpy.array(qvfp.PDist(subset(rows, 300), jaccard))
    square = distance.squareform(condensed)
    assert numpy.array_equal(distance.squareform(square), condensed)
    assert numpy.array_equal(square, distance.squareform(distance.pdist(bits[:300], "jaccard")))
    first = subset(rows[100:], 120)
    second = subset(rows[1000:], 70)
    cross = qvfp.CDist(first, second, jaccard)
    agreement("CDist Jaccard / cdist().ravel()", cross,
              distance.cdist(bits[100:220], bits[1000:1070], "jaccard").ravel(), 1e-15)
    asymmetric = qvfp.Metric.Tversky(0.2, 0.8)
    expected = [DataStructs.TverskySimilarity(fingerprints[3][100 + i], fingerprints[3][1000 + j], 0.2, 0.8)
                for i in range(120) for j in range(70)]
    agreement("CDist Tversky(0.2, 0.8) / TverskySimilarity", qvfp.CDist(first, second, asymmetric),
              expected, 1e-15)


def test_counted_tanimoto_against_rdkit(nci_pairs):
    options = qvfp.MorganOptions()
    rows = [qvfp.MakeMorganCountFingerprint(mol, options) for _, mol, _ in nci_pairs[:SUBSET]]
    batch = qvfp.QvFPCountBatch(rows[0].Spec())
    for fp in rows:
        batch.Append(fp)
    vectors = []
    for fp in rows:
        vector = DataStructs.UIntSparseIntVect(2048)
        for index, count in zip(fp.Indices(), fp.Counts()):
            vector[index] = count
        vectors.append(vector)
    tanimoto = qvfp.Metric.Tanimoto()
    ours, theirs, presence = [], [], []
    for q in range(0, SUBSET, 20):
        ours.extend(qvfp.Compare(rows[q], batch, tanimoto))
        theirs.extend(DataStructs.BulkTanimotoSimilarity(vectors[q], vectors))
        a = set(rows[q].Indices())
        presence.extend(len(a & set(fp.Indices())) / len(a | set(fp.Indices())) for fp in rows)
    agreement("counted Tanimoto / Jaccard of indices", ours, presence, 1e-15)
    ours, theirs = numpy.array(ours), numpy.array(theirs)
    print("%-38s %7d values, largest difference %.3g, exact %.1f%% (another definition)" % (
        "counted Tanimoto / UIntSparseIntVect", ours.size, numpy.abs(ours - theirs).max(),
        100 * numpy.mean(ours == theirs)))


def test_descriptor_comparison_modes_against_rdkit(nci_pairs):
    spec = qvfp.DescriptorSpec()
    spec.value_type = 0  # integer keys
    sparse, rows, key_sets, pair_sets = [], [], [], []
    for _, _, reference in nci_pairs[:300]:
        fp = AllChem.GetMorganFingerprint(reference, 2)
        elements = sorted(fp.GetNonzeroElements().items())
        sparse.append(fp)
        rows.append(qvfp.DescriptorSet.FromIntegerCounts(spec, [k for k, _ in elements],
                                                         [c for _, c in elements]))
        key_sets.append({k for k, _ in elements})
        pair_sets.append(set(elements))
    batch = qvfp.DescriptorBatch(spec)
    for row in rows:
        batch.Append(row)
    tanimoto = qvfp.Metric.Tanimoto()
    overlap, rdkit, presence, presence_ref, exact, exact_ref = [], [], [], [], [], []

    def jaccard(a, b):
        return len(a & b) / len(a | b)

    for q in range(0, 300, 15):
        overlap.extend(qvfp.Compare(rows[q], batch, tanimoto))
        rdkit.extend(DataStructs.BulkTanimotoSimilarity(sparse[q], sparse))
        presence.extend(qvfp.Compare(rows[q], batch, tanimoto, qvfp.DescriptorComparisonMode_Presence))
        presence_ref.extend(jaccard(key_sets[q], s) for s in key_sets)
        exact.extend(qvfp.Compare(rows[q], batch, tanimoto, qvfp.DescriptorComparisonMode_ExactCount))
        exact_ref.extend(jaccard(pair_sets[q], s) for s in pair_sets)
    agreement("CountOverlap / TanimotoSimilarity", overlap, rdkit, 1e-15)
    agreement("Presence / Jaccard of key sets", presence, presence_ref, 1e-15)
    agreement("ExactCount / Jaccard of (key, count)", exact, exact_ref, 1e-15)
    condensed = qvfp.PDist(batch, tanimoto)
    assert condensed[0] == overlap[1] and condensed[298] == overlap[299]
