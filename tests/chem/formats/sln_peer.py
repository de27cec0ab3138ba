"""SLN against RDKit: a subset SLN parser (atoms with [label:charge] and hydrogen counts,
=, #, :, - bonds, @n closures, branches, ".", the name attribute) turns this library's SLN
back into graphs, compared with RDKit's graph of the source SMILES.
  sln_peer.py prepare SOURCE.csv OUT.smi      the SMILES of the NCI CSV, numbered titles
  sln_peer.py compare IN.smi OURS.sln
Compares canonical SMILES and the titles; prints agreement counts and each difference, and
exits non-zero when they differ beyond the cases where RDKit itself refuses the source.
"""
import re
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

TOKEN = re.compile(r"(Any|[A-Z][a-z]?)(?:\[([^\]]*)\])?(?:H(?![a-z])(\d*))?")
BONDS = {"": Chem.BondType.SINGLE, "-": Chem.BondType.SINGLE, "=": Chem.BondType.DOUBLE,
         "#": Chem.BondType.TRIPLE, ":": Chem.BondType.AROMATIC}


def parse_sln(text):
    """(molecule, title) from one SLN line."""
    title = ""
    name = text.find("<name=")
    if name >= 0:
        title = text[name + 6:-1]
        if title.startswith('"'):
            title = title[1:-1]
        text = text[:name]
    mol = Chem.RWMol()
    labels, branches, previous, bond, i = {}, [], None, "", 0
    while i < len(text):
        c = text[i]
        if c in "=#:-":
            bond, i = c, i + 1
        elif c == "(":
            branches.append(previous)
            i += 1
        elif c == ")":
            previous = branches.pop()
            i += 1
        elif c == ".":
            previous, i = None, i + 1
        elif c == "@":
            m = re.match(r"@(\d+)", text[i:])
            mol.AddBond(previous, labels[int(m.group(1))], BONDS[bond])
            bond, i = "", i + len(m.group(0))
        else:
            m = TOKEN.match(text, i)
            symbol, attributes, hydrogens = m.group(1), m.group(2), m.group(3)
            atom = Chem.Atom(0 if symbol == "Any" else Chem.GetPeriodicTable().GetAtomicNumber(symbol))
            if attributes:
                label, _, charge = attributes.rpartition(":") if ":" in attributes else (
                    (attributes, "", "") if attributes[0].isdigit() else ("", "", attributes))
                if label:
                    labels[int(label)] = mol.GetNumAtoms()
                if charge:
                    atom.SetFormalCharge((1 if charge[0] == "+" else -1) * int(charge[1:] or 1))
            atom.SetNumExplicitHs(0 if m.group(0).find("H", len(symbol)) < 0 else int(hydrogens or 1))
            atom.SetNoImplicit(True)
            index = mol.AddAtom(atom)
            if previous is not None:
                mol.AddBond(previous, index, BONDS[bond])
            previous, bond, i = index, "", m.end()
    for b in mol.GetBonds():
        if b.GetBondType() == Chem.BondType.AROMATIC:
            b.SetIsAromatic(True)
            b.GetBeginAtom().SetIsAromatic(True)
            b.GetEndAtom().SetIsAromatic(True)
    return mol, title


def prepare(source, out):
    with open(out, "w") as f:
        for n, line in enumerate(l for l in open(source) if not l.startswith("#") and "," in l):
            f.write(f"{line.split(',')[0]} nci{n + 1}\n")


def graph(mol):
    """Canonical SMILES of the graph with charges and hydrogen counts, without stereo."""
    mol = Chem.Mol(mol)
    Chem.RemoveStereochemistry(mol)
    try:
        Chem.SanitizeMol(mol)
    except Exception:
        return None
    return Chem.MolToSmiles(mol)


def compare(source, ours):
    lines = [l.split() for l in open(source)]
    written = [l.rstrip("\n") for l in open(ours)]
    same = titles = refused = 0
    for (smiles, title), sln in zip(lines, written):
        reference = Chem.MolFromSmiles(smiles)
        if reference is None:
            refused += 1
            continue
        mol, got = parse_sln(sln)
        titles += got == title
        mine = graph(mol)
        if mine == graph(reference):
            same += 1
        else:
            print("differs:", title, smiles, sln, mine)
    n = len(lines)
    print(f"SLN records {len(written)}/{n}, titles {titles}/{n - refused}, graphs equal to "
          f"RDKit's {same}/{n - refused} ({refused} sources RDKit refuses)")
    return 0 if len(written) == n and titles == same == n - refused else 1


if __name__ == "__main__":
    if sys.argv[1] == "prepare":
        prepare(sys.argv[2], sys.argv[3])
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3]))
