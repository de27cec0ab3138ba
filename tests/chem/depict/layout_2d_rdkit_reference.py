"""Looks at 2D layouts as a chemist would, ours beside RDKit's Compute2DCoords.

Usage: /usr/bin/python3 layout_2d_rdkit_reference.py DUMP.tsv SUMMARY.txt
DUMP.tsv holds "line<TAB>SMILES<TAB>x,y x,y ..." per molecule (atoms in SMILES order).
Each SMILES is read by RDKit with hydrogens kept, so its atoms line up with the dump; RDKit
lays out the same molecule. Both layouts are scaled to a mean bond length of 1 and measured
the same way:
  clash      two atoms not bonded to each other closer than 0.5
  spread     standard deviation of the bond lengths of a molecule
  long/short a bond longer than 1.5 or shorter than 0.6
  crossing   two bonds without a common atom that cross
  E/Z, R/S   the molecule written as a molfile with the layout (RDKit picks the wedges) and
             read back: do the CIP labels of the stereo double bonds and centres come back?
The table goes to standard output; SUMMARY.txt gets "name value" lines for the test.
"""
import sys

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import rdDepictor
from rdkit.Geometry import Point3D


def read_dump(path):
    with open(path) as source:
        for line in source:
            number, smiles, coords = line.rstrip("\n").split("\t")
            points = [tuple(map(float, p.split(","))) for p in coords.split()] if coords else []
            yield int(number), smiles, np.array(points, dtype=float).reshape(-1, 2)


def read_smiles(smiles):
    params = Chem.SmilesParserParams()
    params.removeHs = False
    return Chem.MolFromSmiles(smiles, params)


def crosses(points, bonds):
    """True when two bonds without a shared atom cross each other."""
    if len(bonds) < 4:
        return False
    b = np.array(bonds)
    p, q = points[b[:, 0]], points[b[:, 1]]

    def orient(a, c, d):
        return np.sign((c[..., 0] - a[..., 0]) * (d[..., 1] - a[..., 1]) -
                       (c[..., 1] - a[..., 1]) * (d[..., 0] - a[..., 0]))

    P, Q = p[:, None, :], q[:, None, :]
    R, S = p[None, :, :], q[None, :, :]
    o1 = orient(P, Q, R)
    o2 = orient(P, Q, S)
    o3 = orient(R, S, P)
    o4 = orient(R, S, Q)
    proper = (o1 * o2 < 0) & (o3 * o4 < 0)
    share = ((b[:, None, 0] == b[None, :, 0]) | (b[:, None, 0] == b[None, :, 1]) |
             (b[:, None, 1] == b[None, :, 0]) | (b[:, None, 1] == b[None, :, 1]))
    return bool(np.any(proper & ~share))


def geometry(points, bonds):
    lengths = np.array([np.linalg.norm(points[a] - points[b]) for a, b in bonds])
    mean = lengths.mean()
    if mean <= 0:
        return None
    points = points / mean
    lengths = lengths / mean
    n = len(points)
    d = np.linalg.norm(points[:, None, :] - points[None, :, :], axis=2)
    bonded = np.zeros((n, n), dtype=bool)
    for a, b in bonds:
        bonded[a, b] = bonded[b, a] = True
    np.fill_diagonal(bonded, True)
    close = d[~bonded]
    return {
        "clash": bool(close.size and close.min() < 0.5),
        "spread": float(lengths.std()),
        "odd": bool(np.any(lengths > 1.5) or np.any(lengths < 0.6)),
        "crossing": crosses(points, bonds),
    }


def stereo_labels(mol):
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    centres = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    bonds = {b.GetIdx(): str(b.GetStereo()) for b in mol.GetBonds()
             if b.GetStereo() in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ)}
    return centres, bonds


def stereo_read_back(mol, points, want):
    """Counts of (centres right, bonds right) after a molfile round trip with the layout."""
    work = Chem.Mol(mol)
    conf = Chem.Conformer(work.GetNumAtoms())
    for i, (x, y) in enumerate(points):
        conf.SetAtomPosition(i, Point3D(float(x), float(y), 0.0))
    conf.Set3D(False)
    work.RemoveAllConformers()
    work.AddConformer(conf, assignId=True)
    back = Chem.MolFromMolBlock(Chem.MolToMolBlock(work), removeHs=False)
    if back is None:
        return 0, 0
    centres, bonds = stereo_labels(back)
    right_centres = sum(1 for i, code in want[0].items() if centres.get(i) == code)
    right_bonds = sum(1 for i, code in want[1].items() if bonds.get(i) == code)
    return right_centres, right_bonds


