/*
 * Computes the constitutional, weight, path, chi, topological index, matrix spectrum and BCUT
 * columns. The functions share one signature: they take the graph, matrices or charges from the
 * ComputeContext, call a calculator and store its results in the builder by column name. A value
 * that cannot be calculated is not stored, so its column stays unset instead of holding a made-up
 * number. Two groups also write to the shared artifacts, the constitutional counts and the path
 * counts, and the kappa group reads both, so it has to run after them. The column names written
 * here must match those in the schema.
 */
#include "fp/mordred/mordred_groups.h"

#include <cmath>
#include <limits>
#include <string>

#include "fp/descriptors/molecular_mass.h"
#include "fp/mordred/chi_values.h"
#include "fp/mordred/constitutional_counts.h"
#include "fp/mordred/matrix_spectra.h"
#include "fp/mordred/path_counts.h"
#include "fp/mordred/topological_indices.h"

namespace QvFP {

namespace {

// Both ends count as inside, so 160.0 lies in the range 160 to 480. A NaN value fails both
// comparisons and gives false.
bool InRange(double low, double value, double high) { return low <= value && value <= high; }

// Path counts are 32-bit quantities; one that does not fit is left unset instead of wrapping.
void SetCount(RequestGatedBuilder& builder, const std::string& name, std::uint64_t count) {
  // 4294967295 is still stored; 4294967296 leaves the column unset. The check comes before the
  // cast, so the signed value cannot turn negative.
  if (count <= std::numeric_limits<std::uint32_t>::max())
    builder.SetInt(name, static_cast<std::int64_t>(count));
}

// Stores a chi value only when there is one, so an absent value leaves its column unset and is not
// confused with a calculated 0.
void SetChi(RequestGatedBuilder& builder, const std::string& name, const ChiValue& value) {
  if (value) builder.SetFloat(name, *value);
}

// The spectral columns: quantity, then the suffix ("_A", "_D", "_Dt", "_DzZ"). The trace has
// a column only where it can differ from 0.
void SetSpectrumColumns(RequestGatedBuilder& builder, const MatrixSpectrum& s,
                        const std::string& suffix, bool withTrace) {
  // An invalid spectrum leaves the whole set of columns unset; none of its fields is read.
  if (!s.valid) return;
  builder.SetFloat("SpAbs" + suffix, s.SpAbs);
  builder.SetFloat("SpMax" + suffix, s.SpMax);
  builder.SetFloat("SpDiam" + suffix, s.SpDiam);
  builder.SetFloat("SpAD" + suffix, s.SpAD);
  builder.SetFloat("SpMAD" + suffix, s.SpMAD);
  builder.SetFloat("LogEE" + suffix, s.LogEE);
  // The adjacency and distance groups pass false here, the detour and Barysz groups pass true.
  if (withTrace) builder.SetFloat("SM1" + suffix, s.SM1);
  builder.SetFloat("VE1" + suffix, s.VE1);
  builder.SetFloat("VE2" + suffix, s.VE2);
  builder.SetFloat("VE3" + suffix, s.VE3);
  builder.SetFloat("VR1" + suffix, s.VR1);
  builder.SetFloat("VR2" + suffix, s.VR2);
  // VR3 can be absent in a spectrum that is otherwise valid, so it has its own check.
  if (s.VR3) builder.SetFloat("VR3" + suffix, *s.VR3);
}

}  // namespace

// Fills the count, ratio, Crippen, polar surface and drug-likeness columns, then leaves the counts
// for the kappa group. Three views of the molecule are used: feature counts come from the
// perceived molecule, the total atom count and the mass from the context's working molecule, and
// nHeavyAtom from the molecule passed in.
void compute_constitutional_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                  MordredGroupArtifacts& artifacts, const ColumnRequest&,
                                  RequestGatedBuilder& builder) {
  const ConstitutionalCounts c = count_constitutional_features(context.PerceivedMolecule().Get());
  const QvChem::QvMolBase& working = context.Molecule();
  const std::uint32_t n = count_atoms_with_hydrogens(working);
  // Hydrogens are the total minus the heavy atoms: ethanol has 9 atoms, 3 of them heavy, so nH is
  // 6. The numbers come from two different molecule views and are unsigned, so without the
  // comparison a smaller total would wrap to a huge count.
  const std::uint32_t nH = n >= c.heavy_atoms ? n - c.heavy_atoms : 0;

  builder.SetInt("nAcid", c.acid_atoms);
  builder.SetInt("nBase", c.base_atoms);
  builder.SetInt("nAromAtom", c.aromatic_atoms);
  builder.SetInt("nAromBond", c.aromatic_bonds);
  builder.SetInt("nAtom", n);
  builder.SetInt("nHeavyAtom", count_heavy_atoms(mol));
  builder.SetInt("nSpiro", c.spiro_atoms);
  builder.SetInt("nBridgehead", c.bridgehead_atoms);
  builder.SetInt("nHetero", c.hetero_atoms);
  builder.SetInt("nH", nH);
  builder.SetInt("nB", c.boron);
  builder.SetInt("nC", c.carbon);
  builder.SetInt("nN", c.nitrogen);
  builder.SetInt("nO", c.oxygen);
  builder.SetInt("nS", c.sulfur);
  builder.SetInt("nP", c.phosphorus);
  builder.SetInt("nF", c.fluorine);
  builder.SetInt("nCl", c.chlorine);
  builder.SetInt("nBr", c.bromine);
  builder.SetInt("nI", c.iodine);
  builder.SetInt("nX", c.halogens);
  // The counted bonds join heavy atoms only; each hydrogen adds one single bond. Ethanol has 2
  // heavy bonds and 6 hydrogens, so nBonds is 8. Widening to 64 bits first keeps the sum from
  // overflowing, and the same addition follows for nBondsS and nBondsKS.
  builder.SetInt("nBonds", std::int64_t{c.heavy_bonds} + nH);
  builder.SetInt("nBondsO", c.heavy_bonds);
  builder.SetInt("nBondsS", std::int64_t{c.single_bonds} + nH);
  builder.SetInt("nBondsD", c.double_bonds);
  builder.SetInt("nBondsT", c.triple_bonds);
  builder.SetInt("nBondsA", c.aromatic_bonds);
  builder.SetInt("nBondsM", c.multiple_bonds);
  // Aromatic bonds are split into single and double ones as in a Kekulé structure, with the odd
  // bond going to the single side. Benzene's 6 give 3 and 3, so nBondsKS is 3 + 6 hydrogens = 9
  // and nBondsKD is 3; naphthalene's 11 give 6 single and 5 double. The two integer halves must
  // stay complementary, or an aromatic bond would be lost or counted twice.
  builder.SetInt("nBondsKS",
                 std::int64_t{c.single_bonds} + (c.aromatic_bonds - c.aromatic_bonds / 2) + nH);
  builder.SetInt("nBondsKD", std::int64_t{c.aromatic_bonds / 2} + c.double_bonds);
  // The array index is the first digit of the column name, so C2SP3 reads sp3_carbons[2].
  builder.SetInt("C1SP1", c.sp_carbons[1]);
  builder.SetInt("C2SP1", c.sp_carbons[2]);
  builder.SetInt("C1SP2", c.sp2_carbons[1]);
  builder.SetInt("C2SP2", c.sp2_carbons[2]);
  builder.SetInt("C3SP2", c.sp2_carbons[3]);
  builder.SetInt("C1SP3", c.sp3_carbons[1]);
  builder.SetInt("C2SP3", c.sp3_carbons[2]);
  builder.SetInt("C3SP3", c.sp3_carbons[3]);
  builder.SetInt("C4SP3", c.sp3_carbons[4]);
  // The denominator holds sp2 and sp3 carbons only, which is where HybRatio differs from FCSP3.
  // Propyne has one sp3 carbon, no sp2 carbon and three carbons in total, so HybRatio is 1 and
  // FCSP3 is 1/3.
  const std::uint64_t hybridized = std::uint64_t{c.sp2_carbon_total} + c.sp3_carbon_total;
  if (hybridized != 0)
    builder.SetFloat("HybRatio", static_cast<double>(c.sp3_carbon_total) / hybridized);
  // Without carbon this column is stored as 0, while HybRatio stays unset when its denominator is
  // 0.
  builder.SetFloat("FCSP3",
                   c.carbon == 0 ? 0.0 : static_cast<double>(c.sp3_carbon_total) / c.carbon);
  builder.SetFloat("fragCpx", fragment_complexity(c));
  builder.SetInt("nHBAcc", c.hbond_acceptors);
  builder.SetInt("nHBDon", c.hbond_donors);
  builder.SetInt("nRot", c.rotatable_bonds);
  // A molecule without heavy bonds, such as methane, has no ratio; the check avoids dividing by
  // zero.
  if (c.heavy_bonds != 0)
    builder.SetFloat("RotRatio", static_cast<double>(c.rotatable_bonds) / c.heavy_bonds);
  builder.SetFloat("SLogP", c.crippen_logp);
  builder.SetFloat("SMR", c.crippen_mr);
  builder.SetFloat("TopoPSA(NO)", c.tpsa_no);
  builder.SetFloat("TopoPSA", c.tpsa);

  // Both filters use this one mass, so they judge the same molecule.
  const double mass = exact_molecular_mass(working);
  // All four limits must hold and the limits themselves pass: 5 donors are accepted, 6 are not.
  // One exceeded limit is enough for false.
  builder.SetBool("Lipinski", c.hbond_donors <= 5 && c.hbond_acceptors <= 10 &&
                                  mass <= 500.0 && c.crippen_logp <= 5.0);
  // The atom count in the second range includes hydrogens. Ethanol, with 9 atoms, lies below the
  // lower limit of 20 and gives false.
  builder.SetBool("GhoseFilter",
                  InRange(160.0, mass, 480.0) &&
                      InRange(20.0, static_cast<double>(c.heavy_atoms) + nH, 70.0) &&
                      InRange(-0.4, c.crippen_logp, 5.6) && InRange(40.0, c.crippen_mr, 130.0));
  // The kappa group takes its heavy atom count from this record and stores nothing if it is
  // absent.
  artifacts.constitutional = c;
}

