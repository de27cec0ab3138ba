"""Fingerprint values from Python: specifications, dense, counted and sparse fingerprints,
the number sequences that carry their arrays, and what their views and copies outlive."""

import gc
import re
import weakref

import numpy
import pytest

import _qvfp
import qvfp
from conftest import argument_message, overload_message

U32_VECTOR = "std::vector< std::uint32_t,std::allocator< std::uint32_t > >"
U64_VECTOR = "std::vector< std::uint64_t,std::allocator< std::uint64_t > >"


def spec(size_bits, counted=False, **fields):
    s = qvfp.FingerprintSpec()
    s.size_bits = size_bits
    s.value_type = qvfp.FingerprintValueType_Counted if counted else qvfp.FingerprintValueType_Binary
    for name, value in fields.items():
        setattr(s, name, value)
    return s


# ---------------------------------------------------------------------------------------
# Specifications

def test_spec_defaults_and_fields():
    s = qvfp.FingerprintSpec()
    assert (s.size_bits, s.value_type, s.source_name, s.source_type, s.source_version,
            s.parameters, s.has_source_type_id, s.source_type_id) == (0, 0, "", "", "", "", False, 0)
    s.size_bits = 2**64 - 1
    s.value_type = 7  # stored though it names no value type
    s.source_name = "héllo\0x"  # the whole text, a NUL included
    s.has_source_type_id = True
    s.source_type_id = 2**32 - 1
    assert (s.size_bits, s.value_type, s.source_name, s.has_source_type_id, s.source_type_id) == (
        2**64 - 1, 7, "héllo\0x", True, 2**32 - 1)
    with pytest.raises(RuntimeError, match="^QvFP currently supports binary fingerprints only.$"):
        qvfp.QvFP(s)


@pytest.mark.parametrize("field, value, error, type_text", [
    ("size_bits", -1, OverflowError, "std::uint64_t"),
    ("size_bits", 2**64, OverflowError, "std::uint64_t"),
    ("size_bits", "8", TypeError, "std::uint64_t"),
    ("value_type", 2**31, OverflowError, "QvFP::FingerprintValueType"),
    ("has_source_type_id", 1, TypeError, "bool"),
    ("source_type_id", 2**32, OverflowError, "std::uint32_t"),
    ("source_name", 3, TypeError, "std::string const &"),
])
def test_spec_setters_refuse_values_outside_their_type(field, value, error, type_text):
    s = qvfp.FingerprintSpec()
    with pytest.raises(error, match=argument_message("FingerprintSpec_%s_set" % field, 2, type_text)):
        getattr(_qvfp, "FingerprintSpec_%s_set" % field)(s, value)
    assert getattr(s, field) == getattr(qvfp.FingerprintSpec(), field)


def test_spec_strings_refuse_none_as_a_null_reference():
    for field in ("source_name", "source_type", "source_version", "parameters"):
        name = "FingerprintSpec_%s_set" % field
        with pytest.raises(TypeError, match=argument_message(name, 2, "std::string const &", null=True)):
            getattr(_qvfp, name)(qvfp.FingerprintSpec(), None)


# ---------------------------------------------------------------------------------------
# Dense fingerprints

BIT_RANGE = "^Fingerprint bit index is out of range.$"
WORD_RANGE = "^Fingerprint word index is out of range.$"


def test_default_dense_fingerprint_is_empty():
    fp = qvfp.QvFP()
    assert (fp.SizeBits(), fp.WordCount(), fp.Words(), fp.WordData(), fp.WordDataAddress(),
            fp.CountOnBits()) == (0, 0, (), None, 0, 0)
    for access in (fp.SetBit, fp.ClearBit, fp.TestBit):
        with pytest.raises(RuntimeError, match=BIT_RANGE):
            access(0)
    assert fp.ToNumpy().size == 0 and fp.OnBits().size == 0


