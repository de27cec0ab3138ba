"""Descriptor values, schemas and rows from Python, and the one-molecule descriptor functions:
their results, messages, views and lifetimes, text that is not UTF-8, and the lock."""

import gc
import re
import threading
import time

import pytest

import _qvfp
import qvfp  # noqa: F401  (registers the classes, so owned values die through their destroy functions)
from conftest import argument_message
from trelvan import qvchem

STRINGS = "std::vector< std::string,std::allocator< std::string > >"
INT64S = "std::vector< std::int64_t,std::allocator< std::int64_t > >"
UINT64S = "std::vector< std::uint64_t,std::allocator< std::uint64_t > >"


def molecule(smiles):
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles)
    return mol


def schema_of(*names):
    builder = _qvfp.new_DescriptorSchemaBuilder()
    for name in names:
        definition = _qvfp.new_DescriptorDefinition()
        _qvfp.DescriptorDefinition_name_set(definition, name)
        _qvfp.DescriptorSchemaBuilder_Add(builder, definition)
    return _qvfp.DescriptorSchemaBuilder_Build(builder)


def row_of(values, schema=None):
    """A schema-backed row over columns named after the values' keys."""
    builder = _qvfp.new_DescriptorSetBuilder(schema or schema_of(*values))
    for name, value in values.items():
        _qvfp.DescriptorSetBuilder_Set(builder, name, value)
    return _qvfp.DescriptorSetBuilder_Build(builder, "row-1")


PHENOL = molecule("c1ccccc1O")


# ---------------------------------------------------------------------------------------
# Values

def test_values_read_back_and_refuse_other_kinds():
    V = _qvfp
    cases = [  # value, kind, accessor, expected
        (V.DescriptorValue_Bool(True), 0, V.DescriptorValue_AsBool, True),
        (V.DescriptorValue_Int(True), 1, V.DescriptorValue_AsInt, 1),
        (V.DescriptorValue_Float(3), 2, V.DescriptorValue_AsFloat, 3.0),
        (V.DescriptorValue_String("é"), 3, V.DescriptorValue_AsString, "é"),
        (V.DescriptorValue_FloatVector([1, 2.5]), 4, V.DescriptorValue_AsFloatVector, (1.0, 2.5)),
        (V.DescriptorValue_IntVector([]), 5, V.DescriptorValue_AsIntVector, ()),
        (V.DescriptorValue_IntMatrix([2, 3], range(1, 7)), 7, V.DescriptorValue_AsIntVector, (1, 2, 3, 4, 5, 6)),
    ]
    for value, kind, accessor, expected in cases:
        assert V.DescriptorValue_Kind(value) == kind
        assert accessor(value) == expected
    assert V.DescriptorValue_Shape(cases[6][0]) == (2, 3) and V.DescriptorValue_Shape(cases[5][0]) == ()
    with pytest.raises(RuntimeError, match=r"^Descriptor value is not float\.$"):
        V.DescriptorValue_AsFloat(cases[1][0])
    with pytest.raises(RuntimeError, match=r"^Descriptor value is not counted string keys\.$"):
        V.DescriptorValue_CountedStringKeys(cases[2][0])


