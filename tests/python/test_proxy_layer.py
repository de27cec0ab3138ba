"""The proxy layer: Python classes built from a module's flat functions, so that users
write Probe(5) and probe.u32 rather than new_Probe(5) and Probe_u32_get(probe)."""

import types

import pytest

import _qvfp
import _qvprobe as probe
import qvfp
from conftest import PROBE_CLASSES
from qvfp._proxy import build_classes, class_names, module_functions

Probe = PROBE_CLASSES["Probe"]


def test_classes_follow_the_flat_functions():
    assert class_names(probe) == ["Inner", "Probe", "UInt32Vector"]
    p = Probe("named", [7, 8])
    assert isinstance(p, Probe) and p.thisown
    assert (p.text, p.Words(), p.Sum([1, 2])) == ("named", (7, 8), 3)
    p.u64 = 2**64 - 1
    assert p.u64 == 2**64 - 1 and probe.Probe_u64_get(p) == 2**64 - 1
    with pytest.raises(OverflowError, match=r"'Probe_u64_set', argument 2 of type 'std::uint64_t'"):
        p.u64 = -1
    assert Probe(3).u32 == 3
    with pytest.raises(TypeError, match="overloaded function 'new_Probe'"):
        Probe(1.5)
    assert type(p.inner).__name__ == "Inner" and p.inner.value == 7
    assert p.Clone().__class__ is Probe
    assert Probe.__swig_destroy__ is probe.delete_Probe
    assert probe.Probe_Twice(21) == Probe.Twice(21) == 42  # a static member: no object
    assert probe.InnerValue(p.inner) == 7  # copied before the lock is released


def test_functions_outside_classes_are_the_module_functions():
    functions = module_functions(probe)
    assert "EchoU32" in functions and "Pick" in functions
    assert not any(name.startswith(("Probe_", "new_", "delete_", "__")) for name in functions)


def test_static_methods_bases_and_longest_prefixes():
    calls = []

    def flat(name):
        def function(*args):
            calls.append((name, args))
            return name
        function.__name__ = name
        return function

    fake = types.SimpleNamespace(__name__="fake")
    for name in ("Base_swigregister", "Base_swiginit", "new_Base", "Base_Size",
                 "BaseBatch_swigregister", "BaseBatch_swiginit", "BaseBatch_Append",
                 "BaseBatch_FromRows", "Derived_swigregister", "Derived_swiginit",
                 "Derived_width_get"):
        setattr(fake, name, flat(name))
    classes = build_classes(fake, static={"BaseBatch": {"FromRows"}}, bases={"Derived": ["Base"]})
    assert set(classes) == {"Base", "BaseBatch", "Derived"}
    assert issubclass(classes["Derived"], classes["Base"])
    assert hasattr(classes["BaseBatch"], "Append") and not hasattr(classes["Base"], "Append")
    assert classes["BaseBatch"].FromRows(1) == "BaseBatch_FromRows"
    assert calls[-1] == ("BaseBatch_FromRows", (1,))
    with pytest.raises(AttributeError, match="No constructor defined"):
        classes["Derived"]()
    assert isinstance(classes["Derived"].width, property)
    assert [c for c in calls if c[0].endswith("_swigregister")] == [
        ("Base_swigregister", (classes["Base"],)),
        ("BaseBatch_swigregister", (classes["BaseBatch"],)),
        ("Derived_swigregister", (classes["Derived"],)),
    ]


def test_the_package_carries_the_native_constants_and_globals():
    assert qvfp.MetricName_Tanimoto == _qvfp.MetricName_Tanimoto == 18
    assert qvfp.cvar is _qvfp.cvar
