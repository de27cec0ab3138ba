// Coordinate transformations of conformers: the interface one transformation implements, and
// the ordered sequence that owns several and applies them front to back.

#ifndef QV_CHEM_MODEL_CONF_TRANSFORM_H
#define QV_CHEM_MODEL_CONF_TRANSFORM_H

#include <deque>

#include "foundation/iterator.h"

namespace QvChem {

class QvTransBase {
 public:
  virtual ~QvTransBase();
  // Changes, in place, the x, y, z of the first numAtoms atom slots of coords.
  virtual void Apply(float* coords, unsigned numAtoms) const = 0;

 protected:
  QvTransBase() = default;
  QvTransBase(const QvTransBase&) = default;
  QvTransBase& operator=(const QvTransBase&) = default;
};

// Owns its transformations; they are deleted with the sequence.
class QvTransSequence {
 public:
  QvTransSequence() = default;
  ~QvTransSequence();
  // Transformations cannot be copied, so neither can a sequence that owns them.
  QvTransSequence(const QvTransSequence&) = delete;
  QvTransSequence& operator=(const QvTransSequence&) = delete;

  // Takes ownership; a null transformation is not stored.
  void PushBack(QvTransBase* transform);
  void PushFront(QvTransBase* transform);
  void Clear();

  unsigned Size() const { return static_cast<unsigned>(transforms_.size()); }
  bool IsEmpty() const { return transforms_.empty(); }
  const std::deque<QvTransBase*>& GetDeque() const { return transforms_; }
  // Front to back, owned by the caller; valid while the sequence is unchanged.
  QvSystem::QvIterBase<QvTransBase>* GetTransforms() const;

 private:
  std::deque<QvTransBase*> transforms_;
};

}  // namespace QvChem

#endif
