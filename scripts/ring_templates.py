#!/usr/bin/python3
"""Builds the built-in ring-system template table, chem/depict/ring_template_data.cpp.

Usage: /usr/bin/python3 scripts/ring_templates.py BUILD_DIR [OUT.cpp]

The ring systems come from the SMILES, SD and CSV files of Debian's rdkit-data package (every
CSV cell that reads as a SMILES with a ring) and from enumerated skeletons (bicyclo[a.b.c]
alkanes and small cages). Our own key writer (BUILD_DIR/qv_ring_template_keys, target
qv_ring_template_keys) copies each system as the layout does and writes its lookup keys with
the canonical atom order of each; it runs over batches of molecules, four at a time. Systems
are drawn once per first key, by a pool of four processes. RDKit 2022.09 draws each skeleton
with Compute2DCoords, once by default and once with CoordGen; each drawing is scaled to a mean
bond length of 1, its bonds are pulled towards length 1 and atoms lying against a bond are
pushed clear of it (kept only when that makes no new crossing, clash or straight ring atom);
the drawing with fewer clashes plus crossing bonds is kept (then the one with fewer atoms
against bonds, then the smaller spread of bond lengths, then the default). A system is dropped
when its drawing has a crossing (save the listed cages), a bond outside 0.9-1.1 or two atoms
on one spot. Where the skeleton's symmetry can map an atom drawn inside a ring onto one
outside, the key gets weights that send substituents to the outside atoms. A key's own
ring system is preferred over systems that reach the key only by generalising (nitrogen or
heteroatoms as carbon). The same inputs give the same bytes.
"""
import csv
import glob
from collections import Counter
from multiprocessing import Pool
import os
import subprocess
import sys
import tempfile

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import rdDepictor

DATA = "/usr/share/RDKit"
MAX_ATOMS = 90
CLASH = 0.5
COINCIDENT = 0.1
# An atom nearer than this to a bond it is not on reads as lying on that bond.
CLEARANCE = 0.5
# A ring atom with two ring bonds drawn straighter than this (degrees) reads as no atom.
STRAIGHT = 165.0
PROCESSES = 4
# Centres of five or six ring bonds (chelates) have no useful drawing in the plane, and
# RDKit's drawing of them varies with what it drew before.
MAX_DEGREE = 4
# CoordGen's search over macrocycle shapes can run for hours on rings this large; RDKit's
# default draws them as polygons anyway.
MAX_COORDGEN_RING = 40
# Weights of substituent positions, by canonical position; bit 0 would send substituents
# outward.
WEIGHTS = {
    "C1CCCCC1": (0, 2, 2, 4, 6, 0),
    "C1CC1": (0, 2, 2),
    "C1CCNCC1": (0, 0, 2, 0, 4, 0),
}
# The weight of an atom on the outside of a bridged drawing, against 0 for the atoms drawn
# inside a ring.
OUTSIDE_WEIGHT = 2
CAGES = [
    "C12C3C1C23",                     # tetrahedrane
    "C12C3C1C4C2C34",                 # prismane
    "C12C3C4C1C5C2C3C45",             # cubane
    "C12C3C4C1C5C4C3C25",             # cuneane
    "C1C2CC3CC1CC(C2)C3",             # adamantane
    "C1C2CC3CC1CC3C2",                # noradamantane
    "C1CC2CC3CCC1CC23",               # twistane
    "C1C2CC3C4CC5CC(C14)CC(C2)C35",   # diamantane
    "C1CC23CCC1(CC2)CC3",             # [2.2.2]propellane homologue
    "C1C2C3C4C1C5C2C3C45",            # homocubane
    "C12C3C4C5C1C6C2C3C4C56",         # basketane
    "C1CC2C3CCC4C3C2C14",             # triquinane
    "C1C2CC3C1CC2C3",                 # brexane-like
    "C1CC2CC1C1CCC2C1",               # tricyclic bridged
    "C1CC2CC3CC1CC(C2)C3",            # homoadamantane
    "C1C2CC3CC1C3C2",                 # tricyclo[3.2.1.0]octane
    "C1CC23CC1CC2C3",                 # tricyclo[3.3.0.0]-type cage
    "C1C2C3CC4C1C4C23",               # tetracyclic cage
    "C1C2CC3C1C3C2",                  # nortricyclane
    "C1C2C3C1C4C2C34",                # tricyclic cage of eight atoms
]


def molecule_smiles(mol):
    """Non-isomeric SMILES of a molecule with a ring, else None."""
    if mol is None or mol.GetNumAtoms() == 0 or mol.GetRingInfo().NumRings() == 0:
        return None
    return Chem.MolToSmiles(mol, isomericSmiles=False)


