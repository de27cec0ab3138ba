/*
 * Prepares one molecule for descriptor calculation and lets a source store just the columns a
 * caller asked for. The context works on the caller's molecule or, when a nitro group needs
 * rewriting, on a private rewritten copy, and each getter fills its cache on first use and then
 * hands out a reference to it. Some getters feed others: the distance matrix pulls in the
 * heavy-atom graph, and the BCUT values pull in both compact graphs, the charges and the Crippen
 * contributions. The gated builder turns a column name into its schema index and passes the value
 * on if the request includes that index.
 */
#include "fp/descriptors/compute_context.h"

#include <memory>

#include "chem/perception/hybridization.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/estate_indices.h"
#include "fp/descriptors/labute_asa.h"

namespace QvFP {

ColumnRequest ColumnRequest::All() {
  ColumnRequest request;
  request.all_columns_ = true;
  return request;
}

// Repeated indices collapse in the set. An empty list gives a request that includes no column,
// since all_columns_ stays false.
ColumnRequest ColumnRequest::FromIndices(std::vector<std::uint64_t> indices) {
  ColumnRequest request;
  request.indices_.insert(indices.begin(), indices.end());
  return request;
}

namespace {

// The first of exactly two N=O bonds to a bare, neutral oxygen of a neutral nitrogen; null
// when the atom is not such a nitrogen.
QvChem::QvBondBase* NitroBondToRewrite(const QvChem::QvAtomBase& nitrogen) {
  // A rewritten nitrogen carries charge +1 and is turned away here, so running the rewrite twice
  // changes nothing more.
  if (nitrogen.GetAtomicNum() != 7 || nitrogen.GetFormalCharge() != 0) return nullptr;
  unsigned counted = 0;
  QvChem::QvBondBase* first = nullptr;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(nitrogen.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvChem::QvBondBase* bond = bonds->Target();
    const QvChem::QvAtomBase* oxygen = bond->GetNbr(&nitrogen);
    if (bond->GetOrder() != 2 || !oxygen || oxygen->GetAtomicNum() != 8 ||
        oxygen->GetDegree() != 1 || oxygen->GetFormalCharge() != 0)
      continue;
    // Counting goes on past the second bond so that a nitrogen with three such oxygens ends at 3
    // and is left alone.
    if (counted++ == 0) first = bond;
  }
  return counted == 2 ? first : nullptr;
}

}  // namespace

bool has_unnormalized_nitro_group(const QvChem::QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (NitroBondToRewrite(*atoms->Target())) return true;
  return false;
}

void normalize_nitro_groups(QvChem::QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvChem::QvAtomBase& nitrogen = *atoms->Target();
    QvChem::QvBondBase* bond = NitroBondToRewrite(nitrogen);
    if (!bond) continue;
    QvChem::QvAtomBase* oxygen = bond->GetNbr(&nitrogen);
    // The nitrogen's bond orders drop from 1+2+2 = 5 to 1+1+2 = 4, and the new charges +1 and -1
    // cancel, so the molecule's net charge stays the same.
    bond->SetOrder(1);
    oxygen->SetFormalCharge(-1);
    // Both hydrogen counts are pinned to zero so that the valence freed by the lower bond order is
    // not taken up by a hydrogen.
    oxygen->SetImplicitHCount(0);
    nitrogen.SetFormalCharge(1);
    nitrogen.SetImplicitHCount(0);
  }
}

QvChem::QvGraphMol make_normalized_working_copy(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMol copy(mol);
  normalize_nitro_groups(copy.Get());
  return copy;
}

// Without a rewrite molecule_ keeps pointing at the caller's object, which must then outlive the
// context. With one it points into working_, so a member-wise copy of the context would point into
// the other object.
ComputeContext::ComputeContext(const QvChem::QvMolBase& mol) : molecule_(&mol) {
  if (has_unnormalized_nitro_group(mol)) {
    working_.emplace(mol);
    normalize_nitro_groups(working_->Get());
    molecule_ = &working_->Get();
  }
}

const QvChem::QvGraphMol& ComputeContext::PerceivedMolecule() {
  if (!perceived_) {
    // Perception runs on a separate copy because it writes flags. The graphs built from Molecule()
    // therefore come out the same whether or not this getter ran before them.
    QvChem::QvGraphMol copy(Molecule());
    QvChem::QvPerceiveRings(copy.Get());
    QvChem::QvPerceiveHybridization(copy.Get());  // assigns aromaticity (model 2) first
    perceived_.emplace(std::move(copy));
  }
  return *perceived_;
}

const ::QvFP::HeavyAtomGraph& ComputeContext::HeavyAtomGraph() {
  if (!graph_) graph_ = build_heavy_atom_graph(Molecule());
  return *graph_;
}

