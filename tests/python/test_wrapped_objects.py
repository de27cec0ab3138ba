"""The wrapped-pointer object and ownership: representation, comparison, the own flag and
the chain, what dies with an object, views that keep their owner alive, copies, and the
proxy classes a wrapped result becomes."""

import gc
import re
import sys
import types
import weakref

import pytest

import _qvprobe as probe
from conftest import PROBE_CLASSES

Probe = PROBE_CLASSES["Probe"]
Inner = PROBE_CLASSES["Inner"]
UInt32Vector = PROBE_CLASSES["UInt32Vector"]


def test_representation_and_comparison():
    a = probe.new_Probe()
    assert type(a).__module__ == "swig_runtime_data5" and type(a).__name__ == "SwigPyObject"
    assert re.fullmatch(r"<Swig Object of type 'QvProbe::Probe \*' at 0x[0-9a-f]+>", repr(a))
    assert int(a) == probe.ProbeAddress(a)
    same = probe.Probe_inner_get(a)  # a view has its own wrapped object
    assert same.this == probe.Probe_InnerView(a).this and same.this != a
    assert (a == 1) is False and a != "a"
    with pytest.raises(TypeError):
        a < a
    b = probe.new_Inner()
    a.append(b)
    assert a.next() is b and b.next() is None
    assert repr(a) == repr(a).split(">")[0] + ">" + repr(b)
    w = weakref.ref(a)
    a.note = "objects carry a dict"
    assert w() is a and a.note == "objects carry a dict"


def test_chains_refuse_what_would_make_them_endless():
    a, b = probe.new_Probe(), probe.new_Inner()
    with pytest.raises(TypeError, match=r"^Attempt to append a non SwigPyObject$"):
        a.append(1)
    a.append(b)
    for again in (a, b):
        with pytest.raises(ValueError):
            a.append(again)
    with pytest.raises(ValueError):
        b.append(a)


def test_this_attributes_that_lead_back_to_themselves_are_refused_not_followed_forever():
    loop = types.SimpleNamespace()
    loop.this = loop
    with pytest.raises(TypeError, match=r"argument 1 of type 'QvProbe::Probe const \*'"):
        probe.Probe_Text(loop)


def test_owned_values_die_with_their_object():
    live = probe.LiveProbes()
    p = probe.new_Probe()
    assert probe.LiveProbes() == live + 1 and p.own() is True
    del p
    assert probe.LiveProbes() == live


def test_disowned_values_outlive_their_object():
    live = probe.LiveProbes()
    p = probe.new_Probe()
    assert p.own(False) is True and p.own() is False
    p.acquire()
    assert p.own() is True
    p.disown()
    keep = Probe.__new__(Probe)
    probe.Probe_swiginit(keep, probe.new_Probe())
    del p  # owns nothing any more: the value stays
    assert probe.LiveProbes() == live + 2
    del keep
    assert probe.LiveProbes() == live + 1  # the disowned one, by design


def test_a_value_without_a_destroy_function_is_reported_as_leaked(capsys):
    leaky = probe.MakeLeaky()
    assert leaky.own() is True
    del leaky
    assert capsys.readouterr().out == (
        "swig/python detected a memory leak of type 'QvProbe::Leaky *', no destructor found.\n")


def test_delete_destroys_only_an_owned_value():
    live = probe.LiveProbes()
    p = probe.new_Probe()
    view = probe.Probe_InnerView(p)
    probe.delete_Inner(view)  # a view into p: nothing is freed
    probe.Inner_value_set(view, 11)
    assert probe.Inner_value_get(probe.Probe_inner_get(p)) == 11
    assert probe.delete_Probe(None) is None
    probe.delete_Probe(p)
    assert probe.LiveProbes() == live
    # The object now holds null: calls are refused instead of touching freed memory.
    with pytest.raises(TypeError, match=r"in method 'Probe_Text', argument 1"):
        probe.Probe_Text(p)
    probe.delete_Probe(p)  # twice is harmless
    with pytest.raises(TypeError, match=r"^in method 'delete_Probe', argument 1 of type 'QvProbe::Probe \*'$"):
        probe.delete_Probe(probe.new_Inner())


