"""The eleven sequence classes as Python code makes and drops them: constructors and their
messages, the size queries, destruction, registration, allocator objects, size limits, and
vectors in use by calls that run without the interpreter lock."""

import gc
import re
import threading
import time

import pytest

import _qvfp
import qvfp
import _qvseqprobe as seqprobe
from conftest import argument_message, overload_message

# class, V, the text of S and W, element class?
CLASSES = [
    ("UInt8Vector", "std::vector< unsigned char >", "std::vector< unsigned char >", False),
    ("UInt32Vector", "std::vector< unsigned int >", "std::vector< unsigned int >", False),
    ("UInt64Vector", "std::vector< std::uint64_t >", "std::vector< unsigned long long >", False),
    ("Int64Vector", "std::vector< std::int64_t >", "std::vector< long long >", False),
    ("DoubleVector", "std::vector< double >", "std::vector< double >", False),
    ("StringVector", "std::vector< std::string >", "std::vector< std::string >", False),
    ("QvFPVector", "std::vector< ::QvFP::QvFP >", "std::vector< ::QvFP::QvFP >", True),
    ("QvFPCountVector", "std::vector< ::QvFP::QvFPCount >",
     "std::vector< ::QvFP::QvFPCount >", True),
    ("QvFPSparseVector", "std::vector< ::QvFP::QvFPSparse >",
     "std::vector< ::QvFP::QvFPSparse >", True),
    ("DescriptorSetVector", "std::vector< ::QvFP::DescriptorSet >",
     "std::vector< ::QvFP::DescriptorSet >", True),
    ("DescriptorSourceEntryVector", "std::vector< ::QvFP::DescriptorSourceEntry >",
     "std::vector< ::QvFP::DescriptorSourceEntry >", True),
]
IDS = [c[0] for c in CLASSES]


def prototypes(v, member, counted=True):
    lines = ["%s::vector()" % v, "%s::vector(%s const &)" % (v, v)]
    if counted:
        lines.append("%s::vector(%s::size_type)" % (v, member))
    lines.append("%s::vector(%s::size_type,%s::value_type const &)" % (v, member, member))
    return lines


@pytest.mark.parametrize("name, v, member, element", CLASSES, ids=IDS)
def test_the_frame_of_every_class(name, v, member, element):
    cls = getattr(qvfp, name)
    counted = name != "DescriptorSourceEntryVector"
    empty = cls()
    assert (len(empty), bool(empty), empty.empty(), empty.size()) == (0, False, True, 0)
    bare = getattr(_qvfp, "new_" + name)()
    assert type(bare).__name__ == "SwigPyObject"  # the class binds it to an instance
    if counted:
        three = cls(3)
        assert (len(three), bool(three), three.empty(), three.size()) == (3, True, False, 3)
        assert len(cls(three)) == 3  # a copy of a wrapped vector of the class
    message = overload_message("new_" + name, *prototypes(v, member, counted))
    refused = [(-1,), (2**64,), (1.5,), ("x", 1)] + ([(None,), ([],)] if element else [])
    for arguments in refused:
        with pytest.raises(TypeError, match=message):
            cls(*arguments)
    arity = "^" + re.escape("new_%s expected at most 2 arguments, got 3\nAdditional information:\n"
                            % name) + message[1:]
    with pytest.raises(TypeError, match=arity):
        cls(1, 2, 3)
    for entry, text in [("__len__", " const *"), ("__bool__", " const *"), ("empty", " const *"),
                        ("size", " const *"), ("get_allocator", " const *"), ("clear", " *")]:
        entry_name = "%s_%s" % (name, entry)
        for wrong in (None, [], qvfp.MorganOptions()):
            with pytest.raises(TypeError, match=argument_message(entry_name, 1, v + text)):
                getattr(_qvfp, entry_name)(wrong)
    assert getattr(_qvfp, "delete_" + name)(None) is None
    with pytest.raises(TypeError, match=argument_message("delete_" + name, 1, v + " *")):
        getattr(_qvfp, "delete_" + name)(qvfp.MorganOptions())