const CompactGraph& ComputeContext::Graph() {
  if (!compact_) compact_.emplace(Molecule());
  return *compact_;
}

const CompactHeavyGraph& ComputeContext::HeavyGraph() {
  // Graph() fills its own cache first. A filled cache is not replaced, so references handed out by
  // the getters hold as long as the context does.
  if (!compact_heavy_) compact_heavy_.emplace(Graph());
  return *compact_heavy_;
}

const ::QvFP::DistanceMatrix& ComputeContext::DistanceMatrix() {
  if (!distances_) distances_ = topological_distance_matrix(HeavyAtomGraph());
  return *distances_;
}

const GasteigerChargeResult& ComputeContext::GasteigerCharges() {
  if (!gasteiger_) gasteiger_ = compute_gasteiger_charges_with_hydrogens(Molecule());
  return *gasteiger_;
}

const CrippenAtomContributions& ComputeContext::CrippenContributions() {
  if (!crippen_) {
    std::optional<CrippenAtomContributions> result = compute_crippen_contributions(Molecule());
    // A missing result is cached as an empty object. Leaving the optional unset would make each
    // later call repeat the failing calculation.
    crippen_ = result ? std::move(*result) : CrippenAtomContributions();
  }
  return *crippen_;
}

const std::vector<double>& ComputeContext::EStateIndices() {
  if (!estate_) estate_ = compute_estate_for_molecule(Molecule());
  return *estate_;
}

const std::vector<double>& ComputeContext::LabuteASAContributions() {
  if (!labute_) {
    std::optional<LabuteASAResult> result = compute_labute_asa_contributions(Molecule());
    labute_ = result ? std::move(result->contributions) : std::vector<double>();
  }
  return *labute_;
}

const BCUT2DResult& ComputeContext::BCUT2DValues() {
  if (!bcut_) {
    const CrippenAtomContributions& crippen = CrippenContributions();
    const GasteigerChargeResult& charges = GasteigerCharges();
    bcut_ = compute_bcut2d_of_graph(Graph(), HeavyGraph(), charges, crippen);
  }
  return *bcut_;
}

// schema_ copies the pointer before the parameter is moved into builder_, an order set by the
// member declarations. The request is held by reference and must outlive this builder.
RequestGatedBuilder::RequestGatedBuilder(DescriptorSchemaPtr schema, const ColumnRequest& request,
                                         DescriptorPrerequisites available)
    : schema_(schema), request_(request), builder_(std::move(schema), available) {}

// Groups store their columns mostly in schema order, so the column after the last one stored
// is tried before the hash index: a full row then costs one name comparison per column.
std::size_t RequestGatedBuilder::ColumnOf(const std::string& name) {
  const std::vector<DescriptorDefinition>& columns = schema_->Definitions();
  // After column 4 is stored next_column_ is 5, so a call naming column 5 matches here and moves
  // it to 6. A call naming column 2 instead goes through IndexOf and leaves it at 3.
  if (next_column_ < columns.size()) {
    const std::string& expected = columns[next_column_].name;
    // Names are short: an inline comparison beats the library call.
    const std::size_t size = name.size();
    bool same = expected.size() == size;
    for (std::size_t i = 0; same && i < size; ++i) same = expected[i] == name[i];
    if (same) return next_column_++;
  }
  const std::size_t index = schema_->IndexOf(name);
  next_column_ = index + 1;
  return index;
}

void RequestGatedBuilder::Set(const std::string& name, DescriptorValue value) {
  // The name is resolved before the request is consulted, so a skipped column still advances
  // next_column_ and the following name keeps matching on the short path.
  const std::size_t index = ColumnOf(name);
  if (request_.Includes(index)) builder_.Set(index, std::move(value));
}

// The typed setters build the value straight into the row builder's argument: a full row
// stores 1,826 of them, and each extra move of a value costs as much as the lookup.
void RequestGatedBuilder::SetBool(const std::string& name, bool value) {
  const std::size_t index = ColumnOf(name);
  if (request_.Includes(index)) builder_.Set(index, DescriptorValue::Bool(value));
}

void RequestGatedBuilder::SetInt(const std::string& name, std::int64_t value) {
  const std::size_t index = ColumnOf(name);
  if (request_.Includes(index)) builder_.Set(index, DescriptorValue::Int(value));
}

void RequestGatedBuilder::SetFloat(const std::string& name, double value) {
  const std::size_t index = ColumnOf(name);
  if (request_.Includes(index)) builder_.Set(index, DescriptorValue::Float(value));
}

bool RequestGatedBuilder::Requested(const std::string& name) const {
  return request_.Includes(schema_->IndexOf(name));
}

}  // namespace QvFP
