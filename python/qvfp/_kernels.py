"""The metric and batch-kernel side of the qvfp package.

PDistNumericAddress, CDistNumericAddress and the three statistics functions ending in Address
take numpy matrices (C-contiguous 2-D float64 values, uint8 validity of the same shape or None)
in place of each matrix's addresses, rows and columns; a mismatch raises before the call.
PDistNumericIntoAddress and CDistNumericIntoAddress take such matrices too, and a writable
float64 output array of exactly the result's shape in place of the output address and length.

PDistIntoAddress, CDistIntoAddress and CompareIntoAddress take, besides an integer address
and a length, a writable, C-contiguous float64 numpy array or memoryview holding exactly the
values the call writes; the length may then be left out. The buffer is checked before
anything is written and held (it cannot be resized or freed) until the call returns.

DescriptorBatch adds ToNumpy() to the native batch: copies of its numeric columns and their
validity, or of the compressed rows of a key/count batch.
"""

import ctypes

from ._fingerprints import _copy_array, _numpy

_BOOL, _INT, _FLOAT = 0, 1, 2  # descriptor value kinds
_INTEGER_KEYS, _FLOAT_KEYS = 0, 1  # descriptor value types
_FLOAT64_FORMATS = ("d", "<d", "=d") if ctypes.sizeof(ctypes.c_double) == 8 else ()

METRIC_FACTORIES = {"Euclidean", "Manhattan", "Chebyshev", "Minkowski", "StandardizedEuclidean",
                    "Mahalanobis", "Haversine", "Hamming", "Canberra", "BrayCurtis", "Jaccard",
                    "Matching", "Dice", "Kulsinski", "RogersTanimoto", "RussellRao",
                    "SokalMichener", "SokalSneath", "Tanimoto", "Tversky"}
KERNEL_STATIC_METHODS = {"_NativeMetric": METRIC_FACTORIES,
                         "_NativeDescriptorBatch": {"FromDescriptorSets", "Empty"}}


def _buffer_position(args):
    """The index of the first argument offering the buffer protocol, or None."""
    for index, value in enumerate(args):
        if isinstance(value, int):
            continue
        try:
            memoryview(value).release()
        except TypeError:
            continue
        return index
    return None


def _hold_output(buffer, expected):
    """(address, holders) for a float64 output buffer of exactly `expected` values; the
    holders keep the buffer exported until they are released."""
    view = memoryview(buffer)
    try:
        if view.format not in _FLOAT64_FORMATS:
            raise TypeError("The output buffer must hold float64 values, not format '%s'."
                            % view.format)
        if view.readonly:
            raise ValueError("The output buffer must be writable.")
        if not view.c_contiguous:
            raise ValueError("The output buffer must be C-contiguous.")
        count = view.nbytes // 8
        if count != expected:
            raise ValueError("The output buffer holds %d values; the call writes %d."
                             % (count, expected))
    except BaseException:
        view.release()
        raise
    if count == 0:
        return 0, [view]
    window = (ctypes.c_char * view.nbytes).from_buffer(view)
    return ctypes.addressof(window), [window, view]


def _release(holders):
    """Drops the ctypes window (which holds an export of the view), then the view."""
    view = holders.pop()
    holders.clear()
    view.release()


def _buffer_form(native, output_length):
    def call(*args):
        position = _buffer_position(args)
        if position is None:
            return native(*args)
        try:
            expected = output_length(args)
        except (AttributeError, TypeError, IndexError):
            return native(*args)  # not a call the native dispatcher takes: its message
        given_length = position + 1 < len(args) and isinstance(args[position + 1], int)
        if given_length and args[position + 1] != expected:
            raise ValueError("The output length %d is not the %d values the call writes."
                             % (args[position + 1], expected))
        address, holders = _hold_output(args[position], expected)
        rest = args[position + 1:] if given_length else (expected,) + args[position + 1:]
        try:
            return native(*(args[:position] + (address,) + rest))
        finally:
            _release(holders)

    call.__name__ = native.__name__
    call.__doc__ = (native.__doc__ or "") + (
        "\nThe address and length may be given as one writable, C-contiguous float64 numpy\n"
        "array or memoryview of exactly the output length (the length may then be left out).\n")
    return call


