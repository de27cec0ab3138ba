"""Element and sequence conversions, called directly through the sequence probe extension:
what py_to_vector tests, converts, borrows or refuses for every element type, the tuples of
vector_to_py_tuple, and cross-checks of the element rules against array.array and numpy and
of the string rules against str.encode and bytes.decode."""

import array
import math
import os
import warnings

import pytest

import qvfp  # first: the probe finds the records of _qvfp in the shared registry
import _qvseqprobe as probe
from conftest import NCI_FILE

NEW, BORROWED, FAILED = 512, 0, -1


def convert(kind, value):
    return getattr(probe, "Convert_" + kind)(value)


def sequence_test(kind, value):
    code, pending = getattr(probe, "Test_" + kind)(value)
    assert not pending  # a test never leaves an error behind
    return code


def raising(values):
    yield from values
    raise KeyError("walk failed")


class Fresh:
    """A one-shot iterable made anew for the test and for the conversion."""

    def __init__(self, make):
        self.make = make


# kind, object, test code, conversion: (code, items) or (exception, message)
CASES = [
    ("u8", b"\x00\x01\xff", 0, (NEW, (0, 1, 255))),  # bytes are an iterable of ints
    ("u8", bytearray(b"\x07"), 0, (NEW, (7,))),
    ("u8", [], 0, (NEW, ())),
    ("u8", (), 0, (NEW, ())),
    ("u8", {3: "a", 1: "b"}, 0, (NEW, (3, 1))),  # a dict by its keys, in order
    ("u8", None, 0, (BORROWED, None)),
    ("u8", [1, 256], FAILED, (TypeError, "unsigned char")),
    ("u8", [1, 2.0], FAILED, (TypeError, "unsigned char")),
    ("u8", 5, FAILED, (TypeError, "'int' object is not iterable")),
    ("u8", Fresh(lambda: raising([1, 2])), FAILED, (KeyError, "'walk failed'")),
    ("u32", range(3), 0, (NEW, (0, 1, 2))),
    ("u32", [4294967296], FAILED, (TypeError, "unsigned int")),
    ("u64", [2**64 - 1, True], 0, (NEW, (2**64 - 1, 1))),
    ("u64", [-1], FAILED, (TypeError, "std::uint64_t")),
    ("i64", [True, 2], 0, (NEW, (1, 2))),
    ("i64", [-2**63, 2**63 - 1], 0, (NEW, (-2**63, 2**63 - 1))),
    ("i64", [2**63], FAILED, (TypeError, "std::int64_t")),
    ("i64", [1.0], FAILED, (TypeError, "std::int64_t")),  # a float is no int
    ("double", [1, 2.5], 0, (NEW, (1.0, 2.5))),
    ("double", [1, 2**1100], FAILED, (TypeError, "double")),  # not OverflowError
    ("double", ["1.5"], FAILED, (TypeError, "double")),
    ("string", "abc", 0, (NEW, ("a", "b", "c"))),  # a str is an iterable of strings
    ("string", ["", "a\x00b", "phénol"], 0, (NEW, ("", "a\x00b", "phénol"))),
    ("string", b"ab", FAILED, (TypeError, "std::string")),  # the items are ints
    ("string", [None], FAILED, (TypeError, "std::string")),
    ("string", ["lone \udcff"], FAILED, (TypeError, "std::string")),
    ("QvFP", [None], 0, (TypeError, "::QvFP::QvFP")),  # passes the test, not the conversion
    ("QvFPSparse", [1], FAILED, (TypeError, "::QvFP::QvFPSparse")),
    ("DescriptorSet", [], 0, (NEW, ())),
    ("DescriptorSourceEntry", None, 0, (BORROWED, None)),
]


@pytest.mark.parametrize("kind, value, test_code, expected", CASES)
def test_sequence_tests_and_conversions(kind, value, test_code, expected):
    make = value.make if isinstance(value, Fresh) else lambda: value
    assert sequence_test(kind, make()) == test_code
    value = make()
    if isinstance(expected[0], type):
        with pytest.raises(expected[0]) as error:
            convert(kind, value)
        assert str(error.value) == expected[1]
    else:
        assert convert(kind, value) == expected


def test_wrapped_vectors_are_used_in_place_and_only_by_their_own_type():
    words = qvfp.UInt64Vector([5, 2**64 - 1])
    assert convert("u64", words) == (BORROWED, (5, 2**64 - 1))
    for wrapped in (qvfp.UInt32Vector([1]), qvfp.UInt8Vector([1]), qvfp.MorganOptions()):
        assert sequence_test("u64", wrapped) == FAILED  # iterable or not, another type fails
        with pytest.raises(SystemError):
            convert("u64", wrapped)
    assert sequence_test("u8", [qvfp.UInt8Vector([1])]) == FAILED
    fps = qvfp.QvFPVector(2, qvfp.QvFP(qvfp.FingerprintSpec()))
    code, copies = convert("QvFP", fps)
    assert code == BORROWED and [c.SizeBits() for c in copies] == [0, 0]
    code, copies = convert("QvFP", [fps[0], fps[1], fps[0]])
    assert code == NEW and len(copies) == 3 and copies[0].this.own()
    assert sequence_test("QvFPCount", fps) == FAILED


