"""qvfp: molecular fingerprints and descriptors.

The classes here are built from the native module _qvfp; its integer constants and the
read-only globals under cvar are available here as they are there.
"""

import _qvfp

from ._proxy import build_classes, module_functions

# Static methods and base classes of the native classes, which their names cannot tell.
_STATIC_METHODS = {}
_BASES = {}

globals().update(build_classes(_qvfp, _STATIC_METHODS, _BASES, public_module=__name__))
globals().update(module_functions(_qvfp))
globals().update({name: value for name, value in vars(_qvfp).items() if isinstance(value, int)})
cvar = _qvfp.cvar

del build_classes, module_functions