def _hold_matrix(values, validity, columns=None):
    """(values address, validity address, rows, columns, holders) of a C-contiguous 2-D float64
    matrix and its uint8 validity mask of the same shape (None: every value present)."""
    np = _numpy()
    holders = []
    for array, dtype, what in ((values, np.float64, "values"), (validity, np.uint8, "validity")):
        if array is None:
            continue
        if not isinstance(array, np.ndarray):
            raise TypeError("The %s must be a numpy array." % what)
        if array.dtype != dtype:
            raise TypeError("The %s must be of dtype %s, not %s." % (what, np.dtype(dtype), array.dtype))
        if array.ndim != 2 or not array.flags.c_contiguous:
            raise ValueError("The %s must be a C-contiguous 2-D array." % what)
        holders.append(array)
    if validity is not None and validity.shape != values.shape:
        raise ValueError("The validity has shape %s, the values %s." % (validity.shape, values.shape))
    if columns is not None and values.shape[1] != columns:
        raise ValueError("The matrices have %d and %d columns." % (columns, values.shape[1]))
    rows, width = values.shape
    return (values.ctypes.data if values.size else 1, 0 if validity is None else validity.ctypes.data,
            rows, width, holders)


def _matrix_form(native, matrices):
    """native(address, validity address, rows[, ...], columns, rest...) called with numpy
    matrices (values, validity) in place of the leading address arguments; the arrays are
    referenced until the call returns."""

    def call(*args):
        if not args or isinstance(args[0], int):
            return native(*args)
        first = _hold_matrix(args[0], args[1])
        if matrices == 1:
            leading = first[:4]
        else:
            second = _hold_matrix(args[2], args[3], first[3])
            leading = first[:3] + second[:3] + (first[3],)
        return native(*(leading + tuple(args[2 * matrices:])))

    call.__name__ = native.__name__
    call.__doc__ = (native.__doc__ or "") + (
        "\nEach matrix may be given as a C-contiguous 2-D float64 numpy array and a uint8 validity\n"
        "array of the same shape (or None) in place of its addresses and sizes.\n")
    return call


