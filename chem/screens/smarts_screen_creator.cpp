// The SMARTS screen creator's operations and feature code. Molecule and query forms share
// one template over a side of screen_sides.h.

#include "chem/screens/smarts_screen_creator.h"

#include <cstdint>
#include <set>

#include "chem/model/chem_predicates.h"
#include "chem/perception/rings.h"
#include "chem/screens/atom_paths.h"
#include "chem/screens/fragment_counts.h"
#include "chem/screens/ring_composition.h"
#include "chem/screens/ring_groups.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/saturated_neighbor_bits.h"
#include "chem/screens/screen_bit_registry.h"
#include "chem/screens/screen_preparation.h"
#include "chem/screens/screen_sides.h"
#include "chem/screens/smarts_screen_tables.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

using Bits = QvSystem::QvBitVector;
// The last argument of each aromatic ring count below, which ties those counts to this screen
// type's id.
constexpr int kAromaticMode = QvSMARTSSubSearchScreenCreator::kTypeId;

// A ring sequence of elements joined by any bond.
std::vector<int> AnyBondRing(std::initializer_list<int> elements) {
  // Each element is followed by a 0 for the bond to the next atom, the last 0 being the bond that
  // closes the ring: {8, 6, 6} gives 8, 0, 6, 0, 6, 0.
  std::vector<int> sequence;
  for (int element : elements) {
    sequence.push_back(element);
    sequence.push_back(0);
  }
  return sequence;
}

// The ring sequences of the 3- to 6-ring routines, slots in order.
const std::vector<std::vector<int>>& RingSequences(unsigned size) {
  // The number of sequences must fill exactly the slots before the caller's remainder bit: 3 for
  // 3- and 4-rings (49 to 51, 55 to 57), 8 for 5-rings (79 to 86) and 6 for 6-rings (110 to 115).
  // One more would spill onto the remainder slot, and another order would move stored bits.
  static const std::vector<std::vector<int>> three = {
      AnyBondRing({6, 6, 6}), AnyBondRing({8, 6, 6}), AnyBondRing({7, 6, 6})};
  static const std::vector<std::vector<int>> four = {
      AnyBondRing({6, 6, 6, 6}), AnyBondRing({8, 6, 6, 6}), AnyBondRing({7, 6, 6, 6})};
  static const std::vector<std::vector<int>> five = {
      AnyBondRing({6, 6, 6, 6, 6}),  AnyBondRing({7, 6, 6, 6, 6}),  AnyBondRing({7, 7, 6, 6, 6}),
      AnyBondRing({7, 6, 7, 6, 6}),  AnyBondRing({8, 6, 6, 6, 6}),  AnyBondRing({8, 6, 8, 6, 6}),
      AnyBondRing({16, 6, 6, 6, 6}), AnyBondRing({16, 6, 7, 6, 6})};
  static const std::vector<std::vector<int>> six = {
      AnyBondRing({6, 6, 6, 6, 6, 6}), AnyBondRing({7, 6, 6, 6, 6, 6}),
      AnyBondRing({7, 7, 6, 6, 6, 6}), AnyBondRing({7, 6, 7, 6, 6, 6}),
      AnyBondRing({7, 6, 6, 7, 6, 6}), AnyBondRing({8, 6, 6, 6, 6, 6})};
  // Any size but 3, 4 or 5 gets the 6-ring sequences, so callers must keep to 3 to 6.
  return size == 3 ? three : size == 4 ? four : size == 5 ? five : six;
}

// The path and environment shapes as the search functions take them.
struct ShapeSpec {
  // Chooses the search in ShapeBits: true leads to Side::Environment with all the fields, false to
  // Side::Path with spec alone.
  bool environment;
  bool ringOnly;
  int element;
  std::vector<int> spec;
};

