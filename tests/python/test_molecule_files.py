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
import re
import shutil
import subprocess
import sys
import threading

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
    (tmp_path / "mols.sdf").write_text(BROKEN_SD)
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        assert stream.open(tmp_path / "mols.sdf") is True
        assert stream.SetFormat(qvchem.QvFormat_MF) is False  # written, never read
        assert stream.SetFlavor(qvchem.QvFormat_SMI, 0x7) is False
        assert stream.openstring(b"") is False
    assert warnings.getvalue().splitlines() == [
        "Warning: Unable to set unknown read format (Molecular Formula) in input stream, using "
        "existing format (MDL SDF)",
        "Warning: Unknown flavor (7) for format (1) in set iflavor."]
    for bad in (None, 3, ["CCO"]):
        with pytest.raises(TypeError, match="^openstring takes the molecule data as bytes, bytearray, "
                                            "memoryview or str.$"):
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
        "SetGzip", "IsGzip", "GetErrorCount", "GetQvGraphMols", "NextMolecule"))


# ---------------------------------------------------------------------------------------
# Files that cannot be read fail at the call, as open() fails, and print nothing.

def unreadable_file(tmp_path):
    """A file named .sdf that this process cannot read. Under root, whom file modes do not
    stop, a link to a kernel file that is write-only for root too; None when there is none."""
    path = tmp_path / "locked.sdf"
    if os.geteuid() != 0:
        path.write_text(BROKEN_SD)
        path.chmod(0)
        return path
    target = "/proc/sys/vm/drop_caches"
    try:
        open(target, "rb").close()
    except PermissionError:
        path.symlink_to(target)
        return path
    except OSError:
        pass
    return None


@pytest.mark.parametrize("case, error, message", [
    ("missing", FileNotFoundError, r"No such file or directory: b?'.*absent\.sdf'"),
    ("directory", IsADirectoryError, r"Is a directory: b?'.*folder\.sdf'"),
    ("unreadable", PermissionError, r"Permission denied: b?'.*locked\.sdf'"),
    ("unknown extension", ValueError,
     r'^Unable to read ".*mols\.unknownext": no molecule format has the extension "\.unknownext"\.$'),
    ("unknown extension, gzip", ValueError, r'no molecule format has the extension "\.txt"\.$'),
    ("written only", ValueError,
     r'^Unable to read ".*mols\.inchikey": IUPAC InChI Key files \("\.inchikey"\) are written, never '
     r'read\.$'),
])
def test_files_that_cannot_be_read_raise_at_the_call(tmp_path, case, error, message):
    (tmp_path / "folder.sdf").mkdir()
    for name in ("mols.unknownext", "mols.txt.gz", "mols.inchikey"):
        (tmp_path / name).write_text(BROKEN_SD)
    path = {"missing": tmp_path / "absent.sdf", "directory": tmp_path / "folder.sdf",
            "unknown extension": tmp_path / "mols.unknownext",
            "unknown extension, gzip": tmp_path / "mols.txt.gz",
            "written only": tmp_path / "mols.inchikey"}.get(case) or unreadable_file(tmp_path)
    if path is None:
        pytest.skip("no file here is unreadable to this process")
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        for name in (path, str(path), os.fsencode(path)):
            with pytest.raises(error, match=message) as raised:
                qvchem.qvmolistream(name)
            if issubclass(error, OSError):  # as open() raises it, the name included
                with pytest.raises(error) as theirs:
                    open(name, "rb")
                assert (str(raised.value), raised.value.filename) == (str(theirs.value), theirs.value.filename)
            stream = qvchem.qvmolistream()
            with pytest.raises(error, match=message):
                stream.open(name)
    assert warnings.getvalue() == ""


class _PathLike:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("kind", ["str", "pathlib.Path", "bytes", "os.PathLike", "bytes not UTF-8"])
def test_names_are_taken_as_open_takes_them(tmp_path, kind):
    path = tmp_path / "mols.sdf"
    path.write_text(BROKEN_SD)
    name = {"str": str(path), "pathlib.Path": path, "bytes": os.fsencode(path),
            "os.PathLike": _PathLike(str(path)), "bytes not UTF-8": os.fsencode(path)[:-8] + b"caf\xe9.sdf"}[kind]
    if kind == "bytes not UTF-8":
        with open(name, "wb") as out:
            out.write(BROKEN_SD.encode())
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        titles = [mol.GetTitle() for mol in qvchem.qvmolistream(name)]
        stream = qvchem.qvmolistream()
        assert stream.open(name) is True and [mol.GetTitle() for mol in stream] == titles
    assert titles == ["ok one", "ok two"] and stream.GetErrorCount() == 1
    with pytest.raises(TypeError, match="expected str, bytes or os.PathLike object, not int"):
        qvchem.qvmolistream(3)


@pytest.mark.parametrize("kind", ["bytes", "bytearray", "memoryview", "memoryview slice", "str", "array"])
def test_openstring_takes_bytes_like_data(kind):
    import array
    text = SMILES_LINES.encode()
    data = {"bytes": text, "bytearray": bytearray(text), "memoryview": memoryview(text),
            "memoryview slice": memoryview(b"xx" + text + b"yy")[2:-2], "str": SMILES_LINES,
            "array": array.array("B", text)}[kind]
    stream = qvchem.qvmolistream()
    assert stream.SetFormat(qvchem.QvFormat_SMI)
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        assert stream.openstring(data) is True
        assert [mol.GetTitle() for mol in stream] == ["ethanol", "benzene"]
    assert stream.GetErrorCount() == 3


