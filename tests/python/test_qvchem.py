"""The chemistry companion stand-in: molecules made from Python are this toolkit's own.
Cross-checked against RDKit on the 5,000 NCI molecules of the rdkit-data package."""

import contextlib
import io
import os

import pytest

import qvfp
from trelvan import qvchem

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"

# Lines of the file (counted from 1) where the counts differ by design: none. The lines
# RDKit refuses (hypervalent atoms it rejects) are not compared.
KNOWN_DIFFERENCES = {}


def test_molecules_from_smiles():
    mol = qvchem.QvGraphMol()
    assert mol.NumAtoms() == 0 and mol.thisown
    assert qvchem.QvSmilesToMol(mol, "c1ccccc1O") is True
    assert (mol.NumAtoms(), mol.NumBonds()) == (7, 7)
    assert mol.SetTitle("phenol") and mol.GetTitle() == "phenol"
    # An unclosed ring: the parser leaves what it read, the ring ending in an atom of element 0.
    assert qvchem.QvSmilesToMol(mol, "C1CC") is False
    assert (mol.NumAtoms(), mol.NumBonds()) == (4, 3)
    assert "C1CC" in qvchem.QvSmilesToMol.__doc__
    # A molecule from SMILES has no coordinates to give.
    assert qvchem.QvSmilesToMol(mol, "CCO") and (mol.GetDimension(), mol.GetCoords()) == (0, ())
    with pytest.raises(TypeError, match="Null reference."):
        qvchem.QvSmilesToMol(None, "C")
    with pytest.raises(TypeError, match=r"argument 2 of type 'std::string const &'"):
        qvchem.QvSmilesToMol(mol, None)
    with pytest.raises(AttributeError, match="abstract"):
        qvchem.QvMolBase()


SUPPRESS = "QvSuppressHydrogens"
ADD = "QvAddExplicitHydrogens"


@pytest.mark.parametrize("smiles, function, options, result, atoms", [
    ("F[C@@H](Cl)Br", SUPPRESS, (False, False, False), True, 4),  # the stereo hydrogen folds
    ("[H][H]", SUPPRESS, (False, False, False), True, 1),  # one of two bonded hydrogens
    ("[2H]C", SUPPRESS, (False, False, True), False, 2),  # an isotope stays when asked
    ("[2H]C", SUPPRESS, (False, False, False), True, 1),
    ("[H]OC", SUPPRESS, (True, False, False), False, 3),  # a polar hydrogen stays when asked
    ("[H]OC", SUPPRESS, (False, False, False), True, 2),
    ("[H+]", SUPPRESS, (False, False, False), False, 1),  # a charged hydrogen always stays
    ("C", SUPPRESS, (False, False, False), False, 1),  # nothing to fold
    ("", SUPPRESS, (False, False, False), False, 0),  # no atoms
    ("CO", ADD, (False, False), True, 6),  # every implicit hydrogen
    ("CO", ADD, (True, False), True, 3),  # the hydroxyl hydrogen only
    ("CO", ADD, (False, True), True, 6),  # no coordinates: nothing to place, still True
])
def test_hydrogens_folded_and_made_explicit(smiles, function, options, result, atoms):
    mol = qvchem.QvGraphMol()
    qvchem.QvSmilesToMol(mol, smiles)
    assert getattr(qvchem, function)(mol, *options) is result
    assert mol.NumAtoms() == atoms
    # Perceived again as after reading: the chiral invariants need no further step.
    chiral = qvfp.MorganOptions()
    chiral.use_chirality = True
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        qvfp.MakeMorganFingerprint(mol, chiral)
    assert warnings.getvalue() == ""


def test_hydrogen_argument_errors():
    mol = qvchem.QvGraphMol()
    with pytest.raises(TypeError, match="argument 2 of type 'bool'"):
        qvchem.QvSuppressHydrogens(mol, 0, False, False)
    with pytest.raises(TypeError, match="expected 4 arguments, got 2"):
        qvchem.QvSuppressHydrogens(mol, False)
    with pytest.raises(TypeError, match="Null reference."):
        qvchem.QvAddExplicitHydrogens(None, False, False)
    assert all(getattr(qvchem, name).__doc__ for name in (SUPPRESS, ADD))


def test_atom_and_bond_counts_agree_with_rdkit():
    rdkit = pytest.importorskip("rdkit.Chem")
    if not os.path.exists(NCI_FILE):
        pytest.skip("rdkit-data is not installed")
    from rdkit import RDLogger
    RDLogger.DisableLog("rdApp.*")
    compared = 0
    differences = []
    mol = qvchem.QvGraphMol()
    with open(NCI_FILE) as lines:
        for number, line in enumerate(lines, 1):
            smiles = line.split()[0]
            reference = rdkit.MolFromSmiles(smiles)
            if reference is None:  # RDKit refuses the valences; this reader takes them
                continue
            assert qvchem.QvSmilesToMol(mol, smiles), smiles
            heavy = reference.GetNumAtoms(), reference.GetNumBonds()
            compared += 1
            if (mol.NumAtoms(), mol.NumBonds()) != heavy and number not in KNOWN_DIFFERENCES:
                differences.append((number, smiles, (mol.NumAtoms(), mol.NumBonds()), heavy))
    assert compared > 4900
    assert differences == []