@pytest.mark.parametrize("call, error, message", [
    (lambda: _qvfp.DescriptorValue_Bool(1), TypeError, argument_message("DescriptorValue_Bool", 1, "bool")),
    (lambda: _qvfp.DescriptorValue_Int(2**63), OverflowError,
     argument_message("DescriptorValue_Int", 1, "std::int64_t")),
    (lambda: _qvfp.DescriptorValue_Float(2**1024), TypeError,
     argument_message("DescriptorValue_Float", 1, "double")),
    (lambda: _qvfp.DescriptorValue_String(None), TypeError,
     argument_message("DescriptorValue_String", 1, "std::string")),
    (lambda: _qvfp.DescriptorValue_IntVector([1.0]), TypeError,
     argument_message("DescriptorValue_IntVector", 1, INT64S)),
    (lambda: _qvfp.DescriptorValue_IntMatrix([-1], []), TypeError,
     argument_message("DescriptorValue_IntMatrix", 1, UINT64S)),
    (lambda: _qvfp.DescriptorValue_IntMatrix([], []), RuntimeError, r"^Descriptor matrix shape must not be empty\.$"),
    (lambda: _qvfp.DescriptorValue_FloatMatrix([2**32, 2**32], []), RuntimeError,
     r"^Descriptor matrix shape is too large\.$"),
    (lambda: _qvfp.DescriptorValue_IntMatrix([2, 3], [1] * 5), RuntimeError,
     r"^Descriptor matrix shape does not match value count\.$"),
    (lambda: _qvfp.DescriptorValue_CountedStringKeys(["b", "a"], [1, 1]), RuntimeError,
     r"^String-key descriptor keys must be strictly increasing\.$"),
    (lambda: _qvfp.DescriptorValue_CountedIntegerKeys([3, -5], [1, 1]), RuntimeError,
     r"^Integer-key descriptor keys must be strictly increasing\.$"),
    (lambda: _qvfp.DescriptorValue_CountedStringKeys(["a"], [0]), RuntimeError,
     r"^String-key descriptor counts must be positive\.$"),
])
def test_value_factory_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_counted_dispatchers():
    prototypes = ("Wrong number or type of arguments for overloaded function 'DescriptorValue_CountedStringKeys'.\n"
                  "  Possible C/C++ prototypes are:\n"
                  "    QvFP::DescriptorValue::CountedStringKeys(%s,std::vector< std::uint32_t,"
                  "std::allocator< std::uint32_t > >)\n"
                  "    QvFP::DescriptorValue::CountedStringKeys() const\n" % STRINGS)
    for args in [(), (1,), (["a"], [2**32])]:
        with pytest.raises(TypeError) as raised:
            _qvfp.DescriptorValue_CountedStringKeys(*args)
        assert str(raised.value) == prototypes
    with pytest.raises(TypeError) as raised:
        _qvfp.DescriptorValue_CountedStringKeys(1, 2, 3)
    assert str(raised.value) == ("DescriptorValue_CountedStringKeys expected at most 2 arguments, got 3"
                                 "\nAdditional information:\n" + prototypes)
    keys = _qvfp.DescriptorValue_CountedIntegerKeys(_qvfp.DescriptorValue_CountedIntegerKeys([-5, 3], [1, 2]))
    assert list(_qvfp.CountedIntegerKeyValues_keys_get(keys)) == [-5, 3]


def test_value_equality_and_not_implemented():
    nan = _qvfp.DescriptorValue_Float(float("nan"))
    one = _qvfp.DescriptorValue_Int(1)
    assert _qvfp.DescriptorValue___eq__(nan, nan) is False
    assert _qvfp.DescriptorValue___eq__(one, _qvfp.DescriptorValue_Float(1.0)) is False
    assert _qvfp.DescriptorValue___ne__(one, _qvfp.DescriptorValue_Int(1)) is False
    vector = _qvfp.DescriptorValue_IntVector([1, 2])
    assert _qvfp.DescriptorValue___eq__(vector, _qvfp.DescriptorValue_IntMatrix([2], [1, 2])) is False
    for args in [(one, 1), (one, None), (one,)]:
        assert _qvfp.DescriptorValue___eq__(*args) is NotImplemented
    a, b = _qvfp.new_DescriptorSpec(), _qvfp.new_DescriptorSpec()
    _qvfp.DescriptorSpec_parameters_set(b, "x")
    assert _qvfp.__eq__(a, b) is False and _qvfp.__ne__(a, b) is True


