#!/usr/bin/python3
"""What RDKit itself offers under the column names of the RDKit-compatible source: every entry
of Descriptors._descList and the functions behind the columns that list lacks, each with the
Python type of its results on the first molecules of a SMILES file.

Usage: rdkit_descriptor_names_reference.py SMILES_FILE MOLECULES OUTPUT
Writes one line per name: origin (list, function or missing), name, and the result types seen
(int, float or both, joined by '+')."""

import sys

import numpy

numpy.float = float  # GraphDescriptors.Ipc of RDKit 2022.09 still reads numpy.float

from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import Descriptors, GraphDescriptors, rdMolDescriptors  # noqa: E402

RDLogger.DisableLog("rdApp.*")

# Columns that Descriptors._descList of 2022.09 does not list, and where RDKit computes them.
FUNCTIONS = {
    "NumAmideBonds": "CalcNumAmideBonds",
    "NumAtomStereoCenters": "CalcNumAtomStereoCenters",
    "NumUnspecifiedAtomStereoCenters": "CalcNumUnspecifiedAtomStereoCenters",
    "NumBridgeheadAtoms": "CalcNumBridgeheadAtoms",
    "NumSpiroAtoms": "CalcNumSpiroAtoms",
    "NumHeterocycles": "CalcNumHeterocycles",
    "Phi": "CalcPhi",
}


def type_name(value):
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, (int, numpy.integer)):
        return "int"
    if isinstance(value, (float, numpy.floating)):
        return "float"
    return type(value).__name__


def main(path, count, output):
    mols = []
    with open(path) as smiles_file:
        for line in smiles_file:
            mol = Chem.MolFromSmiles(line.split()[0]) if line.strip() else None
            if mol is not None:
                mols.append(mol)
            if len(mols) == count:
                break
    calls = [("list", name, function) for name, function in Descriptors._descList]
    for name, function_name in FUNCTIONS.items():
        function = getattr(rdMolDescriptors, function_name, None)
        calls.append(("function" if function else "missing", name, function))
    calls.append(("function", "AvgIpc", lambda mol: GraphDescriptors.Ipc(mol, avg=True)))
    with open(output, "w") as out:
        for origin, name, function in calls:
            types = set()
            for mol in mols if function else []:
                types.add(type_name(function(mol)))
            out.write("%s\t%s\t%s\n" % (origin, name, "+".join(sorted(types))))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
