"""Stereo groups for the group-record cross-check, made and read by RDKit.

For each NCI molecule with possible stereo centres, each given a configuration: the SMILES RDKit writes, followed by a CXSMILES
block that puts the centres, in turn, into an AND group, an OR group and the absolute
group; then the groups RDKit itself reads back from that text. One line per molecule:
cxsmiles TAB groups, groups as "type:i,j;..." over the atoms in SMILES order, sorted.

usage: mol_group_records_rdkit_reference.py NCI_SMI OUT MAX
"""
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

KINDS = {Chem.StereoGroupType.STEREO_ABSOLUTE: "abs", Chem.StereoGroupType.STEREO_OR: "or",
         Chem.StereoGroupType.STEREO_AND: "and"}


def groups_of(mol):
    out = []
    for group in mol.GetStereoGroups():
        atoms = sorted(a.GetIdx() for a in group.GetAtoms())
        out.append(KINDS[group.GetGroupType()] + ":" + ",".join(map(str, atoms)))
    return ";".join(sorted(out))


def main(path, out_path, limit):
    written = 0
    with open(path) as lines, open(out_path, "w") as out:
        for line in lines:
            fields = line.split()
            if not fields:
                continue
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None:
                continue
            # The NCI SMILES carry no stereo: every possible centre gets a configuration.
            centres = Chem.FindMolChiralCenters(mol, includeUnassigned=True,
                                                useLegacyImplementation=False)
            if not centres:
                continue
            for n, (idx, _) in enumerate(centres):
                mol.GetAtomWithIdx(idx).SetChiralTag(
                    Chem.ChiralType.CHI_TETRAHEDRAL_CW if n % 2 else
                    Chem.ChiralType.CHI_TETRAHEDRAL_CCW)
            Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
            smiles = Chem.MolToSmiles(mol)
            order = list(mol.GetProp("_smilesAtomOutputOrder").strip("[],").split(","))
            position = {int(a): i for i, a in enumerate(order)}
            centres = sorted(position[a.GetIdx()] for a in mol.GetAtoms()
                             if a.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED)
            if not centres:
                continue
            ands = centres[0::3]
            ors = centres[1::3]
            absolute = centres[2::3]
            fields_out = []
            if absolute:
                fields_out.append("a:" + ",".join(map(str, absolute)))
            if ors:
                fields_out.append("o1:" + ",".join(map(str, ors)))
            if ands:
                fields_out.append("&1:" + ",".join(map(str, ands)))
            cx = smiles + " |" + ",".join(fields_out) + "|"
            back = Chem.MolFromSmiles(cx)
            if back is None:
                continue
            if any(a.GetAtomicNum() == 1 for a in back.GetAtoms()):
                continue
            out.write(cx + "\t" + groups_of(back) + "\n")
            written += 1
            if written >= limit:
                break


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
