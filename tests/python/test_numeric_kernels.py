"""Distances and statistics of numeric matrices given by address, from Python, against
scipy 1.10 and numpy on RDKit 2022.09's descriptor matrix of rdkit-data's NCI molecules (NaN
read as a missing value). Known differences are explained where they are checked; with -s each
check prints its largest relative difference."""

import math
import re
import threading
import time

import numpy
import pytest

import _qvfp
import qvfp
from conftest import NCI_FILE, argument_message

distance = pytest.importorskip("scipy.spatial.distance")

MOLECULES = 300


def library(message):
    return "^" + re.escape(message) + "$"


def agreement(label, ours, theirs, tolerance):
    ours, theirs = numpy.asarray(ours, dtype=float), numpy.asarray(theirs, dtype=float)
    assert ours.shape == theirs.shape, label
    scale = numpy.maximum(numpy.abs(theirs), 1.0)
    largest = float(numpy.nanmax(numpy.abs(ours - theirs) / scale)) if ours.size else 0.0
    print("%-36s %7d values, largest relative difference %.3g" % (label, ours.size, largest))
    assert numpy.array_equal(numpy.isnan(ours), numpy.isnan(theirs)), label
    assert largest <= tolerance, label


@pytest.fixture(scope="module")
def descriptor_matrix():
    """RDKit's descriptor values of the first NCI molecules: (values with NaN, mask)."""
    pytest.importorskip("rdkit")
    numpy.float = float  # Ipc of RDKit 2022.09 still names numpy.float
    from rdkit import Chem, RDLogger
    from rdkit.Chem import Descriptors
    RDLogger.DisableLog("rdApp.*")
    rows = []
    with open(NCI_FILE) as lines:
        for line in lines:
            mol = Chem.MolFromSmiles(line.split()[0]) if line.split() else None
            if mol is not None:
                rows.append([function(mol) for _, function in Descriptors._descList])
            if len(rows) == MOLECULES:
                break
    values = numpy.array(rows, dtype=float)
    values[~numpy.isfinite(values)] = numpy.nan
    return values


def complete_columns(values, count):
    """The first `count` columns without missing values whose spread is neither 0 nor huge."""
    keep = [c for c in range(values.shape[1]) if not numpy.isnan(values[:, c]).any()
            and 1e-3 < numpy.std(values[:, c]) < 1e4]
    return numpy.ascontiguousarray(values[:, keep[:count]])


def address(array):
    return array.ctypes.data


METRICS = [  # (our metric, scipy's name, scipy's keyword arguments)
    (lambda x: qvfp.Metric.Euclidean(), "euclidean", lambda x: {}),
    (lambda x: qvfp.Metric.Manhattan(), "cityblock", lambda x: {}),
    (lambda x: qvfp.Metric.Chebyshev(), "chebyshev", lambda x: {}),
    (lambda x: qvfp.Metric.Minkowski(3.0), "minkowski", lambda x: {"p": 3.0}),
    (lambda x: qvfp.Metric.Minkowski(1.5, list(numpy.linspace(0.5, 2.0, x.shape[1]))), "minkowski",
     lambda x: {"p": 1.5, "w": numpy.linspace(0.5, 2.0, x.shape[1])}),
    (lambda x: qvfp.Metric.StandardizedEuclidean(list(numpy.var(x, axis=0, ddof=1))), "seuclidean",
     lambda x: {"V": numpy.var(x, axis=0, ddof=1)}),
    (lambda x: qvfp.Metric.Mahalanobis(list(numpy.linalg.pinv(numpy.cov(x.T)).ravel())), "mahalanobis",
     lambda x: {"VI": numpy.linalg.pinv(numpy.cov(x.T))}),
    (lambda x: qvfp.Metric.Canberra(), "canberra", lambda x: {}),
    # Bray-Curtis divides by the sum of absolute values, scipy by the absolute sum of the
    # rows; the two agree on non-negative data, and the matrix here is made non-negative.
    (lambda x: qvfp.Metric.BrayCurtis(), "braycurtis", lambda x: {}),
]


