// Shared frame of the small sub-record function objects: each class names its tag in kTag and
// defines Read or Write; the base answers the tag, the object kind and copies.

#ifndef QV_CHEM_BINARY_MOL_RECORD_FXN_H
#define QV_CHEM_BINARY_MOL_RECORD_FXN_H

#include <cstdint>

#include "records/io_handler.h"

namespace QvChem {

template <class Derived, class T>
class QvRecordReadFxn : public QvSystem::QvReadFxn<T> {
 public:
  const char* GetTag() const override { return Derived::kTag; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<T>(); }
  QvSystem::QvReadFxn<T>* CreateCopy() const override {
    return new Derived(static_cast<const Derived&>(*this));
  }
};

template <class Derived, class T>
class QvRecordWriteFxn : public QvSystem::QvWriteFxn<T> {
 public:
  const char* GetTag() const override { return Derived::kTag; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<T>(); }
  QvSystem::QvWriteFxn<T>* CreateCopy() const override {
    return new Derived(static_cast<const Derived&>(*this));
  }
};

}  // namespace QvChem

// Declares a reader class NAME of kind KIND for the record TAG.
#define QV_RECORD_READ_FXN(NAME, KIND, TAG)                                            \
  class NAME : public QvRecordReadFxn<NAME, KIND> {                                    \
   public:                                                                             \
    static constexpr const char* kTag = TAG;                                           \
    QvSystem::QvBReturn Read(QvPlatform::qvistream& in, KIND& mol, uint64_t length,    \
                             QvSystem::QvBinaryIOHandlerBase& handler) override;       \
  }

#define QV_RECORD_WRITE_FXN(NAME, KIND, TAG)                                           \
  class NAME : public QvRecordWriteFxn<NAME, KIND> {                                   \
   public:                                                                             \
    static constexpr const char* kTag = TAG;                                           \
    bool Write(QvPlatform::qvostream& out, const KIND& mol,                            \
               QvSystem::QvBinaryIOHandlerBase& handler) override;                     \
  }

#endif
