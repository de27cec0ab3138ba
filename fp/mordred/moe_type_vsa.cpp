/*
 * Sorts the heavy atoms into bins by one per-atom quantity and sums another over each bin,
 * combining surface area with partial charge, Crippen contributions and E-state. The LabuteASA
 * group stores its per-atom areas in the shared artifacts, and the SMR, SlogP and both E-state
 * groups read them, so it has to run before those four; without the areas they set no columns. The
 * PEOE group computes its own areas and does not depend on that order. Before any binning, the
 * atom lists of the two quantities are compared, and a mismatch leaves the columns unset.
 */
#include "fp/mordred/moe_type_vsa.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fp/descriptors/estate_indices.h"
#include "fp/descriptors/heavy_atom_graph.h"
#include "fp/descriptors/prepared_molecule.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// The edges in each of these tables must stay ascending, because vsa_bin finds the bin by binary
// search. The number of edges is also the number of columns: 13 edges make 14 bins, of which the
// top one is dropped.
constexpr double kPeoe[] = {-0.3, -0.25, -0.2, -0.15, -0.1, -0.05, 0.0,
                            0.05, 0.1,   0.15, 0.2,   0.25, 0.3};
constexpr double kSmr[] = {1.29, 1.82, 2.24, 2.45, 2.75, 3.05, 3.63, 3.8, 4.0};
constexpr double kSlogP[] = {-0.4, -0.2, 0.0, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6};
constexpr double kVsaEState[] = {4.78, 5.0, 5.41, 5.74, 6.0, 6.07, 6.45, 7.0, 11.0};
// The column descriptions print 0.72, 1.17 and 1.81; these are the edges binned by.
constexpr double kEStateVsa[] = {-0.39, 0.29, 0.717, 1.165, 1.54, 1.807, 2.05, 4.69, 9.17, 15.0};

template <std::size_t K>
constexpr VsaEdges Edges(const double (&edges)[K]) {
  return {edges, K};
}

// The heavy atoms of the copy, which must be the Labute atoms in order, and their E-state.
// The context's indices are those of the same copy of its own molecule; they cost quadratic
// time, so the two E-state families share them when mol is that molecule.
std::optional<std::vector<double>> EStateOfLabuteAtoms(const QvChem::QvMolBase& mol,
                                                       ComputeContext* context,
                                                       const LabuteASAResult& labute) {
  const PreparedMolecule prepared(mol, false, true, false);
  const HeavyAtomGraph graph = build_heavy_atom_graph(prepared.Get());
  const std::size_t n = graph.atoms.size();
  // Equal counts are checked first so that the index comparison below stays within both lists.
  // After it, position i means the same atom in the areas and in the E-state values.
  if (labute.contributions.size() != n || labute.atom_indices.size() != n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    if (graph.atoms[i]->GetIdx() != labute.atom_indices[i]) return std::nullopt;
  // The comparison is by address: an equal molecule held in another object does not match and has
  // its indices computed afresh.
  std::vector<double> estate = context != nullptr && &context->Molecule() == &mol
                                   ? context->EStateIndices()
                                   : compute_estate_indices(graph);
  // The context's values do not come from the graph built here, so their number is checked before
  // they are indexed by its atoms.
  if (estate.size() != n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(estate[i]) || !std::isfinite(labute.contributions[i])) return std::nullopt;
  return estate;
}

}  // namespace

const VsaEdges kPeoeVsaEdges = Edges(kPeoe);
const VsaEdges kSmrVsaEdges = Edges(kSmr);
const VsaEdges kSlogPVsaEdges = Edges(kSlogP);
const VsaEdges kVsaEStateEdges = Edges(kVsaEState);
const VsaEdges kEStateVsaEdges = Edges(kEStateVsa);

// Counts the edges that are not above key, so a key equal to an edge falls in the bin above it.
// With the SMR edges, 1.0 goes to bin 0, 1.29 to bin 1, and 4.0 to bin 9, the one the callers
// drop.
std::size_t vsa_bin(const VsaEdges& edges, double key) {
  // NaN is not below any edge, so the search passes them all.
  return static_cast<std::size_t>(std::upper_bound(edges.edges, edges.edges + edges.count, key) -
                                  edges.edges);
}

// Only the size of the mr list is compared here; ComputeCrippenVsa also checks the list it
// actually uses as keys.
bool labute_matches_crippen_atoms(const LabuteASAResult& labute,
                                  const CrippenAtomContributions& crippen) {
  return labute.contributions.size() == crippen.mr.size() &&
         labute.atom_indices == crippen.atom_indices;
}

// Here the area picks the bin and the E-state is summed. An atom of area 5.2 and E-state 2.0 adds
// 2.0 to bin 2, between the edges 5.0 and 5.41.
std::optional<std::vector<double>> vsa_estate_bins(const QvChem::QvMolBase& mol,
                                                   const LabuteASAResult& labute,
                                                   ComputeContext* context) {
  const std::optional<std::vector<double>> estate = EStateOfLabuteAtoms(mol, context, labute);
  if (!estate) return std::nullopt;
  std::vector<double> sums(kVsaEStateEdges.count + 1, 0.0);
  for (std::size_t j = 0; j < estate->size(); ++j)
    sums[vsa_bin(kVsaEStateEdges, labute.contributions[j])] += (*estate)[j];
  // The top bin is left out, so atoms with an area of 11.0 or more appear in no column.
  sums.pop_back();
  return sums;
}

