"""The molecules of a SMILES file as the cross-checks read them."""
from rdkit import Chem


def nci_molecules(path, with_iodine=False):
    """(line number, SMILES as written, RDKit's molecule) for every line RDKit reads. Molecules
    with iodine, whose atom class RDKit versions before 2025.03 assign differently, are left
    out unless asked for."""
    with open(path) as source:
        for number, line in enumerate(source, 1):
            words = line.split()
            if not words:
                continue
            mol = Chem.MolFromSmiles(words[0])
            if mol is None:
                continue
            if not with_iodine and any(atom.GetAtomicNum() == 53 for atom in mol.GetAtoms()):
                continue
            yield number, words[0], mol
