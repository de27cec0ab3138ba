"""The pointer-type registry shared with the companion modules, seen from Python: display
queries and their cache, the ring in either import order, and molecules that come in
through the registry or, from a companion with its own registry, through the bridge."""

import pytest

from conftest import ISOLATED_DIR, PROBE_DIR, PYTHON_DIR


def test_display_queries_search_the_whole_ring_and_are_cached(fresh):
    out = fresh("""
        import _qvfp, _qvprobe
        before = _qvprobe.QueryCacheSize()
        print(_qvprobe.RegistryQuery("QvFP::QvFP*"))  # _qvfp's type, found from the probe
        print(_qvprobe.QueryCacheSize() - before)
        print(_qvprobe.RegistryQuery("QvFP::QvFP*"), _qvprobe.QueryCacheSize() - before)
        print(_qvprobe.RegistryQuery("_p_QvTanager__QvFingerPrint"))  # by name
        print(repr(_qvprobe.RegistryQuery("QvFP::Nothing *")))
    """)
    assert out.splitlines() == ["_p_QvFP__QvFP", "1", "_p_QvFP__QvFP 1",
                                "_p_QvTanager__QvFingerPrint", "''"]


@pytest.mark.parametrize("order", [("_qvfp", "trelvan.qvchem"), ("trelvan.qvchem", "_qvfp")])
def test_companion_molecules_convert_through_the_shared_registry_in_either_order(fresh, order):
    out = fresh("""
        import importlib, sys
        for name in %r:
            importlib.import_module(name)
        import _qvprobe
        from trelvan import qvchem
        mol = qvchem.QvGraphMol()
        qvchem.QvSmilesToMol(mol, "c1ccccc1O")
        print(sorted(_qvprobe.RingSizes()), _qvprobe.ConvertsAsMolecule(mol))
        # The companion's own name need not be importable: the registry is enough.
        sys.modules["trelvan.qvchem"] = None
        print(_qvprobe.MolNumAtoms(mol), _qvprobe.MolNumAtomsPlus(mol, 3))
    """ % (order,))
    assert out.splitlines() == ["[4, 9, 102] True", "7 10"]  # the companion has 4 types


def test_molecule_argument_errors(fresh):
    out = fresh("""
        import _qvprobe
        from qvfp._proxy import build_classes
        build_classes(_qvprobe)
        from trelvan import qvchem
        mol = qvchem.QvGraphMol()
        for bad in (None, 3, object()):
            try:
                _qvprobe.MolNumAtoms(bad)
            except TypeError as e:
                print(e)
        try:  # the molecule is converted before any other argument
            _qvprobe.MolNumAtomsPlus(None, -1)
        except TypeError as e:
            print(e)
        _qvprobe.Probe_swiginit(holder := type("Holder", (), {})(), _qvprobe.new_Probe())
        try:
            _qvprobe.MolNumAtoms(holder)
        except TypeError as e:
            print(e)
    """)
    assert out.splitlines() == ["Null reference.", "Expected QvMolBase-derived object.",
                                "Expected QvMolBase-derived object.", "Null reference.",
                                "Expected QvMolBase-derived object."]


ISOLATED_PATH = (ISOLATED_DIR, PROBE_DIR, PYTHON_DIR)


def test_molecules_of_a_companion_with_its_own_registry_come_through_the_bridge(fresh):
    out = fresh("""
        import sys
        import _qvprobe
        from qvfp._proxy import build_classes
        build_classes(_qvprobe)
        from trelvan import qvchem
        assert "qvchem_isolated_runtime" in sys.modules  # another registry generation
        mol = qvchem.QvGraphMol()
        qvchem.QvSmilesToMol(mol, "CC(=O)O")
        print(_qvprobe.ConvertsAsMolecule(mol), _qvprobe.MolNumAtoms(mol))

        class Unrelated:  # holds a molecule pointer but is no molecule class
            pass
        stranger = Unrelated()
        stranger.this = mol.this
        class Hollow(qvchem.QvMolBase):  # a molecule class whose "this" is no wrapped pointer
            def __init__(self):
                self.this = 12345
        for bad in (stranger, Hollow()):
            try:
                _qvprobe.MolNumAtoms(bad)
            except TypeError as e:
                print(e)
        # A probe object dressed as a molecule: the bridge takes pointers of chemistry types only.
        class Disguised(qvchem.QvMolBase):
            def __init__(self):
                self.this = _qvprobe.new_Probe()
        try:
            _qvprobe.MolNumAtoms(Disguised())
        except TypeError as e:
            print(e)
    """, path=ISOLATED_PATH)
    assert out.splitlines() == ["False 4", "Expected QvMolBase-derived object.",
                                "Expected QvMolBase-derived object.",
                                "Expected QvMolBase-derived object."]


def test_the_bridge_retries_a_failed_companion_import(fresh):
    out = fresh("""
        import sys
        import _qvprobe
        from trelvan import qvchem
        mol = qvchem.QvGraphMol()
        saved = sys.modules["trelvan.qvchem"]
        sys.modules["trelvan.qvchem"] = None
        try:
            _qvprobe.MolNumAtoms(mol)
        except TypeError as e:
            print(e)
        sys.modules["trelvan.qvchem"] = saved
        print(_qvprobe.MolNumAtoms(mol))
    """, path=ISOLATED_PATH)
    assert out.splitlines() == ["Expected QvMolBase-derived object.", "0"]
