"""RDKit's side of the multi-conformer record cross-check.

make OUT.sdf OUT_HALF.txt MOLS CONFS: ETKDG conformers of the first NCI molecules that embed,
written as one SD record per conformer (a molecule's conformers one after another, titled
"name|conformer"), and for every record numpy.float16 of the coordinates as RDKit reads them
from that file: one line of hexadecimal bit patterns (x, y, z per atom) per record.

compare OURS.sdf REFERENCE.sdf: coordinates of the records of both files, atom by atom; prints
"<values checked> <values further apart than 1e-4> <records>".
"""

import sys

import numpy
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")
NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def make(out_sdf, out_half, mols, confs):
    writer = Chem.SDWriter(out_sdf)
    made = 0
    with open(NCI) as lines:
        for number, line in enumerate(lines):
            if made == mols:
                break
            fields = line.split()
            mol = Chem.MolFromSmiles(fields[0]) if fields else None
            if mol is None or mol.GetNumAtoms() > 60:
                continue
            mol = Chem.AddHs(mol)
            params = AllChem.ETKDGv3()
            params.randomSeed = 42 + number
            params.numThreads = 2
            ids = list(AllChem.EmbedMultipleConfs(mol, confs, params))
            if len(ids) != confs:
                continue
            for conf in ids:
                mol.SetProp("_Name", "nci%d|%d" % (number, conf))
                writer.write(mol, confId=conf)
            made += 1
    writer.close()
    with open(out_half, "w") as out:
        for mol in Chem.SDMolSupplier(out_sdf, removeHs=False, sanitize=False):
            xyz = mol.GetConformer().GetPositions().astype(numpy.float64)
            bits = xyz.astype(numpy.float16).view(numpy.uint16).reshape(-1)
            out.write(" ".join("%04x" % b for b in bits) + "\n")


def compare(ours, reference):
    checked = differ = records = 0
    for a, b in zip(Chem.SDMolSupplier(ours, removeHs=False, sanitize=False),
                    Chem.SDMolSupplier(reference, removeHs=False, sanitize=False)):
        records += 1
        if a is None or b is None or a.GetNumAtoms() != b.GetNumAtoms():
            differ += 1
            continue
        pa = a.GetConformer().GetPositions()
        pb = b.GetConformer().GetPositions()
        checked += pa.size
        differ += int((numpy.abs(pa - pb) > 1e-4).sum())
    print(checked, differ, records)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    else:
        compare(sys.argv[2], sys.argv[3])
