"""Atom Pair and Topological Torsions fingerprints from Python: options and profiles, the
generators and functions, the order of their option checks, their argument errors, and
agreement with RDKit on the NCI set."""

import re

import pytest

import _qvfp
import qvfp
from conftest import argument_message
from trelvan import qvchem

U32_VECTOR_PTR = "std::vector< std::uint32_t,std::allocator< std::uint32_t > > *"


def molecule(smiles):
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles)
    return mol


def made(cls, **fields):
    options = cls()
    for name, value in fields.items():
        setattr(options, name, value)
    return options


ANISOLE = molecule("CCOc1ccccc1")

# Per family: the options class, its generator, its functions keyed by the output they make.
FAMILIES = {
    "AtomPair": dict(options=qvfp.AtomPairOptions, generator=qvfp.AtomPairGenerator,
                     dense=qvfp.MakeAtomPairFingerprint, count=qvfp.MakeAtomPairCountFingerprint,
                     sparse=qvfp.MakeAtomPairSparseFingerprint,
                     sparse_count=qvfp.MakeAtomPairSparseCountFingerprint,
                     profile=qvfp._ProfileAtomPairFingerprintStages),
    "TopologicalTorsions": dict(options=qvfp.TopologicalTorsionsOptions,
                                generator=qvfp.TopologicalTorsionsGenerator,
                                dense=qvfp.MakeTopologicalTorsionsFingerprint,
                                count=qvfp.MakeTopologicalTorsionsCountFingerprint,
                                sparse=qvfp.MakeTopologicalTorsionsSparseFingerprint,
                                sparse_count=qvfp.MakeTopologicalTorsionsSparseCountFingerprint),
}


def _operations(family):
    f = FAMILIES[family]
    ops = {"generator": lambda mol, o: f["generator"](o).Fingerprint(mol)}
    ops.update({kind: f[kind] for kind in ("dense", "count", "sparse", "sparse_count", "profile") if kind in f})
    return ops


# ---------------------------------------------------------------------------------------
# Options and profiles

def test_option_defaults():
    ap = qvfp.AtomPairOptions()
    assert (ap.min_distance, ap.max_distance, ap.num_bits, ap.use_chirality, ap.use_2d, ap.count_simulation,
            list(ap.count_bounds)) == (1, 30, 2048, False, True, True, [1, 2, 4, 8])
    tt = qvfp.TopologicalTorsionsOptions()
    assert (tt.torsion_atom_count, tt.num_bits, tt.use_chirality, tt.count_simulation,
            list(tt.count_bounds)) == (4, 2048, False, True, [1, 2, 4, 8])


@pytest.mark.parametrize("family", ["AtomPair", "TopologicalTorsions"])
@pytest.mark.parametrize("field, value, outcome", [
    ("num_bits", -1, OverflowError),
    ("num_bits", 4294967296, OverflowError),
    ("num_bits", True, 1),
    ("num_bits", 2.0, TypeError),
    ("use_chirality", 1, TypeError),
    ("count_bounds", [1, 2], TypeError),
    ("count_bounds", None, TypeError),
])
def test_option_setters(family, field, value, outcome):
    options = FAMILIES[family]["options"]()
    setter = getattr(_qvfp, "%sOptions_%s_set" % (family, field))
    if isinstance(outcome, type):
        type_text = {"num_bits": "std::uint32_t", "use_chirality": "bool", "count_bounds": U32_VECTOR_PTR}[field]
        with pytest.raises(outcome, match=argument_message(setter.__name__, 2, type_text)):
            setter(options, value)
        assert options.num_bits == 2048 and list(options.count_bounds) == [1, 2, 4, 8]
    else:
        setter(options, value)
        assert getattr(options, field) == outcome


