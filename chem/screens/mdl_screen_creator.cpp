/*
 * Turns a query or a molecule into a substructure screen by counting structural features and
 * setting numbered slots when a count reaches a threshold. SetQueryBits and SetMoleculeBits run
 * the same SetBits template with a different Side type, so a feature lands on the same slot for
 * both, while Side decides how it is counted. A query passes IsValidQuery's test of its expression
 * kinds, and PrepareQuery gives it rings and atomic numbers, which the counting reads. Inside
 * SetBits the slot numbers are a fixed layout: helpers advance past slots they do not set, so a
 * missing feature never shifts a later one. Cheap counts of atoms and rings come first and cut off
 * the searches that could not succeed.
 */
#include "chem/screens/mdl_screen_creator.h"

#include <algorithm>
#include <set>

#include "chem/model/chem_predicates.h"
#include "chem/perception/rings.h"
#include "chem/screens/atom_paths.h"
#include "chem/screens/bit_order_tables.h"
#include "chem/screens/bond_setters.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/exocyclic_atoms.h"
#include "chem/screens/fragment_counts.h"
#include "chem/screens/ring_composition.h"
#include "chem/screens/ring_groups.h"
#include "chem/screens/ring_pairs.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/saturated_neighbor_bits.h"
#include "chem/screens/screen_bit_registry.h"
#include "chem/screens/screen_preparation.h"
#include "chem/screens/screen_sides.h"
#include "chem/screens/screen_target.h"  // molecules with a screen target
#include "chem/screens/valence_setters.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

using L = QvMDLScreenList;
using SL = QvMDLScreenSetterList;
template <class T>
using OwnedIter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// Handed to each aromatic ring count in this code, so the bits for aromatic five-, six- and
// seven-rings share one setting.
constexpr int kType = 2;

// Atom expression kinds a query may use. IsValidQuery refuses a query that uses a kind outside
// this set, so adding a number here admits queries that the Side counts must then be able to
// handle. The set is built on the first call and shared afterwards.
const std::set<unsigned>& AtomKinds() {
  static const std::set<unsigned> kinds = {1,  2,  3,  4,  5,  8,  9,  10, 11, 13, 14,
                                           16, 18, 22, 30, 31, 32, 40, 42, 43, 44};
  return kinds;
}

// The same kind of allow list for bond expressions; a query has to satisfy both lists.
const std::set<unsigned>& BondKinds() {
  static const std::set<unsigned> kinds = {1, 2, 4, 7, 16, 22, 24, 50, 52};
  return kinds;
}

// A ring sequence from letters (C, N, O, S) each followed by "-" (single), "=" (double) or
// nothing (any bond).
std::vector<int> RingSequence(const char* text) {
  std::vector<int> sequence;
  for (const char* c = text; *c; ++c) {
    if (*c == '-' || *c == '=') continue;
    // A letter other than C, N or O falls through to sulfur (16), so the tables must keep to the
    // four letters.
    sequence.push_back(*c == 'C' ? 6 : *c == 'N' ? 7 : *c == 'O' ? 8 : 16);
    // The order belongs to the bond after the atom, and the last one closes the ring. "N-C=C"
    // gives {7, 1, 6, 2, 6, 0}: at the last letter c[1] is the terminating zero, which yields 0,
    // any bond.
    sequence.push_back(c[1] == '-' ? 1 : c[1] == '=' ? 2 : 0);
  }
  return sequence;
}

// Pairs a screen slot with the ring sequence, in RingSequence's notation, that is searched for it.
struct SequenceRow {
  unsigned slot;
  const char* text;
};

// The nitrogens, oxygens and sulfurs among the atoms of a ring mask: a ring sequence holds at
// least as many of each as it names, so sequences the rings cannot hold are not searched.
struct MaskedElements {
  bool counted = false;  // without a screen target every sequence is searched
  unsigned nitrogen = 0, oxygen = 0, sulfur = 0;
};

// Tallies nitrogen, oxygen and sulfur inside the mask. Without a screen target it returns with
// counted still false, which makes MayHoldSequence pass everything on to the full search.
MaskedElements CountMaskedElements(const QvMolBase& mol, const std::vector<bool>& mask) {
  MaskedElements counts;
  const QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target) return counts;
  counts.counted = true;
  for (unsigned idx : target->GetAtomOrder()) {
    // The mask can be shorter than the atom index range; an atom past its end is treated as
    // outside the rings.
    if (idx >= mask.size() || !mask[idx]) continue;
    const int element = target->GetAtomicNum(idx);
    counts.nitrogen += element == 7 ? 1 : 0;
    counts.oxygen += element == 8 ? 1 : 0;
    counts.sulfur += element == 16 ? 1 : 0;
  }
  return counts;
}

// sequence: (element, order) pairs, as RingSequence makes them.
bool MayHoldSequence(const MaskedElements& counts, const std::vector<int>& sequence) {
  if (!counts.counted) return true;
  unsigned nitrogen = 0, oxygen = 0, sulfur = 0;
  // Elements sit at the even positions, so stepping by two keeps bond orders from being read as
  // elements.
  for (std::size_t k = 0; k < sequence.size(); k += 2) {
    nitrogen += sequence[k] == 7 ? 1 : 0;
    oxygen += sequence[k] == 8 ? 1 : 0;
    sulfur += sequence[k] == 16 ? 1 : 0;
  }
  return nitrogen <= counts.nitrogen && oxygen <= counts.oxygen && sulfur <= counts.sulfur;
}

// One count of an element's atom-type table, with its bits on consecutive slots.
enum class AtomCount { Element, Aromatic, Aliphatic, Ring, MinHvyValence, BondOrder, Degree,
                       HCount, MinH, RingNearby };
// The meaning of parameter depends on count: a minimum for MinHvyValence and MinH, an exact value
// for BondOrder, Degree and HCount, and an unused 0 for Element, Aromatic, Aliphatic and Ring. An
// HCount of 0 is a real request for atoms without hydrogens. With {7, Element, 0, 245, 4}, three
// nitrogens reach thresholds 1 to 3 and set slots 245, 246 and 247.
struct AtomTypeRow {
  int element;
  AtomCount count;
  int parameter;
  unsigned slot;
  unsigned bits;  // thresholds 1 .. bits
};