# Random bytes and text of another format, read by their names' format, each report a failure
# in the words of the file; a CIF block of atom sites without a cell (as openbabel writes a
# molecule) is a failed record.
CELLESS_CIF = "".join(
    "data_I\n_chemical_name_common 'mol %d'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC0 C 0.1 0.2 0.3\nO1 O 1.1 0.2 0.3\n"
    % k for k in range(3))


@pytest.mark.parametrize("name, content, errors, message", [
    ("random.pdb", "random", 1, r'random\.pdb" holds no PDB record \(ATOM, HETATM, HEADER, REMARK, '
                                r'\.\.\.\): it is not PDB text\.'),
    ("sd_text.pdb", BROKEN_SD, 1, "it is not PDB text"),
    ("random.cif", "random", 1, r'random\.cif" holds no CIF data block \(a line beginning "data_"\): '
                                r'it is not CIF text\.'),
    ("random.mol2", "random", None, r"^Warning: Unable to read MOL2 file: .*; the input is not a MOL2 file\.$"),
    ("celless.cif", CELLESS_CIF, 3, r"CIF block I has no unit cell \(the six _cell_length and _cell_angle "
                                    r"items\); skipped"),
])
def test_input_of_another_kind_is_reported(tmp_path, name, content, errors, message):
    import random
    data = bytes(random.Random(118).randrange(256) for _ in range(3000)) if content == "random" else content.encode()
    (tmp_path / name).write_bytes(data)
    stream = qvchem.qvmolistream(tmp_path / name)
    mols, _, warnings = python_reading(stream)
    assert mols == []
    assert stream.GetErrorCount() == (errors if errors is not None else stream.GetErrorCount()) > 0
    assert any(re.search(message, line) for line in warnings), warnings
    assert not any("(signed char)" in line for line in warnings)


# ---------------------------------------------------------------------------------------
# Reads let go of the interpreter lock.

FIFO_CHECK = """
import os, sys, threading
from trelvan import qvchem
fifo = sys.argv[1]
os.mkfifo(fifo)
writer = os.open(fifo, os.O_RDWR)  # a writer exists, so opening for reading does not wait
stream = qvchem.qvmolistream(fifo)
reading, titles = threading.Event(), []

def read():
    reading.set()
    if sys.argv[2] == "iteration":
        titles.extend(mol.GetTitle() for mol in stream)
    else:
        mol = qvchem.QvGraphMol()
        while qvchem.QvReadMolecule(stream, mol):
            titles.append(mol.GetTitle())

reader = threading.Thread(target=read)
reader.start()
# The reader holds the lock from here into its read, which waits for data: were the lock held
# there too, this thread would never run again to write the data.
reading.wait()
os.write(writer, b"CCO ethanol\\nc1ccccc1 benzene\\n")
os.close(writer)
reader.join()
print(titles)
"""


@pytest.mark.parametrize("way", ["iteration", "QvReadMolecule"])
def test_a_read_waiting_for_data_lets_other_threads_run(tmp_path, way):
    from conftest import PYTHON_DIR
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONNOUSERSITE="1")
    run = subprocess.run([sys.executable, "-c", FIFO_CHECK, str(tmp_path / "pipe.smi"), way], env=env,
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["['ethanol', 'benzene']"]


def test_threads_reading_their_own_files_read_what_one_reads(tmp_path):
    needs(NCI, EGFR, CDK2, PROTEIN)
    broken = tmp_path / "broken.smi"
    broken.write_text(SMILES_LINES * 50)
    paths = [NCI, EGFR, CDK2, PROTEIN, str(broken)]

    def read(path):
        stream = qvchem.qvmolistream(path)
        return [record(mol) for mol in stream], stream.GetErrorCount()

    serial_warnings, parallel_warnings = io.StringIO(), io.StringIO()
    with contextlib.redirect_stderr(serial_warnings):
        serial = [read(path) for path in paths]
    results = [None] * len(paths)

    def work(k):
        results[k] = read(paths[k])

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(paths))]
    with contextlib.redirect_stderr(parallel_warnings):
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert results == serial and serial[-1][1] == 150
    # Each stream's lines arrive whole, in their order among that stream's own.
    assert sorted(parallel_warnings.getvalue().splitlines()) == sorted(serial_warnings.getvalue().splitlines())


def test_records_read_ahead_come_back_in_order(tmp_path):
    """A read that let go of the lock reads some records ahead; whatever way the next reads
    take (iteration left early, QvReadMolecule, NextMolecule), each record comes once, in order."""
    path = tmp_path / "mols.smi"
    lines = ["%s m%d" % (("CCO", "c1ccccc1", "C1CC")[k % 3], k) for k in range(600)]
    path.write_text("\n".join(lines) + "\n")
    expected = ["m%d" % k for k in range(600) if k % 3 != 2]
    stream = qvchem.qvmolistream(path)
    titles = []
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        for mol in stream:
            titles.append(mol.GetTitle())
            if len(titles) == 3:
                break
        mol = qvchem.QvGraphMol()
        for _ in range(5):
            assert qvchem.QvReadMolecule(stream, mol)
            titles.append(mol.GetTitle())
        titles.append(stream.NextMolecule().GetTitle())
        titles += [mol.GetTitle() for mol in stream]
        assert stream.NextMolecule() is None and not qvchem.QvReadMolecule(stream, mol)
    assert titles == expected
    assert stream.GetErrorCount() == 200 and warnings.getvalue().count("Unclosed ring.") == 200
