// The boolean parameter: values are the words of QvStringToBool, written back as "true" and
// "false". It takes no legal or illegal values or ranges, so every boolean value is legal.

#ifndef QV_RECORDS_BOOL_PARAMETER_H
#define QV_RECORDS_BOOL_PARAMETER_H

#include <string>

#include "records/typed_parameter.h"

namespace QvSystem {

class QvBoolParameter : public QvPODParameter<bool> {
 public:
  // Starts with the one default and no values.
  QvBoolParameter(const std::string& nameText, bool defaultValue);
  QvBoolParameter(const QvBoolParameter&) = default;
  ~QvBoolParameter() override;

  bool AddLegalValue(const std::string& pattern) override;
  bool AddIllegalValue(const std::string& pattern) override;
  bool AddLegalRange(const std::string& low, const std::string& high) override;
  bool AddIllegalRange(const std::string& low, const std::string& high) override;
  std::string GetTypeName() const override;
  QvBoolParameter* CreateCopy() const override;
  QvTypeId GetClassTypeId() const override;
};

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvBoolParameter)

#endif