// Rows of one element stay together with the Element row first, because the query branch of
// AtomTypes uses that row to skip the rest of the element. The slots run from 245 to 344 without
// gaps or overlaps, so widening a row's bits would run into the next row.
constexpr AtomTypeRow kAtomTypeRows[] = {
    {7, AtomCount::Element, 0, 245, 4},      {7, AtomCount::Aromatic, 0, 249, 4},
    {7, AtomCount::Aliphatic, 0, 253, 3},    {7, AtomCount::Ring, 0, 256, 4},
    {7, AtomCount::MinHvyValence, 2, 260, 3}, {7, AtomCount::MinHvyValence, 3, 263, 3},
    {7, AtomCount::MinHvyValence, 4, 266, 1}, {7, AtomCount::BondOrder, 2, 267, 2},
    {7, AtomCount::BondOrder, 3, 269, 1},    {7, AtomCount::Degree, 1, 270, 1},
    {7, AtomCount::Degree, 2, 271, 1},       {7, AtomCount::Degree, 3, 272, 1},
    {7, AtomCount::Degree, 4, 273, 1},       {7, AtomCount::HCount, 0, 274, 1},
    {7, AtomCount::HCount, 1, 275, 1},       {7, AtomCount::HCount, 2, 276, 1},
    {7, AtomCount::MinH, 1, 277, 2},         {7, AtomCount::MinH, 2, 279, 2},
    {7, AtomCount::RingNearby, 1, 281, 2},   {7, AtomCount::RingNearby, 2, 283, 2},
    {7, AtomCount::RingNearby, 3, 285, 2},
    {8, AtomCount::Element, 0, 287, 4},      {8, AtomCount::Aromatic, 0, 291, 1},
    {8, AtomCount::Aliphatic, 0, 292, 2},    {8, AtomCount::Ring, 0, 294, 2},
    {8, AtomCount::MinHvyValence, 2, 296, 4}, {8, AtomCount::MinHvyValence, 3, 300, 2},
    {8, AtomCount::BondOrder, 2, 302, 3},    {8, AtomCount::Degree, 1, 305, 1},
    {8, AtomCount::Degree, 2, 306, 1},       {8, AtomCount::Degree, 3, 307, 1},
    {8, AtomCount::HCount, 0, 308, 1},       {8, AtomCount::HCount, 1, 309, 1},
    {8, AtomCount::MinH, 1, 310, 2},         {8, AtomCount::RingNearby, 1, 312, 2},
    {16, AtomCount::Element, 0, 314, 3},     {16, AtomCount::Aromatic, 0, 317, 1},
    {16, AtomCount::Aliphatic, 0, 318, 2},   {16, AtomCount::MinHvyValence, 2, 320, 2},
    {16, AtomCount::MinHvyValence, 3, 322, 1}, {16, AtomCount::MinHvyValence, 4, 323, 1},
    {16, AtomCount::MinHvyValence, 6, 324, 1}, {16, AtomCount::BondOrder, 2, 325, 2},
    {16, AtomCount::Degree, 1, 327, 1},      {16, AtomCount::Degree, 2, 328, 1},
    {16, AtomCount::Degree, 4, 329, 1},      {16, AtomCount::HCount, 1, 330, 1},
    {16, AtomCount::RingNearby, 1, 331, 1},  {16, AtomCount::RingNearby, 2, 332, 1},
    {16, AtomCount::RingNearby, 3, 333, 1},
    {15, AtomCount::Element, 0, 334, 2},     {15, AtomCount::Aromatic, 0, 336, 1},
    {15, AtomCount::Aliphatic, 0, 337, 1},   {15, AtomCount::MinHvyValence, 2, 338, 2},
    {15, AtomCount::MinHvyValence, 3, 340, 2}, {15, AtomCount::MinHvyValence, 4, 342, 2},
    {15, AtomCount::Degree, 4, 344, 1},
};

// The position in this array is the index into PathRow::needs and into the held counts of
// PathsAndEnvironments, so the two can be compared entry by entry.
constexpr int kPathElements[4] = {6, 7, 8, 16};

// What the atom-type rows count of one element's atoms, tallied in one pass over the
// molecule rather than one pass per row. Quantities of 7 and above are kept together: the
// rows ask at most 6.
struct ElementTally {
  unsigned total = 0, aromatic = 0, ring = 0;
  unsigned order2 = 0, order3 = 0;  // atoms with a bond of that order
  unsigned hvyValence[8]{}, degree[8]{}, hCount[8]{};
};
// The tallies hold N, O, S and P in that order; 4 is any other element.
unsigned TallyIndex(unsigned atomicNum) {
  switch (atomicNum) {
    case 7: return 0;
    case 8: return 1;
    case 16: return 2;
    case 15: return 3;
    default: return 4;
  }
}

// Adds to the tallies it is given, so they must start at zero. Bond orders come from the screen
// target's neighbour lists when the molecule has one, and from the bond iterator otherwise; the
// rest is read from the atom in both cases.
void TallyAtomTypes(const QvMolBase& mol, ElementTally (&tallies)[4]) {
  const QvScreenTarget* target = QvScreenTarget::Find(mol);
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    const unsigned e = TallyIndex(atom.GetAtomicNum());
    if (e == 4) return;
    ElementTally& tally = tallies[e];
    ++tally.total;
    tally.aromatic += atom.IsAromatic() ? 1 : 0;
    tally.ring += atom.IsInRing() ? 1 : 0;
    // Capping at 7 keeps the index inside the eight-entry histograms.
    ++tally.hvyValence[std::min(atom.GetHvyValence(), 7u)];
    ++tally.degree[std::min(atom.GetDegree(), 7u)];
    ++tally.hCount[std::min(atom.GetTotalHCount(), 7u)];
    // These flags make the order tallies count atoms rather than bonds: a sulfur with two double
    // bonds adds one to order2, not two.
    bool double_ = false, triple = false;
    if (target) {
      unsigned degree = 0;
      const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atom.GetIdx(), degree);
      for (unsigned k = 0; k < degree; ++k) {
        const int order = target->GetBondOrder(nbrs[k].bond);
        double_ = double_ || order == 2;
        triple = triple || order == 3;
      }
    } else {
      for (OwnedIter<QvBondBase> bond(atom.GetBonds()); bond->IsValid(); bond->Next()) {
        const unsigned order = bond->Target()->GetOrder();
        double_ = double_ || order == 2;
        triple = triple || order == 3;
      }
    }
    tally.order2 += double_ ? 1 : 0;
    tally.order3 += triple ? 1 : 0;
  });
}

