"""RDKit's reading of a SMILES file, one line per molecule, for the SMILES cross-check test.

Usage: smiles_rdkit_reference.py INPUT.smi OUTPUT.tsv [--rewrite]
Each output line: the input line number, the SMILES read, then "-" when RDKit refuses it,
else the heavy atom count, the heavy-heavy bond count and one
"element,charge,isotope,hydrogens,ring" field per heavy atom in SMILES order.
With --rewrite the SMILES read is RDKit's own aromatic, isomeric SMILES of each molecule,
so that aromatic atoms, bracket hydrogens and stereo marks are exercised too.
"""
import sys

from rdkit import Chem, RDLogger


def describe(mol):
    heavy = [a for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
    bonds = sum(1 for b in mol.GetBonds()
                if b.GetBeginAtom().GetAtomicNum() != 1 and b.GetEndAtom().GetAtomicNum() != 1)
    fields = [str(len(heavy)), str(bonds)]
    for a in heavy:
        fields.append("%d,%d,%d,%d,%d" % (a.GetAtomicNum(), a.GetFormalCharge(), a.GetIsotope(),
                                          a.GetTotalNumHs(includeNeighbors=True),
                                          int(a.IsInRing())))
    return fields


def main():
    RDLogger.DisableLog("rdApp.*")
    rewrite = "--rewrite" in sys.argv[3:]
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
        for number, line in enumerate(source, 1):
            words = line.split()
            if not words:
                continue
            smiles = words[0]
            mol = Chem.MolFromSmiles(smiles)
            if rewrite:
                if mol is None:
                    continue
                smiles = Chem.MolToSmiles(mol)
                mol = Chem.MolFromSmiles(smiles)
            out.write("\t".join([str(number), smiles] + (describe(mol) if mol else ["-"])) + "\n")


if __name__ == "__main__":
    main()
