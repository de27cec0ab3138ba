#!/usr/bin/python3
"""RDKit's answers for the shared property calculators, one line per molecule of a SMILES file:
number, then fields "name=v1,v2,..." separated by tabs. Per-atom fields list the heavy atoms in
input order. A molecule RDKit refuses gets the single field "-".

usage: property_rdkit_reference.py SMILES_FILE OUTPUT_FILE
"""
import math
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import Crippen, EState, rdMolDescriptors, rdPartialCharges

RDLogger.DisableLog("rdApp.*")


def text(values):
    return ",".join("nan" if math.isnan(v) else repr(float(v)) for v in values)


def describe(mol):
    fields = []
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
    work = Chem.Mol(mol)
    rdPartialCharges.ComputeGasteigerCharges(work, 12)
    atoms = [work.GetAtomWithIdx(i) for i in heavy]
    fields.append("gasteiger=" + text(a.GetDoubleProp("_GasteigerCharge") for a in atoms))
    fields.append("gasteigerH=" + text(a.GetDoubleProp("_GasteigerHCharge") for a in atoms))
    # Heavy atoms of the hydrogen-complete molecule carry only their own type.
    withH = Chem.AddHs(mol)
    contribs = rdMolDescriptors._CalcCrippenContribs(withH)
    fields.append("crippenLogP=" + text(contribs[i][0] for i in heavy))
    fields.append("crippenMR=" + text(contribs[i][1] for i in heavy))
    fields.append("logP=" + text([Crippen.MolLogP(mol)]))
    fields.append("MR=" + text([Crippen.MolMR(mol)]))
    estate = EState.EStateIndices(mol)
    fields.append("estate=" + text(estate[i] for i in heavy))
    labute, _ = rdMolDescriptors._CalcLabuteASAContribs(mol)
    fields.append("labute=" + text(labute[i] for i in heavy))
    fields.append("labuteTotal=" + text([rdMolDescriptors.CalcLabuteASA(mol)]))
    try:
        fields.append("bcut=" + text(rdMolDescriptors.BCUT2D(mol)))
    except (ValueError, RuntimeError):
        fields.append("bcut=invalid")
    return fields


def main():
    source, output = sys.argv[1], sys.argv[2]
    with open(source) as lines, open(output, "w") as out:
        for number, line in enumerate(lines, 1):
            smiles = line.split()[0] if line.strip() else ""
            mol = Chem.MolFromSmiles(smiles) if smiles else None
            fields = describe(mol) if mol is not None else ["-"]
            out.write("\t".join([str(number), smiles] + fields) + "\n")


if __name__ == "__main__":
    main()
