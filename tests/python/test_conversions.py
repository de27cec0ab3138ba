"""How wrappers take their arguments and report failures: numbers, strings, vectors,
objects and None, arity and overload choice, library failures, and the interpreter lock."""

import re
import threading

import pytest

import _qvprobe as probe

U64_VECTOR = "std::vector< std::uint64_t,std::allocator< std::uint64_t > >"


def message(function, position, type_text, null=False):
    text = "in method '%s', argument %d of type '%s'" % (function, position, type_text)
    return "^" + re.escape(("invalid null reference " if null else "") + text) + "$"


# field, value given, exception (None: accepted) or the value read back
NUMBER_CASES = [
    ("u64", 2**64 - 1, 2**64 - 1),
    ("u64", True, 1),  # bool is an int
    ("u64", -1, OverflowError),
    ("u64", 2**64, OverflowError),
    ("u64", 3.0, TypeError),  # no float, even a whole one
    ("u64", "3", TypeError),
    ("u32", 4294967295, 4294967295),
    ("u32", 4294967296, OverflowError),
    ("i32", -2147483648, -2147483648),
    ("i32", 2147483648, OverflowError),
    ("i64", -2**63, -2**63),
    ("i64", 2**63, OverflowError),
    ("u8", 255, 255),
    ("u8", 256, OverflowError),
    ("colour", 2, 2),
    ("colour", 77, 77),  # any value of the signed 32-bit range, named or not
    ("colour", 2**31, OverflowError),
    ("flag", True, True),
    ("flag", 1, TypeError),  # only True and False
    ("flag", None, TypeError),
    ("real", 7, 7.0),  # an int converts to the nearest double
    ("real", 2**53 + 1, float(2**53)),
    ("real", 10**400, TypeError),  # too large for a double
    ("real", "1.5", TypeError),
    ("single", 1.5, 1.5),
    ("single", 1e39, OverflowError),
    ("single", float("inf"), float("inf")),
]
DECLARED = {"u64": "std::uint64_t", "u32": "std::uint32_t", "i32": "std::int32_t",
            "i64": "std::int64_t", "u8": "std::uint8_t", "colour": "QvProbe::Colour",
            "flag": "bool", "real": "double", "single": "float"}


@pytest.mark.parametrize("field, value, expected", NUMBER_CASES)
def test_number_fields(field, value, expected):
    p = probe.new_Probe()
    setter = getattr(probe, "Probe_%s_set" % field)
    getter = getattr(probe, "Probe_%s_get" % field)
    before = getter(p)
    if isinstance(expected, type) and issubclass(expected, Exception):
        with pytest.raises(expected, match=message("Probe_%s_set" % field, 2, DECLARED[field])):
            setter(p, value)
        assert getter(p) == before  # a failed call changes nothing
    else:
        assert setter(p, value) is None
        assert getter(p) == expected
        assert type(getter(p)) is type(expected)


def test_numbers_in_and_out_keep_their_full_range():
    assert probe.EchoU64(2**64 - 1) == 2**64 - 1
    assert probe.EchoI64(-2**63) == -2**63
    assert probe.EchoU32(0) == 0
    assert probe.EchoColour(1) == 1
    assert probe.EchoBool(False) is False
    assert probe.MakeU64Max() == (0, 2**64 - 1)


def test_strings():
    assert probe.EchoString("phénol ☺") == "phénol ☺"
    assert probe.StringSize("é") == 2  # UTF-8 on the native side
    assert probe.RawBytes() == "ab\udcff\udcfe"  # bytes that are not UTF-8 survive
    with pytest.raises(TypeError, match=message("EchoString", 1, "std::string const &", null=True)):
        probe.EchoString(None)
    with pytest.raises(TypeError, match=message("EchoStringValue", 1, "std::string")):
        probe.EchoStringValue(None)
    for wrong in (b"bytes", 3, "lone \udcff surrogate", probe.new_Probe()):
        with pytest.raises(TypeError, match=message("EchoString", 1, "std::string const &")):
            probe.EchoString(wrong)


def test_vectors_of_numbers():
    assert probe.SumU64([1, 2, 3]) == 6
    assert probe.SumU64(range(5)) == 10
    assert probe.SumU64(x for x in (2**63, 2**63 - 1)) == 2**64 - 1
    assert probe.SumU64(()) == 0
    assert probe.MakeU32(3) == (0, 2, 4)
    for wrong in ([-1], [1.0], [2**64], 5, "12"):
        with pytest.raises(TypeError, match=message("SumU64", 1, U64_VECTOR)):
            probe.SumU64(wrong)
    # None: a plain mismatch by value, a null reference for a const reference.
    with pytest.raises(TypeError, match=message("SumU64", 1, U64_VECTOR)):
        probe.SumU64(None)
    u32_ref = "std::vector< std::uint32_t,std::allocator< std::uint32_t > > const &"
    with pytest.raises(TypeError, match=message("CountU32", 1, u32_ref, null=True)):
        probe.CountU32(None)
    with pytest.raises(TypeError, match=message("CountU32", 1, u32_ref)):
        probe.CountU32([4294967296])


