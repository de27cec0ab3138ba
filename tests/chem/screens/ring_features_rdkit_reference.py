"""RDKit's values of the ring and fragment features for the ring-feature cross-check test.

Usage: ring_features_rdkit_reference.py CONFIGS.txt INPUT.smi OUTPUT.tsv
Each output line: the input line number, then "-" when RDKit refuses the SMILES, else
"aromatic,fused" flags (1 or 0: RDKit finds an aromatic atom; some group of rings of 5, 6 or
7 atoms holds more than one SSSR ring, or some cycle of that size is no SSSR ring), a tab, and the comma-separated values in configuration order
("?" for a kind this script does not compute). Ring counts are unique matches of
"*1" + "~*"*(N-1) + "~1" with maxMatches=4096; fragments are scipy connected components on
RDKit adjacency (Kekulé orders for single bonds); radius counts come from GetDistanceMatrix;
ring pairs are scipy shortest paths over the bonds of each group of SSSR rings of one size.
"""
import sys
from collections import deque

import numpy
from rdkit import Chem, RDLogger
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import connected_components

ORDER = {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.TRIPLE: 3}
RING_PATTERNS = {}


def largest_component(m, atom_ok, bond_ok):
    n = m.GetNumAtoms()
    rows, cols = [], []
    for b in m.GetBonds():
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        if atom_ok(m.GetAtomWithIdx(i)) and atom_ok(m.GetAtomWithIdx(j)) and bond_ok(b):
            rows += [i, j]
            cols += [j, i]
    graph = csr_matrix((numpy.ones(len(rows)), (rows, cols)), shape=(n, n))
    _, labels = connected_components(graph, directed=False)
    sizes = {}
    for a in m.GetAtoms():
        if atom_ok(a):
            sizes[labels[a.GetIdx()]] = sizes.get(labels[a.GetIdx()], 0) + 1
    return max(sizes.values()) if sizes else 0


def ring_groups(m, size):
    """Groups of SSSR rings of the size sharing atoms: (atom set, bond set, ring count)."""
    rings = [r for r in m.GetRingInfo().AtomRings() if len(r) == size]
    groups = []
    for ring in rings:
        atoms = set(ring)
        merged = [g for g in groups if g[0] & atoms]
        for g in merged:
            groups.remove(g)
            atoms |= g[0]
        groups.append((atoms, sum(g[1] for g in merged) + 1))
    result = []
    for atoms, count in groups:
        bonds = {b.GetIdx() for b in m.GetBonds() if b.IsInRing() and
                 b.GetBeginAtomIdx() in atoms and b.GetEndAtomIdx() in atoms}
        result.append((atoms, bonds, count))
    return result


def path(m, a, b, allowed):
    """Atoms of the first fewest-bond path from a to b over the allowed bond indices."""
    parent = {a: None}
    queue = deque([a])
    while queue:
        x = queue.popleft()
        if x == b:
            out = []
            while x is not None:
                out.append(x)
                x = parent[x]
            return out[::-1]
        for bond in m.GetAtomWithIdx(x).GetBonds():
            y = bond.GetOtherAtomIdx(x)
            if bond.GetIdx() in allowed and y not in parent:
                parent[y] = x
                queue.append(y)
    return []


def pair_count(m, size, distance):
    count = 0
    n = distance + 1
    for atoms, bonds, _ in ring_groups(m, size):
        subs = sorted(i for i in atoms
                      if sum(1 for x in m.GetAtomWithIdx(i).GetNeighbors() if x.GetAtomicNum() > 1) != 2)
        for p in range(len(subs)):
            for q in range(p + 1, len(subs)):
                first = path(m, subs[p], subs[q], bonds)
                if len(first) == n:
                    count += 1
                elif first and len(first) < n and n >= 4 and size >= 6:
                    used = {m.GetBondBetweenAtoms(first[k], first[k + 1]).GetIdx()
                            for k in range(len(first) - 1)}
                    if len(path(m, subs[p], subs[q], bonds - used)) == n:
                        count += 1
    return count


def evaluate(config, m, k, dist):
    words = config.split()
    kind, v = words[0], [int(w) for w in words[1:]]
    if kind == "rings":
        pattern = RING_PATTERNS.setdefault(
            v[0], Chem.MolFromSmarts("*1" + "~*" * (v[0] - 1) + "~1"))
        return len(m.GetSubstructMatches(pattern, uniquify=True, maxMatches=4096))
    if kind == "carbonfrag":
        return largest_component(m, lambda a: a.GetAtomicNum() == 6, lambda b: True)
    if kind == "ringcarbonfrag":
        return largest_component(m, lambda a: a.GetAtomicNum() == 6 and a.IsInRing(),
                                 lambda b: b.IsInRing())
    if kind == "satcarbonfrag":
        return largest_component(k, lambda a: a.GetAtomicNum() == 6,
                                 lambda b: ORDER.get(b.GetBondType()) == 1)
    if kind == "satfrag":
        return largest_component(k, lambda a: True, lambda b: ORDER.get(b.GetBondType()) == 1)
    if kind == "ringsystem":
        return largest_component(m, lambda a: a.IsInRing(), lambda b: b.IsInRing())
    n = m.GetNumAtoms()
    if kind == "nearhetero":
        return sum(1 for i in range(n)
                   if sum(1 for j in range(n) if j != i and dist[i][j] <= v[1] and
                          m.GetAtomWithIdx(j).GetAtomicNum() != 6) >= v[0])
    if kind == "ringnear":
        return sum(1 for i in range(n) if m.GetAtomWithIdx(i).GetAtomicNum() == v[0] and
                   sum(1 for j in range(n) if j != i and dist[i][j] <= v[2] and
                       m.GetAtomWithIdx(j).IsInRing()) >= v[1])
    if kind == "pairs":
        return pair_count(m, v[0], v[1])
    if kind == "exo":
        count = 0
        for x in k.GetAtoms():
            if x.GetAtomicNum() != v[0]:
                continue
            for bond in x.GetBonds():
                r = bond.GetOtherAtom(x)
                if not r.IsInRing() or ORDER.get(bond.GetBondType()) != v[1]:
                    continue
                ring_bonds = sum(1 for b in r.GetBonds() if b.IsInRing())
                if ring_bonds >= (3 if bond.IsInRing() else 2):
                    count += 1
                    break
        return count
    return "?"


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source:
        configs = [line.strip() for line in source if line.strip()]
    with open(sys.argv[2]) as source, open(sys.argv[3], "w") as out:
        for number, line in enumerate(source, 1):
            fields = line.split()
            m = Chem.MolFromSmiles(fields[0]) if fields else None
            if m is None:
                out.write("%d\t-\n" % number)
                continue
            k = Chem.Mol(m)
            Chem.Kekulize(k, clearAromaticFlags=False)
            dist = Chem.GetDistanceMatrix(m)
            aromatic = int(any(a.GetIsAromatic() for a in m.GetAtoms()))
            fused = int(any(count > 1 for size in (5, 6, 7) for _, _, count in ring_groups(m, size))
                        or any(evaluate("rings %d" % size, m, k, dist) !=
                               sum(1 for r in m.GetRingInfo().AtomRings() if len(r) == size)
                               for size in (5, 6, 7)))
            values = [evaluate(c, m, k, dist) for c in configs]
            out.write("%d\t%d,%d\t%s\n" % (number, aromatic, fused, ",".join(map(str, values))))


if __name__ == "__main__":
    main()
