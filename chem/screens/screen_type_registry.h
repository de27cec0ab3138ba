// The process-wide registry of screen types: built at the first lookup (never at load), it
// constructs the molecule, MDL and SMARTS screen creators once and maps each type id to its
// creator's screen type and to the creator. Screen records find their type through it.

#ifndef QV_CHEM_SCREENS_SCREEN_TYPE_REGISTRY_H
#define QV_CHEM_SCREENS_SCREEN_TYPE_REGISTRY_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "chem/screens/screen.h"
#include "chem/screens/screen_creator_base.h"

namespace QvChem {

class QvSubSearchScreenTypeRegistry {
 public:
  // Built by the first call; concurrent first calls build it once, the others wait.
  static const QvSubSearchScreenTypeRegistry& Instance();
  // Whether Instance has built the registry; builds nothing. For tests of start-up.
  static bool IsBuilt();

  QvSubSearchScreenTypeRegistry(const QvSubSearchScreenTypeRegistry&) = delete;
  QvSubSearchScreenTypeRegistry& operator=(const QvSubSearchScreenTypeRegistry&) = delete;
  ~QvSubSearchScreenTypeRegistry();

  // Null for an id no creator has.
  const QvSubSearchScreenType* GetType(int typeId) const;
  const QvSubSearchScreenCreatorBase* GetCreator(int typeId) const;

 private:
  QvSubSearchScreenTypeRegistry();

  std::vector<std::unique_ptr<QvSubSearchScreenCreatorBase>> creators_;  // molecule, MDL, SMARTS
  std::map<int, const QvSubSearchScreenType*> types_;
  // The types of the small ids again, so that the lookup of every record read is one load.
  std::array<const QvSubSearchScreenType*, 8> smallIds_{};
  std::map<int, const QvSubSearchScreenCreatorBase*> creatorsById_;
};

// The type of the id whose packed version equals version in its low 16 bits; null, after the
// warning "QvGetSubSearchScreenType() : cannot find screen type!" or "... : screen type
// version mismatch!", otherwise.
const QvSubSearchScreenType* QvGetSubSearchScreenType(std::uint32_t typeId, std::uint32_t version);

// The creators the registry owns, in type order: molecule (1), MDL (2), SMARTS (3).
std::vector<std::unique_ptr<QvSubSearchScreenCreatorBase>> QvMakeSubSearchScreenCreators();

}  // namespace QvChem

#endif
