// What the SMILES parser's finishing steps use besides the parser itself: the organic-subset
// hydrogen table and the per-double-bond record that turns "/" and "\" marks into cis/trans.

#ifndef QV_CHEM_SMILES_SMILES_FINISH_H
#define QV_CHEM_SMILES_SMILES_FINISH_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/smiles/smiles_parser.h"  // QvClosureDirectionMap

namespace QvChem {

// Implicit hydrogens of an organic-subset atom: twiceValence is the sum over its bonds of 3
// for an aromatic bond type and twice the type otherwise.
unsigned QvSmilesImplicitHCount(unsigned atomicNum, bool aromatic, unsigned twiceValence,
                                unsigned explicitDegree);

// The neighbours of both atoms of one double bond with the direction of each neighbour
// bond, read from the double-bond atom towards the neighbour. Direction 0 means none was
// written, 10 none at an attachment closure, -1 and +1 are "/" and "\".
struct QvBondStereoSides {
  struct Entry {
    QvBondBase* bond;
    QvAtomBase* atom;
    int direction;
  };

  QvBondBase* bond = nullptr;
  std::vector<Entry> sides[2];  // begin atom first, then end atom
  // A side with more than two neighbours never decides anything, so it is not walked:
  // a hub atom with thousands of double bonds stays linear.
  bool crowded[2] = {false, false};

  // directions is indexed by bond index; false for a null bond.
  bool Collect(QvBondBase* doubleBond, const int* directions);
  // Takes the direction written at each end of attachment-closure bonds; true when some
  // entry was replaced.
  bool ApplyClosureDirections(const QvClosureDirectionMap& closures);
  // 0 when undecided, else Cis or Trans for (first entry of side 0, first entry of side 1);
  // conflict is set when one atom has both neighbours marked on the same side.
  unsigned Decide(bool& conflict);
  // Both sides have one or two neighbours, so Decide looks at the bond.
  bool IsDecidable() const;
};

}  // namespace QvChem

#endif