def test_a_wrapped_vector_is_used_in_place():
    v = probe.new_UInt32Vector()
    probe.UInt32Vector_append(v, 5)
    assert probe.CountU32(v) == 1
    assert probe.VectorAddress(v) == int(v)


def test_object_arguments_and_none():
    p = probe.new_Probe()
    assert probe.ProbeAddress(p) == int(p)
    assert probe.NullableText(None) == "null"  # the library accepts null here
    with pytest.raises(TypeError, match=message("ProbeAddress", 1, "QvProbe::Probe const *")):
        probe.ProbeAddress(None)  # and not here
    with pytest.raises(TypeError, match=message("Probe_Text", 1, "QvProbe::Probe const *")):
        probe.Probe_Text(None)  # the object of a method
    with pytest.raises(TypeError, match=message("Probe_Text", 1, "QvProbe::Probe const *")):
        probe.Probe_Text(probe.new_Inner())  # a wrapped object of another type
    with pytest.raises(TypeError, match=message("MakeCopy", 1, "QvProbe::Probe const &", null=True)):
        probe.MakeCopy(None)
    with pytest.raises(TypeError, match=message("Probe_inner_set", 2, "QvProbe::Inner *")):
        probe.Probe_inner_set(p, None)


def test_arity_messages():
    p = probe.new_Probe()
    with pytest.raises(TypeError, match=r"^Probe_u64_set expected 2 arguments, got 1$"):
        probe.Probe_u64_set(p)
    with pytest.raises(TypeError, match=r"^Probe_u64_set expected 2 arguments, got 3$"):
        probe.Probe_u64_set(p, 1, 2)
    with pytest.raises(TypeError, match=r"^swiginit expected 2 arguments, got 1$"):
        probe.Probe_swiginit(p)


PICK_PROTOTYPES = (
    "Wrong number or type of arguments for overloaded function 'Pick'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    QvProbe::PickInt(std::int32_t)\n"
    "    QvProbe::PickDouble(double)\n"
    "    QvProbe::PickText(std::string const &)\n"
    "    QvProbe::PickWords(" + U64_VECTOR + ")\n"
    "    QvProbe::PickProbe(QvProbe::Probe const &)\n"
    "    QvProbe::PickTwo(std::uint32_t,std::uint32_t)\n"
)


@pytest.mark.parametrize("args, chosen", [
    ((1,), "int"),
    ((-1,), "int"),
    ((2**40,), "double"),  # out of the int range: the next candidate that fits
    ((1.5,), "double"),
    (("text",), "string"),
    (([1, 2],), "words:2"),
    ((iter([1, 2, 3]),), "words:3"),  # the check must not use up a one-shot iterable
    (((x for x in range(4)),), "words:4"),
    ((probe.new_Probe(),), "probe"),
    ((1, 2), "two"),
])
def test_overload_choice(args, chosen):
    assert probe.Pick(*args) == chosen


def test_overload_failures():
    for args in ((), (1, -1), ([-1],), (probe.new_Inner(),)):
        with pytest.raises(TypeError) as failure:
            probe.Pick(*args)
        assert str(failure.value) == PICK_PROTOTYPES
    with pytest.raises(TypeError) as failure:
        probe.Pick(1, 2, 3)
    assert str(failure.value) == ("Pick expected at most 2 arguments, got 3\nAdditional information:\n"
                                  + PICK_PROTOTYPES)
    # None passes the string check; the chosen candidate then reports it.
    with pytest.raises(TypeError, match=message("Pick", 1, "std::string const &", null=True)):
        probe.Pick(None)


def test_prototypes_can_be_listed_in_another_order_than_tried():
    assert probe.PickListed(1) == "int"
    with pytest.raises(TypeError) as failure:
        probe.PickListed(1.5)
    assert str(failure.value).endswith("    QvProbe::PickText(std::string const &)\n"
                                       "    QvProbe::PickInt(std::int32_t)\n")


def test_overloaded_constructor():
    assert probe.Probe_u32_get(probe.new_Probe(9)) == 9
    named = probe.new_Probe("n", iter([4, 5]))
    assert probe.Probe_Text(named) == "n" and probe.Probe_Words(named) == (4, 5)
    with pytest.raises(TypeError) as failure:
        probe.new_Probe(1, 2, 3, 4)
    assert str(failure.value).startswith(
        "new_Probe expected at most 2 arguments, got 4\nAdditional information:\n"
        "Wrong number or type of arguments for overloaded function 'new_Probe'.\n"
        "  Possible C/C++ prototypes are:\n"
        "    QvProbe::Probe::Probe()\n"
        "    QvProbe::Probe::Probe(std::uint32_t)\n"
        "    QvProbe::Probe::Probe(std::string const &," + U64_VECTOR + ")\n")