// Keeps the table's order, since ShapeBits gives the shape at position i the slot firstSlot + i.
template <std::size_t N>
std::vector<ShapeSpec> MakeShapes(const QvSMARTSScreenShape (&table)[N]) {
  std::vector<ShapeSpec> shapes;
  for (const QvSMARTSScreenShape& shape : table) {
    std::vector<int> spec(shape.spec);
    if (shape.environment) {
      // An environment's first number is its element and the rest its spec: 7, 6, 6 becomes
      // element 7 with 6, 6. front() needs a spec that is not empty.
      const int element = spec.front();
      spec.erase(spec.begin());
      shapes.push_back({true, shape.ringOnly, element, std::move(spec)});
    } else {
      shapes.push_back({false, false, 0, std::move(spec)});
    }
  }
  return shapes;
}

void RunPatterns(const QvScreenPatternList& list, Bits& bits, const QvMolBase& mol) {
  QvSetScreenPatternBits(bits, mol, list);
}

// Takes k from 0 to 5, unchecked. The patterns are built once, at the first call, and serve
// molecules and queries alike.
const QvScreenPattern& BridgedPattern(unsigned k) {
  // Kept verbatim, default bonds and the doubled "~~" included: they fix which skeletons
  // count as crowded.
  static const QvScreenPattern patterns[] = {
      QvScreenPattern("*1~*~*~2~*~*~*~1~*~2"),         QvScreenPattern("*1~*2~*~*(~*~2)~*~*1"),
      QvScreenPattern("*1~*~*~2*~*~1~*~2"),            QvScreenPattern("*1~*~*~2~*~*~*~1~*~*~2"),
      QvScreenPattern("*1~*~*~2~*~*~*(~*~1)~*~2"), QvScreenPattern("*1~*~*~*~~2*~*~*~*(~*~1)~*~2")};
  return patterns[k];
}

}  // namespace

// Computes the bits of one molecule or query. It holds only references, so the creator, the screen
// and the structure must outlive it. Side supplies the counts and matches of either form, and
// kQuery marks the places where the two must differ. The slot numbers used below are indexes into
// c.namedBits, not bit positions.
template <class Side>
struct QvSMARTSSubSearchScreenCreator::Features {
  using Mol = typename Side::Mol;
  const QvSMARTSSubSearchScreenCreator& c;
  Bits& bits;
  const Mol& mol;

  void Set(unsigned slot) { QvSetScreenBitIf(bits, c.namedBits[slot], true); }
  void SetIf(unsigned slot, bool flag) { QvSetScreenBitIf(bits, c.namedBits[slot], flag); }
  void SetIfAtLeast(unsigned slot, unsigned count, unsigned minimum) {
    QvSetScreenBitIfAtLeast(bits, c.namedBits[slot], count, minimum);
  }

  // The count and sequence bits shared by the 3- and 4-ring routines: slots first to first + 5.
  void SmallRingBits(unsigned size, unsigned first, const QvScreenPatternList& countList) {
    // Without a ring of this size the whole block stays clear, the remainder bit included.
    const unsigned n = Side::Rings(mol, size);
    if (n == 0) return;
    SetIfAtLeast(first, n, 1);
    SetIfAtLeast(first + 1, Side::HeteroRings(mol, size, 1), 1);
    SequenceAndRemainderBits(size, first + 2, first + 5, n, countList);
  }

  void SequenceAndRemainderBits(unsigned size, unsigned firstSequenceSlot, unsigned remainderSlot,
                                unsigned n, const QvScreenPatternList& countList) {
    thread_local std::vector<bool> scratch;
    const QvSystem::QvScratchScope trim(scratch);
    const std::vector<bool>* mask = nullptr;
    // A false return skips the remainder bit too, and mask may be read only after a true one.
    if (!QvRingAtomsOfSize(mol, size, mask, scratch)) return;
    unsigned slot = firstSequenceSlot;
    for (const std::vector<int>& sequence : RingSequences(size))
      SetIf(slot++, Side::RingSequence(mol, sequence, *mask));
    Side::RemainderBit(bits, mol, c.namedBits[remainderSlot], n, countList);
  }

