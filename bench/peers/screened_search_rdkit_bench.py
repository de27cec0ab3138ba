"""screened_search_bench beside RDKit, in one run, on the same NCI molecules and queries.

Usage: screened_search_rdkit_bench.py BENCH_PROGRAM [REPETITIONS] [ROUNDS]

Runs BENCH_PROGRAM (build/bench/screened_search_bench), which writes its selective queries and
their hits (QV_SCREENED_QUERY_FILE), then times on the same core (pin the script with taskset:
the program inherits it), all as processor time of the thread:
  - the molecule screen: Chem.PatternFingerprint of each NCI molecule, fastest of three, the
    median over the molecules, beside the program's MoleculeScreen median, timed the same
    way (each molecule's fastest of three back-to-back screens, over three or more passes);
    in ROUNDS rounds (3) of ours then RDKit, so that a slow spell of the machine falls on both
    sides of a round; each round gives a ratio, and the table shows the median of the rounds
    (the rounds themselves are printed below it); and whole passes over the molecules, one
    PatternFingerprint per molecule per pass (the median of five passes) beside the program's
    MoleculeScreenPass, one screen per molecule per pass, in the same rounds;
  - the query screen: PatternFingerprint of each selective query, beside QueryScreen;
  - the screened search: rdSubstructLibrary.SubstructLibrary over a MolHolder and a
    PatternHolder, GetMatches of every selective query of the type (its fingerprint included),
    fastest of REPETITIONS, beside ScreenedSearch/<type>/screened (the query screens included);
    and how many queries find the same molecules (by NCI line) in both.
RDKit reads each query as the program does: SMARTS as written, but for "R" n, which counts ring
bonds in this toolkit (as "x" n does in both) and SSSR rings in RDKit, so RDKit is given "x" n;
a SMILES subgraph of type 1 as atoms of its element, charge, aromaticity and ring membership
joined by its bonds' order or aromaticity; a molfile of type 2 as atoms of its element and
charge joined by bonds of the written order, searched in the molecules with the bond orders
written in the file (rdkit-data's NCI SMILES are all Kekule), as the program searches them.
Every query whose hits differ is put down to one of the known differences between the two
toolkits, tested molecule by molecule, and each kind is listed with its count and an example;
a difference none of them explains is listed as unexplained.
"""
import json
import os
import re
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


def pass_ms(items, work, passes=5):
    """The median over passes of one call of work per item, in milliseconds."""
    times = []
    for _ in range(passes):
        start = time.thread_time_ns()
        for item in items:
            work(item)
        times.append(time.thread_time_ns() - start)
    return statistics.median(times) / 1e6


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


# "R" n inside a bracket atom (element symbols starting with R go on with a lower-case letter).
RING_BOND_COUNT = re.compile(r"R(?=[0-9])")


def rdkit_smarts(text):
    """The SMARTS that RDKit reads as this toolkit reads text: "R" n as "x" n."""
    out, depth = [], 0
    for k, c in enumerate(text):
        depth += c == "["
        depth -= c == "]"
        out.append("x" if depth > 0 and RING_BOND_COUNT.match(text, k) else c)
    return "".join(out)


def written_kekule(smiles):
    """The molecule with the bond orders as written: sanitized without aromaticity."""
    mol = Chem.MolFromSmiles(smiles, sanitize=False)
    if mol is None:
        return None
    Chem.SanitizeMol(mol, Chem.SANITIZE_ALL ^ Chem.SANITIZE_SETAROMATICITY)
    return mol


def unsanitized(smiles, cleanup):
    """The molecule as written, with ring information and (with cleanup) RDKit's clean-up of
    hypervalent groups, without aromaticity or valence checks."""
    mol = Chem.MolFromSmiles(smiles, sanitize=False)
    if mol is None:
        return None
    mol.UpdatePropertyCache(strict=False)
    flags = Chem.SANITIZE_SYMMRINGS | Chem.SANITIZE_FINDRADICALS
    if cleanup:
        flags |= Chem.SANITIZE_CLEANUP
    Chem.SanitizeMol(mol, flags, catchErrors=True)
    return mol


