/*
 * Sets the feature bits of type 1 screens for molecules and for queries through one shared
 * sequence of templates, in which the Side argument chooses how rings, paths, environments and
 * remainders are tested. A query should first pass the checks, which demand a fixed element and
 * aromaticity for each atom, and then be prepared, which copies what its expressions fix into the
 * graph that the feature tests read. The sequence goes from ring features to bonds, charges and
 * elements, then to carbon and heteroatom features, and ends with chain patterns. Named slots are
 * written directly by number, while pattern and setter lists from the table set the other
 * features. Because both sides use the same slot numbers, a query screen can be compared with a
 * molecule screen bit by bit, so a change to one side's features must hold for the other.
 */
#include "chem/screens/molecule_screen_creator.h"

#include <set>

#include "chem/perception/rings.h"
#include "chem/screens/atom_paths.h"
#include "chem/screens/bit_order_tables.h"
#include "chem/screens/fragment_counts.h"
#include "chem/screens/ring_composition.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_bit_registry.h"
#include "chem/screens/screen_preparation.h"
#include "chem/screens/screen_sides.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/implied_terms.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

namespace {

using L = QvMoleculeScreenList;
using SL = QvMoleculeScreenSetterList;
// The query hands out its iterators as raw pointers that the caller must delete. Holding them here
// frees them at the end of a loop and also on the early returns of the validity check.
template <class T>
using OwnedIter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// Atomic numbers, used both as centre and neighbour elements in the environment tests and as atom
// entries in the path lists.
constexpr int C = 6, N = 7, O = 8, S = 16;

// The expression kinds an atom may use; a query with an atom term of another kind is refused. The
// set is built on the first call and then shared, so it must stay constant.
const std::set<unsigned>& AtomKinds() {
  static const std::set<unsigned> kinds = {1, 5, 6, 7, 11, 14, 16, 41, 44, 45};
  return kinds;
}

// The same allow-list for bond expressions. Adding a kind here or above lets such queries through,
// so the feature tests and PrepareQuery must be able to cope with it first.
const std::set<unsigned>& BondKinds() {
  static const std::set<unsigned> kinds = {1, 7, 16, 24, 50, 51, 54};
  return kinds;
}

}  // namespace

// The arguments appear in the order they are passed: n = 3, r = 1, c = 2 gives "3 min neighbors
// (radius 1) (2X)".
std::string QvMakeNeighborCountDescription(unsigned n, unsigned r, unsigned c) {
  return std::to_string(n) + " min neighbors (radius " + std::to_string(r) + ") (" +
         std::to_string(c) + "X)";
}

// Hands the base class the type number, the bit count, the bit order and the feature rows. The
// slot numbers used below are not screen positions; they go through Bit() before a bit is set.
QvMoleculeSubSearchScreenCreator::QvMoleculeSubSearchScreenCreator()
    : QvTableScreenCreator(1, 768, kMoleculeScreenBitOrder, "Molecule SubSearch Screen",
                           kMoleculeScreenRows, kMoleculeScreenRowCount) {}

QvMoleculeSubSearchScreenCreator::~QvMoleculeSubSearchScreenCreator() = default;

