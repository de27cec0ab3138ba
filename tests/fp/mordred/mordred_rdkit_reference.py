#!/usr/bin/python3
"""Independent answers for Mordred-compatible columns, one line per molecule of a SMILES file:
number, SMILES, then "column=value" fields separated by tabs, from RDKit's functions or from
numpy over RDKit's graph of the molecule. A molecule RDKit refuses gets the single field "-".

usage: mordred_rdkit_reference.py SMILES_FILE OUTPUT_FILE [FIRST LAST]
FIRST and LAST (1-based, both included) limit the lines read.
"""
import math
import sys

import numpy

numpy.float = float  # older RDKit builds still use the removed alias
from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import Crippen, Descriptors, GraphDescriptors, rdMolDescriptors  # noqa: E402
from rdkit.Chem.EState import EState_VSA  # noqa: E402

RDLogger.DisableLog("rdApp.*")

ELECTRON_MASS = 0.000548579909


def heavy_distances(mol):
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
    full = Chem.GetDistanceMatrix(mol)
    return heavy, full[numpy.ix_(heavy, heavy)]


def spectrum(out, matrix, bonds, suffix, trace):
    n = matrix.shape[0]
    values, vectors = numpy.linalg.eigh(matrix)
    out["SpAbs" + suffix] = float(numpy.abs(values).sum())
    out["SpMax" + suffix] = float(values.max())
    out["SpDiam" + suffix] = float(values.max() - values.min())
    mean = values.mean()
    out["SpAD" + suffix] = float(numpy.abs(values - mean).sum())
    out["SpMAD" + suffix] = float(numpy.abs(values - mean).sum() / n)
    out["LogEE" + suffix] = float(numpy.logaddexp.reduce(numpy.append(values, 0.0)))
    if trace:
        out["SM1" + suffix] = float(numpy.trace(matrix))
    # The leading eigenvector is defined only when its eigenvalue is simple.
    order = numpy.sort(values)
    if n > 1 and order[-1] - order[-2] < 1e-6 * max(1.0, abs(order[-1])):
        return
    u = vectors[:, int(numpy.argmax(values))]
    ve1 = float(numpy.abs(u).sum())
    out["VE1" + suffix] = ve1
    out["VE2" + suffix] = ve1 / n
    out["VE3" + suffix] = math.log(0.1 * n * ve1)
    products = [u[i] * u[j] for i, j in bonds]
    if any(p <= 0 for p in products):
        return  # a NaN or a vanishing component: nothing to compare
    vr1 = float(sum(p ** -0.5 for p in products))
    out["VR1" + suffix] = vr1
    out["VR2" + suffix] = vr1 / n
    out["VR3" + suffix] = math.log(0.1 * n * vr1)


def valence_delta(atom):
    z = atom.GetAtomicNum()
    outer = Chem.GetPeriodicTable().GetNOuterElecs(z)
    return (outer - atom.GetFormalCharge() - atom.GetTotalNumHs()) / (z - outer - 1)


def longest_paths(n, neighbours):
    longest = numpy.zeros((n, n))
    for start in range(n):
        on_path = [False] * n
        on_path[start] = True
        stack = [(start, 0, iter(neighbours[start]))]
        while stack:
            atom, depth, it = stack[-1]
            step = next(it, None)
            if step is None:
                on_path[atom] = False
                stack.pop()
                continue
            if on_path[step]:
                continue
            on_path[step] = True
            longest[start, step] = max(longest[start, step], depth + 1)
            stack.append((step, depth + 1, iter(neighbours[step])))
    return longest


