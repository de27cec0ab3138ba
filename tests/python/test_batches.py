"""Fingerprint batches from Python: dense rows and compressed counted and sparse rows, the
fingerprint sequences they are built from, numpy reading their storage by address, and the
guard that keeps a batch read without the interpreter lock from changing under the reader."""

import ctypes
import gc
import re
import threading
import weakref

import numpy
import pytest

import _qvfp
import _qvprobe as probe
import qvfp
from conftest import argument_message, overload_message


def spec(size_bits, counted=False, parameters=""):
    s = qvfp.FingerprintSpec()
    s.size_bits = size_bits
    s.value_type = 1 if counted else 0
    s.parameters = parameters
    return s


def dense(size_bits, bits, parameters=""):
    fp = qvfp.QvFP(spec(size_bits, parameters=parameters))
    for bit in bits:
        fp.SetBit(bit)
    return fp


def library(message):
    return "^" + re.escape(message) + "$"


# ---------------------------------------------------------------------------------------
# Dense batches

def test_empty_dense_batches():
    batch = qvfp.QvFPBatch()
    assert (batch.Size(), batch.SizeBits(), batch.WordsPerFingerprint(), batch.WordCount(), batch.Words(),
            batch.PopCounts(), batch.WordData(), batch.PopCountData(), batch.WordDataAddress(),
            batch.PopCountDataAddress()) == (0, 0, 0, 0, (), (), None, None, 0, 0)
    assert [qvfp.QvFPBatch(spec(n)).WordsPerFingerprint() for n in (0, 1, 64, 65, 2048)] == [0, 1, 1, 2, 32]
    with pytest.raises(RuntimeError, match=library("QvFPBatch supports binary fingerprints only.")):
        qvfp.QvFPBatch(spec(8, counted=True))
    with pytest.raises(TypeError, match=overload_message(
            "new__NativeQvFPBatch", "QvFP::QvFPBatch::QvFPBatch()",
            "QvFP::QvFPBatch::QvFPBatch(QvFP::FingerprintSpec)")):
        _qvfp.new__NativeQvFPBatch(5)
    with pytest.raises(TypeError, match="at most 1 arguments, got 2"):
        _qvfp.new__NativeQvFPBatch(spec(8), spec(8))


def test_dense_rows():
    batch = qvfp.QvFPBatch(spec(100))
    first, second = dense(100, [0, 99]), dense(100, [5, 64, 65])
    batch.Append(first)
    batch.Append(second)
    assert (batch.Size(), batch.WordCount()) == (2, 4)
    assert batch.Words() == first.Words() + second.Words()
    assert batch.PopCounts() == (2, 3) and batch.PopCount(1) == 3
    assert int(batch.RowWords(1)) == batch.WordDataAddress() + 16
    for read in (batch.RowWords, batch.PopCount):
        with pytest.raises(RuntimeError, match=library("Batch row index is out of range.")):
            read(2)
        with pytest.raises(OverflowError, match=argument_message(read.__name__, 2, "std::size_t")):
            read(-1)
    assert first.CountOnBits() == 2  # the fingerprint is copied, not changed


@pytest.mark.parametrize("batch_spec, row, message", [
    (spec(100), dense(100, [1], parameters="other"), "Fingerprint spec does not match batch spec."),
    (spec(100), dense(64, [1]), "Fingerprint spec does not match batch spec."),  # spec tested first
    (spec(0), qvfp.QvFP(spec(0)), "Cannot append zero-width fingerprints to a batch."),
])
def test_dense_appends_that_fail_change_nothing(batch_spec, row, message):
    batch = qvfp.QvFPBatch(batch_spec)
    if batch_spec.size_bits:
        batch.Append(dense(100, [3]))
    before = (batch.Size(), batch.Words(), batch.PopCounts())
    with pytest.raises(RuntimeError, match=library(message)):
        batch.Append(row)
    assert (batch.Size(), batch.Words(), batch.PopCounts()) == before