  // Slots 59 to 87. Counts are compared with minimums, so two 5-rings set both 59 and 60. A zero
  // count also skips the narrower questions behind it: 66 to 69 without a hetero ring, 71 to 74
  // without an aromatic one, 76 and 77 without a saturated one.
  void FiveRingBits() {
    const unsigned n = Side::Rings(mol, 5);
    if (n == 0) return;
    SetIfAtLeast(59, n, 1);
    SetIfAtLeast(60, n, 2);
    const unsigned h1 = Side::HeteroRings(mol, 5, 1);
    SetIfAtLeast(61, h1, 1);
    SetIfAtLeast(62, h1, 2);
    SetIfAtLeast(63, Side::HeteroRings(mol, 5, 2), 1);
    SetIfAtLeast(64, Side::HeteroRings(mol, 5, 3), 1);
    SetIfAtLeast(65, Side::RingsWithMinCarbons(mol, 5, 4), 1);
    if (h1 != 0) {
      const unsigned n1 = Side::RingsWithMinElement(mol, 5, 7, 1);
      SetIfAtLeast(66, n1, 1);
      // A ring with two nitrogens also has one, so 67 is asked only after 66 has held.
      if (n1 != 0) SetIfAtLeast(67, Side::RingsWithMinElement(mol, 5, 7, 2), 1);
      SetIfAtLeast(68, Side::RingsWithMinElement(mol, 5, 8, 1), 1);
      SetIfAtLeast(69, Side::RingsWithMinElement(mol, 5, 16, 1), 1);
    }
    const unsigned a = Side::AromaticRings(mol, 5, kAromaticMode);
    SetIfAtLeast(70, a, 1);
    if (a != 0) {
      // Nitrogen is asked about twice: 71 goes through AromaticRingsWithElementCount, 72 through
      // AromaticRingsWithMinElement. The 6-rings use only the second routine, for slot 102.
      SetIfAtLeast(71, Side::AromaticRingsWithElementCount(mol, 5, 7, 1, kAromaticMode), 1);
      SetIfAtLeast(72, Side::AromaticRingsWithMinElement(mol, 5, 7, 1, kAromaticMode), 1);
      SetIfAtLeast(73, Side::AromaticRingsWithMinElement(mol, 5, 8, 1, kAromaticMode), 1);
      SetIfAtLeast(74, Side::AromaticRingsWithMinElement(mol, 5, 16, 1, kAromaticMode), 1);
    }
    const unsigned s = Side::SaturatedRings(mol, 5);
    SetIfAtLeast(75, s, 1);
    if (s != 0) {
      SetIfAtLeast(76, Side::SaturatedRingsWithMinElement(mol, 5, 7, 1), 1);
      SetIfAtLeast(77, Side::SaturatedRingsWithMinElement(mol, 5, 8, 1), 1);
    }
    SetIfAtLeast(78, Side::Carbocycles(mol, 5), 1);
    SequenceAndRemainderBits(5, 79, 87, n, c.ring5CountPatterns);
  }

