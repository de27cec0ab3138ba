"""RDKit's Morgan fingerprints of a SMILES file, for the Morgan cross-check test.

Usage: morgan_rdkit_reference.py INPUT.smi OUTPUT.tsv [FIRST LAST]
FIRST and LAST (1-based, both included) limit the lines read.
Molecules RDKit refuses and molecules with iodine are left out. Each output line is
"line<TAB>check<TAB>values": for the "bits" checks the on bits of the 2048-bit fingerprint,
for the "counts" checks "id:count" pairs of the sparse count fingerprint (raw ids), both
ascending and joined by ",". The radius is always passed, since RDKit's default is 3.
The "hs-" checks run on RDKit's molecule with every hydrogen made explicit. Lines keyed
"big-N" follow: each joins 100 consecutive molecules into one of some 1,700 atoms, with the
"big-" checks on it.
"""
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdFingerprintGenerator as gen

from nci_molecules import line_range, nci_molecules


def generators():
    features = gen.GetMorganFeatureAtomInvGen()
    no_ring = gen.GetMorganAtomInvGen(includeRingMembership=False)
    checks = {}
    for radius in range(4):
        checks["bits-r%d" % radius] = ("bits", gen.GetMorganGenerator(radius=radius, fpSize=2048))
        checks["counts-r%d" % radius] = ("counts", gen.GetMorganGenerator(radius=radius, fpSize=2048))
    checks["sim-r2"] = ("bits", gen.GetMorganGenerator(radius=2, fpSize=2048, countSimulation=True))
    checks["sim-r3"] = ("bits", gen.GetMorganGenerator(radius=3, fpSize=2048, countSimulation=True))
    checks["nobond-r2"] = ("counts", gen.GetMorganGenerator(radius=2, useBondTypes=False))
    checks["nonzero-r2"] = ("counts", gen.GetMorganGenerator(radius=2, onlyNonzeroInvariants=True))
    checks["features-r2"] = ("counts", gen.GetMorganGenerator(radius=2, atomInvariantsGenerator=features))
    checks["features-bits-r2"] = ("bits", gen.GetMorganGenerator(radius=2, fpSize=2048,
                                                                 atomInvariantsGenerator=features))
    checks["features-nonzero-r2"] = ("counts", gen.GetMorganGenerator(
        radius=2, onlyNonzeroInvariants=True, atomInvariantsGenerator=features))
    checks["noring-r2"] = ("counts", gen.GetMorganGenerator(radius=2, atomInvariantsGenerator=no_ring))
    checks["hs-counts-r2"] = ("counts", gen.GetMorganGenerator(radius=2))
    # The invariant generators must outlive the fingerprint generators that use them.
    return checks, (features, no_ring)


def values(kind, generator, mol):
    if kind == "bits":
        return ",".join(str(b) for b in generator.GetFingerprint(mol).GetOnBits())
    items = sorted(generator.GetSparseCountFingerprint(mol).GetNonzeroElements().items())
    return ",".join("%d:%d" % item for item in items)


def main():
    RDLogger.DisableLog("rdApp.*")
    checks, keep = generators()
    big = {"big-counts-r2": gen.GetMorganGenerator(radius=2), "big-counts-r3": gen.GetMorganGenerator(radius=3)}
    batch = []
    with open(sys.argv[2], "w") as out:
        for number, smiles, mol in nci_molecules(sys.argv[1], lines=line_range(sys.argv, 3)):
            out.write("%d\tsmiles\t%s\n" % (number, smiles))
            batch.append(smiles)
            with_hs = Chem.AddHs(mol)
            for name, (kind, generator) in checks.items():
                target = with_hs if name.startswith("hs-") else mol
                out.write("%d\t%s\t%s\n" % (number, name, values(kind, generator, target)))
            if len(batch) == 100:
                joined_smiles = ".".join(batch)
                batch = []
                joined = Chem.MolFromSmiles(joined_smiles)
                out.write("big-%d\tsmiles\t%s\n" % (number, joined_smiles))
                for name, generator in big.items():
                    out.write("big-%d\t%s\t%s\n" % (number, name, values("counts", generator, joined)))
    del keep


if __name__ == "__main__":
    main()