// Sums the histogram from the minimum upwards. With entries {2, 1, 3, 0, ...} and a minimum of 1
// the result is 4. A negative minimum counts from 0, and one above 7 gives 0, as the last entry
// already merges the larger values.
unsigned AtLeastOf(const unsigned (&histogram)[8], int minimum) {
  unsigned count = 0;
  for (int k = std::max(minimum, 0); k < 8; ++k) count += histogram[k];
  return count;
}

// Reads a row's count from the tally without touching the molecule again. Aliphatic is derived as
// the total less the aromatic atoms.
unsigned TallyCount(const ElementTally& tally, const AtomTypeRow& row) {
  switch (row.count) {
    case AtomCount::Element: return tally.total;
    case AtomCount::Aromatic: return tally.aromatic;
    case AtomCount::Aliphatic: return tally.total - tally.aromatic;
    case AtomCount::Ring: return tally.ring;
    case AtomCount::MinHvyValence: return AtLeastOf(tally.hvyValence, row.parameter);
    case AtomCount::BondOrder:
      // Tallies exist for orders 2 and 3 alone; a row asking for another order would get 0.
      return row.parameter == 2 ? tally.order2 : row.parameter == 3 ? tally.order3 : 0;
    // An exact match on one histogram entry, so the parameter must stay below 7: entry 7 mixes
    // larger values, and anything beyond it is out of bounds.
    case AtomCount::Degree: return tally.degree[row.parameter];
    case AtomCount::HCount: return tally.hCount[row.parameter];
    case AtomCount::MinH: return AtLeastOf(tally.hCount, row.parameter);
    // Nearby rings need a search around the atom and are not tallied; AtomTypes asks Side for them
    // before it would come here.
    case AtomCount::RingNearby: break;
  }
  return 0;
}


// A path (element, then order and element per step) or an environment (centre, ring-only flag,
// (order, element) pairs); order 0 is any bond.
struct PathRow {
  unsigned slot;
  bool environment;
  bool ringOnly;
  // Must stay declared ahead of pairs and needs: members are initialised in declaration order, and
  // both are computed from it.
  std::vector<int> values;
  // An environment's (order, element) pairs: the values after the centre.
  std::vector<int> pairs =
      environment ? std::vector<int>(values.begin() + 1, values.end()) : std::vector<int>();
  // The carbons, nitrogens, oxygens and sulfurs the row names (at the even positions): its
  // atoms are distinct, so a molecule with fewer holds no match.
  std::array<unsigned, 4> needs = [this] {
    // For slot 375, {C, 1, C, 1, C, 1, N}, the even positions hold three carbons and one nitrogen,
    // so needs is {3, 1, 0, 0}. The centre is included, and pairs becomes {1, 6, 1, 6, 1, 7}.
    std::array<unsigned, 4> counts{};
    for (std::size_t k = 0; k < values.size(); k += 2)
      for (unsigned e = 0; e < 4; ++e) counts[e] += values[k] == kPathElements[e] ? 1 : 0;
    return counts;
  }();
};

constexpr int C = 6, N = 7, O = 8, S = 16;

// The rows cover slots 367 to 406 in ascending order. PathsAndEnvironments depends on that order
// to start its pattern lists after the right rows.
const std::vector<PathRow>& PathRows() {
  static const std::vector<PathRow> rows = {
      {367, true, false, {C, 2, C, 1, C, 1, C}},       {368, true, true, {C, 0, C, 0, C, 0, C, 0, C}},
      {369, false, false, {N, 1, C, 1, C}},            {370, false, false, {N, 1, C, 2, C}},
      {371, false, false, {N, 1, C, 1, N}},            {372, false, false, {N, 1, C, 2, N}},
      {373, false, false, {C, 1, N, 1, N}},            {374, false, false, {C, 1, N, 2, N}},
      {375, true, false, {C, 1, C, 1, C, 1, N}},       {376, true, false, {C, 2, C, 1, C, 1, N}},
      {377, true, false, {C, 0, C, 0, C, 2, N}},       {378, true, false, {N, 1, C, 1, C, 1, C}},
      {379, true, true, {C, 0, C, 0, C, 0, N}},        {380, true, true, {C, 0, C, 0, N, 0, N}},
      {381, true, true, {N, 0, C, 0, C, 0, C}},
      {382, false, false, {O, 1, C, 1, C}},            {383, false, false, {O, 1, C, 2, C}},
      {384, false, false, {O, 1, C, 1, O}},            {385, false, false, {O, 1, C, 2, O}},
      {386, false, false, {O, 2, C, 1, C, 2, C}},      {387, false, false, {O, 1, C, 1, C, 1, O}},
      {388, false, false, {O, 2, C, 1, C, 2, O}},
      {389, false, false, {O, 2, C, 0, C, 0, C, 0, C, 2, O}},
      {390, true, false, {C, 1, C, 1, C, 1, O}},       {391, true, false, {C, 1, C, 1, C, 2, O}},
      {392, true, false, {C, 2, C, 1, C, 1, O}},       {393, true, false, {C, 1, C, 2, O, 1, O}},
      {394, true, true, {C, 0, C, 0, C, 0, O}},
      {395, false, false, {S, 0, C, 0, S}},            {396, true, false, {C, 1, C, 1, C, 1, S}},
      {397, false, false, {N, 1, C, 1, O}},            {398, false, false, {N, 1, C, 2, O}},
      {399, false, false, {N, 2, C, 2, O}},            {400, false, false, {O, 2, N, 1, O}},
      {401, false, false, {O, 1, N, 1, C}},            {402, false, false, {O, 2, N, 1, C}},
      {403, true, false, {C, 1, N, 2, O, 1, O}},       {404, true, false, {C, 1, C, 2, O, 1, N}},
      {405, true, false, {N, 1, C, 2, O, 1, O}},       {406, true, false, {C, 1, N, 1, N, 2, O}},
  };
  return rows;
}

}  // namespace

