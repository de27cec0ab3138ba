"""Screen record bodies made and read with Python's struct, for the screen-record test.

Usage: screen_records_reference.py make OUT.bin
         writes the bodies of the cases below, each as a 4-byte big-endian length then the body
       screen_records_reference.py decode IN.bin
         reads length-prefixed bodies and prints per body: type, bit count, the set bits
A body is struct.pack(">IHI", type, 144, nbits) and the bit bytes: bit i in byte i // 8 with
value 1 << (i % 8), 4 * ceil(nbits / 32) bytes in all.
"""
import struct
import sys

CASES = [(1, 768, [0, 9, 767]), (2, 896, [1, 100, 895]), (3, 896, list(range(0, 896, 7))),
         (3, 896, [])]


def body(type_id, nbits, bits):
    data = bytearray(4 * ((nbits + 31) // 32))
    for i in bits:
        data[i // 8] |= 1 << (i % 8)
    return struct.pack(">IHI", type_id, 144, nbits) + bytes(data)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "make":
        with open(path, "wb") as out:
            for case in CASES:
                b = body(*case)
                out.write(struct.pack(">I", len(b)) + b)
        return
    data = open(path, "rb").read()
    at = 0
    while at < len(data):
        (size,) = struct.unpack_from(">I", data, at)
        b = data[at + 4:at + 4 + size]
        at += 4 + size
        type_id, version, nbits = struct.unpack_from(">IHI", b, 0)
        bits = [i for i in range(nbits) if b[10 + i // 8] >> (i % 8) & 1]
        print(type_id, version, nbits, " ".join(map(str, bits)))


if __name__ == "__main__":
    main()
