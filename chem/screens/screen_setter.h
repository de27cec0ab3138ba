// The screen setter base: one counted feature and its threshold bits, counted exactly on a
// molecule and as a guarantee on a query (what every matching molecule must hold). Also the
// shared pieces of every query count: the definite values of query atoms and bonds and the
// rule that carries a count through the recursive SMARTS of a one-atom query.

#ifndef QV_CHEM_SCREENS_SCREEN_SETTER_H
#define QV_CHEM_SCREENS_SCREEN_SETTER_H

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/screen_pattern.h"
#include "foundation/bit_vector.h"

namespace QvChem {

class QvScreenSetterBase {
 public:
  explicit QvScreenSetterBase(QvScreenBitThresholds thresholds)
      : thresholds_(std::move(thresholds)) {}
  QvScreenSetterBase(const QvScreenSetterBase&) = delete;
  QvScreenSetterBase& operator=(const QvScreenSetterBase&) = delete;
  virtual ~QvScreenSetterBase() = default;

  virtual unsigned CountInMolecule(const QvMolBase& mol) const = 0;
  // The number of occurrences every molecule matching the query is certain to hold.
  virtual unsigned CountInQuery(const QvQMolBase& query) const = 0;

  // Count once, then set each threshold's bit whose minimum the count reaches; the count.
  unsigned SetMoleculeBits(QvSystem::QvBitVector& screen, const QvMolBase& mol) const;
  unsigned SetQueryBits(QvSystem::QvBitVector& screen, const QvQMolBase& query) const;

  const QvScreenBitThresholds& GetThresholds() const { return thresholds_; }

 private:
  void SetBits(QvSystem::QvBitVector& screen, unsigned count) const;

  QvScreenBitThresholds thresholds_;
};

using QvScreenSetterList = std::vector<std::unique_ptr<QvScreenSetterBase>>;

class QvBondIsInChain : public QvBondPred {
 public:
  bool operator()(const QvBondBase& bond) const override { return !bond.IsInRing(); }
  QvBondIsInChain* CreateCopy() const override { return new QvBondIsInChain(*this); }
};

class QvHasFormalCharge : public QvAtomPred {
 public:
  explicit QvHasFormalCharge(int charge) : charge_(charge) {}
  bool operator()(const QvAtomBase& atom) const override {
    return atom.GetFormalCharge() == charge_;
  }
  QvHasFormalCharge* CreateCopy() const override { return new QvHasFormalCharge(*this); }

 private:
  int charge_;
};

class QvIsAromaticAtom : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override { return atom.IsAromatic(); }
  QvIsAromaticAtom* CreateCopy() const override { return new QvIsAromaticAtom(*this); }
};

class QvIsHalide : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override { return atom.IsHalogen(); }
  QvIsHalide* CreateCopy() const override { return new QvIsHalide(*this); }
};

// Membership in an element set (bit z = atomic number z); numbers past its end are absent.
// Read in place, as IsBitOn reads it: setters ask it of every atom.
inline bool QvElementSetHas(const QvSystem::QvBitVector& set, unsigned atomicNum) {
  return atomicNum < set.GetSize() && ((set.GetWords()[atomicNum / 32] >> (atomicNum % 32)) & 1u);
}

// Definite values of a query atom or bond: true with the value only when the expression
// fixes it for every atom or bond it matches.
bool QvQueryAtomElement(const QvQAtomBase& atom, int& atomicNum);
bool QvQueryAtomIsElement(const QvQAtomBase& atom, int atomicNum);
bool QvQueryAtomAromaticity(const QvQAtomBase& atom, bool& aromatic);
bool QvQueryAtomCharge(const QvQAtomBase& atom, int& charge);
// Whether every element the atom's expression allows lies in the set.
bool QvQueryAtomInElementSet(const QvQAtomBase& atom, const QvSystem::QvBitVector& set);
// The halogen demand of the halide count: as QvExprDemandsHalogen, but an expression with a
// recursive pattern demands a halogen only through a definite element of its own.
QvExprTriState QvQueryAtomDemandsHalogen(const QvExprBase* expr);
bool QvQueryBondOrder(const QvQBondBase& bond, int& order);
bool QvQueryBondAromaticity(const QvQBondBase& bond, bool& aromatic);
bool QvQueryBondRingMembership(const QvQBondBase& bond, bool& inRing);

// How a query count follows a one-atom query of recursive SMARTS.
enum class QvQueryRecursion {
  MinOrMaxAnd,  // minimum over OR alternatives, maximum over AND parts
  MinOr,        // minimum over OR alternatives; an AND of them is counted as written
};

// When the query is one atom of recursive SMARTS that the rule follows, result is the count
// carried over its patterns and the answer is true; false otherwise.
template <class Count>
bool QvCountOverRecursiveParts(const QvQMolBase& query, QvQueryRecursion rule, Count count,
                               unsigned& result) {
  if (query.NumAtoms() != 1) return false;
  std::vector<const QvQMolBase*> parts;
  if (QvGetRecursiveOrAlternatives(parts, query) != 0) {
    result = std::numeric_limits<unsigned>::max();
    for (const QvQMolBase* part : parts) result = std::min(result, count(*part));
    return true;
  }
  if (rule == QvQueryRecursion::MinOrMaxAnd && QvGetRecursiveAndParts(parts, query) != 0) {
    result = 0;
    for (const QvQMolBase* part : parts) result = std::max(result, count(*part));
    return true;
  }
  return false;
}

// Owned iterators of the counting walks.
template <class T>
using QvOwnedIter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// A molecule with a screen target is walked in the same atom order from the target's table,
// without an iterator.
template <class F>
void QvForEachAtom(const QvMolBase& mol, F f) {
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    for (unsigned idx : target->GetAtomOrder()) f(*target->GetAtom(idx));
    return;
  }
  for (QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next())
    f(*atom->Target());
}
template <class F>
void QvForEachBond(const QvMolBase& mol, F f) {
  for (QvOwnedIter<QvBondBase> bond(mol.GetBonds()); bond->IsValid(); bond->Next())
    f(*bond->Target());
}
template <class F>
void QvForEachQueryAtom(const QvQMolBase& query, F f) {
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next())
    f(*atom->Target());
}
template <class F>
void QvForEachQueryBond(const QvQMolBase& query, F f) {
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next())
    f(*bond->Target());
}

}  // namespace QvChem

#endif