  // Slots 88 to 116, built like the 5-ring block but with more thresholds: up to three rings in 88
  // to 90, two aromatic rings in 101 and two carbocycles in 109.
  void SixRingBits() {
    const unsigned n = Side::Rings(mol, 6);
    if (n == 0) return;
    // Two 6-rings set 88 and 89 but not 90.
    for (unsigned k = 0; k < 3; ++k) SetIfAtLeast(88 + k, n, k + 1);
    const unsigned h1 = Side::HeteroRings(mol, 6, 1);
    SetIfAtLeast(91, h1, 1);
    SetIfAtLeast(92, h1, 2);
    SetIfAtLeast(93, Side::HeteroRings(mol, 6, 2), 1);
    SetIfAtLeast(94, Side::HeteroRings(mol, 6, 3), 1);
    // "min 5 carbons" has always been counted with 4: stored screens rely on it.
    SetIfAtLeast(95, Side::RingsWithMinCarbons(mol, 6, 4), 1);
    if (h1 != 0) {
      const unsigned n1 = Side::RingsWithMinElement(mol, 6, 7, 1);
      SetIfAtLeast(96, n1, 1);
      if (n1 != 0) SetIfAtLeast(97, Side::RingsWithMinElement(mol, 6, 7, 2), 1);
      SetIfAtLeast(98, Side::RingsWithMinElement(mol, 6, 8, 1), 1);
      SetIfAtLeast(99, Side::RingsWithMinElement(mol, 6, 16, 1), 1);
    }
    const unsigned a = Side::AromaticRings(mol, 6, kAromaticMode);
    SetIfAtLeast(100, a, 1);
    SetIfAtLeast(101, a, 2);
    if (a != 0) {
      SetIfAtLeast(102, Side::AromaticRingsWithMinElement(mol, 6, 7, 1, kAromaticMode), 1);
      SetIfAtLeast(103, Side::AromaticRingsWithMinElement(mol, 6, 8, 1, kAromaticMode), 1);
      SetIfAtLeast(104, Side::AromaticRingsWithMinElement(mol, 6, 16, 1, kAromaticMode), 1);
    }
    const unsigned s = Side::SaturatedRings(mol, 6);
    SetIfAtLeast(105, s, 1);
    if (s != 0) {
      SetIfAtLeast(106, Side::SaturatedRingsWithMinElement(mol, 6, 7, 1), 1);
      SetIfAtLeast(107, Side::SaturatedRingsWithMinElement(mol, 6, 8, 1), 1);
    }
    const unsigned carbocycles = Side::Carbocycles(mol, 6);
    SetIfAtLeast(108, carbocycles, 1);
    SetIfAtLeast(109, carbocycles, 2);
    SequenceAndRemainderBits(6, 110, 116, n, c.ring6CountPatterns);
  }

  // Slots first to first + 2 (first + 3 and + 4 for 7-rings only).
  void MediumRingBits(unsigned size, unsigned first) {
    // 7-rings take five slots, 117 to 121, 8-rings 122 to 124 and 9-rings 125 to 127. The first
    // slots passed by All rest on this: a fourth bit for 8-rings would land on 125.
    const unsigned n = Side::Rings(mol, size);
    if (n == 0) return;
    SetIfAtLeast(first, n, 1);
    SetIfAtLeast(first + 1, Side::HeteroRings(mol, size, 1), 1);
    SetIfAtLeast(first + 2, Side::HeteroRings(mol, size, 2), 1);
    if (size == 7) {
      SetIfAtLeast(first + 3, Side::AromaticRings(mol, size, kAromaticMode), 1);
      SetIfAtLeast(first + 4, Side::SaturatedRings(mol, size), 1);
    }
  }

  void LargeRingBits() {
    // The smallest size listed below is 10, and such a ring alone has 10 ring atoms, so a smaller
    // count rules out every list before the ring systems are worked out.
    if (CountRingAtoms() < 10) return;
    thread_local std::vector<std::uint32_t> systems;  // a thread's scratch
    const QvSystem::QvScratchScope trim(systems);
    // The vector is reused between calls, so it is sized to one entry per atom index and zeroed
    // each time.
    systems.assign(mol.GetMaxAtomIdx(), 0);
    const unsigned count = QvDetermineRingSystems(mol, systems.data());
    if (count == 0) return;
    // One list for each of the slots 128 to 132: a 17-ring sets 130. Sizes above 30 are in no
    // list.
    static const std::vector<unsigned> lists[] = {
        {10, 11, 12}, {13, 14, 15}, {16, 17, 18, 19}, {20, 21, 22, 23, 24},
        {25, 26, 27, 28, 29, 30}};
    unsigned slot = 128;
    for (const std::vector<unsigned>& sizes : lists)
      SetIf(slot++, QvHasRingOfListedSize(mol, count, systems.data(), sizes));
  }