// Both values are taken from the working molecule, the same one whose mass the drug-likeness
// filters use.
void compute_weight_group(const QvChem::QvMolBase&, ComputeContext& context,
                          MordredGroupArtifacts&, const ColumnRequest&,
                          RequestGatedBuilder& builder) {
  builder.SetFloat("MW", exact_molecular_mass(context.Molecule()));
  builder.SetFloat("AMW", average_atomic_mass(context.Molecule()));
}

// Stores path counts and the logarithms of the pi sums by length. An enumeration that did not
// complete gives no columns, because its counts would be too low.
void compute_path_count_group(const QvChem::QvMolBase&, ComputeContext& context,
                              MordredGroupArtifacts& artifacts, const ColumnRequest&,
                              RequestGatedBuilder& builder) {
  PathCountResult result = count_paths(context.HeavyAtomGraph());
  if (result.complete) {
    // The index into count and pi is the path length. MPC columns start at length 2, while piPC
    // starts at 1.
    for (unsigned length = 1; length <= kMaxPathLength; ++length) {
      const std::string suffix = std::to_string(length);
      if (length >= 2) SetCount(builder, "MPC" + suffix, result.count[length]);
      // Adding 1 keeps the logarithm defined when there is no path of this length: a sum of 0
      // gives 0 and a sum of 1 gives about 0.693.
      builder.SetFloat("piPC" + suffix, std::log(1.0 + result.pi[length]));
    }
    SetCount(builder, "TMPC10", result.total_count);
    builder.SetFloat("TpiPC10", std::log(1.0 + result.total_pi));
  }
  // Stored even when incomplete; a reader must check the complete flag, as the kappa group does.
  artifacts.path_counts = result;
}

