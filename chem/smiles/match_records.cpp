/*
 * Stores one embedding as two heap vectors of pairs and gives it out through iterators over the
 * pairs or over one side of them. A vector may be null, which counts and iterators treat like an
 * empty one. Copies duplicate the pairs and the roles but refer to the same atoms and bonds.
 */
#include "chem/smiles/match_records.h"

#include <memory>

#include "foundation/composite_iterators.h"  // QvDerefPtrIter
#include "foundation/container_iterators.h"  // QvVectorIter
#include "foundation/empty_iterator.h"

namespace QvChem {

namespace {

template <class T>
QvSystem::QvIterBase<QvMatchPair<T>>* PairIter(const std::vector<QvMatchPair<T>>* pairs) {
  if (!pairs) return new QvSystem::QvEmptyIter<QvMatchPair<T>>;
  return new QvSystem::QvVectorIter<QvMatchPair<T>>(pairs);
}

template <class F, class T>
QvSystem::QvIterBase<T>* SideIter(QvSystem::QvIterBase<QvMatchPair<T>>* pairs) {
  return new QvSystem::QvDerefPtrIter<F>(F(), pairs);
}

template <class T>
std::vector<QvMatchPair<T>>* CopyPairs(QvSystem::QvIterBase<QvMatchPair<T>>* walk,
                                       unsigned count) {
  // Takes over the iterator, so it is freed on the early return as well.
  std::unique_ptr<QvSystem::QvIterBase<QvMatchPair<T>>> owned(walk);
  // An empty vector is copied as null; callers see no difference, as both give a count of 0.
  if (count == 0) return nullptr;
  auto copy = std::make_unique<std::vector<QvMatchPair<T>>>();
  copy->reserve(count);
  for (; owned->IsValid(); owned->Next()) copy->push_back(*owned->Target());
  return copy.release();
}

}  // namespace

// The vectors become the match's own only once construction succeeds. If the allocation here
// throws, they still belong to the caller.
QvMatch::QvMatch(QvAtomPairs* atoms, QvBondPairs* bonds) : pairs_(new PairStorage) {
  pairs_->atoms = atoms;
  pairs_->bonds = bonds;
}

QvMatch::~QvMatch() {
  // PairStorage holds plain pointers and does not free them, so the vectors must go before it.
  delete pairs_->atoms;
  delete pairs_->bonds;
  delete pairs_;
}

void QvMatch::Clear() {
  ClearRoles();
  if (pairs_->atoms) pairs_->atoms->clear();
  if (pairs_->bonds) pairs_->bonds->clear();
}

bool QvMatch::IsValid() const { return NumAtoms() != 0 || NumBonds() != 0; }

unsigned QvMatch::NumAtoms() const {
  return pairs_->atoms ? static_cast<unsigned>(pairs_->atoms->size()) : 0u;
}

unsigned QvMatch::NumBonds() const {
  return pairs_->bonds ? static_cast<unsigned>(pairs_->bonds->size()) : 0u;
}

QvSystem::QvIterBase<QvMatchPair<QvAtomBase>>* QvMatch::GetAtoms() const {
  return PairIter(pairs_->atoms);
}

QvSystem::QvIterBase<QvMatchPair<QvBondBase>>* QvMatch::GetBonds() const {
  return PairIter(pairs_->bonds);
}

QvSystem::QvIterBase<QvAtomBase>* QvMatch::GetPatternAtoms() const {
  return SideIter<MatchConvertP<QvAtomBase>>(GetAtoms());
}

QvSystem::QvIterBase<QvBondBase>* QvMatch::GetPatternBonds() const {
  return SideIter<MatchConvertP<QvBondBase>>(GetBonds());
}

QvSystem::QvIterBase<QvAtomBase>* QvMatch::GetTargetAtoms() const {
  return SideIter<MatchConvertT<QvAtomBase>>(GetAtoms());
}

QvSystem::QvIterBase<QvBondBase>* QvMatch::GetTargetBonds() const {
  return SideIter<MatchConvertT<QvBondBase>>(GetBonds());
}

QvMatchBase* QvMatch::CreateCopy() const {
  std::unique_ptr<QvAtomPairs> atoms(CopyPairs(GetAtoms(), NumAtoms()));
  std::unique_ptr<QvBondPairs> bonds(CopyPairs(GetBonds(), NumBonds()));
  auto* copy = new QvMatch(atoms.get(), bonds.get());
  // Released only after the constructor has returned, so a throw before that frees both vectors.
  atoms.release();
  bonds.release();
  // Assigns the role part alone; the pair storage must stay separate, or both matches would delete
  // it.
  static_cast<QvSystem::QvRoleSet&>(*copy) = *this;
  return copy;
}

}  // namespace QvChem
