"""Morgan fingerprints from Python: options and profiles, the generator and the eight
functions, their errors, the interpreter lock, and agreement with RDKit on the NCI set."""

import threading
import time

import pytest

import _qvfp
import qvfp
from conftest import ISOLATED_DIR, PYTHON_DIR, argument_message
from trelvan import qvchem

U32_VECTOR_PTR = "std::vector< std::uint32_t,std::allocator< std::uint32_t > > *"

MAKE_FUNCTIONS = ["MakeMorganFingerprint", "MakeMorganFingerprintWithMapping",
                  "MakeMorganCountFingerprint", "MakeMorganCountFingerprintWithMapping",
                  "MakeMorganSparseCountFingerprint", "MakeMorganSparseCountFingerprintWithMapping",
                  "MakeMorganSparseFingerprint", "MakeMorganSparseFingerprintWithMapping"]
BINARY_FUNCTIONS = ["MakeMorganFingerprint", "MakeMorganFingerprintWithMapping",
                    "_ProfileMorganFingerprintStages"]
COUNT_AND_SPARSE = [name for name in MAKE_FUNCTIONS if name not in BINARY_FUNCTIONS]


def molecule(smiles):
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles)
    return mol


def options(**fields):
    made = qvfp.MorganOptions()
    for name, value in fields.items():
        setattr(made, name, value)
    return made


PHENOL = molecule("c1ccccc1O")


# ---------------------------------------------------------------------------------------
# Options and profiles

DEFAULTS = dict(radius=2, num_bits=2048, use_chirality=False, use_features=False, use_bond_types=True,
                only_nonzero_invariants=False, include_ring_membership=True,
                include_redundant_environments=False, count_simulation=False)


def test_options_defaults():
    made = qvfp.MorganOptions()
    assert {name: getattr(made, name) for name in DEFAULTS} == DEFAULTS
    assert list(made.count_bounds) == [1, 2, 4, 8]


@pytest.mark.parametrize("field, value, outcome", [
    ("radius", 4294967295, 4294967295),
    ("radius", True, 1),
    ("radius", -1, OverflowError),
    ("radius", 4294967296, OverflowError),
    ("radius", 2.0, TypeError),
    ("num_bits", 0, 0),  # refused only when used
    ("use_features", 1, TypeError),
    ("count_bounds", [1, 2], TypeError),
    ("count_bounds", (1, 2), TypeError),
])
def test_options_setters(field, value, outcome):
    made = qvfp.MorganOptions()
    setter = getattr(_qvfp, "MorganOptions_%s_set" % field)
    if isinstance(outcome, type):
        type_text = {"radius": "std::uint32_t", "use_features": "bool", "count_bounds": U32_VECTOR_PTR}[field]
        with pytest.raises(outcome, match=argument_message(setter.__name__, 2, type_text)):
            setter(made, value)
        assert getattr(made, field) == getattr(qvfp.MorganOptions(), field) or field == "count_bounds"
    else:
        setter(made, value)
        assert getattr(made, field) == outcome


def test_count_bounds_are_set_by_copy_and_read_as_a_view():
    made = qvfp.MorganOptions()
    bounds = qvfp.UInt32Vector([3, 5])
    made.count_bounds = bounds
    bounds.append(9)  # the options hold their own copy
    assert list(made.count_bounds) == [3, 5]
    made.count_bounds.append(16)  # the view is the options' own vector
    assert list(made.count_bounds) == [3, 5, 16]


def test_option_entry_errors():
    with pytest.raises(TypeError, match="^MorganOptions_radius_set expected 2 arguments, got 1$"):
        _qvfp.MorganOptions_radius_set(qvfp.MorganOptions())
    with pytest.raises(TypeError, match=argument_message("MorganOptions_radius_get", 1, "QvFP::MorganOptions *")):
        _qvfp.MorganOptions_radius_get(qvfp.MorganGenerationProfile())
    assert _qvfp.delete_MorganOptions(None) is None
    assert _qvfp.delete_MorganGenerationProfile(None) is None


