// The SMARTS screen creator (type 3, "SMARTS SubSearch Screen", 896 bits): its constructor
// registers 876 feature descriptions in one fixed order, which fixes the meaning of every
// stored bit; its operations set the bits of the features a molecule has, or that every
// molecule matching a SMARTS query is certain to have.

#ifndef QV_CHEM_SCREENS_SMARTS_SCREEN_CREATOR_H
#define QV_CHEM_SCREENS_SMARTS_SCREEN_CREATOR_H

#include <memory>
#include <string>
#include <vector>

#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setter.h"

namespace QvChem {

class QvSMARTSSubSearchScreenCreator : public QvSubSearchScreenCreatorBase {
 public:
  static constexpr int kTypeId = 3;
  static constexpr int kBitCount = 896;
  static constexpr unsigned kNamedSlots = 183;

  QvSMARTSSubSearchScreenCreator();
  ~QvSMARTSSubSearchScreenCreator() override;

  bool IsValidQuery(const QvQMolBase& query, const char* caller) const override;
  bool PrepareQuery(QvQMolBase& query) const override;
  bool PrepareMolecule(QvMolBase& mol) const override;
  bool SetQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const override;
  bool SetMoleculeBits(QvSubSearchScreen& screen, const QvMolBase& mol) const override;

  // Entry k is the stored bit of named slot k (896 entries, 183 used).
  const std::vector<unsigned>& GetNamedBits() const { return namedBits; }
  // Every SMARTS the creator compiled, count-only ones included, in construction order.
  std::vector<std::string> GetPatternSmarts() const;

  // The two sides of every feature share one routine, instantiated for molecules and queries.
  template <class Side>
  struct Features;

 private:
  // One ortho, meta or para family as its four members.
  struct Family {
    std::unique_ptr<QvScreenPatternBase>& multi;
    QvScreenPatternList& pairs;
    QvScreenPatternList& countOnly;
    QvScreenPatternList& atoms;
  };

  void AddRingEntries();
  void AddBondAndAtomEntries();
  void AddFamily(const Family& family, const std::string& prefix, const std::string& multiSmarts,
                 const std::vector<int>& counts, const std::string& pairPrefix,
                 const std::vector<std::string>& pairs, const std::vector<std::string>& countOnly,
                 unsigned firstSlot, const std::string& secondWord,
                 const std::vector<std::string>& atoms);
  void Name(unsigned slot, const std::string& description);

  // In the order of the registrations; the destructor runs it back.
  std::vector<unsigned> namedBits;
  QvScreenPatternList fusedRingPatterns;
  QvScreenPatternList ringFrameworkPatterns;
  QvScreenPatternList ring3CountPatterns, ring4CountPatterns, ring5CountPatterns,
      ring6CountPatterns;
  std::unique_ptr<QvScreenPatternBase> ortho5Multi;
  QvScreenPatternList ortho5Patterns, ortho5CountPatterns, ortho5AtomPatterns;
  std::unique_ptr<QvScreenPatternBase> meta5Multi;
  QvScreenPatternList meta5Patterns, meta5CountPatterns, meta5AtomPatterns;
  std::unique_ptr<QvScreenPatternBase> ortho6Multi;
  QvScreenPatternList ortho6Patterns, ortho6CountPatterns, ortho6AtomPatterns;
  std::unique_ptr<QvScreenPatternBase> meta6Multi;
  QvScreenPatternList meta6Patterns, meta6CountPatterns, meta6AtomPatterns;
  std::unique_ptr<QvScreenPatternBase> para6Multi;
  QvScreenPatternList para6Patterns, para6CountPatterns, para6AtomPatterns;
  QvScreenPatternList ringExoPatterns;
  QvScreenSetterList bondSetters, chargeSetters, carbonSetters;
  std::unique_ptr<QvScreenSetterBase> nitrogenCountSetter;
  QvScreenSetterList nitrogenSetters;
  std::unique_ptr<QvScreenSetterBase> oxygenCountSetter;
  QvScreenSetterList oxygenSetters;
  std::unique_ptr<QvScreenSetterBase> sulfurCountSetter;
  QvScreenSetterList sulfurSetters;
  std::unique_ptr<QvScreenSetterBase> phosphorusCountSetter;
  QvScreenSetterList phosphorusSetters;
  std::unique_ptr<QvScreenSetterBase> halideCountSetter;
  QvScreenSetterList halogenSetters;
  QvScreenSetterList otherElementSetters;
  QvScreenPatternList nitrogenPatterns, oxygenPatterns, sulfurPatterns;
  std::unique_ptr<QvScreenSetterBase> nitrogenOxygenCountSetter;
  QvScreenSetterList nitrogenOxygenSetters;
  std::unique_ptr<QvScreenSetterBase> oxygenSulfurCountSetter;
  QvScreenSetterList oxygenSulfurSetters;
  std::unique_ptr<QvScreenSetterBase> nitrogenOxygenSulfurCountSetter;
  QvScreenSetterList nitrogenOxygenSulfurSetters;
  QvScreenPatternList nitrogenOxygenPatterns, nitrogenSulfurPatterns, oxygenSulfurPatterns,
      phosphorusOxygenPatterns, nitrogenOxygenSulfurPatterns, halidePatterns;
  QvScreenPatternList propanePatterns, propaneCountPatterns;
  QvScreenPatternList butanePatterns;
};

}  // namespace QvChem

#endif