@pytest.mark.parametrize("metric, name, keywords", METRICS, ids=[m[1] + str(i) for i, m in enumerate(METRICS)])
def test_distances_against_scipy(descriptor_matrix, metric, name, keywords):
    x = complete_columns(descriptor_matrix, 12)
    if name == "braycurtis":
        x = numpy.ascontiguousarray(numpy.abs(x))
    rows, columns = x.shape
    ours = qvfp.PDistNumericAddress(address(x), 0, rows, columns, metric(x), 0)
    # Mahalanobis whitens the rows once, so its last digits differ from scipy's quadratic form.
    tolerance = 1e-9 if name in ("mahalanobis", "seuclidean") else 1e-12
    agreement("PDistNumericAddress %s" % name, ours, distance.pdist(x, name, **keywords(x)), tolerance)
    first, second = numpy.ascontiguousarray(x[:40]), numpy.ascontiguousarray(x[100:170])
    cross = qvfp.CDistNumericAddress(address(first), 0, 40, address(second), 0, 70, columns,
                                     metric(x), 0)
    agreement("CDistNumericAddress %s" % name, cross,
              distance.cdist(first, second, name, **keywords(x)).ravel(), tolerance)


def test_haversine_against_its_formula():
    rng = numpy.random.default_rng(5)
    points = numpy.column_stack([rng.uniform(-1.5, 1.5, 50), rng.uniform(-3.1, 3.1, 50)])
    # The numeric kernels refuse Haversine; it is a metric of two-entry fingerprints.
    with pytest.raises(RuntimeError, match=library("Haversine is not valid for numeric descriptor comparison.")):
        qvfp.PDistNumericAddress(address(points), 0, 50, 2, qvfp.Metric.Haversine(), 0)
    spec = qvfp.FingerprintSpec()
    spec.size_bits, spec.value_type = 2, 1
    # Counted fingerprints carry whole numbers: (latitude, longitude) of 1 to 3 radians.
    whole = rng.integers(1, 4, size=(50, 2))
    points = whole.astype(float)
    rows = [qvfp.QvFPCount(spec, [0, 1], [int(v) for v in row]) for row in whole]
    ours = [qvfp.Compare(rows[i], rows[j], qvfp.Metric.Haversine())
            for i in range(50) for j in range(i + 1, 50)]

    def haversine(a, b):
        h = (math.sin((b[0] - a[0]) / 2) ** 2
             + math.cos(a[0]) * math.cos(b[0]) * math.sin((b[1] - a[1]) / 2) ** 2)
        return 2 * math.asin(math.sqrt(h))

    expected = [haversine(points[i], points[j]) for i in range(50) for j in range(i + 1, 50)]
    agreement("Compare Haversine (two-entry counts)", ours, expected, 1e-12)


def test_missing_values(descriptor_matrix):
    x = numpy.ascontiguousarray(descriptor_matrix[:, :40])
    mask = numpy.ascontiguousarray(~numpy.isnan(x), dtype=numpy.uint8)
    filled = numpy.nan_to_num(x, nan=0.0)
    rows, columns = x.shape
    propagate = numpy.array(qvfp.PDistNumericAddress(address(filled), address(mask), rows, columns,
                                                     qvfp.Metric.Euclidean(), 0))
    expected = distance.pdist(x, "euclidean")  # NaN wherever either row misses a value
    agreement("Propagate against pdist with NaN", propagate, expected, 1e-12)
    ignore = numpy.array(qvfp.PDistNumericAddress(address(filled), address(mask), rows, columns,
                                                  qvfp.Metric.Euclidean(), 1))
    assert not numpy.isnan(ignore).any()