def test_views_keep_their_owner_alive():
    live = probe.LiveProbes()
    inner = probe.Probe_InnerView(probe.new_Probe())
    field = probe.Probe_inner_get(probe.new_Probe())
    bounds = probe.Probe_bounds_get(probe.new_Probe())
    gc.collect()
    assert probe.LiveProbes() == live + 3
    assert probe.Inner_value_get(inner) == 7 and probe.Inner_value_get(field) == 7
    assert probe.UInt32Vector_size(bounds) == 4
    del inner, field, bounds
    gc.collect()
    assert probe.LiveProbes() == live
    # An object that keeps its own view is a cycle through the view's keep-alive link (a
    # user's subclass, since the proxy classes take only the attributes they define).
    p = type("Remembering", (Probe,), {})()
    p.remembered = p.InnerView()
    del p
    gc.collect()
    assert probe.LiveProbes() == live


def test_views_write_through_and_copies_do_not():
    p = Probe()
    p.bounds.append(16)  # a view of the options' own vector
    assert probe.UInt32Vector_size(p.bounds) == 5 and probe.UInt32Vector___getitem__(p.bounds, 4) == 16
    replacement = UInt32Vector()
    replacement.append(3)
    p.bounds = replacement  # copied in
    replacement.append(4)
    assert probe.UInt32Vector_size(p.bounds) == 1
    with pytest.raises(TypeError):
        p.bounds = [1, 2]  # only a vector object is a vector field's value
    copy = p.InnerCopy()  # a const reference comes back as a copy
    copy.value = 99
    copied_field = p.inner_copy  # a field declared with copies
    copied_field.value = 98
    assert p.inner.value == 7
    p.InnerView().value = 8
    assert p.inner.value == 8


def test_raw_data_pointers_and_addresses():
    p = probe.new_Probe()
    data = probe.Probe_WordData(p)
    assert re.fullmatch(r"<Swig Object of type 'unsigned long long \*' at 0x[0-9a-f]+>", repr(data))
    assert data.own() is False
    assert probe.Probe_WordDataAddress(p) == int(data)
    empty = probe.new_Probe("empty", [])
    assert probe.Probe_WordData(empty) is None and probe.Probe_WordDataAddress(empty) == 0


def test_results_by_value_become_owning_proxy_instances():
    live = probe.LiveProbes()
    p = Probe(5)
    clone = p.Clone()
    assert type(clone) is Probe and clone.thisown and clone.u32 == 5
    assert type(probe.MakeCopy(p)) is Probe
    assert probe.LiveProbes() == live + 2  # the temporary copy died with its object
    assert re.fullmatch(r"<_qvprobe\.Probe; proxy of <Swig Object of type 'QvProbe::Probe \*' at 0x[0-9a-f]+> >",
                        repr(clone))
    del p, clone
    assert probe.LiveProbes() == live


def test_swiginit_chains_a_second_object():
    p = Probe()
    first = p.this
    extra = probe.new_Inner()
    probe.Probe_swiginit(p, extra)
    assert p.this is first and first.next() is extra
    with pytest.raises(TypeError, match=r"^Attempt to append a non SwigPyObject$"):
        probe.Probe_swiginit(p, 3)


def test_a_failing_destroy_function_is_reported_and_does_not_stop_destruction(monkeypatch):
    class Fragile:
        def __swig_destroy__(obj):
            raise RuntimeError("destroy failed")

    seen = []
    monkeypatch.setattr(sys, "unraisablehook", lambda info: seen.append(info.exc_value))
    probe.Inner_swigregister(Fragile)
    try:
        obj = probe.new_Inner()
        del obj
    finally:
        probe.Inner_swigregister(Inner)
    assert [str(e) for e in seen] == ["destroy failed"]


def test_packed_objects():
    packed = probe.MakePacked("\x01\xab")
    assert type(packed).__name__ == "SwigPyPacked" and type(packed).__module__ == "swig_runtime_data5"
    assert str(packed) == "01c2abQvProbe::Inner *"  # the UTF-8 bytes of the text, then the type
    assert repr(packed) == "<Swig Packed at 01c2abQvProbe::Inner *>"
    assert repr(probe.MakePacked("x" * 600)) == "<Swig Packed QvProbe::Inner *>"


def test_failed_constants_fail_the_caller():
    target = types.ModuleType("target")
    assert probe.AddConstantsTo(target) is True
    assert (target.PROBE_ONE, target.PROBE_TWO) == (1, 2)
    with pytest.raises(RuntimeError, match="constants could not be added"):
        probe.AddConstantsTo(object())
