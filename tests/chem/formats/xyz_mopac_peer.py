"""Checks this library's XYZ and MOPAC output with independent readers: RDKit's
MolFromXYZFile and obabel for XYZ, obabel's MOPAC Cartesian reader, and a NeRF rebuild
(numpy) of the Z-matrix compared by all interatomic distances. Prints agreement counts and
exits non-zero on a disagreement.
Usage: xyz_mopac_peer.py SOURCE.sdf DIR   (DIR holds N.xyz, N.cart.mopac, N.zmat.mopac, N from 1)
"""
import os
import subprocess
import sys

import numpy
from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def obabel(args):
    return subprocess.run(["obabel"] + args, capture_output=True, text=True).stdout


def xyz_records(text):
    """(title, [(element, [x, y, z])]) per record of concatenated XYZ text."""
    lines, records, i = text.splitlines(), [], 0
    while i < len(lines):
        n = int(lines[i])
        atoms = [(f[0], [float(v) for v in f[1:4]])
                 for f in (line.split() for line in lines[i + 2:i + 2 + n])]
        records.append((lines[i + 1].strip(), atoms))
        i += 2 + n
    return records


def nerf(lines):
    """Cartesian positions from MOPAC internal-coordinate lines (angles in degrees)."""
    pos = []
    for i, line in enumerate(lines):
        f = line.split()
        r, theta, phi = float(f[1]), numpy.radians(float(f[3])), numpy.radians(float(f[5]))
        a, b, c = int(f[7]), int(f[8]), int(f[9])
        if i == 0:
            p = numpy.zeros(3)
        elif i == 1:
            p = pos[a - 1] + numpy.array([r, 0.0, 0.0])
        elif i == 2:
            pa, pb = pos[a - 1], pos[b - 1]
            bc = (pb - pa) / numpy.linalg.norm(pb - pa)
            perp = numpy.cross(bc, [0.0, 0.0, 1.0])
            if numpy.linalg.norm(perp) < 1e-8:
                perp = numpy.cross(bc, [0.0, 1.0, 0.0])
            perp /= numpy.linalg.norm(perp)
            m = numpy.cross(perp, bc)
            p = pa + r * (numpy.cos(theta) * bc + numpy.sin(theta) * m)
        else:
            pa, pb, pc = pos[a - 1], pos[b - 1], pos[c - 1]
            bc = (pa - pb) / numpy.linalg.norm(pa - pb)
            n = numpy.cross(pb - pc, bc)
            n /= numpy.linalg.norm(n)
            m = numpy.cross(n, bc)
            d2 = numpy.array([-r * numpy.cos(theta), r * numpy.sin(theta) * numpy.cos(phi),
                              r * numpy.sin(theta) * numpy.sin(phi)])
            p = pa + d2[0] * bc + d2[1] * m + d2[2] * n
        pos.append(p)
    return numpy.array(pos)


def distances(x):
    return numpy.linalg.norm(x[:, None, :] - x[None, :, :], axis=2)


def main():
    source, folder = sys.argv[1], sys.argv[2]
    mols = [m for m in Chem.SDMolSupplier(source, sanitize=False, removeHs=False)]
    counts = {k: 0 for k in ("rdkit xyz", "obabel xyz", "obabel mopac", "nerf zmatrix")}
    bad = []
    n = len(mols)
    # obabel's MOPAC reader takes a blank line as a broken geometry line: the deck's final
    # blank line is left out for it.
    for i in range(1, n + 1):
        cart = open(os.path.join(folder, f"{i}.cart.mopac")).read().rstrip("\n") + "\n"
        open(os.path.join(folder, f"{i}.trimmed.mop"), "w").write(cart)
    # One obabel process per format, all files at once.
    ob_xyz = xyz_records(obabel(["-ixyz"] + [os.path.join(folder, f"{i}.xyz") for i in range(1, n + 1)]
                                + ["-oxyz"]))
    ob_mop = xyz_records(obabel(["-imop"] + [os.path.join(folder, f"{i}.trimmed.mop")
                                             for i in range(1, n + 1)] + ["-oxyz"]))
    if len(ob_xyz) != n or len(ob_mop) != n:
        print("obabel read", len(ob_xyz), "XYZ and", len(ob_mop), "MOPAC records of", n)
        sys.exit(1)
    for i, mol in enumerate(mols, 1):
        ref = mol.GetConformer().GetPositions()
        elements = [a.GetSymbol() for a in mol.GetAtoms()]
        theirs = Chem.MolFromXYZFile(os.path.join(folder, f"{i}.xyz"))
        if theirs is not None and [a.GetSymbol() for a in theirs.GetAtoms()] == elements and \
                numpy.allclose(theirs.GetConformer().GetPositions(), ref, atol=1e-5):
            counts["rdkit xyz"] += 1
        else:
            bad.append(("rdkit xyz", i))
        title, atoms = ob_xyz[i - 1]
        if [a[0] for a in atoms] == elements and numpy.allclose([a[1] for a in atoms], ref, atol=1e-5) \
                and title == mol.GetProp("_Name").strip():
            counts["obabel xyz"] += 1
        else:
            bad.append(("obabel xyz", i))
        _, atoms = ob_mop[i - 1]
        if [a[0] for a in atoms] == elements and numpy.allclose([a[1] for a in atoms], ref, atol=1e-5):
            counts["obabel mopac"] += 1
        else:
            bad.append(("obabel mopac", i))
        zlines = open(os.path.join(folder, f"{i}.zmat.mopac")).read().splitlines()[3:]
        zlines = [z for z in zlines if z.strip()]
        error = numpy.abs(distances(nerf(zlines)) - distances(ref)).max()
        if error <= 1e-4:
            counts["nerf zmatrix"] += 1
        else:
            bad.append(("nerf zmatrix", i, float(error)))
    for k, v in counts.items():
        print(f"{os.path.basename(source)} {k}: {v} of {len(mols)}")
    if bad:
        print("differences:", bad[:10])
        sys.exit(1)


main()