def test_profiles():
    profile = qvfp.MorganGenerationProfile()
    times = ["graph_seconds", "invariant_seconds", "radius_zero_seconds", "neighborhood_seconds",
             "duplicate_seconds", "bit_folding_seconds"]
    counts = ["atom_count", "bond_count", "event_count", "on_bit_count"]
    assert [getattr(profile, f) for f in times + counts] == [0.0] * 6 + [0] * 4
    assert profile.TotalSeconds() == 0.0
    for value, name in enumerate(times, 1):
        setattr(profile, name, float(value))
    profile.atom_count = profile.on_bit_count = 1000
    assert profile.TotalSeconds() == 21.0
    profile.graph_seconds = 3
    assert profile.graph_seconds == 3.0 and isinstance(profile.graph_seconds, float)
    with pytest.raises(TypeError, match=argument_message(
            "MorganGenerationProfile_graph_seconds_set", 2, "double")):
        profile.graph_seconds = "1"
    with pytest.raises(OverflowError, match=argument_message(
            "MorganGenerationProfile_event_count_set", 2, "std::uint32_t")):
        profile.event_count = -1


# ---------------------------------------------------------------------------------------
# The generator and the functions

PARAMETERS = ("radius=2;num_bits=2048;use_chirality=false;use_features=false;use_bond_types=true;"
              "only_nonzero_invariants=false;include_ring_membership=true;"
              "include_redundant_environments=false;count_simulation=false;count_bounds=1,2,4,8")


def test_the_road_from_smiles_to_bits():
    fp = qvfp.MakeMorganFingerprint(PHENOL, qvfp.MorganOptions())
    assert isinstance(fp, qvfp.QvFP) and fp.SizeBits() == 2048 and fp.WordCount() == 32
    spec = fp.Spec()
    assert (spec.source_name, spec.source_type, spec.source_version, spec.parameters,
            spec.has_source_type_id) == ("RDKit-compatible", "Morgan", "Morgan-2026.03.1", PARAMETERS, False)
    generator = qvfp.MorganGenerator(qvfp.MorganOptions())
    again = generator.Fingerprint(PHENOL)
    assert again.Words() == fp.Words() and again.Spec().parameters == PARAMETERS
    assert fp.OnBits().tolist() == [65, 389, 745, 807, 1088, 1199, 1380, 1602, 1750, 1778, 1873]
    assert fp.CountOnBits() == len(fp.OnBits())


def test_generators_keep_the_options_they_were_built_with():
    made = options(radius=1, num_bits=512)
    generator = qvfp.MorganGenerator(made)
    made.num_bits = 4  # changes after construction do not reach the generator
    made.count_bounds = qvfp.UInt32Vector()
    held = generator.Options()
    assert (held.radius, held.num_bits, list(held.count_bounds)) == (1, 512, [1, 2, 4, 8])
    held.num_bits = 1  # a copy: the generator's storage stays as its spec sized it
    held.count_simulation = True
    held.count_bounds = qvfp.UInt32Vector()
    fp = generator.Fingerprint(PHENOL)
    assert fp.SizeBits() == 512 and generator.Options().num_bits == 512
    assert fp.Words() == qvfp.MakeMorganFingerprint(PHENOL, options(radius=1, num_bits=512)).Words()


def _all_functions():
    def generator(mol, made):
        return qvfp.MorganGenerator(made).Fingerprint(mol)
    calls = [(name, getattr(_qvfp, name)) for name in MAKE_FUNCTIONS + ["_ProfileMorganFingerprintStages"]]
    return calls + [("generator", generator)]


