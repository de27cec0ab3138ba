"""RDKit's side of the data-block and residue record cross-check. Texts are written as the hex
of their UTF-8 bytes, so values with tabs and line feeds pass unchanged.

sd OUT FILE...: per SD record of each file, "<file> <record> <hex _Name> <hex name>=<hex value>,..."
with the names of GetPropsAsDict and each value as GetProp gives it; "-" for the name when
RDKit refuses the record.

pdb OUT FILE...: per atom of each PDB file (RDKit's first model, hydrogens kept), "<file>
<serial> <hex residue name> <residue number> <hex chain> <hex insertion code>".
"""

import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def hexed(text):
    return text.encode("utf-8").hex() or "-"


def sd(out, files):
    with open(out, "w") as lines:
        for number, path in enumerate(files):
            supplier = Chem.SDMolSupplier(path, sanitize=False, removeHs=False, strictParsing=False)
            for record, mol in enumerate(supplier):
                if mol is None:
                    lines.write("%d %d -\n" % (number, record))
                    continue
                names = mol.GetPropsAsDict(includePrivate=False, includeComputed=False).keys()
                items = ",".join("%s=%s" % (hexed(k), hexed(mol.GetProp(k))) for k in names)
                title = mol.GetProp("_Name") if mol.HasProp("_Name") else ""
                lines.write("%d %d %s %s\n" % (number, record, hexed(title), items or "-"))


def pdb(out, files):
    with open(out, "w") as lines:
        for number, path in enumerate(files):
            mol = Chem.MolFromPDBFile(path, sanitize=False, removeHs=False)
            if mol is None:
                continue
            for atom in mol.GetAtoms():
                info = atom.GetPDBResidueInfo()
                lines.write("%d %d %s %d %s %s\n" % (
                    number, info.GetSerialNumber(), hexed(info.GetResidueName()),
                    info.GetResidueNumber(), hexed(info.GetChainId()),
                    hexed(info.GetInsertionCode())))


if __name__ == "__main__":
    {"sd": sd, "pdb": pdb}[sys.argv[1]](sys.argv[2], sys.argv[3:])
