"""PDB reading with bonds against RDKit, with gemmi as the ceiling, and connectivity beside
gemmi's neighbour search and Open Babel, all in one run.

Usage: /usr/bin/python3 bench/peers/pdb_reader_peer.py BUILD_DIR/bench/pdb_reader_bench
Writes 6c83 repeated as chains (each copy its own chain, shifted apart, TER between copies) to
50,000 and 500,000 atoms, runs the Google Benchmark program on 6c83, the aurka protein and
those files, and times on the same text: RDKit's MolFromPDBBlock with proximity bonding
(unsanitised, hydrogens kept: the same work as reading with connectivity here; the default
settings are shown for 6c83 too), gemmi's read_pdb_string (no bonds), gemmi's NeighborSearch
with a ContactSearch of 2.3 A (bond-length contacts, nothing ignored), and `obabel -ipdb
FILE -onul` less obabel's start-up. Prints atoms per second and the ratios.
"""
import os
import subprocess
import sys
import tempfile
import time

import gemmi
from rdkit import Chem, RDLogger

from bench_runs import benchmark_rates

DATA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/"
CHAINS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
RDLogger.DisableLog("rdApp.*")


def repeated(source, atoms):
    lines = [l for l in open(source).read().splitlines() if l.startswith(("ATOM  ", "HETATM"))]
    out, serial, copy = [], 0, 0
    while serial < atoms:
        dx, dy, dz = 150.0 * (copy % 10), 150.0 * (copy // 10 % 10), 150.0 * (copy // 100)
        for line in lines:
            if serial == atoms:
                break
            x, y, z = float(line[30:38]) + dx, float(line[38:46]) + dy, float(line[46:54]) + dz
            out.append("%s%5d%s%s%s%8.3f%8.3f%8.3f%s" % (line[:6], serial % 99999 + 1, line[11:21],
                                                         CHAINS[copy % len(CHAINS)], line[22:30],
                                                         x, y, z, line[54:]))
            serial += 1
        out.append("TER")
        copy += 1
    return "\n".join(out) + "\nEND\n"


def best_seconds(call, rounds=3):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def obabel_seconds(path, tiny):
    run = lambda p: subprocess.run(["obabel", "-ipdb", p, "-onul"], check=True, capture_output=True)
    return best_seconds(lambda: run(path)) - best_seconds(lambda: run(tiny))


def compare(work):
    """The whole run, its files made in the folder work."""
    program = sys.argv[1]
    files = {"6c83": DATA + "6c83.pdb", "aurka_protein_2c6e": DATA + "aurka_protein_2c6e.pdb"}
    for atoms in (50000, 500000):
        path = os.path.join(work, "6c83x%d.pdb" % atoms)
        with open(path, "w") as out:
            out.write(repeated(DATA + "6c83.pdb", atoms))
        files[os.path.basename(path)[:-4]] = path
    env = dict(os.environ, QV_PDB_FILES=":".join(p for n, p in files.items() if "x" in n))
    # Best of three runs: the first run of a large file also pays for the fresh pages.
    rates = benchmark_rates(program, env=env, repetitions=3)

    print("%-22s %8s %12s %12s %12s %8s %12s %12s" % ("file", "atoms", "ours read", "ours+bonds",
                                                      "RDKit", "ratio", "gemmi", "ours conn."))
    for name, path in files.items():
        text = open(path).read()
        atoms = gemmi.read_pdb_string(text)[0].count_atom_sites()
        rounds = 2 if atoms > 100000 else 3
        rdkit = atoms / best_seconds(lambda: Chem.MolFromPDBBlock(
            text, sanitize=False, removeHs=False, proximityBonding=True), rounds)
        ceiling = atoms / best_seconds(lambda: gemmi.read_pdb_string(text), rounds)
        ours_read = rates["BM_PDBRead/" + name]
        ours = rates["BM_PDBReadWithBonds/" + name]
        print("%-22s %8d %10.0fk/s %10.0fk/s %10.0fk/s %7.1fx %10.0fk/s %10.0fk/s" % (
            name, atoms, ours_read / 1e3, ours / 1e3, rdkit / 1e3, ours / rdkit, ceiling / 1e3,
            rates["BM_Connectivity/" + name] / 1e3))

    text = open(files["6c83"]).read()
    default = best_seconds(lambda: Chem.MolFromPDBBlock(text))
    print("6c83 RDKit MolFromPDBBlock with default settings: %.1f ms" % (default * 1e3))
    st = gemmi.read_pdb_string(text)

    def contacts():
        ns = gemmi.NeighborSearch(st[0], st.cell, 5).populate()
        search = gemmi.ContactSearch(2.3)
        search.ignore = gemmi.ContactSearch.Ignore.Nothing
        return search.find_contacts(ns)

    ns_seconds = best_seconds(contacts)
    tiny = os.path.join(work, "tiny.pdb")
    with open(tiny, "w") as out:
        out.write(text.split("\n")[0] + "\n" + [l for l in text.splitlines() if l.startswith("ATOM")][0] + "\nEND\n")
    ob_seconds = obabel_seconds(files["6c83"], tiny)
    conn = st[0].count_atom_sites() / rates["BM_Connectivity/6c83"]
    print("6c83 connectivity: ours %.2f ms, gemmi NeighborSearch+ContactSearch(2.3) %.2f ms (%d "
          "contacts), obabel whole read with bonds %.1f ms" % (conn * 1e3, ns_seconds * 1e3,
                                                             len(contacts()), ob_seconds * 1e3))
    for kind in ("BM_PDBRead/", "BM_Connectivity/"):
        small, large = rates[kind + "6c83x50000"], rates[kind + "6c83x500000"]
        print("%s 50,000 -> 500,000 atoms: time x%.1f for 10x the atoms" % (kind, 10 * small / large))


def main():
    with tempfile.TemporaryDirectory(prefix="qv_pdb_reader_") as work:
        compare(work)


if __name__ == "__main__":
    main()
