"""Molecules: the molecule classes of the trelvan family, backed by the qvfp toolkit's own
molecule model, so that they can be passed straight into the qvfp functions.

    mol = QvGraphMol()
    QvSmilesToMol(mol, "c1ccccc1O")
    mol.NumAtoms()  # 7
"""

from . import _qvchem


def _thisown(self):
    return self.this.own()


def _set_thisown(self, value):
    self.this.own(value)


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

    def NumAtoms(self):
        return _qvchem.QvMolBase_NumAtoms(self)

    def NumBonds(self):
        return _qvchem.QvMolBase_NumBonds(self)

    def GetTitle(self):
        return _qvchem.QvMolBase_GetTitle(self)

    def SetTitle(self, title):
        return _qvchem.QvMolBase_SetTitle(self, title)

    def Clear(self):
        return _qvchem.QvMolBase_Clear(self)


_qvchem.QvMolBase_swigregister(QvMolBase)


class QvGraphMol(QvMolBase):
    """An empty graph molecule."""

    __swig_destroy__ = _qvchem.delete_QvGraphMol

    def __init__(self):
        _qvchem.QvGraphMol_swiginit(self, _qvchem.new_QvGraphMol())


_qvchem.QvGraphMol_swigregister(QvGraphMol)


def QvSmilesToMol(mol, text):
    """Replaces the molecule by the one the SMILES text describes, perceived for use;
    False when the text is not valid SMILES."""
    return _qvchem.QvSmilesToMol(mol, text)