def test_record_fields():
    record = _qvfp.new_CountedStringKeyValues()
    with pytest.raises(TypeError, match=argument_message("CountedStringKeyValues_keys_set", 2, STRINGS + " *")):
        _qvfp.CountedStringKeyValues_keys_set(record, ["a"])
    given = _qvfp.new_StringVector()
    _qvfp.StringVector_append(given, "a")
    _qvfp.CountedStringKeyValues_keys_set(record, given)
    _qvfp.StringVector_append(given, "b")  # a copy was taken
    _qvfp.StringVector_append(_qvfp.CountedStringKeyValues_keys_get(record), "z")  # a view writes through
    assert list(_qvfp.CountedStringKeyValues_keys_get(record)) == ["a", "z"]
    assert _qvfp.CountedStringKeyValues_size(record) == 2
    assert _qvfp.UInt32Vector_size(_qvfp.CountedStringKeyValues_counts_get(record)) == 0


# ---------------------------------------------------------------------------------------
# Schemas

def test_schema_reads_and_errors():
    pointer = schema_of("a", "b")
    row = row_of({"a": _qvfp.DescriptorValue_Float(1.0)}, pointer)
    schema = _qvfp._NativeDescriptorSet_Schema(row)
    assert _qvfp.DescriptorSchema_Size(schema) == 2 and _qvfp.DescriptorSchema_IndexOf(schema, "b") == 1
    assert _qvfp.DescriptorSchema_Contains(schema, "c") is False
    # The identity is a digest of the canonical schema text: equal columns, equal identity.
    assert _qvfp.DescriptorSchema_SchemaId(schema) == _qvfp.DescriptorSchema_SchemaId(
        _qvfp._NativeDescriptorSet_Schema(row_of({"a": _qvfp.DescriptorValue_Float(2.0)}, schema_of("a", "b"))))
    with pytest.raises(RuntimeError, match=r"^Descriptor schema name was not found\.$"):
        _qvfp.DescriptorSchema_IndexOf(schema, "c")
    with pytest.raises(RuntimeError, match=r"^Descriptor schema index is out of range\.$"):
        _qvfp.DescriptorSchema_Definition(schema, 2)
    with pytest.raises(OverflowError, match=argument_message("DescriptorSchema_Definition", 2, "std::size_t")):
        _qvfp.DescriptorSchema_Definition(schema, -1)
    with pytest.raises(TypeError, match=argument_message("DescriptorSchema_Size", 1, "QvFP::DescriptorSchema const *")):
        _qvfp.DescriptorSchema_Size(pointer)
    with pytest.raises(TypeError, match=argument_message("DescriptorSchema_IndexOf", 2, "std::string const &", null=True)):
        _qvfp.DescriptorSchema_IndexOf(schema, None)
    projected = row_of({"b": _qvfp.DescriptorValue_Float(2.0)}, _qvfp.DescriptorSchema_Project(schema, ["b", "a"]))
    assert _qvfp.DescriptorSchema_IndexOf(_qvfp._NativeDescriptorSet_Schema(projected), "b") == 0
    with pytest.raises(RuntimeError, match=r"^Descriptor schema names must be unique\.$"):
        _qvfp.DescriptorSchema_Project(schema, ["a", "a"])


def test_definitions_and_building():
    definition = _qvfp.new_DescriptorDefinition()
    assert (_qvfp.DescriptorDefinition_value_kind_get(definition), _qvfp.DescriptorDefinition_prerequisites_get(definition),
            _qvfp.DescriptorDefinition_name_get(definition)) == (2, 0, "")
    assert _qvfp.DescriptorSpec_value_type_get(_qvfp.new_DescriptorSpec()) == 2
    builder = _qvfp.new_DescriptorSchemaBuilder()
    _qvfp.DescriptorDefinition_name_set(definition, "x")
    _qvfp.DescriptorDefinition_value_kind_set(definition, 99)
    _qvfp.DescriptorSchemaBuilder_Add(builder, definition)
    _qvfp.DescriptorDefinition_value_kind_set(definition, 2)  # the builder holds its own copy
    with pytest.raises(RuntimeError, match=r"^Descriptor value kind is invalid\.$"):
        _qvfp.DescriptorSchemaBuilder_Build(builder)
    with pytest.raises(OverflowError, match=argument_message("DescriptorDefinition_prerequisites_set", 2,
                                                             "QvFP::DescriptorPrerequisites")):
        _qvfp.DescriptorDefinition_prerequisites_set(definition, -1)
    with pytest.raises(TypeError, match=argument_message("DescriptorDefinition_shape_set", 2,
                                                         "std::optional< QvFP::DescriptorShape > *")):
        _qvfp.DescriptorDefinition_shape_set(definition, _qvfp.new_DescriptorShape())


