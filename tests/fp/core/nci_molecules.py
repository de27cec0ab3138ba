"""The molecules of a SMILES file as the cross-checks read them."""
import sys

from rdkit import Chem


def line_range(argv, position):
    """The lines FIRST LAST (1-based, both included) given at argv[position:position + 2], by
    which a test shard limits the lines a script reads; every line when they are not given."""
    if len(argv) > position + 1:
        return int(argv[position]), int(argv[position + 1])
    return 1, sys.maxsize


def nci_molecules(path, with_iodine=False, lines=(1, sys.maxsize)):
    """(line number, SMILES as written, RDKit's molecule) for every line RDKit reads of the
    range lines (first, last). Molecules with iodine, whose atom class RDKit versions before
    2025.03 assign differently, are left out unless asked for."""
    first, last = lines
    with open(path) as source:
        for number, line in enumerate(source, 1):
            if not first <= number <= last:
                continue
            words = line.split()
            if not words:
                continue
            mol = Chem.MolFromSmiles(words[0])
            if mol is None:
                continue
            if not with_iodine and any(atom.GetAtomicNum() == 53 for atom in mol.GetAtoms()):
                continue
            yield number, words[0], mol
