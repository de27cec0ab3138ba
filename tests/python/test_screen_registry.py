"""The screen type registry is built at the first screen-type lookup, never at import: a fresh
interpreter imports qvfp and finds it unbuilt through the toolkit library every module
shares, then one lookup builds it."""

import glob
import os

from conftest import PYTHON_DIR, run_fresh


def test_import_leaves_the_screen_registry_unbuilt():
    toolkit = glob.glob(os.path.join(PYTHON_DIR, "libqvtoolkit*.so*"))
    assert toolkit, "libqvtoolkit not built in " + PYTHON_DIR
    out = run_fresh("""
        import ctypes
        import qvfp
        lib = ctypes.CDLL(%r)
        is_built = lib._ZN6QvChem29QvSubSearchScreenTypeRegistry7IsBuiltEv
        is_built.restype = ctypes.c_bool
        lookup = lib._ZN6QvChem24QvGetSubSearchScreenTypeEjj
        lookup.restype = ctypes.c_void_p
        lookup.argtypes = [ctypes.c_uint32, ctypes.c_uint32]
        print(is_built(), bool(lookup(3, 144)), is_built())
    """ % toolkit[0])
    assert out.split() == ["False", "True", "True"]
