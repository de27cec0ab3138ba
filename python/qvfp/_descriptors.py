"""The user-facing descriptor row class over the native one, with numpy copies of its keys
and counts. Arrays are copies made while the row is alive, so they outlive it."""

from ._fingerprints import _copy_array, _numpy

import ctypes

# Static methods of the native descriptor classes, which their names cannot tell.
DESCRIPTOR_STATIC_METHODS = {
    "DescriptorValue": {"Bool", "Int", "Float", "String", "FloatVector", "IntVector", "FloatMatrix",
                        "IntMatrix"},
    "_NativeDescriptorSet": {"FromStrings", "FromIntegers", "FromFloats", "FromStringCounts",
                             "FromIntegerCounts", "FromFloatCounts"},
    "DescriptorSelection": {"Names", "Group", "Indices"},
}

_INTEGER, _FLOAT = 0, 1


def descriptor_classes(native):
    """The friendly descriptor classes for the native classes of a built module, by name."""

    class DescriptorSet(native["_NativeDescriptorSet"]):
        """A descriptor row: one value per column of a schema, or keys with counts."""

        def ToNumpy(self):
            """The keys (int64, float64, or str objects) and the counts (uint32) of a key/count
            row as two numpy arrays (copies)."""
            n = self.Size()
            kind = self.ValueType()
            counts = _copy_array(self.CountDataAddress(), n, ctypes.c_uint32, "<u4")
            if kind == _INTEGER:
                keys = _copy_array(self.IntegerKeyDataAddress(), n, ctypes.c_int64, "<i8")
            elif kind == _FLOAT:
                keys = _copy_array(self.FloatKeyDataAddress(), n, ctypes.c_double, "<f8")
            else:
                keys = _numpy().array(self.StringKeys(), dtype=object)
            return keys, counts

    entry_class = native["DescriptorSourceEntry"]
    vector_class = native["DescriptorSourceEntryVector"]

    class DescriptorCalculator(native["_NativeDescriptorCalculator"]):
        """Merges the columns of several descriptor sources into one schema and computes rows
        over it: Compute(mol) for one molecule, CalculateBatch(mols) for a sequence of them on
        every core. Made from a DescriptorSourceEntryVector, or from any iterable of
        DescriptorSourceEntry objects and sources (a source gives all of its columns):

            calculator = qvfp.DescriptorCalculator([qvfp.RDKitDescriptorSource()])
            batch = calculator.CalculateBatch(mols)
        """

        def __init__(self, entries):
            if not isinstance(entries, vector_class):
                vector = vector_class()
                for entry in entries:
                    vector.append(entry if isinstance(entry, entry_class) else entry_class(entry))
                entries = vector
            super().__init__(entries)

    classes = {"DescriptorSet": DescriptorSet, "DescriptorCalculator": DescriptorCalculator}
    for name, cls in classes.items():
        cls.__module__, cls.__qualname__ = "qvfp", name
    return classes


def register_descriptors(module, classes):
    """Makes the module hand out the friendly descriptor classes for the native types."""
    module._NativeDescriptorSet_swigregister(classes["DescriptorSet"])
    module._NativeDescriptorCalculator_swigregister(classes["DescriptorCalculator"])