  // A molecule's through its screen target where one is bound: it holds ring marks and heavy
  // degrees.
  unsigned CountRingAtoms() {
    // Queries drop this branch at compile time. For a molecule without a bound target the count
    // below must come to the same number.
    if constexpr (!Side::kQuery) {
      if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
        unsigned count = 0;
        for (unsigned idx : target->GetAtomOrder()) count += target->IsRingAtom(idx) ? 1 : 0;
        return count;
      }
    }
    return QvCount(mol, QvAtomIsInRing());
  }
  bool HasHighDegreeRingAtom() {
    if constexpr (!Side::kQuery) {
      // The limit of more than 4 heavy neighbours has to agree with QvHighDegreeRingAtom, or the
      // bits would depend on whether a target is bound.
      if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
        for (unsigned idx : target->GetAtomOrder())
          if (target->IsRingAtom(idx) && target->GetHvyDegree(idx) > 4) return true;
        return false;
      }
    }
    return QvCount(mol, QvHighDegreeRingAtom()) > 0;
  }

  // Tries the degree test first and the six skeletons only if it fails; the first hit decides.
  bool Crowded() {
    if (HasHighDegreeRingAtom()) return true;
    for (unsigned k = 0; k < 6; ++k)
      if (Side::Matches(BridgedPattern(k), mol)) return true;
    return false;
  }

  void RingSubstitutionBits() {
    const bool crowded = Crowded();
    // A molecule too crowded to tell its substitution families apart gets every remainder
    // bit; a query gets none, since no matching molecule is certain to have them.
    if (crowded && !Side::kQuery)
      for (unsigned slot = 133; slot <= 142; ++slot) Set(slot);
    // Five families of two remainder slots each cover 133 to 142. The members refer to the
    // creator's own lists, so nothing is copied.
    const struct {
      const std::unique_ptr<QvScreenPatternBase>& multi;
      const QvScreenPatternList& pairs;
      const QvScreenPatternList& countOnly;
      const QvScreenPatternList& atoms;
      unsigned firstSlot;
    } families[] = {
        {c.ortho5Multi, c.ortho5Patterns, c.ortho5CountPatterns, c.ortho5AtomPatterns, 133},
        {c.meta5Multi, c.meta5Patterns, c.meta5CountPatterns, c.meta5AtomPatterns, 135},
        {c.ortho6Multi, c.ortho6Patterns, c.ortho6CountPatterns, c.ortho6AtomPatterns, 137},
        {c.meta6Multi, c.meta6Patterns, c.meta6CountPatterns, c.meta6AtomPatterns, 139},
        {c.para6Multi, c.para6Patterns, c.para6CountPatterns, c.para6AtomPatterns, 141}};
    for (const auto& family : families) {
      // The multi pattern is the gate: when it finds nothing, the pair patterns and both remainder
      // bits are skipped.
      if (family.multi->SetBits(bits, mol)) {
        RunPatterns(family.pairs, bits, mol);
        // A crowded molecule already has these remainder bits and a crowded query must not get
        // them, so the step is left out for both.
        if (!crowded)
          Side::PatternRemainderBits(bits, mol, *family.multi, c.namedBits[family.firstSlot],
                                     family.pairs, c.namedBits[family.firstSlot + 1],
                                     family.countOnly);
      }
      // The atom patterns stand outside the gate and run for every family.
      RunPatterns(family.atoms, bits, mol);
    }
  }

  void ShapeBits(unsigned firstSlot, const std::vector<ShapeSpec>& shapes,
                 const QvScreenPatternList& patterns) {
    unsigned slot = firstSlot;
    // The slot advances for shapes that do not match too, so a shape's place in the table alone
    // fixes its bit.
    for (const ShapeSpec& shape : shapes)
      SetIf(slot++, shape.environment
                        ? Side::Environment(mol, shape.element, shape.spec, shape.ringOnly)
                        : Side::Path(mol, shape.spec));
    RunPatterns(patterns, bits, mol);
  }

  void PropaneRemainderBits() {
    RunPatterns(c.propanePatterns, bits, mol);
    // The propane patterns have run by now, so a 3-ring changes only how 181 and 182 are set.
    if (Side::Rings(mol, 3) != 0) {
      // Every 3-ring spoils the 'propane' bookkeeping: molecules take both bits, queries none.
      if (!Side::kQuery) QvSetScreenBits(bits, {c.namedBits[181], c.namedBits[182]});
      return;
    }
    Side::PatternRemainderBits(bits, mol, Side::Patterns().propane, c.namedBits[181],
                               c.propanePatterns, c.namedBits[182], c.propaneCountPatterns);
  }

  // The count setter runs first and can end the group: when it returns 0, none of the other
  // setters is called.
  void RunGroup(const std::unique_ptr<QvScreenSetterBase>& count,
                const QvScreenSetterList& setters) {
    if (Side::Setter(*count, bits, mol) == 0) return;
    for (const auto& setter : setters) Side::Setter(*setter, bits, mol);
  }

  // Runs every feature block on the same bits. Ring systems take slots 40 to 46, rings by size 47
  // to 132, ring substitution 133 to 142, path and environment shapes those from 143, and the
  // propane remainder 181 and 182.
  void All() {
    const unsigned carbon = Side::CarbonFragment(mol);
    // Slots 0 to 4 ask for 8, 10, 12, 14 and 16, so a count of 13 sets 0, 1 and 2.
    for (unsigned k = 0; k <= 4; ++k) SetIfAtLeast(k, carbon, 2 * k + 8);
    const unsigned saturated = Side::SaturatedCarbonFragment(mol);
    // The offset turns the slot into its minimum: 5 gives 4 and 11 gives 16. k is unsigned, so
    // starting below 3 would wrap to a huge minimum.
    for (unsigned k = 5; k <= 11; ++k) SetIfAtLeast(k, saturated, 2 * k - 6);
    const unsigned ringCarbon = Side::CarbonRingFragment(mol);
    // From 8 at slot 12 to 16 at slot 16.
    for (unsigned k = 12; k <= 16; ++k) SetIfAtLeast(k, ringCarbon, 2 * k - 16);
    // Gets the whole namedBits table and picks its slots itself; no statement of this struct sets
    // 17 to 39 directly.
    Side::SaturatedAndNeighborBits(c.namedBits, bits, mol);

    const unsigned system = QvGetLargestRingSystemSize(mol);
    // Without a ring system the fused-ring and framework patterns cannot match, so they are not
    // run. Slots 40 to 42 ask for a size of 10, 12 and 14.
    if (system != 0) {
      for (unsigned k = 40; k <= 42; ++k) SetIfAtLeast(k, system, 2 * k - 70);
      const unsigned fused = QvCountRingAtomsWith3RingBonds(mol);
      // Minimums of 1, 3 and 5 atoms.
      for (unsigned k = 43; k <= 45; ++k) SetIfAtLeast(k, fused, 2 * k - 85);
      SetIfAtLeast(46, QvCountRingAtomsWith4RingBonds(mol), 1);
      RunPatterns(c.fusedRingPatterns, bits, mol);
      RunPatterns(c.ringFrameworkPatterns, bits, mol);
    }

    SmallRingBits(3, 47, c.ring3CountPatterns);
    SmallRingBits(4, 53, c.ring4CountPatterns);
    FiveRingBits();
    SixRingBits();
    MediumRingBits(7, 117);
    MediumRingBits(8, 122);
    MediumRingBits(9, 125);
    LargeRingBits();
    RingSubstitutionBits();
    RunPatterns(c.ringExoPatterns, bits, mol);

    // Unlike the groups below, these lists have no count setter in front and always run in full,
    // as do the otherElementSetters.
    for (const QvScreenSetterList* list : {&c.bondSetters, &c.chargeSetters, &c.carbonSetters})
      for (const auto& setter : *list) Side::Setter(*setter, bits, mol);
    RunGroup(c.nitrogenCountSetter, c.nitrogenSetters);
    RunGroup(c.oxygenCountSetter, c.oxygenSetters);
    RunGroup(c.sulfurCountSetter, c.sulfurSetters);
    RunGroup(c.phosphorusCountSetter, c.phosphorusSetters);
    RunGroup(c.halideCountSetter, c.halogenSetters);
    for (const auto& setter : c.otherElementSetters) Side::Setter(*setter, bits, mol);
    RunGroup(c.nitrogenOxygenCountSetter, c.nitrogenOxygenSetters);
    RunGroup(c.oxygenSulfurCountSetter, c.oxygenSulfurSetters);
    RunGroup(c.nitrogenOxygenSulfurCountSetter, c.nitrogenOxygenSulfurSetters);

    // Built at first use, once for the molecule form and once for the query form of this template,
    // then shared by later calls.
    static const std::vector<ShapeSpec> nitrogen = MakeShapes(kSMARTSScreenNitrogenShapes);
    static const std::vector<ShapeSpec> oxygen = MakeShapes(kSMARTSScreenOxygenShapes);
    static const std::vector<ShapeSpec> sulfur = MakeShapes(kSMARTSScreenSulfurShapes);
    static const std::vector<ShapeSpec> nitrogenOxygen =
        MakeShapes(kSMARTSScreenNitrogenOxygenShapes);
    // The first slots leave room for 13 nitrogen, 13 oxygen, 2 sulfur and 10 nitrogen-oxygen
    // shapes. A longer table would run into the next block, the last one into 181 of the propane
    // remainder.
    ShapeBits(143, nitrogen, c.nitrogenPatterns);
    ShapeBits(156, oxygen, c.oxygenPatterns);
    ShapeBits(169, sulfur, c.sulfurPatterns);
    ShapeBits(171, nitrogenOxygen, c.nitrogenOxygenPatterns);

    for (const QvScreenPatternList* list :
         {&c.nitrogenSulfurPatterns, &c.oxygenSulfurPatterns, &c.phosphorusOxygenPatterns,
          &c.nitrogenOxygenSulfurPatterns, &c.halidePatterns})
      RunPatterns(*list, bits, mol);
    PropaneRemainderBits();
    RunPatterns(c.butanePatterns, bits, mol);
  }
};

