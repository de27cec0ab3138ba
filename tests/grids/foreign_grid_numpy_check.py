"""numpy side of the text and record grid formats.

usage: foreign_grid_numpy_check.py xplor DIR       write DIR/map.xplor (formatted), DIR/map.bxplor
                                                   (binary) and DIR/map.f32 (values, x fastest)
       foreign_grid_numpy_check.py grasp FILE RAW  compare a phimap file's reals with RAW
       foreign_grid_numpy_check.py ascii FILE RAW  compare an Ascii grid's values with RAW
The XPLOR files follow the published layout: formatted sections of 12-character E fields six
to a line, binary as Fortran records; the section axis is z, then y, with x fastest ("ZYX").
"""
import os
import struct
import sys

import numpy as np

mode = sys.argv[1]
if mode == "xplor":
    out = sys.argv[2]
    rng = np.random.default_rng(3)
    nx, ny, nz = 7, 6, 5
    vals = rng.normal(0, 2, size=(nz, ny, nx)).astype(np.float32)
    vals.astype("<f4").ravel().tofile(os.path.join(out, "map.f32"))  # x fastest
    cell = (30.0, 40.0, 50.0, 90.0, 100.0, 90.0)
    na, nb, nc = 30, 40, 50
    with open(os.path.join(out, "map.xplor"), "w") as f:
        f.write("\n       1 !NTITLE\n REMARK numpy map\n")
        f.write("%8d%8d%8d%8d%8d%8d%8d%8d%8d\n" % (na, 2, 2 + nx - 1, nb, -1, -1 + ny - 1, nc, 0, nz - 1))
        f.write("".join("%12.5E" % v for v in cell) + "\n")
        f.write("ZYX\n")
        for k in range(nz):
            f.write("%8d\n" % k)
            flat = vals[k].ravel()
            for i in range(0, len(flat), 6):
                f.write("".join("%12.5E" % v for v in flat[i:i + 6]) + "\n")
        f.write("   -9999\n  0.0000E+00  1.0000E+00\n")
    def rec(payload):
        return struct.pack("<i", len(payload)) + payload + struct.pack("<i", len(payload))
    b = rec(struct.pack("<i", 1) + b"REMARK numpy map".ljust(80))
    b += rec(struct.pack("<9i", na, 2, 2 + nx - 1, nb, -1, -1 + ny - 1, nc, 0, nz - 1))
    b += rec(struct.pack("<6d", *cell))
    b += rec(b"ZYX")
    for k in range(nz):
        b += rec(struct.pack("<i", k)) + rec(vals[k].astype("<f8").tobytes())
    open(os.path.join(out, "map.bxplor"), "wb").write(b)
    # Kept only as the formatted map's values, which carry 5 decimals in E form.
    rounded = np.array([float("%12.5E" % v) for v in vals.ravel()], dtype=np.float32)
    rounded.tofile(os.path.join(out, "map.rounded.f32"))
else:
    raw = np.fromfile(sys.argv[3], dtype="<f4")
    if mode == "grasp":
        got = np.fromfile(sys.argv[2], dtype=">f4", count=65 ** 3, offset=110)
        ok = np.array_equal(got.view(np.uint32), raw.astype(">f4").view(np.uint32)) if got.size == raw.size else False
    else:
        got = np.loadtxt(sys.argv[2], skiprows=5, dtype=np.float64)
        ok = got.size == raw.size and np.allclose(got, raw, rtol=5e-7, atol=0)
    print(mode, got.size, "equal" if ok else "different")
    sys.exit(0 if ok else 1)