# ---------------------------------------------------------------------------------------
# Rows

def test_row_accessors_and_dispatchers():
    row = row_of({"a": _qvfp.DescriptorValue_Float(1.5), "b": _qvfp.DescriptorValue_Float(7)})
    assert _qvfp._NativeDescriptorSet_Float(row, "a") == 1.5 and _qvfp._NativeDescriptorSet_Float(row, "b") == 7
    with pytest.raises(RuntimeError, match=r"^Descriptor value is not int\.$"):
        _qvfp._NativeDescriptorSet_Int(row, "b")
    assert _qvfp._NativeDescriptorSet_Has(row, True) is True  # index 1
    assert _qvfp._NativeDescriptorSet_RowId(row) == "row-1"
    with pytest.raises(TypeError) as raised:
        _qvfp._NativeDescriptorSet_Has(row, -1)
    assert str(raised.value).endswith("    QvFP::DescriptorSet::Has(std::string const &) const\n"
                                      "    QvFP::DescriptorSet::Has(std::size_t) const\n")
    with pytest.raises(TypeError, match=argument_message("_NativeDescriptorSet_Value", 2, "std::string const &", null=True)):
        _qvfp._NativeDescriptorSet_Value(row, None)
    subset = _qvfp._NativeDescriptorSet_Subset(row, _qvfp.DescriptorSelection_Names("b"))
    assert _qvfp._NativeDescriptorSet_Float(subset, "b") == 7
    with pytest.raises(TypeError, match=argument_message("DescriptorSelection_Names", 1, STRINGS)):
        _qvfp.DescriptorSelection_Names(None)
    with pytest.raises(RuntimeError, match=r"^Descriptor schema name was not found\.$"):
        _qvfp._NativeDescriptorSet_Bool(row, "zz")


def ctypes_array(size):
    import ctypes
    return ctypes.c_char * size


def test_key_count_rows_and_addresses():
    spec = _qvfp.new_DescriptorSpec()
    _qvfp.DescriptorSpec_value_type_set(spec, _qvfp.DescriptorValueType_Integer)
    legacy = _qvfp._NativeDescriptorSet_FromIntegers(spec, [])
    assert _qvfp._NativeDescriptorSet_CountData(legacy) is None
    assert _qvfp._NativeDescriptorSet_CountDataAddress(legacy) == 0
    empty_pointer = _qvfp._NativeDescriptorSet_SchemaPtr(legacy)
    assert empty_pointer is not None
    with pytest.raises(RuntimeError, match=r"^Descriptor set builder schema must not be null\.$"):
        _qvfp.new_DescriptorSetBuilder(empty_pointer)
    row = _qvfp.MakeMorganDescriptors(PHENOL, _qvfp.new_MorganOptions())
    keys = _qvfp._NativeDescriptorSet_IntegerKeys(row)
    address = _qvfp._NativeDescriptorSet_IntegerKeyDataAddress(row)
    assert address > 0 and _qvfp._NativeDescriptorSet_IntegerKeyData(row) is not None
    spec = _qvfp.new_DescriptorSpec()
    _qvfp.DescriptorSpec_value_type_set(spec, _qvfp.DescriptorValueType_Float)
    floats = _qvfp._NativeDescriptorSet_FromFloats(spec, [2.5, 1])
    pointer = _qvfp._NativeDescriptorSet_FloatKeyData(floats)
    # Read-only keys: their own pointer type, which no double * parameter accepts.
    assert "'double const *'" in repr(pointer)
    assert int(pointer) == _qvfp._NativeDescriptorSet_FloatKeyDataAddress(floats)
    numpy = pytest.importorskip("numpy")
    assert tuple(numpy.frombuffer((ctypes_array(8 * 2)).from_address(int(pointer)), dtype=numpy.float64)) == (1.0, 2.5)
    buffer = ctypes_array(8 * len(keys)).from_address(address)
    assert tuple(numpy.frombuffer(buffer, dtype=numpy.int64)) == keys


