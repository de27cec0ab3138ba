/*
 * Prepares molecules for topological fingerprints. A molecule without perceived aromaticity is
 * replaced by a perceived copy, atoms are packed into small integer codes, and bonds become flat
 * neighbour lists. The graph is built in two passes: the first checks the bonds and counts their
 * ends, the second fills the space those counts reserve.
 */
#include "fp/core/topological_atoms.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

#include "chem/model/bond_base.h"
#include "chem/perception/hybridization.h"
#include "foundation/iterator.h"

namespace QvFP {

namespace {

// A listed element gets its position in the list, so carbon (6) is class 1; the rest share class
// 15. The table must stay longer than the largest listed number, 53.
constexpr std::array<unsigned char, 64> kElementClasses = [] {
  std::array<unsigned char, 64> classes{};
  classes.fill(15);
  const unsigned listed[] = {5, 6, 7, 8, 9, 14, 15, 16, 17, 33, 34, 35, 51, 52, 53};
  for (unsigned i = 0; i < 15; ++i) classes[listed[i]] = static_cast<unsigned char>(i);
  return classes;
}();

}  // namespace

PerceivedMolecule::PerceivedMolecule(const QvChem::QvMolBase& mol) : mol_(&mol) {
  if (!mol.HasPerceived(QvChem::QvPerceived::Aromaticity)) {
    // Perception stores its results in the molecule, so it runs on an owned copy. Otherwise mol_
    // points at the caller's molecule, which must then outlive this object.
    copy_.emplace(mol);
    QvChem::QvPerceiveHybridization(copy_->Get());
    mol_ = &copy_->Get();
  }
  hybridization_stored_ = mol_->HasPerceived(QvChem::QvPerceived::Hybridization);
}

bool PerceivedMolecule::IsSp3(const QvChem::QvAtomBase& atom) const {
  // Hybridization perception would store exactly this code: with aromaticity perceived it
  // reads only the atom's flags, charge and bonds.
  const unsigned code =
      hybridization_stored_ ? atom.GetHyb() : QvChem::QvComputeAtomHybridization(atom);
  return code == QvChem::QvHybridization::Sp3;
}

unsigned topological_element_class(unsigned atomic_num) {
  return atomic_num < kElementClasses.size() ? kElementClasses[atomic_num] : 15;
}

std::uint32_t topological_atom_code(const QvChem::QvAtomBase& atom, bool sp3) {
  const unsigned degree = atom.GetExplicitDegree();
  unsigned pi = 0;
  if (atom.IsAromatic()) {
    pi = 1;
  } else if (!sp3) {
    // Valence 4 over 3 neighbours gives pi 1; the guard keeps the unsigned difference from
    // wrapping.
    const unsigned valence = atom.GetExplicitValence();
    pi = valence > degree ? valence - degree : 0;
  }
  // Degree fills bits 0 to 2, pi bits 3 and 4, and the class starts at bit 5. Degree 3, pi 1 and
  // class 1 give 3 + 8 + 32 = 43.
  return degree % 7 | (pi % 3) << 3 | topological_element_class(atom.GetAtomicNum()) << 5;
}

TopologicalGraph build_topological_graph(const QvChem::QvMolBase& mol, bool bonds_to_hydrogen) {
  TopologicalGraph graph;
  const unsigned slots = mol.GetMaxAtomIdx();
  graph.atoms.assign(slots, nullptr);
  {
    const std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const QvChem::QvAtomBase* atom = atoms->Target();
      const unsigned index = atom->GetIdx();
      if (index >= slots) throw std::runtime_error("Trelvan atom index exceeds molecule atom storage.");
      graph.atoms[index] = atom;
    }
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
  ends.reserve(mol.NumBonds());
  graph.degree.assign(slots, 0);
  graph.present.reserve(mol.NumAtoms());
  {
    const std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvChem::QvBondBase* bond = bonds->Target();
      const unsigned bgn = bond->GetBgnIdx();
      const unsigned end = bond->GetEndIdx();
      if (bgn >= slots || end >= slots)
        throw std::runtime_error("Trelvan bond references an atom outside molecule storage.");
      if (graph.atoms[bgn] == nullptr || graph.atoms[end] == nullptr)
        throw std::runtime_error("Trelvan bond references a missing atom record.");
      if (bgn == end) continue;
      if (!bonds_to_hydrogen &&
          (graph.atoms[bgn]->GetAtomicNum() == 1 || graph.atoms[end]->GetAtomicNum() == 1))
        continue;
      // At this stage degree counts bond ends, repeated bonds included, which is an upper limit
      // for each list.
      ends.emplace_back(bgn, end);
      ++graph.degree[bgn];
      ++graph.degree[end];
    }
  }

  graph.first.resize(slots);
  std::uint32_t offset = 0;
  // Running sums give the list starts: counts 1, 2, 1 start at 0, 1, 3. degree then returns to
  // zero because link uses it as the fill position.
  for (unsigned i = 0; i < slots; ++i) {
    graph.first[i] = offset;
    offset += graph.degree[i];
    graph.degree[i] = 0;
    if (graph.atoms[i] != nullptr) graph.present.push_back(i);
  }
  graph.neighbours.resize(offset);
  const auto link = [&graph](std::uint32_t from, std::uint32_t to) {
    std::uint32_t* list = graph.neighbours.data() + graph.first[from];
    // Atoms joined by two bond records are listed once. The spare slot stays unused, so a list
    // ends at first plus degree, not at the next atom's first.
    for (std::uint32_t k = 0; k < graph.degree[from]; ++k)
      if (list[k] == to) return;
    list[graph.degree[from]++] = to;
  };
  for (const auto& [bgn, end] : ends) {
    link(bgn, end);
    link(end, bgn);
  }
  return graph;
}

}  // namespace QvFP