// The bit-order table goes to the base class; the code below works in slot numbers and passes them
// through Bit or AtLeast rather than writing raw bit positions.
QvMDLSubSearchScreenCreator::QvMDLSubSearchScreenCreator()
    : QvTableScreenCreator(2, 896, kMDLScreenBitOrder, "MDL SubSearch Screen", kMDLScreenRows,
                           kMDLScreenRowCount) {}

QvMDLSubSearchScreenCreator::~QvMDLSubSearchScreenCreator() = default;

// Tests the general requirements first and returns at once if they fail. After that the atom and
// bond expressions must both stay within their allow lists, or the query is refused with a message
// naming the screen type.
bool QvMDLSubSearchScreenCreator::IsValidQuery(const QvQMolBase& query, const char* caller) const {
  if (!HasExprsAndNoHydrogen(query, caller, HydrogenWording::CallerFirst)) return false;
  if (QvQueryUsesOnlyAtomExprKinds(query, AtomKinds()) &&
      QvQueryUsesOnlyBondExprKinds(query, BondKinds()))
    return true;
  // A null caller is replaced by an empty string, since passing a null pointer to %s is undefined.
  return Refuse(caller, "%s : '%s' can not be generated for a query!", GetScreenType().GetName(),
                caller ? caller : "");
}

// Changes the query in place: rings are perceived and the atomic number of each query atom is
// overwritten. It has to run before SetQueryBits, whose ring and element counts read both.
bool QvMDLSubSearchScreenCreator::PrepareQuery(QvQMolBase& query) const {
  QvPerceiveRings(query);
  // The patterns read the query graph: its atoms take the element their expression fixes, or
  // none, so that a pattern counts only what every matching molecule holds.
  for (OwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    int atomicNum = 0;
    // Any answer but QvExprTrue means the expression does not settle on one element. The number is
    // then put back to 0, so a value left in the output argument is not mistaken for a fixed
    // element.
    if (QvGetExprAtomicNum(QvGetQueryExpr(*atom->Target()), atomicNum) != QvExprTrue)
      atomicNum = 0;
    atom->Target()->SetAtomicNum(static_cast<unsigned>(atomicNum));
  }
  return true;
}

// Same slots as SetMoleculeBits, but counted by the query side, where a bit must stand for
// something a matching molecule is bound to have.
bool QvMDLSubSearchScreenCreator::SetQueryBits(QvSubSearchScreen& screen,
                                               const QvQMolBase& query) const {
  return SetBitsInScope(screen, query, [&] { SetBits<QvScreenQuerySide>(screen, query); });
}

bool QvMDLSubSearchScreenCreator::SetMoleculeBits(QvSubSearchScreen& screen,
                                                  const QvMolBase& mol) const {
  return SetBitsInScope(screen, mol, [&] { SetBits<QvScreenMoleculeSide>(screen, mol); });
}

// Sets the slot groups for one side. A screen works as a filter only if each bit set for a query
// is also set for the molecules that match it, so a change to a slot or threshold has to hold for
// both Side types, and stored screens would need to be rebuilt.
template <class Side>
void QvMDLSubSearchScreenCreator::SetBits(QvSubSearchScreen& screen,
                                          const typename Side::Mol& mol) const {
  FragmentAndRingSystemBits<Side>(screen, mol, 6, 40, 3);
  Side::SaturatedAndNeighborBits(NamedBits(), screen, mol);
  SmallRing<Side>(screen, mol, 3);
  SmallRing<Side>(screen, mol, 4);
  MediumRing<Side>(screen, mol, 5);
  MediumRing<Side>(screen, mol, 6);
  // Seven-rings own five slots from 125, eight- and nine-rings three each from 130 and 133, ending
  // just before LargeRing's first slot, 136. The step reads size before incrementing it, so the
  // order of the two expressions matters.
  for (unsigned size = 7, slot = 125; size <= 9; slot += size == 7 ? 5 : 3, ++size) {
    const unsigned r = Side::Rings(mol, size);
    // Without a ring of this size the finer counts would be zero as well. The loop step still
    // advances slot.
    if (r == 0) continue;
    AtLeast(screen, slot, r, 1);
    AtLeast(screen, slot + 1, Side::HeteroRings(mol, size, 1), 1);
    AtLeast(screen, slot + 2, Side::HeteroRings(mol, size, 2), 1);
    // The slots for aromatic and saturated rings exist for size 7 alone.
    if (size != 7) continue;
    AtLeast(screen, slot + 3, Side::AromaticRings(mol, size, kType), 1);
    AtLeast(screen, slot + 4, Side::SaturatedRings(mol, size), 1);
  }
  LargeRing(screen, mol);
  RingSubstitution<Side>(screen, mol);
  Exocyclic<Side>(screen, mol);
  AtLeast(screen, 230, Side::Triple(mol), 1);
  AtLeast(screen, 231, Side::Charged(mol, 1), 1);
  AtLeast(screen, 232, Side::Charged(mol, -1), 1);
  // One count is tested against rising thresholds: k - 232 runs from 1 to 4, so two such carbons
  // set slots 233 and 234. The next two loops do the same with their own offsets.
  unsigned n = Side::RingMinH(mol, C, 1);
  for (unsigned k = 233; k <= 236; ++k) AtLeast(screen, k, n, k - 232);
  n = Side::MinH(mol, C, 2);
  for (unsigned k = 237; k <= 239; ++k) AtLeast(screen, k, n, k - 236);
  n = Side::MinH(mol, C, 3);
  for (unsigned k = 240; k <= 242; ++k) AtLeast(screen, k, n, k - 239);
  AtLeast(screen, 243, Side::HAndOrder(mol, C, 2, 2), 1);
  AtLeast(screen, 244, Side::HAndOrder(mol, C, 3, 1), 1);
  AtomTypes<Side>(screen, mol);

  ElementSetterBits<Side>(screen, mol);
  RunGatedSetters<Side>(screen, mol, SL::NitrogenOxygenSetter, SL::NitrogenOxygenSetters);
  RunGatedSetters<Side>(screen, mol, SL::OxygenSulfurSetter, SL::OxygenSulfurSetters);
  RunGatedSetters<Side>(screen, mol, SL::NitrogenOxygenSulfurSetter,
                        SL::NitrogenOxygenSulfurSetters);

  // The first two columns go to HeteroNeighbors as they are; the others are the first slot and the
  // number of thresholds. Together the rows fill slots 345 to 366, right up to the first path row.
  static constexpr unsigned kHetero[][4] = {{2, 1, 345, 4}, {3, 1, 349, 4}, {4, 1, 353, 2},
                                            {2, 2, 355, 4}, {3, 2, 359, 4}, {4, 2, 363, 4}};
  for (const auto& [k, r, slot, bits] : kHetero) {
    n = Side::HeteroNeighbors(mol, k, r);
    for (unsigned b = 0; b < bits; ++b) AtLeast(screen, slot + b, n, b + 1);
  }
  PathsAndEnvironments<Side>(screen, mol);
  HeteroAndBranchingBits<Side>(screen, mol, 407);
  // The propane remainder is tested just when there is no three-membered ring. With one present, a
  // query sets neither bit and so demands nothing.
  if (Side::Rings(mol, 3) == 0) {
    Side::PatternRemainderBits(screen, mol, Side::Patterns().propane, Bit(411),
                               GetPatternList(L::PathCommonPatterns), Bit(412),
                               GetPatternList(L::PathUncommonPatterns));
  } else if (!Side::kQuery) {
    // A molecule with a three-membered ring gets both bits without a test. This may let through a
    // molecule that does not match, but it cannot screen out one that does.
    QvSetScreenBits(screen, {Bit(411), Bit(412)});
  }
}

