"""Per-atom and per-bond descriptor batches and the Kallisto-compatible functions from Python:
empty and schema-less batches, segments in input order, the overload and sequence messages,
values against the model's closed forms (water charges, neon, two-atom Sterimol), molecules
kept in use while the lock is released, numpy views that keep their batch alive, and the
covalent coordination numbers of NCI molecules against Debian's xtb."""

import gc
import math
import os
import shutil
import threading
import time
import weakref

import numpy
import pytest

import _qvfp
import qvfp
import _qvmolprobe
from conftest import argument_message, overload_message
from trelvan import qvchem

BOHR = 0.5291772105437147  # Angstrom
SEQUENCE_TEXT = "std::vector< QvChem::QvMolBase const *,std::allocator< QvChem::QvMolBase const * > > const &"
ATOM_PROTOTYPES = ("KallistoAtomDescriptorCalculateBatch(%s)" % SEQUENCE_TEXT,
                   "KallistoAtomDescriptorCalculateBatch(%s,int)" % SEQUENCE_TEXT)
MAKE_PROTOTYPES = ("MakeKallistoAtomDescriptorBatch(QvChem::QvMolBase const &)",
                   "MakeKallistoAtomDescriptorBatch(QvChem::QvMolBase const &,int)")
STERIMOL_FAILURE = ("^KallistoSterimol: molecule ineligible, indices out of bounds, or vdW "
                    "computation failed$")
ATOM_COLUMNS = ("cn_erf", "cn_cov", "cn_exp", "prox", "eeq", "alp", "vdw_rahm", "vdw_truhlar")


def placed(smiles, xyz=None, dimension=3):
    """A molecule from SMILES with its atoms at xyz (Angstrom, per atom), else on a zigzag line."""
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles)
    if xyz is None:
        xyz = [c for i in range(mol.NumAtoms()) for c in (1.5 * i, 0.5 * (i % 2), 0.1 * (i % 3))]
    assert _qvmolprobe.Place(mol, xyz, dimension)
    return mol


def water():
    angle = math.radians(104.52)
    return placed("[H]O[H]", [0.9572, 0, 0, 0, 0, 0,
                              0.9572 * math.cos(angle), 0.9572 * math.sin(angle), 0])


def flat(smiles):
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles)
    return mol


def test_schemas_and_column_names():
    assert qvfp.KallistoAtomColumnNames() == ATOM_COLUMNS
    assert qvfp.KallistoBondColumnNames() == ("sterimol_L", "sterimol_B1", "sterimol_B5")
    units = {"eeq": "e", "alp": "Bohr^3", "vdw_rahm": "Bohr", "vdw_truhlar": "Bohr",
             "sterimol_L": "Bohr", "sterimol_B1": "Bohr", "sterimol_B5": "Bohr"}
    for cls, schema, names in (
            (qvfp.AtomDescriptorBatch, qvfp.KallistoAtomDescriptorSchema(), ATOM_COLUMNS),
            (qvfp.BondDescriptorBatch, qvfp.KallistoBondDescriptorSchema(), qvfp.KallistoBondColumnNames())):
        view = cls.Empty(schema).Schema()
        definitions = [view.Definition(i) for i in range(view.Size())]
        assert [d.name for d in definitions] == list(names)
        assert {(d.source_name, d.source_type, d.source_version) for d in definitions} == {
            ("kallisto", "geometric", "kallisto-1.0.10")}
        assert all(d.units == units.get(d.name, d.units) for d in definitions)
    # Built once: every batch shares the one schema.
    assert (qvfp.MakeKallistoAtomDescriptorBatch(water()).Schema().SchemaId()
            == qvfp.AtomDescriptorBatch.Empty(qvfp.KallistoAtomDescriptorSchema()).Schema().SchemaId())


