"""What the sequence classes do once made: end access, index and slice reads, removal,
assignment, insertion, resizing and storage, their iterators, and the places where a raw
vector would let Python reach freed or foreign memory (element references across
reallocation, iterator positions of other or shrunken vectors, empty ends, slices without
integer bounds, a vector assigned from itself)."""

import gc
import re

import pytest

import _qvfp
import qvfp
from conftest import argument_message, overload_message

U8 = "std::vector< unsigned char >"


def fingerprint(*bits, size=64):
    spec = qvfp.FingerprintSpec()
    spec.size_bits = size
    fp = qvfp.QvFP(spec)
    for bit in bits:
        fp.SetBit(bit)
    return fp


def bits(fp):
    return list(fp.OnBits())


def fingerprints(*keys):
    """A QvFPVector of fingerprint(k) for each key, grown by appends (capacity 1, 2, 3, 4,
    6, ...); the class copies only vectors of its own kind."""
    q = qvfp.QvFPVector()
    for k in keys:
        q.append(fingerprint(k))
    return q


# ---------------------------------------------------------------------------------------
# Reading

def test_index_and_slice_reads_follow_pythons_rules():
    v = qvfp.UInt8Vector([10, 11, 12, 13, 14])
    assert (v[-5], v[True], v[4], v[-1]) == (10, 11, 14, 14)
    for index in (5, -6, 2**63 - 1, -2**63):
        with pytest.raises(IndexError, match="^index out of range$"):
            v[index]
    cases = [
        (slice(None, None, -2), [14, 12, 10]), (slice(3, 0, -1), [13, 12, 11]),
        (slice(10, None, -1), [14, 13, 12, 11, 10]), (slice(-10, None, -1), []),
        (slice(None, -10, -1), [14, 13, 12, 11, 10]), (slice(None, None, 2**63 - 1), [10]),
        (slice(None, None, -2**63), [14]), (slice(1, 4), [11, 12, 13]), (slice(3, 1), []),
        (slice(-10, 2), [10, 11]), (slice(4, 1, -2), [14, 12]), (slice(7, None), []),
    ]
    for key, expected in cases:
        part = v[key]
        assert type(part) is qvfp.UInt8Vector and list(part) == expected, key
    part = v[1:3]
    part[0] = 99
    assert v[1] == 11  # a slice is a copy
    with pytest.raises(ValueError, match="^slice step cannot be zero$"):
        v[::0]
    message = overload_message(
        "UInt8Vector___getitem__", U8 + "::__getitem__(SWIGPY_SLICEOBJECT *)",
        U8 + "::__getitem__(std::vector< unsigned char >::difference_type) const")
    for key in (2**63, 1.0, "1", None):
        with pytest.raises(TypeError, match=message):
            v[key]


def test_slice_parts_that_are_no_ints_raise_and_change_nothing():
    v = qvfp.UInt32Vector(range(6))
    for key in (slice(1.5, None), slice(None, "3"), slice(None, None, 1.0), slice(2**63, None),
                slice(None, -2**64)):
        for action in (lambda: v[key], lambda: v.__delitem__(key),
                       lambda: v.__setitem__(key, [1])):
            with pytest.raises((TypeError, OverflowError)):
                action()
    assert list(v) == list(range(6))


def test_ends_and_pop():
    v = qvfp.UInt8Vector([10, 11, 12, 13, 14])
    assert (v.front(), v.back(), v.pop()) == (10, 14, 14)
    assert v.pop_back() is None and list(v) == [10, 11, 12]
    empty = qvfp.StringVector()
    for end in (empty.front, empty.back):
        with pytest.raises(IndexError, match="^index out of range$"):
            end()
    for pop in (empty.pop, empty.pop_back):
        with pytest.raises(IndexError, match="^pop from empty container$"):
            pop()
    assert len(empty) == 0
    s = qvfp.StringVector(["\u00e9"])
    assert s.back() == "\u00e9" and s.pop() == "\u00e9"


def test_appending_keeps_the_element_rules():
    v = qvfp.UInt8Vector([1, 2])
    v.append(255)
    v.push_back(True)
    assert list(v) == [1, 2, 255, 1]
    for value, error in ((256, OverflowError), (-1, OverflowError), (1.0, TypeError),
                         (None, TypeError)):
        with pytest.raises(error, match=argument_message(
                "UInt8Vector_append", 2, U8 + "::value_type")):
            v.append(value)
    d = qvfp.DoubleVector()
    d.append(3)
    d.append(float("nan"))
    assert d[0] == 3.0 and d.back() != d.back()
    with pytest.raises(TypeError):
        d.append(2**1100)
    q = qvfp.QvFPVector()
    with pytest.raises(TypeError, match=argument_message(
            "QvFPVector_append", 2, "std::vector< ::QvFP::QvFP >::value_type const &", null=True)):
        q.append(None)


