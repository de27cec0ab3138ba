"""RDKit's side of the molecule record cross-checks.

Usage: mol_records_rdkit_reference.py source OUTPUT.tsv FILE...
       mol_records_rdkit_reference.py canon INPUT.smi OUTPUT.txt
       mol_records_rdkit_reference.py lengths FILE.qvb
The first form writes one line per record of each SMILES (.smi: first field of each line) or
SD file: the file's position in the list, the record number (from 0), RDKit's canonical
isomeric SMILES ("-" when RDKit refuses the record) and GetTotalNumHs of each atom, comma
separated. The second writes RDKit's canonical SMILES of each line ("-" when refused). The
third walks the records of a plain binary molecule file with an encoder of its own for the
length code and prints the number of length fields checked and of those that differ.
"""
import sys

from rdkit import Chem, RDLogger


def encode_length(n):
    out = bytearray()
    while n >= 0x80:
        out.append(n & 0x7F)
        n >>= 7
    return bytes(out) + bytes([n | 0x80])


def decode_length(data, i):
    value, shift = 0, 0
    while True:
        byte = data[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte & 0x80:
            return value, i


# Records whose bodies are runs of records: multi-conformer and graph molecules.
NESTED = {10, 11}


def walk(data, start, end, counts):
    i = start
    while i < end:
        code = data[i]
        i += 1
        if code == 0:
            name_length, i = decode_length(data, i)
            i += name_length
        begin = i
        length, i = decode_length(data, i)
        counts[0] += 1
        if encode_length(length) != data[begin:i]:
            counts[1] += 1
        if code in NESTED:
            walk(data, i, i + length, counts)
        i += length


def records(path):
    if path.endswith((".smi", ".ism")):
        with open(path) as lines:
            for line in lines:
                fields = line.split()
                if fields:
                    yield Chem.MolFromSmiles(fields[0])
    else:
        yield from Chem.SDMolSupplier(path)


def main():
    RDLogger.DisableLog("rdApp.*")
    if sys.argv[1] == "source":
        with open(sys.argv[2], "w") as out:
            for number, path in enumerate(sys.argv[3:]):
                for index, mol in enumerate(records(path)):
                    if mol is None:
                        out.write("%d\t%d\t-\t\n" % (number, index))
                        continue
                    hs = ",".join(str(a.GetTotalNumHs()) for a in mol.GetAtoms())
                    out.write("%d\t%d\t%s\t%s\n" % (number, index, Chem.MolToSmiles(mol), hs))
    elif sys.argv[1] == "canon":
        with open(sys.argv[2]) as lines, open(sys.argv[3], "w") as out:
            for line in lines:
                mol = Chem.MolFromSmiles(line.strip()) if line.strip() else None
                out.write((Chem.MolToSmiles(mol) if mol is not None else "-") + "\n")
    elif sys.argv[1] == "lengths":
        data = open(sys.argv[2], "rb").read()
        counts = [0, 0]
        walk(data, 0, len(data), counts)
        print(counts[0], counts[1])


if __name__ == "__main__":
    main()