// The reverse of vsa_estate_bins: the E-state picks the bin and the area is summed. The same atom,
// with E-state 2.0 and area 5.2, adds 5.2 to bin 6, between 1.807 and 2.05.
std::optional<std::vector<double>> estate_vsa_bins(const QvChem::QvMolBase& mol,
                                                   const LabuteASAResult& labute,
                                                   ComputeContext* context) {
  const std::optional<std::vector<double>> estate = EStateOfLabuteAtoms(mol, context, labute);
  if (!estate) return std::nullopt;
  std::vector<double> sums(kEStateVsaEdges.count + 1, 0.0);
  for (std::size_t j = 0; j < estate->size(); ++j)
    sums[vsa_bin(kEStateVsaEdges, (*estate)[j])] += labute.contributions[j];
  sums.pop_back();
  return sums;
}

namespace {

void SetBins(RequestGatedBuilder& builder, const char* prefix, const std::vector<double>& sums) {
  // Bins count from 0 and column names from 1, so bin 0 of PEOE_VSA is set as PEOE_VSA1.
  for (std::size_t bin = 0; bin < sums.size(); ++bin)
    builder.SetFloat(prefix + std::to_string(bin + 1), sums[bin]);
}

// Sums of values by the bin of keys, the top bin dropped; absent at the first key or value
// that is not finite.
std::optional<std::vector<double>> FiniteBins(const VsaEdges& edges,
                                              const std::vector<double>& keys,
                                              const std::vector<double>& values) {
  // values must be at least as long as keys, as both are read at the same position; the caller
  // compares the sizes first.
  std::vector<double> sums(edges.count + 1, 0.0);
  for (std::size_t j = 0; j < keys.size(); ++j) {
    if (!std::isfinite(keys[j]) || !std::isfinite(values[j])) return std::nullopt;
    sums[vsa_bin(edges, keys[j])] += values[j];
  }
  sums.pop_back();
  return sums;
}

// Shared body of the SMR and SlogP groups: the flag selects the keys, the edges and the column
// prefix together, and the summed values are the Labute areas in both cases.
void ComputeCrippenVsa(ComputeContext& context, const MordredGroupArtifacts& artifacts,
                       bool molarRefractivity, RequestGatedBuilder& builder) {
  if (!artifacts.labute_asa) return;
  const LabuteASAResult& labute = *artifacts.labute_asa;
  const CrippenAtomContributions& crippen = context.CrippenContributions();
  const std::vector<double>& keys = molarRefractivity ? crippen.mr : crippen.logp;
  if (!labute_matches_crippen_atoms(labute, crippen) || keys.size() != labute.contributions.size())
    return;
  const VsaEdges& edges = molarRefractivity ? kSmrVsaEdges : kSlogPVsaEdges;
  if (const auto sums = FiniteBins(edges, keys, labute.contributions))
    SetBins(builder, molarRefractivity ? "SMR_VSA" : "SlogP_VSA", *sums);
}

}  // namespace

void compute_labute_asa_group(const QvChem::QvMolBase& mol, ComputeContext&,
                              MordredGroupArtifacts& artifacts, const ColumnRequest&,
                              RequestGatedBuilder& builder) {
  // The result is stored whether or not the total itself was requested, because the later groups
  // need the per-atom areas.
  artifacts.labute_asa = compute_labute_asa_contributions(mol);
  if (artifacts.labute_asa) builder.SetFloat("LabuteASA", artifacts.labute_asa->total);
}

void compute_peoe_vsa_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                            MordredGroupArtifacts&, const ColumnRequest&,
                            RequestGatedBuilder& builder) {
  // The bin is chosen by the heavy atom's own charge; the charges of its hydrogens are not added.
  const GasteigerChargeResult& charges = context.GasteigerCharges();
  const LabuteASAResult area = compute_labute_asa_contributions_permissive(mol);
  if (charges.charges.size() != area.contributions.size() ||
      charges.atom_indices != area.atom_indices)
    return;
  // No finiteness test: a NaN charge goes to the top bin, a NaN area makes its bin NaN.
  std::vector<double> sums(kPeoeVsaEdges.count + 1, 0.0);
  // An atom with charge -0.3 falls in bin 1, since bin 0 takes only charges below the first edge.
  // Charges of 0.3 and above go to the dropped bin, so the columns can add up to less than the
  // total area.
  for (std::size_t j = 0; j < area.contributions.size(); ++j)
    sums[vsa_bin(kPeoeVsaEdges, charges.charges[j])] += area.contributions[j];
  sums.pop_back();
  SetBins(builder, "PEOE_VSA", sums);
}

void compute_smr_vsa_group(const QvChem::QvMolBase&, ComputeContext& context,
                           MordredGroupArtifacts& artifacts, const ColumnRequest&,
                           RequestGatedBuilder& builder) {
  ComputeCrippenVsa(context, artifacts, true, builder);
}

void compute_slogp_vsa_group(const QvChem::QvMolBase&, ComputeContext& context,
                             MordredGroupArtifacts& artifacts, const ColumnRequest&,
                             RequestGatedBuilder& builder) {
  ComputeCrippenVsa(context, artifacts, false, builder);
}

void compute_vsa_estate_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                              MordredGroupArtifacts& artifacts, const ColumnRequest&,
                              RequestGatedBuilder& builder) {
  // Areas are absent if the LabuteASA group has not run or had no result; the columns then stay
  // unset instead of becoming zero.
  if (!artifacts.labute_asa) return;
  if (const auto sums = vsa_estate_bins(mol, *artifacts.labute_asa, &context))
    SetBins(builder, "VSA_EState", *sums);
}

void compute_estate_vsa_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                              MordredGroupArtifacts& artifacts, const ColumnRequest&,
                              RequestGatedBuilder& builder) {
  if (!artifacts.labute_asa) return;
  // Passing the context lets this group reuse the E-state indices already computed for the same
  // molecule object.
  if (const auto sums = estate_vsa_bins(mol, *artifacts.labute_asa, &context))
    SetBins(builder, "EState_VSA", *sums);
}

}  // namespace QvFP