@pytest.mark.parametrize("made, message, refused_by", [
    (options(num_bits=0), "Morgan num_bits must be greater than zero.", "all"),
    (options(count_simulation=True, count_bounds=qvfp.UInt32Vector()),
     "Morgan count_bounds cannot be empty when count simulation is enabled.", "all"),
    (options(count_simulation=True, num_bits=4), "Morgan count_bounds size must be smaller than num_bits.", "all"),
    (options(count_simulation=True, num_bits=5), "Morgan count simulation is only supported for binary fingerprints.",
     "count and sparse"),
    (options(count_simulation=True), "Morgan count simulation is only supported for binary fingerprints.",
     "count and sparse"),
    (options(radius=0), None, "none"),
])
def test_option_checks(made, message, refused_by):
    for name, function in _all_functions():
        refused = refused_by == "all" or (refused_by == "count and sparse" and name in COUNT_AND_SPARSE)
        if refused:
            with pytest.raises(RuntimeError, match="^%s$" % message.replace(".", r"\.")):
                function(PHENOL, made)
        else:
            assert function(PHENOL, made) is not None


def test_molecule_and_option_argument_errors():
    made = qvfp.MorganOptions()
    for name in MAKE_FUNCTIONS + ["_ProfileMorganFingerprintStages"]:
        function = getattr(_qvfp, name)
        with pytest.raises(TypeError, match=r"^Null reference\.$"):
            function(None, made)
        with pytest.raises(TypeError, match=r"^Expected QvMolBase-derived object\.$"):
            function(5, None)  # the molecule is converted first
        with pytest.raises(TypeError, match=argument_message(name, 2, "QvFP::MorganOptions const &", null=True)):
            function(PHENOL, None)
        with pytest.raises(TypeError, match=argument_message(name, 2, "QvFP::MorganOptions const &")):
            function(PHENOL, qvfp.MorganGenerationProfile())
        for args in ((PHENOL,), (PHENOL, made, made)):
            with pytest.raises(TypeError, match="^%s expected 2 arguments, got %d$" % (name, len(args))):
                function(*args)
    with pytest.raises(TypeError, match=argument_message("new__NativeMorganGenerator", 1, "QvFP::MorganOptions",
                                                         null=True)):
        _qvfp.new__NativeMorganGenerator(None)
    with pytest.raises(TypeError, match=argument_message("new__NativeMorganGenerator", 1, "QvFP::MorganOptions")):
        _qvfp.new__NativeMorganGenerator(PHENOL)
    for entry in ("_NativeMorganGenerator_Options", "_NativeMorganGenerator_Fingerprint"):
        args = (None,) if entry.endswith("Options") else (None, PHENOL)
        with pytest.raises(TypeError, match=argument_message(entry, 1, "QvFP::MorganGenerator const *")):
            getattr(_qvfp, entry)(*args)
    generator = qvfp.MorganGenerator(made)
    with pytest.raises(TypeError, match=r"^Null reference\.$"):
        generator.Fingerprint(None)
    assert _qvfp.delete__NativeMorganGenerator(None) is None


def test_result_kinds_and_sparse_sizes():
    made = qvfp.MorganOptions()
    count = qvfp.MakeMorganCountFingerprint(PHENOL, made)
    sparse_count = qvfp.MakeMorganSparseCountFingerprint(PHENOL, made)
    sparse = qvfp.MakeMorganSparseFingerprint(PHENOL, made)
    assert isinstance(count, qvfp.QvFPCount) and count.SizeBits() == 2048 and count.Spec().value_type == 1
    assert sparse_count.SizeBits() == sparse.SizeBits() == 2**64 - 1
    assert sparse_count.Spec().parameters.endswith(";output=sparse_count")
    assert sparse.Spec().parameters.endswith(";output=sparse_binary")
    assert sparse.Indices() == sparse_count.Indices()
    for name, kind in (("MakeMorganFingerprintWithMapping", qvfp.QvFP),
                       ("MakeMorganCountFingerprintWithMapping", qvfp.QvFPCount),
                       ("MakeMorganSparseCountFingerprintWithMapping", qvfp.QvFPCount),
                       ("MakeMorganSparseFingerprintWithMapping", qvfp.QvFPSparse)):
        result = getattr(qvfp, name)(PHENOL, made)
        assert type(result).__name__ == name[len("Make"):-len("WithMapping")] + "Result"
        assert isinstance(result.Fingerprint(), kind) and result.Mapping().BitIds(0) != ()
    rdkit = pytest.importorskip("rdkit.Chem")
    from rdkit.Chem import rdFingerprintGenerator
    reference = rdFingerprintGenerator.GetMorganGenerator(radius=2)
    assert reference.GetSparseCountFingerprint(rdkit.MolFromSmiles("c1ccccc1O")).GetLength() == 2**64 - 1


