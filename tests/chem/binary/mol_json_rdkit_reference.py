"""RDKit's side of the molecule JSON cross-check.

Usage: mol_json_rdkit_reference.py DOCS.tsv REPORT.tsv FILE...
DOCS.tsv holds one line per document: the source file's position in the list, the record
number in that file (from 0) and the compact JSON document. Each FILE is a SMILES file (first
field of each line) or an SD file, read with RDKit. REPORT.tsv gets one line per fact: its
name, the documents that agree, the documents checked and up to three examples that differ.

Facts: the document parses with Python's json module (NaN and Infinity refused) and with jq;
it holds no white space outside strings; a reader of the documented members ("atoms" with
"atno", "formalcharge", "imphcount", "isotope" and "atomdefaults"; "bonds" with "atoms",
"order" and "bonddefaults") builds a molecule whose canonical SMILES without stereo equals
RDKit's of the source; the "smiles" member read by RDKit gives the source's canonical SMILES,
with and without stereo; every coordinate equals floor(x * 1e5 + 0.5) / 1e5 for the source's
coordinate x held as a 32-bit float (SD files, whose coordinates come from the file).
"""
import json
import math
import subprocess
import sys

import numpy
from rdkit import Chem, RDLogger


def records(path):
    if path.endswith((".smi", ".ism")):
        with open(path) as lines:
            for line in lines:
                fields = line.split()
                if fields:
                    yield Chem.MolFromSmiles(fields[0])
    else:
        yield from Chem.SDMolSupplier(path, removeHs=False)


def refuse_constant(name):
    raise ValueError("non-standard number " + name)


def compact(text):
    in_string = escaped = False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in " \t\r\n":
            return False
    return True


BOND_TYPES = {0: Chem.BondType.ZERO, 1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE,
              3: Chem.BondType.TRIPLE, 4: Chem.BondType.QUADRUPLE}


def build(doc):
    """A molecule from the documented members only."""
    atom_defaults = {"atno": 6, "formalcharge": 0, "imphcount": 0, "isotope": 0}
    atom_defaults.update(doc.get("atomdefaults", {}))
    bond_defaults = {"order": 1}
    bond_defaults.update(doc.get("bonddefaults", {}))
    mol = Chem.RWMol()
    for a in doc.get("atoms", []):
        get = lambda key: a.get(key, atom_defaults[key])
        atom = Chem.Atom(get("atno"))
        atom.SetFormalCharge(get("formalcharge"))
        atom.SetIsotope(get("isotope"))
        atom.SetNoImplicit(True)
        atom.SetNumExplicitHs(get("imphcount"))
        mol.AddAtom(atom)
    for b in doc.get("bonds", []):
        begin, end = b["atoms"]
        mol.AddBond(begin, end, BOND_TYPES[b.get("order", bond_defaults["order"])])
    mol = mol.GetMol()
    Chem.SanitizeMol(mol)
    return mol


def flat_smiles(mol):
    mol = Chem.RemoveHs(Chem.Mol(mol), sanitize=False)
    Chem.RemoveStereochemistry(mol)
    return Chem.MolToSmiles(mol)


class Fact:
    def __init__(self):
        self.agree = self.total = 0
        self.examples = []

    def add(self, same, example):
        self.total += 1
        if same:
            self.agree += 1
        elif len(self.examples) < 3:
            self.examples.append(example)


def main():
    RDLogger.DisableLog("rdApp.*")
    docs_path, report_path, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    sources = {}
    for number, path in enumerate(files):
        for index, mol in enumerate(records(path)):
            sources[(number, index)] = mol
    facts = {}

    def fact(name):
        return facts.setdefault(name, Fact())

    texts = []
    with open(docs_path) as lines:
        for line in lines:
            number, index, text = line.rstrip("\n").split("\t", 2)
            texts.append(text)
            label = "%s #%s" % (files[int(number)], index)
            try:
                doc = json.loads(text, parse_constant=refuse_constant)
                fact("valid JSON (python json)").add(True, label)
            except ValueError as error:
                fact("valid JSON (python json)").add(False, "%s %s" % (label, error))
                continue
            fact("compact").add(compact(text), label)
            source = sources.get((int(number), int(index)))
            if source is None:
                continue
            try:
                built = flat_smiles(build(doc))
            except Exception as error:  # a document RDKit cannot sanitize counts as differing
                built = "error: %s" % error
            expected = flat_smiles(source)
            fact("graph, charges, isotopes, hydrogens -> canonical SMILES").add(
                built == expected, "%s %s vs %s" % (label, built, expected))
            theirs = Chem.MolFromSmiles(doc.get("smiles", ""))
            fact("\"smiles\" member, canonical SMILES without stereo").add(
                theirs is not None and flat_smiles(theirs) == expected,
                "%s %s vs %s" % (label, doc.get("smiles"), expected))
            fact("\"smiles\" member, canonical isomeric SMILES").add(
                theirs is not None and Chem.MolToSmiles(theirs) ==
                Chem.MolToSmiles(Chem.RemoveHs(source, sanitize=False)),
                "%s %s vs %s" % (label, doc.get("smiles"),
                                 Chem.MolToSmiles(Chem.RemoveHs(source, sanitize=False))))
            if files[int(number)].endswith(".sdf") and source.GetNumConformers():
                positions = source.GetConformer().GetPositions()
                coords = doc["conformers"][0]["coords"] if "conformers" in doc else []
                same = len(coords) == len(positions)
                for ours, xyz in zip(coords, positions):
                    for value, x in zip(ours, xyz):
                        rounded = math.floor(float(numpy.float32(x)) * 1e5 + 0.5) / 1e5
                        same = same and value == rounded
                fact("coordinates = floor(x*1e5+0.5)/1e5").add(same, label)

    jq = subprocess.run(["jq", "-e", "-c", "."], input="\n".join(texts), capture_output=True,
                        text=True)
    parsed = jq.stdout.count("\n") if jq.returncode == 0 else 0
    fact("valid JSON (jq -e .)").agree = parsed
    fact("valid JSON (jq -e .)").total = len(texts)

    with open(report_path, "w") as out:
        for name, f in facts.items():
            out.write("%s\t%d\t%d\t%s\n" % (name, f.agree, f.total, " | ".join(f.examples)))


if __name__ == "__main__":
    main()
