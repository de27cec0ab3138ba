/*
 * Reduces atom and molecule properties to a few columns per group. Most groups read a result
 * cached or computed elsewhere and store its totals or extremes. The polar surface area is worked
 * out here: rdkit_tpsa reads the bonding of each N and O atom into PolarAtomTerms, looks it up in
 * a table of PolarRow entries, and falls back on a linear estimate when no row fits. What happens
 * without a result differs by group: a column may stay absent, or be stored as NaN.
 */
#include "fp/sources/rdkit_summary_groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/perception/ring_sizes.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/labute_asa.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/descriptors/prepared_molecule.h"
#include "fp/sources/rdkit_connectivity.h"  // the matrix size limit

namespace QvFP {

namespace {

// The bonds of a polar atom to heavy atoms, split by kind.
struct PolarAtomTerms {
  int heavy = 0, hydrogens = 0, charge = 0;
  int single = 0, double_ = 0, triple = 0, aromatic = 0;
  bool ring3 = false;
};

// Collects what the table rows are compared with. Rings and aromaticity must already be perceived,
// since both are read from the atom and its bonds.
PolarAtomTerms ReadTerms(const QvChem::QvAtomBase& atom) {
  PolarAtomTerms t;
  t.hydrogens = static_cast<int>(atom.GetTotalHCount());
  t.charge = atom.GetFormalCharge();
  t.ring3 = QvChem::QvAtomIsInRingSize(&atom, 3);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvChem::QvBondBase& bond = *bonds->Target();
    const QvChem::QvAtomBase* other = bond.GetNbr(&atom);
    // Bonds to explicit hydrogens are left out of the heavy count and of the bond kinds, because
    // the rows describe hydrogens in a field of their own.
    if (other == nullptr || other->GetAtomicNum() == 1) continue;
    ++t.heavy;
    // Aromaticity is tested before the order, so an aromatic bond is never also counted as single
    // or double, whatever order it stores.
    if (bond.IsAromatic()) ++t.aromatic;
    else if (bond.GetOrder() == 1) ++t.single;
    else if (bond.GetOrder() == 2) ++t.double_;
    else if (bond.GetOrder() == 3) ++t.triple;
  }
  return t;
}

// One row of a contribution table: -1 leaves a term free; ring3 is 1, 0 or -1 (free).
struct PolarRow {
  int heavy, hydrogens, single, double_, triple, aromatic, charge, ring3;
  double contribution;
};

// The free marker applies only to the fields that RowHolds compares through Holds. The charge is
// compared directly, so the -1 in an oxygen row is a real charge of minus one.
constexpr int F = -1;
// The ring3 field separates rows that are otherwise equal: a neutral NH with two single bonds
// gives 21.94 in a three-membered ring and 12.03 elsewhere. A new row must not overlap an earlier
// one, as the first that fits is taken.
constexpr PolarRow kNitrogenRows[] = {
    {1, 0, F, F, 1, F, 0, F, 23.79},  {1, 1, F, 1, F, F, 0, F, 23.85},
    {1, 2, 1, F, F, F, 0, F, 26.02},  {1, 2, F, 1, F, F, 1, F, 25.59},
    {1, 3, 1, F, F, F, 1, F, 27.64},  {2, 0, 1, 1, F, F, 0, F, 12.36},
    {2, 0, F, 1, 1, F, 0, F, 13.60},  {2, 0, 1, F, 1, F, 1, F, 4.36},
    {2, 0, F, F, F, 2, 0, F, 12.89},  {2, 1, 2, F, F, F, 0, 1, 21.94},
    {2, 1, 2, F, F, F, 0, 0, 12.03},  {2, 1, 1, 1, F, F, 1, F, 13.97},
    {2, 1, F, F, F, 2, 0, F, 15.79},  {2, 1, F, F, F, 2, 1, F, 14.14},
    {2, 2, 2, F, F, F, 1, F, 16.61},  {3, 0, 3, F, F, F, 0, 1, 3.01},
    {3, 0, 3, F, F, F, 0, 0, 3.24},   {3, 0, 1, 2, F, F, 0, F, 11.68},
    {3, 0, 2, 1, F, F, 1, F, 3.01},   {3, 0, F, F, F, 3, 0, F, 4.41},
    {3, 0, 1, F, F, 2, 0, F, 4.93},   {3, 0, F, 1, F, 2, 0, F, 8.39},
    {3, 0, F, F, F, 3, 1, F, 4.10},   {3, 0, 1, F, F, 2, 1, F, 3.88},
    {3, 1, 3, F, F, F, 1, F, 4.44},   {4, 0, 4, F, F, F, 1, F, 0.0},
};
constexpr PolarRow kOxygenRows[] = {
    {1, 0, F, 1, F, F, 0, F, 17.07},  {1, 0, 1, F, F, F, -1, F, 23.06},
    {1, 1, 1, F, F, F, 0, F, 20.23},  {2, 0, 2, F, F, F, 0, 1, 12.53},
    {2, 0, 2, F, F, F, 0, 0, 9.23},   {2, 0, F, F, F, 2, 0, F, 13.14},
};

bool Holds(int wanted, int value) { return wanted == F || wanted == value; }

bool RowHolds(const PolarRow& row, const PolarAtomTerms& t) {
  // Heavy neighbours, hydrogens and charge must match exactly in every row; only the bond kinds
  // and the ring condition can be left free.
  return row.heavy == t.heavy && row.hydrogens == t.hydrogens && Holds(row.single, t.single) &&
         Holds(row.double_, t.double_) && Holds(row.triple, t.triple) &&
         Holds(row.aromatic, t.aromatic) && row.charge == t.charge &&
         Holds(row.ring3, t.ring3 ? 1 : 0);
}

// Returns the first row that fits, or else an estimate that falls with each heavy neighbour and
// rises with each hydrogen.
template <std::size_t N>
double Contribution(const PolarRow (&rows)[N], const PolarAtomTerms& t, double base,
                    double perHeavy) {
  for (const PolarRow& row : rows)
    if (RowHolds(row, t)) return row.contribution;
  // No nitrogen row has a negative charge, so N- with two single bonds ends here: 30.5 - 8.2 * 2 =
  // 14.1. With four heavy neighbours and no hydrogen the sum would be -2.3, which the maximum
  // turns into 0.
  return std::max(0.0, base - perHeavy * t.heavy + 1.5 * t.hydrogens);
}

}  // namespace