@pytest.mark.parametrize("family", ["AtomPair", "TopologicalTorsions"])
def test_option_records(family):
    options = FAMILIES[family]["options"]()
    bounds = qvfp.UInt32Vector([3, 5])
    options.count_bounds = bounds
    bounds.append(9)  # stored as a copy
    assert list(options.count_bounds) == [3, 5]
    options.count_bounds.append(16)  # read as a view of the record's own vector
    assert list(options.count_bounds) == [3, 5, 16]
    name = "%sOptions_num_bits" % family
    with pytest.raises(TypeError, match="^%s_set expected 2 arguments, got 1$" % name):
        getattr(_qvfp, name + "_set")(options)
    for wrong in (None, qvfp.AtomPairGenerationProfile()):
        with pytest.raises(TypeError, match=argument_message(name + "_get", 1, "QvFP::%sOptions *" % family)):
            getattr(_qvfp, name + "_get")(wrong)
    assert getattr(_qvfp, "delete_%sOptions" % family)(None) is None


def test_atom_pair_specific_fields_and_profile():
    options = qvfp.AtomPairOptions()
    options.max_distance = 100  # refused only when used
    assert options.max_distance == 100
    doc = ("\nRDKit compatibility flag.\n\n``true`` selects topological graph distances. ``false`` selects\n"
           "RDKit's 3D coordinate-distance Atom Pair model, which is represented as\n"
           "a separate Distance Atom Pair concept and is not implemented yet.\n")
    assert _qvfp.AtomPairOptions_use_2d_set.__doc__ == _qvfp.AtomPairOptions_use_2d_get.__doc__ == doc
    profile = qvfp.AtomPairGenerationProfile()
    times = ["molecule_preparation_seconds", "graph_seconds", "atom_code_seconds", "distance_seconds",
             "pair_enumeration_seconds", "bit_folding_seconds"]
    assert profile.TotalSeconds() == 0.0 and profile.atom_count == profile.event_count == 0
    for name in times:
        setattr(profile, name, 1.0)
    profile.on_bit_count = 99
    assert profile.TotalSeconds() == 6.0
    profile.graph_seconds = 2
    assert profile.graph_seconds == 2.0
    with pytest.raises(TypeError, match=argument_message("AtomPairGenerationProfile_graph_seconds_set", 2, "double")):
        profile.graph_seconds = "x"
    with pytest.raises(TypeError, match=argument_message("AtomPairGenerationProfile_atom_count_get", 1,
                                                         "QvFP::AtomPairGenerationProfile *")):
        _qvfp.AtomPairGenerationProfile_atom_count_get(qvfp.AtomPairOptions())


# ---------------------------------------------------------------------------------------
# Option checks: which operation refuses what, in which order

AP = "Atom Pair "
TT = "Topological Torsions "
AP_NUM_BITS = AP + "num_bits must be greater than zero."
AP_MIN = AP + "min_distance cannot exceed max_distance."
AP_MAX = AP + "max_distance must be smaller than 31."
AP_3D = "Distance Atom Pair requires existing 3D coordinates and is not implemented yet."
AP_EMPTY = AP + "count_bounds cannot be empty when count simulation is enabled."
AP_BOUNDS = AP + "count_bounds size must be smaller than num_bits."
TT_ZERO = TT + "torsion_atom_count must be greater than zero."
TT_EIGHT = TT + "torsion_atom_count must be smaller than 8."
TT_CHIRAL = (TT + "chirality requires torsion_atom_count small enough that torsion_atom_count * 11 does not "
             "exceed 64 bits.")
TT_NUM_BITS = TT + "num_bits must be greater than zero."
TT_EMPTY = TT + "count_bounds cannot be empty when count simulation is enabled."
TT_BOUNDS = TT + "count_bounds size must be smaller than num_bits."
TT_SPARSE = TT + "count_bounds size must be smaller than sparse fingerprint size."

