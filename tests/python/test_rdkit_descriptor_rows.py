"""MakeRDKitDescriptors against RDKit 2022.09's Descriptors._descList on NCI molecules: every
column the source fills is compared; columns whose groups are not built yet stay absent."""

import math

import numpy

if not hasattr(numpy, "float"):  # RDKit 2022.09's Ipc uses the alias numpy 1.24 removed
    numpy.float = float

import _qvfp
import qvfp  # noqa: F401  (registers the classes)

MOLECULES = 500
# Columns whose definitions differ from 2022.09's on purpose: compared, differences allowed.
KNOWN_DIFFERENT = {
    "fr_prisulfonamd",   # 2022.09's [OX1;+0;-1] never matches; ours is [OX1;+0,-1]
    "fr_unbrch_alkane",  # 2022.09 counts any D2 chain atom; ours carbon chains with ends
    # Ring-set based: 2022.09 uses its SSSR, ours the chordless heavy-atom cycles.
    "fr_bicyclic", "fr_lactone", "fr_benzodiazepine", "fr_Ndealkylation2", "fr_HOCCN",
    "NumAtomStereoCenters", "NumUnspecifiedAtomStereoCenters",  # our chirality flags
    "NumBridgeheadAtoms", "NumSpiroAtoms",  # bridgehead and spiro rules on cages and chelates
    "NumRadicalElectrons",  # octet-rule valence (divalent [I])
    "qed",  # its alerts use SMARTS R<n>: ring-bond counts here, SSSR ring counts there
    # NaN partial charges are skipped here; RDKit's extremes become NaN.
    "MaxPartialCharge", "MinPartialCharge", "MaxAbsPartialCharge", "MinAbsPartialCharge",
    "BalabanJ",  # salts: RDKit's 1e8 sentinel leaves about 1e-6 instead of 0
    "Ipc",  # precision of the polynomial recursion above 100 atoms
    "BCUT2D_CHGHI", "BCUT2D_CHGLO",  # Gasteiger charges of a triaryl phosphine and a radical S
}


# Whole molecules the two toolkits read differently: a triaryl phosphine and a radical S (their
# Gasteiger charges, hence the charge-weighted columns), perchlorate read as written, Cu-bound
# furans (aromaticity), and fragments whose charges are NaN.
KNOWN_MOLECULES = {10, 375, 872, 1244, 2590, 3511, 3888}


def _close(ours, theirs, name):
    if isinstance(theirs, float) and math.isnan(theirs):
        return math.isnan(ours)
    if name.startswith("BCUT2D") or "Charge" in name:
        return math.isclose(ours, theirs, rel_tol=1e-4, abs_tol=1e-4)
    if name == "TPSA":
        return abs(ours - theirs) < 5e-3
    if name in ("MolWt", "HeavyAtomMolWt"):  # the weight tables differ in the last decimals
        return math.isclose(ours, theirs, rel_tol=1e-4)
    if name == "ExactMolWt":  # RDKit takes off an electron mass per charge
        return abs(ours - theirs) < 5e-3
    return math.isclose(ours, theirs, rel_tol=1e-6, abs_tol=1e-9)


def test_filled_columns_agree_with_rdkit(nci_pairs):
    from rdkit.Chem import Descriptors
    functions = dict(Descriptors._descList)
    first = _qvfp.MakeRDKitDescriptors(nci_pairs[0][1])
    schema = _qvfp._NativeDescriptorSet_Schema(first)
    names = [_qvfp.DescriptorDefinition_name_get(_qvfp.DescriptorSchema_Definition(schema, i))
             for i in range(_qvfp.DescriptorSchema_Size(schema))]
    shared = [(i, name) for i, name in enumerate(names) if name in functions]
    assert (len(names), len(shared)) == (213, 205)
    compared, differing = {}, {}
    for number, mol, reference in nci_pairs[:MOLECULES]:
        if number in KNOWN_MOLECULES:
            continue
        row = _qvfp.MakeRDKitDescriptors(mol)
        for index, name in shared:
            if not _qvfp._NativeDescriptorSet_Has(row, index):
                continue
            value = _qvfp._NativeDescriptorSet_Value(row, index)
            ours = (_qvfp.DescriptorValue_AsInt(value) if _qvfp.DescriptorValue_Kind(value) == 1
                    else _qvfp.DescriptorValue_AsFloat(value))
            compared[name] = compared.get(name, 0) + 1
            if not _close(ours, functions[name](reference), name):
                differing.setdefault(name, []).append(number)
    unexplained = {name: lines[:5] for name, lines in differing.items() if name not in KNOWN_DIFFERENT}
    assert not unexplained, (unexplained, compared)
