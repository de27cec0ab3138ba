"""The molecules of the Morgan chirality cross-check: each NCI molecule of a SMILES file as
written, then up to four of its stereoisomers as enumerated by RDKit (every unassigned
stereocentre and stereo double bond given a configuration), as isomeric SMILES.

Usage: morgan_stereo_isomers.py INPUT.smi OUTPUT.tsv [FIRST LAST]
FIRST and LAST (1-based, both included) limit the lines read.
Each output line is "key<TAB>smiles<TAB>labels": "nci-N" for line N as written, "iso-N-K"
for its K-th isomer; labels is "legacy-differs" when RDKit's legacy stereo perception gives
some atom or double bond another R/S or E/Z label than its CIP labeller does, else "same".
Molecules RDKit refuses and molecules with iodine are left out.
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdCIPLabeler
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

from nci_molecules import line_range, nci_molecules


def labels(smiles):
    """The R/S and E/Z labels of the legacy perception and of the CIP labeller."""
    legacy = Chem.MolFromSmiles(smiles)
    Chem.AssignStereochemistry(legacy, cleanIt=True, force=True)
    codes = {Chem.BondStereo.STEREOE: "E", Chem.BondStereo.STEREOZ: "Z"}
    old = {("a", a.GetIdx(), a.GetProp("_CIPCode")) for a in legacy.GetAtoms() if a.HasProp("_CIPCode")}
    old |= {("b", b.GetIdx(), codes[b.GetStereo()]) for b in legacy.GetBonds() if b.GetStereo() in codes}
    labelled = Chem.MolFromSmiles(smiles)
    rdCIPLabeler.AssignCIPLabels(labelled)
    new = {("a", a.GetIdx(), a.GetProp("_CIPCode")) for a in labelled.GetAtoms() if a.HasProp("_CIPCode")}
    new |= {("b", b.GetIdx(), b.GetProp("_CIPCode")) for b in labelled.GetBonds() if b.HasProp("_CIPCode")}
    return "same" if old == new else "legacy-differs"


def main():
    RDLogger.DisableLog("rdApp.*")
    options = StereoEnumerationOptions(onlyUnassigned=True, maxIsomers=4, unique=True)
    with open(sys.argv[2], "w") as out:
        for number, smiles, mol in nci_molecules(sys.argv[1], lines=line_range(sys.argv, 3)):
            out.write("nci-%d\t%s\tsame\n" % (number, smiles))
            isomers = [Chem.MolToSmiles(isomer) for isomer in EnumerateStereoisomers(mol, options)]
            for k, isomer in enumerate(isomers):
                if "@" in isomer or "/" in isomer or "\\" in isomer:
                    out.write("iso-%d-%d\t%s\t%s\n" % (number, k, isomer, labels(isomer)))


if __name__ == "__main__":
    main()
