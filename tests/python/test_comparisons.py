"""Value equality of the library's types through the module functions __eq__ and __ne__,
and through == and != on the classes that use them: True or False for two values of one
type, NotImplemented for anything else, so Python goes on with its own fallbacks."""

import pytest

import _qvdenseprobe as dense
import _qvfp
import qvfp
from qvfp._proxy import add_comparisons, build_classes
from trelvan import qvchem, qvtanager

# Dense fingerprints made by the probe become proxies that compare through _qvfp.
DENSE_CLASSES = build_classes(dense)
add_comparisons(DENSE_CLASSES, ["_NativeQvFP"], _qvfp)

COMPARISONS = [_qvfp.__eq__, _qvfp.__ne__]


def make_dense(bits=(1, 5), size=64, name="RDKit-compatible", kind="Morgan-2026.03.1"):
    return dense.MakeDense(size, name, kind, list(bits))


@pytest.mark.parametrize("compare", COMPARISONS, ids=["eq", "ne"])
def test_argument_counts(compare):
    fp = make_dense()
    assert compare() is NotImplemented
    assert compare(fp) is NotImplemented
    for extra in (3, 4):
        with pytest.raises(TypeError) as raised:
            compare(*[fp] * extra)
        assert str(raised.value) == "%s expected at most 2 arguments, got %d" % (
            compare.__name__, extra)


def other_values():
    mol = qvchem.QvGraphMol()
    return [None, 1, "fp", [1, 5], mol, mol.this, qvtanager.QvFingerPrint()]


@pytest.mark.parametrize("compare", COMPARISONS, ids=["eq", "ne"])
def test_values_of_other_types_are_not_compared(compare):
    fp = make_dense()
    for other in other_values():
        assert compare(fp, other) is NotImplemented, other
        assert compare(other, fp) is NotImplemented, other
        assert compare(other, other) is NotImplemented, other


DENSE_CASES = [  # (changes to the second fingerprint, equal)
    ({}, True),
    ({"bits": (1, 5, 9)}, False),
    ({"bits": ()}, False),
    ({"size": 128}, False),  # same bits, wider
    ({"name": "Trelvan"}, False),  # only a source string differs
    ({"kind": "Morgan-2026.03.2"}, False),
]


@pytest.mark.parametrize("changes,equal", DENSE_CASES)
def test_dense_fingerprints(changes, equal):
    a, b = make_dense(), make_dense(**changes)
    assert _qvfp.__eq__(a, b) is equal
    assert _qvfp.__ne__(a, b) is (not equal)
    assert _qvfp.__eq__(a, a) is True
    # Through the proxy classes.
    assert (a == b) is equal and (a != b) is (not equal)


def test_proxies_fall_back_to_identity_for_other_values():
    fp = make_dense()
    assert fp != None  # noqa: E711
    assert not (fp == 1) and fp != "fp"
    assert fp in [1, fp] and make_dense() in [make_dense()]
    with pytest.raises(TypeError, match="unhashable"):
        hash(fp)


def test_a_wrapped_null_is_not_compared():
    fp, gone = make_dense(), make_dense()
    dense.delete__NativeQvFP(gone)  # its wrapped pointer is now null
    for compare in COMPARISONS:
        assert compare(fp, gone) is NotImplemented
        assert compare(gone, fp) is NotImplemented
        assert compare(gone, gone) is NotImplemented
    assert fp != gone and gone == gone  # identity, as for any object Python cannot compare


def spec(size=64, counted=False):
    value = qvfp.FingerprintSpec()
    value.size_bits = size
    if counted:
        value.value_type = qvfp.FingerprintValueType_Counted
    return value


def vector(class_name, items):
    values = getattr(qvfp, class_name)()
    for item in items:
        values.append(item)
    return values


