#include "records/annotation.h"

namespace QvSystem {

QvAnnotation::~QvAnnotation() = default;

QvTypeId QvAnnotation::GetTypeId() const { return QvGetTypeId<QvAnnotation>(); }

bool QvAnnotation::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvAnnotation>() || QvBase::IsTypeId(id);
}

QvAnnotation* QvAnnotation::CreateCopy() const { return new QvAnnotation(*this); }

namespace {

// A carrier kind's record: its generic data as a "QvBasePOD" record inside a record of its
// own tag, read by a group reader; then the entry pair "QvBase" + tag.
template <class T>
bool RegisterCarrierIO(QvBinaryIOHandlerBase& handler, const char* tag, const QvWriteFxn<T>& pod) {
  QvCollectWriteFxn<T> writer(tag, false, "gz");
  writer.AddWriter(pod);
  bool ok = handler.AddReader(QvGroupReadFxn<T, T>(tag));
  ok = handler.AddReader(QvBasePODReadFxn<T>()) && ok;
  ok = handler.AddWriter(writer) && ok;
  return QvAddBaseDataIO<T>(handler, std::string("QvBase") + tag) && ok;
}

}  // namespace

bool QvRegisterAnnotationIO(QvBinaryIOHandlerBase& handler) {
  return RegisterCarrierIO<QvAnnotation>(handler, "QvAnnotation", QvAnnotationPODWriteFxn());
}

bool QvRegisterContainerIO(QvBinaryIOHandlerBase& handler) {
  return RegisterCarrierIO<QvContainer>(handler, "QvContainer", QvBaseWriteFxn<QvContainer>());
}

bool QvRegisterHeaderIO(QvBinaryIOHandlerBase& handler) {
  return RegisterCarrierIO<QvHeader>(handler, "QvHeader", QvBaseWriteFxn<QvHeader>());
}

}  // namespace QvSystem
