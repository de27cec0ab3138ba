"""Dense fingerprints to and from the classic fingerprints of trelvan.qvtanager, as a user
would convert them: the types of every kind, bits at their places (checked against numpy's
own bit packing), the refusals, and companions whose registry did not meet this module's."""

import gc
import random

import numpy
import pytest

import _qvdenseprobe as dense
import _qvfp
from conftest import ISOLATED_DIR, PROBE_DIR, PYTHON_DIR
from qvfp._proxy import build_classes
from trelvan import qvchem, qvtanager

# Dense results become proxies that die through a destroy function.
build_classes(dense)

DEFAULT_PATH = ("Path,ver=2.0.0,size=4096,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,"
                "btype=Order|Chiral")


def classic(size, bits, type_string=None):
    fp = qvtanager.QvFingerPrint()
    assert fp.SetSize(size)
    for bit in bits:
        fp.SetBitOn(bit)
    if type_string is not None:
        assert fp.SetFPTypeString(type_string)
    return fp


# (type string, version text, parameter string)
KINDS = [
    (DEFAULT_PATH, "2.0.0",
     "fptype=102;version=8192;numbits=4096;mindist=0;maxdist=5;atomtypes=191;bondtypes=3"),
    ("Circular,ver=2.0.0,size=2048,radius=0-3,atype=AtmNum|Arom|Chiral|FCharge|HCount|EqHalo,btype=Order",
     "2.0.0", "fptype=104;version=8192;numbits=2048;mindist=0;maxdist=3;atomtypes=4239;bondtypes=1"),
    ("Tree,ver=2.0.0,size=1024,bonds=0-4,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb,btype=Order",
     "2.0.0", "fptype=105;version=8192;numbits=1024;mindist=0;maxdist=4;atomtypes=63;bondtypes=1"),
    ("MACCS166,ver=2.2.0", "2.2.0",
     "fptype=101;version=8224;numbits=166;mindist=0;maxdist=0;atomtypes=0;bondtypes=0"),
    ("Lingo,ver=2.0.0", "2.0.0",
     "fptype=103;version=8192;numbits=0;mindist=0;maxdist=0;atomtypes=0;bondtypes=0"),
    ("UHPath,ver=2.0.0,bonds=0-5,atype=AtmNum|Arom,btype=Order", "2.0.0", ""),
    ("UHCircular,ver=2.0.0,radius=0-5,atype=AtmNum|Arom,btype=Order", "2.0.0", ""),
    ("UHTree,ver=2.0.0,bonds=0-4,atype=AtmNum|Arom,btype=Order", "2.0.0", ""),
]


