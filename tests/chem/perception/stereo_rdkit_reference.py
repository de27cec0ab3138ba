"""RDKit's view of aromaticity and stereo of a SMILES file, for the stereo cross-check test.

Usage: stereo_rdkit_reference.py INPUT.smi OUTPUT.tsv
The file carries no stereo marks, so each molecule is given one stereoisomer (RDKit's first
enumerated one, every unassigned centre and double bond set) and written as isomeric SMILES.
Each output line: the input line number, then "-" when RDKit refuses the SMILES, else
tab-separated fields, atoms being heavy atoms numbered in the order of the SMILES they
come from:
  aromatic flags of the SMILES as written in the file, one 0/1 per heavy atom;
  the isomeric SMILES; the fields below are about it:
  stereocentres from FindMolChiralCenters (unassigned included), "n:L" joined by ",";
  atom labels of the newer CIP labeller, "n:R" or "n:S" joined by ",";
  double-bond labels of the newer CIP labeller, "n-m:E" or "n-m:Z" joined by ",".
Empty lists are written as ".".
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdCIPLabeler
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions


def heavy_ordinals(mol):
    ordinal = {}
    for atom in mol.GetAtoms():
        if atom.GetAtomicNum() != 1:
            ordinal[atom.GetIdx()] = len(ordinal)
    return ordinal


def one_isomer(mol):
    options = StereoEnumerationOptions(onlyUnassigned=True, maxIsomers=1, unique=False)
    for isomer in EnumerateStereoisomers(mol, options=options):
        return Chem.MolToSmiles(isomer)
    return Chem.MolToSmiles(mol)


def joined(items):
    return ",".join(items) if items else "."


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
        for number, line in enumerate(source, 1):
            words = line.split()
            if not words:
                continue
            mol = Chem.MolFromSmiles(words[0])
            if mol is None:
                out.write("%d\t-\n" % number)
                continue
            ordinal = heavy_ordinals(mol)
            aromatic = "".join("1" if mol.GetAtomWithIdx(i).GetIsAromatic() else "0"
                               for i in sorted(ordinal))
            isomer = one_isomer(mol)
            mol = Chem.MolFromSmiles(isomer)
            if mol is None:
                out.write("%d\t-\n" % number)
                continue
            ordinal = heavy_ordinals(mol)
            centres = [("%d:%s" % (ordinal[i], label))
                       for i, label in Chem.FindMolChiralCenters(mol, includeUnassigned=True)
                       if i in ordinal]
            rdCIPLabeler.AssignCIPLabels(mol)
            atomLabels = ["%d:%s" % (ordinal[a.GetIdx()], a.GetProp("_CIPCode"))
                          for a in mol.GetAtoms()
                          if a.GetIdx() in ordinal and a.HasProp("_CIPCode")]
            bondLabels = []
            for bond in mol.GetBonds():
                if not bond.HasProp("_CIPCode"):
                    continue
                ends = sorted((ordinal.get(bond.GetBeginAtomIdx(), -1),
                               ordinal.get(bond.GetEndAtomIdx(), -1)))
                bondLabels.append("%d-%d:%s" % (ends[0], ends[1], bond.GetProp("_CIPCode")))
            out.write("%d\t%s\t%s\t%s\t%s\t%s\n" % (number, aromatic or ".", isomer, joined(centres),
                                                joined(atomLabels), joined(bondLabels)))


if __name__ == "__main__":
    main()
