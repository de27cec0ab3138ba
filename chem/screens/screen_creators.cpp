// The screen creators the type registry builds. The molecule (1) and MDL (2) types are
// carried by creators that know their screen type only: records of every type read and
// write, while making screens of those types is refused.

#include <memory>
#include <vector>

#include "chem/screens/bit_order_tables.h"
#include "chem/screens/screen_type_registry.h"
#include "chem/screens/smarts_screen_creator.h"

namespace QvChem {

namespace {

class QvScreenTypeCreator : public QvSubSearchScreenCreatorBase {
 public:
  QvScreenTypeCreator(int typeId, int bitCount, const std::int32_t* bitOrder, const char* name)
      : QvSubSearchScreenCreatorBase(typeId, bitCount, 0, 0, bitOrder, name, "0.9.0") {}
  bool IsValidQuery(const QvQMolBase&, const char*) const override { return false; }
  bool PrepareQuery(QvQMolBase&) const override { return false; }
  bool PrepareMolecule(QvMolBase&) const override { return false; }
  bool SetQueryBits(QvSubSearchScreen&, const QvQMolBase&) const override { return false; }
  bool SetMoleculeBits(QvSubSearchScreen&, const QvMolBase&) const override { return false; }
};

}  // namespace

std::vector<std::unique_ptr<QvSubSearchScreenCreatorBase>> QvMakeSubSearchScreenCreators() {
  std::vector<std::unique_ptr<QvSubSearchScreenCreatorBase>> creators;
  creators.push_back(std::make_unique<QvScreenTypeCreator>(1, 768, kMoleculeScreenBitOrder,
                                                           "Molecule SubSearch Screen"));
  creators.push_back(
      std::make_unique<QvScreenTypeCreator>(2, 896, kMDLScreenBitOrder, "MDL SubSearch Screen"));
  creators.push_back(std::make_unique<QvSMARTSSubSearchScreenCreator>());
  return creators;
}

}  // namespace QvChem
