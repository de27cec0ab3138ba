"""Macrocycle drawings on the hexagonal lattice against RDKit, on four families of rings of 9
to 64 atoms: the rdkit-data molecules with such a ring, cycloalkanes, crown ethers and
head-to-tail cyclic peptides (MolFromSequence plus one closing bond).

Usage: /usr/bin/python3 bench/peers/macrocycle_layout_peer.py families DIR
       /usr/bin/python3 bench/peers/macrocycle_layout_peer.py measure BUILD_DIR/bench/layout_2d_bench DIR
       /usr/bin/python3 bench/peers/macrocycle_layout_peer.py speed BUILD_DIR/bench/layout_2d_bench DIR
       /usr/bin/python3 bench/peers/macrocycle_layout_peer.py draw BUILD_DIR/bench/layout_2d_bench FILE.smi OUT.png LINE...
families writes DIR/<family>.smi. measure dumps our layouts with the template flag on and
off (`layout_2d_bench --dump ... [--templates]`), lays the same molecules out with RDKit's
Compute2DCoords (default and CoordGen) and prints per family the shares with a clash, with
a crossing bond and with an odd bond, the mean bond-length spread (all as the layout
reference script beside the layout tests measures them) and the mean bounding-box area per
atom at mean bond length 1. A molecule whose lattice layout fails counts in "failed" and is
measured in no column; a CoordGen layout that takes over 20 s is stopped and left out of
its column. speed runs the lattice benchmark of the program on all families in
one file and times CoordGen on the same molecules in the same run. draw puts the lattice
layouts of the given lines of a SMILES file beside RDKit's CoordGen ones in one picture
(RDKit's Cairo drawer, for hosts without matplotlib).
"""
import csv
import glob
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import rdDepictor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "chem", "depict"))
from layout_2d_rdkit_reference import geometry, read_smiles  # noqa: E402

FAMILIES = ("rdkit_data", "cycloalkanes", "crown_ethers", "cyclic_peptides")
RDKIT_DATA = "/usr/share/RDKit/"
RESIDUES = "AGLFSKDVPYTNQEWHIRM"


def has_macrocycle(mol):
    return any(9 <= len(ring) <= 64 for ring in mol.GetRingInfo().AtomRings())


def rdkit_data_smiles():
    texts = []
    for path in sorted(glob.glob(RDKIT_DATA + "**/*.smi", recursive=True)):
        with open(path, errors="replace") as source:
            texts.extend(line.split()[0] for line in source if line.split())
    for path in sorted(glob.glob(RDKIT_DATA + "**/*.csv", recursive=True)):
        with open(path, errors="replace") as source:
            reader = csv.reader(source)
            header = next(reader, [])
            columns = [i for i, name in enumerate(header)
                       if "smiles" in name.lower() or (name.startswith("EX") and name[2:].isdigit())]
            for row in reader:
                texts.extend(row[i] for i in columns if i < len(row) and row[i])
    for path in sorted(glob.glob(RDKIT_DATA + "**/*.sdf", recursive=True)):
        for mol in Chem.SDMolSupplier(path):
            if mol is not None:
                texts.append(Chem.MolToSmiles(mol))
    seen, out = set(), []
    for text in texts:
        mol = Chem.MolFromSmiles(text)
        if mol is None or not has_macrocycle(mol):
            continue
        smiles = Chem.MolToSmiles(mol)
        if smiles not in seen:
            seen.add(smiles)
            out.append(smiles)
    return out


def cyclic_peptide(residues):
    """The peptide of MolFromSequence with its C-terminal OH replaced by a bond to the N-terminus."""
    mol = Chem.RWMol(Chem.MolFromSequence(residues))

    def backbone(name, number):
        return [a.GetIdx() for a in mol.GetAtoms()
                if a.GetPDBResidueInfo().GetName().strip() == name and
                a.GetPDBResidueInfo().GetResidueNumber() == number]

    n_term, c_term = backbone("N", 1), backbone("C", len(residues))
    if not n_term or not c_term:
        return None
    carbon = c_term[0]
    hydroxyls = [n.GetIdx() for n in mol.GetAtomWithIdx(carbon).GetNeighbors()
                 if n.GetAtomicNum() == 8 and n.GetTotalNumHs() == 1]
    if not hydroxyls:
        return None
    hydroxyl = hydroxyls[0]
    mol.AddBond(n_term[0], carbon, Chem.BondType.SINGLE)
    mol.RemoveAtom(hydroxyl)
    mol = mol.GetMol()
    Chem.SanitizeMol(mol)
    # Written and read again: the residue records of the sequence reader stay behind.
    return Chem.MolToSmiles(Chem.MolFromSmiles(Chem.MolToSmiles(mol)))


