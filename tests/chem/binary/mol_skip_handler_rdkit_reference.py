"""Molecule names of SD files as RDKit reads them, for the binary-record title check.

One line per record: file index TAB record index TAB _Name (records RDKit cannot read are
left out).

usage: mol_skip_handler_rdkit_reference.py OUT SDF...
"""
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

with open(sys.argv[1], "w") as out:
    for f, path in enumerate(sys.argv[2:]):
        supplier = Chem.ForwardSDMolSupplier(path, sanitize=False, removeHs=False)
        for r, mol in enumerate(supplier):
            if mol is not None:
                out.write("%d\t%d\t%s\n" % (f, r, mol.GetProp("_Name")))
