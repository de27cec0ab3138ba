"""MakeRDKitDescriptors against RDKit 2022.09's Descriptors._descList on NCI molecules: every
column the source fills is compared; columns whose groups are not built yet stay absent."""

import math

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
}


def _close(ours, theirs, name):
    if isinstance(theirs, float) and math.isnan(theirs):
        return math.isnan(ours)
    if name.startswith("BCUT2D") or "Charge" in name:
        return math.isclose(ours, theirs, rel_tol=1e-4, abs_tol=1e-4)
    if name == "TPSA":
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
