"""Bit provenance from Python: bit environments, annotation and mapping sets, and the
Morgan results that pair a fingerprint with its mapping."""

import gc

import pytest

import _qvfp
import qvfp
from conftest import argument_message, overload_message

U32_VECTOR = "std::vector< std::uint32_t,std::allocator< std::uint32_t > >"


def test_bit_environments():
    assert (qvfp.QvFPBitEnvironment().AtomId(), qvfp.QvFPBitEnvironment().Radius()) == (0, 0)
    env = qvfp.QvFPBitEnvironment(3, 2)
    assert (env.AtomId(), env.Radius()) == (3, 2)
    message = overload_message(
        "new_QvFPBitEnvironment", "QvFP::QvFPBitEnvironment::QvFPBitEnvironment()",
        "QvFP::QvFPBitEnvironment::QvFPBitEnvironment(std::uint32_t,std::uint32_t)")
    for args in ((1,), (-1, 0), (2**32, 0)):  # the form test fails before any conversion
        with pytest.raises(TypeError, match=message):
            _qvfp.new_QvFPBitEnvironment(*args)


def test_annotation_sets():
    labels = qvfp.QvFPAnnotationSet()
    assert labels.BitLabel(7) == ""
    labels.SetBitLabel(7, "a")
    labels.SetBitLabel(7, "b")
    labels.SetBitLabel(2**64 - 1, "ring N — aromatic\0!")
    assert labels.BitLabel(7) == "b" and labels.BitLabel(2**64 - 1) == "ring N — aromatic\0!"
    with pytest.raises(TypeError, match=argument_message("QvFPAnnotationSet_SetBitLabel", 3, "std::string")):
        labels.SetBitLabel(1, b"bytes")
    with pytest.raises(TypeError, match=argument_message("QvFPAnnotationSet_SetBitLabel", 3, "std::string")):
        labels.SetBitLabel(1, "\ud800")  # not encodable as UTF-8


def test_mapping_sets():
    mapping = qvfp.QvFPMappingSet()
    queries = (mapping.AtomsForBit, mapping.EnvironmentAtomIdsForBit, mapping.EnvironmentRadiiForBit)
    assert [q(0, 5) for q in queries] == [(), (), ()] and mapping.BitIds(0) == ()
    mapping.AddEnvironmentMapping(0, 5, 3, 1)
    mapping.AddEnvironmentMapping(0, 5, 4, 2)
    assert [q(0, 5) for q in queries] == [(3, 4), (3, 4), (1, 2)]
    mapping.AddAtomMapping(0, 6, iter([3, 1, 3]))
    assert mapping.AtomsForBit(0, 6) == (3, 1, 3)
    mapping.AddAtomMapping(0, 6, [2])
    assert mapping.AtomsForBit(0, 6) == (2,)
    mapping.AddAtomMapping(0, 5, [])  # hides the environments from AtomsForBit only
    assert mapping.AtomsForBit(0, 5) == () and mapping.EnvironmentAtomIdsForBit(0, 5) == (3, 4)
    mapping.AddAtomMapping(0, 9, [])  # a key with only an empty atom list is not listed
    mapping.AddEnvironmentMapping(1, 5, 8, 0)
    mapping.AddEnvironmentMapping(0, 2**32, 1, 1)
    assert mapping.BitIds(0) == (5, 6, 2**32) and mapping.BitIds(1) == (5,)
    assert mapping.EnvironmentAtomIdsForBit(1, 5) == (8,)  # rows are independent
    with pytest.raises(RuntimeError, match="^Mapped bit id exceeds uint32 storage.$"):
        mapping.BitIds32(0)
    assert mapping.BitIds32(1) == (5,)


@pytest.mark.parametrize("call, position, type_text, error", [
    (lambda m: m.AddEnvironmentMapping(0, 5, 2**32, 0), 4, "std::uint32_t", OverflowError),
    (lambda m: m.AtomsForBit(-1, 5), 2, "std::size_t", OverflowError),
    (lambda m: m.AddAtomMapping(0, 5, [1, -1]), 4, U32_VECTOR, TypeError),
    (lambda m: m.AddAtomMapping(0, 5, None), 4, U32_VECTOR, TypeError),
    (lambda m: m.AddAtomMapping(0, 5, 7), 4, U32_VECTOR, TypeError),
])
def test_mapping_argument_errors_change_nothing(call, position, type_text, error):
    mapping = qvfp.QvFPMappingSet()
    name = "QvFPMappingSet_" + call.__code__.co_names[0]
    with pytest.raises(error, match=argument_message(name, position, type_text)):
        call(mapping)
    assert mapping.BitIds(0) == ()


