// Predicates over molecule members that ask only for IsDeleted or GetIdx: the deleted-member
// filters of atoms, bonds and conformers and the partition predicate.

#ifndef QV_CHEM_MODEL_OBJECT_PREDICATES_H
#define QV_CHEM_MODEL_OBJECT_PREDICATES_H

#include <algorithm>  // std::copy of the part numbers
#include <cstdint>
#include <memory>     // the part array is owned

#include "foundation/predicate.h"

namespace QvChem {

// Members deleted but not yet swept are still in their molecule's vectors.
template <class T>
class NotDeleted : public QvSystem::QvUnaryPredicate<T> {
 public:
  bool operator()(const T& member) const override { return !member.IsDeleted(); }
  NotDeleted* CreateCopy() const override { return new NotDeleted; }
};

// The name the group code uses for the same test.
template <class T>
using QvNotDeleted = NotDeleted<T>;

class QvConfBase;

// One instance per coordinate type C; each tests conformers through their common interface.
template <class C, unsigned Dim, class Conf = QvConfBase>
class NotDeletedConf : public QvSystem::QvUnaryPredicate<Conf> {
 public:
  bool operator()(const Conf& conf) const override { return !conf.IsDeleted(); }
  NotDeletedConf* CreateCopy() const override { return new NotDeletedConf; }
};

// True for the members whose entry in an array of part numbers, indexed by member index,
// is the selected part. Indices beyond the array are in no part.
template <class T>
class QvPartPredT : public QvSystem::QvUnaryPredicate<T> {
 public:
  QvPartPredT(const uint32_t* parts, uint32_t part, uint32_t count)
      : parts_(new uint32_t[count]), part_(part), count_(count) {
    if (parts) std::copy(parts, parts + count, parts_.get());
    else std::fill(parts_.get(), parts_.get() + count, ~part);
  }
  QvPartPredT(const QvPartPredT& other) : QvPartPredT(other.parts_.get(), other.part_, other.count_) {}
  QvPartPredT& operator=(const QvPartPredT&) = delete;

  bool operator()(const T& member) const override {
    const auto index = member.GetIdx();
    return index < count_ && parts_[index] == part_;
  }
  QvPartPredT* CreateCopy() const override { return new QvPartPredT(*this); }

 private:
  std::unique_ptr<uint32_t[]> parts_;
  uint32_t part_;
  uint32_t count_;
};

}  // namespace QvChem

#endif