def csv_molecules(path):
    """Every cell of a CSV file that reads as a SMILES (a ring needs a closure digit)."""
    with open(path, errors="replace", newline="") as source:
        for row in csv.reader(source):
            for cell in row:
                cell = cell.strip()
                if cell and not cell.startswith("#") and any(c.isdigit() for c in cell):
                    yield Chem.MolFromSmiles(cell)


def source_smiles():
    """SMILES of every molecule with a ring of the data files, in file-name order, each once."""
    paths = sorted(glob.glob(DATA + "/**/*.smi", recursive=True) +
                   glob.glob(DATA + "/**/*.sdf", recursive=True) +
                   glob.glob(DATA + "/**/*.csv", recursive=True))
    seen = set()
    for path in paths:
        if path.endswith(".sdf"):
            molecules = Chem.SDMolSupplier(path, sanitize=True, removeHs=True)
        elif path.endswith(".csv"):
            molecules = csv_molecules(path)
        else:
            molecules = (Chem.MolFromSmiles(line.split()[0]) if line.split() else None
                         for line in open(path, errors="replace"))
        for mol in molecules:
            text = molecule_smiles(mol)
            if text is not None and text not in seen:
                seen.add(text)
                yield text


def bicyclo_smiles():
    """Bicyclo[a.b.c]alkanes with a >= b >= c >= 0 and up to 14 atoms."""
    for a in range(1, 13):
        for b in range(1, a + 1):
            for c in range(0, b + 1):
                if a + b + c + 2 > 14:
                    continue
                mol = Chem.RWMol()
                head, tail = mol.AddAtom(Chem.Atom(6)), mol.AddAtom(Chem.Atom(6))
                for length in (a, b, c):
                    previous = head
                    for _ in range(length):
                        atom = mol.AddAtom(Chem.Atom(6))
                        mol.AddBond(previous, atom, Chem.BondType.SINGLE)
                        previous = atom
                    if previous != head or length == 0:
                        mol.AddBond(previous, tail, Chem.BondType.SINGLE)
                Chem.SanitizeMol(mol)
                yield Chem.MolToSmiles(mol)


def parse_keys(out):
    """The tool's systems: (count, bonds, [(key, order)]) in input order."""
    systems = []
    for row in out.splitlines():
        fields = row.split("\t")
        if fields[0] == "S":
            count = int(fields[2])
            bonds = [tuple(map(int, b.split("-"))) for b in fields[3].split()]
            systems.append((count, bonds, []))
        elif fields[0] == "K":
            systems[-1][2].append((fields[1], [int(p) for p in fields[2].split()]))
    return systems


def run_keys(build, lines):
    """The key tool over the lines in PROCESSES batches at once, systems in input order."""
    tool = os.path.join(build, "qv_ring_template_keys")
    size = (len(lines) + PROCESSES - 1) // PROCESSES
    batches = [lines[i:i + size] for i in range(0, len(lines), size)]
    runs = []
    for batch in batches:
        # Files, not pipes, so that every tool runs at once without one waiting to be read.
        source, out = tempfile.TemporaryFile("w+"), tempfile.TemporaryFile("w+")
        source.write("\n".join(batch) + "\n")
        source.seek(0)
        runs.append((subprocess.Popen([tool], stdin=source, stdout=out), source, out))
    systems = []
    for run, source, out in runs:
        if run.wait() != 0:
            sys.exit("%s failed with status %d" % (tool, run.returncode))
        out.seek(0)
        systems.extend(parse_keys(out.read()))
        source.close()
        out.close()
    return systems


def skeleton(count, bonds):
    mol = Chem.RWMol()
    for _ in range(count):
        mol.AddAtom(Chem.Atom(6))
    for i, j in bonds:
        mol.AddBond(i, j, Chem.BondType.SINGLE)
    mol = mol.GetMol()
    mol.UpdatePropertyCache(strict=False)
    # The depiction of fused rings needs the smallest set of rings.
    Chem.SanitizeMol(mol, Chem.SanitizeFlags.SANITIZE_SYMMRINGS)
    return mol


def crossings(points, bonds):
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    total = 0
    for x in range(len(bonds)):
        a, b = bonds[x]
        for y in range(x + 1, len(bonds)):
            c, d = bonds[y]
            if len({a, b, c, d}) < 4:
                continue
            p, q, r, s = points[a], points[b], points[c], points[d]
            if side(p, q, r) * side(p, q, s) < 0 and side(r, s, p) * side(r, s, q) < 0:
                total += 1
    return total


