// The scheme shared by the descriptor sources that compute their columns in groups: a constant
// registry of groups (the columns each one fills, the groups it needs first and its function),
// the choice of the groups a column request needs, closed over their dependencies and ordered
// after them, and the run that stores every value through one RequestGatedBuilder.

#ifndef QV_FP_DESCRIPTORS_DESCRIPTOR_GROUP_DRIVER_H
#define QV_FP_DESCRIPTORS_DESCRIPTOR_GROUP_DRIVER_H

#include <cstddef>
#include <functional>  // group functions are stored as std::function
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"

namespace QvFP {

// One computation group. Artifacts is the record through which groups of one run hand
// intermediate results to the groups that depend on them.
template <class Artifacts>
struct DescriptorGroup {
  using Compute = std::function<void(const QvChem::QvMolBase&, ComputeContext&, Artifacts&,
                                     const ColumnRequest&, RequestGatedBuilder&)>;
  int id = 0;  // equal to the group's registry position
  std::vector<std::size_t> columns;
  std::vector<int> dependencies;  // ids of groups that must run first, in this order
  Compute compute;
};

// Which groups run for a request, and in which order, from their columns and dependencies
// alone. Built once with its registry; choosing costs time in the request's size, not the
// schema's.
class DescriptorGroupPlan {
 public:
  // columns[p] and dependencies[p] belong to the group at registry position p, whose id must be
  // p. Throws std::invalid_argument for a column outside the schema, a column claimed by two
  // groups or a dependency on an unknown id.
  DescriptorGroupPlan(std::size_t column_count, const std::vector<std::vector<std::size_t>>& columns,
                      const std::vector<std::vector<int>>& dependencies);

  std::size_t GroupCount() const { return dependencies_.size(); }
  // Registry positions of the groups to run: every group that owns a requested column, plus
  // the groups they depend on, each after its dependencies and otherwise in registry order.
  std::vector<std::size_t> RunOrder(const ColumnRequest& request) const;

 private:
  void Visit(std::size_t position, const std::vector<unsigned char>& selected,
             std::vector<unsigned char>& visited, std::vector<std::size_t>& order) const;

  std::vector<int> group_of_column_;  // -1: a column no group fills
  std::vector<std::vector<std::size_t>> dependencies_;  // as registry positions
  std::vector<unsigned char> has_columns_;
};

template <class Artifacts>
class DescriptorGroupRegistry {
 public:
  using Group = DescriptorGroup<Artifacts>;

  DescriptorGroupRegistry(DescriptorSchemaPtr schema, std::vector<Group> groups)
      : schema_(std::move(schema)),
        groups_(std::move(groups)),
        plan_(MakePlan(*schema_, groups_)) {}

  const DescriptorSchemaPtr& Schema() const { return schema_; }
  const std::vector<Group>& Groups() const { return groups_; }
  std::size_t Size() const { return groups_.size(); }
  const Group& operator[](std::size_t position) const { return groups_[position]; }
  std::vector<std::size_t> RunOrder(const ColumnRequest& request) const {
    return plan_.RunOrder(request);
  }

  // One row: the chosen groups run in order on mol and store through one gated builder that
  // accepts columns whose prerequisites are all available. An exception of any group leaves
  // at once and no row is made; an empty group function throws std::bad_function_call.
  DescriptorSet Compute(const QvChem::QvMolBase& mol, ComputeContext& context,
                        const ColumnRequest& request, DescriptorPrerequisites available) const {
    const std::vector<std::size_t> order = plan_.RunOrder(request);
    RequestGatedBuilder builder(schema_, request, available);
    Artifacts artifacts{};
    for (const std::size_t position : order)
      groups_[position].compute(mol, context, artifacts, request, builder);
    return std::move(builder).Build();
  }

 private:
  static DescriptorGroupPlan MakePlan(const DescriptorSchema& schema,
                                      const std::vector<Group>& groups) {
    std::vector<std::vector<std::size_t>> columns;
    std::vector<std::vector<int>> dependencies;
    for (std::size_t position = 0; position < groups.size(); ++position) {
      if (groups[position].id != static_cast<int>(position))
        throw std::invalid_argument("Descriptor group id must equal its registry position.");
      columns.push_back(groups[position].columns);
      dependencies.push_back(groups[position].dependencies);
    }
    return DescriptorGroupPlan(schema.Size(), columns, dependencies);
  }

  DescriptorSchemaPtr schema_;
  std::vector<Group> groups_;
  DescriptorGroupPlan plan_;
};

// Prefix followed by each decimal number from first to last, without leading zeros.
std::vector<std::string> numbered_column_names(const std::string& prefix, int first, int last,
                                               const std::string& suffix = {});

// The columns of each named schema group, concatenated in the order given.
std::vector<std::size_t> group_column_indices(const DescriptorSchema& schema,
                                              const std::vector<std::string>& groups);

}  // namespace QvFP

#endif
