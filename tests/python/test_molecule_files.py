"""Molecules read from files and strings from Python, as a user reads them, against the
toolkit's C++ stream reading the same files (the qv_stream_dump program of this folder): the
title, atoms, bonds, dimension, coordinate bits and Morgan counts of every record, the failed
records with their warnings, and the 3D Mordred-compatible columns and Kallisto-compatible
atom and bond batches of every molecule of rdkit-data's egfr.sdf, bit for bit."""

import contextlib
import gzip
import io
import json
import os
import shutil
import subprocess

import numpy
import pytest

import qvfp
from conftest import _BUILD, PROBE_DIR
from trelvan import qvchem

DUMP = os.path.join(PROBE_DIR, "qv_stream_dump")
CONVERT = os.path.join(_BUILD, "bench", "qv_convert")
NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
EGFR = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"
CDK2 = "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf"
BZR = "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf"
COMPLEXES = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/"
PROTEIN = COMPLEXES + "5dpv.pdb"
LIGAND = COMPLEXES + "1d4i_BEG.pdb"


def needs(*paths):
    for path in paths:
        if not os.path.exists(path):
            pytest.skip("%s is absent (package rdkit-data, or not built)" % path)


def bits(values):
    return numpy.asarray(values, dtype=numpy.float64).view(numpy.uint64).tolist()


def record(mol):
    """What qv_stream_dump prints of a molecule."""
    options = qvfp.MorganOptions()
    options.use_chirality = True
    morgan = qvfp.MakeMorganSparseCountFingerprint(mol, options)
    return {"title": mol.GetTitle().encode("utf-8", "surrogateescape").hex(),
            "atoms": mol.NumAtoms(), "bonds": mol.NumBonds(), "dimension": mol.GetDimension(),
            "coords": bits(mol.GetCoords()), "morgan": list(morgan.Indices()),
            "counts": list(morgan.Counts())}


def cpp_reading(path, *options):
    """(records, the other printed lines, warning lines) of the C++ stream reading path."""
    run = subprocess.run([DUMP, path, *options], capture_output=True, text=True, check=True,
                         timeout=600)
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    records = [line for line in lines if "title" in line]
    return records, [line for line in lines if "title" not in line], run.stderr.splitlines()


def python_reading(stream):
    """(molecules, their records, warning lines) of a stream read to its end from Python,
    each record made after its molecule is read, as qv_stream_dump makes them."""
    warnings = io.StringIO()
    mols, records = [], []
    with contextlib.redirect_stderr(warnings):
        for mol in stream:
            mols.append(mol)
            records.append(record(mol))
    return mols, records, warnings.getvalue().splitlines()


def test_files_read_as_the_cpp_stream_reads_them(tmp_path):
    needs(DUMP, NCI, EGFR, CDK2, BZR, PROTEIN, LIGAND)
    compressed = str(tmp_path / "egfr.sdf.gz")
    with open(EGFR, "rb") as source, gzip.open(compressed, "wb") as target:
        shutil.copyfileobj(source, target)
    for path in (NCI, EGFR, CDK2, BZR, PROTEIN, LIGAND, compressed):
        stream = qvchem.qvmolistream(path)
        mols, got, warnings = python_reading(stream)
        records, (errors,), cpp_warnings = cpp_reading(path)
        assert len(got) == len(records) > 0, path
        for index, (mine, expected) in enumerate(zip(got, records)):
            assert mine == expected, (path, index)
        assert (stream.GetErrorCount(), warnings) == (errors["errors"], cpp_warnings), path
    assert len(records) == 365 and mols[0].GetDimension() == 3 and stream.IsGzip()


# Failed records are reported and skipped, the records after them read; damaged gzip data
# stops the reading with one more error.
BROKEN_SD = ("ok one\n  sketch\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
             "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n"
             "broken\n  sketch\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
             "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n"
             "ok two\n  sketch\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
             "    1.0000    2.0000    3.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n")
SMILES_LINES = "CCO ethanol\nC1CC unclosed\n\nc1ccccc1 benzene\nN(=O)(=O)(=O)= bad\n"


@pytest.mark.parametrize("name, text", [
    ("broken.sdf", BROKEN_SD),
    ("broken.smi", SMILES_LINES),
    ("truncated.sdf.gz", None),  # the first 20,000 bytes of egfr.sdf.gz
])
def test_failed_records_are_reported_like_the_cpp_stream(tmp_path, name, text):
    needs(DUMP, EGFR)
    data = text.encode() if text is not None else gzip.compress(open(EGFR, "rb").read())[:20000]
    path = str(tmp_path / name)
    with open(path, "wb") as out:
        out.write(data)
    stream = qvchem.qvmolistream(path)
    _, got, warnings = python_reading(stream)
    records, (errors,), cpp_warnings = cpp_reading(path)
    assert got == records
    assert stream.GetErrorCount() == errors["errors"] > 0
    assert warnings == cpp_warnings and any("Error reading" in w or "damaged" in w for w in warnings)


def converted(tmp_path, source, extension):
    """source converted by the C++ stream into a file of the given extension."""
    target = str(tmp_path / ("converted." + extension))
    subprocess.run([CONVERT, source, target], capture_output=True, check=True, timeout=300)
    return target


def egfr_head(tmp_path, count=12):
    text = open(EGFR).read().split("$$$$\n")[:count]
    path = str(tmp_path / "head.sdf")
    with open(path, "w") as out:
        out.write("$$$$\n".join(text) + "$$$$\n")
    return path


