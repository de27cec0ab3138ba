/*
 * Sets the boolean parameter's default at construction and refuses each attempt to restrict its
 * values by returning false, leaving the parameter unchanged.
 */
#include "records/bool_parameter.h"

namespace QvSystem {

QvBoolParameter::QvBoolParameter(const std::string& nameText, bool defaultValue)
    : QvPODParameter<bool>(nameText) {
  SetDefault(defaultValue);
}

QvBoolParameter::~QvBoolParameter() = default;

// The pattern is never looked at, so even "true" is refused, and the caller learns of it only from
// the result.
bool QvBoolParameter::AddLegalValue(const std::string&) { return false; }
bool QvBoolParameter::AddIllegalValue(const std::string&) { return false; }
bool QvBoolParameter::AddLegalRange(const std::string&, const std::string&) { return false; }
bool QvBoolParameter::AddIllegalRange(const std::string&, const std::string&) { return false; }

std::string QvBoolParameter::GetTypeName() const { return "bool"; }

QvBoolParameter* QvBoolParameter::CreateCopy() const { return new QvBoolParameter(*this); }

QvTypeId QvBoolParameter::GetClassTypeId() const { return QvGetTypeId<QvBoolParameter>(); }

}  // namespace QvSystem
