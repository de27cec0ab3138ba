"""The user-facing fingerprint classes over the native ones, with numpy views of their data.

Every array handed out here is a copy made while the fingerprint is alive, so it stays
valid after the fingerprint is gone. numpy is imported on first use only.
"""

import ctypes


def _numpy():
    import numpy
    return numpy


def _copy_array(address, count, ctype, dtype):
    np = _numpy()
    if count == 0 or address == 0:
        return np.zeros(0, dtype=dtype)
    return np.frombuffer((ctype * count).from_address(address), dtype=dtype).copy()


# How a molecule gives RDKit's bits, for the generators' docstrings.
_RDKIT_BITS = (
    "Explicit hydrogen atoms are atoms of the graph here, as in RDKit. RDKit's readers fold "
    "them into their heavy atoms (removeHs); the SMILES parser and the file readers of "
    "trelvan.qvchem keep them, the hydrogen of [C@H] and [C@@H] included. To get RDKit's bits "
    "from the same input, fold them first:\n\n"
    "    qvchem.QvSuppressHydrogens(mol, False, False, True)  # keeps isotopic hydrogens, as RDKit\n"
    "    fp = generator.Fingerprint(mol)\n\n"
    "Atom Pair and Topological Torsions bits of molecules with iodine match RDKit 2025.03 and "
    "later; older releases put iodine in another atom class.")


def fingerprint_classes(native):
    """The friendly classes for the native classes of a built module, by name."""
    classes = {}

    class QvFP(native["_NativeQvFP"]):
        """A dense binary fingerprint: SizeBits() bits in WordCount() 64-bit words, bit i in
        word i // 64 at position i % 64."""

        def ToNumpy(self):
            """The storage words as a numpy uint64 array (a copy)."""
            return _copy_array(self.WordDataAddress(), self.WordCount(), ctypes.c_uint64, "<u8")

        def ToBits(self):
            """One numpy uint8 0/1 entry per bit (a copy)."""
            np = _numpy()
            words = self.ToNumpy()
            return np.unpackbits(words.view(np.uint8), bitorder="little")[: self.SizeBits()]

        def OnBits(self):
            """The indices of the set bits, ascending, as a numpy array."""
            return _numpy().flatnonzero(self.ToBits())

        def __len__(self):
            return self.SizeBits()

    def counted(name, index_ctype, index_dtype):
        def ToNumpy(self):
            """The indices and the counts (uint32) as two numpy arrays (copies)."""
            n = self.NonzeroCount()
            return (_copy_array(self.IndexDataAddress(), n, index_ctype, index_dtype),
                    _copy_array(self.CountDataAddress(), n, ctypes.c_uint32, "<u4"))

        def ToDict(self):
            """{index: count} for every stored entry."""
            return dict(zip(self.Indices(), self.Counts()))

        doc = "A counted fingerprint: strictly increasing indices (%s), each with a positive count."
        return type(name, (native[name],), {"__doc__": doc % index_dtype, "ToNumpy": ToNumpy,
                                            "ToDict": ToDict})

    QvFPCount = counted("QvFPCount", ctypes.c_uint32, "<u4")
    QvFPCount64 = counted("QvFPCount64", ctypes.c_uint64, "<u8")

    class QvFPSparse(native["QvFPSparse"]):
        """A sparse binary fingerprint: strictly increasing on-bit identifiers."""

        def ToNumpy(self):
            """The on-bit identifiers as a numpy uint32 array (a copy)."""
            return _copy_array(self.IndexDataAddress(), self.CountOnBits(), ctypes.c_uint32, "<u4")

    class QvFPBatch(native["_NativeQvFPBatch"]):
        """Dense fingerprints sharing one Spec(), rows back to back."""

        def ToNumpy(self):
            """The rows as a (Size(), WordsPerFingerprint()) numpy uint64 array (a copy)."""
            words = _copy_array(self.WordDataAddress(), self.WordCount(), ctypes.c_uint64, "<u8")
            return words.reshape(self.Size(), self.WordsPerFingerprint())

    def row_batch(name, native_name, counted):
        def ToNumpy(self):
            """The flattened indices, the counts (counted batches only) and the Size() + 1 row
            offsets as numpy arrays (copies); row r is indices[offsets[r]:offsets[r + 1]]."""
            n = self.EntryCount()
            arrays = [_copy_array(self.IndexDataAddress(), n, ctypes.c_uint32, "<u4")]
            if counted:
                arrays.append(_copy_array(self.CountDataAddress(), n, ctypes.c_uint32, "<u4"))
            arrays.append(_copy_array(self.RowOffsetDataAddress(), self.Size() + 1, ctypes.c_uint64, "<u8"))
            return tuple(arrays)

        doc = "%s fingerprints sharing one Spec(), in compressed rows." % (
            "Counted" if counted else "Sparse binary")
        return type(name, (native[native_name],), {"__doc__": doc, "ToNumpy": ToNumpy})

    QvFPCountBatch = row_batch("QvFPCountBatch", "_NativeQvFPCountBatch", True)
    QvFPSparseBatch = row_batch("QvFPSparseBatch", "_NativeQvFPSparseBatch", False)

    for cls in (QvFP, QvFPCount, QvFPCount64, QvFPSparse, QvFPBatch, QvFPCountBatch, QvFPSparseBatch):
        cls.__module__, cls.__qualname__ = "qvfp", cls.__name__
        classes[cls.__name__] = cls
    for name in ("MorganGenerator", "AtomPairGenerator", "TopologicalTorsionsGenerator"):
        doc = ("A reusable generator: options checked once, then Fingerprint(mol) for any number "
               "of molecules, from any number of threads.\n\n" + _RDKIT_BITS)
        generator = type(name, (native["_Native" + name],), {"__doc__": doc})
        generator.__module__ = "qvfp"
        classes[name] = generator
    return classes


def register(module, classes):
    """Makes the module hand out the friendly classes for the native types."""
    for name, native_name in (("QvFP", "_NativeQvFP"), ("QvFPCount", "QvFPCount"),
                              ("QvFPCount64", "QvFPCount64"), ("QvFPSparse", "QvFPSparse"),
                              ("QvFPBatch", "_NativeQvFPBatch"), ("QvFPCountBatch", "_NativeQvFPCountBatch"),
                              ("QvFPSparseBatch", "_NativeQvFPSparseBatch"),
                              ("MorganGenerator", "_NativeMorganGenerator"),
                              ("AtomPairGenerator", "_NativeAtomPairGenerator"),
                              ("TopologicalTorsionsGenerator", "_NativeTopologicalTorsionsGenerator")):
        getattr(module, native_name + "_swigregister")(classes[name])