// Works from the cheapest refusal to the most general one and reads the query without changing it.
// The order decides which warning a caller sees when a query breaks several rules.
bool QvMoleculeSubSearchScreenCreator::IsValidQuery(const QvQMolBase& query,
                                                    const char* caller) const {
  if (!HasExprsAndNoHydrogen(query, caller, HydrogenWording::ScreenFirst)) return false;
  const std::string screen = GetScreenType().GetName();
  // A null caller becomes an empty string here because building a std::string from a null pointer
  // is undefined; the original pointer still goes to Refuse.
  const std::string who = caller ? caller : "";
  for (OwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    int atomicNum = 0;
    // An expression that does not settle on one element is refused, and so is one that settles on
    // 0, since the features are built on real elements.
    if (QvGetExprAtomicNum(QvGetQueryExpr(*atom->Target()), atomicNum) != QvExprTrue ||
        atomicNum == 0)
      return Refuse(caller,
                    "%s : '%s' can not be generated for a query with undefined atomic number!",
                    screen, who);
  }
  // Each bond must be fixed as aromatic or have a nonzero order. A bond with only a ring term is
  // refused, while one with order 2 and nothing on aromaticity passes here.
  for (OwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next()) {
    const QvExprBase* expr = QvGetQueryExpr(*bond->Target());
    bool aromatic = false;
    // An aromatic bond needs no order, so the order check is skipped for it.
    if (QvGetExprAromaticity(expr, aromatic) == QvExprTrue && aromatic) continue;
    int order = 0;
    if (QvGetExprBondOrder(expr, order) != QvExprTrue || order == 0)
      return Refuse(caller,
                    "%s : '%s' can not be generated for a query with undefined bond order!",
                    screen, who);
  }
  // The patterns see a query atom as aromatic or not; an atom that may be either could make
  // them demand what a matching molecule lacks.
  bool aromaticityFixed = true;
  for (OwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    bool aromatic = false;
    // Once one atom fails, the flag stays false and the && skips the lookup for the remaining
    // atoms.
    aromaticityFixed = aromaticityFixed &&
                       QvGetExprAromaticity(QvGetQueryExpr(*atom->Target()), aromatic) == QvExprTrue;
  }
  // Three causes share the message below: an atom with open aromaticity, an atom term outside
  // AtomKinds and a bond term outside BondKinds.
  if (aromaticityFixed && QvQueryUsesOnlyAtomExprKinds(query, AtomKinds()) &&
      QvQueryUsesOnlyBondExprKinds(query, BondKinds()))
    return true;
  return Refuse(caller, "%s : '%s' can not be generated for a query!", screen, who);
}

// Changes the query in place, so it has to run before SetQueryBits, whose tests read the graph
// values written here.
bool QvMoleculeSubSearchScreenCreator::PrepareQuery(QvQMolBase& query) const {
  // The implied terms go in first because the loops below read the expressions: an aromaticity or
  // order that only follows from other terms can then count as fixed.
  QvAddImpliedQueryTerms(query);
  QvPerceiveRings(query);
  // The patterns read the query graph, so it must claim what every matching molecule holds
  // and nothing more: the elements and aromaticity the expressions fix (a query read from
  // SMARTS holds them in its expressions only), and bond orders only where the bond's
  // aromaticity is fixed as well (an order term alone also matches a Kekulé aromatic bond).
  for (OwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    const QvExprBase* expr = QvGetQueryExpr(*atom->Target());
    int atomicNum = 0;
    // An atom whose expression fixes no element keeps the number it already had; the same holds
    // for its aromatic flag below.
    if (QvGetExprAtomicNum(expr, atomicNum) == QvExprTrue)
      atom->Target()->SetAtomicNum(static_cast<unsigned>(atomicNum));
    bool aromatic = false;
    if (QvGetExprAromaticity(expr, aromatic) == QvExprTrue) atom->Target()->SetAromatic(aromatic);
  }
  for (OwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next()) {
    const QvExprBase* expr = QvGetQueryExpr(*bond->Target());
    bool aromatic = false;
    int order = 0;
    // Aromaticity decides whether the order may be used. Order 2 with "not aromatic" gives order
    // 2; order 2 alone gives order 0, because a matching bond might be aromatic in the molecule.
    const bool fixed = QvGetExprAromaticity(expr, aromatic) == QvExprTrue;
    if (!fixed || QvGetExprBondOrder(expr, order) != QvExprTrue) order = 0;
    // Unlike atoms, bonds are overwritten in every case, so an order or aromatic flag that the
    // graph held before but the expression does not fix is cleared.
    bond->Target()->SetAromatic(fixed && aromatic);
    bond->Target()->SetOrder(static_cast<unsigned>(order));
  }
  return true;
}

bool QvMoleculeSubSearchScreenCreator::SetQueryBits(QvSubSearchScreen& screen,
                                                    const QvQMolBase& query) const {
  // The lambda captures by reference, and the whole sequence runs inside SetBitsInScope, whose
  // result is passed on. The molecule form below differs only in its Side.
  return SetBitsInScope(screen, query, [&] { SetBits<QvScreenQuerySide>(screen, query); });
}

bool QvMoleculeSubSearchScreenCreator::SetMoleculeBits(QvSubSearchScreen& screen,
                                                       const QvMolBase& mol) const {
  return SetBitsInScope(screen, mol, [&] { SetBits<QvScreenMoleculeSide>(screen, mol); });
}

