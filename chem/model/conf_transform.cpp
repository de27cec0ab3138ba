#include "chem/model/conf_transform.h"

#include "foundation/container_iterators.h"

namespace QvChem {

QvTransBase::~QvTransBase() = default;

QvTransSequence::~QvTransSequence() { Clear(); }

// Ownership passes at the call, so a transformation that cannot be stored is not leaked.
void QvTransSequence::PushBack(QvTransBase* transform) {
  if (transform == nullptr) return;
  try {
    transforms_.push_back(transform);
  } catch (...) {
    delete transform;
    throw;
  }
}

void QvTransSequence::PushFront(QvTransBase* transform) {
  if (transform == nullptr) return;
  try {
    transforms_.push_front(transform);
  } catch (...) {
    delete transform;
    throw;
  }
}

void QvTransSequence::Clear() {
  for (QvTransBase* transform : transforms_) delete transform;
  transforms_.clear();
}

QvSystem::QvIterBase<QvTransBase>* QvTransSequence::GetTransforms() const {
  return QvSystem::QvNewDequePtrIter(transforms_);
}

}  // namespace QvChem
