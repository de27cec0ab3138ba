"""Independent decoder of a scalar grid record with Python's struct.

usage: grid_record_struct_check.py RECORD VALUES.f32 "gridtype nx ny nz xmid ymid zmid spacing title"
Walks the record framing (a tag byte: a predefined code, or 0, a 7-bit-group length and the
name; then a 7-bit-group length and the body) and checks the scalar grid fields against the
expected line. Exits 1, naming the field, on disagreement.
"""
import struct
import sys

import numpy as np

CODES = {1: "QvBasePOD", 31: "QvBase"}


def length(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte & 0x80:
            return value, at


def record(data, at):
    code = data[at]
    at += 1
    if code:
        name = CODES.get(code, "code%d" % code)
    else:
        n, at = length(data, at)
        name = data[at:at + n].decode()
        at += n
    n, at = length(data, at)
    return name, data[at:at + n], at + n


data = open(sys.argv[1], "rb").read()
raw = np.fromfile(sys.argv[2], dtype="<f4")
want = sys.argv[3].split(" ", 8)
name, body, end = record(data, 0)
assert name == "QvScalarGrid" and end == len(data), "outer record"
first, _, at = record(body, 0)
assert first == "QvBase", "placeholder record first"
flag, mark, host = body[at], body[at + 1], body[at + 2]
assert (flag, mark, host) == (1, ord("?"), 1), "order marks"
(gridtype,) = struct.unpack_from("<i", body, at + 3)
at += 7
inner, values_record, _ = record(body, at)
assert inner == "QvFloatGrid", "value record"
got = {"gridtype": gridtype}
pos = 0
while pos < len(values_record):
    rname, rbody, pos = record(values_record, pos)
    if rname == "QvGridBase":
        got["dims"] = struct.unpack_from("<3I", rbody, 3)
        got["mid"] = struct.unpack_from("<3f", rbody, 15)
        (got["spacing"],) = struct.unpack_from("<f", rbody, 27)
        n, tat = length(rbody, 31)
        got["title"] = rbody[tat:tat + n].decode()
    elif rname == "QvFloatGridData":
        got["values"] = np.frombuffer(rbody, dtype="<f4")
bad = []
if got["gridtype"] != int(want[0]): bad.append("gridtype")
if list(got["dims"]) != [int(v) for v in want[1:4]]: bad.append("dims")
if not np.allclose(got["mid"], [float(v) for v in want[4:7]], rtol=0, atol=0): bad.append("mid")
if got["spacing"] != np.float32(float(want[7])): bad.append("spacing")
if got["title"] != want[8]: bad.append("title")
if not np.array_equal(got["values"].view(np.uint32), raw.view(np.uint32)): bad.append("values")
print("record fields disagreeing:", bad)
sys.exit(1 if bad else 0)
