"""Molecules: the molecule classes of the trelvan family, backed by the qvfp toolkit's own
molecule model, so that they can be passed straight into the qvfp functions. Molecules come
from SMILES, or from files and strings in every format the toolkit reads, with their
coordinates:

    mol = QvGraphMol()
    QvSmilesToMol(mol, "c1ccccc1O")
    mol.NumAtoms()  # 7

    for mol in qvmolistream("ligands.sdf.gz"):  # format from the name, gzip included
        print(mol.GetTitle(), mol.GetDimension(), mol.GetCoords()[:3])

A record that cannot be read is reported with a warning on sys.stderr and skipped, as the
toolkit's C++ stream does; GetErrorCount() tells how many there were. A file that cannot be
read raises what open() raises (FileNotFoundError, PermissionError, IsADirectoryError), and a
name whose extension names no format read raises ValueError. Other threads run while a stream
reads.

Explicit hydrogens stay atoms (the SMILES parser makes the hydrogen of [C@H] one, and SD files
often hold every hydrogen); RDKit's readers fold them. For RDKit's fingerprint bits, fold them:

    QvSuppressHydrogens(mol, False, False, True)  # retainPolar, retainStereo, retainIsotopes
"""

from . import _qvchem

# The formats a stream reads: QvFormat_SDF, QvFormat_PDB, ...
globals().update({name: value for name, value in vars(_qvchem).items() if name.startswith("QvFormat_")})


def _thisown(self):
    return self.this.own()


def _set_thisown(self, value):
    self.this.own(value)


def _method(cls, name, function):
    def call(self, *args):
        return function(self, *args)

    call.__name__, call.__qualname__ = name, "%s.%s" % (cls.__name__, name)
    call.__doc__ = function.__doc__
    return call


def _add_methods(cls, prefix):
    """Gives cls a method for every native function <prefix>_<Name>, which takes the object
    first, with the function's docstring."""
    for native_name in dir(_qvchem):
        if native_name.startswith(prefix + "_") and not native_name.endswith(("_swigregister", "_swiginit")):
            name = native_name[len(prefix) + 1:]
            setattr(cls, name, _method(cls, name, getattr(_qvchem, native_name)))


class QvMolBase:
    """A molecule. Instances come from QvGraphMol or from functions returning molecules."""

    thisown = property(_thisown, _set_thisown, doc="True when deleting the object frees the molecule")
    __swig_destroy__ = _qvchem.delete_QvMolBase

    def __init__(self, *args, **kwargs):
        raise AttributeError("No constructor defined - class is abstract")

    def __repr__(self):
        return "<%s.%s; proxy of %r >" % (self.__class__.__module__, self.__class__.__name__, self.this)

    def __copy__(self):
        return type(self).__swig_copy__(self)

    def __deepcopy__(self, memo):
        return type(self).__swig_copy__(self)


_add_methods(QvMolBase, "QvMolBase")
_qvchem.QvMolBase_swigregister(QvMolBase)


class QvGraphMol(QvMolBase):
    """A molecule of atoms, bonds and one set of coordinates; empty when new."""

    __swig_destroy__ = _qvchem.delete_QvGraphMol

    def __init__(self):
        _qvchem.QvGraphMol_swiginit(self, _qvchem.new_QvGraphMol())


QvGraphMol.__init__.__doc__ = _qvchem.new_QvGraphMol.__doc__
_qvchem.QvGraphMol_swigregister(QvGraphMol)


class qvmolistream:
    """An input stream of molecules from a file or from bytes, in any format the toolkit
    reads. Iterating it gives each molecule of the input in turn, as a new QvGraphMol."""

    thisown = property(_thisown, _set_thisown, doc="True when deleting the object frees the stream")
    __swig_destroy__ = _qvchem.delete_qvmolistream
    __repr__ = QvMolBase.__repr__

    def __init__(self, name=None):
        _qvchem.qvmolistream_swiginit(self, _qvchem.new_qvmolistream())
        if name is not None:
            self.open(name)

    def openstring(self, data):
        """Read molecules from the given bytes, bytearray, memoryview (or any other object with
        the buffer interface) or str, in the stream's format, through gzip after SetGzip(True);
        the stream reads a copy. False for empty data."""
        if not isinstance(data, (bytes, bytearray, str)):
            try:
                data = memoryview(data).tobytes()
            except TypeError:
                pass  # refused by the native function, with its message
        return _qvchem.qvmolistream_openstring(self, data)

    def GetQvGraphMols(self):
        """Yield each remaining molecule of the input in turn, as a new QvGraphMol."""
        next_molecule = _qvchem.qvmolistream_NextMolecule
        while True:
            mol = next_molecule(self)
            if mol is None:
                return
            yield mol

    __iter__ = GetQvGraphMols


qvmolistream.__init__.__doc__ = _qvchem.new_qvmolistream.__doc__
_openstring = qvmolistream.openstring
_add_methods(qvmolistream, "qvmolistream")
qvmolistream.openstring = _openstring
del _openstring
_qvchem.qvmolistream_swigregister(qvmolistream)


QvSmilesToMol = _qvchem.QvSmilesToMol
QvSuppressHydrogens = _qvchem.QvSuppressHydrogens
QvAddExplicitHydrogens = _qvchem.QvAddExplicitHydrogens
QvReadMolecule = _qvchem.QvReadMolecule
