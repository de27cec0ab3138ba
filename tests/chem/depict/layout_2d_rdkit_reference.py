"""Looks at 2D layouts as a chemist would, ours beside RDKit's Compute2DCoords.

Usage: /usr/bin/python3 layout_2d_rdkit_reference.py measure DUMP.tsv SUMMARY.txt
       /usr/bin/python3 layout_2d_rdkit_reference.py stereo-set OUT.smi
The second form writes the molecules of rdkit-data with stereo centres or stereo double
bonds (PubChem examples of the NIBR filters, a ChEMBL sample, and the SD files, whose 3D
records give their stereo from the coordinates) as isomeric SMILES, one per line.
DUMP.tsv holds "line<TAB>SMILES<TAB>x,y,Z x,y,Z ..." per molecule (atoms in SMILES order,
Z the atomic number). Each SMILES is read by RDKit with hydrogens kept, and the hydrogens
written on stereo centres ([C@H]) are made atoms right after their centre, as our reader
makes them, so the atoms line up with the dump; RDKit lays out the same molecule. Both layouts are scaled to a mean bond length of 1 and measured
the same way:
  clash      two atoms not bonded to each other closer than 0.5
  spread     standard deviation of the bond lengths of a molecule
  long/short a bond longer than 1.5 or shorter than 0.6
  crossing   two bonds without a common atom that cross
  E/Z, R/S   the molecule written as a molfile with the layout (RDKit picks the wedges) and
             read back: do the CIP labels of the stereo double bonds and centres come back?
The shape rows are repeated for the molecules without bridgehead atoms and for those with
them: bridged ring systems are shaped by ring templates, which the polygon drawing cannot
replace.
The table goes to standard output; SUMMARY.txt gets "name value" lines for the test.
"""
import sys

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import rdDepictor, rdMolDescriptors
from rdkit.Geometry import Point3D


def read_dump(path):
    with open(path) as source:
        for line in source:
            number, smiles, coords = line.rstrip("\n").split("\t")
            atoms = [p.split(",") for p in coords.split()]
            points = np.array([(float(a[0]), float(a[1])) for a in atoms], dtype=float)
            yield int(number), smiles, points.reshape(-1, 2), [int(a[2]) for a in atoms]


def read_smiles(smiles):
    """RDKit's molecule of the SMILES with its atoms in our reader's order."""
    params = Chem.SmilesParserParams()
    params.removeHs = False
    mol = Chem.MolFromSmiles(smiles, params)
    if mol is None:
        return None
    params.sanitize = False
    written = Chem.MolFromSmiles(smiles, params)
    centres = [a.GetIdx() for a in written.GetAtoms()
               if a.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED and a.GetNumExplicitHs()]
    if not centres:
        return mol
    count = mol.GetNumAtoms()
    mol = Chem.AddHs(mol, explicitOnly=True, onlyOnAtoms=centres)
    order = []
    for idx in range(count):
        order.append(idx)
        order.extend(sorted(n.GetIdx() for n in mol.GetAtomWithIdx(idx).GetNeighbors()
                            if n.GetIdx() >= count))
    return Chem.RenumberAtoms(mol, order)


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
        self.plain = self.plain_clash = self.plain_odd = self.plain_crossing = 0
        self.spreads = []
        self.bridged, self.bridged_spreads = [], []
        self.centres = self.bonds = 0
        self.stereo_molecules = self.stereo_molecules_right = 0
        self.examples = {"clash": [], "crossing": [], "stereo": []}

    def add(self, number, shape, right, want, bridged):
        self.molecules += 1
        self.clash += shape["clash"]
        self.odd += shape["odd"]
        self.crossing += shape["crossing"]
        if not bridged:
            self.plain += 1
            self.plain_clash += shape["clash"]
            self.plain_odd += shape["odd"]
            self.plain_crossing += shape["crossing"]
        else:
            self.bridged.append(number)
            self.bridged_spreads.append(shape["spread"])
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


RDKIT_DATA = "/usr/share/RDKit/"
STEREO_SOURCES_CSV = [
    ("Contrib/NIBRSubstructureFilters/SubstructureFilter_HitTriaging_wPubChemExamples.csv",
     ("EX1", "EX2", "EX3", "EX4", "EX5")),
    ("Contrib/NIBRSubstructureFilters/examples/chembl24_structs_randomtestSample_100.csv",
     ("smiles",)),
]
STEREO_SOURCES_SDF = [
    "Projects/DbCLI/testData/pubchem.200.sdf",
    "Projects/DbCLI/testData/bzr.sdf",
    "Contrib/PBF/testData/egfr.sdf",
    "Contrib/Fastcluster/testdata/cdk2.sdf",
    "Data/NCI/first_200.props.sdf",
]


