#!/usr/bin/python3
"""What gemmi makes of CIF text written by the mmCIF writers, as lines for mmcif_peer_test.cpp.

Usage: mmcif_peers.py MODE FILE

  atoms FILE       VALID ok|message (gemmi validate), then per atom of the first model
                   ATOM serial name altloc resname chain seqnum icode x y z occ b charge
                   (gemmi.read_structure; "-" for a blank field)
  chemcomp FILE    VALID ..., then CCATOM|id|element|charge and CCBOND|id1|id2|type|aromatic
                   (ids sorted) from gemmi.make_chemcomp_from_block of the first block
  headers FILE     HEADER line, one per line of make_pdb_headers of the first block
  values FILE      for each line "index hex-token" of FILE: the token parsed as the value of a
                   pair of its own block, VALUE index hex(as_string) (NULL for "?" and ".")
                   or ERROR index
  SKIP gemmi why   when gemmi is not installed
"""
import subprocess
import sys

try:
    import gemmi
except ImportError as error:
    print("SKIP gemmi", error)
    sys.exit(0)

mode, path = sys.argv[1], sys.argv[2]


def field(text):
    text = str(text).strip()
    return text.replace(" ", "_") if text else "-"


def validate():
    run = subprocess.run(["gemmi", "validate", path], capture_output=True, text=True)
    message = (run.stdout + run.stderr).strip().replace("\n", " | ")
    print("VALID", "ok" if run.returncode == 0 and not message else message or run.returncode)


if mode == "atoms":
    validate()
    st = gemmi.read_structure(path)
    for chain in st[0]:
        for res in chain:
            for atom in res:
                print("ATOM", atom.serial, field(atom.name),
                      field(atom.altloc if atom.altloc != "\0" else ""), field(res.name),
                      field(chain.name), res.seqid.num, field(res.seqid.icode),
                      "%.3f %.3f %.3f" % (atom.pos.x, atom.pos.y, atom.pos.z),
                      "%.2f %.2f" % (atom.occ, atom.b_iso), atom.charge)
elif mode == "chemcomp":
    validate()
    block = gemmi.cif.read_file(path)[0]
    cc = gemmi.make_chemcomp_from_block(block)
    for atom in cc.atoms:
        print("CCATOM|%s|%s|%d" % (atom.id, atom.el.name, int(atom.charge)))
    for bond in cc.rt.bonds:
        ids = sorted([bond.id1.atom, bond.id2.atom])
        print("CCBOND|%s|%s|%s|%d" % (ids[0], ids[1], bond.type.name, int(bond.aromatic)))
elif mode == "headers":
    block = gemmi.cif.read_file(path)[0]
    st = gemmi.make_structure_from_block(block)
    for line in st.make_pdb_headers().splitlines():
        print("HEADER", line)
elif mode == "values":
    for line in open(path):
        index, token = line.split()
        token = bytes.fromhex(token).decode()
        try:
            # A text field starts a line of its own.
            sep = "\n" if token.startswith(";") else " "
            value = gemmi.cif.read_string("data_v\n_v.x" + sep + token + "\n")[0].find_value("_v.x")
        except Exception:
            print("ERROR", index)
            continue
        if gemmi.cif.is_null(value):
            print("VALUE", index, "NULL")
        else:
            print("VALUE", index, gemmi.cif.as_string(value).encode().hex() or "-")