def test_dense_batches_from_fingerprint_sequences():
    rows = qvfp.QvFPVector()
    assert qvfp.QvFPBatch.FromFingerprints(rows).SizeBits() == 0  # the default empty batch
    for bits in ([1], [2, 3], []):
        rows.append(dense(70, bits))
    batch = qvfp.QvFPBatch.FromFingerprints(rows)
    assert (batch.Size(), batch.PopCounts(), batch.ToNumpy().shape) == (3, (1, 2, 0), (3, 2))
    vector_type = "std::vector< ::QvFP::QvFP,std::allocator< ::QvFP::QvFP > > const &"
    name = "_NativeQvFPBatch_FromFingerprints"
    with pytest.raises(TypeError, match=argument_message(name, 1, vector_type)):
        qvfp.QvFPBatch.FromFingerprints([dense(70, [1])])  # a plain list is refused
    with pytest.raises(TypeError, match=argument_message(name, 1, vector_type, null=True)):
        qvfp.QvFPBatch.FromFingerprints(None)
    rows.append(dense(70, [1], parameters="other"))
    with pytest.raises(RuntimeError, match=library("Fingerprint spec does not match batch spec.")):
        qvfp.QvFPBatch.FromFingerprints(rows)
    with pytest.raises(TypeError, match=argument_message("_NativeQvFPBatch_Append", 2, "QvFP::QvFP const &",
                                                         null=True)):
        batch.Append(None)
    with pytest.raises(TypeError, match=argument_message("_NativeQvFPBatch_Size", 1, "QvFP::QvFPBatch const *")):
        _qvfp._NativeQvFPBatch_Size(qvfp.QvFPSparseBatch())
    assert _qvfp.delete__NativeQvFPBatch(None) is None


# ---------------------------------------------------------------------------------------
# Counted and sparse batches

def counted(size_bits, indices):
    return qvfp.QvFPCount(spec(size_bits, counted=True), indices, [i + 1 for i in indices])


def sparse(size_bits, indices):
    return qvfp.QvFPSparse(spec(size_bits), indices)


ROW_BATCHES = [  # batch class, row maker, batch spec is counted, message words
    (qvfp.QvFPCountBatch, counted, True, "Count", "counted", "count"),
    (qvfp.QvFPSparseBatch, sparse, False, "Sparse", "binary", "sparse"),
]


@pytest.mark.parametrize("cls, row, is_counted, label, kind, zero", ROW_BATCHES)
def test_compressed_rows(cls, row, is_counted, label, kind, zero):
    empty = cls()
    assert (empty.Size(), empty.EntryCount(), empty.RowOffsets(), empty.RowOffset(0), empty.Indices(),
            empty.IndexData(), empty.IndexDataAddress()) == (0, 0, (0,), 0, (), None, 0)
    assert empty.RowOffsetData() is not None
    with pytest.raises(RuntimeError, match=library("%s supports %s fingerprints only." % (
            cls.__mro__[1].__name__[len("_Native"):], "counted" if is_counted else "binary"))):
        cls(spec(8, counted=not is_counted))

    batch = cls(spec(16, counted=is_counted))
    for indices in ([1, 4], [], [0, 2, 9]):
        batch.Append(row(16, indices))
    assert (batch.Size(), batch.EntryCount(), batch.RowOffsets()) == (3, 5, (0, 2, 2, 5))
    assert batch.Indices() == (1, 4, 0, 2, 9) and batch.RowEntryCount(1) == 0
    assert batch.RowIndices(1) is None and batch.RowOffset(3) == 5
    assert int(batch.RowIndices(2)) == batch.IndexDataAddress() + 8
    if is_counted:
        assert batch.Counts() == (2, 5, 1, 3, 10) and batch.RowCounts(1) is None
        assert int(batch.RowCounts(2)) == batch.CountDataAddress() + 8
    else:
        assert not hasattr(batch, "Counts") and not hasattr(batch, "RowCounts")
    with pytest.raises(RuntimeError, match=library("%s batch row offset index is out of range." % label)):
        batch.RowOffset(4)
    with pytest.raises(RuntimeError, match=library("%s batch row index is out of range." % label)):
        batch.RowEntryCount(3)

    before = (batch.Size(), batch.EntryCount(), batch.RowOffsets())
    other = row(32, [3])  # another width, so another spec
    with pytest.raises(RuntimeError, match=library("%s fingerprint spec does not match batch spec." % label)):
        batch.Append(other)
    assert (batch.Size(), batch.EntryCount(), batch.RowOffsets()) == before
    with pytest.raises(RuntimeError, match=library("Cannot append zero-width %s fingerprints to a batch." % zero)):
        cls(spec(0, counted=is_counted)).Append(row(0, []))


