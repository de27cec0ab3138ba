"""Molecules as RDKit users hold them: hydrogens folded with QvSuppressHydrogens, or made
explicit with QvAddExplicitHydrogens, give RDKit's Morgan, Atom Pair and Topological Torsions
bits. Cross-checked against Debian's python3-rdkit on rdkit-data's egfr and cdk2 SD files
(3D, with hydrogens) and on RDKit's SMILES of the egfr records (111 of them with stereocentres,
whose [C@H] hydrogen the SMILES parser makes an atom); the differences, all iodine, are checked
against the pinned npm build of RDKit 2025.03 where node has it."""

import os
import subprocess

import pytest

import qvfp
from trelvan import qvchem

rdkit = pytest.importorskip("rdkit")
from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import rdFingerprintGenerator  # noqa: E402

RDLogger.DisableLog("rdApp.*")

EGFR = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"
CDK2 = "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf"
HERE = os.path.dirname(os.path.abspath(__file__))
RDKIT_JS_SCRIPT = os.path.join(HERE, "..", "fp", "core", "atom_pair_torsions_rdkit_js_reference.js")
RDKIT_JS_PACKAGE = os.path.join(
    os.environ.get("XDG_CACHE_HOME", os.path.join(os.path.expanduser("~"), ".cache")), "qvfp",
    "rdkit-js-2025.3.4-1.0.0", "node_modules", "@rdkit", "rdkit")

# Records (by title) whose bits differ from RDKit 2022.09's, and the families they differ in.
# Each holds iodine, which RDKit releases before 2025.03 put in another atom class of the Atom
# Pair and Torsions codes; Morgan agrees. The same records of the SMILES and of the SD file.
IODINE = {"AtomPair", "TopologicalTorsions"}
KNOWN_DIFFERENCES = {"ZINC00151214": IODINE, "ZINC03815055": IODINE, "ZINC03815319": IODINE,
                     "ZINC03815357": IODINE, "ZINC03815075": IODINE}
OLD_IODINE = tuple(int(part) for part in rdkit.__version__.split(".")[:2]) < (2025, 3)


def generators():
    """(ours, RDKit's) of each family, at our options' defaults."""
    gen = rdFingerprintGenerator
    return {
        "Morgan": (qvfp.MorganGenerator(qvfp.MorganOptions()), gen.GetMorganGenerator(radius=2)),
        "AtomPair": (qvfp.AtomPairGenerator(qvfp.AtomPairOptions()),
                     gen.GetAtomPairGenerator(minDistance=1, maxDistance=30, countSimulation=True,
                                              fpSize=2048)),
        "TopologicalTorsions": (qvfp.TopologicalTorsionsGenerator(qvfp.TopologicalTorsionsOptions()),
                                gen.GetTopologicalTorsionGenerator(torsionAtomCount=4,
                                                                   countSimulation=True, fpSize=2048)),
    }


def needs(*paths):
    for path in paths:
        if not os.path.exists(path):
            pytest.skip("%s is absent (package rdkit-data)" % path)


def folded(mol):
    qvchem.QvSuppressHydrogens(mol, False, False, True)
    return mol


def with_hydrogens(mol):
    folded(mol)
    assert qvchem.QvAddExplicitHydrogens(mol, False, False)
    return mol


def from_smiles(smiles):
    mol = qvchem.QvGraphMol()
    assert qvchem.QvSmilesToMol(mol, smiles), smiles
    return mol


def egfr_smiles():
    """RDKit's SMILES of the egfr records, with the records' titles."""
    return [(Chem.MolToSmiles(m), m.GetProp("_Name")) for m in Chem.SDMolSupplier(EGFR)]


def pairs(source):
    """(title, our molecule, RDKit's molecule) of a source, each side as its users hold it."""
    if source == "egfr SMILES, folded":
        return [(title, folded(from_smiles(smiles)), Chem.MolFromSmiles(smiles))
                for smiles, title in egfr_smiles()]
    if source == "egfr SMILES, hydrogens added":
        return [(title, with_hydrogens(from_smiles(smiles)), Chem.AddHs(Chem.MolFromSmiles(smiles)))
                for smiles, title in egfr_smiles()]
    path = EGFR if source.startswith("egfr") else CDK2
    ours = list(qvchem.qvmolistream(path))
    if source.endswith("folded"):  # RDKit's default reading removes the hydrogens
        ours, theirs = [folded(mol) for mol in ours], Chem.SDMolSupplier(path)
    else:  # read as they are on both sides
        theirs = Chem.SDMolSupplier(path, removeHs=False)
    return [(mol.GetTitle(), mol, reference) for mol, reference in zip(ours, theirs)]


