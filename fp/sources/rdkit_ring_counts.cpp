/*
 * Counts the rings of the heavy-atom graph and sorts each one into overlapping classes.
 * rdkit_ring_count_summary walks the atoms and bonds of each ring, notes whether it holds a hetero
 * atom, a non-aromatic bond or an unsaturated bond, and raises the matching counters.
 * compute_rdkit_ring_counts_group runs it on a prepared form of the context's perceived molecule
 * and stores the counters as columns.
 */
#include "fp/sources/rdkit_ring_counts.h"

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "fp/descriptors/graph_cycles.h"
#include "fp/descriptors/prepared_molecule.h"

namespace QvFP {

std::optional<RingCountSummary> rdkit_ring_count_summary(const QvChem::QvMolBase& mol) {
  const auto rings = heavy_atom_rings(mol);
  if (!rings) return std::nullopt;
  RingCountSummary summary;
  summary.rings = static_cast<std::int64_t>(rings->size());
  for (const std::vector<const QvChem::QvAtomBase*>& ring : *rings) {
    bool hetero = false, nonAromatic = false, unsaturated = false;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (ring[i]->GetAtomicNum() != 6) hetero = true;
      // The modulo pairs the last atom with the first, so the closing bond is tested too: in a
      // six-membered ring i = 5 pairs atoms 5 and 0.
      const QvChem::QvBondBase* bond = ring[i]->GetBond(ring[(i + 1) % ring.size()]);
      if (bond == nullptr) continue;
      if (!bond->IsAromatic()) nonAromatic = true;
      if (bond->IsAromatic() || bond->GetOrder() >= 2) unsaturated = true;
    }
    // One non-aromatic bond makes the whole ring aliphatic, so aromatic and aliphatic add up to
    // the ring total.
    if (!nonAromatic) {
      ++summary.aromatic;
      ++(hetero ? summary.aromatic_heterocycles : summary.aromatic_carbocycles);
    } else {
      ++summary.aliphatic;
      ++(hetero ? summary.aliphatic_heterocycles : summary.aliphatic_carbocycles);
    }
    // Counted on top of the split above. In tetralin the second ring is aliphatic, yet the
    // aromatic bond it shares with the benzene ring keeps it out of saturated.
    if (!unsaturated) {
      ++summary.saturated;
      ++(hetero ? summary.saturated_heterocycles : summary.saturated_carbocycles);
    }
    if (hetero) ++summary.heterocycles;
  }
  return summary;
}

void compute_rdkit_ring_counts_group(const QvChem::QvMolBase&, ComputeContext& context,
                                     RDKitGroupArtifacts&, const ColumnRequest&,
                                     RequestGatedBuilder& builder) {
  // Hydrogens stay: the ring list is of the heavy-atom graph anyway.
  const PreparedMolecule prepared(context.PerceivedMolecule(), false, false, false);
  const std::optional<RingCountSummary> summary = rdkit_ring_count_summary(prepared.Get());
  // Without a ring set no column is set, so a failed search is not stored as zero rings.
  if (!summary) return;
  builder.SetInt("RingCount", summary->rings);
  builder.SetInt("NumAromaticRings", summary->aromatic);
  builder.SetInt("NumAliphaticRings", summary->aliphatic);
  builder.SetInt("NumSaturatedRings", summary->saturated);
  builder.SetInt("NumAromaticCarbocycles", summary->aromatic_carbocycles);
  builder.SetInt("NumAromaticHeterocycles", summary->aromatic_heterocycles);
  builder.SetInt("NumAliphaticCarbocycles", summary->aliphatic_carbocycles);
  builder.SetInt("NumAliphaticHeterocycles", summary->aliphatic_heterocycles);
  builder.SetInt("NumSaturatedCarbocycles", summary->saturated_carbocycles);
  builder.SetInt("NumSaturatedHeterocycles", summary->saturated_heterocycles);
  builder.SetInt("NumHeterocycles", summary->heterocycles);
}

}  // namespace QvFP
