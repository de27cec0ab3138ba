// The JSON handler of containers: {"type":"container","version":"0.91", data..., "qvhint"}.
// Registered when the library loads, so any generic-data JSON can hold containers and
// vectors of containers, nested up to kQvJSONMaxObjectNesting levels.

#ifndef QV_RECORDS_CONTAINER_JSON_H
#define QV_RECORDS_CONTAINER_JSON_H

#include <string>

#include "records/generic_data_json.h"

namespace QvSystem {

class QvContainerJSONHandler : public QvJSONHandlerBase {
 public:
  bool Read(QvBase& target, const std::string& key, QvJSONValue object) override;
  bool VRead(QvBase& target, const std::string& key, QvJSONValue array, bool separate) override;
  void Write(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) override;
  void VWrite(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) override;
  std::string GetName() const override { return "container"; }
  QvTypeId GetTypeId() const override;
  QvTypeId GetVectorTypeId() const override;
  unsigned GetWriteFlags() const override { return 0; }
};

// The registered handler.
QvContainerJSONHandler& QvGetContainerJSONHandler();

}  // namespace QvSystem

#endif
