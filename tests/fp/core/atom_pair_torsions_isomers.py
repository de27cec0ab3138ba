"""The molecules of the Atom Pair and Torsions cross-check against the npm build of RDKit: each
NCI molecule of a SMILES file as written, then up to two of its stereoisomers as enumerated by
RDKit (every unassigned stereocentre given a configuration), as isomeric SMILES.

Usage: atom_pair_torsions_isomers.py INPUT.smi OUTPUT.tsv
Each output line is "key<TAB>smiles": "nci-N" for line N as written, "iso-N-K" for the K-th
isomer of line N, written only when it has a tetrahedral centre. Molecules RDKit refuses are
left out.
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions


def main():
    RDLogger.DisableLog("rdApp.*")
    options = StereoEnumerationOptions(onlyUnassigned=True, maxIsomers=2, unique=True)
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
        for number, line in enumerate(source, 1):
            words = line.split()
            if not words:
                continue
            mol = Chem.MolFromSmiles(words[0])
            if mol is None:
                continue
            out.write("nci-%d\t%s\n" % (number, words[0]))
            for k, isomer in enumerate(EnumerateStereoisomers(mol, options)):
                smiles = Chem.MolToSmiles(isomer)
                if "@" in smiles:
                    out.write("iso-%d-%d\t%s\n" % (number, k, smiles))


if __name__ == "__main__":
    main()
