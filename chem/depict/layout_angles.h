// Neighbour angles of the acyclic parts of a 2D layout: zig-zag chains, the fan of three
// substituents, straight sp and cumulated centres and the choice of which of four
// substituents are drawn opposite each other. Runs after the ring stages have set the
// angles of ring bonds; atoms are named by atom index.

#ifndef QV_CHEM_DEPICT_LAYOUT_ANGLES_H
#define QV_CHEM_DEPICT_LAYOUT_ANGLES_H

#include <cstdint>

#include "chem/depict/layout_graph.h"

namespace QvChem {

// A triple bond, two double bonds, or a hetero atom between two crowded neighbours.
bool QvIsLinearLayoutAtom(const QvLayout& layout, uint32_t atom);
// A bent chain atom of degree 2 between two neighbours of degree above 3.
bool QvIsCrowdedChainAtom(const QvLayout& layout, uint32_t atom);
// An atom of degree 4 or more crowded by neighbours of degree 4 or more.
bool QvIsCrowdedBranchAtom(const QvLayout& layout, uint32_t atom);

// The free angular range at an atom: start < end <= start + 2π.
struct QvAngleGap {
  float start;
  float end;
};

// The gap between the assigned angles among count slots that holds reference, or the
// largest one when reference is negative.
QvAngleGap QvFindAngleGap(unsigned count, const float* angles, float reference);

// Draws a zig-zag chain into atom, entered from the neighbour from, whose next chain bond
// turns by angle; stops at the first atom that already has an angle.
void QvPropagateChainAngles(QvLayout& layout, uint32_t atom, uint32_t from, float angle);

// Gives every slot that the ring stages left unset an angle.
void QvAssignNeighbourAngles(QvLayout& layout);

}  // namespace QvChem

#endif
