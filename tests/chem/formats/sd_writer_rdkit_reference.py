"""RDKit's reading of molecule files, for the SD writer cross-checks.

Usage: sd_writer_rdkit_reference.py OUTPUT.tsv LABEL=FILE...
       sd_writer_rdkit_reference.py blocks PREFIX FILE.sdf...
       sd_writer_rdkit_reference.py groups PREFIX CXSMILES...
The second form writes every record of the SD files as RDKit writes it, V2000 into
PREFIX.v2000.sdf and V3000 into PREFIX.v3000.sdf (unsanitized molecules, hydrogens kept; the
wedges RDKit chooses). The third writes each CXSMILES as a V3000 record into PREFIX.sdf and
its stereo groups into PREFIX.tsv: per molecule one line of "type:atom,atom;..." with type
1 absolute, 2 or, 3 and, and the atoms 0-based in ascending order ("." when none).
FILE is an SD file (.sdf) or a SMILES file (.smi, .ism: the first field of each line). One line per
record: label, record number (from 1), RDKit's canonical isomeric SMILES of the sanitized
molecule ("-" when RDKit refuses it; double bonds marked "either" count as unspecified, as
in SMILES, since RDKit's canonical order otherwise depends on them), and the SD items "name=value" sorted by name and joined
by "|" (line breaks written as "\\n"; "." when none).
"""
import sys

from rdkit import Chem, RDLogger


def items_of(mol):
    names = sorted(n for n in mol.GetPropNames() if not n.startswith("_"))
    if not names:
        return "."
    return "|".join("%s=%s" % (n, mol.GetProp(n).replace("\n", "\\n")) for n in names)


def records(path):
    if path.endswith((".smi", ".ism")):
        with open(path) as lines:
            for line in lines:
                fields = line.split()
                yield Chem.MolFromSmiles(fields[0]) if fields else None
    else:
        yield from Chem.SDMolSupplier(path, sanitize=True)


def blocks(prefix, paths):
    with open(prefix + ".v2000.sdf", "w") as v2000, open(prefix + ".v3000.sdf", "w") as v3000:
        for path in paths:
            for mol in Chem.SDMolSupplier(path, sanitize=True, removeHs=False):
                if mol is None:
                    continue
                for out, force in ((v2000, False), (v3000, True)):
                    writer = Chem.SDWriter(out)
                    writer.SetForceV3000(force)
                    writer.write(mol)
                    writer.flush()


def groups(prefix, smiles):
    kinds = {Chem.StereoGroupType.STEREO_ABSOLUTE: 1, Chem.StereoGroupType.STEREO_OR: 2,
             Chem.StereoGroupType.STEREO_AND: 3}
    with open(prefix + ".sdf", "w") as sdf, open(prefix + ".tsv", "w") as tsv:
        for text in smiles:
            mol = Chem.MolFromSmiles(text)
            sdf.write(Chem.MolToMolBlock(mol, forceV3000=True) + "$$$$\n")
            found = ["%d:%s" % (kinds[g.GetGroupType()],
                                ",".join(str(i) for i in sorted(a.GetIdx() for a in g.GetAtoms())))
                     for g in mol.GetStereoGroups()]
            tsv.write((";".join(sorted(found)) or ".") + "\n")


def main():
    RDLogger.DisableLog("rdApp.*")
    if sys.argv[1] == "blocks":
        blocks(sys.argv[2], sys.argv[3:])
        return
    if sys.argv[1] == "groups":
        groups(sys.argv[2], sys.argv[3:])
        return
    with open(sys.argv[1], "w") as out:
        for argument in sys.argv[2:]:
            label, path = argument.split("=", 1)
            for number, mol in enumerate(records(path), 1):
                if mol is None:
                    out.write("%s\t%d\t-\t.\n" % (label, number))
                    continue
                for bond in mol.GetBonds():
                    if bond.GetStereo() == Chem.BondStereo.STEREOANY:
                        bond.SetStereo(Chem.BondStereo.STEREONONE)
                smiles = Chem.MolToSmiles(mol, isomericSmiles=True)
                out.write("%s\t%d\t%s\t%s\n" % (label, number, smiles, items_of(mol)))


if __name__ == "__main__":
    main()
