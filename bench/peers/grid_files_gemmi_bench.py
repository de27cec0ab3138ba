"""CCP4 map reading against gemmi, and grid JSON against Python's json, in one run.

Usage: /usr/bin/python3 bench/peers/grid_files_gemmi_bench.py BUILD_DIR/bench/grid_files_bench
Runs the Google Benchmark program (which writes its 256^3 map into a temporary folder, removed
at the end), then times gemmi.read_ccp4_map of that map and json.dumps of 1,000,000 rounded
values.
"""
import json
import os
import sys
import tempfile
import time

import numpy as np

import gemmi
import subprocess


def best(fn, rounds=3):
    t = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        t = min(t, time.perf_counter() - start)
    return t


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "grid.ccp4")
        out = subprocess.run([sys.argv[1], "--benchmark_format=json",
                              "--benchmark_filter=Ccp4|Grd.*256$|Raw|GridJSON"],
                             check=True, capture_output=True, text=True,
                             env=dict(os.environ, QV_GRID_CCP4_FILE=path)).stdout
        rates = {b["name"]: b.get("bytes_per_second", b.get("items_per_second"))
                 for b in json.loads(out)["benchmarks"]}
        size = 256 ** 3 * 4
        gemmi_rate = size / best(lambda: gemmi.read_ccp4_map(path))
    for name in ("BM_Ccp4Read256", "BM_Ccp4Write256", "BM_GrdRead256", "BM_GrdWrite256",
                 "BM_RawRead256", "BM_RawWrite256"):
        key = next(k for k in rates if k.startswith(name))
        print(f"{name}: {rates[key] / 1e9:.2f} GB/s")
    read = next(r for k, r in rates.items() if k.startswith("BM_Ccp4Read256"))
    print(f"gemmi.read_ccp4_map: {gemmi_rate / 1e9:.2f} GB/s; ours / gemmi {read / gemmi_rate:.2f}")
    values = np.random.default_rng(5).uniform(-100, 100, 10 ** 6).astype(np.float32)
    rounded = [float(v) for v in np.floor(values.astype(np.float64) * 1e8 + 0.5) / 1e8]
    dumps = best(lambda: json.dumps(rounded))
    ours = next(r for k, r in rates.items() if k.startswith("BM_GridJSON1M"))
    print(f"grid JSON of 10^6 values: ours {1e6 / ours * 1e3:.1f} ms, json.dumps {dumps * 1e3:.1f} ms, "
          f"ratio {dumps * ours / 1e6:.2f}")


if __name__ == "__main__":
    main()
