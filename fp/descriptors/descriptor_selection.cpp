/*
 * Holds a choice of columns as names, a group or indices and turns it into column indices once a
 * schema is given. Each factory sets the mode and fills the one matching member; Resolve switches
 * on that mode and leaves the other members unread.
 */
#include "fp/descriptors/descriptor_selection.h"

#include <stdexcept>
#include <utility>

namespace QvFP {

DescriptorSelection DescriptorSelection::Names(std::vector<std::string> names) {
  DescriptorSelection selection(DescriptorSelectionMode::Names);
  selection.names_ = std::move(names);
  return selection;
}

DescriptorSelection DescriptorSelection::Group(std::string group) {
  DescriptorSelection selection(DescriptorSelectionMode::Group);
  selection.group_ = std::move(group);
  return selection;
}

DescriptorSelection DescriptorSelection::Indices(std::vector<std::size_t> indices) {
  DescriptorSelection selection(DescriptorSelectionMode::Indices);
  selection.indices_ = std::move(indices);
  return selection;
}

std::vector<std::size_t> DescriptorSelection::Resolve(const DescriptorSchema& schema) const {
  switch (mode_) {
    case DescriptorSelectionMode::Names:
      return schema_indices_for_names(schema, names_);
    // An unknown group yields an empty list here, whereas an unknown name above throws
    // std::out_of_range.
    case DescriptorSelectionMode::Group:
      return schema.IndicesForGroup(group_);
    case DescriptorSelectionMode::Indices:
      // The whole list is checked before it is returned, so a caller never gets part of a
      // selection.
      for (const std::size_t index : indices_)
        if (index >= schema.Size())
          throw std::out_of_range("Descriptor selection index is out of range.");
      return indices_;
  }
  // Reachable only through a mode code that was cast from a bad integer.
  throw std::invalid_argument("Descriptor selection mode is invalid.");
}

}  // namespace QvFP
