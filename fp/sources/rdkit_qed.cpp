/*
 * Computes the qed column as a weighted geometric mean of eight desirability scores.
 * qed_properties() gathers the eight inputs from the molecule, qed_from_properties() sends each
 * through its own curve and averages the logarithms, and the group function joins the two. The
 * inputs are paired with the curve parameters by position. If the aromatic rings cannot be
 * counted, the missing value travels up and the column is left unset.
 */
#include "fp/sources/rdkit_qed.h"

#include <cmath>
#include <memory>
#include <vector>

#include "chem/model/mol_handles.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/graph_cycles.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/descriptors/prepared_molecule.h"
#include "fp/sources/rdkit_counts_weights.h"
#include "fp/sources/rdkit_qed_table.h"
#include "fp/sources/rdkit_smarts_patterns.h"
#include "fp/sources/rdkit_summary_groups.h"

namespace QvFP {

namespace {

// One row per property, in the order of the values array in qed_from_properties(): mw, alogp, hba,
// hbd, psa, rotb, arom, alerts. Swapping rows in one place alone would score properties with the
// wrong curve.
constexpr QedDesirability kDesirabilities[kQedPropertyCount] = {
    {2.817065973, 392.5754953, 290.7489764, 2.419764353, 49.22325677, 65.37051707, 104.9805561,
     0.66},
    {3.172690585, 137.8624751, 2.534937431, 4.581497897, 0.822739154, 0.576295591, 131.3186604,
     0.46},
    {2.948620388, 160.4605972, 3.615294657, 4.435986202, 0.290141953, 1.300669958, 148.7763046,
     0.05},
    {1.618662227, 1010.051101, 0.985094388, 1e-09, 0.713820843, 0.920922555, 258.1632616, 0.61},
    {1.876861559, 125.2232657, 62.90773554, 87.83366614, 12.01999824, 28.51324732, 104.5686167,
     0.06},
    {0.01, 272.4121427, 2.55837997, 1.565547684, 1.271567166, 2.758063707, 105.4420403, 0.65},
    {3.21778897, 957.7374108, 2.274627939, 1e-09, 1.317690384, 0.375760881, 312.337261, 0.48},
    {0.01, 1199.094025, -0.09002883, 1e-09, 0.185904477, 0.875193782, 417.725314, 0.95},
};

// A rising sigmoid centred at c - d/2 times a falling one centred at c + d/2, which gives a hump
// around c; e and f set how steep the two sides are. Far from the hump the value falls to about a
// / dmax. Since a is positive in each row, the result stays above 0 and its logarithm is finite.
double Desire(const QedDesirability& p, double x) {
  return (p.a + p.b / (1 + std::exp(-(x - p.c + p.d / 2) / p.e)) *
                    (1 - 1 / (1 + std::exp(-(x - p.c - p.d / 2) / p.f)))) /
         p.dmax;
}

const CompiledPatternList& AcceptorPatterns() {
  static const CompiledPatternList patterns(qed_acceptor_smarts());
  return patterns;
}

const CompiledPatternList& AlertPatterns() {
  static const CompiledPatternList patterns(qed_alert_smarts());
  return patterns;
}

const CompiledPatternList& AliphaticRingAtomPattern() {
  static const CompiledPatternList patterns({"[$([A;R][!a])]"});
  return patterns;
}

}  // namespace

const QedDesirability* qed_ads_parameters() { return kDesirabilities; }

// Deletes aliphatic ring atoms that have a non-aromatic neighbour and counts the rings that
// remain. In tetralin the four CH2 atoms go and one ring is left, so the result is 1. A ring atom
// bonded only to aromatic atoms does not match and stays, so its ring can still count.
std::optional<std::size_t> qed_aromatic_ring_count(const QvChem::QvMolBase& mol) {
  // Atoms are deleted below, so the work happens on a copy and the caller's molecule keeps its
  // atoms.
  QvChem::QvGraphMol copy(mol);
  const QvChem::QvSubSearch* search = AliphaticRingAtomPattern().ForThisThread()[0].get();
  if (search != nullptr) {
    // Atoms are collected first and deleted after the loop, because the iterator is still walking
    // matches on this molecule. The seen flags keep an atom from being deleted twice.
    std::vector<QvChem::QvAtomBase*> doomed;
    std::vector<unsigned char> seen(copy->GetMaxAtomIdx() + 1, 0);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search->Match(copy, true));
    for (; matches && matches->IsValid(); matches->Next()) {
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvChem::QvAtomBase>>> pairs(
          matches->Target()->GetAtoms());
      for (; pairs && pairs->IsValid(); pairs->Next()) {
        const auto& pair = *pairs->Target();
        if (pair.pattern == nullptr || pair.target == nullptr || pair.pattern->GetIdx() != 0)
          continue;
        const unsigned index = pair.target->GetIdx();
        if (index < seen.size() && !seen[index]) {
          seen[index] = 1;
          doomed.push_back(pair.target);
        }
      }
    }
    for (QvChem::QvAtomBase* atom : doomed) copy->DeleteAtom(atom);
  }
  // Rings must be perceived again, as the deletions have broken some of those known before.
  QvChem::QvPerceiveRings(copy);
  const auto rings = heavy_atom_rings(copy);
  if (!rings) return std::nullopt;
  return rings->size();
}

// The logP total is taken from mol and the other properties from work, so the two arguments are
// not interchangeable.
std::optional<QedProperties> qed_properties(const QvChem::QvMolBase& mol,
                                            const QvChem::QvMolBase& work) {
  QedProperties p;
  const std::optional<std::size_t> aromatic = qed_aromatic_ring_count(work);
  if (!aromatic) return std::nullopt;
  p.arom = static_cast<double>(*aromatic);
  p.mw = molecular_weight(work);
  p.alogp = compute_crippen_totals(mol).logp;
  // Matches are added up over the acceptor patterns, so an atom hit by two different patterns
  // counts twice.
  for (const auto& search : AcceptorPatterns().ForThisThread())
    p.hba += static_cast<double>(count_distinct_pattern_matches(work, search.get()));
  const auto& counts = rdkit_count_patterns().ForThisThread();
  p.hbd = static_cast<double>(count_pattern_first_atoms(work, counts[kDonorPattern].get()));
  p.psa = rdkit_tpsa(work);
  p.rotb = static_cast<double>(
      count_distinct_pattern_matches(work, counts[kRotatableBondPattern].get()));
  // An alert pattern adds 1 however often it matches, unlike the acceptors above. A null search
  // adds nothing.
  for (const auto& search : AlertPatterns().ForThisThread())
    if (search && search->SingleMatch(work)) p.alerts += 1;
  return p;
}

double qed_from_properties(const QedProperties& p) {
  const double values[8] = {p.mw, p.alogp, p.hba, p.hbd, p.psa, p.rotb, p.arom, p.alerts};
  double sum = 0.0, weights = 0.0;
  for (int i = 0; i < 8; ++i) {
    sum += kDesirabilities[i].weight * std::log(Desire(kDesirabilities[i], values[i]));
    weights += kDesirabilities[i].weight;
  }
  return std::exp(sum / weights);
}

void compute_rdkit_qed_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                             RDKitGroupArtifacts&, const ColumnRequest&,
                             RequestGatedBuilder& builder) {
  const PreparedMolecule prepared(context.PerceivedMolecule(), true, true, true);
  // Both molecules are passed on: the original for logP and the prepared one for the rest.
  if (const auto properties = qed_properties(mol, prepared.Get()))
    builder.SetFloat("qed", qed_from_properties(*properties));
}

}  // namespace QvFP
