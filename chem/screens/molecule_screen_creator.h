// The creator of type 1 screens, "Molecule SubSearch Screen" (768 bits): for molecules and for
// queries made from molecules, whose atoms are conjunctions of element, aromatic, degree,
// charge and ring terms and whose bonds are conjunctions of order, aromatic and ring terms.
// Its 768 features are the rows of molecule_screen_table.cpp; the bit-setting sequence runs
// them on a molecule, or their query twins on a query.

#ifndef QV_CHEM_SCREENS_MOLECULE_SCREEN_CREATOR_H
#define QV_CHEM_SCREENS_MOLECULE_SCREEN_CREATOR_H

#include <string>

#include "chem/screens/molecule_screen_table.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/table_screen_creator.h"

namespace QvChem {

// n + " min neighbors (radius " + r + ") (" + c + "X)".
std::string QvMakeNeighborCountDescription(unsigned n, unsigned r, unsigned c);

class QvMoleculeSubSearchScreenCreator
    : public QvTableScreenCreator<QvMoleculeScreenList, QvMoleculeScreenSetterList> {
 public:
  static constexpr unsigned kNamedSlotCount = 140;

  QvMoleculeSubSearchScreenCreator();
  ~QvMoleculeSubSearchScreenCreator() override;

  // Refusals warn (only with a caller text) and return false.
  bool IsValidQuery(const QvQMolBase& query, const char* caller) const override;
  // Implied terms, then rings.
  bool PrepareQuery(QvQMolBase& query) const override;
  bool SetQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const override;
  bool SetMoleculeBits(QvSubSearchScreen& screen, const QvMolBase& mol) const override;

  // The feature functions of the sequence; the molecule forms take true for flag, the query
  // twins false.
  void SetFiveRingBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetFiveRingQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const;
  void SetSixRingBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetSixRingQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const;
  void SetLargeRingBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetLargeRingQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const;
  void SetOrthoMetaRemainderBits(QvSubSearchScreen& screen, const QvMolBase& mol,
                                 bool flag) const;
  void SetOrthoMetaRemainderQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query,
                                      bool flag) const;
  void SetCarbonPatternBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetCarbonPatternQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const;
  void SetNitrogenPatternBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetNitrogenPatternQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const;
  void SetOxygenPatternBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetOxygenPatternQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const;
  void SetSulfurPatternBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetSulfurPatternQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const;
  void SetNitrogenOxygenPatternBits(QvSubSearchScreen& screen, const QvMolBase& mol) const;
  void SetNitrogenOxygenPatternQueryBits(QvSubSearchScreen& screen,
                                         const QvQMolBase& query) const;
  void SetTertiaryRemainderBits(QvSubSearchScreen& screen, const QvMolBase& mol,
                                bool flag) const;
  void SetTertiaryRemainderQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query,
                                     bool flag) const;
  void SetQuaternaryRemainderBits(QvSubSearchScreen& screen, const QvMolBase& mol,
                                  bool flag) const;
  void SetQuaternaryRemainderQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query,
                                       bool flag) const;
  void SetPropaneRemainderBits(QvSubSearchScreen& screen, const QvMolBase& mol,
                               bool flag) const;
  void SetPropaneRemainderQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query,
                                    bool flag) const;

 private:
  template <class Side>
  void SetBits(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void FiveRing(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void SixRing(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void LargeRing(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void OrthoMeta(QvSubSearchScreen& screen, const typename Side::Mol& mol, bool flag) const;
  template <class Side>
  void Carbon(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void Nitrogen(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void Oxygen(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void Sulfur(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void NitrogenOxygen(QvSubSearchScreen& screen, const typename Side::Mol& mol) const;
  template <class Side>
  void RingGroup(QvSubSearchScreen& screen, const typename Side::Mol& mol,
                 QvMoleculeScreenList general, QvMoleculeScreenList list, unsigned slotA,
                 unsigned slotB, QvMoleculeScreenList countList, bool& matched) const;

  const QvScreenPatternBase& General(QvMoleculeScreenList list) const {
    return *GetPatternList(list).front();
  }
};

}  // namespace QvChem

#endif