// The sequence for both sides. The highest slot it names is 139, the last one below
// kNamedSlotCount, so a new named slot means raising that count and extending the table.
template <class Side>
void QvMoleculeSubSearchScreenCreator::SetBits(QvSubSearchScreen& screen,
                                               const typename Side::Mol& mol) const {
  FragmentAndRingSystemBits<Side>(screen, mol, 8, 42, 4);
  for (unsigned size : {3u, 4u}) {
    // Each size takes two slots, one for the ring and one for a ring with a heteroatom. An epoxide
    // sets 50 and 51, while cyclobutane sets 52 only.
    const unsigned slot = size == 3 ? 50 : 52;
    const unsigned n = Side::Rings(mol, size);
    // Without a ring of this size there can be no hetero ring of it either, so the second count is
    // saved.
    if (n == 0) continue;
    AtLeast(screen, slot, n, 1);
    AtLeast(screen, slot + 1, Side::HeteroRings(mol, size, 1), 1);
  }
  FiveRing<Side>(screen, mol);
  SixRing<Side>(screen, mol);
  LargeRing<Side>(screen, mol);
  // The flag is true for molecules and false for queries. It decides what happens to the remainder
  // slots when the ring system is too complex for the remainder test.
  OrthoMeta<Side>(screen, mol, !Side::kQuery);
  Run(screen, mol, L::RingExoPatterns);

  RunSetters<Side>(screen, mol, SL::BondSetters);
  RunSetters<Side>(screen, mol, SL::ChargeSetters);
  ElementSetterBits<Side>(screen, mol);

  Carbon<Side>(screen, mol);
  Nitrogen<Side>(screen, mol);
  Oxygen<Side>(screen, mol);
  Sulfur<Side>(screen, mol);
  NitrogenOxygen<Side>(screen, mol);
  // Takes the first of the tertiary and quaternary slots; the wrappers at the end of the code use
  // 132 to 135 for the same features, so both places must change together.
  HeteroAndBranchingBits<Side>(screen, mol, 132);
  const QvScreenGeneralPatterns& general = Side::Patterns();
  // Ethane gets only the remainder test, with slot 136 paired with the common list and 137 with
  // the uncommon one. No ethane list is run for bits of its own here.
  Side::PatternRemainderBits(screen, mol, general.ethane, Bit(136),
                             GetPatternList(L::EthaneCommonPatterns), Bit(137),
                             GetPatternList(L::EthaneUncommonPatterns));
  // PropanePatterns is passed twice: as the list of the group and as the common list of its
  // remainder test. The tertiary and quaternary groups use separate common lists.
  Branching<Side>(screen, mol, !Side::kQuery, L::PropanePatterns, general.propane, 138,
                  L::PropanePatterns, 139, L::PropaneUncommonPatterns);
  Run(screen, mol, L::ButanePatterns);
}

// The general pattern of a ring group sets its count bits; when it matched, the group's list
// runs and the remainder test sets the uncommon and rare slots.
template <class Side>
void QvMoleculeSubSearchScreenCreator::RingGroup(QvSubSearchScreen& screen,
                                                 const typename Side::Mol& mol,
                                                 QvMoleculeScreenList general,
                                                 QvMoleculeScreenList list, unsigned slotA,
                                                 unsigned slotB,
                                                 QvMoleculeScreenList countList,
                                                 bool& matched) const {
  // The result goes back to the caller through matched, so a group that fails leaves both its
  // remainder slots unset and lets the caller skip narrower groups.
  matched = General(general).SetBits(screen, mol);
  if (!matched) return;
  Run(screen, mol, list);
  // slotA is tied to the list that has just run, slotB to countList. The count lists are used for
  // this test only and are never run for bits.
  Side::PatternRemainderBits(screen, mol, General(general), Bit(slotA), GetPatternList(list),
                             Bit(slotB), GetPatternList(countList));
}

