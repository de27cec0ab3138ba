// A molecule's atoms, bonds and adjacency read once into flat arrays, so that the property
// calculators walk plain memory instead of calling the molecule model per atom and bond.
// Counts that the model derives from an atom's bonds (explicit degree and valence, hydrogen
// neighbours) are derived here the same way, from the same bonds.

#ifndef QV_FP_DESCRIPTORS_COMPACT_GRAPH_H
#define QV_FP_DESCRIPTORS_COMPACT_GRAPH_H

#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

struct CompactAtom {
  const QvChem::QvAtomBase* atom;  // not owned
  std::uint32_t index;             // the atom's own index
  std::uint32_t atomic_num;
  std::int32_t formal_charge;
  std::uint32_t isotope;
  std::uint32_t implicit_hydrogens;
  std::uint32_t explicit_hydrogens;  // neighbours that are hydrogen atoms
  std::uint32_t explicit_valence;    // sum of the orders of the atom's bonds
  std::uint32_t explicit_degree;
  std::uint32_t hybridization;       // as stored on the atom
  bool aromatic;

  std::uint32_t Degree() const { return explicit_degree + implicit_hydrogens; }
  std::uint32_t Valence() const { return explicit_valence + implicit_hydrogens; }
  std::uint32_t TotalHydrogens() const { return implicit_hydrogens + explicit_hydrogens; }
};

struct CompactBond {
  std::uint32_t begin, end;  // atom positions
  std::uint32_t order;
  std::uint32_t index;  // the bond's own index
  bool aromatic;
};

struct CompactNeighbour {
  std::uint32_t atom;  // position
  std::uint32_t bond;  // position
};

// Atoms in the molecule's atom order, bonds in its bond order (those whose atoms both belong
// to the molecule), and each atom's neighbours in bond order.
class CompactGraph {
 public:
  CompactGraph() = default;
  explicit CompactGraph(const QvChem::QvMolBase& mol) { Assign(mol); }
  // Refills from mol, keeping the arrays' capacity.
  void Assign(const QvChem::QvMolBase& mol);

  std::size_t NumAtoms() const { return atoms_.size(); }
  std::size_t NumBonds() const { return bonds_.size(); }
  const std::vector<CompactAtom>& Atoms() const { return atoms_; }
  const CompactAtom& Atom(std::size_t position) const { return atoms_[position]; }
  const std::vector<CompactBond>& Bonds() const { return bonds_; }
  const CompactBond& Bond(std::size_t position) const { return bonds_[position]; }
  std::span<const CompactNeighbour> Neighbours(std::size_t position) const {
    return {neighbours_.data() + offsets_[position], neighbours_.data() + offsets_[position + 1]};
  }
  // The arrays, for a graph kept per thread as scratch (foundation/kept_scratch.h).
  auto ScratchParts() const {
    return std::tie(atoms_, bonds_, offsets_, neighbours_, position_of_index_);
  }

 private:
  std::vector<CompactAtom> atoms_;
  std::vector<CompactBond> bonds_;
  std::vector<std::uint32_t> offsets_{0};  // neighbours of position i: [offsets_[i], offsets_[i + 1])
  std::vector<CompactNeighbour> neighbours_;
  std::vector<std::uint32_t> position_of_index_;  // scratch of Assign
};

// The hydrogen-free part of a compact graph with the bond weights of the heavy-atom graph
// (1.5 aromatic, else the order): the same atoms, neighbours and weights, in the same order,
// as build_heavy_atom_graph gives.
class CompactHeavyGraph {
 public:
  struct Neighbour {
    std::uint32_t atom;  // heavy position
    double weight;
  };

  CompactHeavyGraph() = default;
  explicit CompactHeavyGraph(const CompactGraph& graph) { Assign(graph); }
  void Assign(const CompactGraph& graph);

  std::size_t NumAtoms() const { return atoms_.size(); }
  // The atoms' positions in the full graph.
  const std::vector<std::uint32_t>& AtomPositions() const { return atoms_; }
  std::span<const Neighbour> Neighbours(std::size_t position) const {
    return {neighbours_.data() + offsets_[position], neighbours_.data() + offsets_[position + 1]};
  }

 private:
  std::vector<std::uint32_t> atoms_;
  std::vector<std::uint32_t> offsets_{0};
  std::vector<Neighbour> neighbours_;
  std::vector<std::uint32_t> heavy_of_;  // scratch of Assign
};

// All-pairs topological distances over a heavy graph, n x n row-major, kUnreachableDistance
// (heavy_atom_graph.h) between fragments; one breadth-first search per atom.
void compact_distance_matrix(const CompactHeavyGraph& graph, std::vector<std::uint32_t>& distances);

}  // namespace QvFP

#endif
