/*
 * Counts aromatic rings, sp3 carbons and rotatable bonds from the connectivity and flags of a
 * molecule. The rotatable bond count copies the molecule into a per-thread RotorGraph, tests each
 * bond with cheap graph rules and then drops those that the compiled atom patterns exclude. On
 * request it adds RingFlexibility, which scores each ring system on the same graph. The
 * single-atom and single-bond predicates at the end apply the same rules; the one for triple bonds
 * refills the thread's graph, so it must not be called while another user of that graph is at
 * work.
 */
#include "fp/sources/property_calculators.h"

#include <array>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/graph_walks.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/rings.h"
#include "chem/smiles/subsearch.h"
#include "foundation/kept_scratch.h"
#include "fp/descriptors/compact_graph.h"

namespace QvFP {

namespace {

// The values index kSmarts and the compiled searches, so both must keep this order; the last entry
// is the array size.
enum RotorPattern : unsigned { kCarbonylCarbon, kAmidineCarbon, kAmidineNitrogen, kSulfonamideN, kRotorPatternCount };

// Compiled once per process: a search keeps its matching state per call, so one compiled
// set serves every thread.
const std::array<std::unique_ptr<QvChem::QvSubSearch>, kRotorPatternCount>& RotorPatterns() {
  // A function-local static is initialized by one thread while others wait, so no caller sees a
  // half-filled array.
  static const auto patterns = [] {
    constexpr const char* kSmarts[kRotorPatternCount] = {
        "[$(C(=O)[N,O])]",
        "[#6;$(C(=N)N)]",
        "[N;$(N[#6]=N)]",
        "[$(NS(=O)[O-]),$(NS(=O)(=O))]",
    };
    std::array<std::unique_ptr<QvChem::QvSubSearch>, kRotorPatternCount> searches;
    for (unsigned i = 0; i < kRotorPatternCount; ++i) {
      searches[i] = std::make_unique<QvChem::QvSubSearch>(kSmarts[i]);
      searches[i]->SetWarnHydrogens(false);
    }
    return searches;
  }();
  return patterns;
}

bool Matches(RotorPattern pattern, const QvChem::QvAtomBase& atom) {
  return RotorPatterns()[pattern]->AtomMatch(atom);
}

// Tells whether a bond between a and b is left out of the rotor count. The first rule needs two
// different elements: the C-N bond of an amide or the C-O single bond of an ester is excluded,
// while the bond from the same carbon to another carbon passes it. Each rule is tested in both
// directions, so the result does not depend on which end is the begin atom.
bool ExcludedRotor(const QvChem::QvAtomBase& a, const QvChem::QvAtomBase& b) {
  if (a.GetAtomicNum() != b.GetAtomicNum() &&
      (Matches(kCarbonylCarbon, a) || Matches(kCarbonylCarbon, b)))
    return true;
  if ((Matches(kAmidineCarbon, a) && Matches(kAmidineNitrogen, b)) ||
      (Matches(kAmidineCarbon, b) && Matches(kAmidineNitrogen, a)))
    return true;
  return Matches(kSulfonamideN, a) && Matches(kSulfonamideN, b);
}

// The molecule read once into flat arrays, with each bond's ring flag and handle by bond
// index; kept per thread (within kQvKeptScratchBytes) so that a warm thread allocates nothing.
struct RotorGraph {
  CompactGraph graph;
  std::vector<const QvChem::QvBondBase*> bonds;  // by bond position in graph
  std::vector<std::uint8_t> ring;                // by bond position in graph

  // Bonds have two numberings: the molecule's own index, which runs below GetMaxBondIdx, and the
  // position in the compact graph. The table by index is filled first, then read through each
  // graph bond's stored index to line up handles and ring flags with graph positions.
  void Assign(const QvChem::QvMolBase& mol) {
    graph.Assign(mol);
    std::vector<const QvChem::QvBondBase*>& byIndex = scratch;
    byIndex.assign(mol.GetMaxBondIdx(), nullptr);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) byIndex[it->Target()->GetIdx()] = it->Target();
    bonds.resize(graph.NumBonds());
    ring.resize(graph.NumBonds());
    for (std::size_t b = 0; b < graph.NumBonds(); ++b) {
      bonds[b] = byIndex[graph.Bond(b).index];
      ring[b] = bonds[b]->IsInRing() ? 1 : 0;
    }
  }

  std::vector<const QvChem::QvBondBase*> scratch;

