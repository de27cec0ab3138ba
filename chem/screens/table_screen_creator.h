// What the molecule and MDL screen creators share: features that are the rows of a registration
// table (screen_table.h) filling named slots, pattern lists and setter lists; the molecule
// preparation; a bit-setting sequence run inside one screen target scope; and the branching
// remainder step that ends it.

#ifndef QV_CHEM_SCREENS_TABLE_SCREEN_CREATOR_H
#define QV_CHEM_SCREENS_TABLE_SCREEN_CREATOR_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
