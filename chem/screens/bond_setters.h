// Bond setters: triple bonds, non-aromatic and chain bonds of an order between two elements,
// and atoms of an element (or element set) carrying at least N bonds of an order; with the
// free counts the creators' feature code calls directly, molecule and query side.

#ifndef QV_CHEM_SCREENS_BOND_SETTERS_H
#define QV_CHEM_SCREENS_BOND_SETTERS_H

#include "chem/screens/screen_setter.h"

namespace QvChem {

unsigned QvCountTripleBonds(const QvMolBase& mol);
unsigned QvCountQueryTripleBonds(const QvQMolBase& query);
// Atoms of the element with at least minimum bonds of the order.
unsigned QvCountElementWithBondOrder(const QvMolBase& mol, int element, int order,
                                     unsigned minimum);
unsigned QvCountQueryElementWithBondOrder(const QvQMolBase& query, int element, int order,
                                          unsigned minimum);
unsigned QvCountElementSetWithBondOrder(const QvMolBase& mol, const QvSystem::QvBitVector& set,
                                        int order, unsigned minimum);
unsigned QvCountQueryElementSetWithBondOrder(const QvQMolBase& query,
                                             const QvSystem::QvBitVector& set, int order,
                                             unsigned minimum);
// The atom's query bonds of definite order equal to order.
unsigned QvCountQueryAtomBondsOfOrder(const QvQAtomBase& atom, int order);
// Atoms of the element with at least minimumH hydrogens and a bond of the order.
unsigned QvCountElementWithHAndBondOrder(const QvMolBase& mol, int element, int order,
                                         unsigned minimumH);
unsigned QvCountQueryElementWithHAndBondOrder(const QvQMolBase& query, int element, int order,
                                              unsigned minimumH);
// Order 0 and elements 0 mean any.
unsigned QvCountAliphaticBonds(const QvMolBase& mol, int order, int first, int second);
unsigned QvCountQueryAliphaticBonds(const QvQMolBase& query, int order, int first, int second);
unsigned QvCountChainBonds(const QvMolBase& mol, int order, int first, int second);
unsigned QvCountQueryChainBonds(const QvQMolBase& query, int order, int first, int second);
// Whether the bond joins the two elements, in either direction; 0 is any element.
bool QvBondJoinsElements(const QvBondBase& bond, int first, int second);
// The same with the ends' definite elements; an end without one matches only 0.
bool QvQueryBondJoinsElements(const QvQBondBase& bond, int first, int second);

class QvScreenBondOrderElementSetter : public QvScreenSetterBase {
 public:
  QvScreenBondOrderElementSetter(int element, int order, unsigned minimum,
                                 QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)),
        element_(element), order_(order), minimum_(minimum) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  int element_;
  int order_;
  unsigned minimum_;
};

class QvScreenBondOrderElementSetSetter : public QvScreenSetterBase {
 public:
  QvScreenBondOrderElementSetSetter(QvSystem::QvBitVector set, int order, unsigned minimum,
                                    QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)),
        set_(std::move(set)), order_(order), minimum_(minimum) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  QvSystem::QvBitVector set_;
  int order_;
  unsigned minimum_;
};

class QvScreenTripleBondSetter : public QvScreenSetterBase {
 public:
  explicit QvScreenTripleBondSetter(QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;
};

class QvScreenAliphaticBondSetter : public QvScreenSetterBase {
 public:
  QvScreenAliphaticBondSetter(int order, int first, int second,
                              QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), order_(order), first_(first),
        second_(second) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  int order_;
  int first_;
  int second_;
};

class QvScreenChainBondSetter : public QvScreenSetterBase {
 public:
  QvScreenChainBondSetter(int order, int first, int second, QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), order_(order), first_(first),
        second_(second) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  int order_;
  int first_;
  int second_;
};

}  // namespace QvChem

#endif