def test_comparison_entries_answer_not_implemented_instead_of_raising():
    a, b = probe.new_Probe(1), probe.new_Probe(1)
    assert probe.__eq__(a, b) is True
    assert probe.__eq__(a, probe.new_Probe(2)) is False
    for args in ((a,), (), (a, None), (a, probe.new_Inner()), (a, 1)):
        assert probe.__eq__(*args) is NotImplemented
    with pytest.raises(TypeError, match=r"^__eq__ expected at most 2 arguments, got 3$"):
        probe.__eq__(a, b, a)
    # A library failure is raised, not hidden.
    with pytest.raises(RuntimeError, match=r"^Comparison failed\.$"):
        probe.__eq__(probe.new_Inner(), a)
    # A wrapped null fails the conversion, which is an answer of NotImplemented.
    dead = probe.new_Probe()
    probe.delete_Probe(dead)
    assert probe.__eq__(dead, a) is NotImplemented


@pytest.mark.parametrize("kind, error, text", [
    (1, RuntimeError, "Fingerprint bit index is out of range."),  # not IndexError
    (2, RuntimeError, "Probe argument is not valid."),
    (3, RuntimeError, "Probe failed."),
    (4, RuntimeError, "Unknown C++ exception"),
])
def test_library_failures(kind, error, text):
    with pytest.raises(error, match="^" + re.escape(text) + "$"):
        probe.Probe_Throw(probe.new_Probe(), kind)


def test_sequence_failures_map_to_index_and_value_errors():
    p = probe.new_Probe()
    with pytest.raises(IndexError, match=r"^Fingerprint bit index is out of range\.$"):
        probe.Probe_ThrowInSequence(p, 1)
    with pytest.raises(ValueError, match=r"^Probe argument is not valid\.$"):
        probe.Probe_ThrowInSequence(p, 2)
    v = probe.new_UInt32Vector()
    with pytest.raises(IndexError):
        probe.UInt32Vector___getitem__(v, 0)


def test_calls_that_release_the_interpreter_lock_let_other_threads_run():
    # The waiting call holds no lock, so the main thread can deliver the signal it waits for.
    result = []
    waiter = threading.Thread(target=lambda: result.append(probe.WaitForSignal(30.0)))
    waiter.start()
    while waiter.is_alive() and not result:
        probe.Signal()
        waiter.join(0.01)
    waiter.join()
    assert result == [True]


def _while_waiting(call, check):
    """Runs call(seconds) in a thread; once it is waiting without the lock, runs check(),
    then lets the call return. Gives the call's result."""
    result = []
    waiter = threading.Thread(target=lambda: result.append(call(30.0)))
    waiter.start()
    try:
        while probe.Waiting() == 0:
            waiter.join(0.001)
        check()
    finally:
        while waiter.is_alive():
            probe.Signal()
            waiter.join(0.01)
    return result


IN_USE = "^QvProbe::Probe is in use by a call running without the interpreter lock.$"


def test_values_in_use_by_a_call_without_the_lock_cannot_be_changed_or_freed():
    value = probe.new_Probe(7)

    def check():
        assert probe.Probe_u32_get(value) == 7  # reading is fine
        with pytest.raises(RuntimeError, match=IN_USE):
            probe.Probe_u32_set(value, 8)
        with pytest.raises(RuntimeError, match=IN_USE):
            probe.delete_Probe(value)
        assert probe.Probe_u32_get(value) == 7 and value.own()

    assert _while_waiting(lambda seconds: probe.Probe_Wait(value, seconds), check) == [True]
    probe.Probe_u32_set(value, 8)  # free again once the call is over
    probe.delete_Probe(value)


def test_molecules_in_use_cannot_be_changed_through_their_own_module():
    from trelvan import qvchem
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, "CCO")
    in_use = "^QvChem::Qv(MolBase|GraphMolecule) is in use by a call running without the interpreter lock.$"

    def check():
        assert mol.NumAtoms() == 3
        for change in (lambda: qvchem.QvSmilesToMol(mol, "C"), mol.Clear,
                       lambda: mol.__swig_destroy__(mol)):
            with pytest.raises(RuntimeError, match=in_use):
                change()
        assert mol.NumAtoms() == 3

    assert _while_waiting(lambda seconds: probe.WaitWithMolecule(mol, seconds), check) == [True]
    mol.Clear()
    assert mol.NumAtoms() == 0