# ---------------------------------------------------------------------------------------
# Views, ownership and objects that are None

def test_views_keep_their_owner_alive():
    row = _qvfp.MakeAtomPairDescriptors(PHENOL, _qvfp.new_AtomPairOptions())
    expected = _qvfp._NativeDescriptorSet_StringKeys(row)
    schema = _qvfp._NativeDescriptorSet_Schema(row)
    definition = _qvfp.DescriptorSchema_Definition(schema, 0)
    value = _qvfp._NativeDescriptorSet_Value(row, 0)
    keys = _qvfp.CountedStringKeyValues_keys_get(_qvfp.DescriptorValue_CountedStringKeys(value))
    shape = _qvfp.DescriptorDefinition_shape_get(definition)
    del row, value, definition
    gc.collect()
    copy = _qvfp.new_DescriptorDefinition()
    _qvfp.DescriptorDefinition_shape_set(copy, shape)  # the column's shape: absent
    definition = _qvfp.DescriptorSchema_Definition(schema, 0)
    del schema
    gc.collect()
    assert _qvfp.DescriptorDefinition_name_get(definition) == "atom_pair"
    assert tuple(keys) == expected


def test_views_of_immutable_data_are_read_only():
    row = _qvfp.MakeAtomPairDescriptors(PHENOL, _qvfp.new_AtomPairOptions())
    schema = _qvfp._NativeDescriptorSet_Schema(row)
    identity = _qvfp.DescriptorSchema_SchemaId(schema)
    definition = _qvfp.DescriptorSchema_Definition(schema, 0)
    with pytest.raises(TypeError, match=argument_message("DescriptorDefinition_name_set", 1,
                                                         "QvFP::DescriptorDefinition *")):
        _qvfp.DescriptorDefinition_name_set(definition, "renamed")
    payload = _qvfp.DescriptorValue_CountedStringKeys(_qvfp._NativeDescriptorSet_Value(row, 0))
    with pytest.raises(TypeError, match=argument_message("CountedStringKeyValues_keys_set", 1,
                                                         "QvFP::CountedStringKeyValues *")):
        _qvfp.CountedStringKeyValues_keys_set(payload, _qvfp.new_StringVector())
    before = _qvfp._NativeDescriptorSet_StringKeys(row)
    _qvfp.StringVector_append(_qvfp.CountedStringKeyValues_keys_get(payload), "zzz")  # a copy
    assert _qvfp._NativeDescriptorSet_StringKeys(row) == before
    assert _qvfp.DescriptorSchema_IndexOf(schema, "atom_pair") == 0
    assert _qvfp.DescriptorSchema_SchemaId(schema) == identity


@pytest.mark.parametrize("function, type_text", [
    ("DescriptorValue_AsFloat", "QvFP::DescriptorValue const *"),
    ("DescriptorValue_Kind", "QvFP::DescriptorValue const *"),
    ("DescriptorSchema_Size", "QvFP::DescriptorSchema const *"),
    ("_NativeDescriptorSet_Size", "QvFP::DescriptorSet const *"),
    ("DescriptorSchemaBuilder_Build", "QvFP::DescriptorSchemaBuilder const *"),
    ("DescriptorDefinition_name_get", "QvFP::DescriptorDefinition *"),
])
def test_none_as_the_object(function, type_text):
    with pytest.raises(TypeError, match=argument_message(function, 1, type_text)):
        getattr(_qvfp, function)(None)


