"""The shared property calculators against RDKit's Python calls for the same values, on the
NCI 5K set of rdkit-data, in one run.

Usage: /usr/bin/python3 bench/peers/property_calculators_rdkit_bench.py BUILD_DIR/bench/property_calculators_bench
Runs the Google Benchmark program, times the RDKit calls over the same molecules (parsing
excluded on both sides), and prints molecules per second for both and their ratio.
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import Crippen, EState, rdMolDescriptors, rdPartialCharges

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def gasteiger(mol):
    rdPartialCharges.ComputeGasteigerCharges(mol, 12)


def crippen_contributions(mol):
    rdMolDescriptors._CalcCrippenContribs(mol)


def crippen_totals(mol):
    Crippen.MolLogP(mol)
    Crippen.MolMR(mol)


def estate(mol):
    EState.EStateIndices(mol, force=True)


def labute(mol):
    rdMolDescriptors._CalcLabuteASAContribs(mol, force=True)


def bcut(mol):
    try:
        rdMolDescriptors.BCUT2D(mol)
    except (ValueError, RuntimeError):
        pass


def everything(mol):
    bcut(mol)
    estate(mol)
    labute(mol)
    crippen_totals(mol)


CASES = [("BM_Gasteiger", gasteiger), ("BM_CrippenContributions", crippen_contributions),
         ("BM_CrippenTotals", crippen_totals), ("BM_EState", estate), ("BM_Labute", labute),
         ("BM_BCUT2D", bcut), ("BM_AllThroughOneContext", everything)]


def rdkit_rate(mols, call, rounds=3):
    best = float("inf")
    for _ in range(rounds):
        # Fresh copies so that no property RDKit caches on a molecule is reused.
        copies = [Chem.Mol(m) for m in mols]
        start = time.perf_counter()
        for mol in copies:
            call(mol)
        best = min(best, time.perf_counter() - start)
    return len(mols) / best


def our_rates(program):
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=3"],
                         check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            rates[b["run_name"]] = max(rates.get(b["run_name"], 0), b["items_per_second"])
    return rates


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI) as source:
        mols = [Chem.MolFromSmiles(line.split()[0]) for line in source if line.split()]
    mols = [m for m in mols if m is not None]
    ours = our_rates(sys.argv[1])
    print("%-26s %14s %14s %8s" % ("calculator", "ours mol/s", "RDKit mol/s", "ratio"))
    for name, call in CASES:
        theirs = rdkit_rate(mols, call)
        print("%-26s %14.0f %14.0f %8.1f" % (name, ours[name], theirs, ours[name] / theirs))


if __name__ == "__main__":
    main()
