// Adjacency, degree, hydrogen and valence setters: bonds between two element sets, atoms of
// an element (or element set) by connection count, explicit degree, hydrogen count or heavy
// valence, and the minimum-hydrogen counts the creators' feature code calls directly.

#ifndef QV_CHEM_SCREENS_VALENCE_SETTERS_H
#define QV_CHEM_SCREENS_VALENCE_SETTERS_H

#include <type_traits>  // the value type of the quantity setters

#include "chem/screens/screen_setter.h"

namespace QvChem {

// Neighbour pairs (X in first, Y in second) with X's index at least Y's: each bond once when
// the sets are the same.
unsigned QvCountAdjacentElementBonds(const QvMolBase& mol, const QvSystem::QvBitVector& first,
                                     const QvSystem::QvBitVector& second);
unsigned QvCountQueryAdjacentElementBonds(const QvQMolBase& query,
                                          const QvSystem::QvBitVector& first,
                                          const QvSystem::QvBitVector& second);
// Connection count (SMARTS X).
unsigned QvCountElementWithDegree(const QvMolBase& mol, int element, int count);
unsigned QvCountQueryElementWithDegree(const QvQMolBase& query, int element, int count);
// Explicit degree (SMARTS D).
unsigned QvCountElementWithExplicitDegree(const QvMolBase& mol, int element, int degree);
unsigned QvCountQueryElementWithExplicitDegree(const QvQMolBase& query, int element, int degree);
// Total hydrogen count (SMARTS H).
unsigned QvCountElementWithHCount(const QvMolBase& mol, int element, int count);
unsigned QvCountQueryElementWithHCount(const QvQMolBase& query, int element, int count);
// On a query the heavy valence is the sum of the definite bond orders, 1 for a bond whose
// order is open.
unsigned QvCountElementWithMinHvyValence(const QvMolBase& mol, int element, unsigned minimum);
unsigned QvCountQueryElementWithMinHvyValence(const QvQMolBase& query, int element,
                                              unsigned minimum);
unsigned QvCountElementSetWithMinHvyValence(const QvMolBase& mol, const QvSystem::QvBitVector& set,
                                            unsigned minimum);
unsigned QvCountQueryElementSetWithMinHvyValence(const QvQMolBase& query,
                                                 const QvSystem::QvBitVector& set,
                                                 unsigned minimum);
// A query atom with a neighbour-element term never counts here.
unsigned QvCountElementWithMinHCount(const QvMolBase& mol, int element, unsigned minimum);
unsigned QvCountQueryElementWithMinHCount(const QvQMolBase& query, int element, unsigned minimum);
unsigned QvCountRingElementWithMinHCount(const QvMolBase& mol, int element, unsigned minimum);
unsigned QvCountQueryRingElementWithMinHCount(const QvQMolBase& query, int element,
                                              unsigned minimum);

class QvScreenAdjacentElementSetter : public QvScreenSetterBase {
 public:
  QvScreenAdjacentElementSetter(QvSystem::QvBitVector first, QvSystem::QvBitVector second,
                                QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)),
        first_(std::move(first)),
        second_(std::move(second)) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  QvSystem::QvBitVector first_;
  QvSystem::QvBitVector second_;
};

// The setters of one element and one atom quantity: Kind picks the counts.
enum class QvElementQuantity { Connections, ExplicitDegree, HCount, MinHvyValence };

template <QvElementQuantity Kind>
class QvScreenElementQuantitySetter : public QvScreenSetterBase {
 public:
  using Value = std::conditional_t<Kind == QvElementQuantity::MinHvyValence, unsigned, int>;
  QvScreenElementQuantitySetter(int element, Value value, QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), element_(element), value_(value) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  int element_;
  Value value_;
};

using QvScreenConnectionElementSetter =
    QvScreenElementQuantitySetter<QvElementQuantity::Connections>;
using QvScreenDegreeElementSetter =
    QvScreenElementQuantitySetter<QvElementQuantity::ExplicitDegree>;
using QvScreenHCountElementSetter = QvScreenElementQuantitySetter<QvElementQuantity::HCount>;
using QvScreenMinHvyValenceElementSetter =
    QvScreenElementQuantitySetter<QvElementQuantity::MinHvyValence>;

class QvScreenMinHvyValenceElementSetSetter : public QvScreenSetterBase {
 public:
  QvScreenMinHvyValenceElementSetSetter(QvSystem::QvBitVector set, unsigned minimum,
                                        QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), set_(std::move(set)), minimum_(minimum) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  QvSystem::QvBitVector set_;
  unsigned minimum_;
};

extern template class QvScreenElementQuantitySetter<QvElementQuantity::Connections>;
extern template class QvScreenElementQuantitySetter<QvElementQuantity::ExplicitDegree>;
extern template class QvScreenElementQuantitySetter<QvElementQuantity::HCount>;
extern template class QvScreenElementQuantitySetter<QvElementQuantity::MinHvyValence>;

}  // namespace QvChem

#endif
