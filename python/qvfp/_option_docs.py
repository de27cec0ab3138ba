"""What each field of the generator option records means, in terms of the RDKit argument of
rdFingerprintGenerator it stands for, so users moving from RDKit find the field they need.
The native field accessors carry no text of their own."""

_MORGAN = "``rdFingerprintGenerator.GetMorganGenerator``"

_FIELD_DOCS = {
    "MorganOptions": {
        "radius": "Environments grow one bond per unit of radius (default 2): RDKit's "
                  "``radius=`` of %s." % _MORGAN,
        "num_bits": "Size of the folded fingerprints (default 2048): RDKit's ``fpSize=``.",
        "use_chirality": "Chirality in the atom invariants: RDKit's ``includeChirality=``.",
        "use_features": "Feature invariants (donor, acceptor, aromatic, halogen, basic, acidic) "
                        "instead of connectivity ones: RDKit's "
                        "``atomInvariantsGenerator=GetMorganFeatureAtomInvGen()``.",
        "use_bond_types": "Bond orders in the bond invariants (default True): RDKit's "
                          "``useBondTypes=`` of %s, which is "
                          "``GetMorganBondInvGen(useBondTypes=...)`` passed as "
                          "``bondInvariantsGenerator``." % _MORGAN,
        "only_nonzero_invariants": "Atoms whose invariant is zero start no environment: "
                                   "RDKit's ``onlyNonzeroInvariants=``.",
        "include_ring_membership": "Ring membership in the atom invariants (default True). "
                                   "``include_ring_membership=False`` is RDKit's "
                                   "``GetMorganAtomInvGen(includeRingMembership=False)`` passed "
                                   "as ``atomInvariantsGenerator``, not the "
                                   "``includeRingMembership`` keyword of %s in RDKit 2022.09."
                                   % _MORGAN,
        "include_redundant_environments": "Keep environments that cover the same bonds as a "
                                          "smaller one (default False): RDKit's "
                                          "``includeRedundantEnvironments=`` of newer releases; "
                                          "RDKit 2022.09 always leaves them out.",
        "count_simulation": "One bit per count bound instead of one per environment: RDKit's "
                            "``countSimulation=``.",
        "count_bounds": "The count bounds of count simulation, tested in this order (default "
                        "[1, 2, 4, 8]): RDKit's ``countBounds=``. A view of the record's own "
                        "list: appending changes the options.",
    },
    "AtomPairOptions": {
        "min_distance": "Shortest path between the two atoms of a pair, in bonds (default 1): "
                        "RDKit's ``minDistance=`` of "
                        "``rdFingerprintGenerator.GetAtomPairGenerator``.",
        "max_distance": "Longest path, in bonds, at most 30 (default 30): RDKit's "
                        "``maxDistance=``.",
        "num_bits": "Size of the folded fingerprints (default 2048): RDKit's ``fpSize=``.",
        "use_chirality": "Chirality in the atom codes: RDKit's ``includeChirality=``, as RDKit "
                         "2025.03 codes it (RDKit 2022.09 codes chirality differently).",
        "use_2d": "Topological distances (default True): RDKit's ``use2D=``. False asks for "
                  "3D distances, which this library does not provide.",
        "count_simulation": "One bit per count bound (default True): RDKit's "
                            "``countSimulation=``.",
        "count_bounds": "The count bounds of count simulation, tested in this order (default "
                        "[1, 2, 4, 8]): RDKit's ``countBounds=``.",
    },
    "TopologicalTorsionsOptions": {
        "torsion_atom_count": "Atoms in each path, 1 to 7, at most 5 with chirality (default "
                              "4): RDKit's ``torsionAtomCount=`` of "
                              "``rdFingerprintGenerator.GetTopologicalTorsionGenerator``.",
        "num_bits": "Size of the folded fingerprints (default 2048): RDKit's ``fpSize=``.",
        "use_chirality": "Chirality in the position codes: RDKit's ``includeChirality=``. With "
                         "it on the codes are not RDKit's: the chirality code stays above each "
                         "position code, where RDKit folds it into the code.",
        "count_simulation": "One bit per count bound (default True): RDKit's "
                            "``countSimulation=``.",
        "count_bounds": "The count bounds of count simulation, tested in this order (default "
                        "[1, 2, 4, 8]): RDKit's ``countBounds=``.",
    },
}


def document_fields(classes):
    """Gives the option fields of the named classes (those present) their docstrings."""
    for class_name, fields in _FIELD_DOCS.items():
        cls = classes.get(class_name)
        if cls is None:
            continue
        for field, doc in fields.items():
            accessor = cls.__dict__[field]
            setattr(cls, field, property(accessor.fget, accessor.fset, accessor.fdel, doc))