// Works from the artifacts alone and does not touch the context, so a missing artifact means no
// values rather than a fresh calculation.
void compute_kappa_shape_index_group(const QvChem::QvMolBase&, ComputeContext&,
                                     MordredGroupArtifacts& artifacts, const ColumnRequest&,
                                     RequestGatedBuilder& builder) {
  // The dependencies ran first; a path enumeration cut by its budget gives no kappa value.
  if (!artifacts.constitutional || !artifacts.path_counts || !artifacts.path_counts->complete)
    return;
  // Indexed by path length, so p[1] to p[3] are the paths of one to three bonds. These are the
  // full 64-bit counts, also where SetCount left the matching MPC column unset.
  const std::array<std::uint64_t, kMaxPathLength + 1>& p = artifacts.path_counts->count;
  const KappaValues kappa =
      kappa_shape_indices(artifacts.constitutional->heavy_atoms, p[1], p[2], p[3]);
  // The three values are checked separately, so a molecule can have one kappa column set and
  // another unset.
  if (kappa.kier1) builder.SetFloat("Kier1", *kappa.kier1);
  if (kappa.kier2) builder.SetFloat("Kier2", *kappa.kier2);
  if (kappa.kier3) builder.SetFloat("Kier3", *kappa.kier3);
}

void compute_zagreb_index_group(const QvChem::QvMolBase&, ComputeContext& context,
                                MordredGroupArtifacts&, const ColumnRequest&,
                                RequestGatedBuilder& builder) {
  const ZagrebValues values = zagreb_values(context.HeavyAtomGraph());
  builder.SetFloat("Zagreb1", values.zagreb1);
  builder.SetFloat("Zagreb2", values.zagreb2);
  // Of the four values only this one can be absent; the other three are stored for every molecule.
  if (values.modified_zagreb1) builder.SetFloat("mZagreb1", *values.modified_zagreb1);
  builder.SetFloat("mZagreb2", values.modified_zagreb2);
}

