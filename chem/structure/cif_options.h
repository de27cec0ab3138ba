// The mmCIF writer options: seven switches that let the writers regenerate groups of CIF
// categories from the molecule instead of keeping those stored with it.

#ifndef QV_CHEM_STRUCTURE_CIF_OPTIONS_H
#define QV_CHEM_STRUCTURE_CIF_OPTIONS_H

#include "records/options.h"

namespace QvChem {

class QvCIFOptions : public QvSystem::QvOptions {
 public:
  // Parameter slots; users address the switches by slot.
  enum Slot : unsigned {
    PerceiveEntity = 0,
    PerceiveChemComp = 1,
    PerceiveCell = 2,
    PerceiveSymmetry = 3,
    PerceiveStruct = 4,
    PerceiveExperiment = 5,
    PerceiveOther = 6,
    NumSlots = 7,
  };

  // "MMCIF Writer Options", every switch off.
  QvCIFOptions();
  QvCIFOptions(const QvCIFOptions& other) = default;
  ~QvCIFOptions() override;
  QvCIFOptions* CreateCopy() const override;

  // The switch's value, else its default.
  bool Get(unsigned slot) const;
  bool Set(unsigned slot, bool value);
};

}  // namespace QvChem

#endif