def _numeric_into_form(native, matrices):
    """native(matrix addresses..., metric, policy, output address, output length, rest...)
    called with numpy matrices in place of each matrix's addresses and sizes, and a float64
    output array of exactly the result's shape in place of the output address and length:
    (rows * (rows - 1) // 2,) for the pairwise form, (first rows, second rows) for the cross
    form. Every check runs before the call; the arrays stay referenced and the output stays
    exported (it cannot be resized or freed) until the call returns."""

    def call(*args):
        if not args or isinstance(args[0], int):
            return native(*args)
        first = _hold_matrix(args[0], args[1])
        if matrices == 1:
            leading = first[:4]
            shape = (first[2] * (first[2] - 1) // 2,)
        else:
            second = _hold_matrix(args[2], args[3], first[3])
            leading = first[:3] + second[:3] + (first[3],)
            shape = (first[2], second[2])
        rest = tuple(args[2 * matrices:])
        if len(rest) < 3:
            return native(*(leading + rest))  # the native dispatcher's message
        output = rest[2]
        np = _numpy()
        if not isinstance(output, np.ndarray):
            raise TypeError("The output must be a numpy array.")
        if output.shape != shape:
            raise ValueError("The output has shape %s; the call writes shape %s." % (output.shape, shape))
        count = output.size
        address, holders = _hold_output(output, count)
        try:
            # A call that writes nothing still needs a non-zero address.
            return native(*(leading + rest[:2] + (address or 1, count) + rest[3:]))
        finally:
            _release(holders)

    call.__name__ = native.__name__
    call.__doc__ = (native.__doc__ or "") + (
        "\nEach matrix may be given as a C-contiguous 2-D float64 numpy array and a uint8 validity\n"
        "array of the same shape (or None) in place of its addresses and sizes, and the output as\n"
        "a writable, C-contiguous float64 array of the result's shape in place of its address and\n"
        "length.\n")
    return call


def _pairs(args):
    rows = args[0].Size()
    return rows * (rows - 1) // 2


def kernel_functions(module):
    """The address forms that also take numpy arrays, by name."""
    return {
        "PDistIntoAddress": _buffer_form(module.PDistIntoAddress, _pairs),
        "CDistIntoAddress": _buffer_form(module.CDistIntoAddress,
                                         lambda args: args[0].Size() * args[1].Size()),
        "CompareIntoAddress": _buffer_form(module.CompareIntoAddress,
                                           lambda args: args[1].Size()),
        "PDistNumericAddress": _matrix_form(module.PDistNumericAddress, 1),
        "CDistNumericAddress": _matrix_form(module.CDistNumericAddress, 2),
        "PDistNumericIntoAddress": _numeric_into_form(module.PDistNumericIntoAddress, 1),
        "CDistNumericIntoAddress": _numeric_into_form(module.CDistNumericIntoAddress, 2),
        "ColumnStatisticsAddress": _matrix_form(module.ColumnStatisticsAddress, 1),
        "CovarianceMatrixAddress": _matrix_form(module.CovarianceMatrixAddress, 1),
        "InverseCovarianceMatrixAddress": _matrix_form(module.InverseCovarianceMatrixAddress, 1),
    }


def kernel_classes(native, module):
    """The friendly metric and descriptor batch classes for the native ones, by name."""

    class Metric(native["_NativeMetric"]):
        """A distance or similarity metric, made by one of the twenty factories
        (Metric.Tanimoto(), Metric.Minkowski(3.0), ...); it never changes afterwards."""

    class DescriptorBatch(native["_NativeDescriptorBatch"]):
        """Many descriptor rows of one schema (or of one key/count spec), stored column by
        column for the kernels. Pointers and addresses it hands out hold while it lives and is
        not appended to."""

        def ToNumpy(self, selection=None):
            """Schema-backed: (values, validity), two (Size(), columns) arrays (float64 and
            uint8, copies) of the selected Bool, Int and Float columns (all of them when no
            selection is given); a missing value is 0.0 with validity 0.
            Key/count rows: (keys, counts, offsets) copies, row r being
            keys[offsets[r]:offsets[r + 1]]."""
            np = _numpy()
            try:
                schema = self.Schema()
            except RuntimeError:  # a key/count batch, or one without rows yet
                return self._key_count_arrays()
            if selection is None:
                numeric = [schema.Definition(i) for i in range(schema.Size())]
                selection = module.DescriptorSelection_Names(
                    [d.name for d in numeric if d.value_kind in (_BOOL, _INT, _FLOAT)])
            matrix = self.ToNumericMatrix(selection)
            shape = (matrix.rows, matrix.columns)
            count = shape[0] * shape[1]
            values = np.fromiter(matrix.values, dtype=np.float64, count=count)
            validity = np.fromiter(matrix.validity, dtype=np.uint8, count=count)
            return values.reshape(shape), validity.reshape(shape)

        def _key_count_arrays(self):
            n = self.EntryCount()
            kind = self.ValueType()
            if kind == _INTEGER_KEYS:
                keys = _copy_array(self.IntegerKeyDataAddress(), n, ctypes.c_int64, "<i8")
            elif kind == _FLOAT_KEYS:
                keys = _copy_array(self.FloatKeyDataAddress(), n, ctypes.c_double, "<f8")
            else:
                keys = _numpy().array(self.StringKeys(), dtype=object)
            counts = _copy_array(self.CountDataAddress(), n, ctypes.c_uint32, "<u4")
            offsets = _copy_array(self.RowOffsetDataAddress(), self.Size() + 1, ctypes.c_uint64,
                                  "<u8")
            return keys, counts, offsets

    for cls in (Metric, DescriptorBatch):
        cls.__module__, cls.__qualname__ = "qvfp", cls.__name__
    return {"Metric": Metric, "DescriptorBatch": DescriptorBatch}


def register_kernels(module, classes):
    """Makes the module hand out the friendly classes for the native types."""
    module._NativeMetric_swigregister(classes["Metric"])
    module._NativeDescriptorBatch_swigregister(classes["DescriptorBatch"])