// Handles the five-membered rings in slots 54 to 67: first the remainders of the general, aromatic
// and saturated groups, then the heteroatom counts.
template <class Side>
void QvMoleculeSubSearchScreenCreator::FiveRing(QvSubSearchScreen& screen,
                                                const typename Side::Mol& mol) const {
  bool matched = false;
  RingGroup<Side>(screen, mol, L::FiveRingPattern, L::FiveRingPatterns, 54, 55,
                  L::FiveRingCountPatterns, matched);
  // Only the general group decides whether to go on. The two calls below overwrite matched, but
  // their results are not read, so a ring that is neither aromatic nor saturated still reaches the
  // hetero counts.
  if (!matched) return;
  RingGroup<Side>(screen, mol, L::FiveAromaticRingPattern, L::FiveAromaticRingPatterns, 56, 57,
                  L::FiveAromaticRingCountPatterns, matched);
  RingGroup<Side>(screen, mol, L::FiveSaturatedRingPattern, L::FiveSaturatedRingPatterns, 58, 59,
                  L::FiveSaturatedRingCountPatterns, matched);
  // Here a is the number of five-rings with at least one heteroatom, and slot 61 asks for two such
  // rings. Slots 62 and 63 instead ask for one ring with two or three heteroatoms.
  const unsigned a = Side::HeteroRings(mol, 5, 1);
  AtLeast(screen, 60, a, 1);
  AtLeast(screen, 61, a, 2);
  AtLeast(screen, 62, Side::HeteroRings(mol, 5, 2), 1);
  AtLeast(screen, 63, Side::HeteroRings(mol, 5, 3), 1);
  // The element counts stay 0 when no ring has a heteroatom, and the two-nitrogen count is made
  // only if some ring has one nitrogen. Imidazole gives a = 1, e = 1, d = 1, f = g = 0 and so sets
  // 60, 62, 64 and 65.
  unsigned d = 0, e = 0, f = 0, g = 0;
  if (a != 0) {
    e = Side::RingsWithMinElement(mol, 5, N, 1);
    f = Side::RingsWithMinElement(mol, 5, O, 1);
    g = Side::RingsWithMinElement(mol, 5, S, 1);
    if (e != 0) d = Side::RingsWithMinElement(mol, 5, N, 2);
  }
  AtLeast(screen, 64, e, 1);
  AtLeast(screen, 65, d, 1);
  AtLeast(screen, 66, f, 1);
  AtLeast(screen, 67, g, 1);
}

// The six-ring counterpart of FiveRing, using slots 68 to 81 with the same gate on the general
// group, and additionally running the aliphatic patterns.
template <class Side>
void QvMoleculeSubSearchScreenCreator::SixRing(QvSubSearchScreen& screen,
                                               const typename Side::Mol& mol) const {
  bool matched = false;
  RingGroup<Side>(screen, mol, L::SixRingPattern, L::SixRingPatterns, 68, 69,
                  L::SixRingCountPatterns, matched);
  if (!matched) return;
  RingGroup<Side>(screen, mol, L::SixAromaticRingPattern, L::SixAromaticRingPatterns, 70, 71,
                  L::SixAromaticRingCountPatterns, matched);
  RingGroup<Side>(screen, mol, L::SixSaturatedRingPattern, L::SixSaturatedRingPatterns, 72, 73,
                  L::SixSaturatedRingCountPatterns, matched);
  Run(screen, mol, L::SixAliphaticRingPatterns);
  const unsigned a = Side::HeteroRings(mol, 6, 1);
  AtLeast(screen, 74, a, 1);
  AtLeast(screen, 75, a, 2);
  AtLeast(screen, 76, Side::HeteroRings(mol, 6, 2), 1);
  AtLeast(screen, 77, Side::HeteroRings(mol, 6, 3), 1);
  // The same short cuts as for five-rings. Morpholine, one ring with a nitrogen and an oxygen,
  // gives a = e = f = 1 and d = g = 0, which sets 74, 76, 78 and 80.
  unsigned d = 0, e = 0, f = 0, g = 0;
  if (a != 0) {
    e = Side::RingsWithMinElement(mol, 6, N, 1);
    f = Side::RingsWithMinElement(mol, 6, O, 1);
    g = Side::RingsWithMinElement(mol, 6, S, 1);
    if (e != 0) d = Side::RingsWithMinElement(mol, 6, N, 2);
  }
  AtLeast(screen, 78, e, 1);
  AtLeast(screen, 79, d, 1);
  AtLeast(screen, 80, f, 1);
  AtLeast(screen, 81, g, 1);
}