namespace {

// The atom expression kinds IsValidQuery accepts. A kind that is absent, such as 8, 15 or 20,
// makes it refuse the whole query.
const std::set<unsigned>& AcceptedAtomKinds() {
  static const std::set<unsigned> kinds = {1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14,
                                           16, 17, 18, 19, 21, 22, 40, 41, 42, 43, 44, 45};
  return kinds;
}

// The same for bonds: a single bond with a kind outside the set, such as 5 or 6, refuses the
// query.
const std::set<unsigned>& AcceptedBondKinds() {
  static const std::set<unsigned> kinds = {1, 2, 3, 4, 7, 16, 22, 23, 24, 50, 51, 53};
  return kinds;
}

}  // namespace

// Asks in turn that the expressions are all there, that no atom is a hydrogen and that only
// accepted kinds occur. The first failure returns false, so a call gives one warning at most. A
// null caller silences the warnings without changing the answer.
bool QvSMARTSSubSearchScreenCreator::IsValidQuery(const QvQMolBase& query,
                                                  const char* caller) const {
  // A string of its own, so that c_str() stays valid through the warnings.
  const std::string typeName = GetScreenType().GetName();
  if (!QvQueryHasAllExprs(query)) {
    if (caller)
      QvSystem::QvErrorHandler::Warning("%s : '%s' invalid query molecule!", caller,
                                        typeName.c_str());
    return false;
  }
  if (QvQueryHasHydrogenAtom(query)) {
    if (caller)
      QvSystem::QvErrorHandler::Warning(
          "%s : '%s' can not be generated for a query with explicit hydrogen!", caller,
          typeName.c_str());
    return false;
  }
  if (QvQueryUsesOnlyAtomExprKinds(query, AcceptedAtomKinds()) &&
      QvQueryUsesOnlyBondExprKinds(query, AcceptedBondKinds()))
    return true;
  if (caller)
    QvSystem::QvErrorHandler::Warning("%s : '%s' can not be generated for a query!",
                                      typeName.c_str(), caller);
  return false;
}