@pytest.mark.parametrize("cls, rows, index_addresses, columns", [
    (qvfp.AtomDescriptorBatch, "AtomCount", ("AtomIndexDataAddress",), 8),
    (qvfp.BondDescriptorBatch, "BondCount", ("BondBeginDataAddress", "BondEndDataAddress"), 3),
])
def test_default_and_empty_batches(cls, rows, index_addresses, columns):
    default = cls()
    assert (default.Size(), getattr(default, rows)(), default.Schema()) == (0, 0, None)
    assert default.RowOffsetDataAddress() != 0
    assert all(getattr(default, name)() == 0 for name in index_addresses)
    segment = "SegmentAtomCount" if rows == "AtomCount" else "SegmentBondCount"
    with pytest.raises(RuntimeError, match="^Molecule index is out of range.$"):
        getattr(default, segment)(0)
    # Without a schema a batch has no columns at all.
    for index in (0, 1, 7, 2**64 - 1):
        for name in ("ColumnDataAddress", "ColumnValidityAddress"):
            with pytest.raises(RuntimeError, match="^Column index is out of range.$"):
                getattr(default, name)(index)
        with pytest.raises(RuntimeError, match="^Column index is out of range.$"):
            default.ColumnArray(index)
    values, validity, *indices, offsets = default.ToNumpy()
    assert values.shape == validity.shape == (0, 0) and offsets.tolist() == [0]
    assert all(i.size == 0 for i in indices)

    native = cls.__mro__[1].__name__
    schema = (qvfp.KallistoAtomDescriptorSchema() if columns == 8 else qvfp.KallistoBondDescriptorSchema())
    empty = cls.Empty(schema)
    assert (empty.Size(), getattr(empty, rows)(), empty.Schema().Size()) == (0, 0, columns)
    assert empty.RowOffsetDataAddress() != 0
    assert [empty.ColumnDataAddress(c) for c in range(columns)] == [0] * columns
    with pytest.raises(RuntimeError, match="^Column index is out of range.$"):
        empty.ColumnValidityAddress(columns)
    assert empty.ToNumpy()[0].shape == (0, columns)
    schema_text = "std::shared_ptr< QvFP::DescriptorSchema const >"
    with pytest.raises(TypeError, match=argument_message(native + "_Empty", 1, schema_text, null=True)):
        cls.Empty(None)
    with pytest.raises(TypeError, match=argument_message(native + "_Empty", 1, schema_text)):
        cls.Empty(empty)
    with pytest.raises(TypeError, match=argument_message(native + "_Size", 1, "QvFP::%s const *" % native[7:])):
        getattr(_qvfp, native + "_Size")(None)
    with pytest.raises(OverflowError, match=argument_message(native + "_" + segment, 2, "std::size_t")):
        getattr(empty, segment)(-1)


