// Small concrete parameter kinds for the parameter tests: a text parameter (any text without
// a '!' is a value) for the text-level rules, and integer and floating-point parameters whose
// legal and illegal values and ranges are open, for the typed rule.

#ifndef QV_TESTS_RECORDS_PARAMETER_TEST_KINDS_H
#define QV_TESTS_RECORDS_PARAMETER_TEST_KINDS_H

#include <memory>
#include <string>
#include <vector>

#include "records/typed_parameter.h"

namespace QvParameterTest {

class TextParameter : public QvSystem::QvParameter {
 public:
  using QvParameter::QvParameter;
  bool SyncValues() override { return true; }
  bool SyncDefaults() override { return true; }
  bool HasValue(unsigned index) const override { return index < values_.size(); }
  bool HasDefault(unsigned index) const override { return index < defaults_.size(); }
  QvSystem::QvTypeId GetValueTypeId() const override { return 1; }
  std::string GetTypeName() const override { return "text"; }
  std::size_t Serialize(unsigned char*, std::size_t) const override { return 0; }
  std::size_t Deserialize(const unsigned char*, std::size_t) override { return 0; }
  std::size_t GetSerializedSize() const override { return 0; }
  TextParameter* CreateCopy() const override { return new TextParameter(*this); }
  bool IsConvertible(const std::string& text) const override {
    return text.find('!') == std::string::npos;
  }
};

template <class T>
class PlainParameter : public QvSystem::QvPODParameter<T> {
 public:
  using QvSystem::QvPODParameter<T>::QvPODParameter;
  std::string GetTypeName() const override { return "plain"; }
  PlainParameter* CreateCopy() const override { return new PlainParameter(*this); }
  QvSystem::QvTypeId GetClassTypeId() const override { return 2; }
};
using IntParameter = PlainParameter<int>;
using DoubleParameter = PlainParameter<double>;

// Stores rule texts it cannot read, as a parameter with a looser notion of a value might.
class LenientIntParameter : public IntParameter {
 public:
  using IntParameter::IntParameter;
  bool IsConvertible(const std::string&) const override { return true; }
  LenientIntParameter* CreateCopy() const override { return new LenientIntParameter(*this); }
};

// Every element an iterator yields, and the iterator freed.
template <class T>
std::vector<std::remove_const_t<T>> Drain(QvSystem::QvIterBase<T>* iterator) {
  std::unique_ptr<QvSystem::QvIterBase<T>> owned(iterator);
  std::vector<std::remove_const_t<T>> elements;
  for (; owned->IsValid(); owned->Next()) elements.push_back(**owned);
  return elements;
}

}  // namespace QvParameterTest

#endif
