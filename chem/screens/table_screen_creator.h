// What the molecule and MDL screen creators share: features that are the rows of a registration
// table (screen_table.h) filling named slots, pattern lists and setter lists; the first query
// checks; the molecule preparation; a bit-setting sequence run inside one screen target scope,
// which opens with the fragment and ring-system bits, runs the element setters, and ends with
// the hetero-atom pattern lists and the branching remainder steps.

#ifndef QV_CHEM_SCREENS_TABLE_SCREEN_CREATOR_H
#define QV_CHEM_SCREENS_TABLE_SCREEN_CREATOR_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chem/screens/fragment_counts.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setter.h"
#include "chem/screens/screen_table.h"
#include "chem/screens/screen_target.h"  // the sequence runs inside a target scope

namespace QvChem {

// PatternList and SetterList: the table's list enumerations, each ending in Count.
template <class PatternList, class SetterList>
class QvTableScreenCreator : public QvSubSearchScreenCreatorBase {
 public:
  ~QvTableScreenCreator() override;

  // All hydrogens folded, then the screens' perception.
  bool PrepareMolecule(QvMolBase& mol) const override;

  // The bit of named slot k (0 past the used slots).
  std::uint32_t GetNamedBit(unsigned slot) const {
    return slot < namedBits_.size() ? namedBits_[slot] : 0;
  }
  const QvScreenPatternList& GetPatternList(PatternList list) const {
    return patterns_[static_cast<std::size_t>(list)];
  }
  const QvScreenSetterList& GetSetterList(SetterList list) const {
    return setters_[static_cast<std::size_t>(list)];
  }

 protected:
  // Builds the base (no hash-bit ranges, version "0.9.0") and registers the table's rows.
  QvTableScreenCreator(int typeId, int bitCount, const std::int32_t* bitOrder,
                       const std::string& name, const QvScreenTableRow* rows,
                       std::size_t rowCount);