def test_segments_keep_input_order():
    assert qvfp.KallistoAtomDescriptorCalculateBatch([]).Size() == 0
    three, five = placed("CCO"), placed("CC(C)CO")
    batch = qvfp.KallistoAtomDescriptorCalculateBatch([three, five])
    assert (batch.Size(), batch.AtomCount(), batch.SegmentAtomCount(0), batch.SegmentAtomCount(1)) == (2, 8, 3, 5)
    with pytest.raises(RuntimeError, match="^Molecule index is out of range.$"):
        batch.SegmentAtomCount(2)
    # A molecule without 3D coordinates gives a segment of no rows, not an error.
    middle = qvfp.KallistoAtomDescriptorCalculateBatch([three, flat("CCO"), five])
    assert [middle.SegmentAtomCount(i) for i in range(3)] == [3, 0, 5]
    assert middle.RowOffsetArray().tolist() == [0, 3, 3, 8]

    # Many molecules spread over the workers: every segment is the one-molecule batch's rows.
    smiles = ["C" * (1 + n % 7) + "O" * (n % 3) + "N" * (n % 2) for n in range(120)]
    mols = [placed(s) for s in smiles]
    for calculate, make in ((qvfp.KallistoAtomDescriptorCalculateBatch, qvfp.MakeKallistoAtomDescriptorBatch),
                            (qvfp.KallistoBondDescriptorCalculateBatch, qvfp.MakeKallistoBondDescriptorBatch)):
        values, validity, *indices, offsets = calculate(mols).ToNumpy()
        assert len(offsets) == len(mols) + 1
        for i, mol in enumerate(mols):
            one = make(mol).ToNumpy()
            rows = slice(offsets[i], offsets[i + 1])
            assert (values[rows] == one[0]).all() and (validity[rows] == one[1]).all(), smiles[i]
            assert all((whole[rows] == part).all() for whole, part in zip(indices, one[2:-1]))
    atoms = qvfp.KallistoAtomDescriptorCalculateBatch(mols)
    assert [atoms.SegmentAtomCount(i) for i in range(len(mols))] == [m.NumAtoms() for m in mols]
    assert atoms.AtomIndexArray().tolist() == [i for m in mols for i in range(m.NumAtoms())]
    # Each acyclic bond in both directions; ring bonds give no rows.
    bonds = qvfp.KallistoBondDescriptorCalculateBatch([placed("CCO"), placed("C1CCC1")])
    assert [bonds.SegmentBondCount(0), bonds.SegmentBondCount(1)] == [4, 0]
    assert sorted(zip(bonds.BondBeginArray().tolist(), bonds.BondEndArray().tolist())) == [
        (0, 1), (1, 0), (1, 2), (2, 1)]


class Huge:
    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        raise IndexError(index)


def test_argument_messages():
    mol = water()
    for function in (qvfp.KallistoAtomDescriptorCalculateBatch, qvfp.KallistoBondDescriptorCalculateBatch):
        for bad in ([mol, None], [mol, 3], ["CCO"]):
            with pytest.raises(TypeError, match="^Expected a sequence of QvMolBase-derived objects.$"):
                function(bad)
        with pytest.raises(ValueError, match="^Molecule sequence is too large.$"):
            function(Huge())
    # The sequence and the charge decide the atom overload; a failed check is the overload message.
    for args in ((None,), (5,), ((m for m in [mol]),), ([mol], 2**40), ([mol], "2"), ()):
        with pytest.raises(TypeError, match=overload_message("KallistoAtomDescriptorCalculateBatch",
                                                             *ATOM_PROTOTYPES)):
            qvfp.KallistoAtomDescriptorCalculateBatch(*args)
    for bad in (None, 5, (m for m in [mol])):
        with pytest.raises(TypeError, match="^Expected a sequence of QvMolBase-derived objects.$"):
            qvfp.KallistoBondDescriptorCalculateBatch(bad)
    with pytest.raises(TypeError) as failure:
        qvfp.KallistoAtomDescriptorCalculateBatch([mol], 0, 0)
    assert str(failure.value).startswith(
        "KallistoAtomDescriptorCalculateBatch expected at most 2 arguments, got 3\nAdditional information:\n"
        "Wrong number or type of arguments for overloaded function 'KallistoAtomDescriptorCalculateBatch'.")
    for args in ((None,), ("CCO",), (mol, 2**31), (mol, 1.0)):
        with pytest.raises(TypeError, match=overload_message("MakeKallistoAtomDescriptorBatch", *MAKE_PROTOTYPES)):
            qvfp.MakeKallistoAtomDescriptorBatch(*args)
    with pytest.raises(TypeError, match="^Null reference.$"):
        qvfp.MakeKallistoBondDescriptorBatch(None)
    with pytest.raises(TypeError, match="^Expected QvMolBase-derived object.$"):
        qvfp.MakeKallistoBondDescriptorBatch(5)
    for first, second in ((1, 1), (0, 3)):
        with pytest.raises(RuntimeError, match=STERIMOL_FAILURE):
            qvfp.KallistoSterimol(mol, first, second)
    with pytest.raises(RuntimeError, match=STERIMOL_FAILURE):
        qvfp.KallistoSterimol(flat("CC"), 0, 1)
    with pytest.raises(OverflowError, match=argument_message("KallistoSterimol", 2, "std::size_t")):
        qvfp.KallistoSterimol(mol, -1, 0)
    with pytest.raises(TypeError, match=argument_message("KallistoSterimol", 3, "std::size_t")):
        qvfp.KallistoSterimol(mol, 0, 1.0)


