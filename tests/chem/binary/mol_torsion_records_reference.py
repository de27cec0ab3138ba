"""RDKit's and scipy's side of the conformer torsion record cross-check.

make OUT.sdf OUT.txt CONFS FIRST LAST: the molecules of NCI lines FIRST..LAST (1-based, both
included) with rotatable bonds whose ETKDG embedding gives CONFS conformers (hydrogens removed
afterwards). OUT.sdf holds the first conformer of each, titled "nciN" (N the 0-based line), so
that both sides see the same atom and bond order. For each molecule OUT.txt holds, one item per
line:

  M <atoms> <rotors> <confs>
  R <bond index> <A> <B>               per rotor, in bond order (B's side moves)
  F <x y z per atom>                   per reference conformer (the ETKDG conformers)
  C <reference> <offset per rotor>     per stored conformer
  E <x y z per atom>                   the expected coordinates of that conformer

The offsets are multiples of 30 degrees rounded to half floats, so every storage width holds
them exactly. The random choices (rotor directions, references, offsets) are seeded per line,
so a line gives the same data whatever range it is computed in. A conformer is rebuilt from its reference conformer by turning rotor 0, 1, ...
in order, each with scipy's Rotation.from_rotvec(theta * u) about P[B], u = (P[B] - P[A]) /
|P[B] - P[A]|, on the coordinates as they stand after the previous turns.
"""

import random
import sys

import numpy
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem
from scipy.spatial.transform import Rotation

RDLogger.DisableLog("rdApp.*")
NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
ROTATABLE = Chem.MolFromSmarts("[!$([NH])&!$([NH2])&!D1&!$(*#*)]-&!@[!D1&!$(*#*)]")


def moving_atoms(mol, a, b):
    seen = {a, b}
    queue = [b]
    moving = []
    while queue:
        atom = mol.GetAtomWithIdx(queue.pop(0))
        for nbr in atom.GetNeighbors():
            idx = nbr.GetIdx()
            if idx not in seen:
                seen.add(idx)
                moving.append(idx)
                queue.append(idx)
    return moving


def rebuild(reference, rotors, offsets):
    p = reference.copy()
    for (a, b, moving), theta in zip(rotors, offsets):
        if theta == 0.0:
            continue
        u = p[b] - p[a]
        u /= numpy.linalg.norm(u)
        turn = Rotation.from_rotvec(theta * u)
        p[moving] = turn.apply(p[moving] - p[b]) + p[b]
    return p


def line(tag, values, form="%.17g"):
    return tag + " " + " ".join(form % v for v in values) + "\n"


def make(out_sdf, out_txt, confs, first, last):
    writer = Chem.SDWriter(out_sdf)
    text = open(out_txt, "w")
    with open(NCI) as lines:
        for number, entry in enumerate(lines):
            if number + 1 < first:
                continue
            if number + 1 > last:
                break
            pick = random.Random(7 * 1000003 + number)
            fields = entry.split()
            mol = Chem.MolFromSmiles(fields[0]) if fields else None
            if mol is None or mol.GetNumAtoms() > 50 or len(Chem.GetMolFrags(mol)) != 1:
                continue
            bonds = sorted(mol.GetBondBetweenAtoms(i, j).GetIdx()
                           for i, j in mol.GetSubstructMatches(ROTATABLE))
            if not bonds:
                continue
            withHs = Chem.AddHs(mol)
            params = AllChem.ETKDGv3()
            params.randomSeed = 1000 + number
            params.numThreads = 2
            ids = list(AllChem.EmbedMultipleConfs(withHs, confs, params))
            if len(ids) != confs:
                continue
            mol = Chem.RemoveHs(withHs)
            mol.SetProp("_Name", "nci%d" % number)
            writer.write(mol, confId=ids[0])
            rotors = []
            for idx in bonds:
                bond = mol.GetBondWithIdx(idx)
                a, b = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
                if pick.random() < 0.5:
                    a, b = b, a
                rotors.append((a, b, moving_atoms(mol, a, b)))
            references = [mol.GetConformer(c).GetPositions().astype(numpy.float64) for c in ids]
            text.write("M %d %d %d\n" % (mol.GetNumAtoms(), len(rotors), confs))
            for idx, (a, b, _) in zip(bonds, rotors):
                text.write("R %d %d %d\n" % (idx, a, b))
            for ref in references:
                text.write(line("F", ref.reshape(-1)))
            for _ in range(confs):
                r = pick.randrange(confs)
                offsets = [float(numpy.float16(numpy.radians(30 * pick.randrange(-6, 6))))
                           for _ in rotors]
                text.write(line("C", [r] + offsets))
                text.write(line("E", rebuild(references[r], rotors, offsets).reshape(-1), "%.13g"))
    writer.close()
    text.close()


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
