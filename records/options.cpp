/*
 * Keeps parameters and nested sets in two vectors whose lengths are fixed when the set is built,
 * so a slot number stays valid for the set's whole life. Lookups and replacements check the slot
 * first, and copying asks each held object for its own CreateCopy.
 */
#include "records/options.h"

namespace QvSystem {

QvOptions::QvOptions(const std::string& name, unsigned parameterSlots, unsigned subOptionSlots)
    : parameters_(parameterSlots), subOptions_(subOptionSlots), name_(name) {}

QvOptions::QvOptions(const QvOptions& other)
    : name_(other.name_), detail_(other.detail_), notes_(other.notes_), flags_(other.flags_) {
  // With the room reserved first, emplace_back cannot fail while growing and leak the raw pointer
  // CreateCopy returned.
  parameters_.reserve(other.parameters_.size());
  for (const auto& parameter : other.parameters_) {
    parameters_.emplace_back(parameter ? parameter->CreateCopy() : nullptr);
  }
  subOptions_.reserve(other.subOptions_.size());
  for (const auto& options : other.subOptions_) {
    subOptions_.emplace_back(options ? options->CreateCopy() : nullptr);
  }
}

QvOptions::~QvOptions() = default;

bool QvOptions::Validate() const { return true; }

QvParameter* QvOptions::GetParameter(std::size_t slot) const {
  return slot < parameters_.size() ? parameters_[slot].get() : nullptr;
}

QvOptions* QvOptions::GetSubOptions(std::size_t slot) const {
  return slot < subOptions_.size() ? subOptions_[slot].get() : nullptr;
}

QvParameter* QvOptions::SetParameter(std::size_t slot, std::unique_ptr<QvParameter> parameter) {
  // With 3 slots, slot 3 is refused. Passing null empties a valid slot and also returns null.
  if (slot >= parameters_.size()) return nullptr;
  parameters_[slot] = std::move(parameter);
  return parameters_[slot].get();
}

QvOptions* QvOptions::SetSubOptions(std::size_t slot, std::unique_ptr<QvOptions> options) {
  if (slot >= subOptions_.size()) return nullptr;
  subOptions_[slot] = std::move(options);
  return subOptions_[slot].get();
}

}  // namespace QvSystem