def test_tuples_keep_the_full_range_of_every_element_type():
    assert convert("i64", [-2**63])[1] == (-2**63,)
    assert convert("u64", [2**64 - 1])[1] == (2**64 - 1,)
    nan, inf = convert("double", [math.nan, -math.inf])[1]
    assert math.isnan(nan) and inf == -math.inf
    kinds = ("u8", "u32", "u64", "i64", "double", "string")
    assert all(convert(kind, [])[1] == () for kind in kinds)
    assert type(convert("u8", [True])[1][0]) is int and type(convert("double", [1])[1][0]) is float


# The element rules beside the typecodes of array.array and the dtypes of numpy.
VALUES = [0, 2**64 - 1, -2**63, True, 1.0, math.nan, math.inf, -math.inf, 10**400]
RULES = [("u8", "B", "uint8", "UInt8Vector"), ("u32", "I", "uint32", "UInt32Vector"),
         ("u64", "Q", "uint64", "UInt64Vector"), ("i64", "q", "int64", "Int64Vector"),
         ("double", "d", "float64", "DoubleVector")]
# Where the exception type differs from array.array's (which always raises OverflowError for
# a number out of range): a double refuses an int too large for it as a value of the wrong
# kind, TypeError, by the element rule; and every refusal through an overload dispatcher, or
# of an item of a sequence, is the dispatcher's or the argument's TypeError.
NUMPY_DIFFERENCES = {(kind, "1.0") for kind in ("u8", "u32", "u64", "i64")}  # numpy casts floats


def _accepts(make):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # numpy's deprecated wrap-around counts as refusal
            make()
        return True, None
    except Exception as error:  # noqa: BLE001 - the type is what is compared
        return False, type(error)


@pytest.mark.parametrize("kind, typecode, dtype, cls", RULES)
def test_element_rules_agree_with_array_and_numpy(kind, typecode, dtype, cls):
    numpy = pytest.importorskip("numpy")
    for value in VALUES:
        ours = sequence_test(kind, [value]) == 0
        theirs, array_error = _accepts(lambda: array.array(typecode, [value]))
        assert ours == theirs, (kind, value)
        by_numpy, _ = _accepts(lambda: numpy.array([value], dtype=getattr(numpy, dtype)))
        assert (ours == by_numpy) == ((kind, repr(value)) not in NUMPY_DIFFERENCES), (kind, value)
        # One value given straight to a method: the element rule's own exception.
        accepted, ours_error = _accepts(lambda: getattr(qvfp, cls)().append(value))
        assert accepted == ours
        if not ours:
            expected = array_error
            if kind == "double" and value == 10**400:
                expected = TypeError
            assert ours_error is expected, (kind, value)
            with pytest.raises(TypeError, match="^Wrong number or type of arguments"):
                getattr(qvfp, cls)(1, value)


def test_strings_travel_as_utf8_and_come_back_with_surrogateescape():
    if not os.path.exists(NCI_FILE):
        pytest.skip("rdkit-data is not installed")
    with open(NCI_FILE, encoding="utf-8") as lines:
        texts = [line.rstrip("\n") for line in lines]
    assert probe.StringBytes(texts) == [t.encode("utf-8") for t in texts]
    assert convert("string", texts) == (NEW, tuple(texts))
    extra = ["phénol ☺", "\x00", "\U0001f600"]
    assert probe.StringBytes(extra) == [t.encode("utf-8") for t in extra]
    high = bytes(range(0x80, 0x100))
    back = probe.ByteStrings(high)
    assert back == tuple(bytes([b]).decode("utf-8", "surrogateescape") for b in high)
    for text in back:  # a lone surrogate is refused here as str.encode refuses it
        with pytest.raises(UnicodeEncodeError):
            text.encode("utf-8")
        assert sequence_test("string", [text]) == FAILED
    assert probe.ByteStrings(b"\xc3\xa9\x00") == ("\udcc3", "\udca9", "\x00")  # one byte each


def test_items_that_change_their_list_while_converting():
    fp = qvfp.QvFP(qvfp.FingerprintSpec())

    class Shrinker:  # empties the list when its wrapped value is looked up
        @property
        def this(self):
            items.clear()
            return fp.this

    items = [Shrinker(), fp, fp]
    assert sequence_test("QvFP", items) == 0
    items = [Shrinker(), fp, fp]
    code, copies = convert("QvFP", items)
    assert code == NEW and len(copies) == 1
