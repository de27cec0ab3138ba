"""What help() shows: every public callable of qvfp and of trelvan.qvchem, and every public
member of their classes, has a docstring, and every class reports the package it belongs to
under its own name."""

import inspect

import pytest

import qvfp
from trelvan import qvchem


def public_members(cls):
    for name in dir(cls):
        if not name.startswith("_"):
            yield name, inspect.getattr_static(cls, name)


def doc_of(value):
    if isinstance(value, (staticmethod, classmethod)):
        value = value.__func__
    return (getattr(value, "__doc__", None) or "").strip()


@pytest.mark.parametrize("module", [qvfp, qvchem], ids=["qvfp", "qvchem"])
def test_every_public_name_and_member_is_documented(module):
    undocumented, misplaced = [], []
    for name in dir(module):
        value = getattr(module, name)
        if name.startswith("_") or not callable(value) or inspect.ismodule(value):
            continue
        if not doc_of(value):
            undocumented.append(name)
        if inspect.isclass(value):
            if (value.__module__, value.__qualname__) != (module.__name__, name):
                misplaced.append((name, value.__module__, value.__qualname__))
            undocumented += ["%s.%s" % (name, m) for m, v in public_members(value)
                             if (callable(v) or isinstance(v, (property, staticmethod)))
                             and not doc_of(v)]
    assert (undocumented, misplaced) == ([], [])
