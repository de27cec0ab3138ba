"""copy.copy and copy.deepcopy of the module's objects: each copy owns its own native copy,
and a class without one refuses with TypeError."""

import copy

import pytest

import qvfp
from trelvan import qvchem, qvtanager


def molecule(smiles):
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles)
    return mol


PHENOL = molecule("c1ccccc1O")


def dense():
    return qvfp.MakeMorganFingerprint(PHENOL, qvfp.MorganOptions())


# (what to copy, a change made to the copy, what the original must still read)
CASES = {
    "options": (lambda: qvfp.MorganOptions(),
                lambda c: setattr(c, "radius", 5), lambda o: o.radius == 2),
    "options vector field": (lambda: qvfp.MorganOptions(),
                             lambda c: c.count_bounds.append(99), lambda o: 99 not in list(o.count_bounds)),
    "dense fingerprint": (dense, lambda c: c.SetBit(1000), lambda o: not o.TestBit(1000)),
    "spec view": (lambda: dense().Spec(), lambda c: setattr(c, "size_bits", 64),
                  lambda o: o.size_bits == 2048),
    "molecule": (lambda: molecule("CCO"), lambda c: c.Clear(), lambda o: o.NumAtoms() == 3),
    "classic fingerprint": (lambda: qvtanager.QvFingerPrint(), lambda c: c.SetSize(64),
                            lambda o: o.GetSize() == 32),
}


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy], ids=["copy", "deepcopy"])
@pytest.mark.parametrize("case", sorted(CASES))
def test_a_copy_owns_its_own_value(case, how):
    make, change, unchanged = CASES[case]
    original = make()
    duplicate = how(original)
    assert type(duplicate) is type(original)
    assert duplicate.this.own() and int(duplicate.this) != int(original.this)
    change(duplicate)
    assert unchanged(original)
    del original  # the copy outlives what it was copied from
    change(duplicate)


def test_copies_compare_equal_and_generators_keep_working():
    fp = dense()
    assert copy.copy(fp) == fp and list(copy.deepcopy(fp).Words()) == list(fp.Words())
    generator = copy.deepcopy(qvfp.AtomPairGenerator(qvfp.AtomPairOptions()))
    assert generator.Fingerprint(PHENOL) == qvfp.MakeAtomPairFingerprint(PHENOL, qvfp.AtomPairOptions())


def test_a_class_without_a_native_copy_refuses():
    base_view = qvchem.QvMolBase.__new__(qvchem.QvMolBase)
    base_view.this = PHENOL.this
    for how in (copy.copy, copy.deepcopy):
        with pytest.raises(TypeError, match=r"^QvChem::QvMolBase objects cannot be copied\.$"):
            how(base_view)
