// The molecule screen creator's pattern and setter lists and its registration table. A list
// named ...Pattern holds the one general counted pattern of its group; ...CountPatterns hold
// count-only patterns of the remainder tests.

#ifndef QV_CHEM_SCREENS_MOLECULE_SCREEN_TABLE_H
#define QV_CHEM_SCREENS_MOLECULE_SCREEN_TABLE_H

#include <cstddef>

#include "chem/screens/screen_table.h"

namespace QvChem {

enum class QvMoleculeScreenList : std::uint16_t {
  FusedRingPatterns, RingFrameworkPatterns, FiveRingPattern, FiveRingPatterns,
  FiveRingCountPatterns, FiveAromaticRingPattern, FiveAromaticRingPatterns,
  FiveAromaticRingCountPatterns, FiveSaturatedRingPattern, FiveSaturatedRingPatterns,
  FiveSaturatedRingCountPatterns, SixRingPattern, SixRingPatterns, SixRingCountPatterns,
  SixAromaticRingPattern, SixAromaticRingPatterns, SixAromaticRingCountPatterns,
  SixSaturatedRingPattern, SixSaturatedRingPatterns, SixSaturatedRingCountPatterns,
  SixAliphaticRingPatterns, FiveOrthoPattern, FiveOrthoPatterns, FiveOrthoCountPatterns,
  FiveOrthoAtomPatterns, FiveMetaPattern, FiveMetaPatterns, FiveMetaCountPatterns,
  FiveMetaAtomPatterns, SixOrthoPattern, SixOrthoPatterns, SixOrthoCountPatterns,
  SixOrthoAtomPatterns, SixMetaPattern, SixMetaPatterns, SixMetaCountPatterns,
  SixMetaAtomPatterns, SixParaPattern, SixParaPatterns, SixParaCountPatterns,
  SixParaAtomPatterns, RingExoPatterns, CarbonPatterns, NitrogenPatterns, OxygenPatterns,
  SulfurPatterns, NitrogenOxygenPatterns, NitrogenSulfurPatterns, OxygenSulfurPatterns,
  PhosphorusOxygenPatterns, NitrogenOxygenSulfurPatterns, HalidePatterns, TertiaryPatterns,
  TertiaryCommonPatterns, TertiaryUncommonPatterns, QuaternaryPatterns, QuaternaryCommonPatterns,
  QuaternaryUncommonPatterns, EthaneCommonPatterns, EthaneUncommonPatterns, PropanePatterns,
  PropaneUncommonPatterns, ButanePatterns, Count,
};

enum class QvMoleculeScreenSetterList : std::uint16_t {
  BondSetters, ChargeSetters, HalideSetter, HalogenElementSetters, OtherElementSetters, Count,
};

// The rows of the 768 registrations; two of them stand for the rows shared with the MDL table
// (the fused-ring and ring-framework rows, the tertiary and quaternary rows).
extern const QvScreenTableRow kMoleculeScreenRows[];
extern const std::size_t kMoleculeScreenRowCount;

}  // namespace QvChem

#endif
