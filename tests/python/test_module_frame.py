"""The _qvfp module as the interpreter sees it: how it is built, what its first and later
imports make, its integer constants and the read-only globals under cvar."""

import os
import shutil
import subprocess

import pytest

import _qvfp
from conftest import PYTHON_DIR

MODULE_FILE = os.path.join(PYTHON_DIR, "_qvfp.abi3.so")

CONSTANTS = {
    "SHARED_PTR_DISOWN": 0,
    "QVFP_VERSION_MAJOR": 0, "QVFP_VERSION_MINOR": 3, "QVFP_VERSION_PATCH": 0,
    "FingerprintValueType_Binary": 0, "FingerprintValueType_Counted": 1,
    "DescriptorValueType_Integer": 0, "DescriptorValueType_Float": 1, "DescriptorValueType_String": 2,
    "DescriptorComparisonMode_CountOverlap": 0, "DescriptorComparisonMode_ExactCount": 1,
    "DescriptorComparisonMode_Presence": 2,
    "MetricType_Distance": 0, "MetricType_Similarity": 1,
    "MetricSpace_Real": 0, "MetricSpace_Integer": 1, "MetricSpace_Boolean": 2,
    "DescriptorMissingPolicy_Propagate": 0, "DescriptorMissingPolicy_Ignore": 1,
}
for _i, _kind in enumerate(
        "Bool Int Float String FloatVector IntVector FloatMatrix IntMatrix CountedStringKeys "
        "CountedIntegerKeys CountedFloatKeys DenseBinaryFingerprint SparseBinaryFingerprint "
        "DenseCountFingerprint SparseCountFingerprint".split()):
    CONSTANTS["DescriptorValueKind_" + _kind] = _i
for _i, _name in enumerate(
        "Euclidean Manhattan Chebyshev Minkowski StandardizedEuclidean Mahalanobis Haversine "
        "Hamming Canberra BrayCurtis Jaccard Matching Dice Kulsinski RogersTanimoto RussellRao "
        "SokalMichener SokalSneath Tanimoto Tversky".split()):
    CONSTANTS["MetricName_" + _name] = _i

GLOBALS = [  # in the order they are added; the list runs from the last one back
    ("kDescriptorPrerequisiteNone", 0),
    ("kDescriptorPrerequisiteGraph", 1),
    ("kDescriptorPrerequisiteCoordinates2D", 2),
    ("kDescriptorPrerequisiteCoordinates3D", 4),
    ("kDescriptorPrerequisiteAll", 4294967295),
    ("kTopologicalAtomPairPrerequisites", 1),
    ("kDistanceAtomPairPrerequisites", 5),
    ("kTopologicalTorsionsPrerequisites", 1),
]


FAMILY_MODULES = [MODULE_FILE] + [os.path.join(PYTHON_DIR, "trelvan", name + ".abi3.so")
                                  for name in ("_qvchem", "_qvtanager")]
TOOLKIT_FILE = os.path.join(PYTHON_DIR, "libqvtoolkit.so")


def _run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


@pytest.mark.skipif(shutil.which("nm") is None or shutil.which("readelf") is None,
                    reason="binutils are not installed")
@pytest.mark.parametrize("path", FAMILY_MODULES, ids=os.path.basename)
def test_extension_exports_only_its_entry_and_needs_no_libpython(path):
    exported = [line.split()[-1] for line in _run("nm", "-D", "--defined-only", path).splitlines()]
    assert exported == ["PyInit_" + os.path.basename(path).split(".")[0]]
    dynamic = _run("readelf", "-d", path)
    assert "libpython" not in dynamic
    assert "[libqvtoolkit.so]" in dynamic and "$ORIGIN" in dynamic
    # State of the toolkit (registries, pools, caches) defined in a module would be a second
    # copy beside the shared library's.
    bindings = ("QvPy::", "QvFPMethods::", "QvFPTypes::", "(anonymous namespace)::", "PyInit_",
                "_ZN4QvPy", "_ZZN4QvPy", "_ZGVZN4QvPy",
                "vtable for QvPy::", "typeinfo for QvPy::", "typeinfo name for QvPy::",
                "vtable for QvFPMethods::", "typeinfo for QvFPMethods::",
                "typeinfo name for QvFPMethods::")
    own_data = []
    for line in _run("nm", "-C", "--defined-only", path).splitlines():
        kind, name = line.split(maxsplit=2)[1:]
        name = name.removeprefix("guard variable for ")
        if kind in "bBdDuV" and "Qv" in name and not name.startswith(bindings):
            own_data.append(name)
    assert own_data == []


