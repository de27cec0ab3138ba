// The stage of a 2D layout that gives whole ring systems their shape from a template source
// (the macrocycle layout, a ring dictionary, built-in ring templates) and picks the atom and
// direction the embedding starts from. Ring systems it leaves alone are drawn as polygons.

#ifndef QV_CHEM_DEPICT_RING_SYSTEM_LAYOUT_H
#define QV_CHEM_DEPICT_RING_SYSTEM_LAYOUT_H

#include <cstdint>

#include "chem/depict/layout_graph.h"

namespace QvChem {

// Sets the ring angles, bond lengths and placed marks of the ring systems a source lays
// out, and may move the start atom and its direction (ux, uy); failed is raised when the
// macrocycle layout, allowed by useTemplates, was tried and failed.
void QvLayoutRingSystems(QvLayout& layout, uint32_t& start, float& ux, float& uy,
                         bool useTemplates, bool& failed);

}  // namespace QvChem

#endif