  auto ScratchParts() const { return std::tie(graph, bonds, ring, scratch); }
};

// The returned graph is overwritten by the next call on the same thread, so its reference must not
// be kept across one. It holds pointers to the molecule's atoms and bonds and is only meaningful
// while that molecule lives unchanged.
RotorGraph& ThreadRotorGraph(const QvChem::QvMolBase& mol) {
  thread_local RotorGraph graph;
  graph.Assign(mol);
  return graph;
}

unsigned HeavyDegree(const CompactGraph& graph, std::uint32_t position) {
  unsigned count = 0;
  for (const CompactNeighbour& nbr : graph.Neighbours(position))
    if (graph.Atom(nbr.atom).atomic_num != 1) ++count;
  return count;
}

// An end needs two heavy neighbours, the other end of the bond being one of them, so turning the
// bond moves something. A methyl carbon has one and fails: butane keeps only its middle bond. A
// triple bond at the atom rules it out at once, since its neighbours lie in line.
bool RotorEnd(const CompactGraph& graph, std::uint32_t position) {
  unsigned heavy = 0;
  for (const CompactNeighbour& nbr : graph.Neighbours(position)) {
    if (graph.Bond(nbr.bond).order == 3) return false;
    if (graph.Atom(nbr.atom).atomic_num != 1) ++heavy;
  }
  return heavy >= 2;
}

// Treats a triple bond as one rotor when both sides carry more than a terminal group. The degree
// sum at an end includes the other triple-bonded atom, which has 2, so a sum above 3 means that
// the substituent itself has at least two heavy neighbours. 2-Butyne gives 2 + 1 = 3 at each end
// and fails; 3-hexyne gives 2 + 2 = 4 and passes.
bool RotatableTriple(const CompactGraph& graph, std::uint32_t bondPosition) {
  const CompactBond& bond = graph.Bond(bondPosition);
  if (bond.order != 3) return false;
  if (HeavyDegree(graph, bond.begin) != 2 || HeavyDegree(graph, bond.end) != 2) return false;
  unsigned singles = 0, crowded = 0;
  for (std::uint32_t end : {bond.begin, bond.end}) {
    unsigned neighbourDegrees = 0;
    for (const CompactNeighbour& nbr : graph.Neighbours(end)) neighbourDegrees += HeavyDegree(graph, nbr.atom);
    for (const CompactNeighbour& nbr : graph.Neighbours(end)) {
      if (graph.Bond(nbr.bond).order != 1) continue;
      ++singles;
      if (neighbourDegrees > 3) ++crowded;
    }
  }
  return singles > 1 && crowded > 1;
}

bool Rotor(const RotorGraph& rg, std::uint32_t bondPosition) {
  const CompactBond& bond = rg.graph.Bond(bondPosition);
  return !rg.ring[bondPosition] && bond.order == 1 && RotorEnd(rg.graph, bond.begin) &&
         RotorEnd(rg.graph, bond.end);
}

bool Excluded(const RotorGraph& rg, std::uint32_t bondPosition) {
  const CompactBond& bond = rg.graph.Bond(bondPosition);
  return ExcludedRotor(*rg.graph.Atom(bond.begin).atom, *rg.graph.Atom(bond.end).atom);
}

unsigned RingBondCount(const RotorGraph& rg, std::uint32_t position) {
  unsigned count = 0;
  for (const CompactNeighbour& nbr : rg.graph.Neighbours(position)) count += rg.ring[nbr.bond];
  return count;
}

// Ring size less one, capped at 4: a ring of 3 gives 2, a ring of 5 or more gives 4. The size must
// not be 0, because the unsigned subtraction would wrap.
unsigned SizeTerm(unsigned smallestRing) { return smallestRing < 6 ? smallestRing - 1 : 4; }

// The flexibility estimate of the large non-aromatic rings, summed over ring systems.
unsigned RingFlexibility(const QvChem::QvMolBase& mol, const RotorGraph& rg) {
  const CompactGraph& graph = rg.graph;
  std::vector<std::uint32_t> systemOf(mol.GetMaxAtomIdx(), 0);
  const unsigned systems = QvChem::QvDetermineRingSystems(mol, systemOf.data());
  if (systems == 0) return 0;
  const QvChem::QvIsBridgeHead bridgeHead(mol);
  const auto atomSystem = [&](std::uint32_t position) { return systemOf[graph.Atom(position).index]; };
  // A bond belongs to a system only if both ends do. The bond joining the two rings of biphenyl
  // has ends in different systems and gives 0.
  const auto bondSystem = [&](std::uint32_t b) {
    const std::uint32_t s = atomSystem(graph.Bond(b).begin);
    return s != 0 && s == atomSystem(graph.Bond(b).end) ? s : 0u;
  };
  // Each system's atoms and bonds gathered in one pass, so the work stays linear in the
  // molecule however many systems it has.
  struct System {
    long atoms = 0, bridgeHeads = 0, nonAromatic = 0;
    const QvChem::QvAtomBase* firstBridge = nullptr;
    const QvChem::QvAtomBase* lastBridge = nullptr;
    std::vector<std::uint32_t> bonds;
  };
  // Slot 0 collects the atoms outside all ring systems; the scoring loop starts at 1 and ignores
  // it.
  std::vector<System> byNumber(systems + 1);
  for (std::uint32_t i = 0; i < graph.NumAtoms(); ++i) {
    System& s = byNumber[atomSystem(i)];
    ++s.atoms;
    const QvChem::QvAtomBase& atom = *graph.Atom(i).atom;
    if (atomSystem(i) != 0 && bridgeHead(atom)) {
      ++s.bridgeHeads;
      if (!s.firstBridge) s.firstBridge = &atom;
      s.lastBridge = &atom;
    }
  }
  for (std::uint32_t b = 0; b < graph.NumBonds(); ++b) {
    const std::uint32_t system = bondSystem(b);
    if (system == 0) continue;
    byNumber[system].bonds.push_back(b);
    if (!graph.Bond(b).aromatic) ++byNumber[system].nonAromatic;
  }
  unsigned total = 0;
  for (std::uint32_t system = 1; system <= systems; ++system) {
    const System& s = byNumber[system];
    const long atoms = s.atoms, bridgeHeads = s.bridgeHeads, nonAromatic = s.nonAromatic;
    const long bonds = static_cast<long>(s.bonds.size());
    const QvChem::QvAtomBase* firstBridge = s.firstBridge;
    const QvChem::QvAtomBase* lastBridge = s.lastBridge;
    // The number of independent cycles: norbornane has 8 bonds and 7 atoms, so 2. Only a system
    // with two cycles and exactly two bridgeheads gets the bridge term; other systems with
    // bridgeheads add nothing.
    const long cycles = bonds - atoms + 1;
    const bool bridged = cycles == 2 && bridgeHeads == 2;
    if (bridgeHeads != 0 && !bridged) continue;
    if (nonAromatic < 6) continue;
    // Cyclohexane starts at 6 - 4 = 2 and keeps it, as all its bonds are flexible; the double bond
    // of cyclohexene costs one and leaves 1.
    long flexibility = nonAromatic - 4;
    for (std::uint32_t b : s.bonds) {
      if (graph.Bond(b).aromatic) continue;
      const CompactBond& bond = graph.Bond(b);
      const CompactAtom& bgn = graph.Atom(bond.begin);
      const CompactAtom& end = graph.Atom(bond.end);
      bool ringAmide = false;
      if (bond.order == 1 && (bgn.atomic_num == 7 || end.atomic_num == 7)) {
        // With nitrogen at both ends this picks the end atom, also a nitrogen, and the carbon test
        // below then fails.
        const CompactAtom& carbon = bgn.atomic_num == 7 ? end : bgn;
        ringAmide = carbon.atomic_num == 6 && bgn.Degree() == 3 && end.Degree() == 3 &&
                    QvChem::QvHasDoubleBondToOxygen(*carbon.atom);
      }
      const bool flexible = (bond.order == 1 || RotatableTriple(graph, b)) && !ringAmide &&
                            !Excluded(rg, b) && RotorEnd(graph, bond.begin) &&
                            RotorEnd(graph, bond.end);
      if (!flexible) --flexibility;
      // A bond whose ends both have three ring bonds is shared by fused rings and stiffens them.
      // Between two six-membered rings it costs 1 + 4 = 5.
      if (rg.ring[b] && RingBondCount(rg, bond.begin) >= 3 && RingBondCount(rg, bond.end) >= 3)
        flexibility -= 1 + SizeTerm(QvChem::QvBondGetSmallestRingSize(rg.bonds[b]));
    }
    long bridge = 0;
    if (bridged) {
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> path(
          QvChem::QvShortestPath(firstBridge, lastBridge));
      long pathAtoms = 0;
      for (; path && path->IsValid(); path->Next()) ++pathAtoms;
      // Three path atoms and a smallest ring of 5 give 2 + 4 = 6. A missing path counts as length
      // 0.
      bridge = (pathAtoms > 0 ? pathAtoms - 1 : 0) +
               SizeTerm(QvChem::QvAtomGetSmallestRingSize(firstBridge));
    }
    // The signed difference is tested before the cast, so a rigid system adds 0 and neither wraps
    // nor lowers the total of the others.
    if (flexibility - bridge > 0) total += static_cast<unsigned>(flexibility - bridge);
  }
  return total;
}

}  // namespace

