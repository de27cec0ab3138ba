"""RDKit's reading of the screen creators' table SMARTS.

Usage: screen_table_rdkit_reference.py SMARTS.txt OUTPUT.txt
One SMARTS per input line; one output line each: the atom count of Chem.MolFromSmarts, or -1
when RDKit refuses the text.
"""
import sys

from rdkit import Chem, RDLogger


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
        for line in source:
            pattern = Chem.MolFromSmarts(line.rstrip("\n"))
            out.write("%d\n" % (pattern.GetNumAtoms() if pattern is not None else -1))


if __name__ == "__main__":
    main()