// Adds the contributions in double and rounds only the final sum, so rounding errors do not build
// up over the atoms. Acetic acid gives 17.07 for the carbonyl oxygen and 20.23 for the hydroxyl,
// 37.30 in all.
double rdkit_tpsa(const QvChem::QvMolBase& mol) {
  double total = 0.0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvChem::QvAtomBase& atom = *atoms->Target();
    const unsigned z = atom.GetAtomicNum();
    if (z == 7) total += Contribution(kNitrogenRows, ReadTerms(atom), 30.5, 8.2);
    else if (z == 8) total += Contribution(kOxygenRows, ReadTerms(atom), 28.5, 8.6);
  }
  return round_to_hundredths(total);
}

void compute_rdkit_crippen_group(const QvChem::QvMolBase& mol, ComputeContext&,
                                 RDKitGroupArtifacts&, const ColumnRequest&,
                                 RequestGatedBuilder& builder) {
  const CrippenTotals totals = compute_crippen_totals(mol);
  builder.SetFloat("MolLogP", totals.logp);
  builder.SetFloat("MolMR", totals.mr);
}

void compute_rdkit_surface_polarity_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                          RDKitGroupArtifacts&, const ColumnRequest&,
                                          RequestGatedBuilder& builder) {
  // Each column has its own calculation, so each is started only on request. LabuteASA stays
  // absent when the contributions cannot be computed.
  if (builder.Requested("LabuteASA"))
    if (const auto labute = compute_labute_asa_contributions(mol))
      builder.SetFloat("LabuteASA", labute->total);
  if (builder.Requested("TPSA")) {
    const PreparedMolecule prepared(context.PerceivedMolecule(), false, false, false);
    builder.SetFloat("TPSA", rdkit_tpsa(prepared.Get()));
  }
}

