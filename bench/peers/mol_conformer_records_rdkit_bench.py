"""Multi-conformer record speed and size against RDKit's binary molecule form.

Usage: python3 bench/peers/mol_conformer_records_rdkit_bench.py BUILD_DIR/bench/mol_conformer_records_bench
Makes 20 ETKDG conformers of each of the first 200 NCI molecules that embed, writes them as an
SD file for our program (QV_CONFORMER_SDF), times Chem.Mol.ToBinary() and Chem.Mol(bytes) over
the same molecules with their conformers in the same run, and prints molecules per second,
bytes per molecule (plain, and each molecule's bytes through zstd -3) and the ratios.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
MOLS, CONFS = 200, 20


def best_rate(count, work, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return count / best


def conformer_molecules():
    mols = []
    with open(NCI) as lines:
        for number, line in enumerate(lines):
            if len(mols) == MOLS:
                break
            fields = line.split()
            mol = Chem.MolFromSmiles(fields[0]) if fields else None
            if mol is None or mol.GetNumAtoms() > 60:
                continue
            mol = Chem.AddHs(mol)
            params = AllChem.ETKDGv3()
            params.randomSeed = 42 + number
            params.numThreads = 2
            if len(AllChem.EmbedMultipleConfs(mol, CONFS, params)) == CONFS:
                mol.SetProp("_Name", "nci%d" % number)
                mols.append(mol)
    return mols


def zstd_size(data):
    return len(subprocess.run(["zstd", "-q", "-3", "-c"], input=data, check=True,
                              capture_output=True).stdout)


def main():
    RDLogger.DisableLog("rdApp.*")
    mols = conformer_molecules()
    with tempfile.TemporaryDirectory() as folder:
        sdf = os.path.join(folder, "confs.sdf")
        writer = Chem.SDWriter(sdf)
        for mol in mols:
            for conf in mol.GetConformers():
                mol.SetProp("_Name", "%s|%d" % (mol.GetProp("_Name").split("|")[0], conf.GetId()))
                writer.write(mol, confId=conf.GetId())
        writer.close()
        out = subprocess.run([sys.argv[1], "--benchmark_filter=ConformerRecords",
                              "--benchmark_format=json", "--benchmark_repetitions=3"],
                             check=True, capture_output=True, text=True,
                             env=dict(os.environ, QV_CONFORMER_SDF=sdf)).stdout
    ours, sizes = {}, {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("run_type") == "iteration":
            name = run["name"]
            ours[name] = max(ours.get(name, 0.0), run["items_per_second"])
            if "bytes_per_molecule" in run:
                sizes[name] = run["bytes_per_molecule"]
    blobs = [m.ToBinary() for m in mols]
    write = best_rate(len(mols), lambda: [m.ToBinary() for m in mols])
    read = best_rate(len(blobs), lambda: [Chem.Mol(b) for b in blobs])
    plain = sum(map(len, blobs)) / len(blobs)
    packed = sum(zstd_size(b) for b in blobs) / len(blobs)
    print("molecules: %d x %d conformers, %.1f atoms on average" %
          (len(mols), CONFS, sum(m.GetNumAtoms() for m in mols) / len(mols)))
    print("bytes per molecule: RDKit %.0f (zstd %.0f), ours plain %.0f, ours zstd %.0f" %
          (plain, packed, sizes.get("BM_WriteConformerRecords/0", 0),
           sizes.get("BM_WriteConformerRecords/1", 0)))
    print("RDKit ToBinary:   %10.0f molecules/s" % write)
    print("RDKit Chem.Mol:   %10.0f molecules/s" % read)
    for name, rate in sorted(ours.items()):
        base = write if "Write" in name else read
        print("%-32s %10.0f molecules/s  %.2fx RDKit" % (name, rate, rate / base))


if __name__ == "__main__":
    main()
