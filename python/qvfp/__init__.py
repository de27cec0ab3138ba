"""qvfp: molecular fingerprints and descriptors.

The classes here are built from the native module _qvfp; its integer constants and the
read-only globals under cvar are available here as they are there. Dense fingerprints are
QvFP objects and reusable Morgan generators MorganGenerator objects; fingerprints of every
kind and their batches (QvFPBatch, QvFPCountBatch, QvFPSparseBatch) give their data to numpy
with ToNumpy(). Per-atom and per-bond Kallisto-compatible rows of 3D molecules come in
AtomDescriptorBatch and BondDescriptorBatch objects, whose ...Array methods give read-only
numpy views that keep the batch alive.

    from trelvan import qvchem
    import qvfp
    mol = qvchem.QvGraphMol()
    qvchem.QvSmilesToMol(mol, "c1ccccc1O")
    fp = qvfp.MakeMorganFingerprint(mol, qvfp.MorganOptions())
    fp.OnBits()
"""

import _qvfp

from ._atom_bond_batches import (_BATCH_STATIC_METHODS, atom_bond_batch_classes,
                                 register_atom_bond_batches)
from ._class_docs import CLASS_DOCS
from ._descriptors import DESCRIPTOR_STATIC_METHODS, descriptor_classes, register_descriptors
from ._fingerprints import fingerprint_classes, register
from ._kernels import KERNEL_STATIC_METHODS, kernel_classes, kernel_functions, register_kernels
from ._option_docs import document_fields
from ._proxy import add_comparisons, build_classes, module_functions

# Static methods and base classes of the native classes, which their names cannot tell.
_STATIC_METHODS = {name: {"FromFingerprints"}
                   for name in ("_NativeQvFPBatch", "_NativeQvFPCountBatch", "_NativeQvFPSparseBatch")}
_STATIC_METHODS.update(DESCRIPTOR_STATIC_METHODS)
_STATIC_METHODS.update(KERNEL_STATIC_METHODS)
_STATIC_METHODS.update(_BATCH_STATIC_METHODS)
_BASES = {}
# The classes whose values compare by content through _qvfp.__eq__ and _qvfp.__ne__.
_COMPARED = ("FingerprintSpec", "_NativeQvFP", "QvFPCount", "QvFPCount64", "QvFPSparse",
             "QvFPBitEnvironment", "CountedStringKeyValues", "CountedIntegerKeyValues",
             "DescriptorSpec", "_NativeDescriptorSet", "_NativeDescriptorBatch",
             "_NativeQvFPCountBatch", "_NativeQvFPSparseBatch")

_native = build_classes(_qvfp, _STATIC_METHODS, _BASES, public_module=__name__, docs=CLASS_DOCS)
add_comparisons(_native, _COMPARED, _qvfp)
document_fields(_native)
globals().update(_native)
_friendly = fingerprint_classes(_native)
register(_qvfp, _friendly)
_friendly.update(descriptor_classes(_native))
register_descriptors(_qvfp, _friendly)
_kernel_classes = kernel_classes(_native, _qvfp)
register_kernels(_qvfp, _kernel_classes)
_friendly.update(_kernel_classes)
_batch_classes = atom_bond_batch_classes(_native)
register_atom_bond_batches(_qvfp, _batch_classes)
_friendly.update(_batch_classes)
globals().update(_friendly)
globals().update(module_functions(_qvfp))
globals().update(kernel_functions(_qvfp))
globals().update({name: value for name, value in vars(_qvfp).items() if isinstance(value, int)})
cvar = _qvfp.cvar

del add_comparisons, build_classes, module_functions, fingerprint_classes, register, document_fields
del CLASS_DOCS
del _native, _friendly
del descriptor_classes, register_descriptors
del kernel_classes, kernel_functions, register_kernels, _kernel_classes
del _BATCH_STATIC_METHODS, atom_bond_batch_classes, register_atom_bond_batches, _batch_classes