def family_smiles():
    families = {"rdkit_data": rdkit_data_smiles()}
    families["cycloalkanes"] = ["C1" + "C" * (n - 1) + "1" for n in range(9, 65)]
    families["crown_ethers"] = [Chem.MolToSmiles(Chem.MolFromSmiles("C1CO" + "CCO" * (k - 2) + "CCO1"))
                                for k in range(3, 22)]
    peptides = []
    for k in range(3, 22):
        sequence = "".join(RESIDUES[(7 * i + k) % len(RESIDUES)] for i in range(k))
        smiles = cyclic_peptide(sequence)
        if smiles is not None:
            peptides.append(smiles)
    families["cyclic_peptides"] = peptides
    return families


def write_families(directory):
    os.makedirs(directory, exist_ok=True)
    for name, smiles in family_smiles().items():
        with open(os.path.join(directory, name + ".smi"), "w") as out:
            out.write("".join(s + "\n" for s in smiles))
        print("%-16s %d molecules" % (name, len(smiles)))


def area_per_atom(points):
    span = points.max(axis=0) - points.min(axis=0)
    return float(span[0] * span[1]) / len(points)


def shape_of(points, bonds):
    lengths = np.array([np.linalg.norm(points[a] - points[b]) for a, b in bonds])
    mean = lengths.mean()
    shape = geometry(points, bonds)
    if shape is None or mean <= 0:
        return None
    shape["area"] = area_per_atom(points / mean)
    return shape


def rdkit_points(mol, coordgen):
    rdDepictor.SetPreferCoordGen(coordgen)
    rdDepictor.Compute2DCoords(mol)
    rdDepictor.SetPreferCoordGen(False)
    return mol.GetConformer().GetPositions()[:, :2]


def coordgen_worker(smiles):
    RDLogger.DisableLog("rdApp.*")
    mol = read_smiles(smiles)
    start = time.perf_counter()
    points = rdkit_points(mol, True).tolist()
    return points, time.perf_counter() - start


class CoordGen:
    """CoordGen layouts in a worker process that is restarted when one takes too long
    (CoordGen's macrocycle search can run for minutes on rings of 40 atoms and more)."""

    def __init__(self, timeout):
        self.timeout = timeout
        self.pool = None
        self.timed_out = 0

    def points(self, smiles):
        """The layout and the seconds it took; None and the timeout when it ran out."""
        if self.pool is None:
            self.pool = multiprocessing.get_context("fork").Pool(1)
        try:
            points, seconds = self.pool.apply_async(coordgen_worker, (smiles,)).get(self.timeout)
            return np.array(points), seconds
        except multiprocessing.TimeoutError:
            self.pool.terminate()
            self.pool = None
            self.timed_out += 1
            return None, self.timeout


def dump(program, source, templates):
    rows = {}
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "layouts.tsv")
        command = [program, "--dump", path, source] + (["--templates"] if templates else [])
        subprocess.run(command, check=True)
        with open(path) as lines:
            for line in lines:
                number, smiles, coords = line.rstrip("\n").split("\t")
                rows[int(number)] = (smiles, coords)
    return rows


COLUMNS = ("lattice", "flag off", "RDKit", "CoordGen")


def measure(program, directory, timeout=20.0):
    coordgen = CoordGen(timeout)
    print("%-16s %-9s %5s %6s %8s %6s %7s %7s %6s" % ("family", "layout", "mols", "failed",
                                                     "clash", "cross", "spread", "odd", "area"))
    for family in FAMILIES:
        source = os.path.join(directory, family + ".smi")
        on, off = dump(program, source, True), dump(program, source, False)
        tallies = {c: [] for c in COLUMNS}
        failed = skipped = 0
        for number in sorted(off):
            smiles, coords_off = off[number]
            coords_on = on.get(number, (smiles, ""))[1]
            mol = read_smiles(smiles)
            if mol is None:
                skipped += 1
                continue
            elements = [a.GetAtomicNum() for a in mol.GetAtoms()]

            def points_of(coords):
                atoms = [p.split(",") for p in coords.split()]
                if [int(a[2]) for a in atoms] != elements:
                    return None
                return np.array([(float(a[0]), float(a[1])) for a in atoms])

            ours_off = points_of(coords_off)
            if ours_off is None:
                skipped += 1
                continue
            ours_on = points_of(coords_on) if coords_on else None
            if ours_on is None:
                failed += 1
                continue
            bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds()]
            layouts = (ours_on, ours_off, rdkit_points(Chem.Mol(mol), False),
                       coordgen.points(smiles)[0])
            for column, points in zip(COLUMNS, layouts):
                shape = shape_of(points, bonds) if points is not None else None
                if shape is not None:
                    tallies[column].append(shape)
        for column in COLUMNS:
            shapes = tallies[column]
            count = len(shapes) or 1
            print("%-16s %-9s %5d %6d %8.3f %6.3f %7.4f %7.3f %6.3f" % (
                family, column, len(shapes), failed if column == "lattice" else 0,
                sum(s["clash"] for s in shapes) / count,
                sum(s["crossing"] for s in shapes) / count,
                float(np.mean([s["spread"] for s in shapes])) if shapes else 0.0,
                sum(s["odd"] for s in shapes) / count,
                float(np.mean([s["area"] for s in shapes])) if shapes else 0.0))
        if skipped:
            print("%-16s skipped (atoms do not line up): %d" % (family, skipped))
        if coordgen.timed_out:
            print("%-16s CoordGen over %.0f s, left out of its column: %d" %
                  (family, timeout, coordgen.timed_out))
            coordgen.timed_out = 0


