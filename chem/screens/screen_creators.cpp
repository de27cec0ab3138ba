// The screen creators the type registry builds, one per screen type.

#include <memory>
#include <vector>

#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/screens/screen_type_registry.h"
#include "chem/screens/smarts_screen_creator.h"

namespace QvChem {

// Builds a new set of creators on each call, in the order molecule, MDL, SMARTS, and hands their
// ownership to the caller. References to a creator last only as long as its element in the
// returned vector.
std::vector<std::unique_ptr<QvSubSearchScreenCreatorBase>> QvMakeSubSearchScreenCreators() {
  std::vector<std::unique_ptr<QvSubSearchScreenCreatorBase>> creators;
  creators.push_back(std::make_unique<QvMoleculeSubSearchScreenCreator>());
  creators.push_back(std::make_unique<QvMDLSubSearchScreenCreator>());
  creators.push_back(std::make_unique<QvSMARTSSubSearchScreenCreator>());
  return creators;
}

}  // namespace QvChem
