"""Reads a grid JSON document with Python's json and compares its values with the raw float32
values they came from: each within the 8-decimal rounding, NaN where NaN was.

usage: grid_json_python_check.py GRID.json VALUES.f32
"""
import json
import sys

import numpy as np

doc = json.load(open(sys.argv[1]))
raw = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64)
values = np.array(doc["values"], dtype=np.float64)
assert doc["type"] == "grid" and doc["version"] == "0.91", "head"
assert len(values) == len(raw) == int(np.prod(doc["dimensions"])), "counts"
nan = np.isnan(raw)
assert np.array_equal(nan, np.isnan(values)), "NaN positions"
err = np.abs(values[~nan] - raw[~nan])
print("values", len(raw), "NaN", int(nan.sum()), "largest difference", err.max())
sys.exit(0 if err.max() <= 5.01e-9 else 1)
