"""Paths to the built extensions, a runner for checks that need a fresh interpreter
(first imports, import order, the isolated companion), and scratch folders that go away."""

import os
import pathlib
import subprocess
import sys
import tempfile
import textwrap

import pytest

_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
_BUILD = os.environ.get("QVFP_BUILD_DIR", os.path.join(_ROOT, "build"))
PYTHON_DIR = os.environ.get("QVFP_PYTHON_DIR", os.path.join(_BUILD, "python"))
PROBE_DIR = os.environ.get("QVFP_PROBE_DIR", os.path.join(_BUILD, "tests", "python"))
ISOLATED_DIR = os.environ.get("QVFP_ISOLATED_DIR", os.path.join(PROBE_DIR, "isolated"))

for _path in (PYTHON_DIR, PROBE_DIR):
    if _path not in sys.path:
        sys.path.insert(0, _path)


def run_fresh(code, path=(PYTHON_DIR, PROBE_DIR)):
    """Runs code in a new interpreter with the given module path and returns its output;
    the test fails when the code does."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(path), PYTHONNOUSERSITE="1")
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


# The probe's classes get proxies once, as a proxy layer would give them: results become
# instances, and values die through their destroy functions.
import _qvprobe  # noqa: E402
from qvfp._proxy import build_classes  # noqa: E402

PROBE_CLASSES = build_classes(_qvprobe, static={"Probe": {"Twice"}})


@pytest.fixture
def fresh():
    return run_fresh


@pytest.fixture
def tmp_path():
    """A folder of the test's own, removed with everything in it when the test ends. pytest's
    own fixture keeps the folders of its last three runs in the system's temporary folder."""
    with tempfile.TemporaryDirectory(prefix="qv_pytest_") as folder:
        yield pathlib.Path(folder)


def argument_message(function, position, type_text, null=False):
    """The argument message of a wrapper, as a whole-text pattern."""
    import re
    text = "in method '%s', argument %d of type '%s'" % (function, position, type_text)
    return "^" + re.escape(("invalid null reference " if null else "") + text) + "$"


def overload_message(function, *prototypes):
    """The overload failure message of a dispatcher, as a whole-text pattern."""
    import re
    text = ("Wrong number or type of arguments for overloaded function '%s'.\n"
            "  Possible C/C++ prototypes are:\n" % function)
    text += "".join("    %s\n" % p for p in prototypes)
    return "^" + re.escape(text) + "$"


NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"


@pytest.fixture(scope="module")
def nci_pairs():
    """(line number, our molecule, RDKit's molecule) for the NCI molecules both read, the
    cross-checks' shared input. RDKit releases before 2025.03 give iodine another atom class,
    so molecules with iodine are left out; so are the few valences RDKit refuses."""
    rdkit = pytest.importorskip("rdkit.Chem")
    from rdkit import RDLogger
    from trelvan import qvchem
    RDLogger.DisableLog("rdApp.*")
    if not os.path.exists(NCI_FILE):
        pytest.skip("rdkit-data is not installed")
    pairs = []
    with open(NCI_FILE) as lines:
        for number, line in enumerate(lines, 1):
            words = line.split()
            reference = rdkit.MolFromSmiles(words[0]) if words else None
            if reference is None or any(a.GetAtomicNum() == 53 for a in reference.GetAtoms()):
                continue
            mol = qvchem.QvGraphMol()
            assert qvchem.QvSmilesToMol(mol, words[0]), words[0]
            pairs.append((number, mol, reference))
    return pairs
