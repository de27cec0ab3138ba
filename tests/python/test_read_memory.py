"""A structure read leaves the host process's memory handling as it was: after the read, large
numpy arrays freed give their memory back as they do in a process that read nothing. Each
side runs in a fresh interpreter, so that nothing else this session did moves its figure."""

import os

import pytest

AURKA = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/aurka_protein_2c6e.pdb"

# Forty arrays of 24 MB made and freed, keeping a small piece of each (small blocks made
# between the large ones, as results are), then the resident size in MB.
SCRIPT = """
import os
import numpy
from trelvan import qvchem

mols = list(qvchem.qvmolistream(%r)) if %r else []
arrays, kept = [], []
for k in range(40):
    arrays.append(numpy.full(3000000, float(k)))
    kept.append(arrays[-1][:1000].copy())
del arrays
with open("/proc/self/statm") as statm:
    resident = int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
print(len(mols), sum(float(piece.sum()) for piece in kept), resident / 2 ** 20)
"""


def test_freed_arrays_go_back_after_a_pdb_read(fresh):
    if not os.path.exists(AURKA):
        pytest.skip("%s is absent (package rdkit-data)" % AURKA)
    results = {}
    for read in (True, False):
        count, total, resident = fresh(SCRIPT % (AURKA, read)).split()
        results[read] = (int(count), float(total), float(resident))
    assert results[True][0] == 1 and results[False][0] == 0
    assert results[True][1] == results[False][1]
    assert abs(results[True][2] - results[False][2]) < 20, results