# ---------------------------------------------------------------------------------------
# Iterators

def test_iteration_forwards_backwards_and_its_stops():
    v = qvfp.UInt8Vector([1, 2, 3])
    assert list(v) == [1, 2, 3] and list(reversed(v)) == [3, 2, 1]
    it = iter(v)
    assert [next(it) for _ in range(3)] == [1, 2, 3]
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(it)
    it = v.iterator()
    with pytest.raises(StopIteration):
        it.incr(5)
    with pytest.raises(StopIteration):
        it.value()
    assert it.decr(1).value() == 3
    fresh = v.iterator()
    with pytest.raises(StopIteration):
        fresh.decr(1)
    assert fresh.value() == 1 and fresh.incr(0).value() == 1
    assert list(qvfp.UInt8Vector().iterator()) == []


def test_positions_measure_compare_and_copy():
    v = qvfp.UInt32Vector([5, 6, 7, 8])
    b, e, rb, re_ = v.begin(), v.end(), v.rbegin(), v.rend()
    assert (b.distance(e), rb.distance(re_), e.distance(b)) == (4, 4, -4)
    assert (e - b, rb.value(), rb.incr(1).value()) == (4, 8, 7)
    assert v.iterator().equal(b) and v.iterator().distance(b) == 0
    assert b == v.begin() and b != e and (b == None) is False  # noqa: E711
    for other in (rb, qvfp.DoubleVector([1.0]).begin()):
        with pytest.raises(RuntimeError, match="^bad iterator type$"):
            b.equal(other)
        with pytest.raises(RuntimeError, match="^bad iterator type$"):
            b.distance(other)
    end_copy = e.copy()
    assert end_copy.distance(e) == 0
    for n in (1, 0):
        with pytest.raises(StopIteration):
            end_copy.decr(n)
    assert e.decr(1).value() == 8
    assert (b + 2).value() == 7 and (b + 2).distance(b) == -2
    with pytest.raises(StopIteration):
        b + 0  # a copy is forward-only
    with pytest.raises(StopIteration):
        e - 1
    position = v.begin()
    position += 1
    assert position.value() == 6
    # An open iterator read outside the vector stops instead of reading past it.
    with pytest.raises(StopIteration):
        v.end().value()
    with pytest.raises(StopIteration):
        v.rend().value()
    with pytest.raises(StopIteration):
        v.begin().advance(100).value()


def test_a_failed_in_place_step_leaves_the_iterator_owned():
    v = qvfp.UInt8Vector([1])
    it = v.iterator()
    for count in (5, 2**70, "x"):
        with pytest.raises((StopIteration, OverflowError, TypeError)):
            it += count
        assert it.thisown
    it = v.begin()
    it += 1
    assert it.thisown and it.distance(v.end()) == 0


def test_class_element_iterators_give_owned_copies():
    q = fingerprints(1, 2)
    first = next(iter(q))
    first.SetBit(9)
    assert bits(q[0]) == [1] and first.thisown


# ---------------------------------------------------------------------------------------
# Removal

@pytest.mark.parametrize("key, removed", [
    (slice(None, None, -3), {9, 6, 3, 0}), (slice(8, 1, -3), {8, 5, 2}),
    (slice(3, -20, -1), {3, 2, 1, 0}), (slice(None, None, 2), {0, 2, 4, 6, 8}),
    (slice(1, 8, 3), {1, 4, 7}), (slice(20, None, -2), {9, 7, 5, 3, 1}),
    (slice(-20, 3), {0, 1, 2}), (slice(20, 30), set()), (slice(-20, None, -1), set()),
    (slice(2, 5, -1), set()), (slice(None, None, -1), set(range(10))),
    (slice(None, None, 2**63 - 1), {0}), (slice(None, None, -2**63), {9}),
    (-1, {9}), (-10, {0}), (True, {1}),
])
def test_deletion_removes_what_a_list_removes(key, removed):
    v = qvfp.UInt32Vector(range(10))
    capacity = v.capacity()
    del v[key]
    assert list(v) == [x for x in range(10) if x not in removed]
    assert v.capacity() == capacity


