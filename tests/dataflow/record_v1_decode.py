"""Independent decoder of "record.v1" data-flow records, written from the byte layout alone.

usage: record_v1_decode.py FILE      prints the decoded record as JSON (sorted keys)
       record_v1_decode.py --tables  checks the compact-integer and empty-record tables
Compact integer: 0..127 one byte; else 0x80+n and n little-endian bytes (two's complement);
0x80 alone is null. Blocks are cstr(name) cbytes(data). Grid values (GRD files) are read
with numpy.
"""
import json
import struct
import sys

import numpy as np


class Reader:
    def __init__(self, data):
        self.data, self.pos = bytes(data), 0

    def left(self):
        return len(self.data) - self.pos

    def raw(self, n):
        assert 0 <= n <= self.left(), "truncated"
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def cint(self):
        head = self.raw(1)[0]
        if head < 0x80:
            return head
        n = head - 0x80
        if n == 0:
            return None
        assert n <= 8, "bad header"
        return int.from_bytes(self.raw(n), "little", signed=True)

    def cbytes(self):
        n = self.cint()
        return None if n is None else self.raw(n)

    def cstr(self):
        return self.cbytes().decode()

    def blocks(self):
        out = {}
        while self.left():
            name = self.cstr()
            out[name] = self.cbytes()
        return out


def kind(code):
    if code & 0xFFFF0000 == 0x06020000:
        return "int"
    if code & 0xFFFF0000 == 0x09000000:
        return "double"
    return "string" if code >> 24 in (1, 2, 3, 7) else None


def meta_value(r, code):
    k = kind(code)
    if k == "int":
        return r.cint()
    if k == "double":
        return struct.unpack("<d", r.raw(8))[0]
    return r.cstr()


def grd(data):
    pos = [0]

    def take(dtype, count=1):
        arr = np.frombuffer(data, dtype=dtype, count=count, offset=pos[0])
        pos[0] += 4 * count
        return arr

    if take("<i4")[0]:
        pos[0] += 80  # title
    for _ in range(4):  # mid points and spacing
        if take("<i4")[0]:
            take("<f4")
    counts = []
    for _ in range(3):
        take("<i4")
        counts.append(int(take("<i4")[0]))
    values = take("<f4", counts[0] * counts[1] * counts[2]) if take("<i4")[0] else []
    return {"counts": counts, "values": [float(v) for v in values]}


def vector(data, element):
    r = Reader(data)
    out = [element(r) for _ in range(r.cint())]
    assert not r.left(), "trailing bytes"
    return out


def optional_blocks(data, decode):
    def element(r):
        block = r.cbytes()
        return None if block is None else decode(block)
    return vector(data, element)


def fingerprint(data):
    if not data:
        return "untyped"
    r = Reader(data)
    assert r.raw(1) == b"\0"
    code, version, key, n, bits = r.cint(), r.cint(), r.cbytes(), r.cint(), r.cbytes()
    assert len(bits) == 4 * ((n + 31) // 32) and not r.left()
    words = struct.unpack("<%dI" % (len(bits) // 4), bits)
    return {"code": code, "version": version, "key": key.hex(), "bits": n,
            "set": [i for i in range(n) if words[i // 32] >> (i % 32) & 1]}


VALUES = {
    "Int": lambda d: vector(b"\x01" + d, Reader.cint)[0],
    "Float": lambda d: struct.unpack("<d", d)[0],
    "Bool": lambda d: {b"\0": False, b"\1": True}[d],
    "String": lambda d: d.decode(),
    "Blob": lambda d: d.hex(),
    "IntVec": lambda d: vector(d, Reader.cint),
    "FloatVec": lambda d: vector(d, lambda r: struct.unpack("<d", r.raw(8))[0]),
    "StringVec": lambda d: vector(d, Reader.cstr),
    "BoolVec": lambda d: vector(d, lambda r: r.raw(1) == b"\1"),
    "BlobVec": lambda d: vector(d, lambda r: r.cbytes().hex()),
    "Chem.FingerPrint": fingerprint,
    "Chem.FingerPrintVec": lambda d: optional_blocks(d, fingerprint),
    "Chem.Grid": grd,
    "Chem.SkewGrid": grd,
    "Chem.GridVec": lambda d: optional_blocks(d, grd),
    "Chem.SkewGridVec": lambda d: optional_blocks(d, grd),
}


def record(r):
    outer = r.cstr()
    assert outer == "record.v1", outer
    blocks = Reader(r.cbytes()).blocks()
    assert Reader(blocks["version"]).cstr() == "1.0"
    fields, types = [], {}
    f = Reader(blocks.get("fields", b""))
    while f.left():
        key, index, typename, flag = f.cstr(), f.cint(), f.cstr(), f.raw(1)[0]
        fields.append([key, index, typename, flag])
        types[index] = typename
    meta = []
    m = Reader(blocks.get("meta", b""))
    while m.left():
        index = m.cint()
        flags = ["%08X" % m.cint() for _ in range(m.cint())]
        values = []
        for _ in range(m.cint()):
            code = m.cint()
            values.append(["%08X" % code, meta_value(m, code)])
        meta.append({"index": index, "flags": flags, "values": values})
    data = {}
    d = Reader(blocks.get("data", b""))
    while d.left():
        index = d.cint()
        value = d.cbytes()
        typename = types[index]
        if value is None:
            data[index] = None
        elif typename == "Record":
            data[index] = record(Reader(value))
        elif typename == "RecordVec":
            data[index] = records(value, optional=True)
        else:
            data[index] = VALUES[typename](value)
    children = {}
    c = Reader(blocks.get("children", b""))
    while c.left():
        index = c.cint()
        children[index] = records(c.cbytes())
    return {"fields": fields, "meta": meta, "data": data, "children": children}


def records(data, optional=False):
    r = Reader(data)
    out = []
    for _ in range(r.cint()):
        if optional and r.data[r.pos] == 0x80:
            r.raw(1)
            out.append(None)
        else:
            out.append(record(r))
    assert not r.left(), "trailing bytes"
    return out


def tables():
    for value, text in ((128, "82 80 00"), (-1, "81 FF"), (-128, "82 80 FF"),
                        (0x08010001, "84 01 00 01 08"), (300, "82 2C 01")):
        assert Reader(bytes.fromhex(text)).cint() == value, text
    empty = bytes.fromhex("09 72 65 63 6F 72 64 2E 76 31 0D 07 76 65 72 73 69 6F 6E 04 03 31 2E 30")
    r = Reader(empty)
    assert record(r) == {"fields": [], "meta": [], "data": {}, "children": {}} and not r.left()


if sys.argv[1] == "--tables":
    tables()
else:
    r = Reader(open(sys.argv[1], "rb").read())
    out = record(r)
    assert not r.left(), "trailing bytes"
    print(json.dumps(out, sort_keys=True))
