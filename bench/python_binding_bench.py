"""Per-call cost of the Python binding runtime, beside RDKit's bindings doing the same
trivial work in the same interpreter.

    /usr/bin/python3 bench/python_binding_bench.py [build-dir]

Prints nanoseconds per call (best of five runs) for: a C builtin, flat wrappers taking an
object, a number and two arguments, the proxy method a user calls, molecule arguments,
results wrapped as proxy instances, overload dispatch, and RDKit's GetNumAtoms.
"""

import os
import sys
import timeit

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
sys.path[:0] = [os.path.join(build, "python"), os.path.join(build, "tests", "python")]

import _qvprobe  # noqa: E402
from qvfp._proxy import build_classes  # noqa: E402
from trelvan import _qvchem, qvchem  # noqa: E402

Probe = build_classes(_qvprobe)["Probe"]
mol = qvchem.QvGraphMol()
qvchem.QvSmilesToMol(mol, "c1ccccc1O")
probe = Probe()
bare = _qvprobe.new_Probe()
empty = []

cases = [
    ("len([]) (C builtin)", lambda: len(empty)),
    ("QvMolBase_NumAtoms(mol), flat", lambda: _qvchem.QvMolBase_NumAtoms(mol)),
    ("mol.NumAtoms(), proxy method", lambda: mol.NumAtoms()),
    ("EchoU64(5)", lambda: _qvprobe.EchoU64(5)),
    ("Probe_u64_set(p, 5), two arguments", lambda: _qvprobe.Probe_u64_set(bare, 5)),
    ("probe.u64, property", lambda: probe.u64),
    ("MolNumAtoms(mol), registry path", lambda: _qvprobe.MolNumAtoms(mol)),
    ("new_Probe(), bare result", lambda: _qvprobe.new_Probe()),
    ("probe.Clone(), proxy result", lambda: probe.Clone()),
    ("probe.Clone().u32, result then lookup", lambda: probe.Clone().u32),
    ("Pick(1), first candidate", lambda: _qvprobe.Pick(1)),
    ("Pick([1, 2, 3]), fourth candidate", lambda: _qvprobe.Pick([1, 2, 3])),
]

try:
    from rdkit import Chem
    rdmol = Chem.MolFromSmiles("c1ccccc1O")
    cases.append(("RDKit mol.GetNumAtoms()", lambda: rdmol.GetNumAtoms()))
    cases.append(("RDKit Chem.Mol(mol), copy result", lambda: Chem.Mol(rdmol)))
except ImportError:
    pass


def per_call(function, number=200000):
    return min(timeit.repeat(function, number=number, repeat=5)) / number * 1e9


baseline = per_call(lambda: None)
print("%-42s %8s" % ("call", "ns"))
for name, function in cases:
    print("%-42s %8.0f" % (name, per_call(function) - baseline))
