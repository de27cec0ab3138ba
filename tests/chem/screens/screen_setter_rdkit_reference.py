"""RDKit's values of the screen-setter configurations for the setter cross-check test.

Usage: screen_setter_rdkit_reference.py CONFIGS.txt INPUT.smi OUTPUT.tsv
CONFIGS.txt holds one configuration per line, as the test writes them. Each output line: the
input line number, then "-" when RDKit refuses the SMILES, else 1 or 0 for whether RDKit
finds an aromatic atom, a tab, and the comma-separated values in configuration order. Bond
orders are those of Kekulize(m, clearAromaticFlags=False); yes/no tests are
HasSubstructMatch of the equivalent [#n] SMARTS.
"""
import sys

from rdkit import Chem, RDLogger

NON_METALS = {1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54, 85, 86}
SETS = {
    "NO": {7, 8},
    "OS": {8, 16},
    "NOS": {7, 8, 16},
    "NaMgFeZn": {11, 12, 26, 30},
    "uncommon": set(range(0, 120)) - {1, 5, 6, 7, 8, 9, 15, 16, 17, 35, 53},
    "exceptHCNO": set(range(0, 119)) - {1, 6, 7, 8},
    "exceptHCNOS": set(range(0, 119)) - {1, 6, 7, 8, 16},
    "othermetal": set(range(1, 119)) - NON_METALS - {11, 12, 26, 30},
}
ORDER = {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.TRIPLE: 3,
         Chem.BondType.QUADRUPLE: 4}
SYMBOL = {0: "~", 1: "-", 2: "=", 3: "#"}


def order(bond):
    return ORDER.get(bond.GetBondType(), 0)


def joins(bond, a, b):
    x, y = bond.GetBeginAtom().GetAtomicNum(), bond.GetEndAtom().GetAtomicNum()
    if a == 0 and b == 0:
        return True
    if a == 0 or b == 0:
        wanted = a or b
        return wanted in (x, y)
    return (x, y) in ((a, b), (b, a))


def lenient(orders):
    return 3 not in orders and 0 in orders


def path_smarts(ints):
    orders = ints[1::2]
    soft = lenient(orders)
    text = "[#%d]" % ints[0]
    for o, e in zip(ints[1::2], ints[2::2]):
        symbol = SYMBOL[o]
        # In a lenient path an aromatic bond stands for any order: "," ":" on the aromatic form.
        text += (symbol + ",:" if soft and o else symbol) + "[#%d]" % e
    return text, soft


def ring_smarts(ints):
    elements, orders = ints[0::2], ints[1::2]
    soft = lenient(orders)
    text = ""
    for k, (e, o) in enumerate(zip(elements, orders)):
        text += "[#%d]" % e + ("1" if k == 0 else "")
        symbol = SYMBOL[o]
        text += (symbol + ",:" if soft and o else symbol)
    return text + "1", soft


def env_smarts(ints):
    centre, ring_only, pairs = ints[0], ints[1], ints[2:]
    text = "[#%d;D{3-}]" % centre
    for o, e in zip(pairs[0::2], pairs[1::2]):
        text += "(%s[#%d%s])" % (SYMBOL[o], e, ";R" if ring_only else "")
    return text