template <class Side>
void QvMoleculeSubSearchScreenCreator::LargeRing(QvSubSearchScreen& screen,
                                                 const typename Side::Mol& mol) const {
  // The buffer is sized by the largest atom index rather than the number of atoms, and it receives
  // the ring system labels that the search for rings of 10 and more atoms needs.
  std::vector<std::uint32_t> systems(mol.GetMaxAtomIdx(), 0);
  const unsigned count = QvDetermineRingSystems(mol, systems.data());
  // A count of 0 means there are no ring systems, so none of the slots 82 to 88 can apply.
  if (count == 0) return;
  // Sizes 7, 8 and 9 map to slots 82, 83 and 84.
  for (unsigned size = 7; size <= 9; ++size)
    AtLeast(screen, 82 + size - 7, Side::Rings(mol, size), 1);
  // One slot for each range, from 85 for sizes 10 to 12 up to 88 for sizes 20 to 30. A 14-membered
  // ring sets 86; a ring of more than 30 atoms sets none of them.
  static const std::vector<unsigned> kSizes[] = {
      {10, 11, 12}, {13, 14, 15}, {16, 17, 18, 19},
      {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}};
  for (unsigned k = 0; k < 4; ++k)
    QvSetScreenBitIf(screen, Bit(85 + k),
                     QvHasRingOfListedSize(mol, count, systems.data(), kSizes[k]));
}

// Sets the substitution features of five- and six-rings. The flag matters only when the structure
// has a bridged ring or a ring atom of high degree; otherwise both values give the same bits.
template <class Side>
void QvMoleculeSubSearchScreenCreator::OrthoMeta(QvSubSearchScreen& screen,
                                                 const typename Side::Mol& mol,
                                                 bool flag) const {
  const bool h = QvHasBridgedRingOrHighDegreeRingAtom(mol);
  // In such a structure the remainder test is skipped for all groups. A molecule then sets all ten
  // slots and a query none, so these slots can let extra candidates through but cannot rule out a
  // real match.
  if (h && flag)
    for (unsigned slot = 89; slot <= 98; ++slot) QvSetScreenBitIf(screen, Bit(slot), true);
  struct Group {
    L general, list, countList;
    unsigned slotA;
    L atomList;
  };
  // Each slotA also claims the next slot, so the five groups fill 89 to 98 without gaps. The range
  // in the loop above must follow a change to this table.
  static constexpr Group kGroups[] = {
      {L::FiveOrthoPattern, L::FiveOrthoPatterns, L::FiveOrthoCountPatterns, 89,
       L::FiveOrthoAtomPatterns},
      {L::FiveMetaPattern, L::FiveMetaPatterns, L::FiveMetaCountPatterns, 91,
       L::FiveMetaAtomPatterns},
      {L::SixOrthoPattern, L::SixOrthoPatterns, L::SixOrthoCountPatterns, 93,
       L::SixOrthoAtomPatterns},
      {L::SixMetaPattern, L::SixMetaPatterns, L::SixMetaCountPatterns, 95,
       L::SixMetaAtomPatterns},
      {L::SixParaPattern, L::SixParaPatterns, L::SixParaCountPatterns, 97,
       L::SixParaAtomPatterns},
  };
  for (const Group& group : kGroups) {
    if (General(group.general).SetBits(screen, mol)) {
      Run(screen, mol, group.list);
      // The list above still runs when h is true; only the remainder slots are left alone, as they
      // have already been dealt with for molecules and must stay unset for queries.
      if (!h)
        Side::PatternRemainderBits(screen, mol, General(group.general), Bit(group.slotA),
                                   GetPatternList(group.list), Bit(group.slotA + 1),
                                   GetPatternList(group.countList));
    }
    // Stands outside the match test, so the atom patterns run even if the general pattern of the
    // group found nothing.
    Run(screen, mol, group.atomList);
  }
}

