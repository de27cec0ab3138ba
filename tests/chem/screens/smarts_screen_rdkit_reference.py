"""RDKit's view of the SMARTS screen creator's patterns, for its cross-check test.

Usage: smarts_screen_rdkit_reference.py PATTERNS.txt INPUT.smi ATOMS.txt COUNTS.tsv
PATTERNS.txt holds one SMARTS per line. ATOMS.txt gets, per pattern, the atom count of
Chem.MolFromSmarts (-1 when RDKit refuses it). COUNTS.tsv gets per input line its number, then
"-" when RDKit refuses the SMILES, else the comma-separated counts of
len(GetSubstructMatches(pattern, uniquify=True, maxMatches=16384)) in pattern order.
"""
import sys

from rdkit import Chem, RDLogger


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source:
        patterns = [Chem.MolFromSmarts(line.rstrip("\n")) for line in source]
    with open(sys.argv[3], "w") as out:
        for p in patterns:
            out.write("%d\n" % (p.GetNumAtoms() if p is not None else -1))
    with open(sys.argv[2]) as source, open(sys.argv[4], "w") as out:
        for number, line in enumerate(source, 1):
            fields = line.split()
            mol = Chem.MolFromSmiles(fields[0]) if fields else None
            if mol is None:
                out.write("%d\t-\n" % number)
                continue
            counts = [len(mol.GetSubstructMatches(p, uniquify=True, maxMatches=16384))
                      if p is not None else -1 for p in patterns]
            out.write("%d\t%s\n" % (number, ",".join(map(str, counts))))


if __name__ == "__main__":
    main()
