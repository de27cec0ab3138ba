"""RDKit's reading of SD files, for the MDL reader cross-check test.

Usage: sd_rdkit_reference.py OUTPUT.tsv FILE.sdf...
One line per record: file, record number (from 1), then tab-separated facts:
  title; atom count; bond count;
  per atom "element,charge,isotope,hydrogens" joined by ";" (unsanitized molecule with its
    property cache updated leniently, all hydrogens kept);
  aromatic flags, one 0/1 per atom, of the sanitized molecule ("-" when RDKit refuses it);
  CIP labels of the newer labeller on the sanitized molecule, "n:R" joined by ",";
  double-bond labels, "n-m:E" with n < m joined by ",";
  SD items "name=value" joined by "|" (line breaks written as "\\n").
Empty lists are written as ".".
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdCIPLabeler


def joined(items, separator=","):
    return separator.join(items) if items else "."


def atoms_of(mol):
    mol.UpdatePropertyCache(strict=False)
    return joined(["%d,%d,%d,%d" % (a.GetAtomicNum(), a.GetFormalCharge(), a.GetIsotope(),
                                    a.GetTotalNumHs(includeNeighbors=True)) for a in mol.GetAtoms()], ";")


def stereo_of(mol):
    if mol is None:
        return "-", "-", "-"
    aromatic = "".join("1" if a.GetIsAromatic() else "0" for a in mol.GetAtoms())
    if mol.GetNumConformers() and mol.GetConformer().Is3D():
        Chem.AssignStereochemistryFrom3D(mol)
    rdCIPLabeler.AssignCIPLabels(mol)
    centres = ["%d:%s" % (a.GetIdx(), a.GetProp("_CIPCode")) for a in mol.GetAtoms()
               if a.HasProp("_CIPCode") and a.GetProp("_CIPCode") in ("R", "S")]
    bonds = []
    for b in mol.GetBonds():
        if b.HasProp("_CIPCode") and b.GetProp("_CIPCode") in ("E", "Z"):
            i, j = sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))
            bonds.append("%d-%d:%s" % (i, j, b.GetProp("_CIPCode")))
    return aromatic, joined(centres), joined(sorted(bonds))


def items_of(mol):
    names = sorted(n for n in mol.GetPropNames() if not n.startswith("_"))
    return joined(["%s=%s" % (n, mol.GetProp(n).replace("\n", "\\n")) for n in names], "|")


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1], "w") as out:
        for path in sys.argv[2:]:
            raw = Chem.SDMolSupplier(path, sanitize=False, removeHs=False)
            sanitized = Chem.SDMolSupplier(path, sanitize=True, removeHs=False)
            for number, (mol, clean) in enumerate(zip(raw, sanitized), 1):
                if mol is None:
                    out.write("%s\t%d\t-\n" % (path, number))
                    continue
                aromatic, centres, bonds = stereo_of(clean)
                title = mol.GetProp("_Name") if mol.HasProp("_Name") else ""
                out.write("\t".join([path, str(number), title, str(mol.GetNumAtoms()),
                                     str(mol.GetNumBonds()), atoms_of(mol), aromatic, centres,
                                     bonds, items_of(mol)]) + "\n")


if __name__ == "__main__":
    main()