def clashes(points, bonds, limit=CLASH):
    bonded = {frozenset(b) for b in bonds}
    total = 0
    for i in range(len(points)):
        for j in range(i + 1, len(points)):
            if frozenset((i, j)) in bonded:
                continue
            dx, dy = points[i][0] - points[j][0], points[i][1] - points[j][1]
            if dx * dx + dy * dy < limit * limit:
                total += 1
    return total


def bond_lengths(points, bonds):
    return [((points[i][0] - points[j][0]) ** 2 + (points[i][1] - points[j][1]) ** 2) ** 0.5
            for i, j in bonds]


def atom_bond_offsets(xy, b):
    """For every atom and bond: the distance from the atom to the bond, the offset from the
    bond's nearest point to the atom, and where along the bond that point lies (0 to 1)."""
    p, q = xy[b[:, 0]], xy[b[:, 1]]
    d = q - p
    t = ((xy[:, None, :] - p[None]) * d[None]).sum(2) / np.maximum((d * d).sum(1), 1e-12)[None]
    t = np.clip(t, 0.0, 1.0)
    off = xy[:, None, :] - (p[None] + t[..., None] * d[None])
    return np.hypot(off[..., 0], off[..., 1]), off, t


def on_bond_mask(count, b):
    on = np.zeros((count, len(b)), dtype=bool)
    on[b[:, 0], np.arange(len(b))] = True
    on[b[:, 1], np.arange(len(b))] = True
    return on


def against_bonds(points, bonds):
    """Atoms lying against a bond they are not on, counted per atom and bond."""
    xy, b = np.array(points, dtype=float), np.array(bonds, dtype=int)
    distance = atom_bond_offsets(xy, b)[0]
    return int(np.count_nonzero((distance < CLEARANCE) & ~on_bond_mask(len(xy), b)))


def straight_atoms(points, bonds):
    """Atoms with exactly two bonds in the system drawn nearly straight."""
    neighbours = [[] for _ in points]
    for i, j in bonds:
        neighbours[i].append(j)
        neighbours[j].append(i)
    total = 0
    for i, around in enumerate(neighbours):
        if len(around) != 2:
            continue
        (ax, ay), (bx, by), (cx, cy) = points[around[0]], points[i], points[around[1]]
        u, v = (ax - bx, ay - by), (cx - bx, cy - by)
        norm = (u[0] ** 2 + u[1] ** 2) ** 0.5 * (v[0] ** 2 + v[1] ** 2) ** 0.5
        if norm > 0 and (u[0] * v[0] + u[1] * v[1]) / norm < np.cos(np.radians(STRAIGHT)):
            total += 1
    return total


def tidied(points, bonds):
    """Springs pull the bonds of a drawing towards length 1 (bridges often come out long or
    short) while atoms lying against a bond are pushed clear of it and the bond away from
    them; None when some bond still falls outside 0.9-1.1."""
    xy = np.array(points, dtype=float)
    b = np.array(bonds, dtype=int)
    on = on_bond_mask(len(xy), b)
    for _ in range(600):
        distance, off, t = atom_bond_offsets(xy, b)
        tight = (distance < CLEARANCE) & ~on
        d = xy[b[:, 1]] - xy[b[:, 0]]
        length = np.maximum(np.hypot(d[:, 0], d[:, 1]), 1e-6)
        if not tight.any() and np.all(np.abs(length - 1.0) < 0.05):
            break
        step = np.zeros_like(xy)
        pull = ((length - 1.0) / length)[:, None] * d * 0.25
        np.add.at(step, b[:, 0], pull)
        np.add.at(step, b[:, 1], -pull)
        atom, bond = np.nonzero(tight)
        if len(atom):
            gap = np.maximum(distance[atom, bond], 1e-6)
            push = off[atom, bond] / gap[:, None] * ((CLEARANCE - gap) * 0.25)[:, None]
            along = t[atom, bond][:, None]
            np.add.at(step, atom, push)
            np.add.at(step, b[bond, 0], -push * (1.0 - along))
            np.add.at(step, b[bond, 1], -push * along)
        xy += step
    result = [(float(x), float(y)) for x, y in xy]
    if any(not 0.9 <= length <= 1.1 for length in bond_lengths(result, bonds)):
        return None
    return result


def score(points, bonds):
    lengths = bond_lengths(points, bonds)
    spread = (sum((length - 1.0) ** 2 for length in lengths) / len(lengths)) ** 0.5
    return (clashes(points, bonds), crossings(points, bonds), straight_atoms(points, bonds),
            against_bonds(points, bonds), spread)


