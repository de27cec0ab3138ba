"""Reference values of the 3D Mordred columns for every record of the given SD files, as RDKit
reads them with their hydrogens: MOMI-X/Y/Z and PBF from RDKit, the geometrical,
gravitational and 3D-MoRSE indices from numpy over RDKit's coordinates and the element tables
below. Writes "label<TAB>record<TAB>column=value..." lines; a record RDKit refuses gets "-"."""

import sys

import numpy
from rdkit import Chem, RDLogger
from rdkit.Chem import rdMolDescriptors

RDLogger.DisableLog("rdApp.*")

# symbol: (mass, van der Waals radius, Sanderson electronegativity, polarizability)
ELEMENTS = {
    1: (1.008, 1.1, 2.592, 0.666793),
    6: (12.011, 1.7, 2.746, 1.67),
    7: (14.007, 1.55, 3.194, 1.1),
    8: (15.999, 1.52, 3.654, 0.802),
    9: (18.9984032, 1.47, 4.0, 0.557),
    15: (30.973762, 1.8, 2.515, 3.63),
    16: (32.06, 1.8, 2.957, 2.9),
    17: (35.45, 1.75, 3.475, 2.18),
    35: (79.904, 1.85, 3.219, 3.05),
    53: (126.90447, 1.98, 2.778, 5.35),
}
CARBON = ELEMENTS[6]


def volume(radius):
    return 4.0 / 3.0 * numpy.pi * radius ** 3


def weights(numbers):
    table = numpy.array([ELEMENTS[z] for z in numbers])
    return {
        "": numpy.ones(len(numbers)),
        "m": table[:, 0] / CARBON[0],
        "v": volume(table[:, 1]) / volume(CARBON[1]),
        "se": table[:, 2] / CARBON[2],
        "p": table[:, 3] / CARBON[3],
    }


def pair_sum(values, distances, bonded=None):
    upper = numpy.triu(numpy.ones_like(distances, dtype=bool), 1)
    if bonded is not None:
        upper &= bonded
    m = numpy.outer(values, values)
    return float((m[upper] / distances[upper] ** 2).sum())


def row(mol):
    numbers = [a.GetAtomicNum() for a in mol.GetAtoms()]
    if any(z not in ELEMENTS for z in numbers):
        return None
    xyz = mol.GetConformer().GetPositions()
    d = numpy.linalg.norm(xyz[:, None, :] - xyz[None, :, :], axis=2)
    adjacency = Chem.GetAdjacencyMatrix(mol).astype(bool)
    heavy = numpy.array([z > 1 for z in numbers])
    mass = numpy.array([ELEMENTS[z][0] for z in numbers])
    out = {}
    out["MOMI-X"] = rdMolDescriptors.CalcPMI3(mol, useAtomicMasses=True)
    out["MOMI-Y"] = rdMolDescriptors.CalcPMI2(mol, useAtomicMasses=True)
    out["MOMI-Z"] = rdMolDescriptors.CalcPMI1(mol, useAtomicMasses=True)
    out["PBF"] = rdMolDescriptors.CalcPBF(mol)
    eccentricity = d.max(axis=0)
    diameter, radius = eccentricity.max(), eccentricity.min()
    out["GeomDiameter"] = diameter
    out["GeomRadius"] = radius
    out["GeomShapeIndex"] = (diameter - radius) / radius
    out["GeomPetitjeanIndex"] = (diameter - radius) / diameter
    hd = d[numpy.ix_(heavy, heavy)]
    out["GRAV"] = pair_sum(mass[heavy], hd)
    out["GRAVH"] = pair_sum(mass, d)
    out["GRAVp"] = pair_sum(mass[heavy], hd, adjacency[numpy.ix_(heavy, heavy)])
    out["GRAVHp"] = pair_sum(mass, d, adjacency)
    upper = numpy.triu(numpy.ones_like(d, dtype=bool), 1)
    du = d[upper]
    for suffix, w in weights(numbers).items():
        ww = numpy.outer(w, w)[upper]
        for i in range(1, 33):
            t = i - 1
            f = numpy.ones_like(du) if t == 0 else numpy.sin(t * du) / (t * du)
            out["Mor%02d%s" % (i, suffix)] = float((ww * f).sum())
    return out


def main():
    output = open(sys.argv[1], "w")
    for item in sys.argv[2:]:
        label, path = item.split("=", 1)
        for number, mol in enumerate(Chem.SDMolSupplier(path, removeHs=False)):
            if mol is None:
                output.write("%s\t%d\t-\n" % (label, number))
                continue
            values = row(mol)
            if values is None:
                output.write("%s\t%d\t-\n" % (label, number))
                continue
            fields = ["%s=%.17g" % (k, v) for k, v in values.items()]
            output.write("%s\t%d\t%s\t%s\n" % (label, number, mol.GetProp("_Name"), "\t".join(fields)))


if __name__ == "__main__":
    main()