// Writes into the query what its expressions settle, so that code reading plain atomic numbers and
// bond orders finds them, and then perceives its rings. The result is always true.
bool QvSMARTSSubSearchScreenCreator::PrepareQuery(QvQMolBase& query) const {
  QvForEachQueryAtom(query, [](QvQAtomBase& atom) {
    int atomicNum = 0;
    // Only QvExprTrue counts as settled; on any other answer the atom keeps the number it had.
    if (QvGetExprAtomicNum(QvGetQueryExpr(atom), atomicNum) == QvExprTrue) atom.SetAtomicNum(atomicNum);
  });
  QvForEachQueryBond(query, [](QvQBondBase& bond) {
    int order = 0;
    if (QvGetExprBondOrder(QvGetQueryExpr(bond), order) == QvExprTrue) bond.SetOrder(order);
  });
  QvPerceiveRings(query);
  return true;
}

// Changes the molecule it is given. Hydrogens are folded first, so that the perception works on
// the atoms that remain. The result is always true.
bool QvSMARTSSubSearchScreenCreator::PrepareMolecule(QvMolBase& mol) const {
  QvFoldAllHydrogens(mol);
  QvPerceiveScreenMolecule(mol);
  return true;
}

bool QvSMARTSSubSearchScreenCreator::SetMoleculeBits(QvSubSearchScreen& screen,
                                                     const QvMolBase& mol) const {
  // A named object, so that it lasts until the return: the ring-atom methods look for the
  // molecule's target while All runs.
  const QvScreenTargetScope scope(mol);
  screen.SetType(&GetScreenType());
  Features<QvScreenMoleculeSide>{*this, screen, mol}.All();
  return screen.IsValid();
}

