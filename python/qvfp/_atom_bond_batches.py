"""The per-atom and per-bond descriptor batch classes over the native ones, with numpy arrays
of their data.

The ...Array methods give read-only arrays over the batch's own memory (no copy); each array
references the batch, which therefore lives at least as long as any array over it. Nothing
in the module appends to these batches, so the memory stays where it is. ToNumpy() gives
copies.
"""

import ctypes

from ._fingerprints import _copy_array, _numpy

_BATCH_STATIC_METHODS = {"_NativeAtomDescriptorBatch": {"Empty"},
                         "_NativeBondDescriptorBatch": {"Empty"}}


class _Window:
    """Memory of a batch as numpy sees it; holds the batch object."""

    __slots__ = ("__array_interface__", "_owner")

    def __init__(self, owner, address, count, typestr):
        self._owner = owner
        self.__array_interface__ = {"shape": (count,), "typestr": typestr,
                                    "data": (address, True), "version": 3}


def _view(owner, address, count, typestr):
    np = _numpy()
    if count == 0 or address == 0:
        return np.zeros(0, dtype=typestr)
    return np.asarray(_Window(owner, address, count, typestr))


def _column_index(batch, column):
    if isinstance(column, str):
        schema = batch.Schema()
        if schema is None or not schema.Contains(column):
            raise KeyError(column)
        return schema.IndexOf(column)
    return column


def _column_count(batch):
    schema = batch.Schema()
    return 0 if schema is None else schema.Size()


def _batch_class(native, name, rows, index_arrays):
    """rows() is the row count of a batch; index_arrays lists (method name, address method,
    what it holds) of its uint32 index arrays."""

    def ColumnArray(self, column):
        """One column's float64 values (0.0 where missing), a read-only view; by index or name."""
        index = _column_index(self, column)
        return _view(self, self.ColumnDataAddress(index), rows(self), "<f8")

    def ValidityArray(self, column):
        """One column's uint8 validity (1 present, 0 missing), a read-only view."""
        index = _column_index(self, column)
        return _view(self, self.ColumnValidityAddress(index), rows(self), "|u1")

    def RowOffsetArray(self):
        """The Size() + 1 uint64 row offsets, a read-only view; molecule i has the rows
        offsets[i] to offsets[i + 1]."""
        return _view(self, self.RowOffsetDataAddress(), self.Size() + 1, "<u8")

    def ToNumpy(self):
        """Copies: values (float64) and validity (uint8), both of shape (rows, columns), then
        the index arrays (uint32) and the row offsets (uint64)."""
        np = _numpy()
        count, width = rows(self), _column_count(self)
        values = np.zeros((count, width), dtype=np.float64)
        validity = np.zeros((count, width), dtype=np.uint8)
        for c in range(width):
            values[:, c] = ColumnArray(self, c)
            validity[:, c] = ValidityArray(self, c)
        indices = [_copy_array(getattr(self, address)(), count, ctypes.c_uint32, "<u4")
                   for _, address, _ in index_arrays]
        offsets = _copy_array(self.RowOffsetDataAddress(), self.Size() + 1, ctypes.c_uint64, "<u8")
        return (values, validity) + tuple(indices) + (offsets,)

    members = {"ColumnArray": ColumnArray, "ValidityArray": ValidityArray,
               "RowOffsetArray": RowOffsetArray, "ToNumpy": ToNumpy}
    def index_view(method, address, what):
        def view(self):
            return _view(self, getattr(self, address)(), rows(self), "<u4")
        view.__name__ = method
        view.__doc__ = "The uint32 %s of every row, a read-only view." % what
        return view

    for method, address, what in index_arrays:
        members[method] = index_view(method, address, what)
    members["__doc__"] = ("Per-%s descriptor rows of many molecules, one segment of rows per "
                          "molecule, stored column by column." % ("atom" if "Atom" in name else "bond"))
    cls = type(name, (native["_Native" + name],), members)
    cls.__module__, cls.__qualname__ = "qvfp", name
    return cls


def atom_bond_batch_classes(native):
    """The friendly atom and bond batch classes for the native ones, by name."""
    atom = _batch_class(native, "AtomDescriptorBatch", lambda b: b.AtomCount(),
                        [("AtomIndexArray", "AtomIndexDataAddress", "atom index")])
    bond = _batch_class(native, "BondDescriptorBatch", lambda b: b.BondCount(),
                        [("BondBeginArray", "BondBeginDataAddress", "begin atom index"),
                         ("BondEndArray", "BondEndDataAddress", "end atom index")])
    return {"AtomDescriptorBatch": atom, "BondDescriptorBatch": bond}


def register_atom_bond_batches(module, classes):
    """Makes the module hand out the friendly classes for the native types."""
    module._NativeAtomDescriptorBatch_swigregister(classes["AtomDescriptorBatch"])
    module._NativeBondDescriptorBatch_swigregister(classes["BondDescriptorBatch"])