unsigned QvCountAromaticRings(const QvChem::QvMolBase& mol) {
  std::vector<std::uint32_t> systemOf(mol.GetMaxAtomIdx(), 0);
  const unsigned systems = QvChem::QvDetermineAromaticRingSystems(mol, systemOf.data());
  if (systems == 0) return 0;
  std::vector<long> atoms(systems + 1, 0), bonds(systems + 1, 0);
  // Slot 0 takes the indices that belong to no aromatic system and is left out of the sum.
  for (std::uint32_t system : systemOf) ++atoms[system];
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const QvChem::QvBondBase& bond = *it->Target();
    // Only aromatic bonds close aromatic rings. Naphthalene has 11 of them on 10 atoms, which
    // gives 11 - 10 + 1 = 2.
    if (!bond.IsAromatic()) continue;
    const QvChem::QvAtomBase* bgn = bond.GetBgn();
    const QvChem::QvAtomBase* end = bond.GetEnd();
    if (!bgn || !end) continue;
    const std::uint32_t s = systemOf[bgn->GetIdx()];
    if (s != 0 && s == systemOf[end->GetIdx()]) ++bonds[s];
  }
  long rings = 0;
  for (unsigned s = 1; s <= systems; ++s) rings += bonds[s] - atoms[s] + 1;
  return rings > 0 ? static_cast<unsigned>(rings) : 0;
}

