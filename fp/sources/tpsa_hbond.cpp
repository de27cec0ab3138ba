/*
 * Computes the topological polar surface area and counts hydrogen-bond acceptors and donors on a
 * compact copy of the molecule. Each public function first loads the molecule into the graph kept
 * for the thread, then visits its atoms by position. For the surface area, ReadPolarAtom sums up
 * an atom's surroundings and a function for its element turns them into a contribution; the
 * acceptor test reads the graph directly. Heavy degree and heavy valence together stand for the
 * bond pattern, so the stored bond orders decide the result.
 */
#include "fp/sources/tpsa_hbond.h"

#include <cstddef>
#include <cstdint>

#include "foundation/kept_scratch.h"
#include "fp/descriptors/compact_graph.h"

namespace QvFP {

namespace {

// The situation of one atom as the contribution tables read it.
struct PolarAtom {
  unsigned atomic_num;
  int charge;
  bool aromatic;
  unsigned heavy_degree;
  unsigned heavy_valence;  // stored orders of the bonds to non-hydrogen neighbours
  unsigned hydrogens;      // implicit plus hydrogen neighbours
  bool exo_single;         // a non-aromatic bond of order 1
  bool non_aromatic_double;
};

// Makes one pass over the neighbours. Hydrogen neighbours add nothing to the heavy degree or
// valence; they reach the result through TotalHydrogens.
PolarAtom ReadPolarAtom(const CompactGraph& graph, std::size_t position) {
  const CompactAtom& atom = graph.Atom(position);
  PolarAtom polar{atom.atomic_num, atom.formal_charge, atom.aromatic, 0, 0,
                  atom.TotalHydrogens(), false, false};
  for (const CompactNeighbour& nbr : graph.Neighbours(position)) {
    const CompactBond& bond = graph.Bond(nbr.bond);
    if (graph.Atom(nbr.atom).atomic_num != 1) {
      ++polar.heavy_degree;
      polar.heavy_valence += bond.order;
    }
    if (!bond.aromatic && bond.order == 1) polar.exo_single = true;
    if (!bond.aromatic && bond.order == 2) polar.non_aromatic_double = true;
  }
  return polar;
}

// A walk of three bonds that comes back to the atom; hydrogen neighbours are walked too and
// ring flags are not used.
bool InThreeMemberedRing(const CompactGraph& graph, std::uint32_t position) {
  // Stepping back along a bond cannot give a false hit: with no atom bonded to itself, three steps
  // return to the start only through three different atoms.
  for (const CompactNeighbour& a : graph.Neighbours(position))
    for (const CompactNeighbour& b : graph.Neighbours(a.atom))
      for (const CompactNeighbour& c : graph.Neighbours(b.atom))
        if (c.atom == position) return true;
  return false;
}

// Aromatic atoms are decided by degree and the kind of bond outside the ring, the others by
// charge, degree and valence. Combinations outside the listed ones mostly give 0, but a
// non-aromatic, uncharged atom of degree 3 has a default value.
float NitrogenContribution(const PolarAtom& n, const CompactGraph& graph, std::uint32_t position) {
  const unsigned d = n.heavy_degree, v = n.heavy_valence;
  if (n.aromatic) {
    if (n.charge == 1) {
      if (d == 2) return 14.14f;
      if (d == 3) return n.exo_single ? 3.88f : 4.10f;
      return 0.0f;
    }
    // Degree 2 covers both the pyridine type, 12.89, and the pyrrole type with its one hydrogen,
    // 15.79.
    if (d == 2) return n.hydrogens == 1 ? 15.79f : 12.89f;
    if (d == 3) {
      if (n.exo_single) return 4.93f;
      if (n.non_aromatic_double) return 8.39f;
      return 4.41f;
    }
    return 0.0f;
  }
  if (n.charge == 1) {
    switch (d) {
      case 4: return 0.0f;
      // A nitro group written with charges has degree 3 and valence 1 + 1 + 2 = 4, giving 3.01; a
      // protonated tertiary amine has valence 3, giving 4.44.
      case 3: return v == 4 ? 3.01f : v == 3 ? 4.44f : 0.0f;
      case 2: return v == 4 ? 4.36f : v == 3 ? 13.97f : v == 2 ? 16.61f : 0.0f;
      case 1: return v == 2 ? 25.59f : v == 1 ? 27.64f : 0.0f;
      default: return 0.0f;
    }
  }
  // Every charge other than +1 comes here, negative ones included. A nitro group written with two
  // double bonds has valence 5 and gives 11.68.
  switch (d) {
    case 3:
      if (v == 5) return 11.68f;
      if (v == 3 && InThreeMemberedRing(graph, position)) return 3.01f;
      return 3.24f;
    case 2:
      if (v == 5) return 13.60f;
      if (v == 3) return 12.36f;
      // The ring walk runs only where the value depends on it, here for a secondary amine: 21.94
      // in aziridine, 12.03 in an open chain.
      if (v == 2) return InThreeMemberedRing(graph, position) ? 21.94f : 12.03f;
      return 0.0f;
    case 1: return v == 3 ? 23.79f : v == 2 ? 23.85f : v == 1 ? 26.02f : 0.0f;
    default: return 0.0f;
  }
}

// The order of the tests matters: an aromatic oxygen is settled before its charge is looked at,
// and a charge of -1 before its bonds. Then valence 2 on one neighbour means a carbonyl, 17.07,
// and valence 1 a hydroxyl, 20.23.
float OxygenContribution(const PolarAtom& o, const CompactGraph& graph, std::uint32_t position) {
  if (o.aromatic) return 13.14f;
  if (o.charge == -1) return 23.06f;
  if (o.heavy_degree == 1 && o.heavy_valence == 2) return 17.07f;
  if (o.heavy_degree == 1 && o.heavy_valence == 1) return 20.23f;
  if (o.heavy_degree == 2) return InThreeMemberedRing(graph, position) ? 12.53f : 9.23f;
  return 0.0f;
}

// Charge and hydrogens are not read. A sulfoxide has degree 3 and valence 4, giving 19.21; a
// sulfone has degree 4 and valence 6, giving 8.38.
float SulfurContribution(const PolarAtom& s) {
  const unsigned d = s.heavy_degree, v = s.heavy_valence;
  if (s.aromatic) return d == 2 ? 28.24f : d == 3 ? 21.70f : 0.0f;
  if (d == 1 && v == 1) return 38.80f;
  if (d == 1 && v == 2) return 32.09f;
  if (d == 2 && v == 2) return 25.30f;
  if (d == 3 && v == 4) return 19.21f;
  if (d == 4 && v == 6) return 8.38f;
  return 0.0f;
}

// A phosphate with one double and three single bonds has degree 4 and valence 5, giving 9.81.
// Aromatic phosphorus counts nothing.
float PhosphorusContribution(const PolarAtom& p) {
  if (p.aromatic) return 0.0f;
  const unsigned d = p.heavy_degree, v = p.heavy_valence;
  if (d == 4 && v == 5) return 9.81f;
  if (d == 3 && v == 4) return 23.47f;
  if (d == 3 && v == 3) return 13.59f;
  if (d == 2 && v == 3) return 34.14f;
  return 0.0f;
}

// Sulfur and phosphorus count only when the caller asks for them; every other element apart from N
// and O gives 0.
float Contribution(const CompactGraph& graph, std::uint32_t position, bool include_s_and_p) {
  const unsigned z = graph.Atom(position).atomic_num;
  if (z == 7) return NitrogenContribution(ReadPolarAtom(graph, position), graph, position);
  if (z == 8) return OxygenContribution(ReadPolarAtom(graph, position), graph, position);
  if (!include_s_and_p) return 0.0f;
  if (z == 16) return SulfurContribution(ReadPolarAtom(graph, position));
  if (z == 15) return PhosphorusContribution(ReadPolarAtom(graph, position));
  return 0.0f;
}

// Singly bonded (stored order 1) to a neighbour with a multiple or aromatic bond to some
// other atom; any element counts as that third atom.
bool AlphaBetaUnsaturated(const CompactGraph& graph, std::uint32_t position) {
  for (const CompactNeighbour& alpha : graph.Neighbours(position)) {
    if (graph.Bond(alpha.bond).order != 1) continue;
    for (const CompactNeighbour& beta : graph.Neighbours(alpha.atom)) {
      // The bond back to the starting atom is no evidence of unsaturation beyond the neighbour.
      if (beta.atom == position) continue;
      const CompactBond& bond = graph.Bond(beta.bond);
      if (bond.order != 1 || bond.aromatic) return true;
    }
  }
  return false;
}

// Each element has its own rule. Bonds are scanned first because sulfur needs both flags and
// oxygen the aromatic one.
bool IsAcceptor(const CompactGraph& graph, std::uint32_t position) {
  const CompactAtom& atom = graph.Atom(position);
  const unsigned z = atom.atomic_num;
  if (z != 7 && z != 8 && z != 16) return false;
  bool multiple = false, aromaticBond = false;
  for (const CompactNeighbour& nbr : graph.Neighbours(position)) {
    const CompactBond& bond = graph.Bond(nbr.bond);
    if (bond.aromatic || bond.order != 1) multiple = true;
    if (bond.aromatic) aromaticBond = true;
  }
  const int q = atom.formal_charge;
  if (z == 7) {
    if (atom.aromatic) return atom.Degree() == 2 && q <= 0;
    if (atom.Valence() >= 4) return false;
    // A negative nitrogen is accepted without looking further. A neutral amine passes, while an
    // amide nitrogen fails because its carbon carries the C=O double bond.
    return q < 0 || !AlphaBetaUnsaturated(graph, position);
  }
  if (z == 8) {
    if (q < 0) return true;
    // In acetic acid the hydroxyl oxygen fails here, being singly bonded to the C=O carbon. The
    // carbonyl oxygen passes, as its only bond has order 2 and is skipped by the neighbour test.
    if (aromaticBond || AlphaBetaUnsaturated(graph, position)) return false;
    return q == 0;
  }
  // Sulfur is accepted only as a terminal atom on a multiple bond, as in a thioketone; thiols and
  // thioethers are not.
  return multiple && !aromaticBond && atom.Degree() == 1;
}

// The molecule read into flat arrays once per call; the arrays are kept per thread (within
// kQvKeptScratchBytes) so that a warm thread allocates nothing.
CompactGraph& ThreadGraph(const QvChem::QvMolBase& mol) {
  // All callers on a thread share this one graph, and the next call overwrites it. A reference
  // must not be used after another function here has loaded its own molecule.
  thread_local CompactGraph graph;
  graph.Assign(mol);
  return graph;
}

}  // namespace

bool QvComputeTopologicalPSA(const QvChem::QvMolBase& mol, float& total, float* per_atom,
                             bool include_s_and_p) {
  total = 0.0f;
  CompactGraph& graph = ThreadGraph(mol);
  const QvSystem::QvScratchScope trim(graph);
  for (std::uint32_t i = 0; i < graph.NumAtoms(); ++i) {
    const float contribution = Contribution(graph, i, include_s_and_p);
    // Written at the atom's own index rather than its position in the graph, so the array needs
    // room for the highest atom index. A null per_atom asks for the total only.
    if (per_atom) per_atom[graph.Atom(i).index] = contribution;
    total += contribution;
  }
  return true;
}

// Loads the whole parent molecule for one atom and finds it by address. To get the values of all
// atoms, one QvComputeTopologicalPSA call with per_atom avoids repeating that work. An atom
// without a parent gives 0.
float tpsa_atom_contribution(const QvChem::QvAtomBase& atom, bool include_s_and_p) {
  const QvChem::QvMolBase* mol = atom.GetParent();
  if (!mol) return 0.0f;
  CompactGraph& graph = ThreadGraph(*mol);
  const QvSystem::QvScratchScope trim(graph);
  for (std::uint32_t i = 0; i < graph.NumAtoms(); ++i)
    if (graph.Atom(i).atom == &atom) return Contribution(graph, i, include_s_and_p);
  return 0.0f;
}

unsigned QvCountHBondAcceptors(const QvChem::QvMolBase& mol) {
  CompactGraph& graph = ThreadGraph(mol);
  const QvSystem::QvScratchScope trim(graph);
  unsigned count = 0;
  for (std::uint32_t i = 0; i < graph.NumAtoms(); ++i)
    if (IsAcceptor(graph, i)) ++count;
  return count;
}

unsigned QvCountLipinskiDonors(const QvChem::QvMolBase& mol) {
  CompactGraph& graph = ThreadGraph(mol);
  const QvSystem::QvScratchScope trim(graph);
  unsigned count = 0;
  // Counts atoms, not hydrogens: an NH2 group adds 1.
  for (const CompactAtom& atom : graph.Atoms())
    if ((atom.atomic_num == 7 || atom.atomic_num == 8) && atom.TotalHydrogens() > 0) ++count;
  return count;
}

}  // namespace QvFP
