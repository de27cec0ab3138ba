/*
 * Keeps two function pointers that a higher layer installs and forwards layout and style-copy
 * requests through them, so perception needs no link to that layer. Until something is installed,
 * a layout request returns false and a style copy does nothing. The two clearing functions work
 * directly on object data.
 */
#include "chem/perception/layout_services.h"

#include <atomic>  // installed once at start-up, read from any thread

#include <memory>

#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

std::atomic<QvGenerate2DCoordsService> generate2DCoords{nullptr};
std::atomic<QvCopyStylesService> copyStyles{nullptr};

}  // namespace

bool QvInstallLayoutServices(QvGenerate2DCoordsService layout, QvCopyStylesService styles) {
  generate2DCoords.store(layout);
  copyStyles.store(styles);
  return true;
}

bool QvLayoutGenerate2DCoords(QvMolBase& mol, unsigned option) {
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // installs meanwhile.
  const QvGenerate2DCoordsService layout = generate2DCoords.load();
  return layout != nullptr && layout(mol, option);
}

void QvLayoutCopyStyles(QvMolBase& dst, const QvMolBase& src,
                        const std::vector<QvAtomBase*>& atomMap) {
  if (const QvCopyStylesService styles = copyStyles.load()) styles(dst, src, atomMap);
}

void QvLayoutClearStyles(QvSystem::QvBase& object) {
  // The tag is looked up on the first call only.
  static const unsigned styleTag = QvSystem::QvGetTag("QvStyleList2");
  object.DeleteData(styleTag);
}

void QvClearWedgeMarks(QvMolBase& mol) {
  const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    bonds->Target()->DeleteData(QvSystem::QvFixedTag::BondStereo);
}

}  // namespace QvChem