def test_dense_bits_and_words():
    fp = qvfp.QvFP(spec(100))
    assert (fp.SizeBits(), fp.WordCount(), fp.Words()) == (100, 2, (0, 0))
    fp.SetWord(1, 2**64 - 1)  # only the 36 bits the fingerprint has are stored
    assert fp.Word(1) == 2**36 - 1 and fp.CountOnBits() == 36
    fp.SetBit(3)
    fp.SetBit(3)
    assert fp.CountOnBits() == 37 and fp.TestBit(3) and not fp.TestBit(4)
    fp.ClearBit(4)
    fp.ClearBit(3)
    assert fp.CountOnBits() == 36
    with pytest.raises(RuntimeError, match=BIT_RANGE):
        fp.SetBit(100)
    with pytest.raises(RuntimeError, match=WORD_RANGE):
        fp.Word(2)
    with pytest.raises(OverflowError, match=argument_message("_NativeQvFP_SetBit", 2, "std::uint64_t")):
        fp.SetBit(-1)
    with pytest.raises(TypeError, match=argument_message("_NativeQvFP_SetWord", 3, "std::uint64_t")):
        fp.SetWord(0, 1.0)
    assert list(fp.OnBits()) == list(range(64, 100))
    assert fp.ToNumpy().tolist() == list(fp.Words())


def test_dense_fingerprint_from_words():
    fp = qvfp.QvFP(spec(65), [1, 3])  # word 1 keeps only its one used bit
    assert fp.Words() == (1, 1) and fp.CountOnBits() == 2
    assert qvfp.QvFP(spec(65), iter([1, 3])).Words() == (1, 1)  # a one-shot iterator
    assert qvfp.QvFP(spec(65), qvfp.UInt64Vector([5, 2**64 - 1])).Words() == (5, 1)
    with pytest.raises(RuntimeError, match="^Fingerprint word count does not match size_bits.$"):
        qvfp.QvFP(spec(65), [1])
    prototypes = ("QvFP::QvFP::QvFP()", "QvFP::QvFP::QvFP(QvFP::FingerprintSpec)",
                  "QvFP::QvFP::QvFP(QvFP::FingerprintSpec,%s)" % U64_VECTOR)
    for words in ([-1], [1.5], "ab"):
        with pytest.raises(TypeError, match=overload_message("new__NativeQvFP", *prototypes)):
            _qvfp.new__NativeQvFP(spec(65), words)
    with pytest.raises(TypeError, match=argument_message("new__NativeQvFP", 2, U64_VECTOR)):
        _qvfp.new__NativeQvFP(spec(65), None)
    deleted = spec(65)
    _qvfp.delete_FingerprintSpec(deleted)  # its object now wraps a null pointer
    with pytest.raises(TypeError, match=argument_message("new__NativeQvFP", 1, "QvFP::FingerprintSpec",
                                                         null=True)):
        _qvfp.new__NativeQvFP(deleted)
    with pytest.raises(TypeError) as raised:
        _qvfp.new__NativeQvFP(spec(65), [1, 3], 4)
    assert str(raised.value).startswith("new__NativeQvFP expected at most 2 arguments, got 3\n")
    assert re.search(re.escape(prototypes[2]), str(raised.value))


def test_dense_word_count():
    assert [qvfp.DenseWordCount(n) for n in (0, 1, 64, 65, 2048, 2**64 - 1)] == [0, 1, 1, 2, 32, 2**58]
    with pytest.raises(OverflowError, match=argument_message("DenseWordCount", 1, "std::uint64_t")):
        qvfp.DenseWordCount(-1)


# ---------------------------------------------------------------------------------------
# Counted fingerprints

COUNT_CASES = [  # indices, counts, library message (None: accepted)
    ([1, 3], [2, 1], None),
    ([], [], None),
    ([3, 1], [1, 1], "Count fingerprint indices must be strictly increasing."),
    ([2, 2], [1, 1], "Count fingerprint indices must be strictly increasing."),
    ([8], [1], "Count fingerprint index is out of range."),
    ([1], [0], "Count fingerprint sparse counts must be positive."),
    ([1, 2], [1], "Count fingerprint indices and counts must have the same length."),
    ([9, 2], [0, 1], "Count fingerprint index is out of range."),  # position 0 fails first
]