def test_profile_of_a_generation():
    mol = molecule("CC(=O)Nc1ccc(O)cc1")
    profile = qvfp._ProfileMorganFingerprintStages(mol, qvfp.MorganOptions())
    assert isinstance(profile, qvfp.MorganGenerationProfile)
    assert profile.on_bit_count == qvfp.MakeMorganFingerprint(mol, qvfp.MorganOptions()).CountOnBits()
    assert (profile.atom_count, profile.bond_count) == (mol.NumAtoms(), mol.NumBonds())
    times = [profile.graph_seconds, profile.invariant_seconds, profile.radius_zero_seconds,
             profile.neighborhood_seconds, profile.duplicate_seconds, profile.bit_folding_seconds]
    assert min(times) >= 0 and profile.event_count > 0


def test_docstrings():
    mol = ":type mol: QvChem::QvMolBase\n:param mol: Molecule to fingerprint.\n"
    opts = ":type options: :py:class:`MorganOptions`\n:param options: Morgan generation options.\n"
    raises = (":raises: std::invalid_argument: When the requested options are unsupported\n"
              "        or invalid.\n")
    assert _qvfp.new__NativeMorganGenerator.__doc__ == (
        "\nConstruct a reusable generator from validated Morgan options.\n\n" + opts + raises)
    assert _qvfp._NativeMorganGenerator_Options.__doc__ == "Return the normalized generator options."
    assert _qvfp.MakeMorganSparseFingerprint.__doc__ == (
        "\nGenerate an RDKit-compatible sparse binary Morgan fingerprint.\n\n"
        "On-bit identifiers are raw atom-environment identifiers without folding by\n"
        "``num_bits``. This matches RDKit's sparse binary Morgan output.\n\n" + mol + opts +
        ":rtype: :py:class:`QvFPSparse`\n:return: Sparse binary Morgan fingerprint keyed by raw environment id.\n"
        + raises)
    assert _qvfp.MakeMorganCountFingerprintWithMapping.__doc__.endswith("for this API.\n\n" + raises)
    assert _qvfp._ProfileMorganFingerprintStages.__doc__.startswith(
        "\nConditional comment: QVFP_BINDING_DETAIL\nProfile native folded binary Morgan generation stages.\n\n")
    functions = MAKE_FUNCTIONS + ["_ProfileMorganFingerprintStages"]
    assert [name for name in vars(_qvfp) if name in functions] == functions  # the table's order


def test_molecules_of_a_companion_with_its_own_registry_come_through_the_bridge(fresh):
    out = fresh("""
        import qvfp
        from trelvan import qvchem
        assert "isolated" in qvchem.__file__
        mol = qvchem.QvGraphMol()
        qvchem.QvSmilesToMol(mol, "c1ccccc1O")
        print(qvfp.MakeMorganFingerprint(mol, qvfp.MorganOptions()).OnBits().tolist())

        class Impostor:  # a molecule pointer, but not a molecule
            this = mol.this
        try:
            qvfp.MakeMorganFingerprint(Impostor(), qvfp.MorganOptions())
        except TypeError as error:
            print(error)
    """, path=(ISOLATED_DIR, PYTHON_DIR))
    expected = qvfp.MakeMorganFingerprint(PHENOL, qvfp.MorganOptions()).OnBits().tolist()
    assert out.splitlines() == [str(expected), "Expected QvMolBase-derived object."]


