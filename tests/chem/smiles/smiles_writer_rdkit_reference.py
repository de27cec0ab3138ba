"""RDKit's side of the SMILES writer cross-check.

prepare OUT: writes "id<TAB>smiles" lines: the NCI molecules of rdkit-data as written, one
    random stereoisomer of each NCI molecule with unassigned stereo (RDKit's enumeration,
    fixed seeds), and the example molecules of the NIBR filter table and the ChEMBL sample
    of rdkit-data's Contrib folder (many with stereo).
compare IN OUT: reads "id<TAB>input<TAB>written" lines and writes "id<TAB>verdict" lines:
    "same" when RDKit's canonical SMILES of both agree, "unreadable" when RDKit refuses the
    written text, otherwise "diff<TAB>canonical of input<TAB>canonical of written text".
"""
import csv
import random
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

DATA = "/usr/share/RDKit"
NCI = DATA + "/Data/NCI/first_5K.smi"
NIBR = DATA + "/Contrib/NIBRSubstructureFilters/SubstructureFilter_HitTriaging_wPubChemExamples.csv"
CHEMBL = DATA + "/Contrib/NIBRSubstructureFilters/examples/chembl24_structs_randomtestSample_100.csv"


def prepare(out_path):
    with open(NCI) as source, open(out_path, "w") as out:
        for number, line in enumerate(source, 1):
            fields = line.split()
            if not fields:
                continue
            out.write("nci%d\t%s\n" % (number, fields[0]))
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None:
                continue
            options = StereoEnumerationOptions(onlyUnassigned=True, maxIsomers=1, unique=True,
                                               rand=random.Random(number))
            isomers = list(EnumerateStereoisomers(mol, options=options))
            if isomers:
                text = Chem.MolToSmiles(isomers[0])
                if any(mark in text for mark in "@/\\"):
                    out.write("stereo%d\t%s\n" % (number, text))
        with open(NIBR, newline="") as table:
            for row_number, row in enumerate(csv.DictReader(table), 1):
                for column in ("EX1", "EX2", "EX3", "EX4", "EX5"):
                    if row.get(column):
                        out.write("nibr%d%s\t%s\n" % (row_number, column, row[column]))
        with open(CHEMBL, newline="") as table:
            for row in csv.DictReader(table):
                out.write("chembl%s\t%s\n" % (row["molregno"], row["smiles"]))


def canonical(text):
    mol = Chem.MolFromSmiles(text)
    return None if mol is None else Chem.MolToSmiles(mol)


def compare(in_path, out_path):
    with open(in_path) as source, open(out_path, "w") as out:
        for line in source:
            key, given, written = line.rstrip("\n").split("\t")
            expected = canonical(given)
            if expected is None:
                continue
            got = canonical(written)
            if got is None:
                out.write("%s\tunreadable\n" % key)
            elif got == expected:
                out.write("%s\tsame\n" % key)
            else:
                out.write("%s\tdiff\t%s\t%s\n" % (key, expected, got))


def main():
    RDLogger.DisableLog("rdApp.*")
    if sys.argv[1] == "prepare":
        prepare(sys.argv[2])
    else:
        compare(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
