"""The chemistry companion stand-in: molecules made from Python are this toolkit's own.
Cross-checked against RDKit on the 5,000 NCI molecules of the rdkit-data package."""

import os

import pytest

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
    assert qvchem.QvSmilesToMol(mol, "C1CC") is False  # an unclosed ring
    with pytest.raises(TypeError, match="Null reference."):
        qvchem.QvSmilesToMol(None, "C")
    with pytest.raises(TypeError, match=r"argument 2 of type 'std::string const &'"):
        qvchem.QvSmilesToMol(mol, None)
    with pytest.raises(AttributeError, match="abstract"):
        qvchem.QvMolBase()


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