SCALAR_CASES = [
    # constructor arguments, contents
    ("UInt8Vector", (), []),
    ("UInt8Vector", (3,), [0, 0, 0]),
    ("UInt8Vector", (True,), [0]),  # a bool is a count
    ("UInt8Vector", (2, 255), [255, 255]),
    ("UInt8Vector", ([1, 2, 3],), [1, 2, 3]),
    ("UInt8Vector", (b"\x00\x01\xff",), [0, 1, 255]),
    ("UInt8Vector", ({5: "a", 4: "b"},), [5, 4]),  # a dict by its keys
    ("UInt8Vector", ((x for x in (7, 8, 9)),), [7, 8, 9]),  # read once, by test and conversion
    ("UInt32Vector", (range(3),), [0, 1, 2]),
    ("UInt64Vector", (1, 2**64 - 1), [2**64 - 1]),
    ("Int64Vector", ([True, -2**63],), [1, -2**63]),
    ("DoubleVector", (2,), [0.0, 0.0]),
    ("DoubleVector", (2, 1), [1.0, 1.0]),
    ("DoubleVector", ([1, 2.5],), [1.0, 2.5]),
    ("StringVector", (2,), ["", ""]),
    ("StringVector", ("abc",), ["a", "b", "c"]),
    ("StringVector", (1, "phénol"), ["phénol"]),
]


@pytest.mark.parametrize("name, arguments, contents", SCALAR_CASES)
def test_scalar_constructors(name, arguments, contents):
    made = getattr(qvfp, name)(*arguments)
    assert [made[i] for i in range(len(made))] == contents
    assert all(type(x) is type(y) for x, y in zip([made[i] for i in range(len(made))], contents))


def test_scalar_constructor_refusals():
    v, member = "std::vector< unsigned char >", "std::vector< unsigned char >"
    message = overload_message("new_UInt8Vector", *prototypes(v, member))
    for arguments in [(2, 256), (-1,), (2.0,), ([1, 256],), ([1.0],), (qvfp.UInt32Vector([1]),),
                      ([qvfp.UInt8Vector([1])],), (b"ab", 1)]:
        with pytest.raises(TypeError, match=message):  # never OverflowError through a dispatcher
            qvfp.UInt8Vector(*arguments)
    with pytest.raises(TypeError, match=argument_message("new_UInt8Vector", 1, v + " const &",
                                                         null=True)):
        qvfp.UInt8Vector(None)
    with pytest.raises(TypeError, match=argument_message(
            "new_StringVector", 2, "std::vector< std::string >::value_type const &", null=True)):
        qvfp.StringVector(2, None)
    with pytest.raises(TypeError, match="^Wrong number"):
        qvfp.StringVector(["lone \udcff surrogate"])
    # A copy is independent of its source.
    source = qvfp.UInt8Vector([1, 2])
    copy = qvfp.UInt8Vector(source)
    source[0] = 9
    assert (copy[0], source[0]) == (1, 9)


def test_element_constructors_copy_only_wrapped_vectors_of_their_class():
    fp = qvfp.QvFP(qvfp.FingerprintSpec())
    source = qvfp.QvFPVector(2, fp)
    assert len(source) == 2
    copy = qvfp.QvFPVector(source)
    copy.clear()
    assert (len(copy), len(source)) == (0, 2)
    three = qvfp.QvFPVector(3)
    assert [three[i].SizeBits() for i in range(3)] == [0, 0, 0]
    for value in (None, qvfp.QvFPSparse(qvfp.FingerprintSpec(), [])):  # a value, of the class
        with pytest.raises(TypeError, match="^Wrong number or type of arguments"):
            qvfp.QvFPVector(2, value)


def test_counts_above_the_maximum_size_are_refused_before_anything_is_made():
    for make in (lambda: qvfp.QvFPVector(2**62), lambda: qvfp.UInt8Vector(2**63),
                 lambda: qvfp.DoubleVector(2**61, 1.0)):
        with pytest.raises(RuntimeError, match="^vector too long$"):
            make()
    v = qvfp.UInt64Vector([1, 2])
    with pytest.raises(RuntimeError, match="^vector too long$"):
        v.reserve(2**62)
    assert list(v) == [1, 2]


def test_allocation_failures_raise_and_the_process_lives_on(fresh):
    out = fresh("""
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        import qvfp
        v = qvfp.UInt8Vector([1, 2, 3])
        for make in (lambda: qvfp.UInt8Vector(2**40), lambda: qvfp.UInt64Vector(2**60 + 1),
                     lambda: qvfp.StringVector(2**40, "x"), lambda: v.reserve(2**40)):
            try:
                make()
            except RuntimeError as e:
                print(e)
        print(list(v))
        """)
    assert out.splitlines() == ["bad allocation"] * 4 + ["[1, 2, 3]"]


def test_delete_frees_only_what_its_object_owns_and_leaves_a_null_behind():
    v = qvfp.UInt8Vector([1, 2])
    assert _qvfp.delete_UInt8Vector(v) is None
    assert _qvfp.delete_UInt8Vector(v) is None  # nothing more to free
    for call in (lambda: len(v), lambda: v.append(3), lambda: v[0], lambda: v.size()):
        with pytest.raises(TypeError, match="^in method 'UInt8Vector_"):
            call()
    del v
    gc.collect()  # the object's death frees nothing a second time
    options = qvfp.MorganOptions()
    view = options.count_bounds  # a view into the options: never freed through Python
    assert _qvfp.delete_UInt32Vector(view) is None
    # (The probe extension's tests give this record another class, so the entry is called.)
    assert list(options.count_bounds) == [1, 2, 4, 8] and _qvfp.UInt32Vector___len__(view) == 4


