"""Descriptor sources, source entries and the calculator from Python: the entry overloads and
their messages, shared sources, CalculateBatch on molecule sequences (order, refusals, the
guard that keeps its molecules from changing), and the calculator's rows against RDKit."""

import re
import threading
import time

import pytest

import _qvfp
import qvfp
from conftest import argument_message
from trelvan import qvchem

ENTRY_PROTOTYPES = [
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< QvFP::DescriptorSource const >)",
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< QvFP::DescriptorSource const >,QvFP::DescriptorSelection)",
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< ::QvFP::MordredDescriptorSource >)",
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< ::QvFP::MordredDescriptorSource >,::QvFP::DescriptorSelection)",
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< ::QvFP::TrelvanPropertyDescriptorSource >)",
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< ::QvFP::TrelvanPropertyDescriptorSource >,::QvFP::DescriptorSelection)",
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< ::QvFP::RDKitDescriptorSource >)",
    "QvFP::DescriptorSourceEntry::DescriptorSourceEntry(std::shared_ptr< ::QvFP::RDKitDescriptorSource >,::QvFP::DescriptorSelection)",
]
OVERLOAD = ("Wrong number or type of arguments for overloaded function 'new_DescriptorSourceEntry'.\n"
            "  Possible C/C++ prototypes are:\n" + "".join("    %s\n" % p for p in ENTRY_PROTOTYPES))
ENTRIES = "std::vector< ::QvFP::DescriptorSourceEntry,std::allocator< ::QvFP::DescriptorSourceEntry > > const &"
SEQUENCE = "^Expected a sequence of QvMolBase-derived objects\\.$"


def molecule(smiles):
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles)
    return mol


def calculator(*entries):
    vector = qvfp.DescriptorSourceEntryVector()
    for entry in entries:
        vector.append(entry)
    return qvfp._NativeDescriptorCalculator(vector)


@pytest.mark.parametrize("entries", [
    lambda: [qvfp.RDKitDescriptorSource(), qvfp.TrelvanPropertyDescriptorSource()],  # sources
    lambda: (qvfp.DescriptorSourceEntry(qvfp.RDKitDescriptorSource()),  # entries, any iterable
             qvfp.DescriptorSourceEntry(qvfp.TrelvanPropertyDescriptorSource())),
    lambda: calculator_entries(qvfp.RDKitDescriptorSource(), qvfp.TrelvanPropertyDescriptorSource()),
])
def test_the_public_calculator_takes_sources_and_entries(entries):
    made = qvfp.DescriptorCalculator(entries())
    native = calculator(qvfp.DescriptorSourceEntry(qvfp.RDKitDescriptorSource()),
                        qvfp.DescriptorSourceEntry(qvfp.TrelvanPropertyDescriptorSource()))
    assert isinstance(made, qvfp._NativeDescriptorCalculator) and type(made).__module__ == "qvfp"
    mols = [molecule(s) for s in ("CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1")]
    assert made.Schema().Size() == native.Schema().Size()
    assert made.CalculateBatch(mols) == native.CalculateBatch(mols)
    assert made.Compute(mols[1]) == native.Compute(mols[1])
    assert "CalculateBatch" in qvfp.DescriptorCalculator.__doc__
    with pytest.raises(TypeError):
        qvfp.DescriptorCalculator([5])


def calculator_entries(*sources):
    vector = qvfp.DescriptorSourceEntryVector()
    for source in sources:
        vector.append(qvfp.DescriptorSourceEntry(source))
    return vector