// Handles sizes 3 and 4, six slots each: 47 to 52 and 53 to 58. Another size would take the wrong
// base and index outside kSequences.
template <class Side>
void QvMDLSubSearchScreenCreator::SmallRing(QvSubSearchScreen& screen,
                                            const typename Side::Mol& mol, unsigned size) const {
  const unsigned base = size == 3 ? 47 : 53;
  const unsigned a = Side::Rings(mol, size);
  if (a == 0) return;
  AtLeast(screen, base, a, 1);
  AtLeast(screen, base + 1, Side::HeteroRings(mol, size, 1), 1);
  // Kept per thread so that repeated calls can reuse the storage without sharing it between
  // threads.
  thread_local std::vector<bool> scratch;
  const QvSystem::QvScratchScope trim(scratch);
  const std::vector<bool>* mask = nullptr;
  // The mask may be dereferenced only after this call succeeds. On failure the sequence and
  // remainder slots stay unset.
  if (!QvRingAtomsOfSize(mol, size, mask, scratch)) return;
  // Position decides the slot: for size 4, "OCCC" is kSequences[1][1] and sets 53 + 2 + 1 = 56.
  // Reordering the entries would change the meaning of the bits.
  static const std::vector<int> kSequences[2][3] = {
      {RingSequence("CCC"), RingSequence("OCC"), RingSequence("NCC")},
      {RingSequence("CCCC"), RingSequence("OCCC"), RingSequence("NCCC")}};
  MaskedElements counts;
  // On the query side counts stays uncounted, so each sequence is searched there.
  if constexpr (!Side::kQuery) counts = CountMaskedElements(mol, *mask);
  for (unsigned k = 0; k < 3; ++k) {
    const std::vector<int>& sequence = kSequences[size - 3][k];
    QvSetScreenBitIf(screen, Bit(base + 2 + k),
                     MayHoldSequence(counts, sequence) && Side::RingSequence(mol, sequence, *mask));
  }
  Side::RemainderBit(
      screen, mol, Bit(base + 5), a,
      GetPatternList(size == 3 ? L::ThreeRingCountPatterns : L::FourRingCountPatterns));
}

