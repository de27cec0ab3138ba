"""The RDKit-compatible row against RDKit 2022.09's functions for the same columns, on the NCI
5K set of rdkit-data, in one run.

Usage: /usr/bin/python3 bench/peers/rdkit_descriptors_rdkit_bench.py BUILD_DIR/bench/rdkit_descriptors_bench
Runs the Google Benchmark program, times the RDKit calls over the same molecules (parsing
excluded on both sides), and prints molecules per second for both and their ratio, then the
batch's speed-up over one thread and the polyethylene glycol scaling.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy

numpy.float = float  # GraphDescriptors.Ipc still uses the alias removed from numpy 1.24

from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import QED, Descriptors, rdMolDescriptors  # noqa: E402

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
AURKA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/aurka_protein_2c6e.pdb"
DESC = dict(Descriptors._descList)


def calls(names):
    functions = [DESC[n] for n in names]

    def run(mol):
        for function in functions:
            try:
                function(mol)
            except Exception:  # noqa: BLE001 - a raising function costs its time too
                pass
    return run


CONNECTIVITY = [n for n in DESC if n.startswith(("Chi", "Kappa"))] + [
    "HallKierAlpha", "BertzCT", "BalabanJ", "Ipc"]
CASES = [
    ("BM_RDKitRow", "208 _descList functions", calls(list(DESC))),
    ("BM_Qed", "QED.qed", QED.qed),
    ("BM_RDKitGroup/8", "85 fr_ functions", calls([n for n in DESC if n.startswith("fr_")])),
    ("BM_RDKitGroup/2", "connectivity functions", calls(CONNECTIVITY)),
    ("BM_RDKitGroup/9", "BCUT2D", calls([n for n in DESC if n.startswith("BCUT2D")])),
    ("BM_RDKitGroup/7", "VSA functions", calls([n for n in DESC if "VSA" in n])),
]


def rdkit_rate(mols, call, rounds=2):
    best = float("inf")
    for _ in range(rounds):
        # Fresh copies so that no property RDKit caches on a molecule is reused.
        copies = [Chem.Mol(m) for m in mols]
        start = time.perf_counter()
        for mol in copies:
            call(mol)
        best = min(best, time.perf_counter() - start)
    return len(mols) / best


def write_aurka_smiles(folder):
    """The protein as SMILES for the benchmark program, which reads no PDB files."""
    mol = Chem.MolFromPDBFile(AURKA) if os.path.exists(AURKA) else None
    if mol is None:
        return None
    path = os.path.join(folder, "aurka.smi")
    with open(path, "w") as out:
        out.write(Chem.MolToSmiles(mol) + "\n")
    return path


def our_rates(program):
    env = dict(os.environ)
    with tempfile.TemporaryDirectory() as folder:
        aurka = write_aurka_smiles(folder)
        if aurka:
            env["QV_AURKA_SMILES"] = aurka
        out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=2"],
                             check=True, capture_output=True, text=True, env=env).stdout
    rates, times = {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].replace("/real_time", "")
        if "items_per_second" in b:
            rates[name] = max(rates.get(name, 0), b["items_per_second"])
        times[name] = min(times.get(name, float("inf")), b["real_time"])
    return rates, times


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI) as source:
        mols = [Chem.MolFromSmiles(line.split()[0]) for line in source if line.split()]
    mols = [m for m in mols if m is not None]
    ours, times = our_rates(sys.argv[1])
    print("%-18s %-26s %12s %12s %7s" % ("ours", "RDKit", "ours mol/s", "RDKit mol/s", "ratio"))
    for name, label, call in CASES:
        theirs = rdkit_rate(mols, call)
        print("%-18s %-26s %12.0f %12.0f %7.1f" % (name, label, ours[name], theirs,
                                                   ours[name] / theirs))
    print("batch on every hardware thread / one thread: %.1f" %
          (ours["BM_RDKitBatch"] / ours["BM_RDKitRow"]))
    small, large = times["BM_PolyethyleneGlycolRow/333"], times["BM_PolyethyleneGlycolRow/3333"]
    for name in ("BM_LargeDrugLikeRow", "BM_AurkaProteinRow"):
        if name in times:
            print("%s: %.0f ms per row" % (name, times[name]))
    print("PEG 1,000 heavy atoms %.1f ms, 10,000 heavy atoms %.1f ms: %.1fx for 10x" %
          (small, large, large / small))


if __name__ == "__main__":
    main()