# A setter given None as its record has nowhere to store the value: it refuses the call like
# every other accessor does, rather than return as if the value had been stored.
@pytest.mark.parametrize("function, value, type_text", [
    ("DescriptorShape_dimensions_set", [2, 3], "QvFP::DescriptorShape *"),
    ("CountedStringKeyValues_keys_set", None, "QvFP::CountedStringKeyValues *"),
    ("CountedIntegerKeyValues_counts_set", None, "QvFP::CountedIntegerKeyValues *"),
    ("DescriptorDefinition_name_set", "x", "QvFP::DescriptorDefinition *"),
    ("DescriptorSpec_value_type_set", 1, "QvFP::DescriptorSpec *"),
    ("BatchKernelOptions_num_threads_set", 2, "QvFP::BatchKernelOptions *"),
    ("DescriptorNumericOptions_missing_set", 1, "QvFP::DescriptorNumericOptions *"),
    ("DescriptorSourceEntry_source_set", None, "QvFP::DescriptorSourceEntry *"),
])
def test_none_as_the_record_of_a_setter(function, value, type_text):
    with pytest.raises(TypeError, match=argument_message(function, 1, type_text)):
        getattr(_qvfp, function)(None, value)


def test_delete_frees_only_what_it_owns():
    row = _qvfp.MakeMorganDescriptors(PHENOL, _qvfp.new_MorganOptions())
    value = _qvfp._NativeDescriptorSet_Value(row, 0)
    _qvfp.delete_DescriptorValue(value)  # a view: left alone
    assert _qvfp.DescriptorValue_Kind(_qvfp._NativeDescriptorSet_Value(row, 0)) == 9
    _qvfp.delete__NativeDescriptorSet(row)
    with pytest.raises(TypeError, match=argument_message("_NativeDescriptorSet_Size", 1, "QvFP::DescriptorSet const *")):
        _qvfp._NativeDescriptorSet_Size(row)


# ---------------------------------------------------------------------------------------
# Text that is not UTF-8

def _schemas():
    row = _qvfp.MakeMordredDescriptors(PHENOL)
    yield "mordred", _qvfp._NativeDescriptorSet_Schema(row), row
    row = _qvfp.MakeRDKitDescriptors(PHENOL)
    yield "rdkit", _qvfp._NativeDescriptorSet_Schema(row), row


TEXT_FIELDS = ["name", "group", "source_name", "source_type", "source_version", "parameters", "units",
               "description", "canonical_id"]


def test_every_text_field_reads_and_bytes_come_back():
    escaped = []
    for source, schema, _ in _schemas():
        for index in range(_qvfp.DescriptorSchema_Size(schema)):
            definition = _qvfp.DescriptorSchema_Definition(schema, index)
            for field in TEXT_FIELDS:
                text = getattr(_qvfp, "DescriptorDefinition_%s_get" % field)(definition)
                if any(0xDC80 <= ord(c) <= 0xDCFF for c in text):
                    escaped.append((source, _qvfp.DescriptorDefinition_name_get(definition), field,
                                    text.encode("utf-8", "surrogateescape")))
    assert escaped == [("mordred", "FilterItLogS", "description", b"Filter-it\x99 LogS")]
    copy = _qvfp.new_DescriptorDefinition()
    _qvfp.DescriptorDefinition_description_set(copy, "kept")
    with pytest.raises(TypeError, match=argument_message("DescriptorDefinition_description_set", 2, "std::string const &")):
        _qvfp.DescriptorDefinition_description_set(copy, "Filter-it\udc99 LogS")
    assert _qvfp.DescriptorDefinition_description_get(copy) == "kept"


# ---------------------------------------------------------------------------------------
# The one-molecule functions