def drawing(mol, bonds, coordgen):
    rdDepictor.SetPreferCoordGen(coordgen)
    rdDepictor.Compute2DCoords(mol)
    conf = mol.GetConformer()
    points = [(conf.GetAtomPosition(i).x, conf.GetAtomPosition(i).y)
              for i in range(mol.GetNumAtoms())]
    lengths = bond_lengths(points, bonds)
    mean = sum(lengths) / len(lengths)
    if mean <= 0:
        return None
    points = [(x / mean, y / mean) for x, y in points]
    plain = points if all(0.9 <= length / mean <= 1.1 for length in lengths) else None
    tidy = tidied(points, bonds)
    found = [p for p in (plain, tidy) if p is not None]
    if not found:
        return None
    scores = [score(p, bonds) for p in found]
    if plain is not None and tidy is not None:
        # The tidied drawing counts only when it adds no clash, crossing or straight atom.
        (c0, x0, s0, a0, _), (c1, x1, s1, a1, _) = scores
        if c1 > c0 or x1 > x0 or s1 > s0 or a1 >= a0:
            found, scores = found[:1], scores[:1]
        else:
            found, scores = found[1:], scores[1:]
    points, (clash, cross, straight, against, spread) = found[0], scores[0]
    # Centred, so that a template's coordinates do not depend on where RDKit put it.
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    points = [(x - cx, y - cy) for x, y in points]
    return (clash + cross, straight + against, spread), cross, points


def normalised(mol, points):
    """RDKit may put symmetric atoms on each other's places from one run to the next: of the
    drawing's images under every automorphism and mirror, each turned so that atom 0 lies on
    the +x axis from the centre, the one with the smallest rounded coordinates is kept."""
    images = mol.GetSubstructMatches(mol, uniquify=False, useChirality=False, maxMatches=5000)
    best, best_key = None, None
    for match in images or [tuple(range(len(points)))]:
        moved = [points[match[i]] for i in range(len(points))]
        for mirror in (1.0, -1.0):
            image = [(x, mirror * y) for x, y in moved]
            ax, ay = image[0]
            if ax * ax + ay * ay < 1e-6 and len(image) > 1:
                ax, ay = image[1]
            norm = (ax * ax + ay * ay) ** 0.5 or 1.0
            c, s = ax / norm, ay / norm
            turned = [(x * c + y * s, y * c - x * s) for x, y in image]
            # Compared coarser than written, so that rounding noise cannot pick the image.
            key = [round(v, 3) + 0.0 for p in turned for v in p]
            if best_key is None or key < best_key:
                best, best_key = turned, key
    return best, images


def inside(point, polygon):
    """True when the point lies inside the polygon (even-odd rule)."""
    x, y = point
    result = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            result = not result
    return result


def inner_atoms(mol, points):
    """Atoms drawn inside a ring they are not on (the bridge across a bicycle)."""
    rings = [list(ring) for ring in mol.GetRingInfo().AtomRings()]
    return [any(i not in ring and inside(points[i], [points[j] for j in ring]) for ring in rings)
            for i in range(len(points))]


def best_drawing(system):
    count, bonds, cage = system
    mol = skeleton(count, bonds)
    found = [drawing(Chem.Mol(mol), bonds, False)]
    largest = max((len(ring) for ring in mol.GetRingInfo().AtomRings()), default=0)
    if largest <= MAX_COORDGEN_RING:
        # CoordGen's minimiser can stop at a different point from one run to the next on
        # hard systems; its drawing counts only when a second run gives the same one.
        coordgen = drawing(Chem.Mol(mol), bonds, True)
        again = drawing(Chem.Mol(mol), bonds, True)
        if coordgen is not None and again is not None and (
                [rounded(v) for p in coordgen[2] for v in p] ==
                [rounded(v) for p in again[2] for v in p]):
            found.append(coordgen)
    found = [d for d in found if d is not None]
    if not found:
        return None
    _, cross, points = min(found, key=lambda d: d[0])
    # A crossing drawing is worse than none, except for the listed cages, which chemists draw
    # in perspective with crossing bonds too; atoms drawn on one spot say nothing of the
    # shape, and their order varies by run.
    if (cross and not cage) or clashes(points, bonds, COINCIDENT):
        return None
    points, images = normalised(mol, points)
    # Where the skeleton's symmetry can put a substituted atom inside or outside, weights
    # send substituents to the outside atoms.
    inner = inner_atoms(mol, points)
    if not any(inner[i] != inner[image[i]] for image in images for i in range(count)):
        inner = None
    return points, inner