// Covers slots 59 to 90 for five-rings and 91 to 124 for six-rings. A running slot number walks
// through the groups, whose widths differ between the two sizes, and has to arrive at 79 or 113,
// where the sequence tables begin with fixed numbers.
template <class Side>
void QvMDLSubSearchScreenCreator::MediumRing(QvSubSearchScreen& screen,
                                             const typename Side::Mol& mol, unsigned size) const {
  const bool five = size == 5;
  const unsigned a = Side::Rings(mol, size);
  if (a == 0) return;
  unsigned slot = five ? 59 : 91;
  // Advances slot once per threshold even when the count is zero. Each call therefore reserves its
  // slots, and dropping or reordering a call would move the groups after it.
  const auto counted = [&](unsigned count, unsigned bits) {
    for (unsigned b = 0; b < bits; ++b) AtLeast(screen, slot++, count, b + 1);
  };
  counted(a, five ? 2 : 3);
  const unsigned b = Side::HeteroRings(mol, size, 1);
  counted(b, 2);
  counted(Side::HeteroRings(mol, size, 2), 1);
  counted(Side::HeteroRings(mol, size, 3), 1);
  // "min 5 carbons" on six-rings counts rings of at least 4 carbons, as stored screens do.
  counted(Side::RingsWithMinCarbons(mol, size, 4), 1);
  // These stay zero when no ring has a heteroatom, which saves the searches. Likewise a ring with
  // two nitrogens is looked for only if one with a single nitrogen exists.
  unsigned f = 0, g = 0, l = 0, h = 0;
  if (b != 0) {
    g = Side::RingsWithMinElement(mol, size, N, 1);
    if (g != 0) f = Side::RingsWithMinElement(mol, size, N, 2);
    l = Side::RingsWithMinElement(mol, size, O, 1);
    h = Side::RingsWithMinElement(mol, size, S, 1);
  }
  // The list order is the slot order: one nitrogen, two nitrogens, oxygen, sulfur, from slot 66
  // for five-rings and from 99 for six-rings.
  for (unsigned count : {g, f, l, h}) counted(count, 1);
  const unsigned o = Side::AromaticRings(mol, size, kType);
  counted(o, five ? 1 : 2);
  if (o > 0) {
    // Five-rings have this extra slot, 71, ahead of the N, O and S slots, which is why those are
    // shifted by one below.
    if (five) AtLeast(screen, slot, Side::AromaticRingsWithElementCount(mol, size, N, 1, kType), 1);
    for (unsigned k = 0; k < 3; ++k) {
      const int element = k == 0 ? N : k == 1 ? O : S;
      AtLeast(screen, slot + (five ? 1 : 0) + k,
              Side::AromaticRingsWithMinElement(mol, size, element, 1, kType), 1);
    }
  }
  // Moves past the aromatic element slots whether or not they were tested, to 75 for five-rings
  // and 108 for six-rings.
  slot += five ? 4 : 3;
  const unsigned t = Side::SaturatedRings(mol, size);
  counted(t, 1);
  if (t > 0) {
    AtLeast(screen, slot, Side::SaturatedRingsWithMinElement(mol, size, N, 1), 1);
    AtLeast(screen, slot + 1, Side::SaturatedRingsWithMinElement(mol, size, O, 1), 1);
  }
  // Passes the two saturated-ring slots in the same way, so the carbocycle count starts at 78 or
  // 111.
  slot += 2;
  counted(Side::Carbocycles(mol, size), five ? 1 : 2);
  thread_local std::vector<bool> scratch;
  const QvSystem::QvScratchScope trim(scratch);
  const std::vector<bool>* mask = nullptr;
  if (!QvRingAtomsOfSize(mol, size, mask, scratch)) return;
  static const std::vector<SequenceRow> kFive = {
      {79, "C-C-C-C-C-"}, {80, "N-C-C-C-C-"}, {81, "N-C=C-C=C-"}, {82, "CCCCC"},
      {83, "NCCCC"},      {84, "NNCCC"},      {85, "NCNCC"},      {86, "OCCCC"},
      {87, "OCOCC"},      {88, "SCCCC"},      {89, "SCNCC"}};
  static const std::vector<SequenceRow> kSix = {
      {113, "C-C-C-C-C-C-"}, {114, "C=C-C-C-C-C-"}, {115, "C=C-C=C-C-C-"},
      {116, "C=C-C=C-C=C-"}, {117, "N-C-C-C-C-C-"}, {118, "CCCCCC"},
      {119, "NCCCCC"},       {120, "NNCCCC"},       {121, "NCNCCC"},
      {122, "NCCNCC"},       {123, "OCCCCC"}};
  // Parsed once, on the first call, in the order of kFive, so one index serves both the row and
  // its sequence. kFive must be defined above, as its rows are read here.
  static const std::vector<std::vector<int>> kFiveSequences = [] {
    std::vector<std::vector<int>> list;
    for (const SequenceRow& row : kFive) list.push_back(RingSequence(row.text));
    return list;
  }();
  static const std::vector<std::vector<int>> kSixSequences = [] {
    std::vector<std::vector<int>> list;
    for (const SequenceRow& row : kSix) list.push_back(RingSequence(row.text));
    return list;
  }();
  const std::vector<SequenceRow>& rows = five ? kFive : kSix;
  const std::vector<std::vector<int>>& sequences = five ? kFiveSequences : kSixSequences;
  MaskedElements counts;
  if constexpr (!Side::kQuery) counts = CountMaskedElements(mol, *mask);
  // The element comparison comes first in the condition, so a sequence the rings cannot hold costs
  // no search.
  for (std::size_t k = 0; k < rows.size(); ++k)
    QvSetScreenBitIf(
        screen, Bit(rows[k].slot),
        MayHoldSequence(counts, sequences[k]) && Side::RingSequence(mol, sequences[k], *mask));
  Side::RemainderBit(screen, mol, Bit(five ? 90 : 124), a,
                     GetPatternList(five ? L::FiveRingCountPatterns : L::SixRingCountPatterns));
}

// Sets slots 136 to 140, one for each range of ring sizes between 10 and 30. Larger rings set none
// of them.
void QvMDLSubSearchScreenCreator::LargeRing(QvSubSearchScreen& screen, const QvMolBase& mol) const {
  unsigned ringAtoms = 0;
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    for (unsigned idx : target->GetAtomOrder()) ringAtoms += target->IsRingAtom(idx) ? 1 : 0;
  } else {
    ringAtoms = QvCount(mol, QvAtomIsInRing());
  }
  // The smallest size looked for is 10, which needs at least ten ring atoms.
  if (ringAtoms <= 9) return;
  thread_local std::vector<std::uint32_t> systems;  // a thread's scratch
  const QvSystem::QvScratchScope trim(systems);
  // The buffer is indexed by atom and keeps its contents between calls, so it is resized and
  // cleared before the ring systems are numbered.
  systems.assign(mol.GetMaxAtomIdx(), 0);
  const unsigned count = QvDetermineRingSystems(mol, systems.data());
  if (count == 0) return;
  static const std::vector<unsigned> kSizes[] = {{10, 11, 12},
                                                 {13, 14, 15},
                                                 {16, 17, 18, 19},
                                                 {20, 21, 22, 23, 24},
                                                 {25, 26, 27, 28, 29, 30}};
  for (unsigned k = 0; k < 5; ++k)
    QvSetScreenBitIf(screen, Bit(136 + k),
                     QvHasRingOfListedSize(mol, count, systems.data(), kSizes[k]));
}