def speed(program, directory, timeout=20.0):
    smiles = []
    for family in FAMILIES:
        with open(os.path.join(directory, family + ".smi")) as source:
            smiles.extend(line.strip() for line in source if line.strip())
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "macrocycles.smi")
        with open(path, "w") as out:
            out.write("".join(s + "\n" for s in smiles))
        out = subprocess.run([program, "--macrocycles", path,
                              "--benchmark_filter=BM_LayoutMacrocycle",
                              "--benchmark_format=json", "--benchmark_repetitions=3"],
                             check=True, capture_output=True, text=True).stdout
    rates, times = {}, {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("run_type") == "iteration":
            name = bench.get("run_name", bench["name"])
            rates[name] = max(rates.get(name, 0.0), bench.get("items_per_second", 0.0))
            times[name] = min(times.get(name, float("inf")), bench["real_time"])
    coordgen = CoordGen(timeout)
    seconds = sum(coordgen.points(s)[1] for s in smiles)
    coordgen_rate = len(smiles) / seconds
    lattice = rates.get("BM_LayoutMacrocycles", 0.0)
    print("molecules: %d (CoordGen stopped after %.0f s on %d, counted at that time)" %
          (len(smiles), timeout, coordgen.timed_out))
    print("lattice layout (flag on): %10.1f molecules/s" % lattice)
    print("RDKit CoordGen:           %10.3f molecules/s" % coordgen_rate)
    print("ratio:                    %10.1f" % (lattice / coordgen_rate))
    chain20 = times.get("BM_LayoutMacrocycleChain/20")
    chain200 = times.get("BM_LayoutMacrocycleChain/200")
    if chain20 and chain200:
        print("chain of 20 30-rings: %.1f ms, of 200: %.1f ms, ratio %.2f" %
              (chain20, chain200, chain200 / chain20))


def draw(program, source, out_path, lines):
    from rdkit.Chem.Draw import rdMolDraw2D
    from rdkit.Geometry import Point3D
    rows = dump(program, source, True)
    mols, legends = [], []
    for number in lines:
        smiles, coords = rows[number]
        mol = read_smiles(smiles)
        if mol is None or not coords:
            continue
        ours = Chem.Mol(mol)
        conf = Chem.Conformer(ours.GetNumAtoms())
        for i, point in enumerate(coords.split()):
            x, y, _ = point.split(",")
            conf.SetAtomPosition(i, Point3D(float(x), float(y), 0.0))
        ours.RemoveAllConformers()
        ours.AddConformer(conf, assignId=True)
        theirs = Chem.Mol(mol)
        rdkit_points(theirs, True)
        for picture in (ours, theirs):
            picture = Chem.RemoveHs(picture, updateExplicitCount=False, sanitize=False)
            Chem.FastFindRings(picture)
            mols.append(picture)
        legends += ["%d lattice" % number, "%d CoordGen" % number]
    size = 320
    drawer = rdMolDraw2D.MolDraw2DCairo(2 * size, size * (len(mols) // 2), size, size)
    drawer.drawOptions().prepareMolsBeforeDrawing = False
    drawer.DrawMolecules(mols, legends=legends)
    drawer.FinishDrawing()
    with open(out_path, "wb") as out:
        out.write(drawer.GetDrawingText())


def main():
    RDLogger.DisableLog("rdApp.*")
    if len(sys.argv) == 3 and sys.argv[1] == "families":
        write_families(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "measure":
        measure(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "speed":
        speed(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 6 and sys.argv[1] == "draw":
        draw(sys.argv[2], sys.argv[3], sys.argv[4], [int(n) for n in sys.argv[5:]])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
