// The SMILES writer's flag word: which features the written text carries. The canonical
// ranking reads some of the bits too, so the word lives apart from the writer.

#ifndef QV_CHEM_SMILES_SMILES_FLAG_H
#define QV_CHEM_SMILES_SMILES_FLAG_H

namespace QvChem {

// Only the low 13 bits have a meaning.
namespace QvSmilesFlag {
enum : unsigned {
  Isotopes = 0x0001,
  Hydrogens = 0x0002,
  RGroups = 0x0004,
  AtomStereo = 0x0008,
  BondStereo = 0x0010,
  AtomMaps = 0x0020,
  Canonical = 0x0040,
  Kekule = 0x0080,
  AtomNames = 0x0100,
  RGroupAttachments = 0x0200,
  ImplicitHCount = 0x0400,
  ExplicitBonds = 0x0800,
  EnhancedStereo = 0x1000,
  Default = Isotopes | RGroups | AtomStereo | BondStereo | AtomMaps | Canonical,
};
}

}  // namespace QvChem

#endif
