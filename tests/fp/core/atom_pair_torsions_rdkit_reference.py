"""RDKit's Atom Pair and Topological Torsions fingerprints of a SMILES file, for the cross-check
of both generators (python3-rdkit's rdFingerprintGenerator, chirality off).

Usage: atom_pair_torsions_rdkit_reference.py INPUT.smi OUTPUT.tsv [FIRST LAST]
FIRST and LAST (1-based, both included) limit the lines read.
Output lines are "key<TAB>check<TAB>values". "nci-N" is line N of the file as read, "nci-N-h"
the same molecule with every hydrogen made an atom (AddHs), for the first 1,000 molecules.
The check "smiles" carries the SMILES as written in the file (for both forms). Values are ascending "index:count" items, or "index"
items for binary outputs, joined by ","; the "keys" checks write RDKit's raw pair codes and
packed torsion codes out as descriptor key texts ("lo_distance_hi", codes joined by "_"), in
byte order. Molecules RDKit refuses and molecules with iodine (which this RDKit gives another
element class) are left out.
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdFingerprintGenerator as generators

from nci_molecules import line_range, nci_molecules

WITH_HYDROGENS = 1000


def counted(fp):
    return ",".join("%d:%d" % item for item in sorted(fp.GetNonzeroElements().items()))


def bits(fp):
    return ",".join(str(bit) for bit in sorted(fp.GetOnBits()))


def pair_keys(fp):
    keys = []
    for code, count in fp.GetNonzeroElements().items():
        keys.append(("%d_%d_%d" % ((code >> 5) & 511, code & 31, code >> 14), count))
    return ",".join("%s:%d" % item for item in sorted(keys))


def torsion_keys(fp, atoms):
    keys = []
    for code, count in fp.GetNonzeroElements().items():
        keys.append(("_".join(str((code >> (9 * i)) & 511) for i in range(atoms)), count))
    return ",".join("%s:%d" % item for item in sorted(keys))


def checks(mol):
    """(name, values) of every compared output."""
    pair = generators.GetAtomPairGenerator(countSimulation=False)
    pairSim = generators.GetAtomPairGenerator()
    pairRange = generators.GetAtomPairGenerator(minDistance=2, maxDistance=5, countSimulation=False)
    pairSmall = generators.GetAtomPairGenerator(fpSize=1021, countBounds=[1, 3, 5])
    raw = pair.GetSparseCountFingerprint(mol)
    yield "ap-bits", bits(pair.GetFingerprint(mol))
    yield "ap-sim", bits(pairSim.GetFingerprint(mol))
    yield "ap-sim-1021", bits(pairSmall.GetFingerprint(mol))
    yield "ap-count", counted(pair.GetCountFingerprint(mol))
    yield "ap-sparse", bits(pair.GetSparseFingerprint(mol))
    yield "ap-sparse-sim", bits(pairSim.GetSparseFingerprint(mol))
    yield "ap-raw", counted(raw)
    yield "ap-raw-2-5", counted(pairRange.GetSparseCountFingerprint(mol))
    yield "ap-keys", pair_keys(raw)

    torsion = generators.GetTopologicalTorsionGenerator(countSimulation=False)
    torsionSim = generators.GetTopologicalTorsionGenerator()
    packed = torsion.GetSparseCountFingerprint(mol)
    yield "tt-bits", bits(torsion.GetFingerprint(mol))
    yield "tt-sim", bits(torsionSim.GetFingerprint(mol))
    yield "tt-count", counted(torsion.GetCountFingerprint(mol))
    yield "tt-sparse", bits(torsion.GetSparseFingerprint(mol))
    yield "tt-raw", counted(packed)
    yield "tt-keys", torsion_keys(packed, 4)
    for atoms in (1, 2, 3, 5, 6, 7):
        other = generators.GetTopologicalTorsionGenerator(torsionAtomCount=atoms, countSimulation=False)
        yield "tt-raw-%d" % atoms, counted(other.GetSparseCountFingerprint(mol))
    short = generators.GetTopologicalTorsionGenerator(torsionAtomCount=3)
    yield "tt-sparse-sim-3", bits(short.GetSparseFingerprint(mol))


def write(out, key, mol):
    out.write("%s\tsmiles\t%s\n" % (key, mol.GetProp("_Name")))
    for name, values in checks(mol):
        out.write("%s\t%s\t%s\n" % (key, name, values))


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[2], "w") as out:
        for number, smiles, mol in nci_molecules(sys.argv[1], lines=line_range(sys.argv, 3)):
            mol.SetProp("_Name", smiles)
            write(out, "nci-%d" % number, mol)
            if number <= WITH_HYDROGENS:
                write(out, "nci-%d-h" % number, Chem.AddHs(mol))


if __name__ == "__main__":
    main()