float QvComputeFractionCsp3(const QvChem::QvMolBase& mol) {
  unsigned carbons = 0, sp3 = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvChem::QvAtomBase& atom = *it->Target();
    if (atom.GetAtomicNum() != 6) continue;
    ++carbons;
    if (atom.GetDegree() == 4) ++sp3;
  }
  return static_cast<float>(sp3) / static_cast<float>(carbons);
}

unsigned QvCountRotatableBonds(const QvChem::QvMolBase& mol, bool include_ring_flexibility) {
  RotorGraph& rg = ThreadRotorGraph(mol);
  const QvSystem::QvScratchScope trim(rg);
  unsigned count = 0;
  // Excluded runs pattern searches, so it comes last and is reached only by bonds that passed the
  // graph tests.
  for (std::uint32_t b = 0; b < rg.graph.NumBonds(); ++b)
    if ((Rotor(rg, b) || RotatableTriple(rg.graph, b)) && !Excluded(rg, b)) ++count;
  if (include_ring_flexibility) count += RingFlexibility(mol, rg);
  return count;
}

// The rule of RotorEnd read directly from the molecule, which spares building the graph for one
// atom. The two must be changed together.
bool is_rotor_end_atom(const QvChem::QvAtomBase& atom) {
  unsigned heavy = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const QvChem::QvBondBase& bond = *it->Target();
    if (bond.GetOrder() == 3) return false;
    const QvChem::QvAtomBase* nbr = bond.GetNbr(&atom);
    if (nbr && !nbr->IsHydrogen()) ++heavy;
  }
  return heavy >= 2;
}

// Reads the whole molecule into the thread's graph to judge one bond, then finds that bond by its
// address. Calling it for every bond therefore costs quadratic time; QvCountRotatableBonds builds
// the graph once.
bool is_rotatable_triple_bond(const QvChem::QvBondBase& bond) {
  const QvChem::QvMolBase* mol = bond.GetParent();
  if (!mol || bond.GetOrder() != 3) return false;
  RotorGraph& rg = ThreadRotorGraph(*mol);
  const QvSystem::QvScratchScope trim(rg);
  for (std::uint32_t b = 0; b < rg.graph.NumBonds(); ++b)
    if (rg.bonds[b] == &bond) return RotatableTriple(rg.graph, b);
  return false;
}

bool is_excluded_rotor(const QvChem::QvBondBase& bond) {
  const QvChem::QvAtomBase* bgn = bond.GetBgn();
  const QvChem::QvAtomBase* end = bond.GetEnd();
  return bgn && end && ExcludedRotor(*bgn, *end);
}

}  // namespace QvFP
