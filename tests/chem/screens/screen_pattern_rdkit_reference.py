"""RDKit's unique match counts for the screen-pattern cross-check test.

Usage: screen_pattern_rdkit_reference.py PATTERNS.txt INPUT.smi OUTPUT.tsv
PATTERNS.txt holds one SMARTS per line. Each output line: the input line number, then "-"
when RDKit refuses the SMILES, else the comma-separated counts of
len(GetSubstructMatches(pattern, uniquify=True, maxMatches=16384)) in file order (-1 for a
pattern RDKit refuses).
"""
import sys

from rdkit import Chem, RDLogger


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source:
        patterns = [Chem.MolFromSmarts(line.rstrip("\n")) for line in source]
    with open(sys.argv[2]) as source, open(sys.argv[3], "w") as out:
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
