"""The fingerprint example users run first: it reads the NCI set and prints its table."""

import os
import subprocess

import pytest

from conftest import _BUILD, _ROOT

NCI_FILE = "/usr/share/RDKit/Data/NCI/first_5K.smi"


@pytest.mark.skipif(not os.path.exists(NCI_FILE), reason="rdkit-data is not installed")
def test_the_fingerprint_example_prints_its_table():
    result = subprocess.run([os.path.join(_ROOT, "examples", "fingerprints.sh")],
                            env=dict(os.environ, BUILD_DIR=_BUILD), capture_output=True, text=True,
                            timeout=300)
    assert result.returncode == 0, result.stderr
    lines = [line.strip() for line in result.stdout.splitlines()]
    assert "molecules fingerprinted      4999" in lines
    assert "refused by the SMILES reader 0" in lines
    neighbours = lines[lines.index("Nearest neighbour of a few molecules by Tanimoto similarity:") + 2:]
    assert len(neighbours) == 5
    assert all(0.0 < float(row.split()[-3]) <= 1.0 for row in neighbours)  # then MolWt, TPSA
    assert any(line.startswith("descriptor rows") for line in lines)
    tpsa = next(line for line in lines if line.startswith("TPSA"))
    assert "mean" in tpsa and "nan" not in tpsa
