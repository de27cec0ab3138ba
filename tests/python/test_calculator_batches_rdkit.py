"""CalculateBatch on rdkit-data's NCI molecules against RDKit 2022.09, atom by atom: Gasteiger
charges (ComputeGasteigerCharges(m, 12)) and E-state indices (EStateIndices) through a test
source of per-atom columns, and the eight BCUT2D values through the RDKit-compatible source.
With -s each check prints its agreement count."""

import math

import numpy
import pytest

import qvfp
import _qvsourceprobe

ATOMS = 160  # the per-atom columns of the test source
BCUT_NAMES = ["BCUT2D_MWHI", "BCUT2D_MWLOW", "BCUT2D_CHGHI", "BCUT2D_CHGLO", "BCUT2D_LOGPHI",
              "BCUT2D_LOGPLOW", "BCUT2D_MRHI", "BCUT2D_MRLOW"]
# Lines of first_5K.smi whose molecules the two toolkits perceive differently, so their charges
# (and the charge-weighted BCUT2D values) differ: a triaryl phosphine and a radical S whose
# hybridization labels differ, perchlorate read as written here and as [Cl+3] there, and
# Cu-bound furans that RDKit calls aromatic.
KNOWN_MOLECULES = {10, 375, 872, 1244, 2590, 3511, 3888}
# Arsenic has no Gasteiger parameters: both give no charges for the molecule, ours NaN on every
# atom, RDKit NaN and, where its iteration divides by a NaN-free zero, inf on two atoms.
KNOWN_CHARGE_MOLECULES = {4145}


def calculator(*entries):
    vector = qvfp.DescriptorSourceEntryVector()
    for entry in entries:
        vector.append(entry)
    return qvfp._NativeDescriptorCalculator(vector)


def close(ours, theirs, tolerance):
    if math.isnan(theirs) or math.isnan(ours):
        return math.isnan(theirs) and math.isnan(ours)
    return abs(ours - theirs) <= tolerance * max(1.0, abs(theirs))


@pytest.fixture(scope="module")
def per_atom_rows(nci_pairs):
    calc = calculator(qvfp.DescriptorSourceEntry(_qvsourceprobe.PerAtomSource()))
    values, validity = calc.CalculateBatch([mol for _, mol, _ in nci_pairs]).ToNumpy()
    return values, validity


def agreement(label, numbers, matched, total, known=frozenset()):
    unexplained = sorted(set(numbers) - KNOWN_MOLECULES - known)
    print("%-22s %d of %d molecules agree; differing lines %s"
          % (label, matched, total, sorted(numbers)[:12]))
    return unexplained


def test_gasteiger_charges_atom_by_atom(nci_pairs, per_atom_rows):
    from rdkit.Chem import rdPartialCharges
    values, validity = per_atom_rows
    differing, matched = [], 0
    for row, (number, mol, reference) in enumerate(nci_pairs):
        if reference.GetNumAtoms() > ATOMS:
            continue
        rdPartialCharges.ComputeGasteigerCharges(reference, 12)
        theirs = [a.GetDoubleProp("_GasteigerCharge") for a in reference.GetAtoms()]
        n = len(theirs)
        ok = (mol.NumAtoms() == n and validity[row, :n].all() and not validity[row, n:ATOMS].any()
              and all(close(values[row, i], theirs[i], 1e-4) for i in range(n)))
        matched += ok
        if not ok:
            differing.append(number)
    unexplained = agreement("Gasteiger charges", differing, matched, matched + len(differing),
                            KNOWN_CHARGE_MOLECULES)
    assert matched >= 0.99 * (matched + len(differing))
    assert not unexplained, unexplained


def test_estate_indices_atom_by_atom(nci_pairs, per_atom_rows):
    from rdkit.Chem import EState
    values, validity = per_atom_rows
    differing, matched = [], 0
    for row, (number, mol, reference) in enumerate(nci_pairs):
        if reference.GetNumAtoms() > ATOMS:
            continue
        theirs = list(EState.EStateIndices(reference))
        n = len(theirs)
        ours = values[row, ATOMS:ATOMS + n]
        ok = (validity[row, ATOMS:ATOMS + n].all() and not validity[row, ATOMS + n:].any()
              and all(close(a, b, 1e-6) for a, b in zip(ours, theirs)))
        matched += ok
        if not ok:
            differing.append(number)
    unexplained = agreement("E-state indices", differing, matched, matched + len(differing))
    assert matched >= 0.99 * (matched + len(differing))
    assert not unexplained, unexplained


def test_bcut2d_values(nci_pairs):
    from rdkit.Chem import rdMolDescriptors
    calc = calculator(qvfp.DescriptorSourceEntry(qvfp.RDKitDescriptorSource(),
                                                 qvfp.DescriptorSelection.Names(BCUT_NAMES)))
    batch = calc.CalculateBatch([mol for _, mol, _ in nci_pairs])
    ours = numpy.array([batch.FloatColumn(name) for name in BCUT_NAMES]).T
    theirs, refused = {}, []
    for row, (number, _, reference) in enumerate(nci_pairs):
        try:
            theirs[row] = rdMolDescriptors.BCUT2D(reference)
        except ValueError:
            # RDKit raises for an element without Gasteiger parameters; ours are all NaN then,
            # as the NaN of RDKit's descriptor list for such molecules.
            theirs[row] = [math.nan] * len(BCUT_NAMES)
            refused.append(number)
    print("BCUT2D: RDKit raises for %d molecules (lines %s ...)" % (len(refused), refused[:8]))
    for column, name in enumerate(BCUT_NAMES):
        differing = [nci_pairs[row][0] for row, values in theirs.items()
                     if not close(ours[row, column], values[column], 1e-4)]
        unexplained = agreement(name, differing, len(theirs) - len(differing), len(theirs))
        assert not unexplained, (name, unexplained)
