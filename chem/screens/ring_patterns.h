// Ring features of the screens: the cached ring SMARTS of 3 to 30 atoms, the rings of one
// size (any simple cycle, each atom set once), the listed-size test over ring systems, ring
// atoms with many ring bonds and the bridged or crowded topology test.

#ifndef QV_CHEM_SCREENS_RING_PATTERNS_H
#define QV_CHEM_SCREENS_RING_PATTERNS_H

#include <cstdint>
#include <vector>

#include "chem/model/atom_bond_set.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "chem/smiles/subsearch.h"

namespace QvChem {

class QvHasHvyDegree : public QvAtomPred {
 public:
  explicit QvHasHvyDegree(unsigned degree) : degree_(degree) {}
  bool operator()(const QvAtomBase& atom) const override { return atom.GetHvyDegree() == degree_; }
  QvHasHvyDegree* CreateCopy() const override { return new QvHasHvyDegree(*this); }

 private:
  unsigned degree_;
};

// Neither carbon nor hydrogen.
class QvIsHetero : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override {
    return !atom.IsCarbon() && !atom.IsHydrogen();
  }
  QvIsHetero* CreateCopy() const override { return new QvIsHetero(*this); }
};

// A ring atom with more than four heavy neighbours.
class QvHighDegreeRingAtom : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override {
    return atom.IsInRing() && atom.GetHvyDegree() > 4;
  }
  QvHighDegreeRingAtom* CreateCopy() const override { return new QvHighDegreeRingAtom(*this); }
};

// The shared search for a cycle of size atoms ("*1~*...~*~1", at most 4,096 matches); null
// outside 3 to 30. Matching keeps no state in the search, so threads share it.
const QvSubSearch* QvGetRingPattern(int size);

// One set per ring, atoms and bonds in ring order (bond k joins atom k and k + 1); the caller
// owns the iterator. Rings are perceived on the molecule (or its query graph).
QvSystem::QvIterBase<QvAtomBondSet>* QvGetRingsOfSize(const QvMolBase& mol, unsigned size);
std::vector<QvAtomBondSet> QvGetRingVectorOfSize(const QvMolBase& mol, unsigned size);
// The same rings without a copy, for counts of what they hold: those a screen target keeps
// for mol when there is one (in no particular order), otherwise storage filled with them.
const std::vector<QvAtomBondSet>& QvScreenRingsOfSize(const QvMolBase& mol, unsigned size,
                                                      std::vector<QvAtomBondSet>& storage);
// The rings QvScreenRingsOfSize keeps on mol's screen target, as atom indices in ring order
// (size a ring) and the index of the bond from each atom to the next, without making atom
// sets; false (nothing written) without a target or outside 3 to 30.
bool QvScreenRingIndicesOfSize(const QvMolBase& mol, unsigned size, std::vector<unsigned>& atoms,
                               std::vector<unsigned>& bonds);
unsigned QvCountRingsOfSize(const QvMolBase& mol, unsigned size);
// The minimum over the alternatives of a one-atom OR of recursive SMARTS.
unsigned QvCountQueryRingsOfSize(const QvQMolBase& query, unsigned size);
// Whether a ring of a listed size exists in a ring system large enough to hold it;
// ringSystemOf and systemCount come from QvDetermineRingSystems. False for an empty list.
bool QvHasRingOfListedSize(const QvMolBase& mol, unsigned systemCount,
                           const std::uint32_t* ringSystemOf, const std::vector<unsigned>& sizes);
// Ring atoms with more than two (three) ring bonds.
unsigned QvCountRingAtomsWith3RingBonds(const QvMolBase& mol);
unsigned QvCountRingAtomsWith4RingBonds(const QvMolBase& mol);
// A ring atom with more than four heavy neighbours, or one of six bridged bicyclic skeletons.
bool QvHasBridgedRingOrHighDegreeRingAtom(const QvMolBase& mol);

}  // namespace QvChem

#endif
