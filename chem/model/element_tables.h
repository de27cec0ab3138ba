// The constant element and isotope tables behind the look-ups of element_data.h.
// Only those look-ups read them; other code asks through element_data.h.

#ifndef QV_CHEM_MODEL_ELEMENT_TABLES_H
#define QV_CHEM_MODEL_ELEMENT_TABLES_H

#include <cstdint>

namespace QvChem {

struct QvElementRow {
  const char* symbol;     // empty for row 0, which stands for no element
  unsigned defaultMass;   // mass number taken when an atom has no isotope; 0 when none
  double averageWeight;   // standard atomic weight in u; a whole number when there is none
  double covalentRadius;  // angstroms; 0.0 when none is given
};

struct QvIsotopeRow {
  uint32_t atomicNum;  // 0 is the neutron
  uint32_t massNum;
  double exactMass;    // u
};

inline constexpr unsigned kQvElementCount = 119;  // atomic numbers 0 to 118
inline constexpr unsigned kQvIsotopeCount = 2931;

// Indexed by atomic number.
extern const QvElementRow kQvElementTable[kQvElementCount];
// Sorted by mass number, then atomic number, with no two rows alike.
extern const QvIsotopeRow kQvIsotopeTable[kQvIsotopeCount];

}  // namespace QvChem

#endif
