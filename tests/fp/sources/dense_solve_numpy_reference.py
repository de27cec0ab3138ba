#!/usr/bin/python3
"""numpy.linalg.solve of dense systems, for the C++ solver's cross-check.

usage: dense_solve_numpy_reference.py INPUT OUTPUT
Input: per system a line "n", a line of n*n row-major entries and a line of n entries.
Output: per system a line "condition x1 ... xn".
"""
import sys

import numpy as np


def main():
    lines = open(sys.argv[1]).read().split("\n")
    with open(sys.argv[2], "w") as out:
        k = 0
        while k + 2 < len(lines) and lines[k].strip():
            n = int(lines[k])
            a = np.array([float(v) for v in lines[k + 1].split()]).reshape(n, n)
            b = np.array([float(v) for v in lines[k + 2].split()])
            x = np.linalg.solve(a, b)
            out.write(repr(float(np.linalg.cond(a))) + " " + " ".join(repr(float(v)) for v in x) + "\n")
            k += 3


if __name__ == "__main__":
    main()
