"""FASTA against RDKit on the SEQRES sequences of rdkit-data's PDB files.
  fasta_peer.py extract OUT.fasta          one record per chain of standard residues
  fasta_peer.py compare IN.fasta OURS.ism WRITTEN.fasta
OURS.ism holds this library's molecule of each IN record as isomeric SMILES, WRITTEN.fasta
this library's FASTA of those molecules. Compared with RDKit's MolFromFASTA: the heavy-atom
formula and the canonical SMILES after neutralising (our termini are charged; histidine's
ring hydrogen sits on the other nitrogen in the two templates), and the
sequence of the written records. Prints agreement counts; exits non-zero on a difference.
"""
import glob
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.MolStandardize import rdMolStandardize
from rdkit.Chem.rdMolDescriptors import CalcMolFormula

RDLogger.DisableLog("rdApp.*")

ONE = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLN": "Q", "GLU": "E",
       "GLY": "G", "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F",
       "PRO": "P", "SER": "S", "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}
PDB_DIR = "/usr/share/RDKit/Contrib/CalcLigRMSD/data"


def extract(out):
    records = []
    for path in sorted(glob.glob(PDB_DIR + "/*.pdb")):
        chains = {}
        for line in open(path):
            if line.startswith("SEQRES"):
                chains.setdefault(line[11], []).extend(line[19:70].split())
        name = path.rsplit("/", 1)[1][:-4]
        for chain, residues in chains.items():
            if all(r in ONE for r in residues):
                records.append((f"{name}_{chain}", "".join(ONE[r] for r in residues)))
    with open(out, "w") as f:
        for title, seq in records:
            f.write(f">Id {title}\n")
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")
    print(len(records), "chains")


def fasta_records(path):
    records, title = [], None
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            records.append([line[1:], ""])
        elif records:
            records[-1][1] += line
    return records


def neutral(mol):
    """Formula, canonical SMILES, and canonical SMILES without hydrogens on aromatic N."""
    mol = rdMolStandardize.Uncharger().uncharge(Chem.RemoveHs(mol))
    smiles = Chem.MolToSmiles(mol)
    for atom in mol.GetAtoms():
        if atom.GetIsAromatic() and atom.GetAtomicNum() == 7:
            atom.SetNumExplicitHs(0)
            atom.SetNoImplicit(True)
    return CalcMolFormula(mol), smiles, Chem.MolToSmiles(mol)


def compare(source, ours, written):
    sequences = fasta_records(source)
    smiles = [line.split()[0] for line in open(ours) if line.strip()]
    back = fasta_records(written)
    formula = canonical = tautomer = sequence = 0
    for i, (title, seq) in enumerate(sequences):
        reference = neutral(Chem.MolFromFASTA(f">x\n{seq}\n"))
        mine = neutral(Chem.MolFromSmiles(smiles[i]))
        formula += reference[0] == mine[0]
        canonical += reference[1] == mine[1]
        # The histidine template puts its ring hydrogen on ND1, RDKit's on NE2.
        tautomer += reference[2] == mine[2]
        if reference[0::2] != mine[0::2]:
            print("differs:", title, reference[0], mine[0])
        if i < len(back):
            again = Chem.MolFromFASTA(f">x\n{back[i][1]}\n")
            sequence += back[i][1] == seq and neutral(again) == reference
    n = len(sequences)
    print(f"heavy-atom formula {formula}/{n}, neutral canonical SMILES {canonical}/{n} "
          f"({tautomer}/{n} with histidine's ring hydrogen set aside), "
          f"written sequence read by MolFromFASTA {sequence}/{n}")
    return 0 if formula == tautomer == sequence == n and len(smiles) == n else 1


if __name__ == "__main__":
    if sys.argv[1] == "extract":
        extract(sys.argv[2])
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4]))