# The known differences, tried in this order on each molecule found by one toolkit only.
DIFFERENCE_KINDS = {
    "refused": "RDKit refuses to read the molecule (valence check); ours reads and searches it",
    "cleanup": "RDKit's clean-up rewrites a hypervalent group on reading (OCl(=O)(=O)=O as "
               "[O-][Cl+3]([O-])([O-])O); ours keeps the bonds as written",
    "aromaticity": "the aromaticity models differ on the molecule (RDKit takes a ring ours "
                   "leaves Kekule as aromatic, or the other way round)",
    "unexplained": "none of the above",
}


def difference_kind(line, smiles, query, read_lines):
    """Why one toolkit finds the molecule of the NCI line and the other does not."""
    if line not in read_lines:
        return "refused"
    as_written = unsanitized(smiles, cleanup=False)
    cleaned = unsanitized(smiles, cleanup=True)
    if as_written is not None and cleaned is not None:
        if as_written.HasSubstructMatch(query) != cleaned.HasSubstructMatch(query):
            return "cleanup"
        aromatic = Chem.MolFromSmiles(smiles)
        if aromatic is not None and cleaned.HasSubstructMatch(query) != \
                aromatic.HasSubstructMatch(query):
            return "aromaticity"
    return "unexplained"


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
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with tempfile.TemporaryDirectory() as scratch:
        query_file = os.path.join(scratch, "queries.tsv")
        ours = run_program(program, "^(QueryScreen|ScreenedSearch/[^/]*/screened"
                           "|ScreenTypeRegistry/creators)", {"QV_SCREENED_QUERY_FILE": query_file})
        first = run_program(program, "^ScreenTypeRegistry/first")
        rows = [line.rstrip("\n").split("\t", 5) for line in open(query_file)]

    # NCI molecules by line number (from 1), as the program numbers its hits.
    lines, mols, kekule, smiles_of = [], [], [], {}
    for number, line in enumerate(open(NCI), 1):
        if not line.strip():
            continue
        smiles_of[number] = line.split()[0]
        mol = Chem.MolFromSmiles(smiles_of[number])
        if mol is not None:
            lines.append(number)
            mols.append(mol)
            kekule.append(written_kekule(smiles_of[number]))
    read_lines = set(lines)
    libraries = {"aromatic": library_of(mols), "kekule": library_of(kekule)}

    # Rounds of ours then RDKit. Ours run alone, as RDKit's molecules are made once before
    # they are timed: made again after the searches above, in the heap those searches left,
    # the same screens take about a third longer.
    types = ("molecule", "mdl", "SMARTS")
    screen_rounds = []  # per round: (RDKit's median, {type: ours})
    pass_rounds = []  # per round: (RDKit's pass in ms, {type: ours})
    for _ in range(rounds):
        timed = run_program(program, "^MoleculeScreen(Pass)?/")
        ours_us = {t: timed["MoleculeScreen/" + t]["median_us"] for t in types}
        ours_pass = {t: timed["MoleculeScreenPass/" + t]["cpu_time"] for t in types}
        screen_rounds.append((median_us(mols, Chem.PatternFingerprint), ours_us))
        pass_rounds.append((pass_ms(mols, Chem.PatternFingerprint), ours_pass))
    fingerprint_us = statistics.median(r[0] for r in screen_rounds)
    print("NCI molecules: %d; machine shared, figures are thread processor time" % len(mols))
    print("registry: creators %.1f ms, first lookup %.1f ms" % (
        ours["ScreenTypeRegistry/creators"]["cpu_time"],
        first["ScreenTypeRegistry/first/iterations:1"]["cpu_time"]))
    print("%-9s %8s %8s %6s | %8s %8s | %6s %9s %9s %6s %s" % (
        "type", "mol_us", "rdkit", "ratio", "query_us", "rdkit", "queries", "ours_ms",
        "rdkit_ms", "ratio", "same hits"))
    differing = []
    for type_ in types:
        queries = []  # (query, library, our hit lines, name, text)
        for _, form, name, _, hit_lines, text in (r for r in rows if r[0] == type_):
            text = text.replace("\\n", "\n")
            if form == "smarts":
                query, library = Chem.MolFromSmarts(rdkit_smarts(text)), "aromatic"
            elif form == "smiles":
                query, library = subgraph_query(text), "aromatic"
            else:
                query, library = molfile_query(text), "kekule"
            ours_hits = {int(n) for n in hit_lines.split(",")} if hit_lines else set()
            queries.append((query, library, ours_hits, name, text))
        readable = [q for q in queries if q[0] is not None]

        def screened():
            return [libraries[library].GetMatches(query, maxResults=len(mols), numThreads=1)
                    for query, library, _, _, _ in readable]

        rdkit_time, rdkit_hits = fastest(repetitions, screened)
        for (query, library, hits, name, text), theirs in zip(readable, rdkit_hits):
            theirs = {lines[k] for k in theirs}
            if hits == theirs:
                continue
            # A query's kind: that of its first unexplained molecule, else of its first one.
            kinds = []
            for line in sorted(hits ^ theirs):
                if library == "kekule":
                    kinds.append("refused" if line not in read_lines else "unexplained")
                else:
                    kinds.append(difference_kind(line, smiles_of[line], query, read_lines))
            kind = "unexplained" if "unexplained" in kinds else kinds[0]
            line = sorted(hits ^ theirs)[kinds.index(kind)]
            differing.append((kind, type_, name, text, line, line in hits))
        same = sum(1 for (_, _, hits, _, _), theirs in zip(readable, rdkit_hits)
                   if hits == {lines[k] for k in theirs})
        query_us = median_us([q[0] for q in readable], Chem.PatternFingerprint)
        ours_mol = statistics.median(r[1][type_] for r in screen_rounds)
        mol_ratio = statistics.median(r[0] / r[1][type_] for r in screen_rounds)
        ours_query = ours["QueryScreen/" + type_]["median_us"]
        ours_search = ours["ScreenedSearch/%s/screened" % type_]["cpu_time"]
        print("%-9s %8.1f %8.1f %5.2fx | %8.1f %8.1f | %6d %9.1f %9.1f %5.2fx %d/%d" % (
            type_, ours_mol, fingerprint_us, mol_ratio, ours_query, query_us,
            len(queries), ours_search, rdkit_time * 1000, rdkit_time * 1000 / ours_search, same,
            len(queries)))
    print("molecule screen rounds (RDKit us; ours us and ratio per type):")
    for rdkit_us, ours_us in screen_rounds:
        print("  %6.1f  " % rdkit_us + "  ".join(
            "%s %6.1f %5.2fx" % (t, ours_us[t], rdkit_us / ours_us[t]) for t in types))
    print("whole passes of the NCI molecules, one screen (fingerprint) per molecule "
          "(RDKit ms; ours ms and ratio per type; the median ratio last):")
    for rdkit_ms, ours_ms in pass_rounds:
        print("  %7.1f  " % rdkit_ms + "  ".join(
            "%s %7.1f %5.2fx" % (t, ours_ms[t], rdkit_ms / ours_ms[t]) for t in types))
    print("  median   " + "  ".join(
        "%s %7.1f %5.2fx" % (t, statistics.median(r[1][t] for r in pass_rounds),
                             statistics.median(r[0] / r[1][t] for r in pass_rounds))
        for t in types))
    print("queries whose hits differ, by kind (example: type, query, NCI line, who finds it):")
    for kind, meaning in DIFFERENCE_KINDS.items():
        these = [d for d in differing if d[0] == kind]
        if not these:
            continue
        _, type_, name, text, line, ours_only = these[0]
        print("  %-11s %3d  %s" % (kind, len(these), meaning))
        print("      e.g. %s %s %s; line %d %s, found by %s" % (
            type_, name, text if "\n" not in text else "(molfile)", line, smiles_of[line],
            "ours" if ours_only else "RDKit"))


if __name__ == "__main__":
    main()