# ---------------------------------------------------------------------------------------
# The interpreter lock

def test_other_threads_run_during_a_generation():
    big = molecule("C" * 10000)
    made = options(radius=20)  # some tens of milliseconds
    window, stamps, result = [], [], []

    def generate():
        window.append(time.perf_counter())
        result.append(qvfp.MakeMorganCountFingerprint(big, made))
        window.append(time.perf_counter())

    worker = threading.Thread(target=generate)
    worker.start()
    while worker.is_alive():
        stamps.append(time.perf_counter())
    worker.join()
    assert result and result[0].NonzeroCount() > 0
    # A call that kept the lock would stop this thread for its whole length; one that lets go
    # of it leaves only the interpreter's switching pauses.
    inside = [window[0]] + [t for t in stamps if window[0] < t < window[1]] + [window[1]]
    longest_pause = max(b - a for a, b in zip(inside, inside[1:]))
    assert longest_pause < (window[1] - window[0]) / 2


def test_eight_threads_give_the_results_of_one(nci_pairs):
    mols = [mol for _, mol, _ in nci_pairs[:2000]]
    generator = qvfp.MorganGenerator(qvfp.MorganOptions())
    made = options(radius=3)
    serial = [(generator.Fingerprint(m).Words(), qvfp.MakeMorganSparseCountFingerprint(m, made).ToDict())
              for m in mols]
    parallel = [None] * len(mols)

    def work(start):
        for i in range(start, len(mols), 8):
            parallel[i] = (generator.Fingerprint(mols[i]).Words(),
                           qvfp.MakeMorganSparseCountFingerprint(mols[i], made).ToDict())

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert parallel == serial


# ---------------------------------------------------------------------------------------
# Agreement with RDKit 2022.09 on the NCI set

# Lines of first_5K.smi (from 1) where ours and RDKit's differ, by design, in the checks named:
KNOWN_DIFFERENCES = {
    # A copper complex of [O+] furans: RDKit calls the rings aromatic, our aromaticity model
    # does not, so every environment that reads those bonds differs.
    3888: "all",
    # Perchloric acid: RDKit's reader rewrites OCl(=O)(=O)=O as [Cl+3] with three [O-], which
    # makes its OH an acceptor feature; the connectivity checks agree.
    872: "features",
}


