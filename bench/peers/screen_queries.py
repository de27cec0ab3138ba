"""Query sets for the screen soundness checks and the screened-search benchmark, made with RDKit
from rdkit-data.

Usage: screen_queries.py OUTDIR [COUNT]

Writes into OUTDIR:
  subgraphs.tsv   name, SMILES, SMARTS with [#n] atoms and ~ bonds, SMARTS with [#n] atoms
                  and Kekule bonds (- = #), one connected subgraph of 3 to 8 bonds of an NCI
                  molecule per line (FindAllSubgraphsOfLengthN + PathToSubmol); the SMILES is
                  Kekule, so that a reader perceives aromaticity by its own model
  subgraphs.sdf   the same subgraphs as molfiles (Chem.MolToMolBlock), titled by name
  lists.tsv       name, SMARTS of rdkit-data's FragmentDescriptors, R. Lewis, NIBR-filter and
                  PAINS lists, in that order
The choice is seeded, so every run writes the same files.
"""
import os
import random
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

DATA = "/usr/share/RDKit/"
NCI = DATA + "Data/NCI/first_5K.smi"
BOND_SYMBOLS = {Chem.BondType.SINGLE: "-", Chem.BondType.DOUBLE: "=", Chem.BondType.TRIPLE: "#"}


def csv_fields(line):
    fields, quoted = [""], False
    for c in line:
        if c == '"':
            quoted = not quoted
        elif c == "," and not quoted:
            fields.append("")
        else:
            fields[-1] += c
    return fields


def list_queries():
    queries = []
    for line in open(DATA + "Data/FragmentDescriptors.csv"):
        line = line.rstrip("\n")
        fields = line.split("\t")
        if line and not line.startswith("#") and len(fields) >= 3:
            queries.append((fields[0], fields[2]))
    for number, line in enumerate(open(DATA + "Data/SmartsLib/RLewis_smarts.txt"), 1):
        fields = line.split()
        if fields and not fields[0].startswith("#"):
            queries.append(("RLewis line %d" % number, fields[0]))
    nibr = DATA + "Contrib/NIBRSubstructureFilters/SubstructureFilter_HitTriaging_wPubChemExamples.csv"
    for n, line in enumerate(open(nibr)):
        fields = csv_fields(line.rstrip("\n"))
        if n > 0 and len(fields) > 2:
            queries.append(("NIBR " + fields[1], fields[2]))
    for line in open(DATA + "Data/Pains/wehi_pains.csv"):
        fields = csv_fields(line.rstrip("\n"))
        if len(fields) > 1:
            queries.append(("PAINS " + fields[1], fields[0]))
    return queries


def fragment_smarts(mol, atoms, bonds, kekule):
    symbols = ["[#%d]" % a.GetAtomicNum() for a in mol.GetAtoms()]
    if kekule:
        bond_symbols = [BOND_SYMBOLS.get(b.GetBondType(), "~") for b in mol.GetBonds()]
    else:
        bond_symbols = ["~"] * mol.GetNumBonds()
    return Chem.MolFragmentToSmiles(mol, atomsToUse=atoms, bondsToUse=bonds, atomSymbols=symbols,
                                    bondSymbols=bond_symbols, allBondsExplicit=True,
                                    isomericSmiles=False, canonical=False)


def subgraphs(count):
    rng = random.Random(20261216)
    lines = [line.split()[0] for line in open(NCI) if line.strip()]
    order = list(range(len(lines)))
    rng.shuffle(order)
    made = []
    for index in order:
        if len(made) == count:
            break
        mol = Chem.MolFromSmiles(lines[index])
        # Small molecules keep the subgraph enumeration cheap.
        if mol is None or not 6 <= mol.GetNumAtoms() <= 30:
            continue
        Chem.Kekulize(mol, clearAromaticFlags=True)
        length = 3 + len(made) % 6
        paths = Chem.FindAllSubgraphsOfLengthN(mol, length)
        if not paths:
            continue
        path = list(rng.choice(list(paths)))
        atom_map = {}
        sub = Chem.PathToSubmol(mol, path, atomMap=atom_map)
        sub.UpdatePropertyCache(strict=False)
        atoms = sorted(atom_map.keys())
        name = "NCI line %d bonds %d" % (index + 1, length)
        smiles = Chem.MolToSmiles(sub, kekuleSmiles=True, isomericSmiles=False)
        any_smarts = fragment_smarts(mol, atoms, path, False)
        kekule_smarts = fragment_smarts(mol, atoms, path, True)
        block = Chem.MolToMolBlock(sub, kekulize=False)
        made.append((name, smiles, any_smarts, kekule_smarts, block))
    return made


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    os.makedirs(out, exist_ok=True)
    made = subgraphs(count)
    with open(os.path.join(out, "subgraphs.tsv"), "w") as tsv:
        for name, smiles, any_smarts, kekule_smarts, _ in made:
            tsv.write("%s\t%s\t%s\t%s\n" % (name, smiles, any_smarts, kekule_smarts))
    with open(os.path.join(out, "subgraphs.sdf"), "w") as sdf:
        for name, _, _, _, block in made:
            sdf.write(name + block[block.index("\n"):] + "$$$$\n")
    with open(os.path.join(out, "lists.tsv"), "w") as tsv:
        for name, smarts in list_queries():
            tsv.write("%s\t%s\n" % (name, smarts))


if __name__ == "__main__":
    main()