def test_deletion_refusals():
    v = qvfp.UInt32Vector(range(10))
    for index in (10, -11):
        with pytest.raises(IndexError, match="^index out of range$"):
            del v[index]
    with pytest.raises(ValueError, match="^slice step cannot be zero$"):
        del v[::0]
    message = overload_message(
        "UInt32Vector___delitem__",
        "std::vector< unsigned int >::__delitem__(std::vector< unsigned int >::difference_type)",
        "std::vector< unsigned int >::__delitem__(SWIGPY_SLICEOBJECT *)")
    for key in (2**63, 1.0):
        with pytest.raises(TypeError, match=message):
            del v[key]
    assert list(v) == list(range(10))


def test_erase_by_position_and_range():
    v = qvfp.UInt32Vector([10, 20, 30])
    r = v.erase(v.begin())
    assert list(v) == [20, 30] and r.value() == 20
    last = v.begin()
    last.incr(1)
    assert v.erase(last).distance(v.end()) == 0 and list(v) == [20]
    b = v.begin()
    assert v.erase(b, b).distance(v.begin()) == 0 and list(v) == [20]
    assert v.erase(v.begin(), v.end()).distance(v.end()) == 0 and len(v) == 0
    i = qvfp.Int64Vector([1, 2])
    message = overload_message(
        "Int64Vector_erase",
        "std::vector< std::int64_t >::erase(std::vector< long long >::iterator)",
        "std::vector< std::int64_t >::erase(std::vector< long long >::iterator,"
        "std::vector< long long >::iterator)")
    for position in (i.rbegin(), None, qvfp.UInt64Vector([1]).begin()):
        with pytest.raises(TypeError, match=message):
            i.erase(position)
    assert list(i) == [1, 2]


def test_positions_of_other_vectors_and_outside_this_one_change_nothing():
    v = qvfp.UInt8Vector([1, 2, 3])
    other = qvfp.UInt8Vector([1, 2, 3])
    stale = v.end()
    v.resize(1)
    attempts = [
        (lambda: v.erase(other.begin()), ValueError),
        (lambda: v.insert(other.begin(), 7), ValueError),
        (lambda: v.erase(v.end()), IndexError),  # the end names no element
        (lambda: v.erase(stale), IndexError),
        (lambda: v.insert(stale, 7), IndexError),
        (lambda: v.insert(stale, 2, 7), IndexError),
        (lambda: v.erase(v.end(), v.begin()), ValueError),
    ]
    for attempt, error in attempts:
        with pytest.raises(error):
            attempt()
        assert list(v) == [1]
    with pytest.raises(StopIteration):
        stale.value()


# ---------------------------------------------------------------------------------------
# Assignment

def test_slice_and_index_assignment():
    def after(key, items):
        v = qvfp.UInt8Vector([1, 2, 3])
        v[key] = items
        return list(v)

    assert after(slice(5, 5), [4, 5]) == [1, 2, 3, 4, 5]
    assert after(slice(2, 0), [5]) == [1, 2, 5, 3]
    assert after(slice(0, 2), []) == [3]
    assert after(slice(-10, 2), [9]) == [9, 3]
    assert after(slice(None, None, 2), [0, 0]) == [0, 2, 0]
    assert after(slice(None, None, -1), [4, 5, 6]) == [6, 5, 4]
    assert after(slice(None, None, -2), [8, 9]) == [9, 2, 8]
    assert after(slice(0, 2), (x for x in [4, 5])) == [4, 5, 3]
    assert after(slice(0, 1), b"\x07\x08") == [7, 8, 2, 3]
    assert after(1, 9) == [1, 9, 3] and after(True, 5) == [1, 5, 3]
    v = qvfp.UInt8Vector([1, 2, 3])
    v[:] = [7] * 4
    assert (list(v), v.capacity()) == ([7, 7, 7, 7], 4)
    with pytest.raises(ValueError, match="^attempt to assign sequence of size 1 to extended "
                                         "slice of size 2$"):
        v[::2] = [0]
    with pytest.raises(IndexError, match="^index out of range$"):
        v[4] = 1
    setitem = overload_message(
        "UInt8Vector___setitem__",
        U8 + "::__setitem__(SWIGPY_SLICEOBJECT *,std::vector< unsigned char,std::allocator< "
        "unsigned char > > const &)",
        U8 + "::__setitem__(SWIGPY_SLICEOBJECT *)",
        U8 + "::__setitem__(std::vector< unsigned char >::difference_type,"
        "std::vector< unsigned char >::value_type const &)")
    for key, value in ((0, 256), (0, -1), (2**70, 1), (slice(0, 2), [1, 300]),
                       (slice(0, 2), qvfp.UInt32Vector([1]))):
        with pytest.raises(TypeError, match=setitem):
            v[key] = value
    with pytest.raises(TypeError, match=argument_message(
            "UInt8Vector___setitem__", 3, "std::vector< unsigned char,std::allocator< unsigned "
            "char > > const &", null=True)):
        v[0:2] = None
    assert list(v) == [7, 7, 7, 7]
    v.__setitem__(slice(0, 2))
    assert list(v) == [7, 7]
    s = qvfp.StringVector(["a"])
    with pytest.raises(TypeError, match=argument_message(
            "StringVector___setitem__", 3, "std::vector< std::string >::value_type const &",
            null=True)):
        s[5] = None


