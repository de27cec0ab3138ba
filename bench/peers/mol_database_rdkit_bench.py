"""Random reads of the molecule database against RDKit's SDMolSupplier[i].

Usage: /usr/bin/python3 bench/peers/mol_database_rdkit_bench.py BUILD_DIR/bench/mol_database_bench [--cpu N]
With --cpu N, RDKit and every one-thread benchmark run pinned to CPU N (steadier figures on a
loaded machine); the eight-thread benchmark runs unpinned.
Writes rdkit-data's NCI molecules (first_5K.smi, with 2D coordinates) as an SD file with
RDKit's SDWriter and a random order of its records, runs the Google Benchmark program on them,
then reads the records with SDMolSupplier[i] in the same order (after the supplier has
indexed the file) in the same run, each side its best of three. Prints records per second, real
and CPU time, and the ratios.
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def write_inputs(folder):
    sdf = os.path.join(folder, "nci.sdf")
    writer = Chem.SDWriter(sdf)
    with open(NCI) as lines:
        for number, line in enumerate(lines):
            fields = line.split()
            if not fields:
                continue
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None:
                continue
            AllChem.Compute2DCoords(mol)
            mol.SetProp("_Name", fields[1] if len(fields) > 1 else "nci%d" % number)
            writer.write(mol)
    writer.close()
    count = len(Chem.SDMolSupplier(sdf))
    order = list(range(count))
    random.Random(20261216).shuffle(order)
    order_file = os.path.join(folder, "nci.order")
    with open(order_file, "w") as out:
        out.write("\n".join(str(i) for i in order))
    return sdf, order_file, order


def rdkit_rate(sdf, order, rounds=3):
    supplier = Chem.SDMolSupplier(sdf)
    len(supplier)  # the supplier indexes the whole file first
    best_real, best_cpu = float("inf"), float("inf")
    for _ in range(rounds):
        real, cpu = time.perf_counter(), time.process_time()
        atoms = 0
        for i in order:
            mol = supplier[i]
            if mol is not None:
                atoms += mol.GetNumAtoms()
        best_real = min(best_real, time.perf_counter() - real)
        best_cpu = min(best_cpu, time.process_time() - cpu)
    return len(order) / best_real, len(order) / best_cpu


def main():
    cpu_pin = int(sys.argv[sys.argv.index("--cpu") + 1]) if "--cpu" in sys.argv else None
    RDLogger.DisableLog("rdApp.*")
    folder = tempfile.mkdtemp()
    try:
        sdf, order_file, order = write_inputs(folder)
        env = dict(os.environ, QV_NCI_SDF=sdf, QV_NCI_ORDER=order_file)

        def bench(cpus=None, pattern=None):
            # Three repetitions, the best kept: as for RDKit, the best of three rounds.
            args = [sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=3"]
            if pattern:
                args.append("--benchmark_filter=" + pattern)
            pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
            out = subprocess.run(args, check=True, capture_output=True, text=True, env=env,
                                 preexec_fn=pin).stdout
            best = {}
            for run in json.loads(out)["benchmarks"]:
                if run.get("run_type", "iteration") != "iteration":
                    continue
                kept = best.setdefault(run["name"], dict(run))
                kept["items_per_second"] = max(kept["items_per_second"], run["items_per_second"])
                kept["cpu_time"] = min(kept["cpu_time"], run["cpu_time"])
            return best

        if cpu_pin is None:
            runs = bench()
            real, cpu = rdkit_rate(sdf, order)
        else:
            runs = bench({cpu_pin}, "-threads:8")
            runs.update(bench(None, "threads:8"))
            everywhere = os.sched_getaffinity(0)
            os.sched_setaffinity(0, {cpu_pin})
            real, cpu = rdkit_rate(sdf, order)
            os.sched_setaffinity(0, everywhere)
    finally:
        for name in os.listdir(folder):
            os.unlink(os.path.join(folder, name))
        os.rmdir(folder)

    def rate(run):
        return run["items_per_second"]

    def cpu_rate(run):
        # Google Benchmark's CPU time is per iteration of one thread (one pass over the order).
        return len(order) / (run["cpu_time"] / 1e3)

    one = runs["BM_DatabaseRandomGetMolecule/real_time/threads:1"]
    eight = runs["BM_DatabaseRandomGetMolecule/real_time/threads:8"]
    large = runs["BM_DatabaseLargeGetMolecule/iterations:3"]
    print("records %d, RDKit SDMolSupplier[i]: %8.0f records/s real, %8.0f per CPU second"
          % (len(order), real, cpu))
    print("database, 1 thread:  %8.0f records/s real (%5.2f x RDKit), %8.0f per CPU second (%5.2f x)"
          % (rate(one), rate(one) / real, cpu_rate(one), cpu_rate(one) / cpu))
    print("database, 8 threads: %8.0f records/s real (%5.2f x one thread), %8.0f per CPU second"
          % (rate(eight), rate(eight) / rate(one), cpu_rate(eight)))
    sequential = runs["BM_SequentialSdRead"]
    print("sequential SD read:  %8.0f records/s real, %8.0f per CPU second "
          "(a random read costs %4.2f x a sequential one in CPU time)"
          % (rate(sequential), cpu_rate(sequential), cpu_rate(sequential) / cpu_rate(one)))
    print("index of %d records: %8.0f records/s real (%5.2f x the small index), "
          "%8.0f per CPU second (%5.2f x)"
          % (large["records"], rate(large), rate(large) / rate(one), cpu_rate(large),
             cpu_rate(large) / cpu_rate(one)))
    print("index building: %8.0f records/s" % rate(runs["BM_DatabaseOpen"]))


if __name__ == "__main__":
    main()
