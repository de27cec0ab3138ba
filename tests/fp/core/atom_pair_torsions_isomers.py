"""The molecules of the Atom Pair and Torsions cross-check against the npm build of RDKit: each
NCI molecule of a SMILES file as written, then up to two of its stereoisomers as enumerated by
RDKit (every unassigned stereocentre given a configuration), as isomeric SMILES.

Usage: atom_pair_torsions_isomers.py INPUT.smi OUTPUT.tsv [FIRST LAST]
FIRST and LAST (1-based, both included) limit the lines read.
Each output line is "key<TAB>smiles": "nci-N" for line N as written, "iso-N-K" for the K-th
isomer of line N, written only when it has a tetrahedral centre. Molecules RDKit refuses are
left out.
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

from nci_molecules import line_range, nci_molecules


def main():
    RDLogger.DisableLog("rdApp.*")
    options = StereoEnumerationOptions(onlyUnassigned=True, maxIsomers=2, unique=True)
    with open(sys.argv[2], "w") as out:
        for number, smiles, mol in nci_molecules(sys.argv[1], with_iodine=True, lines=line_range(sys.argv, 3)):
            out.write("nci-%d\t%s\n" % (number, smiles))
            for k, isomer in enumerate(EnumerateStereoisomers(mol, options)):
                isomeric = Chem.MolToSmiles(isomer)
                if "@" in isomeric:
                    out.write("iso-%d-%d\t%s\n" % (number, k, isomeric))


if __name__ == "__main__":
    main()
