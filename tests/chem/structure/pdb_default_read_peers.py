#!/usr/bin/python3
"""What RDKit and mkdssp make of one PDB file, as lines for pdb_default_read_test.cpp.

Usage: pdb_default_read_peers.py FILE

  BOND a b order   bonds of MolFromPDBFile that RDKit's residue templates type (both atoms in
                   ATOM records of the 20 amino acids), by serial; order 1, 2, 3 or "A" (aromatic after RDKit's
                   aromaticity, the rest of sanitisation left out)
  DSSP chain number icode code   mkdssp's one-letter code per residue ("-" for a blank)
  SKIP peer why    a peer that is not installed or cannot read the file
mkdssp wants a HEADER line and a chain name: a copy of the file gets them when it lacks them.
"""
import os
import shutil
import subprocess
import sys
import tempfile

path = sys.argv[1]
# The residues RDKit's PDB reader types from its own templates.
TEMPLATES = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS",
             "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"}

try:
    from rdkit import Chem, RDLogger

    RDLogger.DisableLog("rdApp.*")
    mol = Chem.MolFromPDBFile(path, sanitize=False, removeHs=False)
    if mol is not None:
        mol.UpdatePropertyCache(strict=False)
        Chem.SanitizeMol(mol, Chem.SANITIZE_SYMMRINGS | Chem.SANITIZE_SETAROMATICITY,
                         catchErrors=True)
        for bond in mol.GetBonds():
            a, b = bond.GetBeginAtom(), bond.GetEndAtom()
            ra, rb = a.GetPDBResidueInfo(), b.GetPDBResidueInfo()
            if ra.GetIsHeteroAtom() or rb.GetIsHeteroAtom() or not (
                    ra.GetResidueName() in TEMPLATES and rb.GetResidueName() in TEMPLATES):
                continue
            order = "A" if bond.GetIsAromatic() else str(int(bond.GetBondTypeAsDouble()))
            print("BOND %d %d %s" % (ra.GetSerialNumber(), rb.GetSerialNumber(), order))
except ImportError as error:
    print("SKIP rdkit %s" % error)

dssp = shutil.which("mkdssp")
lines = open(path).read().splitlines()
if dssp is None:
    print("SKIP mkdssp not installed")
elif any(l.startswith("ATOM  ") and l[13:16] == "CA " for l in lines):
    work = tempfile.mkdtemp()
    try:
        copy = os.path.join(work, "in.pdb")
        with open(copy, "w") as out:
            if not lines[0].startswith("HEADER"):
                out.write("HEADER    PROTEIN%s01-JAN-00   XXXX\n" % (" " * 33))
            for line in lines:
                if line.startswith(("ATOM  ", "HETATM", "TER")) and len(line) > 21 and line[21] == " ":
                    line = line[:21] + "A" + line[22:]  # restored below
                out.write(line + "\n")
        blank_chain = any(l.startswith("ATOM  ") and len(l) > 21 and l[21] == " " for l in lines)
        output = os.path.join(work, "out.dssp")
        run = subprocess.run([dssp, "--output-format", "dssp", copy, output], capture_output=True,
                             text=True)
        if run.returncode != 0:
            print("SKIP mkdssp %s" % run.stderr.strip().splitlines()[-1:])
        else:
            table = False
            for line in open(output):
                if not table:
                    table = line.startswith("  #  RESIDUE")
                    continue
                if len(line) < 17 or line[13] == "!":
                    continue
                chain = "-" if blank_chain else line[11]
                icode = "-" if line[10] == " " else line[10]
                code = "-" if line[16] == " " else line[16]
                print("DSSP %s %d %s %s" % (chain, int(line[5:10]), icode, code))
    finally:
        shutil.rmtree(work)
