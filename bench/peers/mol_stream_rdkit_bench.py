"""Molecule-stream reading speed against RDKit's SmilesMolSupplier on the NCI 5K set.

Usage: /usr/bin/python3 bench/peers/mol_stream_rdkit_bench.py BUILD_DIR/bench/mol_stream_bench
Runs the Google Benchmark program, then reads the same file (plain, and gzipped through
Python's gzip module into SmilesMolSupplierFromText) with RDKit in the same run, and prints
molecules per second for both and their ratio.
"""
import gzip
import sys

from rdkit import Chem, RDLogger

from bench_runs import benchmark_rates, best_rate

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def rdkit_plain():
    supplier = Chem.SmilesMolSupplier(NCI, delimiter="\t", titleLine=False)
    return sum(1 for mol in supplier if mol is not None)


def rdkit_gzip(packed):
    def read():
        text = gzip.decompress(packed).decode()
        supplier = Chem.SmilesMolSupplierFromText(text, delimiter="\t", titleLine=False)
        return sum(1 for mol in supplier if mol is not None)
    return read


def main():
    RDLogger.DisableLog("rdApp.*")
    with open(NCI, "rb") as source:
        packed = gzip.compress(source.read())
    rates = benchmark_rates(sys.argv[1])
    plain = best_rate(rdkit_plain)
    packed_rate = best_rate(rdkit_gzip(packed))
    for label, mine, theirs in (("plain", rates["BM_ReadNciSmilesFile"], plain),
                                ("gzip ", rates["BM_ReadNciSmilesGzip"], packed_rate)):
        print("%s  this reader %9.0f mol/s   RDKit %9.0f mol/s   ratio %5.2f" %
              (label, mine, theirs, mine / theirs))


if __name__ == "__main__":
    main()