template <class Side>
void QvMoleculeSubSearchScreenCreator::Carbon(QvSubSearchScreen& screen,
                                              const typename Side::Mol& mol) const {
  // An environment is a centre element followed by pairs of bond order and neighbour element. The
  // central carbon of isobutene, with one double and two single bonds to carbon, sets 99.
  QvSetScreenBitIf(screen, Bit(99), Side::Environment(mol, C, {2, C, 1, C, 1, C}, false));
  // Four carbon neighbours, as in the centre of neopentane. Here and below, lists whose orders are
  // all 0 pass true as the last argument, and lists with at least one nonzero order pass false.
  QvSetScreenBitIf(screen, Bit(100),
                   Side::Environment(mol, C, {0, C, 0, C, 0, C, 0, C}, true));
  Run(screen, mol, L::CarbonPatterns);
}

template <class Side>
void QvMoleculeSubSearchScreenCreator::Nitrogen(QvSubSearchScreen& screen,
                                                const typename Side::Mol& mol) const {
  // A path alternates atoms and bond orders, starting and ending with an atom. The position in the
  // array fixes the slot, so {N, 1, C, 2, N} at index 2 sets 103; inserting an entry would shift
  // the meaning of those after it.
  static const std::vector<int> kPaths[] = {
      {N, 1, C, 2, C}, {N, 1, C, 1, N}, {N, 1, C, 2, N}, {C, 1, N, 1, N}, {C, 1, N, 2, N}};
  for (unsigned k = 0; k < 5; ++k)
    QvSetScreenBitIf(screen, Bit(101 + k), Side::Path(mol, kPaths[k]));
  QvSetScreenBitIf(screen, Bit(106), Side::Environment(mol, C, {1, C, 1, C, 1, N}, false));
  QvSetScreenBitIf(screen, Bit(107), Side::Environment(mol, C, {2, C, 1, C, 1, N}, false));
  QvSetScreenBitIf(screen, Bit(108), Side::Environment(mol, C, {0, C, 0, C, 2, N}, false));
  QvSetScreenBitIf(screen, Bit(109), Side::Environment(mol, C, {0, C, 0, C, 0, N}, true));
  QvSetScreenBitIf(screen, Bit(110), Side::Environment(mol, C, {0, C, 0, N, 0, N}, true));
  QvSetScreenBitIf(screen, Bit(111), Side::Environment(mol, N, {0, C, 0, C, 0, C}, true));
  Run(screen, mol, L::NitrogenPatterns);
}

template <class Side>
void QvMoleculeSubSearchScreenCreator::Oxygen(QvSubSearchScreen& screen,
                                              const typename Side::Mol& mol) const {
  // Eight paths for slots 112 to 119, again tied to their position. The loop bound and the first
  // environment slot, 120, both depend on this count.
  static const std::vector<int> kPaths[] = {
      {O, 1, C, 1, C},       {O, 1, C, 2, C},       {O, 1, C, 1, O},
      {O, 1, C, 2, O},       {O, 2, C, 1, C, 2, C}, {O, 1, C, 1, C, 1, O},
      {O, 2, C, 1, C, 2, O}, {O, 2, C, 0, C, 0, C, 0, C, 2, O}};
  for (unsigned k = 0; k < 8; ++k)
    QvSetScreenBitIf(screen, Bit(112 + k), Side::Path(mol, kPaths[k]));
  QvSetScreenBitIf(screen, Bit(120), Side::Environment(mol, C, {1, C, 1, C, 1, O}, false));
  QvSetScreenBitIf(screen, Bit(121), Side::Environment(mol, C, {1, C, 1, C, 2, O}, false));
  QvSetScreenBitIf(screen, Bit(122), Side::Environment(mol, C, {2, C, 1, C, 1, O}, false));
  // A carboxyl carbon bonded to a carbon. Acetic acid sets this slot together with 112 (O-C-C) and
  // 115 (O-C=O).
  QvSetScreenBitIf(screen, Bit(123), Side::Environment(mol, C, {1, C, 2, O, 1, O}, false));
  QvSetScreenBitIf(screen, Bit(124), Side::Environment(mol, C, {0, C, 0, C, 0, O}, true));
  Run(screen, mol, L::OxygenPatterns);
}