def test_entries_and_shared_sources():
    rdkit = qvfp.RDKitDescriptorSource()
    entry = qvfp.DescriptorSourceEntry(rdkit)
    source = entry.source
    assert isinstance(source, qvfp.DescriptorSource)
    assert source.Schema() is not None
    assert calculator(entry).Schema().Size() == 213  # the RDKit-compatible columns
    assert source.Compute(molecule("CCO")).Float("MolWt") == rdkit.Compute(molecule("CCO")).Float("MolWt")
    selected = qvfp.DescriptorSourceEntry(rdkit, qvfp.DescriptorSelection.Names(["MolWt", "TPSA"]))
    assert calculator(selected).Schema().Size() == 2
    for args in ((), (rdkit, None), (rdkit, 5), (5,)):
        with pytest.raises(TypeError) as failure:
            qvfp.DescriptorSourceEntry(*args)
        assert str(failure.value) == OVERLOAD
    with pytest.raises(TypeError) as failure:
        _qvfp.new_DescriptorSourceEntry(rdkit, rdkit, rdkit)
    assert str(failure.value) == ("new_DescriptorSourceEntry expected at most 2 arguments, got 3\n"
                                  "Additional information:\n" + OVERLOAD)
    with pytest.raises(TypeError, match=argument_message(
            "DescriptorSourceEntry_source_set", 2, "std::shared_ptr< QvFP::DescriptorSource const > const &")):
        entry.source = qvfp.MordredDescriptorSource()
    other = qvfp.DescriptorSourceEntry(qvfp.TrelvanPropertyDescriptorSource())
    entry.source = other.source
    assert calculator(entry).Schema().Size() == calculator(other).Schema().Size()
    entry.source = None
    assert entry.source is None
    with pytest.raises(RuntimeError, match="^DescriptorCalculator source must not be null.$"):
        calculator(entry)
    with pytest.raises(TypeError, match=argument_message(
            "MordredDescriptorSource_Compute", 1, "QvFP::MordredDescriptorSource const *")):
        _qvfp.MordredDescriptorSource_Compute(other.source, molecule("CCO"))
    with pytest.raises(TypeError, match=argument_message("new__NativeDescriptorCalculator", 1, ENTRIES)):
        qvfp._NativeDescriptorCalculator([other])
    with pytest.raises(TypeError, match=argument_message("new__NativeDescriptorCalculator", 1, ENTRIES,
                                                         null=True)):
        qvfp._NativeDescriptorCalculator(None)
    mordred = calculator(qvfp.DescriptorSourceEntry(qvfp.MordredDescriptorSource()))
    assert mordred.Schema().Size() == 1826  # the Mordred-compatible columns


class Huge:
    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        raise IndexError(index)


def test_calculate_batch_of_molecule_sequences():
    calc = calculator(qvfp.DescriptorSourceEntry(qvfp.RDKitDescriptorSource(),
                                                 qvfp.DescriptorSelection.Names(["MolWt", "HeavyAtomCount"])))
    smiles = ["C" * (n + 1) for n in range(40)]
    mols = [molecule(s) for s in smiles]
    batch = calc.CalculateBatch(mols)
    assert batch.Size() == 40
    assert batch.IntColumn("HeavyAtomCount") == tuple(range(1, 41))
    assert batch.FloatColumn("MolWt") == tuple(calc.Compute(m).Float("MolWt") for m in mols)
    assert calc.CalculateBatch([]).Size() == 0
    assert calc.CalculateBatch(tuple(mols[:3])).Size() == 3
    for bad in (None, 5, (m for m in mols), [mols[0], None], [mols[0], 3], ["CCO"]):
        with pytest.raises(TypeError, match=SEQUENCE):
            calc.CalculateBatch(bad)
    with pytest.raises(ValueError, match="^Molecule sequence is too large.$"):
        calc.CalculateBatch(Huge())
    with pytest.raises(TypeError, match="^Null reference.$"):
        calc.Compute(None)


def test_molecules_of_a_batch_call_cannot_change_meanwhile():
    calc = calculator(qvfp.DescriptorSourceEntry(qvfp.MordredDescriptorSource()))
    mols = [molecule("c1ccccc1CCN(C)C(=O)c1ccc(O)cc1") for _ in range(400)]
    outcome = []

    def change():
        time.sleep(0.02)
        try:
            qvchem.QvSmilesToMol(mols[-1], "C")
            outcome.append("changed")
        except RuntimeError as error:
            outcome.append(str(error))

    thread = threading.Thread(target=change)
    thread.start()
    batch = calc.CalculateBatch(mols)
    thread.join()
    assert batch.Size() == 400
    assert outcome and "in use" in outcome[0], outcome


def test_calculator_rows_against_rdkit(nci_pairs):
    from rdkit.Chem import Crippen, rdMolDescriptors
    names = ["MolLogP", "MolMR", "LabuteASA", "TPSA"]
    calc = calculator(qvfp.DescriptorSourceEntry(qvfp.RDKitDescriptorSource(),
                                                 qvfp.DescriptorSelection.Names(names)))
    pairs = nci_pairs[:1000]
    batch = calc.CalculateBatch([mol for _, mol, _ in pairs])
    references = {"MolLogP": Crippen.MolLogP, "MolMR": Crippen.MolMR,
                  "LabuteASA": rdMolDescriptors.CalcLabuteASA, "TPSA": rdMolDescriptors.CalcTPSA}
    for name in names:
        ours = batch.FloatColumn(name)
        theirs = [references[name](ref) for _, _, ref in pairs]
        close = sum(abs(a - b) <= 1e-6 * max(1.0, abs(b)) for a, b in zip(ours, theirs))
        print("%-10s %d of %d within 1e-6" % (name, close, len(ours)))
        assert close >= 0.99 * len(ours), name