# family, options, {operation: message}; operations not named succeed. "binary" stands for the
# generator, the dense function and (Atom Pair) the profile, which check alike.
OPTION_CASES = [
    ("AtomPair", dict(num_bits=0), {"binary": AP_NUM_BITS, "count": AP_NUM_BITS}),
    ("AtomPair", dict(num_bits=0, min_distance=5, max_distance=3),
     {"binary": AP_NUM_BITS, "count": AP_NUM_BITS, "sparse": AP_MIN, "sparse_count": AP_MIN}),
    ("AtomPair", dict(min_distance=5, max_distance=3), {"all": AP_MIN}),
    ("AtomPair", dict(max_distance=31), {"all": AP_MAX}),
    ("AtomPair", dict(max_distance=31, use_2d=False), {"all": AP_MAX}),
    ("AtomPair", dict(use_2d=False), {"all": AP_3D}),
    ("AtomPair", dict(count_bounds=qvfp.UInt32Vector()), {"binary": AP_EMPTY, "sparse": AP_EMPTY}),
    ("AtomPair", dict(count_bounds=qvfp.UInt32Vector(), count_simulation=False), {}),
    ("AtomPair", dict(num_bits=4), {"binary": AP_BOUNDS}),
    ("AtomPair", dict(num_bits=5), {}),
    ("TopologicalTorsions", dict(torsion_atom_count=0), {"all": TT_ZERO}),
    ("TopologicalTorsions", dict(torsion_atom_count=8), {"all": TT_EIGHT}),
    ("TopologicalTorsions", dict(torsion_atom_count=7), {}),
    ("TopologicalTorsions", dict(torsion_atom_count=6, use_chirality=True), {"all": TT_CHIRAL}),
    ("TopologicalTorsions", dict(torsion_atom_count=5, use_chirality=True), {}),
    ("TopologicalTorsions", dict(num_bits=0), {"binary": TT_NUM_BITS, "count": TT_NUM_BITS}),
    ("TopologicalTorsions", dict(num_bits=0, torsion_atom_count=8), {"all": TT_EIGHT}),
    ("TopologicalTorsions", dict(count_bounds=qvfp.UInt32Vector()), {"binary": TT_EMPTY, "sparse": TT_EMPTY}),
    ("TopologicalTorsions", dict(num_bits=4), {"binary": TT_BOUNDS}),
    # One atom: the sparse size is 2**9 = 512, so 512 bounds are too many and 511 are not.
    ("TopologicalTorsions", dict(torsion_atom_count=1, num_bits=4096, count_bounds=qvfp.UInt32Vector(range(1, 513))),
     {"sparse": TT_SPARSE}),
    ("TopologicalTorsions", dict(torsion_atom_count=1, num_bits=4096, count_bounds=qvfp.UInt32Vector(range(1, 512))),
     {}),
]


@pytest.mark.parametrize("family, fields, refusals", OPTION_CASES)
def test_option_checks(family, fields, refusals):
    options = made(FAMILIES[family]["options"], **fields)
    for name, operation in _operations(family).items():
        group = "binary" if name in ("generator", "dense", "profile") else name
        message = refusals.get("all", refusals.get(group))
        if message is None:
            assert operation(ANISOLE, options) is not None, name
        else:
            with pytest.raises(RuntimeError, match="^" + re.escape(message) + "$"):
                operation(ANISOLE, options)


