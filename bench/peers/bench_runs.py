"""Shared pieces of the Python benchmark drivers: the best rate of a Python reading loop, and
the items per second of each benchmark of a Google Benchmark program."""
import json
import subprocess
import time


def best_rate(read, rounds=5, clock=time.perf_counter):
    """Items per second of the fastest of several calls of read(), which returns its count.
    With clock=time.process_time the rate is per processor second, as a Google Benchmark
    program counts its own: on a busy machine wall time would flatter the Python side."""
    best = float("inf")
    count = 0
    for _ in range(rounds):
        start = clock()
        count = read()
        best = min(best, clock() - start)
    return count / best


def benchmark_rates(program, env=None, repetitions=3):
    """Best items per second of every benchmark of the program, by run name."""
    out = subprocess.run([program, "--benchmark_format=json",
                          "--benchmark_repetitions=%d" % repetitions],
                         check=True, capture_output=True, text=True, env=env).stdout
    rates = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("run_type") == "iteration":
            name = bench.get("run_name", bench["name"])
            rates[name] = max(rates.get(name, 0.0), bench["items_per_second"])
    return rates
