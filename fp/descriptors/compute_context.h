// The per-molecule scratch object every descriptor source of one calculation works on: a
// normalised working copy of the caller's molecule and lazily filled caches of the shared
// property results, so that each is computed at most once per molecule. Also the column
// requests that tell a source which of its columns are wanted.

#ifndef QV_FP_DESCRIPTORS_COMPUTE_CONTEXT_H
#define QV_FP_DESCRIPTORS_COMPUTE_CONTEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "chem/model/mol_handles.h"
#include "fp/descriptors/bcut2d.h"
#include "fp/descriptors/compact_graph.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

class ColumnRequest {
 public:
  static ColumnRequest All();
  static ColumnRequest FromIndices(std::vector<std::uint64_t> indices);
  bool Includes(std::uint64_t index) const {
    return all_columns_ || indices_.count(index) != 0;
  }
  bool IncludesAll() const { return all_columns_; }
  // The listed indices, in no order; meaningless when IncludesAll.
  const std::unordered_set<std::uint64_t>& Indices() const { return indices_; }

 private:
  bool all_columns_ = false;
  std::unordered_set<std::uint64_t> indices_;
};

// Belongs to one computation on one thread: the getters fill caches without locks.
class ComputeContext {
 public:
  explicit ComputeContext(const QvChem::QvMolBase& mol);
  ComputeContext(const ComputeContext&) = delete;
  ComputeContext& operator=(const ComputeContext&) = delete;

  // The normalised working molecule; sources compute on it. It is a private copy when the
  // input holds a nitro group to rewrite, otherwise the caller's molecule itself, which is
  // then only read (the copy would be identical).
  const QvChem::QvMolBase& Molecule() const { return *molecule_; }

  const QvChem::QvGraphMol& PerceivedMolecule();
  // Built on the working copy without perception: bond weights follow its own flags.
  const ::QvFP::HeavyAtomGraph& HeavyAtomGraph();
  // The working molecule read into flat arrays, and its hydrogen-free part (the same atoms,
  // neighbours and weights as HeavyAtomGraph).
  const CompactGraph& Graph();
  const CompactHeavyGraph& HeavyGraph();
  const ::QvFP::DistanceMatrix& DistanceMatrix();
  const GasteigerChargeResult& GasteigerCharges();
  // Three empty vectors when the calculation gave no value.
  const CrippenAtomContributions& CrippenContributions();
  const std::vector<double>& EStateIndices();
  // Empty when the calculation gave no value.
  const std::vector<double>& LabuteASAContributions();
  const BCUT2DResult& BCUT2DValues();

 private:
  std::optional<QvChem::QvGraphMol> working_;
  const QvChem::QvMolBase* molecule_;
  std::optional<QvChem::QvGraphMol> perceived_;
  std::optional<::QvFP::HeavyAtomGraph> graph_;
  std::optional<CompactGraph> compact_;
  std::optional<CompactHeavyGraph> compact_heavy_;
  std::optional<::QvFP::DistanceMatrix> distances_;
  std::optional<GasteigerChargeResult> gasteiger_;
  std::optional<CrippenAtomContributions> crippen_;
  std::optional<std::vector<double>> estate_;
  std::optional<std::vector<double>> labute_;
  std::optional<BCUT2DResult> bcut_;
};

// A full copy of mol with every neutral N(=O)=O rewritten as [N+](=O)[O-].
QvChem::QvGraphMol make_normalized_working_copy(const QvChem::QvMolBase& mol);
void normalize_nitro_groups(QvChem::QvMolBase& mol);
// Whether normalize_nitro_groups would change mol.
bool has_unnormalized_nitro_group(const QvChem::QvMolBase& mol);

// The builder of one source computation that stores only requested columns. A name the
// schema does not know fails whether or not it is requested. Columns whose prerequisites are
// not among the available ones are dropped as DescriptorSetBuilder drops them.
class RequestGatedBuilder {
 public:
  RequestGatedBuilder(DescriptorSchemaPtr schema, const ColumnRequest& request,
                      DescriptorPrerequisites available = kDescriptorPrerequisiteAll);
  void Set(const std::string& name, DescriptorValue value);
  void SetBool(const std::string& name, bool value);
  // Counts are stored at full width: path counts and the distance sums that carry the
  // disconnected-pair sentinel exceed 32 bits.
  void SetInt(const std::string& name, std::int64_t value);
  void SetFloat(const std::string& name, double value);
  bool Requested(const std::string& name) const;
  DescriptorSet Build(std::string row_id = {}) && {
    return std::move(builder_).Build(std::move(row_id));
  }

 private:
  std::size_t ColumnOf(const std::string& name);

  DescriptorSchemaPtr schema_;
  const ColumnRequest& request_;
  DescriptorSetBuilder builder_;
  std::size_t next_column_ = 0;  // the column after the one stored last
};

}  // namespace QvFP

#endif