@pytest.mark.parametrize("key", [slice(None), slice(1, 2), slice(0, 0), slice(3, None),
                                 slice(None, None, -1), slice(1, 3)])
def test_a_vector_assigned_from_itself_acts_as_on_a_copy(key):
    for values, make in (([1, 2, 3, 4], qvfp.UInt8Vector),
                         (["a", "bb", "ccc", "dddd"], qvfp.StringVector)):
        expected = list(values)
        expected[key] = list(values)
        v = make(values)
        v[key] = v
        assert list(v) == expected
    q = fingerprints(*range(4))
    expected = [[k] for k in range(4)]
    expected[key] = [[k] for k in range(4)]
    q[key] = q
    assert [bits(x) for x in q] == expected


# ---------------------------------------------------------------------------------------
# Insertion, fill and size

def test_insert_and_assign():
    v = qvfp.UInt8Vector([1, 2])
    r = v.insert(v.end(), 9)
    assert list(v) == [1, 2, 9] and r.value() == 9 and r.distance(v.end()) == 1
    assert v.insert(v.begin(), 0, 5) is None and v.insert(v.begin(), True, 5) is None
    assert list(v) == [5, 1, 2, 9]
    insert = overload_message(
        "UInt8Vector_insert",
        U8 + "::insert(std::vector< unsigned char >::iterator,"
        "std::vector< unsigned char >::value_type const &)",
        U8 + "::insert(std::vector< unsigned char >::iterator,"
        "std::vector< unsigned char >::size_type,std::vector< unsigned char >::value_type const &)")
    for args in ((v.begin(), 256), (v.begin(), -1, 1), (v.begin(), 2.0, 1), (v.rbegin(), 1)):
        with pytest.raises(TypeError, match=insert):
            v.insert(*args)
    with pytest.raises(OverflowError, match=argument_message(
            "UInt8Vector_assign", 2, U8 + "::size_type")):
        v.assign(-1, 256)
    with pytest.raises(OverflowError, match=argument_message(
            "UInt8Vector_assign", 3, U8 + "::value_type")):
        v.assign(2, 256)
    with pytest.raises(TypeError):
        qvfp.DoubleVector().assign(1, 10**400)
    capacity = v.capacity()
    v.assign(0, 1)
    assert (len(v), v.capacity()) == (0, capacity)
    v.assign(capacity + 1, 3)
    assert v.capacity() == max(capacity + 1, capacity + capacity // 2)
    s = qvfp.StringVector()
    with pytest.raises(TypeError, match=argument_message(
            "StringVector_insert", 3, "std::vector< std::string >::value_type const &",
            null=True)):
        s.insert(s.end(), None)
    with pytest.raises(RuntimeError, match="^vector too long$"):
        v.insert(v.begin(), 2**63, 1)
    with pytest.raises(RuntimeError, match="^vector too long$"):
        v.assign(2**63, 1)


def test_growth_reserve_and_capacity():
    v = qvfp.UInt8Vector()
    v.resize(3)
    assert (list(v), v.capacity()) == ([0, 0, 0], 3)
    v.resize(5, 7)
    assert (list(v), v.capacity()) == ([0, 0, 0, 7, 7], 5)
    v.resize(2)
    assert (list(v), v.capacity()) == ([0, 0], 5)
    v.reserve(10)
    v.reserve(4)
    v.clear()
    assert (len(v), v.capacity()) == (0, 10)
    g = qvfp.UInt32Vector()
    capacities = []
    for k in range(12):
        g.append(k)
        capacities.append(g.capacity())
    assert capacities == [1, 2, 3, 4, 6, 6, 9, 9, 9, 13, 13, 13]
    with pytest.raises(OverflowError, match=argument_message(
            "UInt8Vector_reserve", 2, U8 + "::size_type")):
        v.reserve(-1)
    with pytest.raises(RuntimeError, match="^vector too long$"):
        v.reserve(2**63)
    q = fingerprints(1)
    for grow in (lambda: q.reserve(2**62), lambda: q.resize(2**62)):
        with pytest.raises(RuntimeError, match="^vector too long$"):
            grow()
    assert (len(q), bits(q[0])) == (1, [1])
    resize = overload_message(
        "UInt8Vector_resize", U8 + "::resize(std::vector< unsigned char >::size_type)",
        U8 + "::resize(std::vector< unsigned char >::size_type,"
        "std::vector< unsigned char >::value_type const &)")
    for args in ((3.0,), ("3",), (-1,), (2**64,), (2, 256)):
        with pytest.raises(TypeError, match=resize):
            v.resize(*args)
    entries = qvfp.DescriptorSourceEntryVector()
    with pytest.raises(TypeError, match="^DescriptorSourceEntryVector_resize expected 3 "
                                        "arguments, got 2$"):
        entries.resize(1)


def test_swap_and_allocators():
    a, b = qvfp.UInt8Vector([1, 2]), qvfp.UInt8Vector([3])
    b.reserve(9)
    a.swap(b)
    assert (list(a), a.capacity(), list(b)) == ([3], 9, [1, 2])
    a.swap(a)
    assert list(a) == [3]
    for other in ([1], qvfp.UInt32Vector([1])):
        with pytest.raises(TypeError, match=argument_message("UInt8Vector_swap", 2, U8 + " &")):
            a.swap(other)
    with pytest.raises(TypeError, match=argument_message(
            "UInt8Vector_swap", 2, U8 + " &", null=True)):
        a.swap(None)
    assert "std::allocator< unsigned char > *" in repr(a.get_allocator())


# ---------------------------------------------------------------------------------------
# Element references across changes of their vector

CHANGES = [
    ("append", lambda q: q.append(fingerprint(40))),
    ("insert", lambda q: q.insert(q.begin(), fingerprint(41))),
    ("del", lambda q: q.__delitem__(0)),
    ("del slice", lambda q: q.__delitem__(slice(None, None, 2))),
    ("erase", lambda q: q.erase(q.begin())),
    ("clear", lambda q: q.clear()),
    ("pop", lambda q: q.pop()),
    ("pop_back", lambda q: q.pop_back()),
    ("resize up", lambda q: q.resize(100)),
    ("resize down", lambda q: q.resize(0)),
    ("reserve", lambda q: q.reserve(1000)),
    ("assign", lambda q: q.assign(50, fingerprint(42))),
    ("swap", lambda q: q.swap(qvfp.QvFPVector())),
    ("slice grows", lambda q: q.__setitem__(slice(0, 1), [fingerprint(43)] * 30)),
    ("slice shrinks", lambda q: q.__setitem__(slice(0, 3), [])),
    ("delete", lambda q: _qvfp.delete_QvFPVector(q)),
]


@pytest.mark.parametrize("change", [c[1] for c in CHANGES], ids=[c[0] for c in CHANGES])
def test_element_references_keep_their_value_when_the_vector_changes(change):
    q = fingerprints(*range(4))
    q.reserve(4)
    references = [q[0], q.front(), q[-1], q.back(), q[2]]
    before = [bits(r) for r in references]
    change(q)
    gc.collect()
    assert [bits(r) for r in references] == before
    references[0].SetBit(30)  # still a value of its own
    assert 30 in bits(references[0])


def test_element_references_reach_the_element_while_the_storage_holds():
    q = fingerprints(1, 2)
    q.reserve(8)
    r = q[0]
    r.SetBit(5)
    assert bits(q[0]) == [1, 5] and r.__swig_container is q
    q[1] = fingerprint(7)  # in place: r stays attached
    q.append(fingerprint(3))  # within the capacity
    r.SetBit(6)
    assert bits(q[0]) == [1, 5, 6]


def test_inserting_or_assigning_an_element_of_the_same_vector():
    for room in (False, True):
        q = fingerprints(*range(3))
        if room:
            q.reserve(10)
        q.insert(q.begin(), q[2])
        q.append(q.front())
        q.insert(q.begin(), 2, q[3])
        assert [bits(x) for x in q] == [[2], [2], [2], [0], [1], [2], [2]]
    q = fingerprints(9)
    q.assign(20, q[0])
    q.resize(40, q[0])
    assert all(bits(x) == [9] for x in q) and len(q) == 40


def test_pop_gives_an_owned_copy_that_outlives_its_vector():
    q = fingerprints(1, 2)
    last = q.pop()
    del q
    gc.collect()
    assert bits(last) == [2] and last.thisown
