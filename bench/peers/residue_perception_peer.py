"""Peer timings for residue_perception_bench: Open Babel perceives chains and residues when
it writes a PDB file for a molecule read without them. Each protein of rdkit-data (first
alternate location, no waters) is written as XYZ; obabel then converts it to PDB (bonds from
distances, then chain perception and writing) and, as a baseline, back to XYZ (bonds from
distances only). The difference estimates chain perception plus PDB writing; both are whole
programs. Run with /usr/bin/python3."""

import os
import sys
import tempfile

from structure_3d_peer import best_of

DATA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/"


def write_xyz(pdb, xyz):
    atoms = []
    with open(pdb) as f:
        for line in f:
            if line.startswith(("ATOM", "HETATM")) and line[17:20] != "HOH" and line[16] in " A":
                element = line[76:78].strip() or line[12:14].strip()
                atoms.append((element.capitalize(), line[30:38], line[38:46], line[46:54]))
    with open(xyz, "w") as f:
        f.write(f"{len(atoms)}\n{os.path.basename(pdb)}\n")
        for atom in atoms:
            f.write(" ".join(atom) + "\n")
    return len(atoms)


def main():
    for name in sys.argv[1:] or ["5dpv.pdb", "6c83.pdb", "aurka_protein_2c6e.pdb"]:
        with tempfile.TemporaryDirectory() as scratch:
            xyz = os.path.join(scratch, "in.xyz")
            count = write_xyz(DATA + name, xyz)
            out = os.path.join(scratch, "out")
            # The difference of two process times is noisy: take the best of many runs.
            to_pdb = best_of(["obabel", "-ixyz", xyz, "-opdb", "-O", out + ".pdb"], 15)
            to_xyz = best_of(["obabel", "-ixyz", xyz, "-oxyz", "-O", out + ".xyz"], 15)
        print(f"{name}: {count} atoms; obabel xyz->pdb {to_pdb * 1e6 / count:.2f} us/atom, "
              f"xyz->xyz {to_xyz * 1e6 / count:.2f} us/atom, difference "
              f"{(to_pdb - to_xyz) * 1e6 / count:.2f} us/atom")


if __name__ == "__main__":
    main()
