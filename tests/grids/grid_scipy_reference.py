"""Reference values for the grid cross-check, from scipy.ndimage and gemmi.

Writes into the output folder: index.txt (one line per case), and for each case raw
little-endian files NAME.values (float32, x fastest), NAME.points (float32 xyz triples) and
NAME.expected (float64). Cell lines carry gemmi's orthogonalisation matrix.

usage: grid_scipy_reference.py OUTPUT_FOLDER PDB_FILE...
"""
import os
import sys

import numpy as np
from scipy import ndimage

import gemmi

out = sys.argv[1]
pdbs = sys.argv[2:]
rng = np.random.default_rng(20261215)
index = []


def write(name, values_zyx, points_xyz, expected, kind):
    values_zyx.astype("<f4").tofile(os.path.join(out, name + ".values"))
    points_xyz.astype("<f4").tofile(os.path.join(out, name + ".points"))
    expected.astype("<f8").tofile(os.path.join(out, name + ".expected"))
    nz, ny, nx = values_zyx.shape
    index.append(f"{kind} {name} {nx} {ny} {nz} {len(points_xyz)}")


def interior_points(shape_zyx, n):
    # Strictly inside the point box, in index units (spacing 1, first point 0).
    nz, ny, nx = shape_zyx
    hi = np.array([nx - 1, ny - 1, nz - 1], dtype=np.float64)
    pts = rng.uniform(1e-3, 1.0, size=(n, 3)) * (hi - 2e-3)
    return pts.astype(np.float32)


def sample(values_zyx, points_xyz, mode="nearest"):
    coords = points_xyz.astype(np.float64)[:, ::-1].T  # z, y, x rows
    return ndimage.map_coordinates(values_zyx.astype(np.float64), coords, order=1, mode=mode)


# Random grids and 100,000 interior points.
values = rng.random((64, 64, 64), dtype=np.float32)
pts = interior_points(values.shape, 100000)
write("random64", values, pts, sample(values, pts), "interpolate")

# Model density of the first structure (values only, seen as a regular grid).
if pdbs:
    st = gemmi.read_structure(pdbs[0])
    st.setup_entities()
    dc = gemmi.DensityCalculatorX()
    dc.d_min = 2.0
    dc.rate = 1.0 / (2.0 * 1.0 / dc.d_min)  # about 1 A spacing
    dc.grid.setup_from(st, 1.0)
    dc.put_model_density_on_grid(st[0])
    density = np.array(dc.grid, copy=False).astype(np.float32).transpose(2, 1, 0).copy()
    pts = interior_points(density.shape, 100000)
    write("density", density, pts, sample(density, pts), "interpolate")

# Periodic regularisation of an n^3 cell: destination index i samples source position i + 1.
# The map is truly periodic: its last point along each axis repeats its first, as in a map
# written over a whole cell, so scipy's choice of the last point at position n - 1 and ours of
# the first give the same value.
n = 12
values = rng.random((n, n, n), dtype=np.float32)
values[-1, :, :] = values[0, :, :]
values[:, -1, :] = values[:, 0, :]
values[:, :, -1] = values[:, :, 0]
axis = np.arange(n, dtype=np.float64) + 1.0
zz, yy, xx = np.meshgrid(axis, axis, axis, indexing="ij")
pts = np.stack([xx.ravel(), yy.ravel(), zz.ravel()], axis=1).astype(np.float32)
wrap = sample(values, pts, mode="wrap")
grid_wrap = sample(values, pts, mode="grid-wrap")
write("periodic", values, pts, wrap, "periodic")
write("periodic_grid_wrap", values, pts, grid_wrap, "periodic_other")

# Regular to regular: a 40^3 destination at spacing 0.7 whose points all lie inside the source.
values = rng.random((48, 48, 48), dtype=np.float32)
first, ds, m = 3.25, 0.7, 40
axis = first + ds * np.arange(m, dtype=np.float64)
zz, yy, xx = np.meshgrid(axis, axis, axis, indexing="ij")
pts = np.stack([xx.ravel(), yy.ravel(), zz.ravel()], axis=1).astype(np.float32)
write("resample", values, pts, sample(values, pts), "resample")

# Unit cells: the CRYST1 cells of the structures and a set of triclinic cells.
cells = []
for path in pdbs:
    c = gemmi.read_structure(path).cell
    cells.append((c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
for _ in range(20):
    a, b, c = rng.uniform(5, 120, 3)
    al, be, ga = rng.uniform(60, 120, 3)
    cells.append((a, b, c, al, be, ga))
for a, b, c, al, be, ga in cells:
    a, b, c, al, be, ga = (float(np.float32(v)) for v in (a, b, c, al, be, ga))
    na, nb, nc = (max(1, int(round(v))) for v in (a, b, c))
    cell = gemmi.UnitCell(a, b, c, al, be, ga)
    if not cell.is_crystal():
        continue
    m = np.array(cell.orthogonalization_matrix.tolist()).ravel()
    index.append("cell " + " ".join(repr(v) for v in (a, b, c, al, be, ga)) +
                 f" {na} {nb} {nc} " + " ".join(repr(float(v)) for v in m))

with open(os.path.join(out, "index.txt"), "w") as f:
    f.write("\n".join(index) + "\n")