template <class Side>
void QvMoleculeSubSearchScreenCreator::Sulfur(QvSubSearchScreen& screen,
                                              const typename Side::Mol& mol) const {
  // The 0 entries put no specific order on the two bonds of this S-C-S path, while the environment
  // below asks for single bonds.
  QvSetScreenBitIf(screen, Bit(125), Side::Path(mol, {S, 0, C, 0, S}));
  QvSetScreenBitIf(screen, Bit(126), Side::Environment(mol, C, {1, C, 1, C, 1, S}, false));
  Run(screen, mol, L::SulfurPatterns);
}

template <class Side>
void QvMoleculeSubSearchScreenCreator::NitrogenOxygen(QvSubSearchScreen& screen,
                                                      const typename Side::Mol& mol) const {
  QvSetScreenBitIf(screen, Bit(127), Side::Path(mol, {N, 1, C, 1, O}));
  QvSetScreenBitIf(screen, Bit(128), Side::Path(mol, {N, 1, C, 2, O}));
  QvSetScreenBitIf(screen, Bit(129), Side::Path(mol, {O, 1, N, 1, C}));
  // An amide carbon bonded to a carbon. Acetamide sets 128 and 130; urea, whose carbon has two
  // nitrogens and no carbon neighbour, sets 128 and 131 instead.
  QvSetScreenBitIf(screen, Bit(130), Side::Environment(mol, C, {1, C, 2, O, 1, N}, false));
  QvSetScreenBitIf(screen, Bit(131), Side::Environment(mol, C, {1, N, 1, N, 2, O}, false));
  Run(screen, mol, L::NitrogenOxygenPatterns);
}

