"""Reference records of molecule files for the tokenizer test: one line per record,
"path<TAB>number<TAB>title", from RDKit's suppliers (SD, SMILES), Python's csv module (CSV)
and the ENDMDL lines (PDB). Usage: tokenizer_reference.py OUT FILE..."""
import csv
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def sd_titles(path):
    # sanitize off: records RDKit refuses still count; their names come from the header line.
    supplier = Chem.SDMolSupplier(path, sanitize=False, removeHs=False, strictParsing=False)
    for i in range(len(supplier)):
        mol = supplier[i]
        if mol is not None:
            yield mol.GetProp("_Name") if mol.HasProp("_Name") else ""
        else:
            yield supplier.GetItemText(i).split("\n", 1)[0].rstrip("\r")


def smiles_titles(path):
    # RDKit's names where it reads the line; its column split where it does not.
    supplier = Chem.SmilesMolSupplier(path, delimiter=" \t", titleLine=False, sanitize=False)
    lines = []
    with open(path, newline="") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line and line[0] not in "# \t\0":
                lines.append(line)
    for i, line in enumerate(lines):
        try:
            mol = supplier[i]
        except Exception:
            mol = None
        if mol is not None and mol.HasProp("_Name"):
            yield mol.GetProp("_Name")
        else:
            fields = line.replace("\t", " ").split(" ", 1)
            yield fields[1].lstrip(" \t") if len(fields) > 1 else ""


def csv_titles(path):
    with open(path, newline="") as f:
        for line in f.read().splitlines():
            row = next(csv.reader([line]), [])
            yield row[1] if len(row) > 1 else ""


def pdb_records(path):
    count, tail = 0, False
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("ENDM"):
                count += 1
                tail = False
            elif line.strip():
                tail = True
    for _ in range(count + (1 if tail else 0)):
        yield ""


def main():
    with open(sys.argv[1], "w") as out:
        for path in sys.argv[2:]:
            kind = path.rsplit(".", 1)[-1]
            titles = {"sdf": sd_titles, "smi": smiles_titles, "csv": csv_titles,
                      "pdb": pdb_records}[kind](path)
            for number, title in enumerate(titles, 1):
                out.write(f"{path}\t{number}\t{title}\n")


main()
