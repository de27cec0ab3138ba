"""mmCIF reading against gemmi and PDB writing against RDKit, in one run.

Usage: /usr/bin/python3 bench/peers/mmcif_reader_peer.py BUILD_DIR/bench/mmcif_reader_bench
Converts rdkit-data's 6c83 and aurka to mmCIF with `gemmi convert`, 6c83 through gemmi to 20
models and to about 10^6 atoms (its chains repeated, shifted, with their anisotropic U); runs
the Google Benchmark program on them and times on the same files gemmi.read_structure (parse
and structure) and RDKit's MolToPDBBlock of 6c83 (read with proximity bonding, hydrogens kept,
so that CONECT records are written as here). Prints atoms per second of the reader alone and of
the stream's default read against gemmi's, the writing ratio, the cost of 20 models over one,
and the peak memory of the 10^6-atom default read and of gemmi.read_structure, each measured in
a process of its own.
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


def million(source, target, atoms=10 ** 6):
    src = gemmi.read_structure(source)
    src.remove_alternative_conformations()
    st = gemmi.Structure()
    st.name = "big"
    st.cell = src.cell
    st.spacegroup_hm = src.spacegroup_hm
    model = gemmi.Model("1")
    count = copy = 0
    while count < atoms:
        for original in src[0]:
            chain = original.clone()
            chain.name = original.name + str(copy)
            for res in chain:
                for atom in res:
                    atom.pos = gemmi.Position(atom.pos.x + 60 * (copy % 20),
                                              atom.pos.y + 60 * (copy // 20 % 20),
                                              atom.pos.z + 60 * (copy // 400))
                count += len(res)
            model.add_chain(chain)
        copy += 1
    st.add_model(model)
    st.setup_entities()
    st.make_mmcif_document().write_file(target)


def peak_megabytes(command, env=None):
    """Peak resident memory of a command, through /usr/bin/time: a child forked from this
    large process would start its count from this process's size."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(run.stderr.strip().splitlines()[-1]) / 1024.0


def compare(work):
    """The whole run, its files made in the folder work."""
    program = sys.argv[1]
    aurka = os.path.join(work, "aurka.cif")
    subprocess.run(["gemmi", "convert", DATA + "aurka_protein_2c6e.pdb", aurka], check=True)
    big = os.path.join(work, "6c83x1M.cif")
    million(DATA + "6c83.pdb", big)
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
    files = ((converted, "6c83"), (one, "6c83x1"), (twenty, "6c83x20"), (aurka, "aurka"),
             (big, "6c83x1M"))
    env = dict(os.environ, QV_MMCIF_FILES=":".join(path for path, _ in files))
    rates = benchmark_rates(program, env=env)
    atoms, models = {}, {}
    for path, _ in files:
        st = gemmi.read_structure(path)
        models[path] = len(st)
        atoms[path] = st[0].count_atom_sites() * len(st)
        del st
    for path, name in files:
        gemmi_seconds = best_seconds(lambda: gemmi.read_structure(path), 3 if path == big else 5)
        ours = rates["BM_MMCIFRead/" + name]
        # The default read returns the first model (the others wait in the stream's queue, made
        # by the same read), so its rate counts the first model's atoms.
        default_seconds = atoms[path] / models[path] / rates["BM_MMCIFDefaultRead/" + name]
        print("%-8s reader: ours %.3g atoms/s, gemmi.read_structure %.3g atoms/s: %.2f x gemmi; "
              "default read (perception included) %.2f x gemmi"
              % (name, ours, atoms[path] / gemmi_seconds, ours * gemmi_seconds / atoms[path],
                 gemmi_seconds / default_seconds))
    ours_peak = peak_megabytes([program, "--benchmark_filter=BM_MMCIFDefaultRead/6c83x1M$",
                                "--benchmark_min_time=0"], env=env)
    gemmi_peak = peak_megabytes(["/usr/bin/python3", "-c",
                                 "import gemmi, sys; gemmi.read_structure(sys.argv[1])", big])
    print("10^6 atoms (%d): peak memory of the default read %.0f MB, of gemmi.read_structure "
          "%.0f MB" % (atoms[big], ours_peak, gemmi_peak))
    mol = Chem.MolFromPDBFile(DATA + "6c83.pdb", removeHs=False, sanitize=False)
    rdkit_rate = mol.GetNumAtoms() / best_seconds(lambda: Chem.MolToPDBBlock(mol))
    ours = rates["BM_PDBWrite/6c83.pdb"]
    print("6c83 PDB write: ours %.3g atoms/s, RDKit MolToPDBBlock %.3g atoms/s: %.1f x"
          % (ours, rdkit_rate, ours / rdkit_rate))
    for kind in ("BM_MMCIFRead/", "BM_MMCIFReadWritePDB/"):
        t1 = atoms[one] / rates[kind + "6c83x1"]
        t20 = atoms[twenty] / rates[kind + "6c83x20"]
        print("%s20 models take %.1f x one model" % (kind, t20 / t1))


def main():
    with tempfile.TemporaryDirectory(prefix="qv_mmcif_bench_") as work:
        compare(work)


if __name__ == "__main__":
    main()
