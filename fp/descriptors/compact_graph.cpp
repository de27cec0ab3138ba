/*
 * Flattens a molecule into position-indexed arrays, reduces that to its non-hydrogen part, and
 * computes topological distances on the reduced graph. Data runs one way: CompactGraph reads the
 * molecule model, CompactHeavyGraph reads only the CompactGraph, and the distance function reads
 * only the heavy graph. Both adjacency lists are built alike, by counting neighbours per atom,
 * summing the counts to row offsets, and filling the rows in bond order.
 */
#include "fp/descriptors/compact_graph.h"

#include <memory>

#include "chem/model/bond_base.h"
#include "fp/descriptors/heavy_atom_graph.h"  // kUnreachableDistance
#include "fp/descriptors/molecule_walk.h"     // kNoPosition

namespace QvFP {

namespace {

// Rows are filled by advancing each row's start offset, which leaves offsets[i] at the start
// of row i + 1; shifting by one restores the starts.
void ShiftFilledOffsets(std::vector<std::uint32_t>& offsets) {
  // Runs from the back so that each start is copied before it is overwritten. Starts {0, 2, 3}
  // stand at {2, 3, 3} after filling and return to {0, 2, 3}. The vector must not be empty; both
  // callers size it to atoms + 1.
  for (std::size_t i = offsets.size() - 1; i > 0; --i) offsets[i] = offsets[i - 1];
  offsets[0] = 0;
}

}  // namespace

void CompactGraph::Assign(const QvChem::QvMolBase& mol) {
  atoms_.clear();
  bonds_.clear();
  atoms_.reserve(mol.NumAtoms());
  bonds_.reserve(mol.NumBonds());
  // Maps an atom's own index to its position in atoms_; the two may differ. The maximum index sets
  // only the initial size, and the loop grows the table if an index lies beyond it.
  position_of_index_.assign(mol.GetMaxAtomIdx(), kNoPosition);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvChem::QvAtomBase& atom = *atoms->Target();
    const unsigned index = atom.GetIdx();
    if (index >= position_of_index_.size()) position_of_index_.resize(index + 1, kNoPosition);
    position_of_index_[index] = static_cast<std::uint32_t>(atoms_.size());
    // The three zeros are the explicit hydrogens, valence and degree, which the bond loop below
    // adds up.
    atoms_.push_back({&atom, index, atom.GetAtomicNum(), atom.GetFormalCharge(), atom.GetIsotope(),
                      atom.GetImplicitHCount(), 0, 0, 0, atom.GetHyb(), atom.IsAromatic()});
  }
  const auto positionOf = [&](const QvChem::QvAtomBase* atom) -> std::uint32_t {
    if (!atom || atom->GetIdx() >= position_of_index_.size()) return kNoPosition;
    return position_of_index_[atom->GetIdx()];
  };
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvChem::QvBondBase& bond = *bonds->Target();
    const std::uint32_t begin = positionOf(bond.GetBgn());
    const std::uint32_t end = positionOf(bond.GetEnd());
    // Skipped before any counting, so the degrees match the stored bonds and the offsets built
    // from them fit exactly.
    if (begin == kNoPosition || end == kNoPosition) continue;
    const CompactBond compact{begin, end, bond.GetOrder(), bond.GetIdx(), bond.IsAromatic()};
    bonds_.push_back(compact);
    CompactAtom& first = atoms_[begin];
    CompactAtom& second = atoms_[end];
    ++first.explicit_degree;
    ++second.explicit_degree;
    first.explicit_valence += compact.order;
    second.explicit_valence += compact.order;
    if (second.atomic_num == 1) ++first.explicit_hydrogens;
    if (first.atomic_num == 1) ++second.explicit_hydrogens;
  }
  const std::size_t n = atoms_.size();
  offsets_.assign(n + 1, 0);
  // Degrees 1, 2, 1 give offsets 0, 1, 3, 4.
  for (std::size_t i = 0; i < n; ++i) offsets_[i + 1] = offsets_[i] + atoms_[i].explicit_degree;
  neighbours_.resize(offsets_[n]);
  for (std::uint32_t b = 0; b < bonds_.size(); ++b) {
    const CompactBond& bond = bonds_[b];
    neighbours_[offsets_[bond.begin]++] = {bond.end, b};
    neighbours_[offsets_[bond.end]++] = {bond.begin, b};
  }
  ShiftFilledOffsets(offsets_);
}

void CompactHeavyGraph::Assign(const CompactGraph& graph) {
  const std::size_t n = graph.NumAtoms();
  atoms_.clear();
  heavy_of_.assign(n, kNoPosition);
  for (std::uint32_t i = 0; i < n; ++i)
    if (graph.Atom(i).atomic_num != 1) {
      heavy_of_[i] = static_cast<std::uint32_t>(atoms_.size());
      atoms_.push_back(i);
    }
  offsets_.assign(atoms_.size() + 1, 0);
  for (const CompactBond& bond : graph.Bonds()) {
    const std::uint32_t begin = heavy_of_[bond.begin], end = heavy_of_[bond.end];
    // The fill loop below must apply this same filter, or its rows would overrun the counted
    // space.
    if (begin == kNoPosition || end == kNoPosition) continue;
    // Counting one slot ahead lets the running sum turn the counts into row starts in place.
    ++offsets_[begin + 1];
    ++offsets_[end + 1];
  }
  for (std::size_t i = 0; i < atoms_.size(); ++i) offsets_[i + 1] += offsets_[i];
  neighbours_.resize(offsets_.back());
  for (const CompactBond& bond : graph.Bonds()) {
    const std::uint32_t begin = heavy_of_[bond.begin], end = heavy_of_[bond.end];
    if (begin == kNoPosition || end == kNoPosition) continue;
    const double weight = bond.aromatic ? 1.5 : static_cast<double>(bond.order);
    neighbours_[offsets_[begin]++] = {end, weight};
    neighbours_[offsets_[end]++] = {begin, weight};
  }
  ShiftFilledOffsets(offsets_);
}

void compact_distance_matrix(const CompactHeavyGraph& graph, std::vector<std::uint32_t>& distances) {
  const std::size_t n = graph.NumAtoms();
  // The unreachable value doubles as the not-yet-visited mark of the search.
  distances.assign(n * n, static_cast<std::uint32_t>(kUnreachableDistance));
  std::vector<std::uint32_t> queue(n);
  for (std::size_t source = 0; source < n; ++source) {
    std::uint32_t* row = distances.data() + source * n;
    row[source] = 0;
    queue[0] = static_cast<std::uint32_t>(source);
    std::size_t tail = 1;
    for (std::size_t head = 0; head < tail; ++head) {
      const std::uint32_t v = queue[head];
      for (const CompactHeavyGraph::Neighbour& next : graph.Neighbours(v))
        if (row[next.atom] == kUnreachableDistance) {
          row[next.atom] = row[v] + 1;
          // An atom is queued only when its distance is first set, so n slots are enough. In a
          // chain of three atoms the first row becomes 0, 1, 2.
          queue[tail++] = next.atom;
        }
    }
  }
}

}  // namespace QvFP
