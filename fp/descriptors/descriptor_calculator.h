// Descriptor sources and the calculator that merges them: the selected columns of every
// source go into one schema (columns sharing a canonical_id are kept once, two different
// columns of one name are refused), and each molecule is computed with one compute context
// shared by all its sources.

#ifndef QV_FP_DESCRIPTORS_DESCRIPTOR_CALCULATOR_H
#define QV_FP_DESCRIPTORS_DESCRIPTOR_CALCULATOR_H

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/descriptor_batch.h"
#include "fp/descriptors/descriptor_selection.h"
#include "fp/descriptors/descriptor_set.h"

namespace QvFP {

// Anything that turns a molecule into one row under a fixed schema. Implementations hold no
// mutable state: Compute and ComputeWithContext run concurrently on distinct molecules.
class DescriptorSource {
 public:
  virtual ~DescriptorSource() = default;
  // The same schema object on every call.
  virtual DescriptorSchemaPtr Schema() const = 0;
  // mol is context.Molecule(); requested columns that could be computed are present.
  virtual DescriptorSet ComputeWithContext(const QvChem::QvMolBase& mol, ComputeContext& context,
                                           const ColumnRequest& request) const = 0;
  // Every column it can compute, through a private context.
  virtual DescriptorSet Compute(const QvChem::QvMolBase& mol) const;
};

using DescriptorSourcePtr = std::shared_ptr<const DescriptorSource>;

struct DescriptorSourceEntry {
  DescriptorSourceEntry() = default;
  explicit DescriptorSourceEntry(DescriptorSourcePtr source) : source(std::move(source)) {}
  DescriptorSourceEntry(DescriptorSourcePtr source, DescriptorSelection selection)
      : source(std::move(source)), selection(std::move(selection)) {}

  DescriptorSourcePtr source;
  std::optional<DescriptorSelection> selection;  // empty: every column
};

struct ResolvedSourceEntry {
  DescriptorSourcePtr source;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> column_map;  // (source, merged)
  ColumnRequest column_request;
  DescriptorSchemaPtr schema;  // the source's, to check the rows it returns
};

class DescriptorCalculator {
 public:
  explicit DescriptorCalculator(const std::vector<DescriptorSourceEntry>& entries);

  const DescriptorSchema& Schema() const { return *schema_; }
  const DescriptorSchemaPtr& SchemaPtr() const { return schema_; }
  const std::vector<ResolvedSourceEntry>& Entries() const { return entries_; }

  DescriptorSet Compute(const QvChem::QvMolBase& mol) const;
  // One row per molecule, in order, computed over the hardware threads.
  DescriptorBatch CalculateBatch(const std::vector<const QvChem::QvMolBase*>& mols) const;

 private:
  std::vector<ResolvedSourceEntry> entries_;
  DescriptorSchemaPtr schema_;
};

}  // namespace QvFP

#endif
