"""The counted-key descriptor rows of one molecule ("morgan", "atom_pair",
"topological_torsions") against RDKit 2022.09's raw sparse count fingerprints on the NCI set."""

import _qvfp
import qvfp  # noqa: F401  (registers the classes, so rows die through their destroy functions)

# Line of first_5K.smi: why, and the rows it differs in (the fingerprint checks list the same).
KNOWN_DIFFERENCES = {
    # A copper complex whose [O+] furans RDKit calls aromatic and our aromaticity model does not.
    3888: {"morgan", "atom_pair", "topological_torsions"},
    # The radical [S](=O)=O: RDKit calls the sulfur sp2, our hybridization rules sp3.
    375: {"atom_pair", "topological_torsions"},
    # Perchloric acid, which RDKit's reader rewrites as [Cl+3] with three [O-]: other charges
    # and hydrogen counts in the atom codes; no torsion path of four atoms sees them.
    872: {"atom_pair"},
}


def _pair_keys(fp):
    return {"%d_%d_%d" % ((code >> 5) & 511, code & 31, code >> 14): count
            for code, count in fp.GetNonzeroElements().items()}


def _torsion_keys(fp):
    return {"_".join(str((code >> (9 * i)) & 511) for i in range(4)): count
            for code, count in fp.GetNonzeroElements().items()}


def _row(row, column, string_keys):
    assert _qvfp.DescriptorSchema_Definition(_qvfp._NativeDescriptorSet_Schema(row), 0) is not None
    assert _qvfp._NativeDescriptorSet_Has(row, column)
    keys = (_qvfp._NativeDescriptorSet_StringKeys if string_keys else _qvfp._NativeDescriptorSet_IntegerKeys)(row)
    return dict(zip(keys, _qvfp._NativeDescriptorSet_Counts(row)))


def test_rows_equal_rdkit_raw_counts(nci_pairs):
    from rdkit.Chem import rdFingerprintGenerator as gen
    morgan = gen.GetMorganGenerator(radius=2)
    pair = gen.GetAtomPairGenerator(minDistance=1, maxDistance=30, includeChirality=False, use2D=True)
    torsion = gen.GetTopologicalTorsionGenerator(includeChirality=False, torsionAtomCount=4)
    checks = [  # column, our function and options, string keys, RDKit's reading
        ("morgan", _qvfp.MakeMorganDescriptors, _qvfp.new_MorganOptions(), False,
         lambda m: morgan.GetSparseCountFingerprint(m).GetNonzeroElements()),
        ("atom_pair", _qvfp.MakeAtomPairDescriptors, _qvfp.new_AtomPairOptions(), True,
         lambda m: _pair_keys(pair.GetSparseCountFingerprint(m))),
        ("topological_torsions", _qvfp.MakeTopologicalTorsionsDescriptors,
         _qvfp.new_TopologicalTorsionsOptions(), True,
         lambda m: _torsion_keys(torsion.GetSparseCountFingerprint(m))),
    ]
    differing = {}
    for column, make, options, string_keys, theirs in checks:
        differing[column] = {number for number, mol, reference in nci_pairs
                             if _row(make(mol, options), column, string_keys) != theirs(reference)}
    assert len(nci_pairs) > 4900
    expected = {column: {n for n, columns in KNOWN_DIFFERENCES.items() if column in columns}
                for column, *_ in checks}
    assert differing == expected  # a known difference that stops differing must leave the list
