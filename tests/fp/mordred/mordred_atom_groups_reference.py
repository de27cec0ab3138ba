#!/usr/bin/python3
"""Independent answers for the Mordred-compatible atom-property groups, one line per molecule
of a SMILES file: number, SMILES, then "column=value" fields separated by tabs. E-state type
counts and sums come from RDKit's E-state fingerprint, their extremes from RDKit's E-state
indices grouped by its atom types, charges from RDKit's Gasteiger code on the molecule with
explicit hydrogens ("q" lists them in atom order), autocorrelations from numpy over RDKit's
distance matrix of that molecule with the per-element values of ELEMENT_FILE, and ring counts
from RDKit's ring information ("rings" lists the rings as sorted atom indices). A molecule RDKit
refuses gets the single field "-".

usage: mordred_atom_groups_reference.py SMILES_FILE ELEMENT_FILE OUTPUT_FILE [FIRST LAST]
FIRST and LAST (1-based, both included) limit the lines read.
ELEMENT_FILE: lines "Z m v se pe are p i Zv", "nan" for a missing value.
"""
import math
import sys

import numpy

numpy.float = float  # older RDKit builds still use the removed alias
from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import AllChem  # noqa: E402,F401
from rdkit.Chem.EState import AtomTypes, EStateIndices, Fingerprinter  # noqa: E402
from rdkit.Chem import rdPartialCharges  # noqa: E402

RDLogger.DisableLog("rdApp.*")

TYPES = [name for name, _ in AtomTypes._rawD]
ELEMENT_PROPS = ["m", "v", "se", "pe", "are", "p", "i"]


def read_elements(path):
    table = {}
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            z = int(fields[0])
            values = [float(x) for x in fields[1:]]
            table[z] = values
    return table


def principal(z):
    for limit, n in ((2, 1), (10, 2), (18, 3), (36, 4), (54, 5), (86, 6)):
        if z <= limit:
            return n
    return 7


def estate_columns(out, mol):
    counts, sums = Fingerprinter.FingerprintMol(mol)
    indices = EStateIndices(mol)
    types = AtomTypes.TypeAtoms(mol)
    for k, name in enumerate(TYPES):
        out["N" + name] = int(counts[k])
        out["S" + name] = float(sums[k])
        values = [indices[a] for a in range(mol.GetNumAtoms()) if name in types[a]]
        if values:
            out["MAX" + name] = max(values)
            out["MIN" + name] = min(values)


def atom_values(withH, elements):
    """The twelve per-atom property lists (None where an atom has no value)."""
    props = {}
    atoms = list(withH.GetAtoms())
    props["Z"] = [float(a.GetAtomicNum()) for a in atoms]
    for column, name in enumerate(ELEMENT_PROPS):
        values = [elements.get(a.GetAtomicNum(), [math.nan] * 8)[column] for a in atoms]
        props[name] = None if any(math.isnan(v) for v in values) else values
    dv, d, s = [], [], []
    for a in atoms:
        z = a.GetAtomicNum()
        heavy = sum(1 for x in a.GetNeighbors() if x.GetAtomicNum() != 1)
        d.append(float(heavy))
        if z == 1:
            value = 0.0
        else:
            zv = elements.get(z, [math.nan] * 8)[7]
            q = a.GetFormalCharge()
            h = a.GetTotalNumHs(includeNeighbors=True)
            denominator = float((z - q) - (zv - q) - 1) if not math.isnan(zv) else 0.0
            value = ((zv - q) - h) / denominator if denominator else None
        dv.append(value)
        if value is None or heavy == 0:
            s.append(None)
        else:
            n = principal(z)
            s.append(((2.0 / n) ** 2 * value + 1.0) / heavy)
    props["dv"] = None if any(v is None for v in dv) else dv
    props["d"] = d
    props["s"] = None if any(v is None for v in s) else s
    return props


