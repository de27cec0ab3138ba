#!/usr/bin/python3
"""What independent readers make of one PDB file, as lines for pdb_peer_test.cpp.

Usage: pdb_peers.py FILE CUTOFF

  ATOM model serial name resname chain resnum icode x y z occ b u11 u22 u33 u12 u13 u23
      (gemmi; the atoms kept by alternate locations blank, A and 1; "-" for a blank field,
      "none" for missing ANISOU values)
  HELIX chain start icode end icode / SHEET chain start icode end icode  (gemmi)
  RDKIT a b      bonds of MolFromPDBFile(proximityBonding=True) in the first model, by serial
  OBABEL a b     bonds of obabel -ipdb -osdf in the first model, by serial
  PAIR a b       scipy cKDTree pairs of the first model strictly closer than CUTOFF (float32)
  SKIP peer why  a peer that is not installed
"""
import subprocess
import sys

path, cutoff = sys.argv[1], float(sys.argv[2])


def field(text):
    text = text.strip()
    return text.replace(" ", "_") if text else "-"


def kept(atom):
    return atom.altloc in ("\0", " ", "A", "1")


first_model = []  # (serial, x, y, z) as float32
try:
    import gemmi
    import numpy

    st = gemmi.read_structure(path)
    for model_index, model in enumerate(st):
        for chain in model:
            for residue in chain:
                for atom in residue:
                    if not kept(atom):
                        continue
                    u = atom.aniso
                    if u.nonzero():
                        us = " ".join(str(int(round(v * 1e4))) for v in
                                      (u.u11, u.u22, u.u33, u.u12, u.u13, u.u23))
                    else:
                        us = "none"
                    p = atom.pos
                    print("ATOM %d %d %s %s %s %d %s %.3f %.3f %.3f %.2f %.2f %s" % (
                        model_index, atom.serial, field(atom.name), field(residue.name),
                        field(chain.name), residue.seqid.num, field(residue.seqid.icode),
                        p.x, p.y, p.z, atom.occ, atom.b_iso, us))
                    if model_index == 0:
                        first_model.append((atom.serial, p.x, p.y, p.z))
    for helix in st.helices:
        print("HELIX %s %d %s %d %s" % (field(helix.start.chain_name), helix.start.res_id.seqid.num,
                                        field(helix.start.res_id.seqid.icode),
                                        helix.end.res_id.seqid.num, field(helix.end.res_id.seqid.icode)))
    for sheet in st.sheets:
        for strand in sheet.strands:
            print("SHEET %s %d %s %d %s" % (field(strand.start.chain_name), strand.start.res_id.seqid.num,
                                            field(strand.start.res_id.seqid.icode),
                                            strand.end.res_id.seqid.num, field(strand.end.res_id.seqid.icode)))
except ImportError as error:
    print("SKIP gemmi %s" % error)

try:
    from rdkit import Chem, RDLogger

    RDLogger.DisableLog("rdApp.*")
    mol = Chem.MolFromPDBFile(path, sanitize=False, removeHs=False, proximityBonding=True)
    if mol is not None:
        for bond in mol.GetBonds():
            a = bond.GetBeginAtom().GetPDBResidueInfo().GetSerialNumber()
            b = bond.GetEndAtom().GetPDBResidueInfo().GetSerialNumber()
            print("RDKIT %d %d" % (a, b))
except ImportError as error:
    print("SKIP rdkit %s" % error)

# Open Babel's SD output has no serials: atoms are matched by coordinates.
by_position = {}
for serial, x, y, z in first_model:
    by_position.setdefault((round(x, 3), round(y, 3), round(z, 3)), serial)
try:
    sdf = subprocess.run(["obabel", "-ipdb", path, "-osdf", "-l", "1"], capture_output=True,
                         text=True, check=True).stdout.splitlines()
    positions, pairs = [], []
    if "V3000" in sdf[3]:  # more than 999 atoms
        section = None
        for line in sdf[4:]:
            words = line.split()
            if line.startswith("M  V30 BEGIN"):
                section = words[3]
            elif line.startswith("M  V30 END"):
                section = None
            elif section == "ATOM":
                positions.append(tuple(float(v) for v in words[4:7]))
            elif section == "BOND":
                pairs.append((int(words[4]), int(words[5])))
            elif line.startswith("M  END"):
                break
    else:
        atoms, bonds = int(sdf[3][0:3]), int(sdf[3][3:6])
        for line in sdf[4:4 + atoms]:
            positions.append((float(line[0:10]), float(line[10:20]), float(line[20:30])))
        for line in sdf[4 + atoms:4 + atoms + bonds]:
            pairs.append((int(line[0:3]), int(line[3:6])))
    serials = [by_position.get(tuple(round(v, 3) for v in p), 0) for p in positions]
    for a, b in pairs:
        if serials[a - 1] and serials[b - 1]:
            print("OBABEL %d %d" % (serials[a - 1], serials[b - 1]))
except (OSError, subprocess.CalledProcessError, IndexError, ValueError) as error:
    print("SKIP obabel %s" % error)

try:
    import numpy
    from scipy.spatial import cKDTree

    xyz = numpy.array([[x, y, z] for _, x, y, z in first_model], dtype=numpy.float32)
    if len(xyz) > 1:
        tree = cKDTree(xyz)
        for i, j in sorted(tree.query_pairs(cutoff)):
            d2 = sum((float(xyz[i][k]) - float(xyz[j][k])) ** 2 for k in range(3))
            if d2 < cutoff * cutoff:  # query_pairs includes the cut-off itself
                print("PAIR %d %d" % (first_model[i][0], first_model[j][0]))
except ImportError as error:
    print("SKIP scipy %s" % error)
