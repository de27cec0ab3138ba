"""Assigning attributes on the module's objects: a name the class does not define is
refused with AttributeError naming it, so a misspelt option changes nothing silently."""

import pytest

import qvfp
from trelvan import qvchem

PHENOL = qvchem.QvGraphMol()
assert qvchem.QvSmilesToMol(PHENOL, "c1ccccc1O")


def dense():
    return qvfp.MakeMorganFingerprint(PHENOL, qvfp.MorganOptions())


# (object, a misspelt name, the field it was meant to be)
TYPOS = [
    (qvfp.MorganOptions, "use_chiralty", "use_chirality"),
    (qvfp.AtomPairOptions, "max_distance_", "max_distance"),
    (qvfp.TopologicalTorsionsOptions, "torsion_atom_count_", "torsion_atom_count"),
    (qvfp.FingerprintSpec, "sizebits", "size_bits"),
    (dense, "bits", None),
    (lambda: qvfp.MorganGenerator(qvfp.MorganOptions()), "options", None),
]


@pytest.mark.parametrize("make, typo, field", TYPOS, ids=[t[1] for t in TYPOS])
def test_an_undefined_attribute_is_refused(make, typo, field):
    target = make()
    with pytest.raises(AttributeError, match="^'%s' object has no attribute '%s'$" % (
            type(target).__name__, typo)) as raised:
        setattr(target, typo, 1)
    assert raised.value.name == typo and raised.value.obj is target
    assert not hasattr(target, typo)
    if field is not None:  # the real field is still set as before
        before = getattr(target, field)
        setattr(target, field, before)
        assert getattr(target, field) == before


def test_defined_attributes_and_outside_subclasses_stay_free():
    options = qvfp.MorganOptions()
    options.use_chirality = True
    options.thisown = options.thisown
    assert options.use_chirality

    class Annotated(qvfp.MorganOptions):
        pass

    mine = Annotated()
    mine.note = "kept"
    mine.radius = 3
    assert mine.note == "kept" and qvfp.MorganGenerator(mine).Options().radius == 3
