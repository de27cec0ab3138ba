// The creator of type 2 screens, "MDL SubSearch Screen" (896 bits): for molecules and for MDL
// queries (element lists, charges, hydrogen counts, degrees, ring terms, bond orders; no
// recursive SMARTS, aromatic atom terms or negated bonds). Its 893 features are the rows of
// mdl_screen_table.cpp; the bit-setting sequence runs them on a molecule, or their query
// twins on a query.

#ifndef QV_CHEM_SCREENS_MDL_SCREEN_CREATOR_H
#define QV_CHEM_SCREENS_MDL_SCREEN_CREATOR_H

#include "chem/screens/mdl_screen_table.h"
#include "chem/screens/table_screen_creator.h"

namespace QvChem {

class QvMDLSubSearchScreenCreator
    : public QvTableScreenCreator<QvMDLScreenList, QvMDLScreenSetterList> {
 public:
  QvMDLSubSearchScreenCreator();
  ~QvMDLSubSearchScreenCreator() override;

  // Refusals warn (only with a caller text) and return false.
  bool IsValidQuery(const QvQMolBase& query, const char* caller) const override;
  // Rings; the query graph then holds the elements the expressions fix, and no other.
  bool PrepareQuery(QvQMolBase& query) const override;
  bool SetQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const override;
  bool SetMoleculeBits(QvSubSearchScreen& screen, const QvMolBase& mol) const override;

 private:
  template <class Side>
  void SetBits(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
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
};

}  // namespace QvChem

#endif