// Sets bits for pairs of ring substituents at ring distance d: slots 141 to 156 for five-rings,
// 157 to 201 for six-rings and 202 to 204 for seven-rings.
template <class Side>
void QvMDLSubSearchScreenCreator::RingSubstitution(QvSubSearchScreen& screen,
                                                   const typename Side::Mol& mol) const {
  thread_local QvRingParts atomScratch, bondScratch;
  const QvSystem::QvScratchScope trim(atomScratch, bondScratch);
  const QvRingParts* atomParts = nullptr;
  const QvRingParts* bondParts = nullptr;
  // Repoints atomParts and bondParts and may refill the shared scratch. Results for one size are
  // therefore used up before the next size is partitioned, which is why the references live inside
  // each block.
  const auto partition = [&](unsigned size) {
    return QvRingPartsOfSize(mol, size, atomParts, bondParts, atomScratch, bondScratch);
  };
  if (const unsigned g = partition(5); g > 0) {
    const QvRingParts& atoms = *atomParts;
    const QvRingParts& bonds = *bondParts;
    for (unsigned d = 1, slot = 141; d <= 2; ++d, slot += 8) {
      const unsigned p = QvCountRingSubstituentPairs(mol, d, 5, g, atoms, bonds);
      for (unsigned b = 0; b < 3; ++b) AtLeast(screen, slot + b, p, b + 1);
      // The hetero and element pairs below are special cases of these pairs, so none can exist
      // when p is zero. The loop step still moves slot on by 8.
      if (p == 0) continue;
      QvSetScreenBitIf(screen, Bit(slot + 3), Side::HeteroPair(mol, d, 5, g, atoms, bonds));
      // The first substituent is carbon in all four tests, giving slots +4 to +7 for C with C, N,
      // O and S.
      const int kSecond[] = {6, 7, 8, 16};
      for (unsigned k = 0; k < 4; ++k)
        QvSetScreenBitIf(screen, Bit(slot + 4 + k),
                         Side::ElementPair(mol, d, 5, 6, kSecond[k], g, atoms, bonds));
    }
  }
  if (const unsigned g = partition(6); g > 0) {
    const QvRingParts& atoms = *atomParts;
    const QvRingParts& bonds = *bondParts;
    // Fifteen slots per distance: four thresholds, one hetero pair, seven element pairs and three
    // ring-hetero pairs.
    static constexpr unsigned kFirstSlot[] = {157, 172, 187};
    for (unsigned d = 1; d <= 3; ++d) {
      const unsigned slot = kFirstSlot[d - 1];
      const unsigned p = QvCountRingSubstituentPairs(mol, d, 6, g, atoms, bonds);
      for (unsigned b = 0; b < 4; ++b) AtLeast(screen, slot + b, p, b + 1);
      if (p > 0) {
        QvSetScreenBitIf(screen, Bit(slot + 4),
                         Side::HeteroPair(mol, d, 6, g, atoms, bonds));
        // The "O-N" bits come from two oxygens, (8, 8), as stored screens have them.
        static constexpr int kPairs[][2] = {{6, 6}, {6, 7}, {6, 8}, {6, 16},
                                            {7, 7}, {8, 8}, {7, 8}};
        for (unsigned k = 0; k < 7; ++k)
          QvSetScreenBitIf(screen, Bit(slot + 5 + k),
                           Side::ElementPair(mol, d, 6, kPairs[k][0], kPairs[k][1], g, atoms,
                                             bonds));
      }
      // Ortho tests a carbon substituent only: "N orto N" and "N orto O" are never set.
      const unsigned tested = d == 1 ? 1 : 3;
      // Runs even when p is zero. The values of k pair nitrogen with C, N and O in turn, so
      // distance 2 uses slots 184, 185 and 186.
      for (unsigned k = 0; k < tested; ++k)
        QvSetScreenBitIf(screen, Bit(slot + 12 + k),
                         Side::RingHeteroPair(mol, d, 6, N, k == 0 ? C : k == 1 ? N : O, g,
                                              atoms, bonds));
    }
  }
  // Seven-rings get a single presence bit per distance, without thresholds or elements.
  if (const unsigned g = partition(7); g > 0)
    for (unsigned d = 1; d <= 3; ++d)
      QvSetScreenBitIf(screen, Bit(201 + d),
                       QvHasRingSubstituentPair(mol, d, 7, g, *atomParts, *bondParts));
  Run(screen, mol, L::RingSubstituentPatterns);
}

// Sets slots 205 to 229 for atoms attached to rings by single or double bonds, first for rings of
// any size and then for five- and six-rings separately.
template <class Side>
void QvMDLSubSearchScreenCreator::Exocyclic(QvSubSearchScreen& screen,
                                            const typename Side::Mol& mol) const {
  thread_local std::vector<bool> fiveScratch, sixScratch;
  const QvSystem::QvScratchScope trim(fiveScratch, sixScratch);
  const std::vector<bool>* five = nullptr;
  const std::vector<bool>* six = nullptr;
  const bool has5 = QvRingAtomsOfSize(mol, 5, five, fiveScratch);
  const bool has6 = QvRingAtomsOfSize(mol, 6, six, sixScratch);
  // ringSlot starts a run of four: five-ring single, five-ring double, six-ring single, six-ring
  // double. For carbon these are 209, 210, 211 and 212.
  struct Row {
    int element;
    unsigned single, singleBits, doubleSlot, doubleBits, ringSlot;  // ringSlot 0: none
  };
  static constexpr Row kRows[] = {{C, 205, 3, 208, 1, 209},
                                  {N, 213, 3, 216, 1, 217},
                                  {O, 221, 2, 223, 1, 224},
                                  {S, 228, 1, 229, 1, 0}};
  if constexpr (!Side::kQuery) {
    // All rows in one pass over the molecule's atoms.
    static constexpr int kElements[] = {C, N, O, S};
    QvExocyclicCounts counts[4];
    // A mask is passed as null when no ring of that size was found. If the combined pass returns
    // false, nothing has been set yet and the row-by-row loop below does the whole job.
    if (QvCountExocyclicElements(mol, kElements, 4, has5 ? five : nullptr, has6 ? six : nullptr,
                                 counts)) {
      for (unsigned r = 0; r < 4; ++r) {
        const Row& row = kRows[r];
        for (unsigned b = 0; b < row.singleBits; ++b)
          AtLeast(screen, row.single + b, counts[r].any[0], b + 1);
        AtLeast(screen, row.doubleSlot, counts[r].any[1], 1);
        if (row.ringSlot == 0) continue;
        if (has5)
          for (unsigned order = 1; order <= 2; ++order)
            AtLeast(screen, row.ringSlot + order - 1, counts[r].five[order - 1], 1);
        // order + 1 gives offsets 2 and 3, behind the two five-ring slots.
        if (has6)
          for (unsigned order = 1; order <= 2; ++order)
            AtLeast(screen, row.ringSlot + order + 1, counts[r].six[order - 1], 1);
      }
      return;
    }
  }
  // Used for queries, and for molecules the combined pass did not handle. The masks are
  // dereferenced only under has5 and has6.
  for (const Row& row : kRows) {
    const unsigned single = Side::Exo(mol, row.element, 1);
    for (unsigned b = 0; b < row.singleBits; ++b) AtLeast(screen, row.single + b, single, b + 1);
    AtLeast(screen, row.doubleSlot, Side::Exo(mol, row.element, 2), 1);
    if (row.ringSlot == 0) continue;
    if (has5)
      for (unsigned order = 1; order <= 2; ++order)
        AtLeast(screen, row.ringSlot + order - 1,
                Side::ExoInMask(mol, row.element, order, 5, *five), 1);
    if (has6)
      for (unsigned order = 1; order <= 2; ++order)
        AtLeast(screen, row.ringSlot + order + 1, Side::ExoInMask(mol, row.element, order, 6, *six),
                1);
  }
}