def evaluate(config, m, k, cache):
    words = config.split()
    kind, args = words[0], words[1:]
    ints = [int(w) for w in args if w.lstrip("-").isdigit()]
    sets = [SETS[w] for w in args if not w.lstrip("-").isdigit()]
    atoms = list(k.GetAtoms())
    if kind == "element":
        return sum(a.GetAtomicNum() == ints[0] for a in atoms)
    if kind == "elemset":
        return sum(a.GetAtomicNum() in sets[0] for a in atoms)
    if kind == "arom":
        return sum(a.GetAtomicNum() == ints[0] and a.GetIsAromatic() for a in atoms)
    if kind == "aliph":
        return sum(a.GetAtomicNum() == ints[0] and not a.GetIsAromatic() for a in atoms)
    if kind == "ringelem":
        return sum(a.GetAtomicNum() == ints[0] and a.IsInRing() for a in atoms)
    if kind == "charge":
        return sum(a.GetFormalCharge() == ints[0] and (ints[1] == 0 or a.GetAtomicNum() == ints[1])
                   for a in atoms)
    if kind == "anycharge":
        return sum(a.GetFormalCharge() != 0 for a in atoms)
    if kind == "halide":
        return sum(a.GetAtomicNum() in (9, 17, 35, 53, 85) for a in atoms)
    bonds = list(k.GetBonds())
    if kind == "triple":
        return sum(order(b) == 3 for b in bonds)
    if kind in ("aliphbond", "chainbond"):
        o, a, b = ints
        keep = (lambda bond: not bond.GetIsAromatic()) if kind == "aliphbond" else \
            (lambda bond: not bond.IsInRing())
        return sum(keep(bond) and (o == 0 or order(bond) == o) and joins(bond, a, b)
                   for bond in bonds)

    def bonds_of(atom, o):
        return sum(order(bond) == o for bond in atom.GetBonds())

    if kind == "bondorder":
        return sum(a.GetAtomicNum() == ints[0] and bonds_of(a, ints[1]) >= ints[2] for a in atoms)
    if kind == "bondorderset":
        return sum(a.GetAtomicNum() in sets[0] and bonds_of(a, ints[0]) >= ints[1] for a in atoms)
    if kind == "hbondorder":
        return sum(a.GetAtomicNum() == ints[0] and a.GetTotalNumHs() >= ints[2] and
                   bonds_of(a, ints[1]) > 0 for a in atoms)
    if kind == "adjacent":
        return sum(1 for x in atoms if x.GetAtomicNum() in sets[0]
                   for y in x.GetNeighbors()
                   if x.GetIdx() >= y.GetIdx() and y.GetAtomicNum() in sets[1])
    if kind == "degreeX":
        return sum(a.GetAtomicNum() == ints[0] and a.GetTotalDegree() == ints[1] for a in atoms)
    if kind == "degreeD":
        return sum(a.GetAtomicNum() == ints[0] and a.GetDegree() == ints[1] for a in atoms)
    if kind == "hcount":
        return sum(a.GetAtomicNum() == ints[0] and a.GetTotalNumHs() == ints[1] for a in atoms)
    if kind == "minh":
        return sum(a.GetAtomicNum() == ints[0] and a.GetTotalNumHs() >= ints[1] for a in atoms)
    if kind == "ringminh":
        return sum(a.GetAtomicNum() == ints[0] and a.IsInRing() and a.GetTotalNumHs() >= ints[1]
                   for a in atoms)

    def heavy_valence(atom):
        return sum(order(bond) for bond in atom.GetBonds()
                   if bond.GetOtherAtom(atom).GetAtomicNum() != 1)

    if kind == "minhval":
        return sum(a.GetAtomicNum() == ints[0] and heavy_valence(a) >= ints[1] for a in atoms)
    if kind == "minhvalset":
        return sum(a.GetAtomicNum() in sets[0] and heavy_valence(a) >= ints[0] for a in atoms)
    if kind in ("path", "ring", "env"):
        if config not in cache:
            if kind == "path":
                text, soft = path_smarts(ints)
            elif kind == "ring":
                text, soft = ring_smarts(ints)
            else:
                text, soft = env_smarts(ints), False
            cache[config] = (Chem.MolFromSmarts(text), soft)
        pattern, soft = cache[config]
        # Lenient sequences run on the aromatic form, the others on the Kekulé orders.
        return int((m if soft else k).HasSubstructMatch(pattern))
    raise ValueError(config)


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(sys.argv[1]) as source:
        configs = [line.strip() for line in source if line.strip()]
    cache = {}
    with open(sys.argv[2]) as source, open(sys.argv[3], "w") as out:
        for number, line in enumerate(source, 1):
            fields = line.split()
            m = Chem.MolFromSmiles(fields[0]) if fields else None
            if m is None:
                out.write("%d\t-\n" % number)
                continue
            k = Chem.Mol(m)
            Chem.Kekulize(k, clearAromaticFlags=False)
            aromatic = int(any(a.GetIsAromatic() for a in m.GetAtoms()))
            values = [evaluate(c, m, k, cache) for c in configs]
            out.write("%d\t%d\t%s\n" % (number, aromatic, ",".join(map(str, values))))


if __name__ == "__main__":
    main()
