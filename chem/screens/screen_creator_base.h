// The screen creator base: owns a screen type and the bit registry in which a creator
// registers its features, declares the operations that check and prepare queries and
// molecules and set their bits, and offers the safe entries that run them in order on a copy.

#ifndef QV_CHEM_SCREENS_SCREEN_CREATOR_BASE_H
#define QV_CHEM_SCREENS_SCREEN_CREATOR_BASE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_bit_registry.h"
#include "chem/screens/screen_pattern.h"

namespace QvChem {

bool QvIsMoleculeScreenType(int typeId);
bool QvIsMDLScreenType(int typeId);
bool QvIsSMARTSScreenType(int typeId);

class QvSubSearchScreenCreatorBase {
 public:
  QvSubSearchScreenCreatorBase(const QvSubSearchScreenCreatorBase&) = delete;
  QvSubSearchScreenCreatorBase& operator=(const QvSubSearchScreenCreatorBase&) = delete;
  virtual ~QvSubSearchScreenCreatorBase();

  // Whether bits can be made for the query; a refusal is reported with the type's name and
  // the caller name.
  virtual bool IsValidQuery(const QvQMolBase& query, const char* caller) const = 0;
  // Rewrite their argument in place for screening.
  virtual bool PrepareQuery(QvQMolBase& query) const = 0;
  virtual bool PrepareMolecule(QvMolBase& mol) const = 0;
  // Give the screen this creator's type (clearing it), then set the bits. They read what
  // the preparations write: use MakeQueryScreen and MakeMoleculeScreen.
  virtual bool SetQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const = 0;
  virtual bool SetMoleculeBits(QvSubSearchScreen& screen, const QvMolBase& mol) const = 0;

  // IsValidQuery, then PrepareQuery and SetQueryBits on a copy of the query; false and an
  // untyped screen when any step refuses.
  bool MakeQueryScreen(QvSubSearchScreen& screen, const QvQMolBase& query,
                       const char* caller) const;
  // PrepareMolecule and SetMoleculeBits on a copy, so the caller's molecule keeps its
  // hydrogens and perception; false and an untyped screen on failure.
  bool MakeMoleculeScreen(QvSubSearchScreen& screen, const QvMolBase& mol) const;

  const QvSubSearchScreenType& GetScreenType() const { return *screenType_; }
  QvScreenBitRegistry& GetBitRegistry() { return *registry_; }
  const QvScreenBitRegistry& GetBitRegistry() const { return *registry_; }

  // The builders register one description per feature, in list order: that order fixes
  // the bits.
  // {1} gives one threshold under the bare description; other counts c one under
  // description + " (cX)" each.
  QvScreenBitThresholds MakeCountThresholds(const std::string& description,
                                            const std::vector<int>& counts);
  // One pattern per SMARTS under prefix + its readable form.
  void AddPatterns(QvScreenPatternList& list, const std::string& prefix,
                   const std::vector<std::string>& smarts);
  // One counted pattern with a bit per count under prefix + readable form + " (cX)".
  void AddMultiPattern(QvScreenPatternList& list, const std::string& smarts,
                       const std::string& prefix, const std::vector<int>& counts);
  void MakeMultiPattern(std::unique_ptr<QvScreenPatternBase>& pattern, const std::string& smarts,
                        const std::string& prefix, const std::vector<int>& counts);

 protected:
  // bitOrder holds bitCount entries; version is "major.minor.patch".
  QvSubSearchScreenCreatorBase(int typeId, int bitCount, int hashRangeCount, int hashRangeWidth,
                               const std::int32_t* bitOrder, const std::string& name,
                               const std::string& version);

 private:
  std::unique_ptr<QvMultiScreenPattern> BuildMultiPattern(const std::string& smarts,
                                                          const std::string& prefix,
                                                          const std::vector<int>& counts);

  // Destroyed in reverse: the registry first, then the type.
  std::unique_ptr<QvSubSearchScreenType> screenType_;
  std::unique_ptr<QvScreenBitRegistry> registry_;
};

}  // namespace QvChem

#endif