SOURCES = {  # source: records
    "egfr SMILES, folded": 365, "egfr SMILES, hydrogens added": 365, "egfr.sdf, folded": 365,
    "egfr.sdf, as read": 365, "cdk2.sdf, folded": 47, "cdk2.sdf, as read": 47,
}


@pytest.mark.parametrize("source", list(SOURCES))
def test_fingerprints_equal_rdkits(source):
    needs(EGFR, CDK2)
    compared = pairs(source)
    assert len(compared) == SOURCES[source] and all(reference is not None for _, _, reference in compared)
    differing = {}
    for family, (ours, theirs) in generators().items():
        for title, mol, reference in compared:
            if ours.Fingerprint(mol).OnBits().tolist() != list(theirs.GetFingerprint(reference).GetOnBits()):
                differing.setdefault(title, set()).add(family)
    titles = {title for title, _, _ in compared}
    expected = {t: f for t, f in KNOWN_DIFFERENCES.items() if t in titles} if OLD_IODINE else {}
    assert differing == expected  # a known difference must still differ
    # Agreement with RDKit 2025.03, whose iodine classes the last test checks: all of them.
    assert len(compared) - len(set(differing) - set(KNOWN_DIFFERENCES)) >= 0.99 * len(compared)


def test_unfolded_stereo_hydrogens_are_atoms_rdkit_has_not():
    """Without folding, the hydrogen of [C@H] is an atom of ours and none of RDKit's: every
    egfr SMILES with a stereocentre differs, which is why the docstrings say to fold."""
    needs(EGFR)
    morgan, reference = generators()["Morgan"]
    stereo = [(smiles, from_smiles(smiles)) for smiles, _ in egfr_smiles() if "@" in smiles]
    assert len(stereo) == 111
    same = sum(morgan.Fingerprint(mol).OnBits().tolist() ==
               list(reference.GetFingerprint(Chem.MolFromSmiles(smiles)).GetOnBits())
               for smiles, mol in stereo)
    assert same == 0
    assert all(folded(mol).NumAtoms() == Chem.MolFromSmiles(smiles).GetNumAtoms() for smiles, mol in stereo)


def test_iodine_differences_are_rdkit_2025s_bits(tmp_path):
    """The records that differ from the RDKit of Debian give the bits of RDKit 2025.03."""
    needs(EGFR)
    if not os.path.exists(os.path.join(RDKIT_JS_PACKAGE, "dist", "RDKit_minimal.js")):
        pytest.skip("the pinned npm @rdkit/rdkit is absent (scripts/setup.sh installs it)")
    if subprocess.run(["node", "--version"], capture_output=True).returncode != 0:
        pytest.skip("node is absent")
    smiles = {title: text for text, title in egfr_smiles() if title in KNOWN_DIFFERENCES}
    assert len(smiles) == len(KNOWN_DIFFERENCES)
    molecules, answers = tmp_path / "in.tsv", tmp_path / "out.tsv"
    molecules.write_text("".join("%s\t%s\n" % item for item in smiles.items()))
    subprocess.run(["node", RDKIT_JS_SCRIPT, RDKIT_JS_PACKAGE, str(molecules), str(answers)],
                   check=True, timeout=300)
    reference = {}
    for line in answers.read_text().splitlines():
        key, check, bits = line.split("\t")
        reference[key, check] = bits if key == "version" else [int(b) for b in bits.split(",") if b]
    assert reference["version", "version"] == "2025.03.4"
    ours = generators()
    for title, text in smiles.items():
        mol = folded(from_smiles(text))
        assert ours["AtomPair"][0].Fingerprint(mol).OnBits().tolist() == reference[title, "ap-sim"], title
        assert ours["TopologicalTorsions"][0].Fingerprint(mol).OnBits().tolist() == reference[title, "tt-sim"], title
