/*
 * Turns per-atom surface areas and partial charges into charged partial surface area columns.
 * compute_cpsa_group passes the shared geometry to cpsa_values, which gathers areas and charges
 * for the geometry's atoms; cpsa_values_of does the arithmetic and set_cpsa_columns writes the
 * result. A value that cannot be formed stays an empty optional through these steps, and its
 * column is then not set.
 */
#include "fp/mordred/cpsa.h"

#include <cmath>
#include <string>

#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_groups.h"
#include "fp/mordred/surface_area.h"

namespace QvFP {

namespace {

// Compared strictly with the absolute charge, so an atom at exactly 0.2 counts as polar.
constexpr double kPolarCharge = 0.2;

bool Selected(double charge, ChargeSign sign) {
  return sign == ChargeSign::Negative ? charge < 0.0 : charge > 0.0;
}

void SetIf(RequestGatedBuilder& builder, const std::string& name, const std::optional<double>& value) {
  if (value) builder.SetFloat(name, *value);
}

}  // namespace

// One pass gathers the sums the versions share. With areas 10, 20, 30 and charges -0.1, -0.3, 0.4,
// the negative sign gives area 30 and charge -0.4, so versions 1 to 5 are 30, -12, -7, -4 (over
// three atoms) and -6 (over two).
std::optional<double> partial_surface_area(const std::vector<double>& areas,
                                           const std::vector<double>& charges, int version,
                                           ChargeSign sign) {
  double area = 0.0, charge = 0.0, product = 0.0;
  std::size_t selected = 0;
  for (std::size_t i = 0; i < areas.size() && i < charges.size(); ++i) {
    if (!Selected(charges[i], sign)) continue;
    area += areas[i];
    charge += charges[i];
    product += areas[i] * charges[i];
    ++selected;
  }
  switch (version) {
    case 1: return area;
    case 2: return area * charge;
    case 3: return product;
    case 4:
      if (areas.empty()) return std::nullopt;
      return area * charge / static_cast<double>(areas.size());
    case 5:
      if (selected == 0) return std::nullopt;
      return area * charge / static_cast<double>(selected);
    default: return std::nullopt;
  }
}

// For areas 10 and 20 with charges -0.1 and -0.3, the second atom is strongest, its relative
// charge is -0.3 / -0.4 = 0.75, and the result is 20 / 0.75, about 26.7.
std::optional<double> relative_charge_surface_area(const std::vector<double>& areas,
                                                   const std::vector<double>& charges,
                                                   ChargeSign sign) {
  bool any = false;
  std::size_t strongest = 0;
  double sum = 0.0;
  for (std::size_t i = 0; i < areas.size() && i < charges.size(); ++i) {
    if (!Selected(charges[i], sign)) continue;
    // The strict comparison keeps the first atom when two share the largest absolute charge, so
    // the area used depends on atom order.
    if (!any || std::fabs(charges[i]) > std::fabs(charges[strongest])) strongest = i;
    any = true;
    sum += charges[i];
  }
  if (!any) return 0.0;
  if (sum == 0.0) return std::nullopt;
  const double relative = charges[strongest] / sum;
  if (relative == 0.0) return std::nullopt;
  return areas[strongest] / relative;
}

CPSAValues cpsa_values_of(const std::vector<double>& areas, const std::vector<double>& charges) {
  CPSAValues v;
  double total = 0.0;
  for (const double a : areas) total += a;
  // The total is a divisor below, so a zero or non-finite total leaves the fractional, weighted
  // and relative values absent while the plain sums are still filled.
  const bool usableTotal = std::isfinite(total) && total != 0.0;
  for (int k = 1; k <= 5; ++k) {
    const std::size_t p = static_cast<std::size_t>(k - 1);
    v.PNSA[p] = partial_surface_area(areas, charges, k, ChargeSign::Negative);
    v.PPSA[p] = partial_surface_area(areas, charges, k, ChargeSign::Positive);
    // For versions 2 to 5 the negative part is zero or below, so this subtraction adds the two
    // magnitudes. Version 5 needs atoms of both signs.
    if (v.PNSA[p] && v.PPSA[p]) v.DPSA[p] = *v.PPSA[p] - *v.PNSA[p];
    if (!usableTotal) continue;
    if (v.PNSA[p]) {
      v.FNSA[p] = *v.PNSA[p] / total;
      v.WNSA[p] = *v.PNSA[p] * total / 1000.0;
    }
    if (v.PPSA[p]) {
      v.FPSA[p] = *v.PPSA[p] / total;
      v.WPSA[p] = *v.PPSA[p] * total / 1000.0;
    }
  }
  v.RNCS = relative_charge_surface_area(areas, charges, ChargeSign::Negative);
  v.RPCS = relative_charge_surface_area(areas, charges, ChargeSign::Positive);
  double hydrophobic = 0.0, polar = 0.0;
  for (std::size_t i = 0; i < areas.size() && i < charges.size(); ++i)
    (std::fabs(charges[i]) < kPolarCharge ? hydrophobic : polar) += areas[i];
  v.TASA = hydrophobic;
  v.TPSA = polar;
  if (usableTotal) {
    v.RASA = hydrophobic / total;
    v.RPSA = polar / total;
  }
  return v;
}

std::optional<CPSAValues> cpsa_values(const QvChem::QvMolBase& mol, const Geometry3D* all) {
  if (!all) return std::nullopt;
  const std::optional<std::vector<double>> areas = atomic_surface_areas(all);
  if (!areas) return std::nullopt;
  const QvChem::QvGraphMol copy = make_aromatic_explicit_hydrogen_copy(mol);
  std::vector<int> indices;
  indices.reserve(all->Size());
  // Charges are requested in the order of the geometry's atoms, because cpsa_values_of pairs areas
  // and charges by position alone.
  for (const Geometry3DAtom& atom : all->atoms) indices.push_back(atom.index);
  const std::optional<std::vector<double>> charges = gasteiger_charges_for_atoms(copy.Get(), indices);
  if (!charges || charges->size() != areas->size()) return std::nullopt;
  return cpsa_values_of(*areas, *charges);
}

void set_cpsa_columns(RequestGatedBuilder& builder, const CPSAValues& v) {
  static const char* const kPrefixes[] = {"PNSA", "PPSA", "DPSA", "FNSA", "FPSA", "WNSA", "WPSA"};
  // Runs parallel to kPrefixes: entry p of both must name the same family, and the loop bound 7
  // must follow a change in length.
  const std::array<std::optional<double>, 5>* const versions[] = {&v.PNSA, &v.PPSA, &v.DPSA,
                                                                  &v.FNSA, &v.FPSA, &v.WNSA,
                                                                  &v.WPSA};
  // In schema order: each prefix runs through its five versions before the next.
  for (std::size_t p = 0; p < 7; ++p)
    for (int k = 1; k <= 5; ++k)
      SetIf(builder, kPrefixes[p] + std::to_string(k), (*versions[p])[k - 1]);
  SetIf(builder, "RNCS", v.RNCS);
  SetIf(builder, "RPCS", v.RPCS);
  SetIf(builder, "TASA", v.TASA);
  SetIf(builder, "TPSA", v.TPSA);
  SetIf(builder, "RASA", v.RASA);
  SetIf(builder, "RPSA", v.RPSA);
}

void compute_cpsa_group(const QvChem::QvMolBase& mol, ComputeContext&, MordredGroupArtifacts& artifacts,
                        const ColumnRequest&, RequestGatedBuilder& builder) {
  const std::optional<CPSAValues> values =
      cpsa_values(mol, artifacts.geometry ? &artifacts.geometry->first : nullptr);
  if (values) set_cpsa_columns(builder, *values);
}

}  // namespace QvFP