@pytest.mark.parametrize("cls", [qvfp.QvFPCount, qvfp.QvFPCount64])
@pytest.mark.parametrize("indices, counts, failure", COUNT_CASES)
def test_counted_fingerprint_checks(cls, indices, counts, failure):
    if failure is None:
        fp = cls(spec(8, counted=True), indices, counts)
        assert (fp.Indices(), fp.Counts(), fp.NonzeroCount()) == (tuple(indices), tuple(counts), len(indices))
    else:
        with pytest.raises(RuntimeError, match="^" + re.escape(failure) + "$"):
            cls(spec(8, counted=True), indices, counts)


def test_counted_fingerprint_reads():
    fp = qvfp.QvFPCount(spec(8, counted=True), [1, 3], [2, 1])
    assert (fp.SizeBits(), fp.NonzeroCount(), fp.TotalCount(), fp.Index(1), fp.Count(0)) == (8, 2, 3, 3, 2)
    assert fp.ToDict() == {1: 2, 3: 1}
    indices, counts = fp.ToNumpy()
    assert indices.tolist() == [1, 3] and counts.tolist() == [2, 1]
    for read in (fp.Index, fp.Count):
        with pytest.raises(RuntimeError, match="^Count fingerprint row is out of range.$"):
            read(2)
    with pytest.raises(OverflowError, match=argument_message("QvFPCount_Index", 2, "std::size_t")):
        fp.Index(-1)
    assert qvfp.QvFPCount(spec(8, counted=True), [1, 2], [2**32 - 1] * 2).TotalCount() == 8589934590
    wide = qvfp.QvFPCount64(spec(2**41, counted=True), [2**40], [1])
    assert wide.Index(0) == 2**40 and wide.Indices() == (2**40,)
    assert wide.ToNumpy()[0].dtype == numpy.uint64 and wide.ToNumpy()[0][0] == 2**40


def test_counted_fingerprint_constructors():
    empty = qvfp.QvFPCount()
    assert (empty.SizeBits(), empty.NonzeroCount(), empty.TotalCount(), empty.Indices(), empty.Counts(),
            empty.IndexData(), empty.IndexDataAddress(), empty.Spec().value_type) == (0, 0, 0, (), (), None, 0, 0)
    for cls in (qvfp.QvFPCount, qvfp.QvFPCount64):  # the spec-only form names QvFPCount for both
        with pytest.raises(RuntimeError, match="^QvFPCount requires counted fingerprint metadata.$"):
            cls(spec(8))
        assert cls(spec(8, counted=True)).NonzeroCount() == 0
    with pytest.raises(RuntimeError, match="^QvFPCount64 requires counted fingerprint metadata.$"):
        qvfp.QvFPCount64(spec(8), [5], [1])
    assert qvfp.QvFPCount(spec(8, counted=True), iter([1, 3]), iter([2, 1])).Indices() == (1, 3)
    prototypes = ("QvFP::QvFPCount::QvFPCount()", "QvFP::QvFPCount::QvFPCount(QvFP::FingerprintSpec)",
                  "QvFP::QvFPCount::QvFPCount(QvFP::FingerprintSpec,%s,%s)" % (U32_VECTOR, U32_VECTOR))
    for args in ((spec(8, counted=True), [-1], [1]), (spec(8, counted=True), [1.5], [1]),
                 (spec(8, counted=True), ["a"], [1]), (spec(8, counted=True), [1]), (None,)):
        with pytest.raises(TypeError, match=overload_message("new_QvFPCount", *prototypes)):
            _qvfp.new_QvFPCount(*args)
    with pytest.raises(TypeError, match=argument_message("new_QvFPCount", 2, U32_VECTOR)):
        _qvfp.new_QvFPCount(spec(8, counted=True), None, [1])
    with pytest.raises(TypeError, match=argument_message("new_QvFPCount64", 2, U64_VECTOR)):
        _qvfp.new_QvFPCount64(spec(8, counted=True), None, [1])
    with pytest.raises(TypeError, match=argument_message("new_QvFPCount64", 3, U32_VECTOR)):
        _qvfp.new_QvFPCount64(spec(8, counted=True), [1], None)
    with pytest.raises(TypeError, match="expected at most 3 arguments, got 4"):
        _qvfp.new_QvFPCount(spec(8, counted=True), [1], [1], 4)
    with pytest.raises(TypeError, match=argument_message("QvFPCount_Spec", 1, "QvFP::QvFPCount const *")):
        _qvfp.QvFPCount_Spec(qvfp.QvFPCount64())
    with pytest.raises(TypeError, match=argument_message("delete_QvFPCount64", 1, "QvFP::QvFPCount64 *")):
        _qvfp.delete_QvFPCount64(qvfp.QvFPCount())
    assert _qvfp.delete_QvFPCount(None) is None


