"""mmCIF reading against gemmi and PDB writing against RDKit, in one run.

Usage: /usr/bin/python3 bench/peers/mmcif_reader_peer.py BUILD_DIR/bench/mmcif_reader_bench
Converts rdkit-data's 6c83 to mmCIF with `gemmi convert` and, through gemmi, to 20 models;
runs the Google Benchmark program on them and times on the same files gemmi.read_structure
(parse and structure) and RDKit's MolToPDBBlock of 6c83 (read with proximity bonding, hydrogens
kept, so that CONECT records are written as here). Prints atoms per second, our share of time
over gemmi's parse, the writing ratio and the cost of 20 models over one.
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
RDLogger.DisableLog("rdApp.*")


def best_seconds(call, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qv_mmcif_bench_")
    converted = os.path.join(work, "6c83.cif")
    one = os.path.join(work, "6c83x1.cif")
    twenty = os.path.join(work, "6c83x20.cif")
    subprocess.run(["gemmi", "convert", DATA + "6c83.pdb", converted], check=True)
    # One and twenty models written the same way, so that only the model count differs.
    for path, models in ((one, 1), (twenty, 20)):
        st = gemmi.read_structure(DATA + "6c83.pdb")
        for number in range(2, models + 1):
            st.add_model(st[0])
            st[len(st) - 1].name = str(number)
        st.setup_entities()
        st.make_mmcif_document().write_file(path)
    env = dict(os.environ, QV_MMCIF_FILES=":".join((converted, one, twenty)))
    rates = benchmark_rates(program, env=env)
    atoms = {p: gemmi.read_structure(p)[0].count_atom_sites() * len(gemmi.read_structure(p))
             for p in (converted, one, twenty)}
    for path, name in ((converted, "6c83"), (one, "6c83x1"), (twenty, "6c83x20")):
        gemmi_rate = atoms[path] / best_seconds(lambda: gemmi.read_structure(path))
        ours = rates["BM_MMCIFRead/" + name]
        print("%-8s read: ours %.3g atoms/s, gemmi.read_structure %.3g atoms/s; ours takes "
              "%.2f x gemmi's time (conversion adds %+.0f%%)"
              % (name, ours, gemmi_rate, gemmi_rate / ours, 100 * (gemmi_rate / ours - 1)))
    mol = Chem.MolFromPDBFile(DATA + "6c83.pdb", removeHs=False, sanitize=False)
    rdkit_rate = mol.GetNumAtoms() / best_seconds(lambda: Chem.MolToPDBBlock(mol))
    ours = rates["BM_PDBWrite/6c83.pdb"]
    print("6c83 PDB write: ours %.3g atoms/s, RDKit MolToPDBBlock %.3g atoms/s: %.1f x"
          % (ours, rdkit_rate, ours / rdkit_rate))
    for kind in ("BM_MMCIFRead/", "BM_MMCIFReadWritePDB/"):
        t1 = atoms[one] / rates[kind + "6c83x1"]
        t20 = atoms[twenty] / rates[kind + "6c83x20"]
        print("%s20 models take %.1f x one model" % (kind, t20 / t1))


if __name__ == "__main__":
    main()