// The same steps as for a molecule, with the query side. A bit set here is demanded of every
// molecule that is to match, so crowded rings and the 3-ring case of the propane step leave clear
// the bits that a molecule gets.
bool QvSMARTSSubSearchScreenCreator::SetQueryBits(QvSubSearchScreen& screen,
                                                  const QvQMolBase& query) const {
  const QvScreenTargetScope scope(query);
  screen.SetType(&GetScreenType());
  Features<QvScreenQuerySide>{*this, screen, query}.All();
  return screen.IsValid();
}

// Lists the texts of the creator's pattern members in a fixed order, repeats kept. The setters,
// the shapes and the skeletons of BridgedPattern are not among them.
std::vector<std::string> QvSMARTSSubSearchScreenCreator::GetPatternSmarts() const {
  std::vector<std::string> texts;
  const auto add = [&](const QvScreenPatternList& list) {
    for (const auto& pattern : list) texts.push_back(pattern->GetSmarts());
  };
  add(fusedRingPatterns);
  add(ringFrameworkPatterns);
  for (const QvScreenPatternList* list :
       {&ring3CountPatterns, &ring4CountPatterns, &ring5CountPatterns, &ring6CountPatterns})
    add(*list);
  // The families come in the order of RingSubstitutionBits. Each gives its multi text first, then
  // its pair, count and atom patterns.
  const struct {
    const std::unique_ptr<QvScreenPatternBase>& multi;
    const QvScreenPatternList* lists[3];
  } families[] = {
      {ortho5Multi, {&ortho5Patterns, &ortho5CountPatterns, &ortho5AtomPatterns}},
      {meta5Multi, {&meta5Patterns, &meta5CountPatterns, &meta5AtomPatterns}},
      {ortho6Multi, {&ortho6Patterns, &ortho6CountPatterns, &ortho6AtomPatterns}},
      {meta6Multi, {&meta6Patterns, &meta6CountPatterns, &meta6AtomPatterns}},
      {para6Multi, {&para6Patterns, &para6CountPatterns, &para6AtomPatterns}}};
  for (const auto& family : families) {
    texts.push_back(family.multi->GetSmarts());
    for (const QvScreenPatternList* list : family.lists) add(*list);
  }
  for (const QvScreenPatternList* list :
       {&ringExoPatterns, &nitrogenPatterns, &oxygenPatterns, &sulfurPatterns,
        &nitrogenOxygenPatterns, &nitrogenSulfurPatterns, &oxygenSulfurPatterns,
        &phosphorusOxygenPatterns, &nitrogenOxygenSulfurPatterns, &halidePatterns,
        &propanePatterns, &propaneCountPatterns, &butanePatterns})
    add(*list);
  return texts;
}

}  // namespace QvChem
