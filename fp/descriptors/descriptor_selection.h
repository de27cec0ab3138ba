// Descriptor selections: columns named by names, by group or by indices, not bound to any
// schema until resolved against one.

#ifndef QV_FP_DESCRIPTORS_DESCRIPTOR_SELECTION_H
#define QV_FP_DESCRIPTORS_DESCRIPTOR_SELECTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"

namespace QvFP {

enum class DescriptorSelectionMode : std::uint32_t { Names = 0, Group = 1, Indices = 2 };

class DescriptorSelection {
 public:
  static DescriptorSelection Names(std::vector<std::string> names);
  static DescriptorSelection Group(std::string group);
  static DescriptorSelection Indices(std::vector<std::size_t> indices);

  DescriptorSelectionMode Mode() const { return mode_; }
  const std::vector<std::string>& SelectedNames() const { return names_; }
  const std::string& SelectedGroup() const { return group_; }
  const std::vector<std::size_t>& SelectedIndices() const { return indices_; }

  // The schema column indices designated, in selection order (repeats kept; a group in
  // column order).
  std::vector<std::size_t> Resolve(const DescriptorSchema& schema) const;

 private:
  explicit DescriptorSelection(DescriptorSelectionMode mode) : mode_(mode) {}

  DescriptorSelectionMode mode_;
  std::vector<std::string> names_;
  std::string group_;
  std::vector<std::size_t> indices_;
};

}  // namespace QvFP

#endif
