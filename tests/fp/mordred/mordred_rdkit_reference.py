#!/usr/bin/python3
"""Independent answers for Mordred-compatible columns, one line per molecule of a SMILES file:
number, SMILES, then "column=value" fields separated by tabs, from RDKit's functions or from
numpy over RDKit's graph of the molecule. A molecule RDKit refuses gets the single field "-".

usage: mordred_rdkit_reference.py SMILES_FILE OUTPUT_FILE
"""
import math
import sys

import numpy

numpy.float = float  # older RDKit builds still use the removed alias
from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import Crippen, Descriptors  # noqa: E402

RDLogger.DisableLog("rdApp.*")

ELECTRON_MASS = 0.000548579909


def heavy_distances(mol):
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
    full = Chem.GetDistanceMatrix(mol)
    return heavy, full[numpy.ix_(heavy, heavy)]


def describe(mol):
    out = {}
    withH = Chem.AddHs(mol)
    # ExactMolWt takes one electron mass per unit of positive charge off; the compared mass
    # is that of the neutral atoms, so it is added back.
    charge = sum(a.GetFormalCharge() for a in mol.GetAtoms())
    mw = Descriptors.ExactMolWt(mol) + charge * ELECTRON_MASS
    out["MW"] = mw
    out["AMW"] = mw / withH.GetNumAtoms()
    out["nAtom"] = withH.GetNumAtoms()
    out["nHeavyAtom"] = mol.GetNumHeavyAtoms()
    out["SLogP"] = Crippen.MolLogP(mol)
    out["SMR"] = Crippen.MolMR(mol)

    heavy, d = heavy_distances(mol)
    n = len(heavy)
    if n:
        pairs = d[numpy.triu_indices(n, 1)]
        out["WPath"] = int(pairs.sum())
        out["WPol"] = int((pairs == 3).sum())
        ecc = d.max(axis=1)
        degree = [sum(1 for x in mol.GetAtomWithIdx(i).GetNeighbors() if x.GetAtomicNum() != 1)
                  for i in heavy]
        out["ECIndex"] = int(sum(int(a) * int(e) for a, e in zip(degree, ecc)))
        diameter, radius = int(ecc.max()), int(ecc.min())
        out["Diameter"] = diameter
        out["Radius"] = radius
        if diameter:
            out["PetitjeanIndex"] = (diameter - radius) / diameter
    return out


def text(value):
    if isinstance(value, int):
        return str(value)
    return "nan" if math.isnan(value) else repr(float(value))


def main():
    source, output = sys.argv[1], sys.argv[2]
    with open(source) as lines, open(output, "w") as out:
        for number, line in enumerate(lines, 1):
            smiles = line.split()[0] if line.strip() else ""
            mol = Chem.MolFromSmiles(smiles) if smiles else None
            if mol is None:
                fields = ["-"]
            else:
                fields = ["%s=%s" % (k, text(v)) for k, v in describe(mol).items()]
            out.write("\t".join([str(number), smiles] + fields) + "\n")


if __name__ == "__main__":
    main()
