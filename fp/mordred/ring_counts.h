// Rings and fused ring systems of the hydrogen-free graph, counted by size, by the presence of
// atoms other than carbon and by aromaticity (the flags the molecule carries).

#ifndef QV_FP_MORDRED_RING_COUNTS_H
#define QV_FP_MORDRED_RING_COUNTS_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/graph_cycles.h"

namespace QvFP {

struct RingAtomAttributes {
  std::uint32_t atomic_number = 0;
  std::uint8_t aromatic = 0;
};

// Six families of 15: all (offset 0), hetero (15), aromatic (30), aromatic hetero (45),
// aliphatic (60), aliphatic hetero (75). In a family: slot 0 the total, slot 1 + L the rings
// of L atoms (L up to 12), slot 14 those of 12 or more atoms.
inline constexpr std::size_t kRingCountFamilySize = 15;
using RingCountTable = std::array<std::uint32_t, 6 * kRingCountFamilySize>;

struct RingCountTables {
  RingCountTable rings{};
  RingCountTable fused{};
};

// Absent when the ring search of a component exceeds its step budget (cages such as C60).
std::optional<RingCountTables> count_rings(const QvChem::QvMolBase& mol);
void classify_ring(RingCountTable& table, const VertexList& ring,
                   const std::vector<RingAtomAttributes>& attributes);
void add_ring_counts(RingCountTable& into, const RingCountTable& from);
std::vector<RingAtomAttributes> gather_ring_atom_attributes(
    const std::vector<RingAtomAttributes>& attributes, const VertexList& component);
// Rings sharing two or more atoms are linked; each system is the sorted atom union of a
// linked group. Rings without links form no system.
std::vector<VertexList> fused_ring_systems(const std::vector<VertexList>& rings);

}  // namespace QvFP

#endif
