"""SD reading speed of the molecule stream against RDKit's SDMolSupplier on egfr.sdf.

Usage: /usr/bin/python3 bench/peers/sd_reader_rdkit_bench.py BUILD_DIR/bench/sd_reader_bench
Runs the Google Benchmark program, then reads the same file with RDKit in the same run:
SDMolSupplier as it comes (sanitized, hydrogens removed) and with the hydrogens kept, and
ForwardSDMolSupplier over Python's gzip reader for the gzipped file. Prints records per
second and the ratios.
"""
import gzip
import os
import sys
import tempfile

from rdkit import Chem, RDLogger

from bench_runs import benchmark_rates, best_rate

SDF = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"


def main():
    RDLogger.DisableLog("rdApp.*")
    rates = benchmark_rates(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        packed = os.path.join(folder, "egfr.sdf.gz")
        with open(SDF, "rb") as source, open(packed, "wb") as out:
            out.write(gzip.compress(source.read()))
        default = best_rate(lambda: sum(1 for m in Chem.SDMolSupplier(SDF) if m is not None))
        with_h = best_rate(lambda: sum(1 for m in Chem.SDMolSupplier(SDF, removeHs=False)
                                       if m is not None))

        def read_gzip():
            with gzip.open(packed) as stream:
                return sum(1 for m in Chem.ForwardSDMolSupplier(stream) if m is not None)
        zipped = best_rate(read_gzip)
    plain = rates["BM_ReadSdFile"]
    print("this reader, plain %8.0f records/s   RDKit %8.0f (hydrogens kept %8.0f)   ratio %5.2f (%5.2f)"
          % (plain, default, with_h, plain / default, plain / with_h))
    print("this reader, gzip  %8.0f records/s   RDKit %8.0f                          ratio %5.2f"
          % (rates["BM_ReadSdGzip"], zipped, rates["BM_ReadSdGzip"] / zipped))


if __name__ == "__main__":
    main()
