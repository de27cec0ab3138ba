"""qvfp: molecular fingerprints and descriptors.

The classes here are built from the native module _qvfp; its integer constants and the
read-only globals under cvar are available here as they are there.
"""

import _qvfp

from ._proxy import add_comparisons, build_classes, module_functions

# Static methods and base classes of the native classes, which their names cannot tell.
_STATIC_METHODS = {}
_BASES = {}
# The classes whose values compare by content through _qvfp.__eq__ and _qvfp.__ne__.
_COMPARED = ("FingerprintSpec", "_NativeQvFP", "QvFPCount", "QvFPCount64", "QvFPSparse",
             "QvFPBitEnvironment", "CountedStringKeyValues", "CountedIntegerKeyValues",
             "DescriptorSpec", "_NativeDescriptorSet", "_NativeDescriptorBatch",
             "_NativeQvFPCountBatch", "_NativeQvFPSparseBatch")

_native = build_classes(_qvfp, _STATIC_METHODS, _BASES, public_module=__name__)
add_comparisons(_native, _COMPARED, _qvfp)
globals().update(_native)
globals().update(module_functions(_qvfp))
globals().update({name: value for name, value in vars(_qvfp).items() if isinstance(value, int)})
cvar = _qvfp.cvar

del add_comparisons, build_classes, module_functions, _native