def test_values_against_closed_forms():
    # Water at 0.9572 Angstrom and 104.52 degrees: the charge model's own reference charges.
    batch = qvfp.MakeKallistoAtomDescriptorBatch(water())
    charges = batch.ColumnArray("eeq")
    assert charges.tolist() == pytest.approx([0.3153, -0.6305, 0.3153], abs=1e-4)
    assert batch.ValidityArray("eeq").tolist() == [1, 1, 1]
    anion = qvfp.MakeKallistoAtomDescriptorBatch(water(), -1)
    assert sum(anion.ColumnArray("eeq")) == pytest.approx(-1.0, abs=1e-9)
    # The charge of the overload wins over the formal charges, for every molecule of a batch.
    both = qvfp.KallistoAtomDescriptorCalculateBatch([water(), water()], -1)
    assert both.ColumnArray("eeq").tolist() == pytest.approx(list(anion.ColumnArray("eeq")) * 2)
    # A neon atom: its reference polarizability, and both radii from it.
    neon = qvfp.MakeKallistoAtomDescriptorBatch(placed("[Ne]", [0, 0, 0]))
    assert neon.ColumnArray("alp")[0] == pytest.approx(2.622794, abs=1e-6)
    assert neon.ColumnArray("vdw_rahm")[0] == pytest.approx(2.9151, abs=1e-4)
    assert neon.ColumnArray("vdw_truhlar")[0] == pytest.approx(2.9151, abs=1e-4)
    assert neon.ColumnArray("eeq")[0] == pytest.approx(0.0, abs=1e-12)
    # Two atoms: L reaches the far atom's envelope, B1 = B5 = the larger radius.
    distance = float(numpy.float32(1.54))  # the model keeps single-precision coordinates
    pair = placed("CC", [0, 0, 0, distance, 0, 0])
    radii = qvfp.MakeKallistoAtomDescriptorBatch(pair).ColumnArray("vdw_rahm")
    length, b1, b5 = qvfp.KallistoSterimol(pair, 0, 1)
    assert length == pytest.approx(max(radii[0], distance / BOHR + radii[1]), rel=1e-9)
    assert b1 == pytest.approx(max(radii), rel=1e-9) and b5 == pytest.approx(max(radii), rel=1e-9)
    bonds = qvfp.MakeKallistoBondDescriptorBatch(pair)
    assert bonds.BondCount() == 2
    assert bonds.ColumnArray("sterimol_L")[0] == pytest.approx(length, rel=1e-9)


def test_molecules_stay_in_use_and_the_lock_is_released():
    mols = [placed("c1ccccc1CCN(C)C(=O)c1ccc(O)cc1") for _ in range(300)]
    refusals, ticks, done = [], [0], threading.Event()

    def change_and_count():
        # Renaming a molecule is a change: refused while a call without the lock reads it.
        while not done.is_set():
            ticks[0] += 1
            try:
                mols[-1].SetTitle("renamed")
            except RuntimeError as error:
                refusals.append(str(error))

    for calculate in (qvfp.KallistoAtomDescriptorCalculateBatch, qvfp.KallistoBondDescriptorCalculateBatch):
        refusals.clear()
        done.clear()
        thread = threading.Thread(target=change_and_count)
        thread.start()
        time.sleep(0.01)
        batch = calculate(mols)
        done.set()
        thread.join()
        assert batch.Size() == 300
        assert refusals and all("in use" in r for r in refusals), refusals[:1]
    mols[-1].SetTitle("free again")


