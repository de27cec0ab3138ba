#!/usr/bin/python3
"""RDKit's values for the RDKit-compatible columns, one line per molecule of a SMILES file:
number, SMILES, then fields "name=value" separated by tabs, under this toolkit's column names.
A function that raises gives "name=error"; a molecule RDKit refuses gets the single field "-".

usage: rdkit_descriptor_rdkit_reference.py SMILES_FILE OUTPUT_FILE [FIRST LAST]
FIRST and LAST (1-based, both included) limit the lines read.
"""
import sys

import numpy

numpy.float = float  # GraphDescriptors.Ipc still uses the alias removed from numpy 1.24

from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import QED, Descriptors, GraphDescriptors, rdMolDescriptors  # noqa: E402

RDLogger.DisableLog("rdApp.*")

# The columns that are rdMolDescriptors functions rather than _descList entries.
EXTRA = [
    ("NumAmideBonds", rdMolDescriptors.CalcNumAmideBonds),
    ("NumAtomStereoCenters", rdMolDescriptors.CalcNumAtomStereoCenters),
    ("NumUnspecifiedAtomStereoCenters", rdMolDescriptors.CalcNumUnspecifiedAtomStereoCenters),
    ("NumBridgeheadAtoms", rdMolDescriptors.CalcNumBridgeheadAtoms),
    ("NumSpiroAtoms", rdMolDescriptors.CalcNumSpiroAtoms),
    ("NumHeterocycles", rdMolDescriptors.CalcNumHeterocycles),
    ("Phi", rdMolDescriptors.CalcPhi),
    ("AvgIpc", lambda m: GraphDescriptors.Ipc(m, avg=True)),
    # The structural alert count inside qed, to tell alert differences apart.
    ("qed_ALERTS", lambda m: QED.properties(m).ALERTS),
]


def column_name(name):
    # fr_C=O, fr_C=O_noCOO, fr_N-O and fr_C=S are spelt with "_" here.
    return name.replace("=", "_").replace("-", "_")


def describe(mol):
    fields = []
    for name, function in [(column_name(n), f) for n, f in Descriptors._descList] + EXTRA:
        try:
            value = function(mol)
            fields.append("%s=%r" % (name, float(value)))
        except Exception:  # noqa: BLE001 - a raising function is an absent value
            fields.append(name + "=error")
    return fields


def main():
    source, output = sys.argv[1], sys.argv[2]
    first, last = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (1, sys.maxsize)
    with open(source) as lines, open(output, "w") as out:
        for number, line in enumerate(lines, 1):
            if not first <= number <= last:
                continue
            smiles = line.split()[0] if line.strip() else ""
            mol = Chem.MolFromSmiles(smiles) if smiles else None
            fields = describe(mol) if mol is not None else ["-"]
            out.write("\t".join([str(number), smiles] + fields) + "\n")


if __name__ == "__main__":
    main()
