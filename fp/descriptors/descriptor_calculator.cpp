/*
 * Merges the chosen columns of several sources into one schema and computes rows over it. The
 * constructor does all the matching once and leaves each entry a request and a map from source
 * index to merged index. Computing a molecule then only replays those maps, so no names are
 * compared per row. A batch repeats that work in parallel and gathers the finished rows on the
 * calling thread.
 */
#include "fp/descriptors/descriptor_calculator.h"

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "fp/descriptors/range_runner.h"

namespace QvFP {

DescriptorSet DescriptorSource::Compute(const QvChem::QvMolBase& mol) const {
  ComputeContext context(mol);
  // Hands over the context's own molecule rather than mol, as ComputeWithContext requires of its
  // callers.
  return ComputeWithContext(context.Molecule(), context, ColumnRequest::All());
}

DescriptorCalculator::DescriptorCalculator(const std::vector<DescriptorSourceEntry>& entries) {
  std::vector<DescriptorDefinition> merged;
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> canonicalIds;
  entries_.reserve(entries.size());
  for (const DescriptorSourceEntry& entry : entries) {
    if (!entry.source) throw std::invalid_argument("DescriptorCalculator source must not be null.");
    DescriptorSchemaPtr schema = entry.source->Schema();
    if (!schema) throw std::invalid_argument("DescriptorSource returned a null schema.");
    std::vector<std::size_t> candidates;
    if (entry.selection) {
      candidates = entry.selection->Resolve(*schema);
    } else {
      candidates.resize(schema->Size());
      for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i] = i;
    }
    ResolvedSourceEntry resolved;
    resolved.source = entry.source;
    std::vector<std::uint64_t> requested;
    for (const std::size_t column : candidates) {
      const DescriptorDefinition& definition = schema->Definition(column);
      // Must come before the name test: a repeat with the same canonical_id and the same name is
      // skipped here, where the next test would throw. The earliest entry wins, and a column
      // without an id is never skipped.
      if (!definition.canonical_id.empty() && canonicalIds.count(definition.canonical_id))
        continue;
      if (names.count(definition.name))
        throw std::invalid_argument("Descriptor name collision: '" + definition.name +
                                    "' from source '" + definition.source_name +
                                    "' collides with an earlier source; tag them with a shared "
                                    "canonical_id or narrow one out.");
      // merged.size() is read before the push, so it is the index this definition is about to get.
      // If the first source fills 0 and 1 and the second offers 0, 1, 2 with 1 a repeat, the
      // second maps (0,2), (2,3) and requests 0 and 2.
      resolved.column_map.emplace_back(column, merged.size());
      requested.push_back(column);
      merged.push_back(definition);
      names.insert(definition.name);
      if (!definition.canonical_id.empty()) canonicalIds.insert(definition.canonical_id);
    }
    resolved.column_request = ColumnRequest::FromIndices(std::move(requested));
    resolved.schema = std::move(schema);
    entries_.push_back(std::move(resolved));
  }
  schema_ = std::make_shared<const DescriptorSchema>(std::move(merged));
}

DescriptorSet DescriptorCalculator::Compute(const QvChem::QvMolBase& mol) const {
  DescriptorSetBuilder builder(schema_, kDescriptorPrerequisiteAll);
  ComputeContext context(mol);
  for (const ResolvedSourceEntry& entry : entries_) {
    // Every column of this entry was a repeat or its selection was empty, so the source need not
    // run.
    if (entry.column_map.empty()) continue;
    const DescriptorSet row =
        entry.source->ComputeWithContext(context.Molecule(), context, entry.column_request);
    // Columns are copied by index, so a row over any other schema would be misread.
    if (!row.SchemaPtr() || !SameDescriptorSchema(*row.SchemaPtr(), *entry.schema))
      throw std::invalid_argument("DescriptorSource returned a row over another schema.");
    // A value absent from the source row is not set, so it stays missing in the merged row.
    for (const auto& [sourceIndex, mergedIndex] : entry.column_map)
      if (row.Has(sourceIndex)) builder.Set(mergedIndex, row.Value(sourceIndex));
  }
  return std::move(builder).Build();
}

DescriptorBatch DescriptorCalculator::CalculateBatch(
    const std::vector<const QvChem::QvMolBase*>& mols) const {
  for (const QvChem::QvMolBase* mol : mols)
    if (!mol)
      throw std::invalid_argument(
          "DescriptorCalculator::CalculateBatch molecule pointers must not be null.");
  // Sized up front so that each range writes only its own elements: no lock is needed, and row i
  // belongs to molecule i whichever range finishes first.
  std::vector<DescriptorSet> rows(mols.size());
  run_parallel_range(0, mols.size(), 1, 0, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) rows[i] = Compute(*mols[i]);
  });
  // Starting from the schema keeps the batch schema-backed even when there are no molecules and so
  // no first row to fix its form.
  DescriptorBatch batch = DescriptorBatch::Empty(schema_);
  batch.Reserve(rows.size());
  for (const DescriptorSet& row : rows) batch.Append(row);
  return batch;
}

}  // namespace QvFP
