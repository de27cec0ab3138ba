"""Comparison kernels against RDKit and scipy, in one run.

Usage: /usr/bin/python3 bench/peers/metric_kernels_rdkit_bench.py BUILD_DIR/bench/metric_kernels_bench
Runs the Google Benchmark program, then times the same work with the peers: RDKit's
BulkTanimotoSimilarity (one query against 100,000 2048-bit fingerprints with 45 random bits
on), scipy's pdist jaccard over 2,000 such fingerprints, and scipy's pdist euclidean over a
5,000 x 200 matrix. Prints pairs per second for each (our side: medians of five repetitions; peers: best of five or
two) and the ratios, plus each dense kernel's
share of the plain popcount loop over the same bytes.
"""
import json
import random
import subprocess
import sys
import time

import numpy as np
from rdkit import DataStructs
from scipy.spatial.distance import pdist


def best(seconds_of, rounds=5):
    return min(seconds_of() for _ in range(rounds))


def timed(call):
    def run():
        start = time.perf_counter()
        call()
        return time.perf_counter() - start
    return run


def random_fingerprints(count, seed):
    generator = random.Random(seed)
    fingerprints = []
    for _ in range(count):
        fingerprint = DataStructs.ExplicitBitVect(2048)
        for _ in range(45):
            fingerprint.SetBit(generator.randrange(2048))
        fingerprints.append(fingerprint)
    return fingerprints


def ours(program):
    # Medians of five repetitions: the machine may be shared.
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rates = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("aggregate_name") != "median":
            continue
        rate = bench.get("pairs/s", bench.get("rows/s"))
        name = bench["run_name"].replace("/real_time", "").replace("/iterations:1", "")
        rates[name] = rate
    return rates


def main():
    rates = ours(sys.argv[1])
    for name, rate in sorted(rates.items()):
        print("%-48s %12.1f M/s" % (name, rate / 1e6))

    fingerprints = random_fingerprints(100000, 1)
    query = fingerprints[7]
    bulk = len(fingerprints) / best(timed(lambda: DataStructs.BulkTanimotoSimilarity(query, fingerprints)))
    bits = np.zeros((2000, 2048), dtype=bool)
    generator = np.random.default_rng(2)
    for row in bits:
        row[generator.integers(0, 2048, 45)] = True
    jaccard = 2000 * 1999 / 2 / best(timed(lambda: pdist(bits, "jaccard")), rounds=2)
    matrix = generator.random((5000, 200))
    euclidean = 5000 * 4999 / 2 / best(timed(lambda: pdist(matrix, "euclidean")), rounds=2)

    print()
    print("RDKit BulkTanimotoSimilarity, 1 thread:        %10.1f M pairs/s" % (bulk / 1e6))
    print("scipy pdist jaccard 2000 x 2048, 1 thread:     %10.1f M pairs/s" % (jaccard / 1e6))
    print("scipy pdist euclidean 5000 x 200, 1 thread:    %10.1f M pairs/s" % (euclidean / 1e6))
    print()
    limit_l2 = rates["BM_PlainPopcountLoop/2000/0"]
    limit_memory = rates["BM_PlainPopcountLoop/100000/0"]
    rows = [
        ("CompareInto 100,000 rows", "BM_TanimotoCompareInto/100000", limit_memory),
        ("CompareInto 2,000 rows", "BM_TanimotoCompareInto/2000", limit_l2),
        ("PDist 2,000 rows", "BM_TanimotoPDist/2000", limit_l2),
        ("CDist 2,000 x 2,000 (chunk 256)", "BM_TanimotoCDist/2000/2000/1/256", limit_l2),
        ("CDist 2,000 x 2,000 (whole-row chunks)", "BM_TanimotoCDist/2000/2000/1/16000", limit_l2),
        ("CDist 20,000 x 20,000 (chunk 256)", "BM_TanimotoCDist/20000/20000/1/256", limit_memory),
        ("CDist 20,000 x 20,000 (whole-row chunks)", "BM_TanimotoCDist/20000/20000/1/160000",
         limit_memory),
    ]
    print("%-44s %10s %14s %14s" % ("dense Tanimoto, 1 thread", "M pairs/s", "of popcount", "x BulkTanimoto"))
    for label, name, limit in rows:
        rate = rates[name]
        print("%-44s %10.1f %13.0f%% %14.1f" % (label, rate / 1e6, 100 * rate / limit, rate / bulk))
    print()
    for chunk in (256, 160000):
        base = rates["BM_TanimotoCDist/20000/20000/1/%d" % chunk]
        scaling = ", ".join("%d: %.2fx" % (t, rates["BM_TanimotoCDist/20000/20000/%d/%d" % (t, chunk)] / base)
                            for t in (2, 4, 8))
        print("CDist 20,000 x 20,000 chunk %d, speed-up by threads: %s" % (chunk, scaling))
    numeric = rates["BM_EuclideanPDistNumeric/1"]
    print("numeric PDist euclidean 5000 x 200: %.1f M pairs/s on 1 thread = %.2fx scipy; 8 threads %.2fx"
          % (numeric / 1e6, numeric / euclidean, rates["BM_EuclideanPDistNumeric/8"] / euclidean))


if __name__ == "__main__":
    main()
