"""Peer timings for structure_3d_bench: mkdssp for secondary structure and Open Babel for
bond perception from a PDB file, per residue. Both are whole programs, so the times include
starting the process, reading the file and writing the result; the bench times the
perception alone. Run with /usr/bin/python3."""

import subprocess
import sys
import tempfile
import time

DATA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/"


def residues(path):
    with open(path) as f:
        return sum(1 for line in f if line.startswith("ATOM") and line[12:16] == " CA "
                   and line[16] in " A")


def best_of(command, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    for name in sys.argv[1:] or ["5dpv.pdb", "6c83.pdb"]:
        path = DATA + name
        count = residues(path)
        with tempfile.NamedTemporaryFile(suffix=".dssp") as out:
            dssp = best_of(["mkdssp", "--output-format", "dssp", path, out.name])
        babel = best_of(["obabel", "-ipdb", path, "-osmi", "-O", "/dev/null"])
        print(f"{name}: {count} residues; mkdssp {dssp * 1e6 / count:.1f} us/residue, "
              f"obabel pdb->smi {babel * 1e6 / count:.1f} us/residue")


if __name__ == "__main__":
    main()
