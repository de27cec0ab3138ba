"""Structure reads of one or more builds against gemmi.read_structure, in one run.

Usage: /usr/bin/python3 bench/peers/structure_reads_peer.py [--core N] [--rounds R]
           [--sd] [--only NAME,...] LABEL=BUILD_DIR [LABEL=BUILD_DIR...]

Writes 6c83 repeated as chains to 10^6 atoms (PDB) and, through gemmi, as mmCIF (10^6 atoms,
its chains repeated and shifted), converts rdkit-data's aurka protein and 6c83 to mmCIF, then
times, warm and read from disk: the PDB reader alone and the stream's default read (perception
included) of each PDB file (bench/pdb_default_read_bench), and the default read of each mmCIF
file (bench/mmcif_reader_bench), against gemmi.read_structure of the same file. File by file,
each build's program and then gemmi's loop run in turn, round after round (R rounds, 5 unless
given), pinned to one core (12 unless given); times are processor time, which another process
on the core does not inflate. Each ratio (gemmi's time over ours: above 1 means faster than
gemmi) is the median of the rounds' ratios, printed with its range. Then the peak resident memory of the
10^6-atom PDB default read in a fresh process of each build, and of gemmi's read of that file,
medians of the rounds. With --sd, also the SD reads of bench/sd_reader_bench (records per
second; no peer), to set the builds against each other.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdb_reader_peer import repeated  # noqa: E402

DATA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/"


def google_benchmark(program, pattern, env=None):
    """Median processor time in seconds of each benchmark matching pattern, by run name."""
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_min_warmup_time=0.01", "--benchmark_min_time=0.2",
                          "--benchmark_filter=" + pattern,
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, **(env or {}))).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("aggregate_name") == "median":
            scale = {"ms": 1e3, "us": 1e6, "ns": 1e9, "s": 1.0}[bench["time_unit"]]
            times[bench["run_name"]] = bench["cpu_time"] / scale
    return times


def gemmi_warm(path):
    """Median of three means of processor time per read, after an untimed read."""
    import gemmi
    gemmi.read_structure(path)
    means = []
    for _ in range(3):
        count, start = 0, time.process_time()
        while True:
            gemmi.read_structure(path)
            count += 1
            elapsed = time.process_time() - start
            if elapsed > 0.3 or count >= 1000:
                break
        means.append(elapsed / count)
    return statistics.median(means)


def peak_megabytes(command, env=None):
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(run.stderr.strip().splitlines()[-1]) / 1024.0


def summary(values):
    if len(values) == 1:
        return "%6.2fx" % values[0]
    return "%6.2fx (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def million_cif(source, target, atoms=10 ** 6):
    import gemmi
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


def compare(work):
    """The whole run, its files made in the folder work."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--core", type=int, default=12)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sd", action="store_true")
    parser.add_argument("--only", help="comma-separated file names to time (all unless given)")
    parser.add_argument("builds", nargs="+", help="LABEL=BUILD_DIR")
    args = parser.parse_args()
    builds = [tuple(b.split("=", 1)) for b in args.builds]
    os.sched_setaffinity(0, {args.core})  # the programs started below inherit it
    pdb = {"aurka": DATA + "aurka_protein_2c6e.pdb", "6c83": DATA + "6c83.pdb",
           "6c83x1000000": os.path.join(work, "6c83x1000000.pdb")}
    with open(pdb["6c83x1000000"], "w") as out:
        out.write(repeated(DATA + "6c83.pdb", 1000000))
    cif = {name: os.path.join(work, name + ".cif") for name in ("aurka_cif", "6c83_cif",
                                                                "6c83x1M_cif")}
    subprocess.run(["gemmi", "convert", pdb["aurka"], cif["aurka_cif"]], check=True)
    subprocess.run(["gemmi", "convert", pdb["6c83"], cif["6c83_cif"]], check=True)
    million_cif(pdb["6c83"], cif["6c83x1M_cif"])
    # The benchmark programs name their files by stem; the built-in PDB files come first.
    big = pdb["6c83x1000000"]
    pdb_env = {"QV_PDB_FILES": big}
    cif_env = {"QV_MMCIF_FILES": ":".join(cif.values())}
    stem = {"aurka": "aurka_protein_2c6e", "6c83": "6c83", "6c83x1000000": "6c83x1000000"}
    rows = [("pdb", "reader", n) for n in pdb] + [("pdb", "default", n) for n in pdb] + \
           [("cif", "default", n) for n in cif]
    ours = {(label, row): [] for label, _ in builds for row in rows}
    ratios = {(label, row): [] for label, _ in builds for row in rows}
    gemmi_times = {name: [] for name in list(pdb) + list(cif)}
    sd = {label: [] for label, _ in builds}
    peaks = {label: [] for label, _ in builds}
    gemmi_peaks = []
    if args.only:
        chosen = set(args.only.split(","))
        pdb = {name: path for name, path in pdb.items() if name in chosen}
        cif = {name: path for name, path in cif.items() if name in chosen}
        rows = [row for row in rows if row[2] in chosen]
    pdb_pattern = {name: "BM_PDB(Reader|DefaultRead)/%s$" % stem[name] for name in pdb}
    cif_pattern = {name: "BM_MMCIFDefaultRead/%s$" % name for name in cif}
    for round_number in range(args.rounds):
        # File by file, each build and then gemmi, the builds' order turned every round: a
        # shared machine's speed drifts within minutes.
        order = builds if round_number % 2 == 0 else builds[::-1]
        round_times = {label: {} for label, _ in builds}
        g = {}
        for name in list(pdb) + list(cif):
            for label, build in order:
                if name in pdb:
                    round_times[label].update(google_benchmark(
                        os.path.join(build, "bench", "pdb_default_read_bench"), pdb_pattern[name],
                        pdb_env))
                else:
                    round_times[label].update(google_benchmark(
                        os.path.join(build, "bench", "mmcif_reader_bench"), cif_pattern[name],
                        cif_env))
            g[name] = gemmi_warm(pdb[name] if name in pdb else cif[name])
        if args.sd:
            for label, build in order:
                sd[label].append(google_benchmark(os.path.join(build, "bench", "sd_reader_bench"),
                                                  "BM_ReadSd"))
        for name, t in g.items():
            gemmi_times[name].append(t)
        for label, _ in builds:
            for row in rows:
                kind, mode, name = row
                key = ("BM_PDBReader/" if mode == "reader" else "BM_PDBDefaultRead/") + \
                    stem[name] if kind == "pdb" else "BM_MMCIFDefaultRead/" + name
                t = round_times[label][key]
                ours[(label, row)].append(t)
                ratios[(label, row)].append(g[name] / t)
        # Peaks of the first read, each in a fresh process started through /usr/bin/time: a
        # child forked from this process would start its count from this process's size.
        for label, build in builds:
            out = subprocess.run(["/usr/bin/time", "-f", "%M",
                                  os.path.join(build, "bench", "pdb_default_read_bench"),
                                  "--benchmark_format=json"], check=True, capture_output=True,
                                 text=True, env=dict(os.environ, QV_PDB_FIRST_READ="default:" +
                                                     big)).stdout
            peaks[label].append(json.loads(out)["benchmarks"][0]["peak_MB"])
        gemmi_peaks.append(peak_megabytes(
            ["/usr/bin/python3", "-c", "import gemmi, sys; gemmi.read_structure(sys.argv[1])",
             big]))
    print("pinned to core %d, %d rounds; ratio = gemmi's time / ours (above 1: faster than"
          " gemmi), the median of the rounds' (their range)" % (args.core, args.rounds))
    print("%-4s %-7s %-13s %10s | %s" % ("kind", "read", "file", "gemmi",
                                        " | ".join("%-30s" % label for label, _ in builds)))
    for row in rows:
        kind, mode, name = row
        cells = ["%8.2fms %-20s" % (statistics.median(ours[(label, row)]) * 1e3,
                                    summary(ratios[(label, row)])) for label, _ in builds]
        print("%-4s %-7s %-13s %8.2fms | %s" % (kind, mode, name,
                                              statistics.median(gemmi_times[name]) * 1e3,
                                              " | ".join(cells)))
    print("peak MB of the 10^6-atom PDB default read, fresh process: gemmi %.0f; %s" % (
        statistics.median(gemmi_peaks),
        "; ".join("%s %.0f" % (label, statistics.median(peaks[label])) for label, _ in builds)))
    if args.sd:
        for name in sd[builds[0][0]][0]:
            print("%-28s %s" % (name, "; ".join(
                "%s %.2fms" % (label, statistics.median(r[name] for r in sd[label]) * 1e3)
                for label, _ in builds)))


def main():
    with tempfile.TemporaryDirectory(prefix="qv_structure_reads_") as work:
        compare(work)


if __name__ == "__main__":
    main()
