"""Reaction SMILES for the reaction-component record cross-check, made and read by RDKit.

Consecutive NCI molecules become reactant and product (every third reaction with water as
agent), their first three atoms mapped 1-3. One line per reaction: the reaction SMILES TAB
the role and map of every atom as RDKit reads the text back, "role:map" in SMILES order
(reactant 1, agent 2, product 3).

usage: mol_rxn_records_rdkit_reference.py NCI_SMI OUT MAX
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")


def mapped(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None or mol.GetNumAtoms() == 0:
        return None
    for atom in mol.GetAtoms():
        if atom.GetIdx() < 3:
            atom.SetAtomMapNum(atom.GetIdx() + 1)
    return Chem.MolToSmiles(mol)


def main(path, out_path, limit):
    with open(path) as lines:
        smiles = [line.split()[0] for line in lines if line.split()]
    written = 0
    with open(out_path, "w") as out:
        for i in range(len(smiles) - 1):
            left, right = mapped(smiles[i]), mapped(smiles[i + 1])
            if left is None or right is None or "[H" in left + right:
                continue
            text = left + ">" + ("O" if i % 3 == 0 else "") + ">" + right
            rxn = AllChem.ReactionFromSmarts(text, useSmiles=True)
            atoms = []
            for role, templates in ((1, rxn.GetReactants()), (2, rxn.GetAgents()),
                                    (3, rxn.GetProducts())):
                for template in templates:
                    atoms += ["%d:%d" % (role, a.GetAtomMapNum()) for a in template.GetAtoms()]
            out.write(text + "\t" + ",".join(atoms) + "\n")
            written += 1
            if written >= limit:
                break


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
