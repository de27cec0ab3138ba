// The bit-order tables of the three screen types (molecule, MDL, SMARTS). Entry n is the bit
// that the n-th distinct feature description of the type's creator receives.

#ifndef QV_CHEM_SCREENS_BIT_ORDER_TABLES_H
#define QV_CHEM_SCREENS_BIT_ORDER_TABLES_H

#include <cstdint>

namespace QvChem {

extern const std::int32_t kMoleculeScreenBitOrder[768];
extern const std::int32_t kMDLScreenBitOrder[896];
extern const std::int32_t kSMARTSScreenBitOrder[896];

}  // namespace QvChem

#endif