def test_calculation_functions():
    row = _qvfp.MakeMorganDescriptors(PHENOL, _qvfp.new_MorganOptions())
    assert _qvfp.DescriptorSchema_Size(_qvfp._NativeDescriptorSet_Schema(row)) == 1
    assert _qvfp._NativeDescriptorSet_Has(row, "morgan")
    for make, options in [(_qvfp.MakeAtomPairDescriptors, _qvfp.new_AtomPairOptions()),
                          (_qvfp.MakeTopologicalTorsionsDescriptors, _qvfp.new_TopologicalTorsionsOptions())]:
        assert _qvfp._NativeDescriptorSet_Size(make(PHENOL, options)) > 0
    simulated = _qvfp.new_MorganOptions()
    _qvfp.MorganOptions_count_simulation_set(simulated, True)
    with pytest.raises(RuntimeError, match=r"^Morgan count simulation is only supported for binary fingerprints\.$"):
        _qvfp.MakeMorganDescriptors(PHENOL, simulated)
    folded = _qvfp.new_MorganOptions()
    _qvfp.MorganOptions_num_bits_set(folded, 64)
    assert _qvfp.__eq__(_qvfp.MakeMorganDescriptors(PHENOL, folded), row) is True
    first, second = _qvfp.MordredDescriptorSchema(), _qvfp.MordredDescriptorSchema()
    assert first is not second
    mordred = _qvfp.MakeMordredDescriptors(PHENOL)
    schema = _qvfp._NativeDescriptorSet_Schema(mordred)
    assert _qvfp.DescriptorSchema_Size(schema) == 1826
    three_d = [i for i in range(1826)
               if _qvfp.DescriptorDefinition_prerequisites_get(_qvfp.DescriptorSchema_Definition(schema, i)) & 4]
    assert three_d and not any(_qvfp._NativeDescriptorSet_Has(mordred, i) for i in three_d)


@pytest.mark.parametrize("args, error, message", [
    ((None,), TypeError, r"^Null reference\.$"),
    ((_qvfp.new_DescriptorSpec(),), TypeError, r"^Expected QvMolBase-derived object\.$"),
])
def test_molecule_argument(args, error, message):
    with pytest.raises(error, match=message):
        _qvfp.MakeMordredDescriptors(*args)
    with pytest.raises(error, match=message):
        _qvfp.MakeMorganDescriptors(args[0], None)  # the molecule is reported first


def test_options_argument_and_prerequisites():
    with pytest.raises(TypeError, match=argument_message("MakeMorganDescriptors", 2, "QvFP::MorganOptions const &", null=True)):
        _qvfp.MakeMorganDescriptors(PHENOL, None)
    with pytest.raises(TypeError, match=argument_message("MakeMorganDescriptors", 2, "QvFP::MorganOptions const &")):
        _qvfp.MakeMorganDescriptors(PHENOL, _qvfp.new_AtomPairOptions())
    assert _qvfp.MissingDescriptorPrerequisites(5, 1) == 4
    assert _qvfp.MissingDescriptorPrerequisites(4294967295, 0) == 4294967295
    assert _qvfp.DescriptorPrerequisitesSatisfied(5, 4294967295) is True
    assert _qvfp.DescriptorPrerequisitesSatisfied(True, 0) is False
    with pytest.raises(OverflowError):
        _qvfp.DescriptorPrerequisitesSatisfied(-1, 0)
    with pytest.raises(TypeError, match=argument_message("MissingDescriptorPrerequisites", 2, "QvFP::DescriptorPrerequisites")):
        _qvfp.MissingDescriptorPrerequisites(1, 1.0)