# ---------------------------------------------------------------------------------------
# Sparse fingerprints

SPARSE_DOC = (
    "\n*Overload 1:*\nConstruct an empty sparse binary fingerprint.\n\n:type spec: :py:class:`FingerprintSpec`\n"
    ":param spec: Fingerprint size and provenance metadata.\n:raises: std::invalid_argument: When "
    "spec.value_type is not Binary.\n\n|\n\n*Overload 2:*\nConstruct a sparse binary fingerprint from on-bit "
    "indices.\n\n:type spec: :py:class:`FingerprintSpec`\n:param spec: Fingerprint size and provenance "
    "metadata.\n:type indices: std::vector< std::uint32_t,std::allocator< std::uint32_t > >\n:param indices: "
    "Sorted on-bit identifiers.\n:raises: std::invalid_argument: When the spec or sparse indices are\n"
    "        invalid.\n:raises: std::out_of_range: When an index is outside the fingerprint\n        size.\n")


@pytest.mark.parametrize("indices, failure", [
    ([], None),
    ([1, 5, 7], None),
    ([1, 1], "Sparse fingerprint indices must be strictly increasing."),
    ([5, 3], "Sparse fingerprint indices must be strictly increasing."),
    ([9, 3], "Sparse fingerprint index is out of range."),
    ([3, 9], "Sparse fingerprint index is out of range."),
])
def test_sparse_fingerprint_checks(indices, failure):
    if failure is None:
        fp = qvfp.QvFPSparse(spec(8), indices)
        assert (fp.SizeBits(), fp.CountOnBits(), fp.Indices(), fp.ToNumpy().tolist()) == (
            8, len(indices), tuple(indices), indices)
    else:
        with pytest.raises(RuntimeError, match="^" + re.escape(failure) + "$"):
            qvfp.QvFPSparse(spec(8), indices)


def test_sparse_fingerprint_forms_and_errors():
    assert _qvfp.new_QvFPSparse.__doc__ == SPARSE_DOC
    empty = qvfp.QvFPSparse()
    assert (empty.SizeBits(), empty.CountOnBits(), empty.Indices(), empty.IndexData(),
            empty.IndexDataAddress()) == (0, 0, (), None, 0)
    with pytest.raises(RuntimeError, match="^Sparse fingerprint row is out of range.$"):
        empty.Index(0)
    fp = qvfp.QvFPSparse(spec(8), [1, 5, 7])
    assert fp.Index(2) == 7 and fp.Indices() == fp.Indices()
    for args in ((spec(8, counted=True),), (spec(8, counted=True), [1])):
        with pytest.raises(RuntimeError, match="^QvFPSparse requires binary fingerprint metadata.$"):
            qvfp.QvFPSparse(*args)
    prototypes = ("QvFP::QvFPSparse::QvFPSparse()", "QvFP::QvFPSparse::QvFPSparse(QvFP::FingerprintSpec)",
                  "QvFP::QvFPSparse::QvFPSparse(QvFP::FingerprintSpec,%s)" % U32_VECTOR)
    for args in ((spec(8), [1, -2]), (None,)):
        with pytest.raises(TypeError, match=overload_message("new_QvFPSparse", *prototypes)):
            _qvfp.new_QvFPSparse(*args)
    with pytest.raises(TypeError, match=argument_message("new_QvFPSparse", 2, U32_VECTOR)):
        _qvfp.new_QvFPSparse(spec(8), None)
    with pytest.raises(TypeError, match="at most 2 arguments, got 3\nAdditional information:\nWrong number"):
        _qvfp.new_QvFPSparse(spec(8), [1], 3)
    for row, error in ((-1, OverflowError), (1.5, TypeError)):
        with pytest.raises(error, match=argument_message("QvFPSparse_Index", 2, "std::size_t")):
            fp.Index(row)
    with pytest.raises(TypeError, match=argument_message("QvFPSparse_SizeBits", 1, "QvFP::QvFPSparse const *")):
        _qvfp.QvFPSparse_SizeBits(None)


