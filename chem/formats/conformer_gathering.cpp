/*
 * Builds a multi-conformer molecule record by record: the first valid record is assigned whole and
 * stripped of most of its data, and later ones only add a conformer.
 */
#include "chem/formats/conformer_gathering.h"

#include <memory>

#include "chem/model/group.h"
#include "foundation/base_data.h"
#include "foundation/tag_registry.h"

namespace QvChem {

unsigned QvMDLParityTag() {
  // The static makes the name lookup happen once, on the first call.
  static const unsigned tag = QvSystem::QvGetTag("MDLParity");
  return tag;
}

unsigned QvMDLAtomParityTag() {
  static const unsigned tag = QvSystem::QvGetTag("MDLAtomParity");
  return tag;
}

namespace {

// A copy of the last entry of the tag, or null.
std::unique_ptr<QvSystem::QvBaseData> LastEntry(const QvSystem::QvBase& object, unsigned tag) {
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> it(object.GetDataIter(tag));
  const QvSystem::QvBaseData* last = nullptr;
  for (; it && it->IsValid(); it->Next()) last = it->Target();
  return std::unique_ptr<QvSystem::QvBaseData>(last ? last->CreateCopy() : nullptr);
}

}  // namespace

bool QvDefaultConfTest::CombineMols(QvMCMolBase& mcmol, const QvMolBase& mol) const {
  return QvCombineConformer(mcmol, mol);
}

bool QvCombineConformer(QvMCMolBase& mcmol, const QvMolBase& mol) {
  if (!mol.IsValid()) return false;
  // Once mcmol holds a molecule, its title and data stay as they are.
  if (mcmol.IsValid()) return mcmol.NewConf(&mol) != nullptr;
  if (&mcmol != &mol) mcmol.Assign(mol);
  mcmol.SetTitle("");
  // Both copies must be taken before ClearBase drops the data. If a tag has several entries, only
  // the last one survives.
  std::unique_ptr<QvSystem::QvBaseData> parity = LastEntry(mcmol, QvMDLParityTag());
  std::unique_ptr<QvSystem::QvBaseData> groups = LastEntry(mcmol, QvGetGroupDataId());
  mcmol.ClearBase();
  if (parity) mcmol.AddData(*parity);
  if (groups) mcmol.AddData(*groups);
  return true;
}

}  // namespace QvChem
