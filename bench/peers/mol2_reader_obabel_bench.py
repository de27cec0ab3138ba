"""MOL2 reading speed of the molecule stream against obabel on the same files.

Usage: /usr/bin/python3 bench/peers/mol2_reader_obabel_bench.py BUILD_DIR/bench/mol2_reader_bench
Converts two SD files of rdkit-data to MOL2 with obabel, runs the Google Benchmark program on
them, times `obabel -imol2 FILE -onul` (reading only) on the same files in the same run, and
prints molecules per second for both and their ratio. obabel reads the file repeated ten
times, so that its start-up (loading its plugins, measured on a file of one molecule and taken
off) weighs little against the reading.
"""
import os
import subprocess
import sys
import tempfile
import time

from bench_runs import benchmark_rates

SOURCES = ["/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf",
           "/usr/share/RDKit/Data/NCI/first_200.props.sdf"]


def obabel_seconds(path, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run(["obabel", "-imol2", path, "-onul"], check=True, capture_output=True)
        best = min(best, time.perf_counter() - start)
    return best


def obabel_rate(path, count, copies=10):
    with open(path) as text:
        whole = text.read()
    records = whole.split("@<TRIPOS>MOLECULE")
    first = path + ".first"
    with open(first, "w") as out:
        out.write(records[0] + "@<TRIPOS>MOLECULE" + records[1])
    repeated = path + ".repeated"
    with open(repeated, "w") as out:
        out.write(whole * copies)
    startup = obabel_seconds(first)
    return (count * copies - 1) / (obabel_seconds(repeated) - startup)


def main():
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for source in SOURCES:
            target = os.path.join(folder, os.path.basename(source).split(".")[0] + ".mol2")
            subprocess.run(["obabel", source, "-omol2", "-O", target], check=True,
                           capture_output=True)
            files.append(target)
        rates = benchmark_rates(sys.argv[1], env=dict(os.environ, QV_MOL2_FILES=":".join(files)))
        for path in files:
            name = os.path.basename(path)[:-5]
            with open(path) as text:
                count = text.read().count("@<TRIPOS>MOLECULE")
            theirs = obabel_rate(path, count)
            mine = rates["BM_ReadMol2/" + name]
            print("%-12s this reader %9.0f mol/s   obabel %9.0f mol/s   ratio %6.2f" %
                  (name, mine, theirs, mine / theirs))


if __name__ == "__main__":
    main()