# ---------------------------------------------------------------------------------------
# Copies, views and lifetimes

def test_specifications_handed_out_are_copies():
    given = spec(100, source_name="mine")
    fp = qvfp.QvFP(given)
    given.size_bits = 5  # the caller's spec was copied in
    view = fp.Spec()
    view.size_bits = 10**6  # and the one handed out is a copy
    assert fp.SizeBits() == 100 and fp.Spec().source_name == "mine"
    with pytest.raises(RuntimeError, match=BIT_RANGE):
        fp.SetBit(100)
    for value in (qvfp.QvFPCount(spec(8, counted=True)), qvfp.QvFPSparse(spec(8))):
        copy = value.Spec()
        copy.size_bits = 1
        assert value.SizeBits() == 8


def _collected(ref):
    gc.collect()
    return ref() is None


@pytest.mark.parametrize("make, view", [
    (lambda: qvfp.QvFP(spec(128), [1, 2]), lambda fp: fp.WordData()),
    (lambda: qvfp.QvFPCount(spec(8, counted=True), [1], [2]), lambda fp: fp.IndexData()),
    (lambda: qvfp.QvFPCount(spec(8, counted=True), [1], [2]), lambda fp: fp.CountData()),
    (lambda: qvfp.QvFPCount64(spec(8, counted=True), [1], [2]), lambda fp: fp.IndexData()),
    (lambda: qvfp.QvFPSparse(spec(8), [1, 2]), lambda fp: fp.IndexData()),
    (lambda: qvfp.MorganOptions(), lambda options: options.count_bounds),
    (lambda: qvfp.MorganOptions(), lambda options: _qvfp.MorganOptions_count_bounds_get(options)),
])
def test_views_keep_their_owner_alive(make, view):
    owner = make()
    ref = weakref.ref(owner)
    pointer = view(owner)
    address = int(getattr(pointer, "this", pointer))
    del owner
    assert not _collected(ref)  # the view holds it
    assert int(getattr(pointer, "this", pointer)) == address
    del pointer
    assert _collected(ref)


def test_number_sequences():
    values = qvfp.UInt32Vector([3, 5])
    values.append(7)
    assert (len(values), values.size(), list(values), values[-1]) == (3, 3, [3, 5, 7], 7)
    values[0] = 4
    assert values[0] == 4
    with pytest.raises(IndexError, match="^index out of range$"):
        values[3]
    with pytest.raises(OverflowError, match=argument_message("UInt32Vector_append", 2,
                                                                "std::vector< unsigned int >::value_type")):
        values.append(2**32)
    wide = qvfp.UInt64Vector()
    wide.append(2**64 - 1)
    assert list(wide) == [2**64 - 1]
    values.clear()
    assert len(values) == 0


def test_copies_outlive_their_sources_and_views_are_never_freed_through_delete():
    fp = qvfp.QvFP(spec(100, source_name="kept"))
    copy = fp.Spec()
    options = qvfp.MorganOptions()
    view = options.count_bounds
    generator = qvfp.MorganGenerator(options)
    held = generator.Options()
    del fp, generator
    gc.collect()
    assert copy.source_name == "kept" and copy.size_bits == 100
    assert held.num_bits == 2048 and list(held.count_bounds) == [1, 2, 4, 8]
    # delete_ of an object that does not own its value leaves the value to its owner.
    assert _qvfp.delete_UInt32Vector(view) is None
    assert list(options.count_bounds) == [1, 2, 4, 8] and list(view) == [1, 2, 4, 8]
    del options
    gc.collect()
    assert list(view) == [1, 2, 4, 8]  # the view still holds the options