def graph_columns(out, mol):
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
    if not heavy or len(Chem.GetMolFrags(mol)) != 1:
        return
    position = {idx: k for k, idx in enumerate(heavy)}
    n = len(heavy)
    bonds, weights = [], {}
    for b in mol.GetBonds():
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        if i in position and j in position:
            pair = (position[i], position[j])
            bonds.append(pair)
            weights[pair] = 1.5 if b.GetIsAromatic() else b.GetBondTypeAsDouble()
    adjacency = Chem.GetAdjacencyMatrix(mol).astype(float)[numpy.ix_(heavy, heavy)]
    distance = Chem.GetDistanceMatrix(mol)[numpy.ix_(heavy, heavy)]
    spectrum(out, adjacency, bonds, "_A", False)
    spectrum(out, distance, bonds, "_D", False)

    # Barysz matrix weighted by atomic number, carbon 6.
    z = [mol.GetAtomWithIdx(i).GetAtomicNum() for i in heavy]
    if all(z):
        cost = numpy.full((n, n), numpy.inf)
        numpy.fill_diagonal(cost, 0.0)
        for (i, j), w in weights.items():
            c = 36.0 / (z[i] * z[j] * w)
            cost[i, j] = cost[j, i] = min(cost[i, j], c)
        for k in range(n):
            cost = numpy.minimum(cost, cost[:, [k]] + cost[[k], :])
        for i in range(n):
            cost[i, i] = 1.0 - 6.0 / z[i]
        spectrum(out, cost, bonds, "_DzZ", True)

    # Burden matrices for Z, d and dv.
    degree = adjacency.sum(axis=1)
    base = numpy.full((n, n), 0.001)
    for (i, j), w in weights.items():
        terminal = degree[i] == 1 or degree[j] == 1
        base[i, j] = base[j, i] = w / 10.0 + (0.01 if terminal else 0.0)
    properties = {"Z": [float(x) for x in z], "d": list(degree)}
    try:
        properties["dv"] = [valence_delta(mol.GetAtomWithIdx(i)) for i in heavy]
    except ZeroDivisionError:
        pass
    for name, values in properties.items():
        burden = base.copy()
        numpy.fill_diagonal(burden, values)
        eig = numpy.linalg.eigvalsh(burden)
        out["BCUT%s-1h" % name] = float(eig.max())
        out["BCUT%s-1l" % name] = float(eig.min())

    # Detour matrix by brute force for small ring molecules.
    rings = mol.GetRingInfo().NumRings()
    if rings and n <= 20 and rings <= 4:
        neighbours = [[] for _ in range(n)]
        for i, j in bonds:
            neighbours[i].append(j)
            neighbours[j].append(i)
        detour = longest_paths(n, neighbours)
        detour = numpy.maximum(detour, detour.T)
        out["DetourIndex"] = int(detour[numpy.triu_indices(n, 1)].sum())
        spectrum(out, detour, bonds, "_Dt", True)

    # Chi: orders 0 and 1 always; valence chi of orders 3 and 4 only without small rings,
    # where the peer's paths may close a ring.
    if min(degree) > 0:
        out["Xp-0d"] = Descriptors.Chi0(mol)
    out["Xp-1d"] = Descriptors.Chi1(mol)
    try:
        dvs = [valence_delta(mol.GetAtomWithIdx(i)) for i in heavy]
    except ZeroDivisionError:
        dvs = None
    # The peer's valence deltas leave formal charges out; ours take them in.
    if dvs and min(dvs) > 0 and all(a.GetFormalCharge() == 0 for a in mol.GetAtoms()):
        out["Xp-0dv"] = rdMolDescriptors.CalcChi0v(mol)
        out["Xp-1dv"] = rdMolDescriptors.CalcChi1v(mol)
        out["Xp-2dv"] = rdMolDescriptors.CalcChi2v(mol)
        small = any(len(r) <= 4 for r in mol.GetRingInfo().AtomRings())
        if not small:
            out["Xp-3dv"] = rdMolDescriptors.CalcChi3v(mol)
            out["Xp-4dv"] = rdMolDescriptors.CalcChi4v(mol)


