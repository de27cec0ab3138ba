/*
 * Sums over all atom pairs the product of two atom weights times sin(s d) / (s d), where d is the
 * pair's distance and s runs from 0 to 31. The group function hands the stored geometry to
 * morse_values, which takes one weight vector per weighting from morse_atom_weights and
 * accumulates them together; set_morse_columns then writes the results under cached names. The
 * weighting table fixes the order that the weights and the names share.
 */
#include "fp/mordred/morse.h"

#include <cmath>

#include "fp/mordred/atomic_properties.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

constexpr std::size_t kWeightingCount = 5;

// "Mor01" ... "Mor32" + suffix for every weighting, built once.
const std::array<std::array<std::string, kMorseScatteringValues>, kWeightingCount>& ColumnNames() {
  static const auto names = [] {
    std::array<std::array<std::string, kMorseScatteringValues>, kWeightingCount> table;
    for (std::size_t w = 0; w < kWeightingCount; ++w)
      for (int i = 1; i <= kMorseScatteringValues; ++i)
        table[w][i - 1] = std::string("Mor") + (i < 10 ? "0" : "") + std::to_string(i) +
                          morse_weightings()[w].suffix;
    return table;
  }();
  return names;
}

}  // namespace

const std::array<MorseWeighting, 5>& morse_weightings() {
  static constexpr std::array<MorseWeighting, 5> kWeightings = {{
      {"", 1.0, nullptr},
      {"m", 12.011, element_atomic_mass},
      {"v", 20.579526276115534, element_vdw_volume},
      {"se", 2.746, element_sanderson_en},
      {"p", 1.67, element_polarizability},
  }};
  return kWeightings;
}

std::optional<std::vector<double>> morse_atom_weights(const Geometry3D& geometry,
                                                      const MorseWeighting& weighting) {
  std::vector<double> weights(geometry.Size(), 1.0);
  if (!weighting.element_value) return weights;
  for (std::size_t i = 0; i < geometry.Size(); ++i) {
    const std::optional<double> value =
        weighting.element_value(static_cast<unsigned>(geometry.atoms[i].atomic_number));
    // One element without a value drops this weighting for the whole molecule; the other
    // weightings are unaffected.
    if (!value) return std::nullopt;
    // An atom whose property equals the scale weighs exactly 1; under "m" a value of 24.022 gives
    // 24.022 / 12.011 = 2.
    weights[i] = *value / weighting.scale;
  }
  return weights;
}

std::vector<MorseResult> morse_values(const Geometry3D* geometry) {
  std::vector<MorseResult> results;
  if (!geometry || geometry->Size() < 2) return results;
  const std::size_t n = geometry->Size();

  // Every weighting shares the scattering terms of a pair, so the pairs are walked once and
  // each term is added to the sums of all weightings that have weights.
  std::array<std::optional<std::vector<double>>, kWeightingCount> weights;
  std::array<std::size_t, kWeightingCount> present{};
  std::size_t count = 0;
  for (std::size_t w = 0; w < kWeightingCount; ++w) {
    weights[w] = morse_atom_weights(*geometry, morse_weightings()[w]);
    // Packs the usable table indices at the front: if only entry 2 has no weights, present starts
    // 0, 1, 3, 4 and count is 4.
    if (weights[w]) present[count++] = w;
  }
  std::vector<double> sums(count * kMorseScatteringValues, 0.0);
  bool coincident = false;
  std::array<double, kWeightingCount> products{};
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t k = j + 1; k < n; ++k) {
      for (std::size_t p = 0; p < count; ++p)
        products[p] = (*weights[present[p]])[j] * (*weights[present[p]])[k];
      const double d = geometry->Distance(j, k);
      if (d == 0.0) coincident = true;
      // At s = 0 the factor sin(x) / x has the limit 1, so the bare product is added and nothing
      // is divided by zero.
      for (std::size_t p = 0; p < count; ++p) sums[p * kMorseScatteringValues] += products[p];
      for (int t = 1; t < kMorseScatteringValues; ++t) {
        const double x = t * d;
        // Two unit weights at distance 1.5 add sin(1.5) / 1.5, about 0.665, at t = 1. At distance
        // 0 this is 0 / 0, a NaN that spoils the sums of every t above 0, so coincident atoms
        // leave only the first value set.
        const double f = std::sin(x) / x;
        for (std::size_t p = 0; p < count; ++p)
          sums[p * kMorseScatteringValues + t] += products[p] * f;
      }
    }

  for (std::size_t p = 0; p < count; ++p) {
    MorseResult result;
    result.suffix = morse_weightings()[present[p]].suffix;
    for (int t = 0; t < kMorseScatteringValues; ++t)
      if (t == 0 || !coincident) result.values[t] = sums[p * kMorseScatteringValues + t];
    results.push_back(std::move(result));
  }
  return results;
}

void set_morse_columns(RequestGatedBuilder& builder, const std::vector<MorseResult>& results) {
  for (const MorseResult& result : results) {
    // The row is found by suffix because results may skip weightings, so a position in results is
    // not a table row.
    std::size_t w = 0;
    while (w + 1 < kWeightingCount && result.suffix != morse_weightings()[w].suffix) ++w;
    for (int t = 0; t < kMorseScatteringValues; ++t)
      if (result.values[t]) builder.SetFloat(ColumnNames()[w][t], *result.values[t]);
  }
}

void compute_morse_group(const QvChem::QvMolBase&, ComputeContext&, MordredGroupArtifacts& artifacts,
                         const ColumnRequest&, RequestGatedBuilder& builder) {
  set_morse_columns(builder, morse_values(artifacts.geometry ? &artifacts.geometry->first : nullptr));
}

}  // namespace QvFP
