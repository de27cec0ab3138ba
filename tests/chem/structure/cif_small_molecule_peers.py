#!/usr/bin/python3
"""Small-molecule CIF files and what gemmi and Open Babel make of them, for
cif_small_molecule_peer_test.cpp.

Usage: cif_small_molecule_peers.py MODE ARGS

  obabel PDB CIF        writes CIF with Open Babel from PDB without its B alternate locations
                        (with them when PDB ends in "+alt"), then prints the file's view
  wrap SDF FIRST LAST DIR
                        writes molecules FIRST..LAST (1-based, both included) of SDF into
                        oblique P1 cells, wrapped into the cell so that faces cut them, through
                        gemmi's SmallStructure with an x,y,z operator loop, as DIR/<n>.cif (n
                        0-based); prints FILE path and BOND i j (0-based, SD order) per molecule
  view CIF...           the view of each file, after a line VIEW path
  stack OUT SDF...      writes every molecule of the SD files into one file of blocks all named
                        I, in P1 cells around each molecule (gemmi's SmallStructure); prints
                        the sites of each as the blocks mode does, then MOLECULES n
  blocks CIF            gemmi's reading of a whole file: BLOCKS n, then BLOCK name sites and
                        one SITE label x y z (fractional) per site of each block
The view: CELL a b c alpha beta gamma, OP text, SITE label type x y z occ (fractional, %.17g),
ORTH x y z (gemmi UnitCell.orthogonalize), OBABEL x y z (obabel -icif -oxyz, its precision).
"""
import math
import subprocess
import sys

try:
    import gemmi
except ImportError as error:
    print("SKIP gemmi", error)
    sys.exit(0)


