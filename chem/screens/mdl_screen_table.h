// The MDL screen creator's pattern and setter lists and its registration table: 413 named
// slots, 26 pattern lists and 30 setters making 893 registrations. ...CountPatterns,
// ...CommonPatterns and ...UncommonPatterns hold count-only patterns of the remainder tests.

#ifndef QV_CHEM_SCREENS_MDL_SCREEN_TABLE_H
#define QV_CHEM_SCREENS_MDL_SCREEN_TABLE_H

#include <cstddef>

#include "chem/screens/screen_table.h"

namespace QvChem {

enum class QvMDLScreenList : std::uint16_t {
  FusedRingPatterns, RingFrameworkPatterns, ThreeRingCountPatterns, FourRingCountPatterns,
  FiveRingCountPatterns, SixRingCountPatterns, RingSubstituentPatterns, CarbonPatterns,
  NitrogenPatterns, OxygenPatterns, SulfurPatterns, NitrogenOxygenPatterns,
  NitrogenSulfurPatterns, OxygenSulfurPatterns, PhosphorusOxygenPatterns,
  NitrogenOxygenSulfurPatterns, HalidePatterns, TertiaryPatterns, TertiaryCommonPatterns,
  TertiaryUncommonPatterns, QuaternaryPatterns, QuaternaryCommonPatterns,
  QuaternaryUncommonPatterns, PathCommonPatterns, PathUncommonPatterns, Count,
};

enum class QvMDLScreenSetterList : std::uint16_t {
  HalideSetter, HalogenElementSetters, OtherElementSetters, NitrogenOxygenSetter,
  NitrogenOxygenSetters, OxygenSulfurSetter, OxygenSulfurSetters, NitrogenOxygenSulfurSetter,
  NitrogenOxygenSulfurSetters, Count,
};

inline constexpr unsigned kMDLScreenNamedSlotCount = 413;

extern const QvScreenTableRow kMDLScreenRows[];
extern const std::size_t kMDLScreenRowCount;

}  // namespace QvChem

#endif
