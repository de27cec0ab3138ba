"""RDKit's formula and weights of each molecule of a SMILES file, for the formula cross-check.

Usage: molecular_formula_rdkit_reference.py INPUT.smi OUTPUT.tsv
The first line is "weights" and RDKit's average atomic weight of atomic numbers 1 to 118.
Each further line: the input line number, then "-" when RDKit refuses the SMILES, else
CalcMolFormula (Hill order, isotopes not separated), MolWt and ExactMolWt.
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import Descriptors, rdMolDescriptors


def main():
    RDLogger.DisableLog("rdApp.*")
    table = Chem.GetPeriodicTable()
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
        weights = [repr(table.GetAtomicWeight(z)) for z in range(1, 119)]
        out.write("weights\t" + "\t".join(weights) + "\n")
        for number, line in enumerate(source, 1):
            words = line.split()
            if not words:
                continue
            mol = Chem.MolFromSmiles(words[0])
            if mol is None:
                out.write(f"{number}\t-\n")
                continue
            out.write(f"{number}\t{rdMolDescriptors.CalcMolFormula(mol)}\t"
                      f"{Descriptors.MolWt(mol):.9f}\t{Descriptors.ExactMolWt(mol):.9f}\n")


if __name__ == "__main__":
    main()
