#!/bin/sh
# Imports the module under the first python3 on PATH when that is another interpreter than
# the one it was built with ($1), proving one stable-interface build serves both.
# Exits 77 (skipped) when there is no other interpreter of 3.10 or later.
other=$(command -v python3) || exit 77
other_exe=$("$other" -c 'import os, sys; print(os.path.realpath(sys.executable))' 2>/dev/null) || exit 77
own_exe=$("$1" -c 'import os, sys; print(os.path.realpath(sys.executable))') || exit 1
[ "$other_exe" = "$own_exe" ] && exit 77
"$other" -c 'import sys; sys.exit(0 if sys.version_info >= (3, 10) else 1)' || exit 77
exec "$other" -c '
import sys
import _qvfp, qvfp
from trelvan import qvchem
assert "swig_runtime_data5" in sys.modules
assert (_qvfp.QVFP_VERSION_MAJOR, _qvfp.QVFP_VERSION_MINOR, _qvfp.MetricName_Tversky) == (0, 3, 19)
assert _qvfp.cvar.kDescriptorPrerequisiteAll == 4294967295
mol = qvchem.QvGraphMol()
assert qvchem.QvSmilesToMol(mol, "c1ccccc1O") and mol.NumAtoms() == 7
print("imported under", sys.version.split()[0], "from", sys.executable)
'