def test_column_statistics_against_numpy(descriptor_matrix):
    x = descriptor_matrix
    mask = numpy.ascontiguousarray(~numpy.isnan(x), dtype=numpy.uint8)
    filled = numpy.ascontiguousarray(numpy.nan_to_num(x, nan=0.0))
    rows, columns = x.shape
    stats = qvfp.ColumnStatisticsAddress(address(filled), address(mask), rows, columns)
    with numpy.errstate(all="ignore"):
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            agreement("mean / nanmean", list(stats.mean), numpy.nanmean(x, axis=0), 1e-12)
            agreement("variance / nanvar(ddof=1)", list(stats.variance),
                      numpy.nanvar(x, axis=0, ddof=1), 1e-9)
            agreement("minimum / nanmin", list(stats.minimum), numpy.nanmin(x, axis=0), 0)
            agreement("maximum / nanmax", list(stats.maximum), numpy.nanmax(x, axis=0), 0)
    assert list(stats.present_count) == mask.sum(axis=0).tolist()
    empty = qvfp.ColumnStatistics(None, None, 0, 3)
    assert list(empty.present_count) == [0, 0, 0] and all(math.isnan(v) for v in empty.mean)
    with pytest.raises(RuntimeError, match=library("Statistics require a non-null value buffer.")):
        qvfp.ColumnStatistics(None, None, 2, 3)
    with pytest.raises(RuntimeError, match=library("The value buffer address must not be zero.")):
        qvfp.ColumnStatisticsAddress(0, 0, 0, 3)


def test_covariance_and_its_pseudo_inverse_against_numpy(descriptor_matrix):
    x = complete_columns(descriptor_matrix, 10)
    rows, columns = x.shape
    covariance = qvfp.CovarianceMatrixAddress(address(x), 0, rows, columns)
    agreement("CovarianceMatrixAddress / cov", list(covariance.matrix),
              numpy.cov(x, rowvar=False).ravel(), 1e-10)
    assert covariance.row_count == rows
    # On well-conditioned data the pseudo-inverse is numpy's; the descriptor columns are
    # nearly collinear, where the cutoffs decide (numpy keeps what ours drops and back).
    rng = numpy.random.default_rng(9)
    y = numpy.ascontiguousarray(rng.normal(size=(rows, columns)) @ rng.normal(size=(columns, columns)))
    rcond = 1e-10
    inverse = qvfp.InverseCovarianceMatrixAddress(address(y), 0, rows, columns, rcond)
    c = numpy.cov(y, rowvar=False)
    agreement("InverseCovarianceMatrix / pinv", list(inverse.matrix),
              numpy.linalg.pinv(c, rcond=rcond, hermitian=True).ravel(), 1e-9)
    assert inverse.rank == numpy.linalg.matrix_rank(c) == columns
    singular = numpy.ascontiguousarray(numpy.column_stack([y[:, :3], y[:, 0] + y[:, 1]]))
    reduced = qvfp.InverseCovarianceMatrixAddress(address(singular), 0, rows, 4, 1e-8)
    assert reduced.rank == numpy.linalg.matrix_rank(numpy.cov(singular, rowvar=False)) == 3
    default = qvfp.InverseCovarianceMatrixAddress(address(x), 0, rows, columns)
    assert list(default.matrix) == list(
        qvfp.InverseCovarianceMatrixAddress(address(x), 0, rows, columns, 0).matrix)
    with pytest.raises(RuntimeError, match=library("Pseudo-inverse rcond must be finite and non-negative.")):
        qvfp.InverseCovarianceMatrixAddress(address(x), 0, rows, columns, -1.0)
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'InverseCovarianceMatrixAddress'"):
        qvfp.InverseCovarianceMatrixAddress(address(x), 0, rows, columns, "0")
    with pytest.raises(OverflowError, match=argument_message("CovarianceMatrixAddress", 3, "std::size_t")):
        qvfp.CovarianceMatrixAddress(address(x), 0, -1, columns)
    with pytest.raises(TypeError, match=re.escape("CovarianceMatrixAddress expected 4 arguments, got 3")):
        qvfp.CovarianceMatrixAddress(address(x), 0, rows)


