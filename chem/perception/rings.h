// Ring perception: ring flags of atoms and bonds from one bridge-finding search, and the
// numbering of ring systems, aromatic ring systems and connected components into caller
// arrays indexed by atom index.

#ifndef QV_CHEM_PERCEPTION_RINGS_H
#define QV_CHEM_PERCEPTION_RINGS_H

#include <cstdint>

#include "chem/model/mol_base.h"

namespace QvChem {

struct QvBondGraph;
struct QvRingFlagsAtFill;

// Marks every atom and bond as ring or chain: a bond is a ring bond exactly when it is not
// a bridge, an atom is a ring atom when one of its bonds is. Does nothing while
// QvPerceived::Rings is set, and sets it before searching.
void QvPerceiveRings(QvMolBase& mol);
// The same search over a snapshot the caller has already taken of mol, unchanged since.
void QvPerceiveRings(QvMolBase& mol, const QvBondGraph& graph);
// The same where no ring flag was set since the snapshot recorded them as flagsAtFill (which
// may be null): only the atoms and bonds whose flag changes are then visited.
void QvPerceiveRings(QvMolBase& mol, const QvBondGraph& graph,
                     const QvRingFlagsAtFill* flagsAtFill);

// The numbering operations read the flags as they stand. parts must hold GetMaxAtomIdx
// entries; each is first set to 0, numbers start at 1. The result is the count of parts.

// Maximal sets of ring atoms joined by ring bonds; chain atoms get 0.
unsigned QvDetermineRingSystems(const QvMolBase& mol, uint32_t* parts);
// The same over atoms and bonds that are both ring and aromatic.
unsigned QvDetermineAromaticRingSystems(const QvMolBase& mol, uint32_t* parts);
// Connected components over all bonds; every live atom gets a number.
unsigned QvDetermineComponents(const QvMolBase& mol, uint32_t* parts);
// The same over a snapshot of the molecule; parts holds the snapshot's atomIdxCount entries.
unsigned QvDetermineComponents(const QvBondGraph& graph, uint32_t* parts);

}  // namespace QvChem

#endif
