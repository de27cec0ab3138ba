"""SD writing speed of the molecule stream against RDKit's SDWriter.

Usage: /usr/bin/python3 bench/peers/sd_writer_rdkit_bench.py BUILD_DIR/bench/sd_writer_bench
Runs the Google Benchmark program, then writes the same records with RDKit in the same run:
the molecules of egfr.sdf (hydrogens kept, as ours) and of the NCI sample read once, then
written with SDWriter into a file, data items included. Prints records per second and the
ratios.
"""
import os
import sys
import tempfile

from rdkit import Chem, RDLogger

from bench_runs import benchmark_rates, best_rate

EGFR = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"
NCI = "/usr/share/RDKit/Data/NCI/first_200.props.sdf"


def rdkit_rate(path):
    mols = [m for m in Chem.SDMolSupplier(path, removeHs=False) if m is not None]
    with tempfile.NamedTemporaryFile(suffix=".sdf", delete=False) as target:
        name = target.name

    def write():
        writer = Chem.SDWriter(name)
        for mol in mols:
            writer.write(mol)
        writer.close()
        return len(mols)
    try:
        return best_rate(write)
    finally:
        os.unlink(name)


def main():
    RDLogger.DisableLog("rdApp.*")
    rates = benchmark_rates(sys.argv[1])
    for label, path, ours, mutable in (("egfr", EGFR, "BM_WriteSdEgfrConst", "BM_WriteSdEgfr"),
                                       ("first_200", NCI, "BM_WriteSdNciConst", None)):
        theirs = rdkit_rate(path)
        line = "%-10s this writer %8.0f records/s   RDKit %8.0f   ratio %5.2f" % (
            label, rates[ours], theirs, rates[ours] / theirs)
        if mutable:
            line += "   (writing in place %8.0f, ratio %5.2f)" % (rates[mutable], rates[mutable] / theirs)
        print(line)


if __name__ == "__main__":
    main()
