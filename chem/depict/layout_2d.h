// 2D depiction coordinates: every atom of a molecule gets a position (z = 0) from neighbour
// angles, ring polygons and zig-zag chains, followed by a search that removes overlaps.
// Disconnected pieces lie side by side, each centred on y = 0; the pieces of a reaction
// are set further apart where the reaction role changes.

#ifndef QV_CHEM_DEPICT_LAYOUT_2D_H
#define QV_CHEM_DEPICT_LAYOUT_2D_H

#include <cstdint>

#include "chem/depict/layout_graph.h"
#include "chem/model/mol_base.h"

namespace QvChem {

constexpr uint32_t kNoLayoutVia = 0xffffffffu;

// Lays out the whole molecule and sets its dimension to 2. useTemplates allows the
// macrocycle layout of ring systems; false only when that layout was asked for and failed,
// leaving the failing piece and the pieces after it as they were and the dimension unset.
// A molecule without atoms is left alone and gives true.
bool QvGenerate2DCoords(QvMolBase& mol, bool useTemplates);
bool QvLayoutComponents(QvMolBase& mol, bool useTemplates);

// Lays out a molecule that is one connected piece (atoms not joined to its first atom stay
// at the origin).
bool QvLayoutConnected(QvMolBase& mol, bool useTemplates);

// Length factors and the flippable and stretchable flags of every bond.
void QvSetLayoutBondProperties(QvLayout& layout);

// Labels the fragments reached from atom (entered through bond via, or kNoLayoutVia):
// ring-bonded atoms share a label, every chain atom gets the next free one. Returns the
// next free label.
uint32_t QvLabelLayoutFragments(QvLayout& layout, uint32_t atom, uint32_t via, uint32_t label,
                                uint32_t next);

// Writes the records' positions into the molecule.
void QvStoreLayoutCoords(QvLayout& layout);

}  // namespace QvChem

#endif