def test_the_family_shares_one_toolkit(fresh):
    out = fresh("""
        import _qvfp
        from trelvan import qvchem
        with open("/proc/self/maps") as maps:
            print(sorted({line.split()[-1] for line in maps if "libqvtoolkit" in line}))
    """)
    assert out.strip() == repr([os.path.realpath(TOOLKIT_FILE)])


def test_first_import_creates_the_runtime_module(fresh):
    out = fresh("""
        import sys
        assert "swig_runtime_data5" not in sys.modules
        import _qvfp
        runtime = sys.modules["swig_runtime_data5"]
        print(sorted(n for n in vars(runtime) if not n.startswith("__")))
        print(type(runtime.type_pointer_capsule).__name__, runtime.SwigPyObject.__module__,
              runtime.SwigPyObject.__qualname__, runtime.SwigPyObject.__doc__)
    """)
    assert out.splitlines() == [
        "['SwigPyObject', 'SwigPyPacked', 'SwigVarLink', 'type_pointer_capsule']",
        "PyCapsule swig_runtime_data5 SwigPyObject Swig object holding a C/C++ pointer",
    ]


def test_a_second_import_sets_everything_on_the_new_module_and_joins_the_ring_once(fresh):
    out = fresh("""
        import sys
        import _qvfp, _qvprobe
        first, first_cvar = _qvfp, _qvfp.cvar
        del sys.modules["_qvfp"]
        import _qvfp
        assert _qvfp is not first and _qvfp.cvar is first_cvar
        print(_qvfp.MetricName_Tversky, _qvfp.SHARED_PTR_DISOWN, str(_qvfp.cvar).count(","))
        print(sorted(_qvprobe.RingSizes()))
    """)
    assert out.splitlines() == ["19 0 7", "[9, 102]"]


def test_integer_constants():
    published = {name: value for name, value in vars(_qvfp).items()
                 if isinstance(value, int) and not name.startswith("__")}
    assert published == CONSTANTS
    assert len(published) == 54


def test_cvar_reads_and_refuses_writes():
    cvar = _qvfp.cvar
    for name, value in GLOBALS:
        assert getattr(cvar, name) == value
    with pytest.raises(AttributeError, match=r"^Variable kDescriptorPrerequisiteGraph is read-only\.$"):
        cvar.kDescriptorPrerequisiteGraph = 3
    assert cvar.kDescriptorPrerequisiteGraph == 1
    with pytest.raises(AttributeError, match=r"^Variable kDescriptorPrerequisiteAll is read-only\.$"):
        del cvar.kDescriptorPrerequisiteAll
    with pytest.raises(AttributeError, match=r"^Unknown C global variable 'nope'$"):
        cvar.nope
    with pytest.raises(AttributeError, match=r"^Unknown C global variable 'nope'$"):
        cvar.nope = 1


def test_cvar_text():
    assert repr(_qvfp.cvar) == "<Swig global variables>"
    assert str(_qvfp.cvar) == "(" + ", ".join(name for name, _ in reversed(GLOBALS)) + ")"
    assert type(_qvfp.cvar).__module__ == "swig_runtime_data5"
    with pytest.raises(TypeError):
        type(_qvfp.cvar)()
