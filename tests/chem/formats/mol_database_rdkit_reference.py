"""RDKit's random access to SD records, for the molecule database cross-check test.

Usage: mol_database_rdkit_reference.py OURS.tsv
OURS.tsv holds one line per record read by index, in the order read:
  file, index (from 0), title, atom count, bond count, our SMILES.
For each line SDMolSupplier[index] is read in the same order and compared: the title and the
atom and bond counts of the unsanitized record with all hydrogens, and RDKit's canonical
SMILES of the sanitized record against that of our SMILES parsed by RDKit. Prints
"records titles counts smiles" agreement counts, then one line per SMILES difference.
"""
import sys

from rdkit import Chem, RDLogger


def canonical(mol):
    return Chem.MolToSmiles(mol) if mol is not None else "-"


def main():
    RDLogger.DisableLog("rdApp.*")
    raw, clean = {}, {}
    totals = [0, 0, 0, 0]
    differences = []
    with open(sys.argv[1]) as lines:
        for line in lines:
            path, index, title, atoms, bonds, smiles = line.rstrip("\n").split("\t")
            if path not in raw:
                raw[path] = Chem.SDMolSupplier(path, sanitize=False, removeHs=False)
                clean[path] = Chem.SDMolSupplier(path)
            index = int(index)
            record = raw[path][index]
            totals[0] += 1
            if record is None:
                differences.append("%s %d unreadable by RDKit" % (path, index))
                continue
            totals[1] += record.GetProp("_Name") == title
            totals[2] += record.GetNumAtoms() == int(atoms) and record.GetNumBonds() == int(bonds)
            theirs = canonical(clean[path][index])
            ours = canonical(Chem.MolFromSmiles(smiles))
            if theirs == ours:
                totals[3] += 1
            else:
                differences.append("%s %d\n  ours:  %s\n  RDKit: %s" % (path, index, ours, theirs))
    print(" ".join(str(t) for t in totals))
    for difference in differences:
        print(difference)


if __name__ == "__main__":
    main()
