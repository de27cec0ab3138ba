#include "chem/depict/ring_system_layout.h"

namespace QvChem {

// The library carries no ring-system templates: every ring system is left to the polygons,
// and the start atom and direction stay as given.
void QvLayoutRingSystems(QvLayout&, uint32_t&, float&, float&, bool, bool& failed) {
  failed = false;
}

}  // namespace QvChem
