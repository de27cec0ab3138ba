// Hydrogens in both of their forms, implicit counts on heavy atoms and explicit hydrogen
// atoms: the default implicit-count model, conversion either way (keeping the hydrogens that
// carry stereo or isotopes when asked), and the small hydrogen tests of search and writing.

#ifndef QV_CHEM_PERCEPTION_HYDROGENS_H
#define QV_CHEM_PERCEPTION_HYDROGENS_H

namespace QvChem {

struct QvBondGraph;

class QvAtomBase;
class QvMolBase;

// The implicit count the built-in model gives an atom from its explicit valence and degree
// (the formal charge is not read): 0 when the atom already has an explicit hydrogen.
unsigned QvDefaultImplicitHCount(const QvAtomBase& atom);

// Sets every atom's implicit count from the default model; true when one changed.
bool QvAssignImplicitHydrogens(QvMolBase& mol);
// The same over a snapshot the caller has already taken of mol, unchanged since.
bool QvAssignImplicitHydrogens(QvMolBase& mol, const QvBondGraph& graph);

// Makes the atom's implicit hydrogens explicit atoms, bonded singly and placed on the atom's
// own coordinates, and sets its implicit count to 0. Always true.
bool QvAddExplicitHydrogensToAtom(QvMolBase& mol, QvAtomBase& atom);

// The same for every atom (only hetero atoms with heteroOnly). With place3D on a molecule of
// dimension 3 the new hydrogens are then placed (QvPlaceHydrogens3D) and its result is the
// answer; otherwise true.
bool QvAddExplicitHydrogens(QvMolBase& mol, bool heteroOnly, bool place3D);

// Folds explicit hydrogens into their neighbours' implicit counts, keeping polar hydrogens,
// hydrogens that tell stereo apart, or isotope-labelled hydrogens when asked. Tetrahedral
// stereo of a centre that loses a hydrogen is carried over to the implicit hydrogen. True when
// a hydrogen was deleted; false for an empty molecule.
bool QvSuppressHydrogens(QvMolBase& mol, bool retainPolar, bool retainStereo,
                         bool retainIsotopes);

// Counts the atom's hydrogens by isotope: explicit neighbours of mass 0 and the implicit count
// are unlabelled, 1 to 3 protium, deuterium and tritium; other masses are not counted. True
// when a labelled hydrogen or an explicit unlabelled one was seen.
bool QvCountHydrogenIsotopes(const QvAtomBase& atom, unsigned& unlabelled, unsigned& protium,
                             unsigned& deuterium, unsigned& tritium);

// True for a stereo atom whose hydrogens are told apart by isotope: no kind twice, some kind
// present.
bool QvHasDistinctHydrogenIsotopes(const QvAtomBase& atom);

// True when an explicit hydrogen of the atom is needed for the cis/trans stereo of a double
// bond at it: the atom or its double-bond partner has distinct hydrogen isotopes.
bool QvHasBondStereoHydrogen(const QvAtomBase& atom);

bool QvHasExplicitHydrogens(const QvMolBase& mol);
bool QvHasImplicitHydrogens(const QvMolBase& mol);

}  // namespace QvChem

#endif