@pytest.mark.parametrize("family", ["AtomPair", "TopologicalTorsions"])
def test_argument_errors(family):
    options = FAMILIES[family]["options"]()
    options_type = "QvFP::%sOptions" % family
    for name, function in _operations(family).items():
        if name == "generator":
            continue
        entry = function.__name__
        with pytest.raises(TypeError, match=r"^Null reference\.$"):
            function(None, options)
        with pytest.raises(TypeError, match=r"^Expected QvMolBase-derived object\.$"):
            function(5, None)  # the molecule is converted first
        with pytest.raises(TypeError, match=argument_message(entry, 2, options_type + " const &", null=True)):
            function(ANISOLE, None)
        with pytest.raises(TypeError, match=argument_message(entry, 2, options_type + " const &")):
            function(ANISOLE, qvfp.MorganOptions())
        with pytest.raises(TypeError, match="^%s expected 2 arguments, got 1$" % entry):
            function(ANISOLE)
    native = "_Native%sGenerator" % family
    with pytest.raises(TypeError, match=argument_message("new_" + native, 1, options_type, null=True)):
        getattr(_qvfp, "new_" + native)(None)
    with pytest.raises(TypeError, match=argument_message("new_" + native, 1, options_type)):
        getattr(_qvfp, "new_" + native)(ANISOLE)
    generator_type = "QvFP::%sGenerator const *" % family
    with pytest.raises(TypeError, match=argument_message(native + "_Fingerprint", 1, generator_type)):
        getattr(_qvfp, native + "_Fingerprint")(None, ANISOLE)
    with pytest.raises(TypeError, match=argument_message(native + "_Options", 1, generator_type)):
        getattr(_qvfp, native + "_Options")(options)
    assert getattr(_qvfp, "delete_" + native)(None) is None


@pytest.mark.parametrize("family", ["AtomPair", "TopologicalTorsions"])
def test_generators_keep_their_options(family):
    f = FAMILIES[family]
    options = made(f["options"], num_bits=1024)
    generator = f["generator"](options)
    options.num_bits = 8
    options.count_bounds = qvfp.UInt32Vector()
    held = generator.Options()
    assert held.num_bits == 1024 and list(held.count_bounds) == [1, 2, 4, 8]
    held.num_bits = 1  # a copy
    fp = generator.Fingerprint(ANISOLE)
    assert fp.SizeBits() == 1024
    assert fp.Words() == f["dense"](ANISOLE, made(f["options"], num_bits=1024)).Words()


def test_outputs_sizes_and_profile():
    ap = qvfp.AtomPairOptions()
    assert qvfp.MakeAtomPairSparseFingerprint(ANISOLE, ap).SizeBits() == 8388608
    assert qvfp.MakeAtomPairSparseFingerprint(ANISOLE, made(qvfp.AtomPairOptions, use_chirality=True)).SizeBits() \
        == 134217728
    assert qvfp.MakeAtomPairSparseCountFingerprint(ANISOLE, ap).SizeBits() == 8388608
    profile = qvfp._ProfileAtomPairFingerprintStages(ANISOLE, ap)
    assert isinstance(profile, qvfp.AtomPairGenerationProfile)
    assert profile.on_bit_count == qvfp.MakeAtomPairFingerprint(ANISOLE, ap).CountOnBits()
    assert profile.atom_count == ANISOLE.NumAtoms() and profile.event_count == 36  # 9 atoms, 36 pairs
    assert min(profile.molecule_preparation_seconds, profile.graph_seconds, profile.atom_code_seconds,
               profile.distance_seconds, profile.pair_enumeration_seconds, profile.bit_folding_seconds) >= 0
    tt = qvfp.TopologicalTorsionsOptions()
    assert qvfp.MakeTopologicalTorsionsSparseFingerprint(ANISOLE, tt).SizeBits() == 4294967295
    raw = qvfp.MakeTopologicalTorsionsSparseCountFingerprint(ANISOLE, tt)
    assert isinstance(raw, qvfp.QvFPCount64) and max(raw.Indices()) > 2**32


