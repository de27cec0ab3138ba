// Constant tables shared by the SMARTS screen creator's constructor and its feature code:
// the short paths and atom environments behind the named bits of slots 143 to 180.

#ifndef QV_CHEM_SCREENS_SMARTS_SCREEN_TABLES_H
#define QV_CHEM_SCREENS_SMARTS_SCREEN_TABLES_H

#include <initializer_list>

namespace QvChem {

// A path is e0, o1, e1, ...; an environment is the centre element, then (order, element)
// pairs for distinct neighbours. Order 0 is any bond.
struct QvSMARTSScreenShape {
  const char* description;
  bool environment;
  bool ringOnly;
  std::initializer_list<int> spec;
};

// Named slots 143-155, 156-168, 169-170 and 171-180, in slot order.
extern const QvSMARTSScreenShape kSMARTSScreenNitrogenShapes[13];
extern const QvSMARTSScreenShape kSMARTSScreenOxygenShapes[13];
extern const QvSMARTSScreenShape kSMARTSScreenSulfurShapes[2];
extern const QvSMARTSScreenShape kSMARTSScreenNitrogenOxygenShapes[10];

}  // namespace QvChem

#endif