def _checks():
    from rdkit.Chem import rdFingerprintGenerator as gen
    features = gen.GetMorganFeatureAtomInvGen()
    no_ring = gen.GetMorganAtomInvGen(includeRingMembership=False)
    bits = lambda g: (lambda m: sorted(g.GetFingerprint(m).GetOnBits()))  # noqa: E731
    counts = lambda g: (lambda m: g.GetCountFingerprint(m).GetNonzeroElements())  # noqa: E731
    raw = lambda g: (lambda m: g.GetSparseCountFingerprint(m).GetNonzeroElements())  # noqa: E731
    # RDKit's sparse bit vectors report their 32-bit ids as signed ints.
    raw_bits = lambda g: (lambda m: sorted(b & 0xFFFFFFFF for b in g.GetSparseFingerprint(m).GetOnBits()))  # noqa
    ours_bits = lambda fp: fp.OnBits().tolist()  # noqa: E731
    ours_counts = lambda fp: fp.ToDict()  # noqa: E731
    return [  # name, our options, our function, our reading, RDKit's reading
        ("bits r2", {}, qvfp.MakeMorganFingerprint, ours_bits, bits(gen.GetMorganGenerator(radius=2))),
        ("bits r1/1024", dict(radius=1, num_bits=1024), qvfp.MakeMorganFingerprint, ours_bits,
         bits(gen.GetMorganGenerator(radius=1, fpSize=1024))),
        ("bits r3", dict(radius=3), qvfp.MakeMorganFingerprint, ours_bits, bits(gen.GetMorganGenerator(radius=3))),
        ("count simulation r2", dict(count_simulation=True), qvfp.MakeMorganFingerprint, ours_bits,
         bits(gen.GetMorganGenerator(radius=2, countSimulation=True))),
        ("counts r2", {}, qvfp.MakeMorganCountFingerprint, ours_counts, counts(gen.GetMorganGenerator(radius=2))),
        ("sparse counts r2", {}, qvfp.MakeMorganSparseCountFingerprint, ours_counts,
         raw(gen.GetMorganGenerator(radius=2))),
        ("sparse bits r2", {}, qvfp.MakeMorganSparseFingerprint, lambda fp: list(fp.Indices()),
         raw_bits(gen.GetMorganGenerator(radius=2))),
        ("bond types off", dict(use_bond_types=False), qvfp.MakeMorganSparseCountFingerprint, ours_counts,
         raw(gen.GetMorganGenerator(radius=2, useBondTypes=False))),
        ("only nonzero", dict(only_nonzero_invariants=True), qvfp.MakeMorganSparseCountFingerprint, ours_counts,
         raw(gen.GetMorganGenerator(radius=2, onlyNonzeroInvariants=True))),
        ("ring membership off", dict(include_ring_membership=False), qvfp.MakeMorganSparseCountFingerprint,
         ours_counts, raw(gen.GetMorganGenerator(radius=2, atomInvariantsGenerator=no_ring))),
        ("features", dict(use_features=True), qvfp.MakeMorganSparseCountFingerprint, ours_counts,
         raw(gen.GetMorganGenerator(radius=2, atomInvariantsGenerator=features))),
    ], (features, no_ring)


def _known(number, check):
    known = KNOWN_DIFFERENCES.get(number)
    return known == "all" or (known is not None and known in check)


def test_morgan_outputs_agree_with_rdkit(nci_pairs):
    checks, keep = _checks()
    report = {}
    for name, fields, function, ours, theirs in checks:
        made = options(**fields)
        differences = [number for number, mol, reference in nci_pairs
                       if ours(function(mol, made)) != theirs(reference)]
        report[name] = (len(nci_pairs) - len(differences), differences)
    del keep
    assert len(nci_pairs) > 4900
    unexplained = {name: [n for n in diffs if not _known(n, name)] for name, (_, diffs) in report.items()}
    assert all(not diffs for diffs in unexplained.values()), unexplained
    # A known difference that stops differing must leave the list.
    stale = {n for n, check in KNOWN_DIFFERENCES.items()
             if not any(n in diffs for name, (_, diffs) in report.items() if _known(n, name))}
    assert not stale, stale


def test_mappings_agree_with_rdkit_bit_info(nci_pairs):
    from rdkit.Chem import rdFingerprintGenerator as gen
    reference = gen.GetMorganGenerator(radius=2)
    made = qvfp.MorganOptions()
    differences = []
    for number, mol, rd_mol in nci_pairs:
        info = gen.AdditionalOutput()
        info.AllocateBitInfoMap()
        reference.GetFingerprint(rd_mol, additionalOutput=info)
        theirs = {bit: sorted(envs) for bit, envs in info.GetBitInfoMap().items()}
        mapping = qvfp.MakeMorganFingerprintWithMapping(mol, made).Mapping()
        # The stored order may differ: environments are compared as multisets per bit.
        ours = {bit: sorted(zip(mapping.EnvironmentAtomIdsForBit(0, bit), mapping.EnvironmentRadiiForBit(0, bit)))
                for bit in mapping.BitIds(0)}
        if ours != theirs and not _known(number, "mapping"):
            differences.append(number)
    assert differences == []
