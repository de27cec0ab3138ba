"""An independent reader of the torsion value codec, for its cross-check.

Usage: torsion_compression_reference.py INPUT.tsv
Each line: the value type (f float, d double, h half float), the symbols coded, as the hex of
their raw little-endian bytes joined by ",", and the hex of the coded bytes (dictionary, then
the codes). The dictionary is decoded from its documented layout (longest length as a record
length number, counts per length in w(l) bits, a byte-order flag bit, the values), codes are
assigned canonically, and the codes are decoded. Prints two counts of agreeing lines out of the
total: decoded symbols equal to those given, and the coded bits (count x length summed) equal to
those of a heapq Huffman code of the same counts.
"""
import heapq
import sys
from collections import Counter

SIZES = {"f": 4, "d": 8, "h": 2}


class Bits:
    def __init__(self, data, at):
        self.data, self.byte, self.bit = data, at, 0

    def read(self, n):
        value = 0
        for _ in range(n):
            if self.byte >= len(self.data):
                return value, False
            value = (value << 1) | ((self.data[self.byte] >> (7 - self.bit)) & 1)
            self.bit += 1
            if self.bit == 8:
                self.byte, self.bit = self.byte + 1, 0
        return value, True

    def align(self):
        if self.bit:
            self.byte, self.bit = self.byte + 1, 0


def read_length(data, i):
    value, shift = 0, 0
    while True:
        byte = data[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte & 0x80:
            return value, i


def decode(kind, data, count):
    size = SIZES[kind]
    longest, i = read_length(data, 0)
    bits = Bits(data, i)
    free, counts = 2, []
    for _ in range(longest):
        n, _ = bits.read((free + 1).bit_length())  # floor(log2(free + 1)) + 1
        counts.append(n)
        free = 2 * (free - n)
    flag, _ = bits.read(1)
    bits.align()
    at = bits.byte
    entries = []  # (length, value bytes), longest first
    for length in range(longest, 0, -1):
        for _ in range(counts[length - 1]):
            raw = data[at:at + size]
            entries.append((length, raw if flag else raw[::-1]))
            at += size
    codes, code = {}, 0
    for k, (length, raw) in enumerate(entries):
        if k:
            code = (code + 1) >> (entries[k - 1][0] - length)
        codes[(code, length)] = raw
    reader, out = Bits(data, at), []
    for _ in range(count):
        code, length = 0, 0
        while (code, length) not in codes:
            bit, ok = reader.read(1)
            if not ok:
                return out, entries
            code, length = (code << 1) | bit, length + 1
        out.append(codes[(code, length)])
    return out, entries


def heap_bits(counts):
    if len(counts) == 1:
        return counts[0]
    heap = list(counts)
    heapq.heapify(heap)
    total = 0
    while len(heap) > 1:
        a, b = heapq.heappop(heap), heapq.heappop(heap)
        total += a + b
        heapq.heappush(heap, a + b)
    return total


def main():
    lines = decoded_ok = bits_ok = 0
    with open(sys.argv[1]) as source:
        for line in source:
            kind, symbols, coded = line.rstrip("\n").split("\t")
            symbols = [bytes.fromhex(s) for s in symbols.split(",")]
            out, entries = decode(kind, bytes.fromhex(coded), len(symbols))
            lines += 1
            decoded_ok += out == symbols
            frequency = Counter(symbols)
            length_of = {raw: length for length, raw in entries}
            ours = sum(frequency[s] * length_of.get(s, 0) for s in frequency)
            bits_ok += ours == heap_bits(list(frequency.values()))
    print("%d %d %d" % (lines, decoded_ok, bits_ok))


if __name__ == "__main__":
    main()