void compute_vertex_adjacency_information_group(const QvChem::QvMolBase&,
                                                ComputeContext& context, MordredGroupArtifacts&,
                                                const ColumnRequest&,
                                                RequestGatedBuilder& builder) {
  if (const auto value = vertex_adjacency_information(context.HeavyAtomGraph()))
    builder.SetFloat("VAdjMat", *value);
}

void compute_balaban_j_group(const QvChem::QvMolBase&, ComputeContext& context,
                             MordredGroupArtifacts&, const ColumnRequest&,
                             RequestGatedBuilder& builder) {
  // Needs both the graph and the distance matrix of the heavy atoms; the column stays unset when
  // the calculator returns no value.
  if (const auto value = balaban_j(context.HeavyAtomGraph(), context.DistanceMatrix()))
    builder.SetFloat("BalabanJ", *value);
}

void compute_abc_index_group(const QvChem::QvMolBase&, ComputeContext& context,
                             MordredGroupArtifacts&, const ColumnRequest&,
                             RequestGatedBuilder& builder) {
  const AbcValues values = abc_indices(context.HeavyAtomGraph(), context.DistanceMatrix());
  builder.SetFloat("ABC", values.abc);
  builder.SetFloat("ABCGG", values.abcgg);
}

void compute_wiener_index_group(const QvChem::QvMolBase&, ComputeContext& context,
                                MordredGroupArtifacts&, const ColumnRequest&,
                                RequestGatedBuilder& builder) {
  // Both indices come from the distance matrix alone and are stored as integers without a
  // condition.
  const WienerValues values = wiener_indices(context.DistanceMatrix());
  builder.SetInt("WPath", values.path);
  builder.SetInt("WPol", values.polarity);
}

void compute_topological_index_group(const QvChem::QvMolBase&, ComputeContext& context,
                                     MordredGroupArtifacts&, const ColumnRequest&,
                                     RequestGatedBuilder& builder) {
  const TopologicalIndexValues values = topological_index_values(context.DistanceMatrix());
  // Each value has its own check, so an index that cannot be formed does not hold back the
  // diameter or radius.
  if (values.diameter) builder.SetInt("Diameter", *values.diameter);
  if (values.radius) builder.SetInt("Radius", *values.radius);
  if (values.shape_index) builder.SetFloat("TopoShapeIndex", *values.shape_index);
  if (values.petitjean_index) builder.SetFloat("PetitjeanIndex", *values.petitjean_index);
}

void compute_eccentric_connectivity_group(const QvChem::QvMolBase&, ComputeContext& context,
                                          MordredGroupArtifacts&, const ColumnRequest&,
                                          RequestGatedBuilder& builder) {
  builder.SetInt("ECIndex",
                 eccentric_connectivity_index(context.HeavyAtomGraph(), context.DistanceMatrix()));
}

void compute_chi_path_group(const QvChem::QvMolBase&, ComputeContext& context,
                            MordredGroupArtifacts&, const ColumnRequest&,
                            RequestGatedBuilder& builder) {
  const PathChiValues values = compute_path_chi_values(context.HeavyAtomGraph());
  // Orders 0 to 7 match the range listed for this group in the registry; widening one without the
  // other breaks the match. The columns are addressed by name, so writing them order by order here
  // is fine although the registry lists them code by code.
  for (std::size_t k = 0; k < 8; ++k) {
    const std::string order = std::to_string(k);
    SetChi(builder, "Xp-" + order + "d", values.delta[k]);
    SetChi(builder, "AXp-" + order + "d", values.delta_averaged[k]);
    SetChi(builder, "Xp-" + order + "dv", values.delta_v[k]);
    SetChi(builder, "AXp-" + order + "dv", values.delta_v_averaged[k]);
  }
}