def stereo_set(out_path):
    import csv
    texts = []
    for name, columns in STEREO_SOURCES_CSV:
        with open(RDKIT_DATA + name) as source:
            for row in csv.DictReader(source):
                texts.extend(row[c] for c in columns if row.get(c))
    for name in STEREO_SOURCES_SDF:
        for mol in Chem.SDMolSupplier(RDKIT_DATA + name):
            if mol is None:
                continue
            if mol.GetConformer().Is3D():
                Chem.AssignStereochemistryFrom3D(mol)
            texts.append(Chem.MolToSmiles(mol))
    seen = set()
    with open(out_path, "w") as out:
        for text in texts:
            mol = Chem.MolFromSmiles(text)
            if mol is None:
                continue
            smiles = Chem.MolToSmiles(mol)
            if smiles in seen:
                continue
            seen.add(smiles)
            centres, bonds = stereo_labels(mol)
            if centres or bonds:
                out.write(smiles + "\n")


def measure(dump_path, summary_path):
    ours, theirs = Tally(), Tally()
    skipped = 0
    want_centres = want_bonds = 0
    for number, smiles, points, elements in read_dump(dump_path):
        mol = read_smiles(smiles)
        if (mol is None or mol.GetNumBonds() == 0 or
                [a.GetAtomicNum() for a in mol.GetAtoms()] != elements):
            skipped += 1
            continue
        bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds()]
        want = stereo_labels(Chem.Mol(mol))
        bridged = rdMolDescriptors.CalcNumBridgeheadAtoms(mol) > 0
        want_centres += len(want[0])
        want_bonds += len(want[1])
        rdDepictor.Compute2DCoords(mol)
        rdkit_points = mol.GetConformer().GetPositions()[:, :2]
        for tally, layout in ((ours, points), (theirs, rdkit_points)):
            shape = geometry(layout, bonds)
            if shape is None:
                shape = {"clash": True, "spread": 0.0, "odd": True, "crossing": False}
            tally.add(number, shape, stereo_read_back(mol, layout, want), want, bridged)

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
        ("molecules without bridgeheads", "%d", lambda t: t.plain),
        ("  share with a clash < 0.5", "%.4f", lambda t: share(t.plain_clash, t.plain)),
        ("  share with a bond > 1.5 or < 0.6", "%.4f", lambda t: share(t.plain_odd, t.plain)),
        ("  share with a crossing bond", "%.4f", lambda t: share(t.plain_crossing, t.plain)),
        ("molecules with bridgeheads", "%d", lambda t: len(t.bridged)),
        ("  share with a clash < 0.5", "%.4f",
         lambda t: share(t.clash - t.plain_clash, len(t.bridged))),
        ("  mean bond-length spread (sd)", "%.4f",
         lambda t: float(np.mean(t.bridged_spreads)) if t.bridged_spreads else 0.0),
        ("  share with a bond > 1.5 or < 0.6", "%.4f",
         lambda t: share(t.odd - t.plain_odd, len(t.bridged))),
        ("  share with a crossing bond", "%.4f",
         lambda t: share(t.crossing - t.plain_crossing, len(t.bridged))),
    ]
    print("%-36s %10s %10s" % ("", "ours", "RDKit"))
    for title, fmt, value in rows:
        print("%-36s %10s %10s" % (title, fmt % value(ours), fmt % value(theirs)))
    print("skipped (RDKit cannot read, or atoms differ): %d" % skipped)
    for key, numbers in ours.examples.items():
        print("ours, %s examples: %s" % (key, " ".join(map(str, numbers))))
    print("bridged lines: %s" % " ".join(map(str, ours.bridged)))

    keys = ["molecules", "clash", "spread", "odd", "crossing", "ez", "rs", "stereo_all",
            "plain", "plain_clash", "plain_odd", "plain_crossing",
            "bridged", "bridged_clash", "bridged_spread", "bridged_odd", "bridged_crossing"]
    with open(summary_path, "w") as out:
        for name, tally in (("ours", ours), ("rdkit", theirs)):
            values = [row[2](tally) for row in rows]
            for key, value in zip(keys, values):
                out.write("%s_%s %r\n" % (name, key, value))
        out.write("skipped %d\n" % skipped)


def main():
    RDLogger.DisableLog("rdApp.*")
    if sys.argv[1] == "stereo-set":
        stereo_set(sys.argv[2])
    else:
        measure(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
