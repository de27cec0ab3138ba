/*
 * Decides which descriptor groups run for a column request and in what order. The constructor
 * checks the registry's lists and inverts them into a column-to-group table, which RunOrder reads
 * to pick groups, widen the pick to their dependencies and sort it through Visit. A plan is not
 * modified after construction; the working marks are local to each call. Two helpers build column
 * names and index lists.
 */
#include "fp/descriptors/descriptor_group_driver.h"

#include <stdexcept>

namespace QvFP {

DescriptorGroupPlan::DescriptorGroupPlan(std::size_t column_count,
                                         const std::vector<std::vector<std::size_t>>& columns,
                                         const std::vector<std::vector<int>>& dependencies)
    : group_of_column_(column_count, -1),
      dependencies_(dependencies.size()),
      has_columns_(columns.size(), 0) {
  // Checked before the loop, which uses one position to index both lists.
  if (columns.size() != dependencies.size())
    throw std::invalid_argument("Descriptor group columns and dependencies must pair up.");
  for (std::size_t position = 0; position < columns.size(); ++position) {
    for (const std::size_t column : columns[position]) {
      if (column >= column_count)
        throw std::invalid_argument("Descriptor group column is outside the schema.");
      // -1 means unclaimed, so a column listed twice by one group is refused as well.
      if (group_of_column_[column] != -1)
        throw std::invalid_argument("Descriptor group column belongs to two groups.");
      group_of_column_[column] = static_cast<int>(position);
    }
    // Lets a request for all columns pass over a group that fills none; such a group runs only
    // when another depends on it.
    has_columns_[position] = !columns[position].empty();
    for (const int id : dependencies[position]) {
      // The bound is the full group count, not the current position, so a group may depend on one
      // registered later.
      if (id < 0 || static_cast<std::size_t>(id) >= columns.size())
        throw std::invalid_argument("Descriptor group dependency names an unknown group.");
      dependencies_[position].push_back(static_cast<std::size_t>(id));
    }
  }
}

// Works in three steps: mark the owners of requested columns, mark what they depend on, then order
// the marked groups. With groups 0, 1, 2 where 0 needs 2, a request for a column of 0 marks 0,
// then 2, and returns 2, 0; group 1 stays out.
std::vector<std::size_t> DescriptorGroupPlan::RunOrder(const ColumnRequest& request) const {
  const std::size_t count = dependencies_.size();
  std::vector<unsigned char> selected(count, 0);
  std::vector<std::size_t> stack;
  stack.reserve(count);
  // A group runs when any of its columns is requested. Walking the request instead of every
  // group's columns gives the same set; indices outside the schema select nothing.
  if (request.IncludesAll()) {
    for (std::size_t position = 0; position < count; ++position)
      if (has_columns_[position]) selected[position] = 1, stack.push_back(position);
  } else {
    for (const std::uint64_t column : request.Indices()) {
      if (column >= group_of_column_.size()) continue;
      const int position = group_of_column_[column];
      // The sign test must come first, since -1 cannot index selected. The second test keeps a
      // group with several requested columns from being pushed again.
      if (position < 0 || selected[position]) continue;
      selected[position] = 1;
      stack.push_back(static_cast<std::size_t>(position));
    }
  }
  // Finds only the set of groups, so the order of popping does not matter. A group is marked when
  // pushed and never pushed twice, which ends the loop even on a cycle.
  while (!stack.empty()) {
    const std::size_t position = stack.back();
    stack.pop_back();
    for (const std::size_t dependency : dependencies_[position]) {
      if (selected[dependency]) continue;
      selected[dependency] = 1;
      stack.push_back(dependency);
    }
  }
  std::vector<unsigned char> visited(count, 0);
  std::vector<std::size_t> order;
  order.reserve(count);
  // Starting from each position in ascending order keeps unrelated groups in registry order.
  for (std::size_t position = 0; position < count; ++position)
    Visit(position, selected, visited, order);
  return order;
}

// Post-order over the dependencies; marking before descending keeps a cycle from looping.
void DescriptorGroupPlan::Visit(std::size_t position, const std::vector<unsigned char>& selected,
                                std::vector<unsigned char>& visited,
                                std::vector<std::size_t>& order) const {
  if (!selected[position] || visited[position]) return;
  visited[position] = 1;
  for (const std::size_t dependency : dependencies_[position])
    Visit(dependency, selected, visited, order);
  // Added only after its dependencies have been visited. If 0 and 1 need each other, the visit
  // from 0 reaches 1, finds 0 already marked, and yields 1, 0.
  order.push_back(position);
}

// Both ends are included: 1 to 3 gives three names, and first above last gives none.
std::vector<std::string> numbered_column_names(const std::string& prefix, int first, int last,
                                               const std::string& suffix) {
  std::vector<std::string> names;
  for (int number = first; number <= last; ++number)
    names.push_back(prefix + std::to_string(number) + suffix);
  return names;
}

// Repeats are kept, so naming a group twice lists its columns twice, which a DescriptorGroupPlan
// would refuse.
std::vector<std::size_t> group_column_indices(const DescriptorSchema& schema,
                                              const std::vector<std::string>& groups) {
  std::vector<std::size_t> indices;
  for (const std::string& group : groups) {
    const std::vector<std::size_t> columns = schema.IndicesForGroup(group);
    indices.insert(indices.end(), columns.begin(), columns.end());
  }
  return indices;
}

}  // namespace QvFP
