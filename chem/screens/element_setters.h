// Charge and element setters: atoms by formal charge, element, element set, aromaticity,
// ring membership and halogen type, with their free counts, molecule and query side.

#ifndef QV_CHEM_SCREENS_ELEMENT_SETTERS_H
#define QV_CHEM_SCREENS_ELEMENT_SETTERS_H

#include "chem/screens/screen_setter.h"

namespace QvChem {

// Element 0 means any element here only.
unsigned QvCountChargedElement(const QvMolBase& mol, int charge, int element);
unsigned QvCountQueryChargedElement(const QvQMolBase& query, int charge, int element);
unsigned QvCountChargedAtoms(const QvMolBase& mol);
unsigned QvCountQueryChargedAtoms(const QvQMolBase& query);
unsigned QvCountElement(const QvMolBase& mol, int element);
unsigned QvCountQueryElement(const QvQMolBase& query, int element);
unsigned QvCountElementSet(const QvMolBase& mol, const QvSystem::QvBitVector& set);
unsigned QvCountQueryElementSet(const QvQMolBase& query, const QvSystem::QvBitVector& set);
unsigned QvCountAromaticElement(const QvMolBase& mol, int element);
unsigned QvCountAliphaticElement(const QvMolBase& mol, int element);
unsigned QvCountRingElement(const QvMolBase& mol, int element);
// Query atoms of the element whose aromaticity is definite and equals the flag.
unsigned QvCountQueryElementWithAromaticity(const QvQMolBase& query, int element, bool aromatic);
unsigned QvCountQueryAromaticElement(const QvQMolBase& query, int element);
unsigned QvCountQueryAliphaticElement(const QvQMolBase& query, int element);
// Reads the query atoms' own ring flags, not their expressions.
unsigned QvCountQueryRingElement(const QvQMolBase& query, int element);
unsigned QvCountHalides(const QvMolBase& mol);
using QvExprTest = QvExprTriState (*)(const QvExprBase*);
// Counts the atoms whose expression the test finds true; the first recursive atom's pattern
// replaces the count so far.
unsigned QvCountQueryHalides(const QvQMolBase& query, QvExprTest test);

class QvScreenChargeSetter : public QvScreenSetterBase {
 public:
  QvScreenChargeSetter(int charge, int element, QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), charge_(charge), element_(element) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  int charge_;
  int element_;
};

class QvScreenAnyChargeSetter : public QvScreenSetterBase {
 public:
  explicit QvScreenAnyChargeSetter(QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;
};

// The setters of one element: Kind picks the molecule and query counts.
enum class QvElementCountKind { Any, Aromatic, Aliphatic, Ring };

template <QvElementCountKind Kind>
class QvScreenElementSetterT : public QvScreenSetterBase {
 public:
  QvScreenElementSetterT(int element, QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), element_(element) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  int element_;
};

using QvScreenElementSetter = QvScreenElementSetterT<QvElementCountKind::Any>;
using QvScreenAromaticElementSetter = QvScreenElementSetterT<QvElementCountKind::Aromatic>;
using QvScreenAliphaticElementSetter = QvScreenElementSetterT<QvElementCountKind::Aliphatic>;
using QvScreenRingElementSetter = QvScreenElementSetterT<QvElementCountKind::Ring>;

class QvScreenElementSetSetter : public QvScreenSetterBase {
 public:
  QvScreenElementSetSetter(QvSystem::QvBitVector set, QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), set_(std::move(set)) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  QvSystem::QvBitVector set_;
};

class QvScreenHalideSetter : public QvScreenSetterBase {
 public:
  explicit QvScreenHalideSetter(QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;
};

extern template class QvScreenElementSetterT<QvElementCountKind::Any>;
extern template class QvScreenElementSetterT<QvElementCountKind::Aromatic>;
extern template class QvScreenElementSetterT<QvElementCountKind::Aliphatic>;
extern template class QvScreenElementSetterT<QvElementCountKind::Ring>;

}  // namespace QvChem

#endif
