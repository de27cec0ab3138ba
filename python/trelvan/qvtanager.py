"""Classic fingerprints of the trelvan family: a bit vector and the type that says how its
bits were made, backed by the qvfp toolkit's classic fingerprints, so that they convert to
and from qvfp's dense fingerprints.

    fp = QvFingerPrint()
    fp.SetSize(4096)
    fp.SetFPTypeString("Path,ver=2.0.0,size=4096,bonds=0-5,atype=DefaultPathAtom,btype=DefaultPathBond")
    fp.SetBitOn(17)
"""

from . import _qvtanager


def _thisown(self):
    return self.this.own()


def _set_thisown(self, value):
    self.this.own(value)


class QvFingerPrint:
    """A classic fingerprint: 32 clear bits and no type when new."""

    thisown = property(_thisown, _set_thisown, doc="True when deleting the object frees the fingerprint")
    __swig_destroy__ = _qvtanager.delete_QvFingerPrint

    def __copy__(self):
        return type(self).__swig_copy__(self)

    def __deepcopy__(self, memo):
        return type(self).__swig_copy__(self)

    def __init__(self):
        _qvtanager.QvFingerPrint_swiginit(self, _qvtanager.new_QvFingerPrint())

    def __repr__(self):
        return "<%s.%s; proxy of %r >" % (self.__class__.__module__, self.__class__.__name__, self.this)

    def GetSize(self):
        return _qvtanager.QvFingerPrint_GetSize(self)

    def SetSize(self, size):
        """Resizes to size bits; new bits are clear."""
        return _qvtanager.QvFingerPrint_SetSize(self, size)

    def IsBitOn(self, bit):
        return _qvtanager.QvFingerPrint_IsBitOn(self, bit)

    def SetBitOn(self, bit):
        return _qvtanager.QvFingerPrint_SetBitOn(self, bit)

    def GetOnBits(self):
        """The set bits, ascending."""
        return _qvtanager.QvFingerPrint_GetOnBits(self)

    def IsValid(self):
        """True when a type is attached."""
        return _qvtanager.QvFingerPrint_IsValid(self)

    def SetFPTypeString(self, text):
        """Attaches the type of a type string; False, leaving no type, when it is not accepted."""
        return _qvtanager.QvFingerPrint_SetFPTypeString(self, text)

    def GetFPTypeString(self):
        """The type string, or "" without a type."""
        return _qvtanager.QvFingerPrint_GetFPTypeString(self)

    def GetFPType(self):
        """The type code, or 0 without a type."""
        return _qvtanager.QvFingerPrint_GetFPType(self)


_qvtanager.QvFingerPrint_swigregister(QvFingerPrint)
