"""Every field of the generator option records says which RDKit argument it stands for, and
that argument exists in the RDKit at hand (a keyword RDKit added later is named as such)."""

import re

import pytest

import qvfp

OPTIONS = {qvfp.MorganOptions: "GetMorganGenerator", qvfp.AtomPairOptions: "GetAtomPairGenerator",
           qvfp.TopologicalTorsionsOptions: "GetTopologicalTorsionGenerator"}


@pytest.mark.parametrize("cls", list(OPTIONS), ids=lambda c: c.__name__)
def test_each_field_names_an_existing_rdkit_argument(cls):
    gen = pytest.importorskip("rdkit.Chem.rdFingerprintGenerator")
    signature = getattr(gen, OPTIONS[cls]).__doc__.split("->")[0]
    fields = [name for name, value in vars(cls).items()
              if isinstance(value, property) and name != "thisown"]
    assert len(fields) >= 5
    for field in fields:
        doc = getattr(cls, field).__doc__ or ""
        # RDKit's keywords are camel case; ours have underscores.
        keywords = [k for k in re.findall(r"``(?:\w+\()?(\w+)=", doc) if "_" not in k]
        assert keywords, (field, doc)
        for keyword in keywords:
            if keyword in ("atomInvariantsGenerator", "bondInvariantsGenerator"):
                assert all(name in dir(gen) for name in re.findall(r"(GetMorgan\w+Gen)\(", doc))
            elif "newer releases" not in doc:
                assert "(object)%s=" % keyword in signature or ")%s=" % keyword in signature, (field, keyword)
    assert "GetMorganAtomInvGen(includeRingMembership=False)" in (
        qvfp.MorganOptions.include_ring_membership.__doc__)