  const std::vector<std::uint32_t>& NamedBits() const { return namedBits_; }
  std::uint32_t Bit(unsigned slot) const { return namedBits_[slot]; }
  // Sets the named slot's bit when count reaches minimum.
  void AtLeast(QvSubSearchScreen& screen, unsigned slot, unsigned count, unsigned minimum) const {
    QvSetScreenBitIfAtLeast(screen, namedBits_[slot], count, minimum);
  }
  void Run(QvSubSearchScreen& screen, const QvMolBase& mol, PatternList list) const {
    QvSetScreenPatternBits(screen, mol, GetPatternList(list));
  }
  // Gives the screen this creator's type and calls fill inside a target scope of mol, so that
  // every pattern asks the same target; IsValid of the screen.
  template <class Mol, class Fill>
  bool SetBitsInScope(QvSubSearchScreen& screen, const Mol& mol, Fill fill) const {
    const QvScreenTargetScope scope(mol);
    screen.SetType(&GetScreenType());
    fill();
    return screen.IsValid();
  }
  // The tertiary, quaternary and propane tests: the list runs; without a three-membered ring
  // the remainder test sets the two slots, with one the molecule (flag) gets both and the
  // query neither.
  template <class Side>
  void Branching(QvSubSearchScreen& screen, const typename Side::Mol& mol, bool flag,
                 PatternList patterns, const QvScreenPatternBase& general, unsigned slotA,
                 PatternList listA, unsigned slotB, PatternList listB) const {
    Run(screen, mol, patterns);
    if (Side::Rings(mol, 3) == 0) {
      Side::PatternRemainderBits(screen, mol, general, namedBits_[slotA], GetPatternList(listA),
                                 namedBits_[slotB], GetPatternList(listB));
    } else if (flag) {
      QvSetScreenBits(screen, {namedBits_[slotA], namedBits_[slotB]});
    }
  }
  // The fragment bits of slots 0 to 16: the largest carbon fragment of at least 8 to 16
  // atoms, saturated carbon fragment of 4 to 16 and carbon ring fragment of carbonRingMinimum
  // on, by twos. Then, with a ring system, systemBits bits of a largest system of 10 atoms on
  // (by twos) from systemSlot, three of ring atoms with three ring bonds (1, 3 and 5 of them),
  // one of a bridge head, and the fused-ring and ring-framework patterns.
  template <class Side>
  void FragmentAndRingSystemBits(QvSubSearchScreen& screen, const typename Side::Mol& mol,
                                 unsigned carbonRingMinimum, unsigned systemSlot,
                                 unsigned systemBits) const {
    const auto byTwos = [&](unsigned slot, unsigned bits, unsigned count, unsigned minimum) {
      for (unsigned k = 0; k < bits; ++k) AtLeast(screen, slot + k, count, minimum + 2 * k);
    };
    byTwos(0, 5, Side::CarbonFragment(mol), 8);
    byTwos(5, 7, Side::SaturatedCarbonFragment(mol), 4);
    byTwos(12, 5, Side::CarbonRingFragment(mol), carbonRingMinimum);
    const unsigned size = QvGetLargestRingSystemSize(mol);
    if (size == 0) return;
    byTwos(systemSlot, systemBits, size, 10);
    byTwos(systemSlot + systemBits, 3, QvCountRingAtomsWith3RingBonds(mol), 1);
    AtLeast(screen, systemSlot + systemBits + 3, QvCountRingAtomsWith4RingBonds(mol), 1);
    Run(screen, mol, PatternList::FusedRingPatterns);
    Run(screen, mol, PatternList::RingFrameworkPatterns);
  }
  template <class Side>
  void RunSetters(QvSubSearchScreen& screen, const typename Side::Mol& mol,
                  SetterList list) const {
    for (const auto& setter : GetSetterList(list)) Side::Setter(*setter, screen, mol);
  }
  // The list runs only when the gate (a list of one setter) counted something.
  template <class Side>
  void RunGatedSetters(QvSubSearchScreen& screen, const typename Side::Mol& mol, SetterList gate,
                       SetterList list) const {
    if (Side::Setter(*GetSetterList(gate).front(), screen, mol) != 0)
      RunSetters<Side>(screen, mol, list);
  }
  // The halide gate with the halogen elements behind it, then the other elements.
  template <class Side>
  void ElementSetterBits(QvSubSearchScreen& screen, const typename Side::Mol& mol) const {
    RunGatedSetters<Side>(screen, mol, SetterList::HalideSetter, SetterList::HalogenElementSetters);
    RunSetters<Side>(screen, mol, SetterList::OtherElementSetters);
  }
  // The N-S, O-S, P-O, N-O-S and halide pattern lists, then the tertiary and quaternary
  // branching tests on the four slots from remainderSlot.
  template <class Side>
  void HeteroAndBranchingBits(QvSubSearchScreen& screen, const typename Side::Mol& mol,
                              unsigned remainderSlot) const {
    using L = PatternList;
    for (L list : {L::NitrogenSulfurPatterns, L::OxygenSulfurPatterns,
                   L::PhosphorusOxygenPatterns, L::NitrogenOxygenSulfurPatterns,
                   L::HalidePatterns})
      Run(screen, mol, list);
    const auto& general = Side::Patterns();
    Branching<Side>(screen, mol, !Side::kQuery, L::TertiaryPatterns, general.tertiary,
                    remainderSlot, L::TertiaryCommonPatterns, remainderSlot + 1,
                    L::TertiaryUncommonPatterns);
    Branching<Side>(screen, mol, !Side::kQuery, L::QuaternaryPatterns, general.quaternary,
                    remainderSlot + 2, L::QuaternaryCommonPatterns, remainderSlot + 3,
                    L::QuaternaryUncommonPatterns);
  }

  // The checks both creators' IsValidQuery begin with: false for a query without an
  // expression on every atom and bond, or one that can match hydrogen, each with its warning
  // (only with a caller text). The two creators word the hydrogen refusal with the screen name
  // and the caller text in opposite orders.
  enum class HydrogenWording { ScreenFirst, CallerFirst };
  bool HasExprsAndNoHydrogen(const QvQMolBase& query, const char* caller,
                             HydrogenWording wording) const;
  // A refusal of IsValidQuery: warns (only with a caller text) with the two texts in the
  // format, and returns false.
  static bool Refuse(const char* caller, const char* format, const std::string& first,
                     const std::string& second);

 private:
  std::vector<std::uint32_t> namedBits_;
  std::array<QvScreenPatternList, static_cast<std::size_t>(PatternList::Count)> patterns_;
  std::array<QvScreenSetterList, static_cast<std::size_t>(SetterList::Count)> setters_;
};

}  // namespace QvChem

#endif