def rounded(value):
    text = "%.6f" % value
    return "0.000000" if text == "-0.000000" else text


def quiet_worker():
    RDLogger.DisableLog("rdApp.*")


def build_table(build):
    lines = list(source_smiles()) + list(bicyclo_smiles()) + CAGES
    systems = run_keys(build, lines)
    cages = {keys[0][0] for _, _, keys in run_keys(build, CAGES) if keys}
    # One drawing per first key: systems of one first key are one graph and yield the same
    # keys.
    unique, seen = [], set()
    for count, bonds, keys in systems:
        if not keys or count > MAX_ATOMS or not bonds or keys[0][0] in seen:
            continue
        seen.add(keys[0][0])
        if max(Counter(a for bond in bonds for a in bond).values()) > MAX_DEGREE:
            continue
        unique.append((count, bonds, keys))
    with Pool(PROCESSES, initializer=quiet_worker) as pool:
        drawings = pool.map(best_drawing, [(c, b, k[0][0] in cages) for c, b, k in unique],
                            chunksize=1)
    own, derived = {}, {}
    for (count, bonds, keys), drawn in zip(unique, drawings):
        if drawn is None:
            continue
        points, inner = drawn
        for n, (key, order) in enumerate(keys):
            run = tuple(c for position in order for c in map(rounded, points[position]))
            weights = None if inner is None else tuple(
                0 if inner[position] else OUTSIDE_WEIGHT for position in order)
            target = own if n == 0 else derived
            if key not in own and key not in target:
                target[key] = run, weights
    for key, run in derived.items():
        own.setdefault(key, run)
    print("%d molecules, %d systems, %d drawn, %d drawings kept, %d with weights" % (
        len(lines), len(systems), len(unique), sum(d is not None for d in drawings),
        sum(d is not None and d[1] is not None for d in drawings)), file=sys.stderr)
    return own


def write_table(table, out_path):
    keys = sorted(table, key=lambda k: k.encode())
    runs, run_start, coords = {}, [], []
    weights, weight_start = [], []
    for key in keys:
        run, own = table[key]
        if run not in runs:
            runs[run] = len(coords)
            coords.extend(run)
        run_start.append(runs[run])
        if key in WEIGHTS and len(WEIGHTS[key]) * 2 == len(run):
            own = WEIGHTS[key]
        if own is not None:
            weight_start.append(len(weights))
            weights.extend(own)
        else:
            weight_start.append(-1)
    with open(out_path, "w") as out:
        out.write("// Generated by scripts/ring_templates.py from RDKit drawings of the ring systems of\n"
                  "// rdkit-data and of enumerated skeletons; do not edit.\n\n"
                  "#include \"chem/depict/ring_template_data.h\"\n\n"
                  "namespace QvChem {\n\n")
        out.write("const QvRingTemplateEntry kRingTemplates[] = {\n")
        for key, c, w in zip(keys, run_start, weight_start):
            out.write('    {%d, %d, "%s"},\n' % (c, w, key.replace("\\", "\\\\")))
        out.write("};\nconst int32_t kRingTemplateCount = %d;\n" % len(keys))
        out.write("const int32_t kRingTemplateMaxAtoms = %d;\n\n"
                  % max(len(table[key][0]) // 2 for key in keys))
        out.write("const float kRingTemplateCoords[] = {\n")
        for i in range(0, len(coords), 8):
            out.write("    " + ", ".join(v + "f" for v in coords[i:i + 8]) + ",\n")
        out.write("};\nconst int32_t kRingTemplateCoordCount = %d;\n\n" % len(coords))
        out.write("const int8_t kRingTemplateWeights[] = {\n    ")
        out.write(", ".join(str(w) for w in weights) if weights else "0")
        out.write(",\n};\nconst int32_t kRingTemplateWeightCount = %d;\n\n" % len(weights))
        out.write("}  // namespace QvChem\n")


def main():
    # Some drawings of cages follow the interpreter's hash order; a fixed seed keeps reruns
    # byte for byte the same.
    if os.environ.get("PYTHONHASHSEED") != "0":
        os.execve(sys.executable, [sys.executable] + sys.argv,
                  dict(os.environ, PYTHONHASHSEED="0"))
    RDLogger.DisableLog("rdApp.*")
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    out_path = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        here, "..", "chem", "depict", "ring_template_data.cpp")
    table = build_table(sys.argv[1])
    write_table(table, out_path)
    print("%d keys" % len(table), file=sys.stderr)


if __name__ == "__main__":
    main()
