/*
 * Sums one per-atom property in bins of another and stores each bin as a numbered column. Families
 * gives the column prefix and bin edges, compute_rdkit_vsa_group pairs each family with its key
 * and value vectors from the context, bin_by_edges does the sums and set_vsa_bin_columns names
 * them. The pairing goes by position, so the family table and the two pointer arrays must keep the
 * same order.
 */
#include "fp/sources/rdkit_vsa.h"

#include <algorithm>

namespace QvFP {

namespace {

struct VsaFamily {
  const char* prefix;
  std::vector<double> edges;
  // Counted from 1 like the column names, with 0 for none. SlogP_VSA has 11 edges and so 12 bins;
  // without bin 9 it fills 11 columns.
  int skipped;  // computed but not a column
};

// Edges must ascend within a family, because the bin search stops at the first edge above the key.
const std::vector<VsaFamily>& Families() {
  static const std::vector<VsaFamily> families = {
      {"SlogP_VSA", {-0.4, -0.2, 0.0, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6}, 9},
      {"SMR_VSA", {1.29, 1.82, 2.24, 2.45, 2.75, 3.05, 3.63, 3.8, 4.0}, 8},
      {"PEOE_VSA",
       {-0.3, -0.25, -0.2, -0.15, -0.1, -0.05, 0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3},
       0},
      {"EState_VSA", {-0.39, 0.29, 0.717, 1.165, 1.54, 1.807, 2.05, 4.69, 9.17, 15.0}, 11},
      {"VSA_EState", {4.78, 5.0, 5.41, 5.74, 6.0, 6.07, 6.45, 7.0, 11.0}, 0},
  };
  return families;
}

}  // namespace

std::optional<std::vector<double>> bin_by_edges(const std::vector<double>& keys,
                                                const std::vector<double>& values,
                                                const std::vector<double>& edges) {
  if (keys.size() != values.size()) return std::nullopt;
  std::vector<double> sums(edges.size() + 1, 0.0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A NaN key is below no edge, so it passes them all.
    std::size_t bin = 0;
    while (bin < edges.size() && !(keys[i] < edges[bin])) ++bin;
    sums[bin] += values[i];
  }
  return sums;
}

void set_vsa_bin_columns(RequestGatedBuilder& builder, const std::string& prefix,
                         const std::vector<double>& sums, int skipped) {
  for (std::size_t bin = 1; bin <= sums.size(); ++bin)
    if (static_cast<int>(bin) != skipped)
      builder.SetFloat(prefix + std::to_string(bin), sums[bin - 1]);
}

void compute_rdkit_vsa_group(const QvChem::QvMolBase&, ComputeContext& context,
                             RDKitGroupArtifacts&, const ColumnRequest&,
                             RequestGatedBuilder& builder) {
  const std::vector<double>& area = context.LabuteASAContributions();
  const CrippenAtomContributions& crippen = context.CrippenContributions();
  const std::vector<double>& charges = context.GasteigerCharges().charges;
  const std::vector<double>& estate = context.EStateIndices();
  const std::vector<double>* keys[] = {&crippen.logp, &crippen.mr, &charges, &estate, &area};
  // The last family swaps the roles: surface area is the key and the E-state value is summed.
  const std::vector<double>* values[] = {&area, &area, &area, &area, &estate};
  const std::vector<VsaFamily>& families = Families();
  // A family whose vectors differ in length sets no columns, while the others are still stored.
  for (std::size_t f = 0; f < families.size(); ++f)
    if (const auto sums = bin_by_edges(*keys[f], *values[f], families[f].edges))
      set_vsa_bin_columns(builder, families[f].prefix, *sums, families[f].skipped);
}

}  // namespace QvFP
