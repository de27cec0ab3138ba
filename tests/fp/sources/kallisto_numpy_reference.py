#!/usr/bin/python3
"""Coordination numbers, proximity shells and EEQ charges of every molecule of V2000 SD files,
computed with numpy straight from the definitions (numpy.linalg.solve for the charges), for the
C++ cross-check. Coordinates are rounded to single precision as the molecule model keeps them.

usage: kallisto_numpy_reference.py OUTPUT SDF...
Output: per molecule a line "mol FILE_INDEX RECORD ATOMS TOTAL_CHARGE", then one line per
column "NAME v1 v2 ...", or "skip" when an element has no parameters here.
"""
import sys

import numpy as np

BOHR = 0.5291772105437147
# Z: covalent radius (Bohr), Pauling electronegativity, EEQ chi, gamma, kappa, alpha.
ELEMENTS = {
    "H": (1, 0.80628308, 2.2, 1.23695041, -0.35015861, 0.0491611, 0.55159092),
    "C": (6, 1.88972601, 2.55, 1.40028282, 0.19408787, 0.06005196, 1.88862966),
    "N": (7, 1.78894056, 3.04, 1.55819364, 0.05317918, 0.09279548, 1.3225029),
    "O": (8, 1.58736983, 3.44, 1.5686644, 0.03151644, 0.11689703, 1.23166285),
    "F": (9, 1.61256616, 3.98, 1.57540015, 0.32275132, 0.15704746, 1.77503721),
    "P": (15, 2.7715982, 2.19, 1.52672442, 0.1535065, 0.14250599, 1.38200579),
    "S": (16, 2.57002732, 2.58, 1.40768172, 0.15250997, 0.0712666, 2.18849322),
    "Cl": (17, 2.49443835, 3.16, 1.48154584, 0.17523529, 0.1368275, 1.36779065),
    "Br": (35, 2.87238349, 2.96, 1.39801837, 0.12327841, 0.08006749, 2.95378999),
    "I": (53, 3.3259179, 2.66, 1.4034, 0.09547417, 0.08967527, 3.80138135),
}
ATOM_BLOCK_CHARGE = {0: 0, 1: 3, 2: 2, 3: 1, 4: 0, 5: -1, 6: -2, 7: -3}
ERF = np.vectorize(__import__("math").erf)


def records(path):
    with open(path) as handle:
        lines = []
        for line in handle:
            lines.append(line.rstrip("\n"))
            if line.startswith("$$$$"):
                yield lines
                lines = []


def parse(lines):
    counts = lines[3]
    natoms = int(counts[0:3])
    symbols, xyz, block_charges = [], [], []
    for line in lines[4:4 + natoms]:
        xyz.append([float(np.float32(float(line[i:i + 10]))) for i in (0, 10, 20)])
        symbols.append(line[31:34].strip())
        block_charges.append(ATOM_BLOCK_CHARGE.get(int(line[36:39] or 0), 0))
    chg = [line for line in lines if line.startswith("M  CHG")]
    if chg:
        total = 0
        for line in chg:
            fields = line.split()[3:]
            total += sum(int(fields[k + 1]) for k in range(0, len(fields), 2))
    else:
        total = sum(block_charges)
    return symbols, np.array(xyz) / BOHR, total


def columns(symbols, xyz, total):
    p = np.array([ELEMENTS[s] for s in symbols])
    rcov, en = p[:, 1], p[:, 2]
    chi, gam, kappa, alpha = p[:, 3], p[:, 4], p[:, 5], p[:, 6]
    n = len(symbols)
    diff = xyz[:, None, :] - xyz[None, :, :]
    s = (diff ** 2).sum(axis=2)
    d = np.sqrt(s)
    r = rcov[:, None] + rcov[None, :]
    mask = (s <= 800.0) & ~np.eye(n, dtype=bool)
    safe = np.where(mask, d, 1.0)
    w = 4.10451 * np.exp(-(np.abs(en[:, None] - en[None, :]) + 19.08857) ** 2 / 254.55531485519995)
    erf_term = 0.5 * (1 + ERF(-7.5 * (safe - r) / r))
    out = {
        "cn_erf": np.where(mask, erf_term, 0).sum(axis=1),
        "cn_cov": np.where(mask, w * erf_term, 0).sum(axis=1),
        "cn_exp": np.where(mask, 1 / (1 + np.exp(-16 * (r / safe - 1))), 0).sum(axis=1),
    }
    t = 0.5 * w
    inner = t * (1 + ERF(-7.5 * (safe - 2 * r) / (2 * r)))
    outer = t * (1 + ERF(-7.5 * (safe - 3 * r) / (3 * r)))
    out["prox"] = np.where(mask, outer - inner, 0).sum(axis=1)
    a = np.zeros((n + 1, n + 1))
    off = ~np.eye(n, dtype=bool)
    dd = np.where(off, d, 1.0)
    gamma_ij = np.sqrt(alpha[:, None] ** 2 + alpha[None, :] ** 2)
    a[:n, :n] = np.where(off, ERF(dd / gamma_ij) / dd, 0)
    a[np.arange(n), np.arange(n)] = gam + np.sqrt(2 / np.pi) / alpha
    a[:n, n] = a[n, :n] = 1.0
    b = np.concatenate([kappa * np.sqrt(out["cn_cov"]) - chi, [float(total)]])
    out["eeq"] = np.linalg.solve(a, b)[:n]
    return out


def main():
    with open(sys.argv[1], "w") as out:
        for file_index, path in enumerate(sys.argv[2:]):
            for record, lines in enumerate(records(path)):
                symbols, xyz, total = parse(lines)
                out.write("mol %d %d %d %d\n" % (file_index, record, len(symbols), total))
                if any(s not in ELEMENTS for s in symbols):
                    out.write("skip\n")
                    continue
                for name, values in columns(symbols, xyz, total).items():
                    out.write(name + " " + " ".join(repr(float(v)) for v in values) + "\n")


if __name__ == "__main__":
    main()
