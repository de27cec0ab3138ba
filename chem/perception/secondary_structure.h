// Protein secondary structure from backbone hydrogen bonds: helices, turns and beta strands
// with sheet numbers, found from the electrostatic hydrogen-bond energy of amide N-H and
// carbonyl C=O groups and written into the residue records of the residues' atoms.

#ifndef QV_CHEM_PERCEPTION_SECONDARY_STRUCTURE_H
#define QV_CHEM_PERCEPTION_SECONDARY_STRUCTURE_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "foundation/predicate.h"

namespace QvChem {

struct QvBondGraph;

// Codes in the low byte of a residue record's secondary-structure value. Helix codes have
// bit 8, turn codes bit 16, strand codes bit 32; bits 1, 2, 4 give the turn size 3, 4, 5.
namespace QvSecondaryStructure {
enum : unsigned {
  None = 0,
  Helix = 8,  // of unspecified kind
  Helix310 = 9,
  AlphaHelix = 10,
  PiHelix = 12,
  Turn3 = 17,
  Turn4 = 18,
  Turn5 = 20,
  Strand = 32,
  StrandFlipped = 64,  // added to Strand: set on one of two strands in an antiparallel bridge
  LeftHanded = 128,    // added to a helix code
};
}

// The parts of a stored value: code, serial number of a helix or turn (the sheet number of
// a strand), and the strand's number within its sheet (0 for helices and turns).
inline unsigned QvSecondaryStructureCode(int value) { return unsigned(value) & 0xFFu; }
inline unsigned QvSecondaryStructureId(int value) { return (unsigned(value) >> 8) & 0xFFFFu; }
inline unsigned QvSecondaryStructureNumber(int value) { return unsigned(value) >> 24; }

// A carbon whose residue record is present and whose PDB atom name is " CA ".
class QvIsCAlpha : public QvSystem::QvUnaryPredicate<QvAtomBase> {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsCAlpha* CreateCopy() const override;
};

// Residues are the C-alpha atoms in atom order; amide hydrogens come from explicit hydrogen
// atoms or, on a private copy, from the nitrogens' implicit hydrogens placed in 3D (so the
// molecule needs dimension 3 and implicit hydrogen counts). Residues that are not consecutive
// in a chain (another chain or model, or C-alpha atoms more than 4.2 apart) are not bonded
// neighbours: no turn, helix or strand runs across such a break. Without force, returns true
// at once when QvPerceived::SecondaryStructure is set. False, with nothing written, when no
// residue gets a code; otherwise every residue's atoms get the value and the bit is set.
// Only residue records and the perception bit of the molecule change.
bool QvPerceiveSecondaryStructure(QvMolBase& mol, bool force = false);
// The same over a snapshot the caller has already taken of mol, unchanged since.
bool QvPerceiveSecondaryStructure(QvMolBase& mol, bool force, const QvBondGraph& graph);

}  // namespace QvChem

#endif
