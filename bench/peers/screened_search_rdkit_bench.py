"""screened_search_bench beside RDKit, in one run, on the same NCI molecules and queries.

Usage: screened_search_rdkit_bench.py BENCH_PROGRAM [REPETITIONS]

Runs BENCH_PROGRAM (build/bench/screened_search_bench), which writes its selective queries and
their hits (QV_SCREENED_QUERY_FILE), then times on the same core (pin the script with taskset:
the program inherits it), all as processor time of the thread:
  - the molecule screen: Chem.PatternFingerprint of each NCI molecule, fastest of three, the
    median over the molecules, beside the program's MoleculeScreen median (fastest of its
    iterations, three or more);
  - the query screen: PatternFingerprint of each selective query, beside QueryScreen;
  - the screened search: rdSubstructLibrary.SubstructLibrary over a MolHolder and a
    PatternHolder, GetMatches of every selective query of the type (its fingerprint included),
    fastest of REPETITIONS, beside ScreenedSearch/<type>/screened (the query screens included);
    and how many queries find the same hits in both.
RDKit reads each query as the program does: SMARTS as written; a SMILES subgraph of type 1 as
atoms of its element, charge, aromaticity and ring membership joined by its bonds' order or
aromaticity; a molfile of type 2 as atoms of its element and charge joined by bonds of the
written order, searched in Kekule forms of the molecules.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import rdSubstructLibrary

RDLogger.DisableLog("rdApp.*")
NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
KEKULE_ORDERS = {Chem.BondType.SINGLE: "-", Chem.BondType.DOUBLE: "=",
                 Chem.BondType.TRIPLE: "#"}


def fastest(runs, work):
    best = None
    for _ in range(runs):
        start = time.thread_time()
        result = work()
        elapsed = time.thread_time() - start
        best = elapsed if best is None or elapsed < best else best
    return best, result


def median_us(items, work):
    """The median over the items of the fastest of three runs of work(item), in microseconds."""
    times = []
    for item in items:
        best = None
        for _ in range(3):
            start = time.thread_time_ns()
            work(item)
            elapsed = time.thread_time_ns() - start
            best = elapsed if best is None or elapsed < best else best
        times.append(best)
    return statistics.median(times) / 1000.0


def query_of(mol, atom_smarts, bond_smarts):
    query = Chem.RWMol()
    for atom in mol.GetAtoms():
        query.AddAtom(Chem.AtomFromSmarts(atom_smarts(atom)))
    for bond in mol.GetBonds():
        query.AddBond(bond.GetBeginAtomIdx(), bond.GetEndAtomIdx(), Chem.BondType.SINGLE)
        query.ReplaceBond(query.GetNumBonds() - 1, Chem.BondFromSmarts(bond_smarts(bond)))
    return query.GetMol()


def subgraph_query(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    return query_of(
        mol,
        lambda a: "[#%d;%s;%s;%+d]" % (a.GetAtomicNum(), "a" if a.GetIsAromatic() else "A",
                                       "R" if a.IsInRing() else "!R", a.GetFormalCharge()),
        lambda b: ":" if b.GetIsAromatic() else KEKULE_ORDERS.get(b.GetBondType(), "~"))


def molfile_query(block):
    mol = Chem.MolFromMolBlock(block, sanitize=False)
    if mol is None:
        return None
    mol.UpdatePropertyCache(strict=False)
    return query_of(mol, lambda a: "[#%d;%+d]" % (a.GetAtomicNum(), a.GetFormalCharge()),
                    lambda b: KEKULE_ORDERS.get(b.GetBondType(), "~"))


def library_of(mols):
    library = rdSubstructLibrary.SubstructLibrary(rdSubstructLibrary.MolHolder(),
                                                  rdSubstructLibrary.PatternHolder())
    for mol in mols:
        library.AddMol(mol)
    return library


def run_program(program, filter_, extra_env=None):
    env = dict(os.environ, **(extra_env or {}))
    out = subprocess.run([program, "--benchmark_filter=" + filter_, "--benchmark_format=json",
                          "--benchmark_min_time=3"],
                         env=env, check=True, capture_output=True, text=True).stdout
    return {entry["name"]: entry for entry in json.loads(out)["benchmarks"]}


def main():
    program = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as scratch:
        query_file = os.path.join(scratch, "queries.tsv")
        ours = run_program(program, "^(MoleculeScreen|QueryScreen|ScreenedSearch/[^/]*/screened"
                           "|ScreenTypeRegistry/creators)", {"QV_SCREENED_QUERY_FILE": query_file})
        first = run_program(program, "^ScreenTypeRegistry/first")
        rows = [line.rstrip("\n").split("\t", 4) for line in open(query_file)]

    mols = [Chem.MolFromSmiles(line.split()[0]) for line in open(NCI)]
    mols = [m for m in mols if m is not None]
    kekule = []
    for mol in mols:
        copy = Chem.Mol(mol)
        Chem.Kekulize(copy, clearAromaticFlags=True)
        kekule.append(copy)
    libraries = {"aromatic": library_of(mols), "kekule": library_of(kekule)}

    fingerprint_us = median_us(mols, Chem.PatternFingerprint)
    print("NCI molecules: %d; machine shared, figures are thread processor time" % len(mols))
    print("registry: creators %.1f ms, first lookup %.1f ms" % (
        ours["ScreenTypeRegistry/creators"]["cpu_time"],
        first["ScreenTypeRegistry/first/iterations:1"]["cpu_time"]))
    print("%-9s %8s %8s %6s | %8s %8s | %6s %9s %9s %6s %s" % (
        "type", "mol_us", "rdkit", "ratio", "query_us", "rdkit", "queries", "ours_ms",
        "rdkit_ms", "ratio", "same hits"))
    for type_ in ("molecule", "mdl", "SMARTS"):
        queries = []  # (query, library, our hits)
        for _, form, _, hits, text in (r for r in rows if r[0] == type_):
            text = text.replace("\\n", "\n")
            if form == "smarts":
                query, library = Chem.MolFromSmarts(text), "aromatic"
            elif form == "smiles":
                query, library = subgraph_query(text), "aromatic"
            else:
                query, library = molfile_query(text), "kekule"
            queries.append((query, library, int(hits)))
        readable = [q for q in queries if q[0] is not None]

        def screened():
            return [len(libraries[library].GetMatches(query, maxResults=len(mols), numThreads=1))
                    for query, library, _ in readable]

        rdkit_time, rdkit_hits = fastest(repetitions, screened)
        same = sum(1 for (_, _, hits), theirs in zip(readable, rdkit_hits) if hits == theirs)
        query_us = median_us([q for q, _, _ in readable], Chem.PatternFingerprint)
        ours_mol = ours["MoleculeScreen/" + type_]["median_us"]
        ours_query = ours["QueryScreen/" + type_]["median_us"]
        ours_search = ours["ScreenedSearch/%s/screened" % type_]["cpu_time"]
        print("%-9s %8.1f %8.1f %5.2fx | %8.1f %8.1f | %6d %9.1f %9.1f %5.2fx %d/%d" % (
            type_, ours_mol, fingerprint_us, fingerprint_us / ours_mol, ours_query, query_us,
            len(queries), ours_search, rdkit_time * 1000, rdkit_time * 1000 / ours_search, same,
            len(queries)))


if __name__ == "__main__":
    main()