# Every format the toolkit writes and reads: files it wrote from the first egfr.sdf molecules
# (a protein for FASTA, a ligand with residues for CIF, which a plain molecule cannot be written
# to) read from Python as from C++, from the file and from its bytes. RDF and SKC are read
# only, so there is nothing to write them from.
READ_AND_WRITTEN = ["smi", "can", "ism", "usm", "cxsmiles", "mol", "sdf", "mol2", "mol2h", "pdb",
                    "xyz", "qvb", "qvz", "mmd", "json", "csv", "inchi", "cif", "fasta", "cdx"]


@pytest.mark.parametrize("extension", READ_AND_WRITTEN)
def test_every_format_reads_from_files_and_bytes(tmp_path, extension):
    needs(DUMP, CONVERT, EGFR, PROTEIN, LIGAND)
    sources = {"fasta": PROTEIN, "cif": LIGAND}
    source = sources.get(extension) or egfr_head(tmp_path, 1 if extension == "cdx" else 12)
    path = converted(tmp_path, source, extension)
    stream = qvchem.qvmolistream(path)
    _, got, warnings = python_reading(stream)
    records, _, cpp_warnings = cpp_reading(path)
    assert got == records and len(records) > 0
    assert warnings == cpp_warnings
    data = open(path, "rb").read()
    for gzipped in (False, True):
        from_bytes = qvchem.qvmolistream()
        assert from_bytes.SetFormat(stream.GetFormat()) and from_bytes.SetGzip(gzipped)
        assert from_bytes.openstring(gzip.compress(data) if gzipped else data)
        assert python_reading(from_bytes)[1] == records, gzipped


def test_egfr_3d_descriptors_equal_the_cpp_values():
    needs(DUMP, EGFR)
    mols = list(qvchem.qvmolistream(EGFR))
    _, lines, _ = cpp_reading(EGFR, "--descriptors")
    rows = [line["mordred3d"] for line in lines if "mordred3d" in line]
    atoms = next(line["atoms"] for line in lines if "atoms" in line)
    bonds = next(line["bonds"] for line in lines if "bonds" in line)
    assert len(rows) == len(mols) == 365 and len(rows[0]) == 213
    for index, (mol, expected) in enumerate(zip(mols, rows)):
        row = qvfp.MakeMordredDescriptors(mol)
        got = {name: bits([row.Float(name)])[0] if row.Has(name) else None for name in expected}
        assert got == expected, index
    present = sum(v is not None for row in rows for v in row.values())
    assert present > 0.95 * 213 * 365
    for batch, expected in ((qvfp.KallistoAtomDescriptorCalculateBatch(mols), atoms),
                            (qvfp.KallistoBondDescriptorCalculateBatch(mols), bonds)):
        assert batch.RowOffsetArray().tolist() == expected["offsets"]
        for name, column in expected.items():
            if name == "offsets":
                continue
            values, valid = batch.ColumnArray(name), batch.ValidityArray(name)
            assert [b if v else None for b, v in zip(bits(values), valid)] == column, name


def test_stream_refusals_and_reuse(tmp_path):
    stream = qvchem.qvmolistream()
    assert stream.GetFormat() == qvchem.QvFormat_SMI  # standard input, as SMILES, until opened
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        assert stream.open(str(tmp_path / "absent.sdf")) is False
        assert stream.SetFormat(qvchem.QvFormat_MF) is False  # written, never read
        assert stream.SetFlavor(qvchem.QvFormat_SMI, 0x7) is False
        assert stream.openstring(b"") is False
    assert warnings.getvalue().splitlines() == [
        'Warning: Unable to open "%s" for reading molecules.' % (tmp_path / "absent.sdf"),
        "Warning: Unable to set unknown read format (Molecular Formula) in input stream, using "
        "existing format (MDL SDF)",
        "Warning: Unknown flavor (7) for format (1) in set iflavor."]
    for bad in (None, 3, ["CCO"]):
        with pytest.raises(TypeError, match="^openstring takes the molecule data as bytes or str.$"):
            stream.openstring(bad)
    with pytest.raises(TypeError, match="Null reference."):
        qvchem.QvReadMolecule(stream, None)
    with pytest.raises(TypeError, match="argument 1 of type 'QvChem::qvmolistream &'"):
        qvchem.QvReadMolecule(qvchem.QvGraphMol(), qvchem.QvGraphMol())
    # One stream reads one input after another; a molecule read into is replaced each time.
    mol = qvchem.QvGraphMol()
    assert stream.SetFormat(qvchem.QvFormat_SMI) and stream.openstring("CCO ethanol\nC#N\n")
    assert qvchem.QvReadMolecule(stream, mol) and (mol.GetTitle(), mol.NumAtoms()) == ("ethanol", 3)
    assert stream.openstring("c1ccccc1 benzene\n") and [m.GetTitle() for m in stream] == ["benzene"]
    assert not qvchem.QvReadMolecule(stream, mol) and mol.NumAtoms() == 0
    assert (mol.GetDimension(), mol.GetCoords()) == (0, ())
    assert all(qvchem.qvmolistream.__dict__[name].__doc__ for name in (
        "open", "openstring", "close", "SetFormat", "GetFormat", "SetFlavor", "GetFlavor",
        "SetGzip", "IsGzip", "GetErrorCount", "GetQvGraphMols"))