def test_make_releases_the_lock_and_guards_the_molecule():
    big = molecule("C" * 100000)  # about 0.1 s of work
    options = _qvfp.new_AtomPairOptions()
    started, results = threading.Event(), {}

    def compute():
        started.set()
        results["row"] = _qvfp.MakeAtomPairDescriptors(big, options)

    worker = threading.Thread(target=compute)
    worker.start()
    started.wait()
    time.sleep(0.005)  # the worker converts its arguments in microseconds, then computes
    refused = ran = 0
    while worker.is_alive():
        ran += 1  # this thread runs while the row is computed
        try:
            qvchem.QvSmilesToMol(big, "CC")
        except RuntimeError:
            refused += 1
    worker.join()
    assert ran > 0 and refused > 0
    assert _qvfp._NativeDescriptorSet_Size(results["row"]) > 0


def test_constants_are_the_library_codes():
    import qvfp as public
    assert public.DescriptorValueKind_CountedIntegerKeys == 9 and public.DescriptorValueKind_SparseCountFingerprint == 14
    assert (_qvfp.DescriptorComparisonMode_Presence, _qvfp.DescriptorMissingPolicy_Ignore,
            _qvfp.DescriptorValueType_String) == (2, 1, 2)
    assert _qvfp.cvar.kDescriptorPrerequisiteAll == 4294967295
    # The kinds read back from values are the constants.
    assert _qvfp.DescriptorValue_Kind(_qvfp.DescriptorValue_IntMatrix([1], [1])) == _qvfp.DescriptorValueKind_IntMatrix
    assert re.match(r"^\d+$", str(_qvfp.MetricName_Tversky))


def test_proxy_rows_give_numpy_copies():
    numpy = pytest.importorskip("numpy")
    row = qvfp.MakeMorganDescriptors(PHENOL, qvfp.MorganOptions())
    keys, counts = row.ToNumpy()
    assert keys.dtype == numpy.int64 and counts.dtype == numpy.uint32
    assert tuple(keys) == row.IntegerKeys() and tuple(counts) == row.Counts()
    pairs = qvfp.MakeAtomPairDescriptors(PHENOL, qvfp.AtomPairOptions())
    expected = pairs.StringKeys()
    keys, _ = pairs.ToNumpy()
    del row, pairs
    gc.collect()
    assert tuple(keys) == expected  # copies outlive their rows
    assert qvfp.DescriptorValue.Float(2.5).AsFloat() == 2.5


def test_column_index_vectors_are_opaque_and_select():
    builder = _qvfp.new_DescriptorSchemaBuilder()
    for name, group in [("a", "g"), ("b", ""), ("c", "g")]:
        definition = _qvfp.new_DescriptorDefinition()
        _qvfp.DescriptorDefinition_name_set(definition, name)
        _qvfp.DescriptorDefinition_group_set(definition, group)
        _qvfp.DescriptorSchemaBuilder_Add(builder, definition)
    row = row_of({"a": _qvfp.DescriptorValue_Float(1), "c": _qvfp.DescriptorValue_Float(3)},
                 _qvfp.DescriptorSchemaBuilder_Build(builder))
    schema = _qvfp._NativeDescriptorSet_Schema(row)
    group = _qvfp.DescriptorSchema_IndicesForGroup(schema, "g")
    assert not hasattr(group, "__len__")
    subset = _qvfp._NativeDescriptorSet_Subset(row, _qvfp.DescriptorSelection_Indices(group))
    assert _qvfp.DescriptorSchema_Size(_qvfp._NativeDescriptorSet_Schema(subset)) == 2
    resolved = _qvfp.DescriptorSelection_Resolve(_qvfp.DescriptorSelection_Names(["c"]), schema)
    subset = _qvfp._NativeDescriptorSet_Subset(row, _qvfp.DescriptorSelection_Indices(resolved))
    assert _qvfp._NativeDescriptorSet_Float(subset, "c") == 3.0
    assert _qvfp.DescriptorSchema_IndicesForGroup(schema, "none") is not None
    with pytest.raises(TypeError, match=argument_message(
            "DescriptorSelection_Indices", 1, "std::vector< std::size_t,std::allocator< std::size_t > >")):
        _qvfp.DescriptorSelection_Indices([0])
