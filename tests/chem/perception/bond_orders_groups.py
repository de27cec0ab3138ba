"""Functional-group labels per atom for the bond-order cross-check, from RDKit.

Usage: bond_orders_groups.py OUTPUT SDFILE...

Reads every record of each SD file as written (hydrogens kept, file atom order) and writes one
line per record: the file's index, the record's index, and one label per atom joined by
commas, the label of the first group below whose match contains the atom ("-" for a record
RDKit cannot read).
"""

import sys

from rdkit import Chem, RDLogger

GROUPS = [
    ("nitro", "[N+](=O)[O-]"),
    ("nitro", "N(=O)=O"),
    ("azide", "N=[N+]=[N-]"),
    ("carboxyl", "[CX3](=O)[OX1H0-,OX2H1]"),
    ("amide", "[CX3](=O)[NX3]"),
    ("ester", "[CX3](=O)[OX2][#6]"),
    ("carbonyl", "[CX3]=[OX1]"),
    ("sulfonyl", "[SX4](=O)=O"),
    ("sulfinyl", "[SX3]=O"),
    ("phosphoryl", "P=O"),
    ("nitrile", "C#N"),
    ("alkyne", "C#C"),
    ("amidine", "[CX3](=[NX2])[NX3]"),
    ("imine", "[CX3]=[NX2]"),
    ("azo", "N=N"),
    ("aromatic-5", "[a;r5]"),
    ("aromatic-6-hetero", "[a;r6]~[n,o,s]"),
    ("aromatic-6-hetero", "[n,o,s;r6]"),
    ("aromatic-6", "[c;r6]"),
    ("alkene", "C=C"),
    ("ammonium", "[NX4+]"),
    ("heavy-other", "[!#1]"),
    ("hydrogen", "[#1]"),
]


def main():
    RDLogger.DisableLog("rdApp.*")
    patterns = [(name, Chem.MolFromSmarts(smarts)) for name, smarts in GROUPS]
    with open(sys.argv[1], "w") as out:
        for fileIndex, path in enumerate(sys.argv[2:]):
            supplier = Chem.SDMolSupplier(path, removeHs=False, sanitize=True)
            for recordIndex, mol in enumerate(supplier):
                if mol is None:
                    out.write(f"{fileIndex}\t{recordIndex}\t-\n")
                    continue
                labels = [""] * mol.GetNumAtoms()
                for name, pattern in patterns:
                    for match in mol.GetSubstructMatches(pattern):
                        for atom in match:
                            if not labels[atom]:
                                labels[atom] = name
                out.write(f"{fileIndex}\t{recordIndex}\t{','.join(labels)}\n")


if __name__ == "__main__":
    main()