def test_docstrings_and_order():
    assert _qvfp.MakeAtomPairSparseFingerprint.__doc__.endswith(
        "``GetAtomPairGenerator(...).GetSparseFingerprint()``.\n\n:type mol: QvChem::QvMolBase\n"
        ":param mol: Molecule to fingerprint.\n:type options: :py:class:`AtomPairOptions`\n"
        ":param options: Atom Pair generation options.\n:rtype: :py:class:`QvFPSparse`\n"
        ":return: Sparse binary Atom Pair fingerprint.\n:raises: std::invalid_argument: When the requested "
        "options are unsupported\n        or invalid.\n")
    assert _qvfp._NativeTopologicalTorsionsGenerator_Fingerprint.__doc__ == (
        "\nGenerate a folded dense binary Topological Torsions fingerprint.\n\n:type mol: QvChem::QvMolBase\n"
        ":param mol: Molecule to fingerprint.\n:rtype: :py:class:`QvFP`\n"
        ":return: Dense binary Topological Torsions fingerprint.\n")
    assert _qvfp.MakeTopologicalTorsionsFingerprint.__doc__.endswith(
        ":raises: std::invalid_argument: When requested options are unsupported\n        or invalid.\n")
    functions = ["MakeAtomPairFingerprint", "MakeAtomPairCountFingerprint", "MakeAtomPairSparseFingerprint",
                 "MakeAtomPairSparseCountFingerprint", "_ProfileAtomPairFingerprintStages"]
    assert [name for name in vars(_qvfp) if name in functions] == functions


# ---------------------------------------------------------------------------------------
# Agreement with RDKit 2022.09 on the NCI set

KNOWN_DIFFERENCES = {  # line of first_5K.smi: why, and the families it differs in
    # The radical [S](=O)=O: RDKit calls the sulfur sp2, our hybridization rules sp3.
    375: {"AtomPair", "TopologicalTorsions"},
    # Perchloric acid, which RDKit's reader rewrites as [Cl+3] with three [O-]: other charges
    # and hydrogen counts in the atom codes; no torsion path of four atoms sees them.
    872: {"AtomPair"},
    # A copper complex whose [O+] furans RDKit calls aromatic and our aromaticity model does not.
    3888: {"AtomPair", "TopologicalTorsions"},
}


@pytest.mark.parametrize("family", ["AtomPair", "TopologicalTorsions"])
def test_outputs_agree_with_rdkit(family, nci_pairs):
    from rdkit.Chem import rdFingerprintGenerator as gen
    if family == "AtomPair":  # exactly the defaults of our options
        reference = gen.GetAtomPairGenerator(minDistance=1, maxDistance=30, includeChirality=False, use2D=True,
                                             countSimulation=True, fpSize=2048)
    else:
        reference = gen.GetTopologicalTorsionGenerator(includeChirality=False, torsionAtomCount=4,
                                                       countSimulation=True, fpSize=2048)
    f = FAMILIES[family]
    options = f["options"]()
    generator = f["generator"](options)
    checks = {  # ours, RDKit's; RDKit's sparse bit vectors report their ids as signed ints
        "generator": (lambda m: generator.Fingerprint(m).OnBits().tolist(),
                      lambda m: list(reference.GetFingerprint(m).GetOnBits())),
        "counts": (lambda m: f["count"](m, options).ToDict(),
                   lambda m: reference.GetCountFingerprint(m).GetNonzeroElements()),
        "sparse": (lambda m: list(f["sparse"](m, options).Indices()),
                   lambda m: sorted(b & 0xFFFFFFFF for b in reference.GetSparseFingerprint(m).GetOnBits())),
        "sparse counts": (lambda m: f["sparse_count"](m, options).ToDict(),
                          lambda m: reference.GetSparseCountFingerprint(m).GetNonzeroElements()),
    }
    differing = {}
    for name, (ours, theirs) in checks.items():
        differing[name] = {number for number, mol, rd_mol in nci_pairs if ours(mol) != theirs(rd_mol)}
    known = {number for number, families in KNOWN_DIFFERENCES.items() if family in families}
    assert len(nci_pairs) > 4900
    assert differing == {name: known for name in checks}  # a known difference must still differ
    mol = nci_pairs[0][2]
    sizes = (reference.GetSparseFingerprint(mol).GetNumBits(), reference.GetSparseCountFingerprint(mol).GetLength())
    assert sizes == ((8388608, 8388608) if family == "AtomPair" else (4294967295, 2**36))