# Every type with a comparison, by the class it is bound as: the entries its values need, and
# how to make value k (values 0 and 1 differ). A type whose entries are missing is skipped;
# the descriptor types get their rows when they are bound.
VALUES = {
    "FingerprintSpec": (["new_FingerprintSpec"], lambda k: spec(64 + 8 * k)),
    "_NativeQvFP": ([], lambda k: make_dense(bits=(1, 5, 9)[:2 + k])),
    "QvFPCount": (["new_FingerprintSpec", "new_QvFPCount"],
                  lambda k: qvfp.QvFPCount(spec(counted=True), [1, 5], [2, 1 + k])),
    "QvFPCount64": (["new_FingerprintSpec", "new_QvFPCount64"],
                    lambda k: qvfp.QvFPCount64(spec(2 ** 41, counted=True), [1, 2 ** 40], [1, 1 + k])),
    "QvFPSparse": (["new_FingerprintSpec", "new_QvFPSparse"],
                   lambda k: qvfp.QvFPSparse(spec(), [1, 5][:2 - k])),
    "QvFPBitEnvironment": (["new_QvFPBitEnvironment"], lambda k: qvfp.QvFPBitEnvironment(3, 1 + k)),
    "_NativeQvFPCountBatch": (
        ["new_QvFPCountVector", "_NativeQvFPCountBatch_FromFingerprints"],
        lambda k: qvfp.QvFPCountBatch.FromFingerprints(
            vector("QvFPCountVector", [VALUES["QvFPCount"][1](0)] * (1 + k)))),
    "_NativeQvFPSparseBatch": (
        ["new_QvFPSparseVector", "_NativeQvFPSparseBatch_FromFingerprints"],
        lambda k: qvfp.QvFPSparseBatch.FromFingerprints(
            vector("QvFPSparseVector", [VALUES["QvFPSparse"][1](k)]))),
    # Dense batches have no equality: two alike are still not compared.
    "_NativeQvFPBatch": (["new__NativeQvFPBatch"], lambda k: qvfp.QvFPBatch(spec())),
}
COMPARED = [name for name in VALUES if name != "_NativeQvFPBatch"]


def bound(name):
    return all(hasattr(_qvfp, entry) for entry in VALUES[name][0])


def make(name, k):
    if not bound(name):
        pytest.skip("not bound yet: " + name)
    return VALUES[name][1](k)


@pytest.mark.parametrize("name", COMPARED)
def test_values_of_one_type(name):
    a, b, c = make(name, 0), make(name, 0), make(name, 1)
    assert _qvfp.__eq__(a, b) is True and _qvfp.__ne__(a, b) is False
    assert _qvfp.__eq__(a, c) is False and _qvfp.__ne__(a, c) is True
    assert a == b and a != c and not (a != b) and not (a == c)
    for other in other_values():
        assert _qvfp.__eq__(a, other) is NotImplemented


@pytest.mark.parametrize("first", list(VALUES))
def test_values_of_different_types_are_not_compared(first):
    a = make(first, 0)
    for second in VALUES:
        if second == first or not bound(second):
            continue
        b = make(second, 0)
        for compare in COMPARISONS:
            assert compare(a, b) is NotImplemented, second
    if first not in COMPARED:
        assert _qvfp.__eq__(a, make(first, 0)) is NotImplemented


def test_spec_fields():
    a, b = make("FingerprintSpec", 0), make("FingerprintSpec", 0)
    b.size_bits = 8
    assert _qvfp.__eq__(a, b) is False and _qvfp.__ne__(a, b) is True
    b.size_bits = a.size_bits
    b.has_source_type_id = True
    assert a != b
    a.has_source_type_id = True
    a.source_type_id = 7
    assert a != b
    b.source_type_id = 7
    assert a == b
    b.source_version = "2"
    assert a != b


def test_dense_and_sparse_with_the_same_bits_are_not_compared():
    fp = make_dense((1, 5))
    sparse = make("QvFPSparse", 0)
    assert list(sparse.Indices()) == [1, 5]
    assert _qvfp.__eq__(fp, sparse) is NotImplemented
    assert _qvfp.__ne__(sparse, fp) is NotImplemented
