#!/usr/bin/python3
"""Peer values for the property row, one line per molecule of a SMILES file: number, SMILES,
then fields "name=value" separated by tabs. RDKit gives the masses (its exact mass
takes off the electrons of a net charge), atom counts, donors,
aromatic rings, sp3 fraction and rotatable bonds (three modes); Open Babel, run once over the
whole file, gives its TPSA and rotor count. A molecule RDKit refuses gets the field "-".

usage: property_source_peer.py SMILES_FILE OUTPUT_FILE
"""
import shutil
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdMolDescriptors as rd

RDLogger.DisableLog("rdApp.*")

MODES = {
    "rotNonStrict": rd.NumRotatableBondsOptions.NonStrict,
    "rotStrict": rd.NumRotatableBondsOptions.Strict,
    "rotStrictLinkages": rd.NumRotatableBondsOptions.StrictLinkages,
}


def openbabel_values(source):
    """TPSA and rotors by title; the titles of the file are unique molecule numbers."""
    values = {}
    if shutil.which("obabel") is None:
        return values
    run = subprocess.run(["obabel", "-ismi", source, "-osmi", "--append", "TPSA rotors"],
                         capture_output=True, text=True, check=False)
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 4:
            values[parts[-3]] = (parts[-2], parts[-1])
    return values


def describe(mol):
    total = Chem.AddHs(mol).GetNumAtoms()
    mass = rd.CalcExactMolWt(mol)
    fields = [
        "MolecularWeight=%r" % mass,
        "AverageMolecularWeight=%r" % (mass / total if total else 0.0),
        "HeavyAtomCount=%d" % mol.GetNumHeavyAtoms(),
        "FormalCharge=%d" % Chem.GetFormalCharge(mol),
        "TotalAtomCount=%d" % total,
        "LipinskiHBD=%d" % sum(1 for a in mol.GetAtoms()
                              if a.GetAtomicNum() in (7, 8) and a.GetTotalNumHs() > 0),
        "AromaticRingCount=%d" % rd.CalcNumAromaticRings(mol),
        "FractionCsp3=%r" % rd.CalcFractionCSP3(mol),
        # force: RDKit otherwise returns a TPSA it cached on the molecule earlier.
        "rdkitTPSA=%r" % rd.CalcTPSA(mol, force=True),
        "rdkitTPSAwithSP=%r" % rd.CalcTPSA(mol, force=True, includeSandP=True),
    ]
    fields += ["%s=%d" % (name, rd.CalcNumRotatableBonds(mol, mode)) for name, mode in MODES.items()]
    return fields


def main():
    source, output = sys.argv[1], sys.argv[2]
    babel = openbabel_values(source)
    with open(source) as lines, open(output, "w") as out:
        for number, line in enumerate(lines, 1):
            parts = line.split()
            smiles = parts[0] if parts else ""
            title = parts[1] if len(parts) > 1 else ""
            mol = Chem.MolFromSmiles(smiles) if smiles else None
            fields = describe(mol) if mol is not None else ["-"]
            if title in babel:
                fields += ["obabelTPSA=" + babel[title][0], "obabelRotors=" + babel[title][1]]
            out.write("\t".join([str(number), smiles] + fields) + "\n")


if __name__ == "__main__":
    main()
