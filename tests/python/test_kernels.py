"""Metrics, kernel records, descriptor batches and the PDist, CDist and Compare functions
from Python: the overload choice and its messages, the defaults, the interpreter lock, the
guard that keeps what a call without the lock reads from changing, and the numpy forms of
the qvfp package."""

import math
import re
import threading
import time

import numpy
import pytest

import _qvfp
import qvfp
from conftest import argument_message, overload_message

import _qvkernelprobe as probe  # noqa: E402  (after _qvfp: it uses _qvfp's records)


def library(message):
    return "^" + re.escape(message) + "$"


def spec(size_bits=128, counted=False):
    s = qvfp.FingerprintSpec()
    s.size_bits = size_bits
    s.value_type = 1 if counted else 0
    return s


def dense(bits, size_bits=128):
    fp = qvfp.QvFP(spec(size_bits))
    for bit in bits:
        fp.SetBit(bit)
    return fp


def dense_batch(rows, size_bits=128):
    batch = qvfp.QvFPBatch(spec(size_bits))
    for bits in rows:
        batch.Append(dense(bits, size_bits))
    return batch


def random_batch(rows, size_bits=256, seed=1):
    words = numpy.random.default_rng(seed).integers(0, 2**63, size=(rows, size_bits // 64),
                                                    dtype=numpy.uint64)
    batch = qvfp.QvFPBatch(spec(size_bits))
    for row in words:
        batch.Append(qvfp.QvFP(spec(size_bits), [int(w) for w in row]))
    return batch


def row_of(batch, index):
    return qvfp.QvFP(batch.Spec(), [int(w) for w in batch.ToNumpy()[index]])


def key_spec():
    s = qvfp.DescriptorSpec()
    s.value_type = 0  # integer keys
    return s


def key_row(pairs):
    keys = sorted(pairs)
    return qvfp.DescriptorSet.FromIntegerCounts(key_spec(), keys, [pairs[k] for k in keys])


def key_batch(rows):
    batch = qvfp.DescriptorBatch(key_spec())
    for row in rows:
        batch.Append(key_row(row))
    return batch


KEY_ROWS = [{1: 2, 5: 1}, {1: 1, 7: 3}, {2: 1}]


def set_vector(rows):
    vector = qvfp.DescriptorSetVector()
    for row in rows:
        vector.append(row)
    return vector


@pytest.fixture(scope="module")
def nci_rows():
    """RDKit-compatible descriptor rows of a few small molecules."""
    from trelvan import qvchem
    rows = []
    for smiles in ("CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "C1CCNCC1", "OC(=O)c1ccccc1",
                   "CCN(CC)CC", "Clc1ccc(Cl)cc1"):
        mol = qvchem.QvGraphMol()
        assert qvchem.QvSmilesToMol(mol, smiles)
        rows.append(qvfp.MakeRDKitDescriptors(mol))
    return rows


# ---------------------------------------------------------------------------------------
# Metrics

FACTORIES = [  # (factory, arguments, name code, type, space)
    ("Euclidean", (), 0, 0, 0), ("Manhattan", (), 1, 0, 0), ("Chebyshev", (), 2, 0, 0),
    ("Minkowski", (), 3, 0, 0), ("StandardizedEuclidean", ([1.0],), 4, 0, 0),
    ("Mahalanobis", ([1.0],), 5, 0, 0), ("Haversine", (), 6, 0, 0), ("Hamming", (), 7, 0, 1),
    ("Canberra", (), 8, 0, 1), ("BrayCurtis", (), 9, 0, 1), ("Jaccard", (), 10, 0, 2),
    ("Matching", (), 11, 0, 2), ("Dice", (), 12, 0, 2), ("Kulsinski", (), 13, 0, 2),
    ("RogersTanimoto", (), 14, 0, 2), ("RussellRao", (), 15, 0, 2),
    ("SokalMichener", (), 16, 0, 2), ("SokalSneath", (), 17, 0, 2), ("Tanimoto", (), 18, 1, 2),
    ("Tversky", (0.5, 0.5), 19, 1, 2),
]


@pytest.mark.parametrize("factory, args, name, kind, space", FACTORIES)
def test_metric_factories(factory, args, name, kind, space):
    metric = getattr(qvfp.Metric, factory)(*args)
    assert isinstance(metric, qvfp.Metric)
    assert (metric.Name(), metric.Type(), metric.Space()) == (name, kind, space)
    assert metric.Name() == getattr(qvfp, "MetricName_" + factory)


def test_euclidean_reports_its_defaults():
    m = qvfp.Metric.Euclidean()
    assert (m.P(), m.Alpha(), m.Beta(), m.Weights(), m.Variances(), m.InverseCovariance()) == (
        2.0, 1.0, 1.0, (), (), ())
    assert m.ValidateAsDistanceMetric() is None
    with pytest.raises(TypeError, match=argument_message("_NativeMetric_P", 1, "QvFP::Metric const *")):
        _qvfp._NativeMetric_P(qvfp.BatchKernelOptions())


MINKOWSKI_PROTOTYPES = ("QvFP::Metric::Minkowski(double)", "QvFP::Metric::Minkowski()",
                        "QvFP::Metric::Minkowski(double,std::vector< double,std::allocator< double > >)")


def test_minkowski_overloads():
    minkowski = _qvfp._NativeMetric_Minkowski
    assert (minkowski().P(), minkowski().Weights()) == (2.0, ())
    assert minkowski(3).P() == 3.0
    assert minkowski(1.5, (1, 2.5)).Weights() == (1.0, 2.5)
    assert minkowski(2.0, []).Weights() == ()
    assert minkowski(2.0, (w for w in (1.0, 2.0))).Weights() == (1.0, 2.0)
    with pytest.raises(TypeError, match=argument_message(
            "_NativeMetric_Minkowski", 2, "std::vector< double,std::allocator< double > >")):
        minkowski(2.0, None)
    for args in (("2",), (2.0, [1.0, "x"])):
        with pytest.raises(TypeError, match=overload_message("_NativeMetric_Minkowski",
                                                             *MINKOWSKI_PROTOTYPES)):
            minkowski(*args)
    with pytest.raises(TypeError) as failure:
        minkowski(1.0, [], 3)
    assert str(failure.value) == (
        "_NativeMetric_Minkowski expected at most 2 arguments, got 3\nAdditional information:\n"
        "Wrong number or type of arguments for overloaded function '_NativeMetric_Minkowski'.\n"
        "  Possible C/C++ prototypes are:\n" + "".join("    %s\n" % p for p in MINKOWSKI_PROTOTYPES))
    refused = [((p,), "Minkowski p must be greater than zero.") for p in (0.0, math.nan)]
    refused += [((p,), "Minkowski p must be finite.") for p in (math.inf, 1e308 * 10)]
    refused += [((2.0, [1.0, -0.5]), "Minkowski weights cannot be negative.")]
    refused += [((2.0, [1.0, w]), "Minkowski weights must be finite.")
                for w in (math.nan, math.inf, -math.inf)]
    for args, message in refused:
        for factory in (minkowski, qvfp.Metric.Minkowski):
            with pytest.raises(RuntimeError, match="^%s$" % re.escape(message)):
                factory(*args)


def test_tversky_and_the_validators():
    with pytest.raises(TypeError, match=re.escape("_NativeMetric_Tversky expected 2 arguments, got 1")):
        _qvfp._NativeMetric_Tversky(0.5)
    with pytest.raises(RuntimeError, match=library("Tversky alpha must be in [0.0, 1.0].")):
        qvfp.Metric.Tversky(1.5, 2.0)
    asymmetric = qvfp.Metric.Tversky(0.3, 0.7)
    assert not asymmetric.IsSymmetric()
    with pytest.raises(RuntimeError, match=library("Asymmetric metrics are not valid for pairwise distances.")):
        asymmetric.ValidateForPDist()
    symmetric = qvfp.Metric.Tversky(0.5, 0.5)
    assert symmetric.ValidateForPDist() is None
    with pytest.raises(RuntimeError, match=library("Similarity metrics are not valid distance metrics.")):
        symmetric.ValidateAsDistanceMetric()
    triangle = "Metrics that violate the triangle inequality are not valid distance metrics."
    for metric, message in ((qvfp.Metric.Dice(), triangle), (qvfp.Metric.Minkowski(0.5), triangle),
                            (qvfp.Metric.Kulsinski(),
                             "Metrics without zero self-distance are not valid distance metrics.")):
        with pytest.raises(RuntimeError, match=library(message)):
            metric.ValidateAsDistanceMetric()
    assert qvfp.Metric.StandardizedEuclidean([]).Variances() == ()
    with pytest.raises(TypeError, match=argument_message(
            "_NativeMetric_StandardizedEuclidean", 1, "std::vector< double,std::allocator< double > >")):
        qvfp.Metric.StandardizedEuclidean(5)
    assert qvfp.Metric.Mahalanobis([1, 2, 3, 4]).InverseCovariance() == (1.0, 2.0, 3.0, 4.0)
    with pytest.raises(AttributeError, match="No constructor defined"):
        qvfp.Metric()


# ---------------------------------------------------------------------------------------
# Kernel records

def test_kernel_options():
    options = qvfp.BatchKernelOptions()
    assert (options.num_threads, options.chunk_size) == (0, 256)
    options.chunk_size = 0
    options.num_threads = 2**31
    assert (options.num_threads, options.chunk_size) == (2147483648, 0)
    options.num_threads = 2**64 - 1
    assert options.num_threads == 18446744073709551615
    options.num_threads = True
    assert options.num_threads == 1
    message = argument_message("BatchKernelOptions_num_threads_set", 2, "std::size_t")
    with pytest.raises(OverflowError, match=message):
        options.num_threads = -1
    with pytest.raises(TypeError, match=message):
        options.num_threads = 2.0
    with pytest.raises(TypeError, match=re.escape("expected 2 arguments, got 1")):
        _qvfp.BatchKernelOptions_num_threads_set(options)


def test_result_records():
    statistics = qvfp.DescriptorColumnStatistics()
    assert [len(getattr(statistics, f)) for f in ("names", "mean", "variance", "minimum", "maximum",
                                                  "present_count")] == [0] * 6
    with pytest.raises(TypeError, match=argument_message(
            "DescriptorColumnStatistics_mean_set", 2, "std::vector< double,std::allocator< double > > *")):
        statistics.mean = [1.0, 2.0]
    values = qvfp.DoubleVector([1.0, 2.0])
    statistics.mean = values
    values.append(3.0)
    assert list(statistics.mean) == [1.0, 2.0]
    covariance = qvfp.DescriptorCovariance()
    covariance.matrix.append(4.5)
    assert list(covariance.matrix) == [4.5]
    with pytest.raises(OverflowError, match=argument_message(
            "DescriptorCovariance_row_count_set", 2, "std::uint64_t")):
        covariance.row_count = 2**64
    with pytest.raises(TypeError, match=argument_message(
            "DescriptorCovariance_row_count_set", 1, "QvFP::DescriptorCovariance *")):
        _qvfp.DescriptorCovariance_row_count_set(qvfp.BatchKernelOptions(), 1)
    inverse = qvfp.DescriptorInverseCovariance()
    assert (len(inverse.matrix), inverse.row_count, inverse.rank) == (0, 0, 0)
    matrix = qvfp.DescriptorNumericMatrix()
    assert (matrix.rows, matrix.columns) == (0, 0)


def test_numeric_options_only_from_outside_the_module():
    assert not hasattr(_qvfp, "new_DescriptorNumericOptions")
    options = probe.MakeNumericOptions(qvfp.DescriptorSelection.Names(["a"]), 0)
    assert isinstance(options, qvfp.DescriptorNumericOptions)
    options.missing = 7
    assert options.missing == 7
    message = argument_message("DescriptorNumericOptions_missing_set", 2, "QvFP::DescriptorMissingPolicy")
    with pytest.raises(OverflowError, match=message):
        options.missing = 2**31
    with pytest.raises(TypeError, match=message):
        options.missing = "x"
    with pytest.raises(TypeError, match=argument_message(
            "DescriptorNumericOptions_columns_set", 2, "QvFP::DescriptorSelection *")):
        options.columns = None


# ---------------------------------------------------------------------------------------
# Descriptor batches

SETS = "std::vector< ::QvFP::DescriptorSet,std::allocator< ::QvFP::DescriptorSet > > const &"


def test_descriptor_batch_construction():
    assert qvfp.DescriptorBatch().Size() == 0
    with pytest.raises(TypeError, match=overload_message(
            "new__NativeDescriptorBatch", "QvFP::DescriptorBatch::DescriptorBatch()",
            "QvFP::DescriptorBatch::DescriptorBatch(QvFP::DescriptorSpec)")):
        _qvfp.new__NativeDescriptorBatch(None)
    rows = [key_row(r) for r in KEY_ROWS]
    with pytest.raises(TypeError, match=argument_message(
            "_NativeDescriptorBatch_FromDescriptorSets", 1, SETS)):
        qvfp.DescriptorBatch.FromDescriptorSets(rows)
    with pytest.raises(TypeError, match=argument_message(
            "_NativeDescriptorBatch_FromDescriptorSets", 1, SETS, null=True)):
        qvfp.DescriptorBatch.FromDescriptorSets(None)
    batch = qvfp.DescriptorBatch.FromDescriptorSets(set_vector(rows))
    assert batch == key_batch(KEY_ROWS)
    assert qvfp.DescriptorBatch.FromDescriptorSets(qvfp.DescriptorSetVector()).Size() == 0


def test_key_count_batch_storage():
    batch = key_batch(KEY_ROWS)
    assert (batch.Size(), batch.EntryCount(), batch.RowOffsets()) == (3, 5, (0, 2, 4, 5))
    assert (batch.IntegerKeys(), batch.Counts()) == ((1, 5, 1, 7, 2), (2, 1, 1, 3, 1))
    assert batch.RowOffset(3) == 5
    with pytest.raises(RuntimeError, match=library("Descriptor batch row offset index is out of range.")):
        batch.RowOffset(4)
    with pytest.raises(OverflowError, match=argument_message(
            "_NativeDescriptorBatch_RowOffset", 2, "std::size_t")):
        batch.RowOffset(-1)
    with pytest.raises(RuntimeError, match=library("Descriptor batch row index is out of range.")):
        batch.RowEntryCount(3)
    with pytest.raises(TypeError, match=re.escape("expected 2 arguments, got 1")):
        _qvfp._NativeDescriptorBatch_FloatColumn(batch)
    before = batch.RowOffsetDataAddress()
    batch.Append(key_row({9: 4}))
    assert batch.RowOffsets()[-1] == 6
    assert batch.RowOffsetDataAddress() != 0 and before != 0
    keys, counts, offsets = batch.ToNumpy()
    assert keys.tolist() == [1, 5, 1, 7, 2, 9] and counts.tolist() == [2, 1, 1, 3, 1, 4]
    assert offsets.tolist() == [0, 2, 4, 5, 6]
    assert batch.FloatKeyData() is None and batch.FloatKeyDataAddress() == 0


def test_schema_backed_batches(nci_rows):
    rows = nci_rows[:4]
    batch = qvfp.DescriptorBatch.FromDescriptorSets(set_vector(rows))
    assert batch.Size() == 4 and batch.Schema().Size() == rows[0].Schema().Size()
    weights = batch.FloatColumn("MolWt")
    assert weights == tuple(r.Float("MolWt") for r in rows)
    ring_counts = batch.IntColumn("RingCount")
    assert all(isinstance(v, int) for v in ring_counts)
    assert batch.ColumnValidity("MolWt") == (1, 1, 1, 1)
    with pytest.raises(RuntimeError, match=library("Schema-backed descriptor batches do not expose legacy CSR storage.")):
        batch.CountData()
    with pytest.raises(RuntimeError, match=library("Descriptor column kind does not match requested type.")):
        batch.FloatColumn("RingCount")
    with pytest.raises(TypeError, match=argument_message(
            "_NativeDescriptorBatch_Subset", 2, "QvFP::DescriptorSelection const &", null=True)):
        batch.Subset(None)
    values, validity = batch.ToNumpy()
    assert values.shape == validity.shape and values.shape[0] == 4
    selection = qvfp.DescriptorSelection.Names(["MolWt", "TPSA"])
    picked, present = batch.ToNumpy(selection)
    assert picked[:, 0].tolist() == list(weights) and present.all()
    values[0, 0] = -1.0  # a copy
    assert batch.FloatColumn("MolWt")[0] == weights[0]


# ---------------------------------------------------------------------------------------
# The dispatchers

PDIST_PROTOTYPES = [
    "QvFP::PDist(QvFP::DescriptorBatch const &,QvFP::Metric const &,QvFP::DescriptorNumericOptions const &,QvFP::BatchKernelOptions const &)",
    "QvFP::PDist(QvFP::DescriptorBatch const &,QvFP::Metric const &,QvFP::DescriptorNumericOptions const &)",
    "QvFP::PDist(QvFP::QvFPBatch const &,QvFP::Metric const &,QvFP::BatchKernelOptions const &)",
    "QvFP::PDist(QvFP::QvFPBatch const &,QvFP::Metric const &)",
    "QvFP::PDist(QvFP::QvFPCountBatch const &,QvFP::Metric const &,QvFP::BatchKernelOptions const &)",
    "QvFP::PDist(QvFP::QvFPCountBatch const &,QvFP::Metric const &)",
    "QvFP::PDist(QvFP::QvFPSparseBatch const &,QvFP::Metric const &,QvFP::BatchKernelOptions const &)",
    "QvFP::PDist(QvFP::QvFPSparseBatch const &,QvFP::Metric const &)",
    "QvFP::PDist(QvFP::DescriptorBatch const &,QvFP::Metric const &,QvFP::DescriptorComparisonMode,QvFP::BatchKernelOptions const &)",
    "QvFP::PDist(QvFP::DescriptorBatch const &,QvFP::Metric const &,QvFP::DescriptorComparisonMode)",
    "QvFP::PDist(QvFP::DescriptorBatch const &,QvFP::Metric const &)",
]


def into_prototypes(name, tail):
    """The Into and IntoAddress prototypes follow from the tuple forms: the output goes
    before the kernel options."""
    lines = []
    for p in PDIST_PROTOTYPES:
        body = p[len("QvFP::PDist("):-1].split(",")
        if name.endswith("Address") and "QvFP::DescriptorNumericOptions const &" in body:
            continue
        if body[-1] == "QvFP::BatchKernelOptions const &":
            args = body[:-1] + tail + body[-1:]
        elif body == ["QvFP::DescriptorBatch const &", "QvFP::Metric const &"]:
            continue
        else:
            args = body + tail
        lines.append("QvFP::%s(%s)" % (name, ",".join(args)))
    return lines


PDIST_INTO = into_prototypes("PDistInto", ["double *", "std::size_t"])
PDIST_ADDRESS = into_prototypes("PDistIntoAddress", ["std::uint64_t", "std::size_t"])
CDIST = [p.replace("QvFP::PDist(", "QvFP::CDist(").replace(
    "(QvFP::DescriptorBatch const &,", "(QvFP::DescriptorBatch const &,QvFP::DescriptorBatch const &,")
    for p in PDIST_PROTOTYPES]
CDIST = [re.sub(r"\((QvFP::QvFP\w*Batch const &),", r"(\1,\1,", p) for p in CDIST]


def test_pdist_family_messages():
    m = qvfp.Metric.Tanimoto()
    cases = [("PDist", PDIST_PROTOTYPES, 4), ("PDistInto", PDIST_INTO, 6),
             ("PDistIntoAddress", PDIST_ADDRESS, 6), ("CDist", CDIST, 5)]
    for name, prototypes, largest in cases:
        function = getattr(_qvfp, name)
        text = overload_message(name, *prototypes)
        for args in ((), (m,), (m, m), (dense_batch([]), m, 1.0)):
            with pytest.raises(TypeError, match=text):
                function(*args)
        with pytest.raises(TypeError) as failure:
            function(*([m] * (largest + 1)))
        assert str(failure.value).startswith(
            "%s expected at most %d arguments, got %d\nAdditional information:\n"
            "Wrong number or type of arguments for overloaded function '%s'." % (
                name, largest, largest + 1, name))


def test_compare_family_messages():
    m = qvfp.Metric.Tanimoto()
    for name, largest in (("Compare", 5), ("CompareInto", 7), ("CompareIntoAddress", 7),
                          ("CDistInto", 7), ("CDistIntoAddress", 7)):
        function = getattr(_qvfp, name)
        with pytest.raises(TypeError) as failure:
            function(m, m)
        message = str(failure.value)
        assert message.startswith("Wrong number or type of arguments for overloaded function '%s'." % name)
        lines = message.split("\n")[2:-1]
        assert len(lines) == {"Compare": 14, "CDistInto": 10}.get(name, 8)
        with pytest.raises(TypeError) as failure:
            function(*([m] * (largest + 1)))
        assert str(failure.value) == "%s expected at most %d arguments, got %d\nAdditional information:\n%s" % (
            name, largest, largest + 1, message)
    with pytest.raises(TypeError) as failure:
        _qvfp.Compare()
    assert str(failure.value).split("\n")[2:4] == [
        "    QvFP::Compare(QvFP::QvFP const &,QvFP::QvFP const &,QvFP::Metric const &)",
        "    QvFP::Compare(QvFP::QvFPCount const &,QvFP::QvFPCount const &,QvFP::Metric const &)"]
    assert str(failure.value).split("\n")[-2] == (
        "    QvFP::Compare(QvFP::QvFP const &,QvFP::QvFPBatch const &,QvFP::Metric const &)")


def test_pairwise_layout_and_empty_batches():
    m = qvfp.Metric.Jaccard()
    rows = [[0, 1], [1, 2], [5], []]
    batch = dense_batch(rows)
    values = qvfp.PDist(batch, m)
    n = len(rows)
    for i in range(n):
        for j in range(i + 1, n):
            expected = qvfp.Compare(dense(rows[i]), dense(rows[j]), m)
            assert values[i * n - i * (i + 1) // 2 + (j - i - 1)] == expected
    for size in (0, 1):
        assert qvfp.PDist(dense_batch(rows[:size]), m) == ()
        assert _qvfp.PDistInto(dense_batch(rows[:size]), m, None, 0) is None
        assert _qvfp.PDistIntoAddress(dense_batch(rows[:size]), m, 0, 0) is None
    with pytest.raises(RuntimeError, match=library("Output pointer cannot be null for non-empty comparison output.")):
        _qvfp.PDistIntoAddress(batch, m, 0, 6)
    with pytest.raises(RuntimeError, match=library("Output pointer cannot be null for non-empty comparison output.")):
        _qvfp.PDistInto(batch, m, None, 6)
    for length in (5, 7):
        with pytest.raises(RuntimeError, match=library("Output length does not match requested comparison shape.")):
            _qvfp.PDistIntoAddress(batch, m, 0, length)
    for address in (-1, 2**64):
        with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'PDistIntoAddress'"):
            _qvfp.PDistIntoAddress(batch, m, address, 6)
    first, second = dense_batch(rows[:2]), dense_batch(rows[1:4])
    cross = qvfp.CDist(first, second, m)
    assert len(cross) == 6 and cross[3] == qvfp.Compare(dense(rows[1]), dense(rows[1]), m)
    other = dense_batch([[1]], size_bits=64)
    assert qvfp.CDist(dense_batch([]), other, m) == ()
    assert qvfp.Compare(dense(rows[0]), qvfp.QvFPBatch(spec(64)), m) == ()
    with pytest.raises(RuntimeError, match=library("Fingerprint specification must match batch specification.")):
        qvfp.Compare(dense(rows[0]), other, m)


def test_descriptor_rows_modes_and_defaults():
    batch = key_batch(KEY_ROWS)
    query = key_row(KEY_ROWS[0])
    m = qvfp.Metric.Tanimoto()
    default = qvfp.Compare(query, batch, m)
    assert default == qvfp.Compare(query, batch, m, qvfp.DescriptorComparisonMode_CountOverlap)
    assert default == qvfp.Compare(query, batch, m, 7)
    assert qvfp.Compare(query, batch, m, True) == qvfp.Compare(query, batch, m, 1)
    assert qvfp.PDist(batch, m) == qvfp.PDist(batch, m, 0)
    pair = qvfp.Compare(query, key_row(KEY_ROWS[1]), m)
    assert pair == default[1] == qvfp.Compare(query, key_row(KEY_ROWS[1]), m, 0)
    # count overlap of {1: 2, 5: 1} and {1: 1, 7: 3}: min-sum 1 over max-sum 6
    assert pair == pytest.approx(1 / 6)
    for mode in (1.0, 2**31, -2**31 - 1, None):
        with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'Compare'"):
            qvfp.Compare(query, batch, m, mode)
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'PDist'"):
        qvfp.PDist(batch, m, None)
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'CDist'"):
        qvfp.CDist(batch, batch, m, qvfp.BatchKernelOptions())
    empty_other = qvfp.DescriptorBatch(qvfp.DescriptorSpec())
    assert qvfp.Compare(query, empty_other, m) == ()
    destroyed = qvfp.DescriptorBatch()
    _qvfp.delete__NativeDescriptorBatch(destroyed)  # leaves a wrapped null
    with pytest.raises(TypeError, match=argument_message(
            "PDist", 1, "QvFP::DescriptorBatch const &", null=True)):
        _qvfp.PDist(destroyed, m)


# 800 rows make calls of milliseconds, long enough for helper threads to start.
@pytest.mark.parametrize("threads, chunk, rows", [(1, 1, 60), (2, 256, 60), (8, 10**6, 60),
                                                  (0, 0, 60), (0, 256, 800), (3, 17, 800)])
def test_results_do_not_depend_on_threads_or_chunks(threads, chunk, rows):
    batch = random_batch(rows, 2048 if rows > 60 else 256)
    options = qvfp.BatchKernelOptions()
    options.num_threads, options.chunk_size = threads, chunk
    m = qvfp.Metric.Tanimoto()
    reference = qvfp.PDist(batch, m)
    assert qvfp.PDist(batch, m, options) == reference
    query = row_of(batch, 7)
    assert qvfp.Compare(query, batch, m, options) == qvfp.Compare(query, batch, m)
    assert qvfp.CDist(batch, batch, m, options) == qvfp.CDist(batch, batch, m)
    keys = key_batch(KEY_ROWS * 20)
    assert qvfp.PDist(keys, m, 0, options) == qvfp.PDist(keys, m)


def test_numeric_descriptor_forms(nci_rows):
    batch = qvfp.DescriptorBatch.FromDescriptorSets(set_vector(nci_rows[:6]))
    selection = qvfp.DescriptorSelection.Names(["MolWt", "TPSA", "MolLogP"])
    options = probe.MakeNumericOptions(selection, 0)
    values, _ = batch.ToNumpy(selection)
    from_numpy = [float(numpy.linalg.norm(values[i] - values[j]))
                  for i in range(6) for j in range(i + 1, 6)]
    m = qvfp.Metric.Euclidean()
    assert qvfp.PDist(batch, m, options) == pytest.approx(from_numpy, rel=1e-12)
    cross = qvfp.CDist(batch, batch, m, options)
    assert cross[1] == pytest.approx(from_numpy[0], rel=1e-12)
    out = numpy.zeros(15)
    assert _qvfp.PDistInto(batch, m, options, probe.DoublePointer(out.ctypes.data), 15) is None
    assert out.tolist() == pytest.approx(from_numpy, rel=1e-12)


# ---------------------------------------------------------------------------------------
# Outputs: double * objects, addresses and numpy arrays

def test_double_pointer_outputs_refuse_read_only_keys():
    s = qvfp.DescriptorSpec()
    s.value_type = 1  # float keys
    row = qvfp.DescriptorSet.FromFloatCounts(s, [0.5, 1.5, 2.5], [1, 1, 1])
    keys = row.FloatKeyData()
    batch = dense_batch([[1], [2], [3]])
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'PDistInto'"):
        _qvfp.PDistInto(batch, qvfp.Metric.Tanimoto(), keys, 3)
    assert row.FloatKeys() == (0.5, 1.5, 2.5)
    out = numpy.full(3, -1.0)
    _qvfp.PDistInto(batch, qvfp.Metric.Tanimoto(), probe.DoublePointer(out.ctypes.data), 3)
    assert out.tolist() == [0.0, 0.0, 0.0]


def test_numpy_outputs_of_the_address_forms():
    batch = random_batch(30)
    m = qvfp.Metric.Tanimoto()
    expected = qvfp.PDist(batch, m)
    out = numpy.zeros(435)
    assert qvfp.PDistIntoAddress(batch, m, out) is None
    assert out.tolist() == list(expected)
    again = numpy.zeros(435)
    qvfp.PDistIntoAddress(batch, m, memoryview(again), 435, qvfp.BatchKernelOptions())
    assert again.tolist() == list(expected)
    query = row_of(batch, 3)
    scores = numpy.zeros(30)
    qvfp.CompareIntoAddress(query, batch, m, scores)
    assert scores.tolist() == list(qvfp.Compare(query, batch, m)) and scores[3] == 1.0
    grid = numpy.zeros((30, 30))
    qvfp.CDistIntoAddress(batch, batch, m, grid)
    assert grid.ravel().tolist() == list(qvfp.CDist(batch, batch, m))
    keys = key_batch(KEY_ROWS)
    modes = numpy.zeros(3)
    qvfp.CompareIntoAddress(key_row(KEY_ROWS[0]), keys, m, 0, modes)
    assert modes.tolist() == list(qvfp.Compare(key_row(KEY_ROWS[0]), keys, m))
    read_only = numpy.zeros(30)
    read_only.flags.writeable = False
    bad = [(numpy.zeros(30, dtype=numpy.float32), TypeError), (numpy.zeros(30, dtype=numpy.int64), TypeError),
           (numpy.zeros(29), ValueError), (numpy.zeros(60)[::2], ValueError), (read_only, ValueError),
           (bytes(240), TypeError), (numpy.zeros((30, 2))[:, 0], ValueError)]
    for buffer, error in bad:
        before = numpy.array(buffer, copy=True)
        with pytest.raises(error):
            qvfp.CompareIntoAddress(query, batch, m, buffer)
        assert numpy.array_equal(numpy.asarray(buffer), before)
    with pytest.raises(ValueError):
        qvfp.CompareIntoAddress(query, batch, m, numpy.zeros(30), 29)
    assert qvfp.CompareIntoAddress(query, qvfp.QvFPBatch(batch.Spec()), m, numpy.zeros(0)) is None


# ---------------------------------------------------------------------------------------
# The interpreter lock and values in use

def longest_stall(call):
    """The longest a counting Python thread waited between two steps while call() ran, as a
    share of the call's time: near 1 when the call held the interpreter lock throughout."""
    stop = threading.Event()
    state = {"ticks": 0, "gap": 0.0}

    def count():
        last = time.perf_counter()
        while not stop.is_set():
            now = time.perf_counter()
            state["gap"] = max(state["gap"], now - last)
            state["ticks"] += 1
            last = now

    thread = threading.Thread(target=count)
    thread.start()
    time.sleep(0.02)
    state["gap"] = 0.0
    ticks = state["ticks"]
    began = time.perf_counter()
    call()
    seconds = time.perf_counter() - began
    stop.set()
    thread.join()
    assert state["ticks"] > ticks
    return state["gap"] / seconds


@pytest.fixture(scope="module")
def large_batch():
    return random_batch(10000, size_bits=2048, seed=3)


def test_lock_released_except_by_the_double_pointer_forms(large_batch):
    m = qvfp.Metric.Tanimoto()
    n = large_batch.Size()
    out = numpy.zeros(n * (n - 1) // 2)
    assert longest_stall(lambda: _qvfp.PDistIntoAddress(large_batch, m, out.ctypes.data, out.size)) < 0.5
    pointer = probe.DoublePointer(out.ctypes.data)
    # The counter can tick while the call starts and ends, more so on a loaded machine.
    assert longest_stall(lambda: _qvfp.PDistInto(large_batch, m, pointer, out.size)) > 0.7


def test_the_output_buffer_is_held_for_the_call(large_batch):
    n = large_batch.Size()
    out = numpy.zeros(n * (n - 1) // 2)
    started, errors = threading.Event(), []

    def resize():
        started.wait()
        time.sleep(0.005)
        try:
            out.resize(10)
        except (ValueError, BufferError) as error:
            errors.append(error)

    thread = threading.Thread(target=resize)
    thread.start()
    started.set()
    qvfp.PDistIntoAddress(large_batch, qvfp.Metric.Tanimoto(), out)
    thread.join()
    assert errors and out.size == n * (n - 1) // 2
    out.resize(10)  # free again once the call is over


def test_values_read_without_the_lock_cannot_change(large_batch):
    m = qvfp.Metric.Tanimoto()
    n = large_batch.Size()
    out = numpy.zeros(n * (n - 1) // 2)
    started = threading.Event()
    outcome = []

    def append():
        started.wait()
        time.sleep(0.005)
        try:
            large_batch.Append(qvfp.QvFP(large_batch.Spec()))
            outcome.append("appended")
        except RuntimeError as error:
            outcome.append(str(error))

    thread = threading.Thread(target=append)
    thread.start()
    started.set()
    qvfp.PDistIntoAddress(large_batch, m, out)
    thread.join()
    assert outcome and "in use" in outcome[0], outcome
    assert large_batch.Size() == n
    rows = key_batch(KEY_ROWS * 3000)
    options = qvfp.BatchKernelOptions()
    failures = []

    def change_options():
        time.sleep(0.002)
        try:
            options.num_threads = 3
        except RuntimeError as error:
            failures.append(error)
        try:
            rows.Append(key_row({1: 1}))
        except RuntimeError as error:
            failures.append(error)

    thread = threading.Thread(target=change_options)
    thread.start()
    qvfp.PDist(rows, m, 0, options)
    thread.join()
    assert len(failures) == 2 or options.num_threads == 3