@pytest.mark.parametrize("cls, row, is_counted, label, kind, zero", ROW_BATCHES)
def test_compressed_batches_from_fingerprint_sequences(cls, row, is_counted, label, kind, zero):
    vector = qvfp.QvFPCountVector() if is_counted else qvfp.QvFPSparseVector()
    assert cls.FromFingerprints(vector).RowOffsets() == (0,)
    for indices in ([1], [2, 3]):
        vector.append(row(8, indices))
    built = cls.FromFingerprints(vector)
    assert built.Indices() == (1, 2, 3) and built.RowOffsets() == (0, 1, 3)
    element = "QvFPCount" if is_counted else "QvFPSparse"
    name = "%s_FromFingerprints" % cls.__mro__[1].__name__
    vector_type = "std::vector< ::QvFP::%s,std::allocator< ::QvFP::%s > > const &" % (element, element)
    with pytest.raises(TypeError, match=argument_message(name, 1, vector_type)):
        cls.FromFingerprints([row(8, [1])])
    with pytest.raises(TypeError, match=argument_message(name, 1, vector_type, null=True)):
        cls.FromFingerprints(None)
    if is_counted:  # a default counted fingerprint is Binary, which a counted batch refuses
        first_default = qvfp.QvFPCountVector()
        first_default.append(qvfp.QvFPCount())
        with pytest.raises(RuntimeError, match=library("QvFPCountBatch supports counted fingerprints only.")):
            cls.FromFingerprints(first_default)


# ---------------------------------------------------------------------------------------
# Storage read by numpy, lifetimes, and the in-use guard

def _from_address(address, count, ctype, dtype):
    return numpy.frombuffer((ctype * count).from_address(address), dtype=dtype)


def test_numpy_reads_rows_through_the_data_addresses():
    rows = qvfp.QvFPVector()
    for k in range(5):
        rows.append(dense(130, [k, 64 + k, 129]))
    batch = qvfp.QvFPBatch.FromFingerprints(rows)
    words = _from_address(batch.WordDataAddress(), batch.WordCount(), ctypes.c_uint64, numpy.uint64)
    table = words.reshape(batch.Size(), batch.WordsPerFingerprint())
    assert table.tolist() == [list(rows[k].Words()) for k in range(5)]
    row3 = _from_address(int(batch.RowWords(3)), 3, ctypes.c_uint64, numpy.uint64)
    assert row3.tolist() == list(rows[3].Words())
    counts = _from_address(batch.PopCountDataAddress(), batch.Size(), ctypes.c_uint32, numpy.uint32)
    assert counts.tolist() == [3] * 5 == list(batch.PopCounts())
    assert (batch.ToNumpy() == table).all()

    sparse_rows = qvfp.QvFPSparseVector()
    for indices in ([1, 7], [], [3]):
        sparse_rows.append(sparse(8, indices))
    row_batch = qvfp.QvFPSparseBatch.FromFingerprints(sparse_rows)
    offsets = _from_address(row_batch.RowOffsetDataAddress(), row_batch.Size() + 1, ctypes.c_uint64, numpy.uint64)
    indices = _from_address(row_batch.IndexDataAddress(), row_batch.EntryCount(), ctypes.c_uint32, numpy.uint32)
    assert [indices[offsets[r]:offsets[r + 1]].tolist() for r in range(3)] == [[1, 7], [], [3]]
    assert [a.tolist() for a in row_batch.ToNumpy()] == [indices.tolist(), offsets.tolist()]


def test_batch_pointers_and_sequence_elements_outlive_their_sources():
    batch = qvfp.QvFPBatch(spec(64))
    batch.Append(dense(64, [1]))
    ref = weakref.ref(batch)
    pointer = batch.RowWords(0)
    del batch
    gc.collect()
    assert ref() is not None  # the pointer keeps the batch alive
    del pointer
    gc.collect()
    assert ref() is None

    rows = qvfp.QvFPVector()
    rows.append(dense(64, [1]))
    element = rows[0]  # a copy: appending cannot move it away
    for _ in range(100):
        rows.append(dense(64, [2]))
    assert element.OnBits().tolist() == [1] and rows[0].OnBits().tolist() == [1]
    spec_copy = qvfp.QvFPBatch(spec(64)).Spec()
    spec_copy.size_bits = 10  # a copy of a batch that is already gone
    assert spec_copy.size_bits == 10


def test_a_batch_in_use_without_the_lock_cannot_be_appended_to_or_deleted():
    batch = qvfp.QvFPBatch(spec(64))
    batch.Append(dense(64, [1]))
    in_use = library("QvFP::QvFPBatch is in use by a call running without the interpreter lock.")
    result = []
    reader = threading.Thread(target=lambda: result.append(probe.WaitWithBatch(batch, 30.0)))
    reader.start()
    try:
        while probe.Waiting() == 0:
            reader.join(0.001)
        assert batch.Size() == 1 and batch.Words() == (2,)  # reading is fine meanwhile
        with pytest.raises(RuntimeError, match=in_use):
            batch.Append(dense(64, [2]))
        with pytest.raises(RuntimeError, match=in_use):
            _qvfp.delete__NativeQvFPBatch(batch)
        assert batch.Size() == 1 and batch.thisown
    finally:
        while reader.is_alive():
            probe.Signal()
            reader.join(0.01)
    assert result == [True]
    batch.Append(dense(64, [2]))
    assert batch.Size() == 2