class Tally:
    def __init__(self):
        self.molecules = 0
        self.clash = self.odd = self.crossing = 0
        self.spreads = []
        self.centres = self.bonds = 0
        self.stereo_molecules = self.stereo_molecules_right = 0
        self.examples = {"clash": [], "crossing": [], "stereo": []}

    def add(self, number, shape, right, want):
        self.molecules += 1
        self.clash += shape["clash"]
        self.odd += shape["odd"]
        self.crossing += shape["crossing"]
        self.spreads.append(shape["spread"])
        for key in ("clash", "crossing"):
            if shape[key] and len(self.examples[key]) < 12:
                self.examples[key].append(number)
        self.centres += right[0]
        self.bonds += right[1]
        if want[0] or want[1]:
            self.stereo_molecules += 1
            if right[0] == len(want[0]) and right[1] == len(want[1]):
                self.stereo_molecules_right += 1
            elif len(self.examples["stereo"]) < 12:
                self.examples["stereo"].append(number)


def main():
    RDLogger.DisableLog("rdApp.*")
    ours, theirs = Tally(), Tally()
    skipped = 0
    want_centres = want_bonds = 0
    for number, smiles, points in read_dump(sys.argv[1]):
        mol = read_smiles(smiles)
        if mol is None or mol.GetNumAtoms() != len(points) or mol.GetNumBonds() == 0:
            skipped += 1
            continue
        bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds()]
        want = stereo_labels(Chem.Mol(mol))
        want_centres += len(want[0])
        want_bonds += len(want[1])
        rdDepictor.Compute2DCoords(mol)
        rdkit_points = mol.GetConformer().GetPositions()[:, :2]
        for tally, layout in ((ours, points), (theirs, rdkit_points)):
            shape = geometry(layout, bonds)
            if shape is None:
                shape = {"clash": True, "spread": 0.0, "odd": True, "crossing": False}
            tally.add(number, shape, stereo_read_back(mol, layout, want), want)

    def share(count, total):
        return count / total if total else 0.0

    rows = [
        ("molecules compared", "%d", lambda t: t.molecules),
        ("share with a clash < 0.5", "%.4f", lambda t: share(t.clash, t.molecules)),
        ("mean bond-length spread (sd)", "%.4f", lambda t: float(np.mean(t.spreads))),
        ("share with a bond > 1.5 or < 0.6", "%.4f", lambda t: share(t.odd, t.molecules)),
        ("share with a crossing bond", "%.4f", lambda t: share(t.crossing, t.molecules)),
        ("E/Z bonds read back (of %d)" % want_bonds, "%.4f", lambda t: share(t.bonds, want_bonds)),
        ("R/S centres read back (of %d)" % want_centres, "%.4f",
         lambda t: share(t.centres, want_centres)),
        ("stereo molecules all right", "%.4f",
         lambda t: share(t.stereo_molecules_right, t.stereo_molecules)),
    ]
    print("%-36s %10s %10s" % ("", "ours", "RDKit"))
    for title, fmt, value in rows:
        print("%-36s %10s %10s" % (title, fmt % value(ours), fmt % value(theirs)))
    print("skipped (RDKit cannot read, or atoms differ): %d" % skipped)
    for key, numbers in ours.examples.items():
        print("ours, %s examples: %s" % (key, " ".join(map(str, numbers))))

    keys = ["molecules", "clash", "spread", "odd", "crossing", "ez", "rs", "stereo_all"]
    with open(sys.argv[2], "w") as out:
        for name, tally in (("ours", ours), ("rdkit", theirs)):
            values = [row[2](tally) for row in rows]
            for key, value in zip(keys, values):
                out.write("%s_%s %r\n" % (name, key, value))
        out.write("skipped %d\n" % skipped)


if __name__ == "__main__":
    main()
