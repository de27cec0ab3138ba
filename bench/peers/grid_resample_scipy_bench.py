"""Grid resampling speed against scipy.ndimage.map_coordinates(order=1), in one run.

Usage: /usr/bin/python3 bench/peers/grid_resample_scipy_bench.py BUILD_DIR/bench/grid_resample_bench
Runs the Google Benchmark program, then times map_coordinates on as many points of a 128^3
grid (the skewed points already converted to index positions, which favours scipy), and
prints points per second for both and their ratios.
"""
import sys
import time

import numpy as np
from scipy import ndimage

from bench_runs import benchmark_rates


def scipy_rate(values, coords, rounds=3):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        ndimage.map_coordinates(values, coords, order=1, output=np.float32)
        best = min(best, time.perf_counter() - start)
    return coords.shape[1] / best


def main():
    rates = benchmark_rates(sys.argv[1])
    rng = np.random.default_rng(7)
    values = rng.random((128, 128, 128), dtype=np.float32)
    # A sheared lattice in index units, visited in row order as the regularisation does.
    lattice = np.stack(np.meshgrid(*(np.arange(128, dtype=np.float32),) * 3, indexing="ij"))
    shear = np.array([[1.0, 0.17, -0.1], [0.0, 0.98, 0.2], [0.0, 0.0, 0.95]], dtype=np.float32)
    skewed = np.tensordot(shear, lattice.reshape(3, -1), axes=1).astype(np.float32)
    axis = 0.9 * np.arange(128, dtype=np.float32) + 6.65
    zz, yy, xx = np.meshgrid(axis, axis, axis, indexing="ij")
    regular = np.stack([zz.ravel(), yy.ravel(), xx.ravel()])
    peer = {"BM_RegularizeSkewed128": scipy_rate(values, skewed),
            "BM_Resample128": scipy_rate(values, regular)}
    for name, peer_rate in peer.items():
        ours = rates[name]
        print(f"{name}: ours {ours / 1e6:.1f} M points/s, scipy {peer_rate / 1e6:.1f} M points/s, "
              f"ratio {ours / peer_rate:.2f}")
    for name in ("BM_Resample256", "BM_Resample512x512x256"):
        rate = next(r for key, r in rates.items() if key.startswith(name))
        print(f"{name}: {rate / 1e6:.1f} M points/s "
              f"({rate / rates['BM_Resample128']:.2f} of the 128^3 rate)")


if __name__ == "__main__":
    main()