def autocorrelation_columns(out, withH, elements, charges):
    n = withH.GetNumAtoms()
    distance = Chem.GetDistanceMatrix(withH) if n else numpy.zeros((0, 0))
    upper = numpy.triu(numpy.ones((n, n), dtype=bool), 1)
    masks = [None] + [upper & (distance == k) for k in range(1, 9)]
    props = atom_values(withH, elements)
    props["c"] = charges
    for name, values in props.items():
        if values is None:
            continue
        w = numpy.array(values, dtype=float)
        if not numpy.all(numpy.isfinite(w)):
            continue
        mean = w.mean() if n else 0.0
        c = w - mean
        plain = name != "c"
        c0 = float((c * c).sum())
        for k in range(9):
            if k == 0:
                p, cc, count, g = float((w * w).sum()), c0, n, 0.0
            else:
                i, j = numpy.nonzero(masks[k])
                p = float((w[i] * w[j]).sum())
                cc = float((c[i] * c[j]).sum())
                g = float(((w[i] - w[j]) ** 2).sum())
                count = len(i)
            if plain:
                out["ATS%d%s" % (k, name)] = p
                if count:
                    out["AATS%d%s" % (k, name)] = p / count
            out["ATSC%d%s" % (k, name)] = cc
            if count:
                out["AATSC%d%s" % (k, name)] = cc / count
            if k and count and c0 != 0.0:
                out["MATS%d%s" % (k, name)] = n * (cc / count) / c0
                out["GATS%d%s" % (k, name)] = (g / (2.0 * count)) / (c0 / (n - 1))


def classify(counts, atoms, mol, prefix_infixes, first):
    size = len(atoms)
    hetero = any(mol.GetAtomWithIdx(a).GetAtomicNum() != 6 for a in atoms)
    aromatic = all(mol.GetAtomWithIdx(a).GetIsAromatic() for a in atoms)
    families = [prefix_infixes[0]]
    if hetero:
        families.append(prefix_infixes[1])
    families.append(prefix_infixes[2] if aromatic else prefix_infixes[4])
    if hetero:
        families.append(prefix_infixes[3] if aromatic else prefix_infixes[5])
    for infix in families:
        names = ["n%sRing" % infix]
        if first <= size <= 12:
            names.append("n%d%sRing" % (size, infix))
        if size >= 12:
            names.append("nG12%sRing" % infix)
        for name in names:
            counts[name] = counts.get(name, 0) + 1


def ring_columns(out, mol):
    rings = [tuple(sorted(r)) for r in mol.GetRingInfo().AtomRings()]
    out["rings"] = "|".join("-".join(str(a) for a in r) for r in sorted(rings))
    counts = {}
    ring_infixes = ["", "H", "a", "aH", "A", "AH"]
    fused_infixes = ["F", "FH", "Fa", "FaH", "FA", "FAH"]
    for infixes, first in ((ring_infixes, 3), (fused_infixes, 4)):
        for infix in infixes:
            counts["n%sRing" % infix] = 0
            for k in range(first, 13):
                counts["n%d%sRing" % (k, infix)] = 0
            counts["nG12%sRing" % infix] = 0
    for r in rings:
        classify(counts, r, mol, ring_infixes, 3)
    # Fused systems: rings sharing two or more atoms, joined.
    links = [[j for j in range(len(rings)) if j != i and len(set(rings[i]) & set(rings[j])) >= 2]
             for i in range(len(rings))]
    taken = [False] * len(rings)
    for start in range(len(rings)):
        if taken[start] or not links[start]:
            continue
        taken[start] = True
        stack, atoms = [start], set()
        while stack:
            r = stack.pop()
            atoms.update(rings[r])
            for nxt in links[r]:
                if not taken[nxt]:
                    taken[nxt] = True
                    stack.append(nxt)
        classify(counts, sorted(atoms), mol, fused_infixes, 4)
    out.update(counts)


def describe(mol, elements):
    out = {}
    estate_columns(out, mol)
    withH = Chem.AddHs(mol)
    rdPartialCharges.ComputeGasteigerCharges(withH, 12)
    charges = [a.GetDoubleProp("_GasteigerCharge") + a.GetDoubleProp("_GasteigerHCharge")
               for a in withH.GetAtoms()]
    out["q"] = ",".join(repr(q) for q in charges)
    finite = all(math.isfinite(q) for q in charges)
    autocorrelation_columns(out, withH, elements, charges if finite else None)
    ring_columns(out, mol)
    return out


def text(value):
    if isinstance(value, str):
        return value
    if isinstance(value, int):
        return str(value)
    return "nan" if math.isnan(value) else repr(float(value))


def main():
    source, element_file, output = sys.argv[1], sys.argv[2], sys.argv[3]
    first, last = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) > 5 else (1, sys.maxsize)
    elements = read_elements(element_file)
    with open(source) as lines, open(output, "w") as out:
        for number, line in enumerate(lines, 1):
            if not first <= number <= last:
                continue
            smiles = line.split()[0] if line.strip() else ""
            mol = Chem.MolFromSmiles(smiles) if smiles else None
            if mol is None:
                fields = ["-"]
            else:
                fields = ["%s=%s" % (k, text(v)) for k, v in describe(mol, elements).items()]
            out.write("\t".join([str(number), smiles] + fields) + "\n")


if __name__ == "__main__":
    main()