def walk_and_charge_columns(out, mol):
    """Walk counts from matrix powers, topological charge and distance edge from their
    formulas, over RDKit's adjacency and distance matrices of the heavy atoms."""
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
    n = len(heavy)
    adjacency = Chem.GetAdjacencyMatrix(mol).astype(float)[numpy.ix_(heavy, heavy)]
    distance = Chem.GetDistanceMatrix(mol)[numpy.ix_(heavy, heavy)]
    total, total_self = float(n), float(n)
    for k in range(1, 11):
        power = numpy.linalg.matrix_power(adjacency, k) if n else numpy.zeros((0, 0))
        walks = power.sum() * 0.5 if k == 1 else math.log(power.sum() + 1.0)
        out["MWC%02d" % k] = float(walks)
        total += walks
        if k >= 2:
            closed = math.log(numpy.trace(power) + 1.0)
            out["SRW%02d" % k] = closed
            total_self += closed
    out["TMWC10"] = total
    out["TSRW10"] = total_self

    with numpy.errstate(divide="ignore"):
        reciprocal = numpy.where(distance > 0, 1.0 / (distance * distance), 0.0)
    transfer = adjacency @ reciprocal
    charge = transfer - transfer.T
    global_index = 0.0
    for lag in range(1, 11):
        pairs = [(i, k) for i in range(n) for k in range(i) if distance[i, k] == lag]
        raw = float(sum(abs(charge[i, k]) for i, k in pairs))
        mean = raw / len(pairs) if pairs else 0.0
        out["GGI%d" % lag] = raw
        out["JGI%d" % lag] = mean
        global_index += mean
    out["JGT10"] = global_index

    degree = adjacency.sum(axis=1)
    z = [mol.GetAtomWithIdx(i).GetAtomicNum() for i in heavy]
    for symbol, number, top in (("C", 6, 4), ("O", 8, 2), ("N", 7, 3)):
        atoms = [a for a in range(n) if z[a] == number and 1 <= degree[a] <= top]
        for i in range(1, top + 1):
            for j in range(i, top + 1):
                logs = [math.log(distance[a, b]) for x, a in enumerate(atoms)
                        for b in atoms[x + 1:] if sorted((degree[a], degree[b])) == [i, j]]
                if logs:
                    out["MDE%s-%d%d" % (symbol, i, j)] = len(logs) / math.exp(sum(logs) / len(logs))


def surface_columns(out, mol):
    if len(Chem.GetMolFrags(mol)) == 1:
        out["BertzCT"] = GraphDescriptors.BertzCT(mol)
    out["LabuteASA"] = rdMolDescriptors.CalcLabuteASA(mol)
    for prefix, values, count in (("PEOE_VSA", rdMolDescriptors.PEOE_VSA_(mol), 13),
                                  ("SMR_VSA", rdMolDescriptors.SMR_VSA_(mol), 9),
                                  ("SlogP_VSA", rdMolDescriptors.SlogP_VSA_(mol), 11),
                                  ("EState_VSA", EState_VSA.EState_VSA_(mol), 10),
                                  ("VSA_EState", EState_VSA.VSA_EState_(mol), 9)):
        for k in range(count):
            out["%s%d" % (prefix, k + 1)] = float(values[k])


def describe(mol):
    out = {}
    withH = Chem.AddHs(mol)
    # ExactMolWt takes one electron mass per unit of positive charge off; the compared mass
    # is that of the neutral atoms, so it is added back.
    charge = sum(a.GetFormalCharge() for a in mol.GetAtoms())
    mw = Descriptors.ExactMolWt(mol) + charge * ELECTRON_MASS
    out["MW"] = mw
    out["AMW"] = mw / withH.GetNumAtoms()
    out["nAtom"] = withH.GetNumAtoms()
    out["nHeavyAtom"] = mol.GetNumHeavyAtoms()
    out["SLogP"] = Crippen.MolLogP(mol)
    out["SMR"] = Crippen.MolMR(mol)

    heavy, d = heavy_distances(mol)
    n = len(heavy)
    if n:
        pairs = d[numpy.triu_indices(n, 1)]
        out["WPath"] = int(pairs.sum())
        out["WPol"] = int((pairs == 3).sum())
        ecc = d.max(axis=1)
        degree = [sum(1 for x in mol.GetAtomWithIdx(i).GetNeighbors() if x.GetAtomicNum() != 1)
                  for i in heavy]
        out["ECIndex"] = int(sum(int(a) * int(e) for a, e in zip(degree, ecc)))
        diameter, radius = int(ecc.max()), int(ecc.min())
        out["Diameter"] = diameter
        out["Radius"] = radius
        if diameter:
            out["PetitjeanIndex"] = (diameter - radius) / diameter
    graph_columns(out, mol)
    walk_and_charge_columns(out, mol)
    surface_columns(out, mol)
    return out


def text(value):
    if isinstance(value, int):
        return str(value)
    return "nan" if math.isnan(value) else repr(float(value))


def main():
    source, output = sys.argv[1], sys.argv[2]
    first, last = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (1, sys.maxsize)
    with open(source) as lines, open(output, "w") as out:
        for number, line in enumerate(lines, 1):
            if not first <= number <= last:
                continue
            smiles = line.split()[0] if line.strip() else ""
            mol = Chem.MolFromSmiles(smiles) if smiles else None
            if mol is None:
                fields = ["-"]
            else:
                fields = ["%s=%s" % (k, text(v)) for k, v in describe(mol).items()]
            out.write("\t".join([str(number), smiles] + fields) + "\n")


if __name__ == "__main__":
    main()