// This and the following public functions run one step of the sequence on its own, with the Side
// fixed by the argument type. They only add their own bits and do not go through SetBitsInScope as
// the full sequence does.
void QvMoleculeSubSearchScreenCreator::SetFiveRingBits(QvSubSearchScreen& s,
                                                       const QvMolBase& m) const {
  FiveRing<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetFiveRingQueryBits(QvSubSearchScreen& s,
                                                            const QvQMolBase& q) const {
  FiveRing<QvScreenQuerySide>(s, q);
}
void QvMoleculeSubSearchScreenCreator::SetSixRingBits(QvSubSearchScreen& s,
                                                      const QvMolBase& m) const {
  SixRing<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetSixRingQueryBits(QvSubSearchScreen& s,
                                                           const QvQMolBase& q) const {
  SixRing<QvScreenQuerySide>(s, q);
}
// Determines the ring systems itself, so it needs no earlier step of the sequence.
void QvMoleculeSubSearchScreenCreator::SetLargeRingBits(QvSubSearchScreen& s,
                                                        const QvMolBase& m) const {
  LargeRing<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetLargeRingQueryBits(QvSubSearchScreen& s,
                                                             const QvQMolBase& q) const {
  LargeRing<QvScreenQuerySide>(s, q);
}
// Takes the flag from the caller instead of deriving it from the Side. Passing false for a bridged
// molecule would leave slots 89 to 98 unset, and a query that sets one of them could then miss it.
void QvMoleculeSubSearchScreenCreator::SetOrthoMetaRemainderBits(QvSubSearchScreen& s,
                                                                 const QvMolBase& m,
                                                                 bool flag) const {
  OrthoMeta<QvScreenMoleculeSide>(s, m, flag);
}
void QvMoleculeSubSearchScreenCreator::SetOrthoMetaRemainderQueryBits(QvSubSearchScreen& s,
                                                                      const QvQMolBase& q,
                                                                      bool flag) const {
  OrthoMeta<QvScreenQuerySide>(s, q, flag);
}
void QvMoleculeSubSearchScreenCreator::SetCarbonPatternBits(QvSubSearchScreen& s,
                                                            const QvMolBase& m) const {
  Carbon<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetCarbonPatternQueryBits(QvSubSearchScreen& s,
                                                                 const QvQMolBase& q) const {
  Carbon<QvScreenQuerySide>(s, q);
}
void QvMoleculeSubSearchScreenCreator::SetNitrogenPatternBits(QvSubSearchScreen& s,
                                                              const QvMolBase& m) const {
  Nitrogen<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetNitrogenPatternQueryBits(QvSubSearchScreen& s,
                                                                   const QvQMolBase& q) const {
  Nitrogen<QvScreenQuerySide>(s, q);
}
void QvMoleculeSubSearchScreenCreator::SetOxygenPatternBits(QvSubSearchScreen& s,
                                                            const QvMolBase& m) const {
  Oxygen<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetOxygenPatternQueryBits(QvSubSearchScreen& s,
                                                                 const QvQMolBase& q) const {
  Oxygen<QvScreenQuerySide>(s, q);
}
void QvMoleculeSubSearchScreenCreator::SetSulfurPatternBits(QvSubSearchScreen& s,
                                                            const QvMolBase& m) const {
  Sulfur<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetSulfurPatternQueryBits(QvSubSearchScreen& s,
                                                                 const QvQMolBase& q) const {
  Sulfur<QvScreenQuerySide>(s, q);
}
void QvMoleculeSubSearchScreenCreator::SetNitrogenOxygenPatternBits(QvSubSearchScreen& s,
                                                                    const QvMolBase& m) const {
  NitrogenOxygen<QvScreenMoleculeSide>(s, m);
}
void QvMoleculeSubSearchScreenCreator::SetNitrogenOxygenPatternQueryBits(
    QvSubSearchScreen& s, const QvQMolBase& q) const {
  NitrogenOxygen<QvScreenQuerySide>(s, q);
}
// The full sequence reaches the tertiary slots through HeteroAndBranchingBits and not through this
// function, so the lists and slots 132 and 133 are spelled out here again.
void QvMoleculeSubSearchScreenCreator::SetTertiaryRemainderBits(QvSubSearchScreen& s,
                                                                const QvMolBase& m,
                                                                bool flag) const {
  Branching<QvScreenMoleculeSide>(s, m, flag, L::TertiaryPatterns,
                                  QvScreenMoleculeSide::Patterns().tertiary, 132,
                                  L::TertiaryCommonPatterns, 133, L::TertiaryUncommonPatterns);
}
void QvMoleculeSubSearchScreenCreator::SetTertiaryRemainderQueryBits(QvSubSearchScreen& s,
                                                                     const QvQMolBase& q,
                                                                     bool flag) const {
  Branching<QvScreenQuerySide>(s, q, flag, L::TertiaryPatterns,
                               QvScreenQuerySide::Patterns().tertiary, 132,
                               L::TertiaryCommonPatterns, 133, L::TertiaryUncommonPatterns);
}
// The quaternary group takes the next two slots, 134 and 135, following the same layout as the
// tertiary one.
void QvMoleculeSubSearchScreenCreator::SetQuaternaryRemainderBits(QvSubSearchScreen& s,
                                                                  const QvMolBase& m,
                                                                  bool flag) const {
  Branching<QvScreenMoleculeSide>(s, m, flag, L::QuaternaryPatterns,
                                  QvScreenMoleculeSide::Patterns().quaternary, 134,
                                  L::QuaternaryCommonPatterns, 135, L::QuaternaryUncommonPatterns);
}
void QvMoleculeSubSearchScreenCreator::SetQuaternaryRemainderQueryBits(QvSubSearchScreen& s,
                                                                       const QvQMolBase& q,
                                                                       bool flag) const {
  Branching<QvScreenQuerySide>(s, q, flag, L::QuaternaryPatterns,
                               QvScreenQuerySide::Patterns().quaternary, 134,
                               L::QuaternaryCommonPatterns, 135, L::QuaternaryUncommonPatterns);
}
// Repeats the arguments of the propane call in SetBits, apart from the flag; the two calls and the
// query form below have to stay in step.
void QvMoleculeSubSearchScreenCreator::SetPropaneRemainderBits(QvSubSearchScreen& s,
                                                               const QvMolBase& m,
                                                               bool flag) const {
  Branching<QvScreenMoleculeSide>(s, m, flag, L::PropanePatterns,
                                  QvScreenMoleculeSide::Patterns().propane, 138, L::PropanePatterns,
                                  139, L::PropaneUncommonPatterns);
}
void QvMoleculeSubSearchScreenCreator::SetPropaneRemainderQueryBits(QvSubSearchScreen& s,
                                                                    const QvQMolBase& q,
                                                                    bool flag) const {
  Branching<QvScreenQuerySide>(s, q, flag, L::PropanePatterns,
                               QvScreenQuerySide::Patterns().propane, 138, L::PropanePatterns, 139,
                               L::PropaneUncommonPatterns);
}

}  // namespace QvChem
