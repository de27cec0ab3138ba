"""The property row against RDKit's Python calls for the same quantities, on the NCI 5K set of
rdkit-data, in one run. Crippen's MolLogP stands in for XLogP, which RDKit does not have.

Usage: /usr/bin/python3 bench/peers/property_source_rdkit_bench.py BUILD_DIR/bench/property_source_bench
Runs the Google Benchmark program, times the RDKit calls over the same molecules (parsing
excluded on both sides), and prints molecules per second for both, their ratio and the time
per molecule; then our chain rows, to show how their cost grows with length.
"""
import json
import subprocess
import sys
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import Crippen
from rdkit.Chem import rdMolDescriptors as rd

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def row(mol):
    mass = rd.CalcExactMolWt(mol)
    total = Chem.AddHs(mol).GetNumAtoms()
    return (mass, mass / total if total else 0.0, mol.GetNumHeavyAtoms(), total,
            rd.CalcTPSA(mol, includeSandP=True), rd.CalcNumLipinskiHBD(mol), rd.CalcNumHBA(mol),
            Crippen.MolLogP(mol), rd.CalcFractionCSP3(mol), rd.CalcNumAromaticRings(mol),
            rd.CalcNumRotatableBonds(mol))


def logp(mol):
    Crippen.MolLogP(mol)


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


def our_results(program):
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=3"],
                         check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]
        if name not in best or b["real_time"] < best[name]["real_time"]:
            best[name] = b
    return best


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI) as source:
        mols = [Chem.MolFromSmiles(line.split()[0]) for line in source if line.split()]
    mols = [m for m in mols if m is not None]
    ours = our_results(sys.argv[1])
    print("%-22s %12s %12s %7s %10s" % ("calculation", "ours mol/s", "RDKit mol/s", "ratio",
                                         "ours us/mol"))
    for name, call in (("BM_PropertyRow", row), ("BM_XLogP", logp)):
        rate = ours[name]["items_per_second"]
        theirs = rdkit_rate(mols, call)
        print("%-22s %12.0f %12.0f %7.1f %10.1f" % (name, rate, theirs, rate / theirs, 1e6 / rate))
    print()
    for name in sorted(ours):
        if "Chain" in name or "Glycol" in name:
            print("%-42s %10.3f ms" % (name, ours[name]["real_time"]))


if __name__ == "__main__":
    main()