def test_allocator_objects_and_unbound_element_copies_are_freed_and_print_nothing(fresh):
    out = fresh("""
        import gc, qvfp
        rows = qvfp.DescriptorSetVector(2)  # no class of its own yet: copies are bare objects
        for i in range(20000):
            rows[1]
        tokens = [getattr(qvfp, name)().get_allocator() for name in (
            "UInt8Vector", "UInt32Vector", "UInt64Vector", "Int64Vector", "DoubleVector",
            "StringVector", "QvFPVector", "QvFPCountVector", "QvFPSparseVector",
            "DescriptorSetVector", "DescriptorSourceEntryVector")]
        print(repr(tokens[0]).split(" at ")[0], tokens[6].own())
        for i in range(20000):
            qvfp.UInt8Vector().get_allocator()
        del tokens
        gc.collect()
        """)
    assert out == "<Swig Object of type 'std::allocator< unsigned char > *' True\n"


def test_registration_binds_classes_and_checks_its_argument(fresh):
    out = fresh("""
        import _qvfp
        class Seq:
            __swig_destroy__ = _qvfp.delete_UInt8Vector
        try:
            _qvfp.UInt8Vector_swigregister((Seq, Seq))
        except TypeError as e:
            print(e)
        print(_qvfp.UInt8Vector_swigregister((Seq,)))
        s = Seq.__new__(Seq)
        _qvfp.UInt8Vector_swiginit(s, _qvfp.new_UInt8Vector(2))
        print(_qvfp.UInt8Vector___len__(s), _qvfp.UInt8Vector_size(s.this))
        """)
    assert out.splitlines() == ["swigregister expected 1 arguments, got 2", "None", "2 2"]


def test_element_references_keep_their_vector_alive():
    vector = qvfp.QvFPVector(2, qvfp.QvFP(qvfp.FingerprintSpec()))
    reference = seqprobe.Reference(vector, 1)
    assert reference.__swig_container is vector
    del vector
    gc.collect()
    assert reference.SizeBits() == 0 and reference.__swig_container.size() == 2
    ref = reference.__swig_container
    del ref, reference
    gc.collect()


def _while_held(vector, check):
    """Runs check() while another thread reads vector without the interpreter lock."""
    result = []
    holder = threading.Thread(target=lambda: result.append(seqprobe.HoldVector(vector, 30.0)))
    holder.start()
    deadline = time.monotonic() + 30
    while seqprobe.Holding() == 0 and time.monotonic() < deadline:
        time.sleep(0.001)
    try:
        check()
    finally:
        seqprobe.Release()
        holder.join()
    assert result == [True]


def test_a_vector_read_without_the_lock_refuses_changes():
    v = qvfp.UInt8Vector([1, 2, 3])
    busy = "^" + re.escape("std::vector< unsigned char > is in use by a call running without the "
                           "interpreter lock.") + "$"

    def check():
        for change in (lambda: v.append(4), lambda: v.clear(), lambda: v.reserve(100),
                       lambda: v.__setitem__(0, 7), lambda: _qvfp.delete_UInt8Vector(v)):
            with pytest.raises(RuntimeError, match=busy):
                change()
        assert (len(v), v[0], list(qvfp.UInt8Vector(v))) == (3, 1, [1, 2, 3])  # reads go on

    _while_held(v, check)
    v.append(4)
    assert list(v) == [1, 2, 3, 4]


def test_dispatchers_test_the_object_of_a_scalar_class_as_a_sequence():
    assert seqprobe.Pick(qvfp.UInt8Vector([1, 2]), 3) == "count 5"
    assert seqprobe.Pick(qvfp.UInt8Vector(), 0.5) == "real"
    # A list of fitting items passes the test, so its candidate runs, and refuses it as an object.
    self_message = argument_message("Pick", 1, "std::vector< unsigned char > *")
    for sequence in ([1, 2], (x for x in [1, 2]), b"ab"):
        with pytest.raises(TypeError, match=self_message):
            seqprobe.Pick(sequence, 3)
    no_match = overload_message("Pick", "PickCount(std::vector< unsigned char > *,std::size_t)",
                                "PickReal(std::vector< unsigned char > *,double)")
    for wrong in ([256], qvfp.UInt32Vector([1]), 7):
        with pytest.raises(TypeError, match=no_match):
            seqprobe.Pick(wrong, 3)
