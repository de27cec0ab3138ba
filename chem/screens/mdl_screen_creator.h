// The creator of type 2 screens, "MDL SubSearch Screen" (896 bits): for molecules and for MDL
// queries (element lists, charges, hydrogen counts, degrees, ring terms, bond orders; no
// recursive SMARTS, aromatic atom terms or negated bonds). Its 893 features are the rows of
// mdl_screen_table.cpp; the bit-setting sequence runs them on a molecule, or their query
// twins on a query.

#ifndef QV_CHEM_SCREENS_MDL_SCREEN_CREATOR_H
#define QV_CHEM_SCREENS_MDL_SCREEN_CREATOR_H

#include <array>
#include <cstdint>
#include <vector>

#include "chem/screens/mdl_screen_table.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setter.h"

namespace QvChem {

class QvMDLSubSearchScreenCreator : public QvSubSearchScreenCreatorBase {
 public:
  QvMDLSubSearchScreenCreator();
  ~QvMDLSubSearchScreenCreator() override;

  // Refusals warn (only with a caller text) and return false.
  bool IsValidQuery(const QvQMolBase& query, const char* caller) const override;
  // Rings; the query graph then holds the elements the expressions fix, and no other.
  bool PrepareQuery(QvQMolBase& query) const override;
  // All hydrogens folded, then the screens' perception.
  bool PrepareMolecule(QvMolBase& mol) const override;
  bool SetQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const override;
  bool SetMoleculeBits(QvSubSearchScreen& screen, const QvMolBase& mol) const override;

  std::uint32_t GetNamedBit(unsigned slot) const {
    return slot < namedBits_.size() ? namedBits_[slot] : 0;
  }
  const QvScreenPatternList& GetPatternList(QvMDLScreenList list) const {
    return patterns_[static_cast<std::size_t>(list)];
  }
  const QvScreenSetterList& GetSetterList(QvMDLScreenSetterList list) const {
    return setters_[static_cast<std::size_t>(list)];
  }

 private:
  template <class Side>
  bool SetBits(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void SmallRing(QvSubSearchScreen& screen, const typename Side::Mol& mol, unsigned size) const;
  template <class Side>
  void MediumRing(QvSubSearchScreen& screen, const typename Side::Mol& mol, unsigned size) const;
  void LargeRing(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  template <class Side>
  void RingSubstitution(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void Exocyclic(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void AtomTypes(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void PathsAndEnvironments(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void Branching(QvSubSearchScreen& screen, const typename Side::Mol& mol, bool flag,
                 QvMDLScreenList patterns, const QvScreenPatternBase& general, unsigned slotA,
                 QvMDLScreenList listA, unsigned slotB, QvMDLScreenList listB) const;

  void Run(QvSubSearchScreen& screen, const QvMolBase& mol, QvMDLScreenList list) const;
  void AtLeast(QvSubSearchScreen& screen, unsigned slot, unsigned count, unsigned minimum) const;

  std::vector<std::uint32_t> namedBits_;
  std::array<QvScreenPatternList, static_cast<std::size_t>(QvMDLScreenList::Count)> patterns_;
  std::array<QvScreenSetterList, static_cast<std::size_t>(QvMDLScreenSetterList::Count)> setters_;
};

}  // namespace QvChem

#endif
