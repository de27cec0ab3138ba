"""The flat descriptor wrappers beside the C++ calls they make (one run of
descriptor_binding_bench), Morgan descriptor rows of the NCI set beside RDKit's sparse count
fingerprints, and how schema and counted-key work scales with size.

    /usr/bin/python3 bench/python_descriptor_bench.py [build-dir]

Prints nanoseconds per call (best of five) with the C++ time and the 2 x C++ + 100 ns bound;
the best of five NCI loops of each side and their ratio; and seconds at two sizes 10x apart.
"""

import json
import os
import subprocess
import sys
import time
import timeit

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
sys.path.insert(0, os.path.join(build, "python"))

import _qvfp  # noqa: E402
import qvfp  # noqa: E402,F401  (registers the classes)
from trelvan import qvchem  # noqa: E402

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"


def per_call(function, number=200000):
    return min(timeit.repeat(function, number=number, repeat=5)) / number * 1e9


def cxx_times():
    program = os.path.join(build, "bench", "descriptor_binding_bench")
    output = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=1"],
                            capture_output=True, text=True, check=True).stdout
    return {b["name"]: b["real_time"] * (1e6 if b["time_unit"] == "ms" else 1.0)
            for b in json.loads(output)["benchmarks"]}


def schema_of(names):
    builder = _qvfp.new_DescriptorSchemaBuilder()
    definition = _qvfp.new_DescriptorDefinition()
    for name in names:
        _qvfp.DescriptorDefinition_name_set(definition, name)
        _qvfp.DescriptorSchemaBuilder_Add(builder, definition)
    return _qvfp.DescriptorSchemaBuilder_Build(builder)


def flat_calls(cxx):
    pointer = schema_of(["a", "b"])
    builder = _qvfp.new_DescriptorSetBuilder(pointer)
    _qvfp.DescriptorSetBuilder_Set(builder, "b", _qvfp.DescriptorValue_Float(2.5))
    row = _qvfp.DescriptorSetBuilder_Build(builder)
    schema = _qvfp._NativeDescriptorSet_Schema(row)
    value = _qvfp.DescriptorValue_Float(1.5)
    cases = [
        ("DescriptorValue_AsFloat", lambda: _qvfp.DescriptorValue_AsFloat(value), "BM_DescriptorValueAsFloat"),
        ("_NativeDescriptorSet_Float(row, name)", lambda: _qvfp._NativeDescriptorSet_Float(row, "b"),
         "BM_DescriptorSetFloatByName"),
        ("DescriptorSchema_IndexOf", lambda: _qvfp.DescriptorSchema_IndexOf(schema, "b"), "BM_DescriptorSchemaIndexOf"),
    ]
    baseline = per_call(lambda: None)
    print("%-40s %8s %8s %8s" % ("call", "ns", "C++ ns", "bound"))
    for name, function, cxx_name in cases:
        ours = per_call(function) - baseline
        bound = 2 * cxx[cxx_name] + 100
        print("%-40s %8.0f %8.1f %8.0f %s" % (name, ours, cxx[cxx_name], bound, "ok" if ours <= bound else "OVER"))


def nci(cxx):
    from rdkit import Chem, RDLogger
    from rdkit.Chem import rdFingerprintGenerator
    RDLogger.DisableLog("rdApp.*")
    ours, theirs = [], []
    for line in open(NCI_FILE):
        words = line.split()
        reference = Chem.MolFromSmiles(words[0]) if words else None
        mol = qvchem.QvGraphMol()
        if reference is not None and qvchem.QvSmilesToMol(mol, words[0]):
            ours.append(mol)
            theirs.append(reference)
    options = _qvfp.new_MorganOptions()
    generator = rdFingerprintGenerator.GetMorganGenerator(radius=2)
    make = _qvfp.MakeMorganDescriptors
    best_ours = best_theirs = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for mol in ours:
            make(mol, options)
        best_ours = min(best_ours, time.perf_counter() - start)
        start = time.perf_counter()
        for mol in theirs:
            generator.GetSparseCountFingerprint(mol)
        best_theirs = min(best_theirs, time.perf_counter() - start)
    print("\nNCI, %d molecules: MakeMorganDescriptors %.1f ms (C++ loop %.1f ms), RDKit "
          "GetSparseCountFingerprint %.1f ms, RDKit / ours %.2f"
          % (len(ours), best_ours * 1e3, cxx["BM_MakeMorganDescriptorsNci"] / 1e6, best_theirs * 1e3,
             best_theirs / best_ours))


def timed(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def large():
    print("\nsize scaling (seconds at n and 10n, ratio)")

    def schema_work(n):
        names = ["c%d" % i for i in range(n)]
        pointer = schema_of(names)
        builder = _qvfp.new_DescriptorSetBuilder(pointer)
        schema = _qvfp._NativeDescriptorSet_Schema(_qvfp.DescriptorSetBuilder_Build(builder))
        projected = _qvfp.DescriptorSchema_Project(schema, names[::-1])
        del projected
        for name in names[:: max(1, n // 1000)]:
            _qvfp.DescriptorSchema_IndexOf(schema, name)

    def keys_work(n):
        keys = range(n)
        value = _qvfp.DescriptorValue_CountedIntegerKeys(keys, [1] * n)
        payload = _qvfp.DescriptorValue_CountedIntegerKeys(value)
        assert _qvfp.CountedIntegerKeyValues_size(payload) == n

    # The schema at 10^4, 10^5 and 10^6 columns: the first step also crosses from cached to
    # uncached memory, the second shows the linear cost beyond it.
    for label, work, n in [("schema build+project+index", schema_work, 10000),
                           ("schema build+project+index", schema_work, 100000),
                           ("counted-key value", keys_work, 100000)]:
        small = min(timed(lambda: work(n)) for _ in range(3))
        big = min(timed(lambda: work(10 * n)) for _ in range(3 if n < 100000 or work is keys_work else 1))
        print("%-28s n=%-7d %.4f  10n %.4f  ratio %.1f" % (label, n, small, big, big / small))


cxx = cxx_times()
flat_calls(cxx)
nci(cxx)
large()