@pytest.mark.parametrize("type_string,version,parameters", KINDS)
@pytest.mark.parametrize("size", [0, 10, 166, 4096])
def test_round_trip_keeps_bits_and_type(type_string, version, parameters, size):
    rng = random.Random(size)
    bits = sorted(rng.sample(range(size), size // 5)) if size else []
    original = classic(size, bits, type_string)

    converted = _qvfp.FromQvFingerPrint(original)
    assert dense.DenseSizeBits(converted) == size
    assert dense.DenseOnBitCount(converted) == len(bits)
    assert dense.DenseSourceName(converted) == "Trelvan"
    assert dense.DenseSourceType(converted) == type_string
    assert dense.DenseSourceVersion(converted) == version
    assert dense.DenseParameters(converted) == parameters
    assert dense.DenseSourceTypeId(converted) == original.GetFPType()

    back = _qvfp.ToQvFingerPrint(converted)
    assert isinstance(back, qvtanager.QvFingerPrint)
    assert back.thisown
    assert back.GetSize() == size  # a 0-bit fingerprint stays 0 bits, not 32
    assert list(back.GetOnBits()) == bits
    assert back.GetFPTypeString() == type_string
    assert back.GetFPType() == original.GetFPType()


def test_words_match_numpy_bit_packing():
    # numpy packs bit i of a boolean array into bit i % 8 of byte i // 8; read as
    # little-endian 64-bit words, that is the dense layout.
    rng = numpy.random.default_rng(3)
    for size in (1, 63, 64, 65, 1000, 2048):
        on = rng.random(size) < 0.3
        fp = classic(size, numpy.flatnonzero(on).tolist(), DEFAULT_PATH)
        packed = numpy.packbits(on, bitorder="little")
        packed = numpy.concatenate([packed, numpy.zeros(-len(packed) % 8, numpy.uint8)])
        expected = packed.view("<u8").tolist()
        assert list(dense.DenseWords(_qvfp.FromQvFingerPrint(fp))) == expected, size


def test_dense_bits_convert_to_the_same_classic_bits():
    made = dense.MakeDense(70, "Trelvan", "MACCS166,ver=2.2.0", [0, 9, 63, 64, 69])
    back = _qvfp.ToQvFingerPrint(made)
    assert back.GetSize() == 70
    assert list(back.GetOnBits()) == [0, 9, 63, 64, 69]
    assert back.GetFPType() == 101


@pytest.mark.parametrize("source_name,source_type,message", [
    ("RDKit-compatible", "Morgan", "QvFP spec does not contain Trelvan fingerprint type metadata."),
    ("", "", "QvFP spec does not contain Trelvan fingerprint type metadata."),  # like _NativeQvFP()
    ("Trelvan", "QvFingerPrint", "Trelvan fingerprint type metadata could not be resolved."),
    ("Trelvan", "", "Trelvan fingerprint type metadata could not be resolved."),
])
def test_export_refusals_are_runtime_errors(source_name, source_type, message):
    with pytest.raises(RuntimeError) as raised:
        _qvfp.ToQvFingerPrint(dense.MakeDense(16, source_name, source_type, [1]))
    assert str(raised.value) == message


def test_untyped_classic_fingerprints_convert_but_do_not_come_back():
    converted = _qvfp.FromQvFingerPrint(classic(8, [3]))
    assert dense.DenseSourceType(converted) == "QvFingerPrint"
    assert dense.DenseSourceVersion(converted) == ""
    assert dense.DenseSourceTypeId(converted) == -1
    with pytest.raises(RuntimeError, match="^Trelvan fingerprint type metadata could not be resolved.$"):
        _qvfp.ToQvFingerPrint(converted)


def test_argument_errors():
    fp = classic(8, [1], DEFAULT_PATH)
    deleted = classic(8, [1], DEFAULT_PATH)
    qvtanager._qvtanager.delete_QvFingerPrint(deleted)  # its "this" now holds null
    mol = qvchem.QvGraphMol()
    for bad, message in [(None, "Null reference."), (deleted, "Null reference."),
                         (3, "Expected QvFingerPrint object."),
                         (object(), "Expected QvFingerPrint object."),
                         (mol, "Expected QvFingerPrint object."),
                         (_qvfp.FromQvFingerPrint(fp), "Expected QvFingerPrint object.")]:
        with pytest.raises(TypeError) as raised:
            _qvfp.FromQvFingerPrint(bad)
        assert str(raised.value) == message
    for bad, message in [
            (None, "invalid null reference in method 'ToQvFingerPrint', argument 1 of type 'QvFP::QvFP const &'"),
            (fp, "in method 'ToQvFingerPrint', argument 1 of type 'QvFP::QvFP const &'"),
            ("Path", "in method 'ToQvFingerPrint', argument 1 of type 'QvFP::QvFP const &'")]:
        with pytest.raises(TypeError) as raised:
            _qvfp.ToQvFingerPrint(bad)
        assert str(raised.value) == message


def test_conversions_own_what_they_make():
    fp = classic(4096, range(0, 4096, 7), DEFAULT_PATH)
    for _ in range(2000):
        back = _qvfp.ToQvFingerPrint(_qvfp.FromQvFingerPrint(fp))
    gc.collect()
    assert list(back.GetOnBits()) == list(range(0, 4096, 7))
    assert back.GetOnBits() == fp.GetOnBits()


def test_the_companion_object_is_checked_before_its_fingerprint_is_replaced(fresh):
    # Constructors that do not make an owned classic fingerprint: nothing is destroyed or
    # freed twice, and the call fails with TypeError.
    out = fresh("""
        import _qvfp, _qvdenseprobe as dense
        from qvfp._proxy import build_classes
        build_classes(dense)
        from trelvan import qvchem, qvtanager
        made = dense.MakeDense(8, "Trelvan", "Lingo,ver=2.0.0", [2])
        real = qvtanager.QvFingerPrint
        keep = []

        class NoThis:
            pass

        class View(real):
            def __init__(self):
                real.__init__(self)
                self.this.own(False)
                keep.append(self)

        class Molecule(real):
            def __init__(self):
                self.this = qvchem.QvGraphMol().this

        class Plain(real):
            def __init__(self):
                self.this = "not a wrapped pointer"

        class Failing(real):
            def __init__(self):
                raise ValueError("no fingerprint today")

        for fake in (NoThis, View, Molecule, Plain, Failing):
            qvtanager.QvFingerPrint = fake
            try:
                _qvfp.ToQvFingerPrint(made)
            except (TypeError, ValueError) as e:
                print(fake.__name__, type(e).__name__, e)
        qvtanager.QvFingerPrint = real
        print(list(_qvfp.ToQvFingerPrint(made).GetOnBits()), keep[0].GetSize())
    """)
    refusal = "TypeError trelvan.qvtanager.QvFingerPrint() did not make an owned classic fingerprint."
    assert out.splitlines() == [
        "NoThis " + refusal, "View " + refusal, "Molecule " + refusal, "Plain " + refusal,
        "Failing ValueError no fingerprint today", "[2] 32"]


def test_registry_suffices_when_the_companion_cannot_be_imported(fresh):
    out = fresh("""
        import sys
        import _qvfp, _qvdenseprobe as dense
        from qvfp._proxy import build_classes
        build_classes(dense)
        from trelvan import qvtanager
        fp = qvtanager.QvFingerPrint()
        fp.SetSize(12)
        fp.SetBitOn(11)
        fp.SetFPTypeString("Lingo,ver=2.0.0")
        sys.modules["trelvan.qvtanager"] = None
        print(list(dense.DenseWords(_qvfp.FromQvFingerPrint(fp))))
        for call, argument in ((_qvfp.FromQvFingerPrint, object()),
                               (_qvfp.ToQvFingerPrint, _qvfp.FromQvFingerPrint(fp))):
            try:
                call(argument)
            except (TypeError, ImportError) as e:
                print(type(e).__name__)
    """)
    assert out.splitlines() == ["[2048]", "TypeError", "ModuleNotFoundError"]


ISOLATED_PATH = (ISOLATED_DIR, PROBE_DIR, PYTHON_DIR)


def test_companions_with_their_own_registry_convert_through_the_bridge(fresh):
    out = fresh("""
        import sys
        import _qvfp, _qvdenseprobe as dense
        from qvfp._proxy import build_classes
        build_classes(dense)
        from trelvan import qvchem, qvtanager
        assert "qvtanager_isolated_runtime" in sys.modules  # another registry generation
        fp = qvtanager.QvFingerPrint()
        fp.SetSize(100)
        for bit in (0, 50, 99):
            fp.SetBitOn(bit)
        fp.SetFPTypeString("Tree,ver=2.0.0,size=4096,bonds=0-4,atype=DefaultTreeAtom,btype=Order")
        converted = _qvfp.FromQvFingerPrint(fp)
        back = _qvfp.ToQvFingerPrint(converted)
        print(type(back) is qvtanager.QvFingerPrint, list(back.GetOnBits()), back.GetFPType())

        # A wrapped classic fingerprint converts by its type's name, whatever holds it.
        class Stranger:
            pass
        stranger = Stranger()
        stranger.this = fp.this
        print(dense.DenseSizeBits(_qvfp.FromQvFingerPrint(stranger)))
        # The bridge takes pointers only of the classic type, and only from a "this" that is
        # a wrapped pointer.
        class Disguised(qvtanager.QvFingerPrint):
            def __init__(self):
                self.this = qvchem.QvGraphMol().this
        class Hollow(qvtanager.QvFingerPrint):
            def __init__(self):
                self.this = 12345
        for bad in (Disguised(), Hollow()):
            try:
                _qvfp.FromQvFingerPrint(bad)
            except TypeError as e:
                print(e)
    """, path=ISOLATED_PATH)
    assert out.splitlines() == ["True [0, 50, 99] 105", "100", "Expected QvFingerPrint object.",
                                "Expected QvFingerPrint object."]