def test_views_keep_the_batch_alive_and_to_numpy_copies():
    batch = qvfp.KallistoAtomDescriptorCalculateBatch([placed("CCO"), placed("CCCN")])
    alive = weakref.ref(batch)
    column = batch.ColumnArray(1)
    validity = batch.ValidityArray("cn_cov")
    offsets = batch.RowOffsetArray()
    indices = batch.AtomIndexArray()
    assert not column.flags.writeable and not validity.flags.writeable
    copy = batch.ToNumpy()
    before = column.copy()
    del batch
    gc.collect()
    assert alive() is not None  # the arrays hold it
    assert (column == before).all() and (copy[0][:, 1] == before).all()
    assert offsets.tolist() == [0, 3, 7] and indices.tolist() == [0, 1, 2, 0, 1, 2, 3]
    assert validity.tolist() == [1] * 7
    del column, validity, offsets, indices
    gc.collect()
    assert alive() is None
    values = copy[0]
    values[0, 0] = -1.0  # a copy is the caller's own
    assert values.flags.writeable and values.shape == (7, 8)


def xtb_covalent_cn(symbols, xyz, folder):
    """The covalent coordination numbers of Debian's xtb (GFN2 single point), or None."""
    import subprocess
    path = os.path.join(folder, "input.xyz")
    with open(path, "w") as handle:
        handle.write("%d\n\n" % len(symbols))
        for symbol, (x, y, z) in zip(symbols, xyz):
            handle.write("%s %.6f %.6f %.6f\n" % (symbol, x, y, z))
    run = subprocess.run(["xtb", path, "--sp"], cwd=folder, capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, OMP_NUM_THREADS="1"))
    lines = run.stdout.splitlines()
    starts = [i for i, line in enumerate(lines) if "covCN" in line and "C6AA" in line]
    if run.returncode != 0 or not starts:
        return None
    table = lines[starts[-1] + 1:starts[-1] + 1 + len(symbols)]
    return [float(line.split()[3]) for line in table]


def test_covalent_coordination_numbers_against_xtb(tmp_path):
    # xtb's covCN is the same electronegativity-weighted covalent count as "cn_cov"; its
    # charges and polarizabilities come from another charge model, so only this column is shared.
    if shutil.which("xtb") is None:
        pytest.skip("xtb is not installed")
    Chem = pytest.importorskip("rdkit.Chem")
    from rdkit.Chem import AllChem
    from conftest import NCI_FILE
    molecules, compared, differing = 0, 0, []
    with open(NCI_FILE) as lines:
        for number, line in enumerate(lines, 1):
            reference = Chem.MolFromSmiles(line.split()[0])
            if (reference is None or reference.GetNumHeavyAtoms() > 25 or "." in line.split()[0]
                    or {a.GetSymbol() for a in reference.GetAtoms()} - {"C", "N", "O", "S", "F", "Cl"}
                    or Chem.GetFormalCharge(reference) != 0):
                continue
            reference = Chem.AddHs(reference)
            if AllChem.EmbedMolecule(reference, randomSeed=number) != 0:
                continue
            symbols = [a.GetSymbol() for a in reference.GetAtoms()]
            xyz = reference.GetConformer().GetPositions().astype(numpy.float32).astype(float)
            theirs = xtb_covalent_cn(symbols, xyz.tolist(), str(tmp_path))
            if theirs is None:
                continue
            # Atoms alone: the coordination numbers read only elements and coordinates.
            mol = placed(".".join("[%s]" % s for s in symbols), xyz.ravel().tolist())
            ours = qvfp.MakeKallistoAtomDescriptorBatch(mol).ColumnArray("cn_cov")
            compared += len(symbols)
            if numpy.abs(ours - numpy.array(theirs)).max() > 1.5e-3:  # xtb prints 3 decimals
                differing.append(number)
            molecules += 1
            if molecules == 40:
                break
    print("cn_cov against xtb: %d molecules, %d atoms, differing lines %s" % (molecules, compared, differing))
    assert molecules == 40 and not differing