def test_numeric_edge_cases():
    x = numpy.arange(12.0).reshape(4, 3)
    m = qvfp.Metric.Euclidean()
    assert len(qvfp.PDistNumericAddress(address(x), 0, 3, 3, m, 0)) == 3
    assert qvfp.PDistNumericAddress(address(x), 0, 1, 3, m, 0) == ()
    assert qvfp.PDistNumericAddress(address(x), 0, 0, 3, m, 0) == ()
    with pytest.raises(RuntimeError, match=library("The value buffer address must not be zero.")):
        qvfp.PDistNumericAddress(0, 0, 0, 3, m, 0)
    assert qvfp.PDistNumericAddress(address(x), 0, 4, 3, m, 7) == qvfp.PDistNumericAddress(
        address(x), 0, 4, 3, m, 0)
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'PDistNumericAddress'"):
        qvfp.PDistNumericAddress(address(x), 0, 4, 3, m, 2**31)
    with pytest.raises(TypeError, match=argument_message(
            "PDistNumericAddress", 8, "std::vector< std::string,std::allocator< std::string > > const &",
            null=True)):
        qvfp.PDistNumericAddress(address(x), 0, 4, 3, m, 0, qvfp.BatchKernelOptions(), None)
    with pytest.raises(RuntimeError, match=library("Pairwise output size is too large.")):
        qvfp.PDistNumericAddress(address(x), 0, 2**40, 3, m, 0)
    out = numpy.zeros(6)
    _qvfp.PDistNumericIntoAddress(address(x), 0, 4, 3, m, 0, address(out), 6)
    assert out.tolist() == list(qvfp.PDistNumericAddress(address(x), 0, 4, 3, m, 0))


def test_numeric_forms_release_the_lock():
    x = numpy.random.default_rng(2).normal(size=(3000, 200))
    stop, state = threading.Event(), {"ticks": 0}

    def count():
        while not stop.is_set():
            state["ticks"] += 1

    thread = threading.Thread(target=count)
    thread.start()
    time.sleep(0.01)
    before = state["ticks"]
    qvfp.PDistNumericAddress(address(x), 0, 3000, 200, qvfp.Metric.Euclidean(), 0)
    qvfp.ColumnStatisticsAddress(address(x), 0, 3000, 200)
    during = state["ticks"] - before
    stop.set()
    thread.join()
    assert during > 1000


def test_numpy_matrices_in_place_of_addresses(descriptor_matrix):
    x = complete_columns(descriptor_matrix, 8)
    m = qvfp.Metric.Euclidean()
    rows, columns = x.shape
    assert qvfp.PDistNumericAddress(x, None, m, 0) == qvfp.PDistNumericAddress(
        address(x), 0, rows, columns, m, 0)
    mask = numpy.ones(x.shape, dtype=numpy.uint8)
    mask[0, 0] = 0
    assert math.isnan(qvfp.PDistNumericAddress(x, mask, m, 0)[0])
    first, second = numpy.ascontiguousarray(x[:5]), numpy.ascontiguousarray(x[5:9])
    assert qvfp.CDistNumericAddress(first, None, second, None, m, 0) == qvfp.CDistNumericAddress(
        address(first), 0, 5, address(second), 0, 4, columns, m, 0)
    assert list(qvfp.ColumnStatisticsAddress(x, None).mean) == list(
        qvfp.ColumnStatisticsAddress(address(x), 0, rows, columns).mean)
    assert list(qvfp.InverseCovarianceMatrixAddress(x, None, 1e-10).matrix) == list(
        qvfp.InverseCovarianceMatrixAddress(address(x), 0, rows, columns, 1e-10).matrix)
    bad = [((x.astype(numpy.float32), None), TypeError), ((x, mask.astype(bool)), TypeError),
           ((numpy.asfortranarray(x), None), ValueError), ((x, mask[:-1]), ValueError),
           ((x.ravel(), None), ValueError), ((list(x), None), TypeError)]
    for (values, validity), error in bad:
        with pytest.raises(error):
            qvfp.PDistNumericAddress(values, validity, m, 0)
    with pytest.raises(ValueError):
        qvfp.CDistNumericAddress(first, None, numpy.ascontiguousarray(second[:, :3]), None, m, 0)