def view(path):
    block = gemmi.cif.read_file(path).sole_block()
    st = gemmi.make_small_structure_from_block(block)
    c = st.cell
    print("CELL %.17g %.17g %.17g %.17g %.17g %.17g" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
    ops = block.find_values("_symmetry_equiv_pos_as_xyz")
    if not ops:
        ops = block.find_values("_space_group_symop_operation_xyz")
    for op in ops:
        print("OP", gemmi.cif.as_string(op))
    for site in st.sites:
        f = site.fract
        print("SITE %s %s %.17g %.17g %.17g %.17g" % (site.label, site.type_symbol or "-",
                                                     f.x, f.y, f.z, site.occ))
        o = c.orthogonalize(f)
        print("ORTH %.17g %.17g %.17g" % (o.x, o.y, o.z))
    run = subprocess.run(["obabel", "-icif", path, "-oxyz"], capture_output=True, text=True)
    for line in run.stdout.splitlines()[2:]:
        parts = line.split()
        if len(parts) == 4:
            print("OBABEL", *parts[1:])


def obabel(pdb, cif):
    keep_alt = pdb.endswith("+alt")
    pdb = pdb[:-4] if keep_alt else pdb
    lines = []
    for line in open(pdb).read().splitlines():
        if line.startswith(("ATOM", "HETATM", "ANISOU")) and len(line) > 16:
            if not keep_alt and line[16] == "B":
                continue
        lines.append(line)
    subprocess.run(["obabel", "-ipdb", "-ocif", "-O", cif], input="\n".join(lines) + "\n",
                   text=True, capture_output=True, check=True)
    view(cif)


# Wider than the molecules, so that the wrapped pieces do not fold onto each other.
CELLS = [(26.1, 28.3, 27.7, 78.0, 96.5, 104.0), (24.4, 29.2, 26.9, 101.0, 84.0, 112.0)]


def wrap(sdf, first, last, folder):
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    paths = []
    for n, mol in enumerate(Chem.SDMolSupplier(sdf, removeHs=False)):
        if n + 1 < first:
            continue
        if n + 1 > last:
            break
        if mol is None:
            continue
        a, b, c, al, be, ga = CELLS[n % 2]
        cell = gemmi.UnitCell(a, b, c, al, be, ga)
        ss = gemmi.SmallStructure()
        ss.name = "mol%d" % n
        ss.cell = cell
        ss.spacegroup_hm = "P 1"
        conf = mol.GetConformer()
        # Shift the molecule's centre to a cell corner, so that the wrap cuts it.
        centre = [sum(conf.GetAtomPosition(i)[k] for i in range(mol.GetNumAtoms())) /
                  mol.GetNumAtoms() for k in range(3)]
        for atom in mol.GetAtoms():
            p = conf.GetAtomPosition(atom.GetIdx())
            f = cell.fractionalize(gemmi.Position(p.x - centre[0], p.y - centre[1], p.z - centre[2]))
            site = gemmi.SmallStructure.Site()
            site.label = "%s%d" % (atom.GetSymbol(), atom.GetIdx() + 1)
            site.type_symbol = atom.GetSymbol()
            site.element = gemmi.Element(atom.GetSymbol())
            site.fract = gemmi.Fractional(f.x - math.floor(f.x), f.y - math.floor(f.y),
                                          f.z - math.floor(f.z))
            site.occ = 1.0
            ss.add_site(site)
        block = ss.make_cif_block()
        loop = block.init_loop("_symmetry_equiv_pos_", ["as_xyz"])
        loop.add_row(["'x,y,z'"])
        path = "%s/%d.cif" % (folder, n)
        block.write_file(path)
        print("FILE", path)
        for bond in mol.GetBonds():
            print("BOND", bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())
        paths.append(path)


def stack(out, sdfs):
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    count = 0
    with open(out, "w") as handle:
        for sdf in sdfs:
            for mol in Chem.SDMolSupplier(sdf, removeHs=False):
                if mol is None:
                    continue
                a, b, c, al, be, ga = CELLS[count % 2]
                cell = gemmi.UnitCell(a, b, c, al, be, ga)
                ss = gemmi.SmallStructure()
                ss.cell = cell
                ss.spacegroup_hm = "P 1"
                conf = mol.GetConformer()
                centre = [sum(conf.GetAtomPosition(i)[k] for i in range(mol.GetNumAtoms())) /
                          mol.GetNumAtoms() for k in range(3)]
                middle = cell.orthogonalize(gemmi.Fractional(0.5, 0.5, 0.5))
                for atom in mol.GetAtoms():
                    p = conf.GetAtomPosition(atom.GetIdx())
                    f = cell.fractionalize(gemmi.Position(p.x - centre[0] + middle.x,
                                                          p.y - centre[1] + middle.y,
                                                          p.z - centre[2] + middle.z))
                    site = gemmi.SmallStructure.Site()
                    site.label = "%s%d" % (atom.GetSymbol(), atom.GetIdx() + 1)
                    site.type_symbol = atom.GetSymbol()
                    site.element = gemmi.Element(atom.GetSymbol())
                    site.fract = f
                    site.occ = 1.0
                    ss.add_site(site)
                block = ss.make_cif_block()
                block.name = "I"
                loop = block.init_loop("_symmetry_equiv_pos_", ["as_xyz"])
                loop.add_row(["'x,y,z'"])
                handle.write(block.as_string())
                count += 1
                print("BLOCK I", len(ss.sites))
                for site in ss.sites:
                    print("SITE %s %.6g %.6g %.6g" % (site.label, site.fract.x, site.fract.y,
                                                      site.fract.z))
    print("MOLECULES", count)


def blocks(path):
    doc = gemmi.cif.read_file(path)
    print("BLOCKS", len(doc))
    for block in doc:
        st = gemmi.make_small_structure_from_block(block)
        print("BLOCK", block.name, len(st.sites))
        for site in st.sites:
            print("SITE %s %.6g %.6g %.6g" % (site.label, site.fract.x, site.fract.y, site.fract.z))


mode = sys.argv[1]
if mode == "obabel":
    obabel(sys.argv[2], sys.argv[3])
elif mode == "wrap":
    wrap(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
elif mode == "stack":
    stack(sys.argv[2], sys.argv[3:])
elif mode == "blocks":
    blocks(sys.argv[2])
elif mode == "view":
    for path in sys.argv[2:]:
        print("VIEW", path)
        view(path)