// Covers chain, cluster and path-cluster subgraphs from a single enumeration, so if that is cut
// short the three families are all unset.
void compute_chi_subgraph_group(const QvChem::QvMolBase&, ComputeContext& context,
                                MordredGroupArtifacts&, const ColumnRequest&,
                                RequestGatedBuilder& builder) {
  const std::optional<SubgraphChiValues> values =
      compute_subgraph_chi_values(context.HeavyAtomGraph());
  if (!values) return;  // the enumeration ran out of steps
  // The arrays are indexed by order directly, without an offset. The three loops run over 3 to 7,
  // 3 to 6 and 4 to 6, the same ranges the registry passes to ChiNames, which makes 24 columns.
  for (std::size_t k = 3; k <= 7; ++k) {
    SetChi(builder, "Xch-" + std::to_string(k) + "d", values->chain_d[k]);
    SetChi(builder, "Xch-" + std::to_string(k) + "dv", values->chain_dv[k]);
  }
  for (std::size_t k = 3; k <= 6; ++k) {
    SetChi(builder, "Xc-" + std::to_string(k) + "d", values->cluster_d[k]);
    SetChi(builder, "Xc-" + std::to_string(k) + "dv", values->cluster_dv[k]);
  }
  for (std::size_t k = 4; k <= 6; ++k) {
    SetChi(builder, "Xpc-" + std::to_string(k) + "d", values->path_cluster_d[k]);
    SetChi(builder, "Xpc-" + std::to_string(k) + "dv", values->path_cluster_dv[k]);
  }
}

void compute_adjacency_matrix_group(const QvChem::QvMolBase&, ComputeContext& context,
                                    MordredGroupArtifacts&, const ColumnRequest&,
                                    RequestGatedBuilder& builder) {
  SetSpectrumColumns(builder, adjacency_matrix_spectrum(context.HeavyAtomGraph()), "_A", false);
}

void compute_distance_matrix_group(const QvChem::QvMolBase&, ComputeContext& context,
                                   MordredGroupArtifacts&, const ColumnRequest&,
                                   RequestGatedBuilder& builder) {
  const DistanceMatrix& distances = context.DistanceMatrix();
  SetSpectrumColumns(builder, distance_matrix_spectrum(context.HeavyAtomGraph(), distances),
                     "_D", false);
}

// Stores the spectrum of the detour matrix, with its trace, and the integer index that comes with
// it.
void compute_detour_matrix_group(const QvChem::QvMolBase&, ComputeContext& context,
                                 MordredGroupArtifacts&, const ColumnRequest&,
                                 RequestGatedBuilder& builder) {
  const DetourSpectrum detour = detour_matrix_spectrum(context.HeavyAtomGraph());
  // This check also covers DetourIndex, which is written outside SetSpectrumColumns and so is not
  // protected by the validity check there.
  if (!detour.valid) return;
  SetSpectrumColumns(builder, detour.spectrum, "_Dt", true);
  builder.SetInt("DetourIndex", detour.detour_index);
}

// Builds one matrix spectrum per atom property and stores it under a suffix made from the property
// name, such as "_DzZ". An invalid spectrum for one property leaves only that property's columns
// unset.
void compute_barysz_matrix_group(const QvChem::QvMolBase&, ComputeContext& context,
                                 MordredGroupArtifacts&, const ColumnRequest&,
                                 RequestGatedBuilder& builder) {
  const HeavyAtomGraph& graph = context.HeavyAtomGraph();
  for (const BaryszProperty& property : barysz_properties())
    SetSpectrumColumns(builder,
                       barysz_matrix_spectrum(graph, property.element_accessor,
                                              property.carbon_value),
                       barysz_column_name("", property.name), true);
}

// Stores the highest and lowest eigenvalue for each property. The charges are passed for every
// property along with the graph.
void compute_bcut_group(const QvChem::QvMolBase&, ComputeContext& context,
                        MordredGroupArtifacts&, const ColumnRequest&,
                        RequestGatedBuilder& builder) {
  const HeavyAtomGraph& graph = context.HeavyAtomGraph();
  const GasteigerChargeResult& charges = context.GasteigerCharges();
  for (const BcutProperty& property : bcut_properties()) {
    const BCUTResult result = bcut_eigenvalues(charges, graph, property);
    // The name in the column comes from the result; the ending is "-1h" for the high value and
    // "-1l" for the low one. The two are checked separately.
    if (result.high) builder.SetFloat("BCUT" + result.name + "-1h", *result.high);
    if (result.low) builder.SetFloat("BCUT" + result.name + "-1l", *result.low);
  }
}

}  // namespace QvFP
