"""Independent decoder of GRD grid files, item by item with numpy ('<i4', '<f4').

usage: grd_numpy_check.py FILE.grd FILE.truth
The truth file has one "key value..." line per field, as the writer meant them (values of
floats as their 32-bit patterns in hex). Exits 1, naming the field, on any disagreement.
"""
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
pos = 0


def take(dtype, count=1):
    global pos
    arr = np.frombuffer(data, dtype=dtype, count=count, offset=pos)
    pos += 4 * count
    return arr


def state():
    return int(take("<i4")[0])


got = {}
if state():
    raw = data[pos:pos + 80]
    pos += 80
    got["title"] = raw[:78].rstrip(b" \t\f\v\n\r").split(b"\0")[0].decode()
for key in ("xmid", "ymid", "zmid", "spacing"):
    if state():
        got[key] = take("<f4")
counts = []
for _ in range(3):
    assert state() == 1
    counts.append(int(take("<i4")[0]))
got["counts"] = counts
n = abs(counts[0] * counts[1] * counts[2])
if state():
    got["float0"] = take("<f4", n)
if state():
    got["int0"] = take("<i4", n)
if state():
    got["matrix"] = take("<f4", 9)
_, nf, _, ni = (int(v) for v in take("<i4", 4))
got["sets"] = [nf, ni]
got["floatrest"] = take("<f4", n * (nf - 1))
got["intrest"] = take("<i4", n * (ni - 1))
got["cell"] = take("<f4", 6)
got["intervals"] = take("<i4", 3)
got["spacegroup"] = take("<i4")
got["gridtype"] = take("<i4")
assert pos == len(data), "trailing bytes"

bad = []
for line in open(sys.argv[2]):
    key, *values = line.split()
    mine = got.get(key)
    if key == "title":
        ok = mine == " ".join(values)
    elif key in ("counts", "sets"):
        ok = list(mine) == [int(v) for v in values]
    else:
        want = np.array([int(v, 16) for v in values], dtype=np.uint32)
        have = np.asarray(mine).view(np.uint32) if mine is not None else None
        ok = have is not None and np.array_equal(have, want)
    if not ok:
        bad.append(key)
print("fields", len(open(sys.argv[2]).readlines()), "disagreeing", bad)
sys.exit(1 if bad else 0)