void compute_rdkit_partial_charge_group(const QvChem::QvMolBase&, ComputeContext& context,
                                        RDKitGroupArtifacts&, const ColumnRequest&,
                                        RequestGatedBuilder& builder) {
  // The infinities lose to the first finite charge. They remain if there is no charge to compare,
  // and a NaN charge is passed over because both comparisons are false for it.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const double charge : context.GasteigerCharges().charges) {
    if (charge > high) high = charge;
    if (charge < low) low = charge;
  }
  builder.SetFloat("MinPartialCharge", low);
  builder.SetFloat("MaxPartialCharge", high);
  builder.SetFloat("MaxAbsPartialCharge", std::max(std::fabs(high), std::fabs(low)));
  // This is the smaller magnitude of the two extremes, not the smallest over the atoms: charges
  // -0.4, 0.05 and 0.3 give 0.3.
  builder.SetFloat("MinAbsPartialCharge", std::min(std::fabs(high), std::fabs(low)));
}

void compute_rdkit_estate_group(const QvChem::QvMolBase&, ComputeContext& context,
                                RDKitGroupArtifacts&, const ColumnRequest&,
                                RequestGatedBuilder& builder) {
  const std::vector<double>& values = context.EStateIndices();
  // Without atoms there is no first value to start from, and the columns stay absent.
  if (values.empty()) return;
  double high = values[0], low = values[0];
  double highAbs = std::fabs(values[0]), lowAbs = highAbs;
  for (const double value : values) {
    high = std::max(high, value);
    low = std::min(low, value);
    highAbs = std::max(highAbs, std::fabs(value));
    // Unlike the partial charge group, the smallest magnitude is taken over all atoms: values -1,
    // 0.2 and 5 give 0.2.
    lowAbs = std::min(lowAbs, std::fabs(value));
  }
  builder.SetFloat("MaxEStateIndex", high);
  builder.SetFloat("MinEStateIndex", low);
  builder.SetFloat("MaxAbsEStateIndex", highAbs);
  builder.SetFloat("MinAbsEStateIndex", lowAbs);
}

void compute_rdkit_bcut2d_group(const QvChem::QvMolBase&, ComputeContext& context,
                                RDKitGroupArtifacts&, const ColumnRequest&,
                                RequestGatedBuilder& builder) {
  // The eigen-decompositions are cubic: past the matrix limit the values count as unavailable.
  static const BCUT2DResult kUnavailable;
  // Only the chosen branch is evaluated, so past the limit BCUT2DValues is not called at all and
  // its cost is avoided.
  const BCUT2DResult& bcut = context.HeavyAtomGraph().atoms.size() > kRDKitMatrixHeavyAtomLimit
                                 ? kUnavailable
                                 : context.BCUT2DValues();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Runs parallel to names below: a value moved in one array must move in the other, or it is
  // stored under the wrong column.
  const double values[] = {bcut.mass_high, bcut.mass_low, bcut.charge_high, bcut.charge_low,
                           bcut.logp_high, bcut.logp_low, bcut.mr_high,     bcut.mr_low};
  const char* const names[] = {"BCUT2D_MWHI",   "BCUT2D_MWLOW",   "BCUT2D_CHGHI", "BCUT2D_CHGLO",
                               "BCUT2D_LOGPHI", "BCUT2D_LOGPLOW", "BCUT2D_MRHI",  "BCUT2D_MRLOW"};
  // Unavailable values are stored as NaN rather than left absent, as the reference does.
  for (int i = 0; i < 8; ++i) builder.SetFloat(names[i], bcut.valid ? values[i] : nan);
}

}  // namespace QvFP