// Walks kAtomTypeRows and turns each row's count into threshold bits. Molecules read the counts
// from a single tally; queries ask Side row by row, because what a query guarantees is not a plain
// count of its atoms.
template <class Side>
void QvMDLSubSearchScreenCreator::AtomTypes(QvSubSearchScreen& screen,
                                            const typename Side::Mol& mol) const {
  if constexpr (!Side::kQuery) {
    ElementTally tallies[4];
    TallyAtomTypes(mol, tallies);
    for (const AtomTypeRow& row : kAtomTypeRows) {
      const ElementTally& tally = tallies[TallyIndex(static_cast<unsigned>(row.element))];
      // An absent element has nothing to set, and this also avoids its RingNearby searches.
      if (tally.total == 0) continue;
      const unsigned n =
          row.count == AtomCount::RingNearby
              ? Side::RingNearby(mol, row.element, static_cast<unsigned>(row.parameter))
              : TallyCount(tally, row);
      for (unsigned b = 0; b < row.bits; ++b) AtLeast(screen, row.slot + b, n, b + 1);
    }
    return;
  }
  // Holds the element whose Element row counted zero, so its remaining rows are passed over; -1
  // matches no element.
  int skipped = -1;
  for (const AtomTypeRow& row : kAtomTypeRows) {
    if (row.element == skipped) continue;
    unsigned n = 0;
    switch (row.count) {
      case AtomCount::Element:
        n = Side::Element(mol, row.element);
        // The continue acts on the row loop, not the switch, so it also bypasses the threshold
        // loop at the end.
        if (n == 0) {
          skipped = row.element;
          continue;
        }
        break;
      case AtomCount::Aromatic: n = Side::AromaticElement(mol, row.element); break;
      case AtomCount::Aliphatic: n = Side::AliphaticElement(mol, row.element); break;
      case AtomCount::Ring: n = Side::RingElement(mol, row.element); break;
      case AtomCount::MinHvyValence:
        n = Side::MinHvyValence(mol, row.element, static_cast<unsigned>(row.parameter));
        break;
      case AtomCount::BondOrder: n = Side::BondOrder(mol, row.element, row.parameter); break;
      case AtomCount::Degree: n = Side::Degree(mol, row.element, row.parameter); break;
      case AtomCount::HCount: n = Side::HCount(mol, row.element, row.parameter); break;
      case AtomCount::MinH:
        n = Side::MinH(mol, row.element, static_cast<unsigned>(row.parameter));
        break;
      case AtomCount::RingNearby:
        n = Side::RingNearby(mol, row.element, static_cast<unsigned>(row.parameter));
        break;
    }
    // With oxygen's row {8, MinHvyValence, 2, 296, 4}, a count of 3 sets slots 296, 297 and 298
    // and leaves 299 unset.
    for (unsigned b = 0; b < row.bits; ++b) AtLeast(screen, row.slot + b, n, b + 1);
  }
}

// Sets one bit per PathRows entry and runs the related pattern lists in between. For molecules
// with a screen target, element counts rule out rows before the costlier path or environment
// search.
template <class Side>
void QvMDLSubSearchScreenCreator::PathsAndEnvironments(QvSubSearchScreen& screen,
                                                       const typename Side::Mol& mol) const {
  // Each list runs once, straight after the row with the given slot. Entries must follow the order
  // of PathRows and name slots that occur there; a slot that is never met would hold back the
  // lists behind it.
  static constexpr std::pair<unsigned, L> kListAfter[] = {{368, L::CarbonPatterns},
                                                          {381, L::NitrogenPatterns},
                                                          {394, L::OxygenPatterns},
                                                          {396, L::SulfurPatterns},
                                                          {406, L::NitrogenOxygenPatterns}};
  // The molecule's atoms of the four elements, unless a bond joins an atom to itself (an
  // environment could then take its centre twice): every row is then searched.
  bool counted = false;
  std::array<unsigned, 4> held{};
  if constexpr (!Side::kQuery) {
    if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
      counted = true;
      for (unsigned idx : target->GetAtomOrder()) {
        const int element = target->GetAtomicNum(idx);
        for (unsigned e = 0; e < 4; ++e) held[e] += element == kPathElements[e] ? 1 : 0;
        unsigned count = 0;
        const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(idx, count);
        // One self-bond turns the shortcut off for the whole molecule, whatever held contains.
        for (unsigned k = 0; k < count; ++k) counted = counted && nbrs[k].nbr != idx;
      }
    }
  }
  // Slot 403, {C, 1, N, 2, O, 1, O}, needs one carbon, one nitrogen and two oxygens, so a molecule
  // holding one oxygen is rejected here. Passing proves nothing about bonds; the search decides
  // that.
  const auto mayHold = [&](const PathRow& row) {
    if (!counted) return true;
    for (unsigned e = 0; e < 4; ++e)
      if (row.needs[e] > held[e]) return false;
    return true;
  };
  std::size_t next = 0;
  for (const PathRow& row : PathRows()) {
    bool found = false;
    if (mayHold(row))
      found = row.environment ? Side::Environment(mol, row.values[0], row.pairs, row.ringOnly)
                              : Side::Path(mol, row.values);
    QvSetScreenBitIf(screen, Bit(row.slot), found);
    // Outside the mayHold test, so a row that was ruled out still triggers its list. The check on
    // next keeps the index within the five entries.
    if (next < 5 && row.slot == kListAfter[next].first) Run(screen, mol, kListAfter[next++].second);
  }
}

}  // namespace QvChem
