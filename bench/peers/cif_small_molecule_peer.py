"""Small-molecule CIF reading against Open Babel, and its cost on large supercells, in one run.

Usage: /usr/bin/python3 bench/peers/cif_small_molecule_peer.py BUILD_DIR/bench/cif_small_molecule_bench
Writes Open Babel's CIF of rdkit-data's 6c83 (B alternate locations removed), its supercells
of about 10,000 and 100,000 sites (the cell repeated along a, sites copied per repeat) and an
egfr.sdf molecule wrapped into an oblique P1 cell, and two-site blocks with 10,000 and 100,000
symmetry operators; runs the Google Benchmark program on them
and times `obabel -icif FILE -onul` on the same files less obabel's start-up. Prints sites per
second, the ratio, the cost per site of the supercells and the cost of ten times the operators
through the stream's read and write.
"""
import os
import subprocess
import sys
import tempfile
import time

from bench_runs import benchmark_rates

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "..", "..", "tests", "chem", "structure", "cif_small_molecule_peers.py")
DATA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/"


def supercell(source, target, copies):
    lines = open(source).read().splitlines()
    out, sites, in_sites = [], [], False
    for line in lines:
        if line.startswith("_cell_length_a"):
            out.append("_cell_length_a %g" % (float(line.split()[1]) * copies))
            continue
        parts = line.split()
        if in_sites and len(parts) == 6:
            sites.append(parts)
            continue
        in_sites = in_sites or line.strip() == "_atom_site_occupancy"
        out.append(line)
    for copy in range(copies):
        for label, symbol, x, y, z, occ in sites:
            out.append("%s_%d %s %.6f %s %s %s" % (label, copy, symbol,
                                                  (float(x) + copy) / copies, y, z, occ))
    open(target, "w").write("\n".join(out) + "\n")


def operators(target, count):
    with open(target, "w") as out:
        out.write("data_ops\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                  "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                  "loop_\n_symmetry_equiv_pos_as_xyz\n")
        out.writelines("'x+%d,y,z'\n" % i for i in range(count))
        out.write("loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                  "_atom_site_fract_z\nC1 0.1 0.1 0.1\nO1 0.1 0.1 0.22\n")


def obabel_seconds(path, rounds=3):
    def run(p):
        start = time.perf_counter()
        subprocess.run(["obabel", "-icif", p, "-onul"], capture_output=True, check=True)
        return time.perf_counter() - start
    empty = os.path.join(os.path.dirname(path), "empty.cif")
    open(empty, "w").write("data_e\n")
    base = min(run(empty) for _ in range(rounds))
    return min(run(path) for _ in range(rounds)) - base


def compare(work):
    """The whole run, its files made in the folder work."""
    program = sys.argv[1]
    one = os.path.join(work, "6c83.cif")
    subprocess.run(["/usr/bin/python3", PEERS, "obabel", DATA + "6c83.pdb", one],
                   check=True, capture_output=True)
    files = [one]
    for copies, name in ((2, "6c83x2"), (20, "6c83x20")):
        path = os.path.join(work, name + ".cif")
        supercell(one, path, copies)
        files.append(path)
    subprocess.run(["/usr/bin/python3", PEERS, "wrap",
                    "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf", "1", "1", work],
                   check=True, capture_output=True)
    files.append(os.path.join(work, "0.cif"))
    symops = []
    for count in (10000, 100000):
        symops.append(os.path.join(work, "ops%d.cif" % count))
        operators(symops[-1], count)
    rates = benchmark_rates(program,
                            env=dict(os.environ, QV_SMCIF_FILES=":".join(files + symops)),
                            repetitions=3)
    per_site = {}
    for path in files:
        name = os.path.splitext(os.path.basename(path))[0]
        sites = sum(1 for l in open(path) if len(l.split()) in (6, 8) and l.split()[1].isalpha())
        ours = rates.get("BM_SmallMoleculeCIFRead/" + name, 0.0)
        theirs = sites / obabel_seconds(path)
        per_site[name] = 1.0 / ours if ours else float("nan")
        print("%-8s %7d sites: ours %.3g sites/s, obabel %.3g sites/s: %.1f x; writing %.3g sites/s"
              % (name, sites, ours, theirs, ours / theirs,
                 rates.get("BM_SmallMoleculeCIFWrite/" + name, 0.0)))
    print("cost per site, 10x the sites (6c83x20 over 6c83x2): %.2f"
          % (per_site["6c83x20"] / per_site["6c83x2"]))
    stream = "BM_SmallMoleculeCIFStream/"
    print("stream read and write, 10x the symmetry operators (100,000 over 10,000): %.1f x the time"
          % (rates[stream + "ops10000"] / rates[stream + "ops100000"]))


def main():
    with tempfile.TemporaryDirectory(prefix="qv_smcif_bench_") as work:
        compare(work)


if __name__ == "__main__":
    main()