def test_mapping_objects_of_another_class_are_refused():
    with pytest.raises(TypeError, match=argument_message("QvFPMappingSet_AddAtomMapping", 1,
                                                         "QvFP::QvFPMappingSet *")):
        _qvfp.QvFPMappingSet_AddAtomMapping(qvfp.QvFPAnnotationSet(), 0, 1, [1])
    with pytest.raises(TypeError, match=argument_message("QvFPMappingSet_BitIds", 1,
                                                         "QvFP::QvFPMappingSet const *")):
        _qvfp.QvFPMappingSet_BitIds(None, 0)
    assert _qvfp.delete_QvFPMappingSet(None) is None


RESULTS = [  # class, fingerprint made for it
    ("MorganFingerprintResult", lambda: qvfp.QvFP(_spec(64), [5])),
    ("MorganSparseFingerprintResult", lambda: qvfp.QvFPSparse(_spec(64), [5])),
    ("MorganCountFingerprintResult", lambda: qvfp.QvFPCount(_spec(64, counted=True), [5], [2])),
    ("MorganSparseCountFingerprintResult", lambda: qvfp.QvFPCount(_spec(64, counted=True), [5], [2])),
]


def _spec(size_bits, counted=False):
    s = qvfp.FingerprintSpec()
    s.size_bits = size_bits
    s.value_type = 1 if counted else 0
    return s


@pytest.mark.parametrize("name, make", RESULTS)
def test_results_hand_out_independent_copies(name, make):
    cls = getattr(qvfp, name)
    empty = cls()
    assert empty.Fingerprint().SizeBits() == 0 and empty.Mapping().BitIds(0) == ()
    fingerprint, mapping = make(), qvfp.QvFPMappingSet()
    mapping.AddEnvironmentMapping(0, 5, 1, 0)
    result = cls(fingerprint, mapping)
    mapping.AddEnvironmentMapping(0, 7, 1, 1)  # the result holds its own copies
    first, second = result.Fingerprint(), result.Fingerprint()
    assert first is not second
    assert result.Mapping().BitIds(0) == (5,)
    del result
    gc.collect()
    assert type(first) is type(fingerprint)  # handed out under the fingerprint's own class
    assert _qvfp_equal(first, fingerprint) and _qvfp_equal(second, fingerprint)


def _qvfp_equal(a, b):
    if isinstance(a, qvfp.QvFP):
        return (a.Spec().size_bits, a.Words()) == (b.Spec().size_bits, b.Words())
    return a.Indices() == b.Indices() and a.SizeBits() == b.SizeBits()


def test_result_constructors_take_only_their_own_kinds():
    count = qvfp.QvFPCount(_spec(64, counted=True), [5], [2])
    message = overload_message(
        "new_MorganCountFingerprintResult",
        "QvFP::MorganCountFingerprintResult::MorganCountFingerprintResult()",
        "QvFP::MorganCountFingerprintResult::MorganCountFingerprintResult(QvFP::QvFPCount,QvFP::QvFPMappingSet)")
    for args in ((qvfp.QvFPCount64(), qvfp.QvFPMappingSet()), (qvfp.QvFPMappingSet(), count), (count,),
                 (None, qvfp.QvFPMappingSet()), (count, None)):
        with pytest.raises(TypeError, match=message):
            _qvfp.new_MorganCountFingerprintResult(*args)
    with pytest.raises(TypeError, match=argument_message(
            "MorganFingerprintResult_Fingerprint", 1, "QvFP::MorganFingerprintResult const *")):
        _qvfp.MorganFingerprintResult_Fingerprint(qvfp.MorganCountFingerprintResult())
    with pytest.raises(TypeError, match=argument_message(
            "delete_MorganSparseFingerprintResult", 1, "QvFP::MorganSparseFingerprintResult *")):
        _qvfp.delete_MorganSparseFingerprintResult(count)
    sparse_count = _qvfp.MorganSparseCountFingerprintResult_Fingerprint(
        qvfp.MorganSparseCountFingerprintResult())
    assert "QvFP::QvFPCount *" in repr(sparse_count.this)