def test_numpy_outputs_of_the_into_forms(descriptor_matrix):
    x = complete_columns(descriptor_matrix, 8)
    m = qvfp.Metric.Euclidean()
    rows = x.shape[0]
    out = numpy.full(rows * (rows - 1) // 2, -1.0)
    assert qvfp.PDistNumericIntoAddress(x, None, m, 0, out) is None
    assert out.tolist() == list(qvfp.PDistNumericAddress(x, None, m, 0))
    first, second = numpy.ascontiguousarray(x[:7]), numpy.ascontiguousarray(x[7:12])
    cross = numpy.zeros((7, 5))
    qvfp.CDistNumericIntoAddress(first, None, second, None, m, 0, cross, qvfp.BatchKernelOptions())
    assert cross.ravel().tolist() == list(qvfp.CDistNumericAddress(first, None, second, None, m, 0))
    one = numpy.zeros(0)
    qvfp.PDistNumericIntoAddress(numpy.ascontiguousarray(x[:1]), None, m, 0, one)  # writes nothing
    # Every mismatch raises before anything is written.
    untouched = numpy.full(21, 7.0)
    seven = numpy.ascontiguousarray(x[:7])
    bad = [(untouched.astype(numpy.float32), TypeError), (numpy.full(20, 7.0), ValueError),
           (untouched.reshape(3, 7), ValueError), (numpy.full(42, 7.0)[::2], ValueError),
           (list(untouched), TypeError)]
    readonly = untouched.copy()
    readonly.flags.writeable = False
    bad.append((readonly, ValueError))
    for output, error in bad:
        with pytest.raises(error):
            qvfp.PDistNumericIntoAddress(seven, None, m, 0, output)
    with pytest.raises(ValueError):
        qvfp.PDistNumericIntoAddress(seven, numpy.ones((6, 8), dtype=numpy.uint8), m, 0, untouched)
    with pytest.raises(ValueError):
        qvfp.CDistNumericIntoAddress(first, None, second, None, m, 0, numpy.zeros(35))
    with pytest.raises(ValueError):
        qvfp.CDistNumericIntoAddress(first, None, numpy.ascontiguousarray(second[:, :3]), None, m, 0, cross)
    assert (untouched == 7.0).all()
    # The address form is unchanged, and a call the dispatcher refuses keeps its message.
    qvfp.PDistNumericIntoAddress(address(seven), 0, 7, 8, m, 0, address(untouched), 21)
    assert untouched.tolist() == list(qvfp.PDistNumericAddress(seven, None, m, 0))
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'PDistNumericIntoAddress'"):
        qvfp.PDistNumericIntoAddress(seven, None, m)


def test_output_sizes_beyond_64_bits_fail_at_once():
    x = numpy.arange(12.0).reshape(4, 3)
    m = qvfp.Metric.Euclidean()
    started = time.perf_counter()
    for rows in (2**33 + 1, 2**40, 2**64 - 1):
        with pytest.raises(RuntimeError, match=library("Pairwise output size is too large.")):
            qvfp.PDistNumericAddress(address(x), 0, rows, 3, m, 0)
        with pytest.raises(RuntimeError, match=library("Pairwise output size is too large.")):
            _qvfp.PDistNumericIntoAddress(address(x), 0, rows, 3, m, 0, address(x), 12)
    with pytest.raises(RuntimeError, match=library("CDist output size is too large.")):
        qvfp.CDistNumericAddress(address(x), 0, 2**33, address(x), 0, 2**33, 3, m, 0)
    assert time.perf_counter() - started < 1.0  # refused before any row is read


def test_bray_curtis_on_signed_values():
    # Ours is sum |u - v| / sum (|u| + |v|); scipy divides by |sum (u + v)|. On signed rows the
    # two differ (scipy's can exceed 1 or divide by zero); on non-negative rows they agree.
    rng = numpy.random.default_rng(5)
    x = rng.normal(size=(40, 6))
    m = qvfp.Metric.BrayCurtis()
    ours = numpy.array(qvfp.PDistNumericAddress(x, None, m, 0))
    i, j = numpy.triu_indices(40, 1)
    formula = numpy.abs(x[i] - x[j]).sum(1) / (numpy.abs(x[i]) + numpy.abs(x[j])).sum(1)
    agreement("BrayCurtis signed, its formula", ours, formula, 1e-13)
    assert ours.max() <= 1.0
    assert numpy.abs(ours - distance.pdist(x, "braycurtis")).max() > 1e-2
    positive = numpy.ascontiguousarray(numpy.abs(x))
    agreement("BrayCurtis non-negative, scipy", qvfp.PDistNumericAddress(positive, None, m, 0),
              distance.pdist(positive, "braycurtis"), 1e-13)
