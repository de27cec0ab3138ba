/*
 * Turns perceived CIP descriptors into the stereo codes the fingerprint generators use, with 0 for
 * everything unusable.
 */
#include "fp/core/stereo_codes.h"

#include "chem/perception/cip.h"

namespace QvFP {

// UsableCode passes 1 and 2 through unchanged, so the build must stop if the enum values ever
// drift from the header's codes.
static_assert(QvChem::QvCIPAtom::S == 1 && QvChem::QvCIPAtom::R == 2);
static_assert(QvChem::QvCIPBond::E == 1 && QvChem::QvCIPBond::Z == 2);

namespace {

// 1 and 2 pass; None and Undefined (3) both become "no usable descriptor".
std::uint8_t UsableCode(unsigned cip_descriptor) {
  return cip_descriptor == 1 || cip_descriptor == 2 ? static_cast<std::uint8_t>(cip_descriptor) : 0;
}

}  // namespace

std::uint8_t cip_atom_stereo_code(const QvChem::QvMolBase& mol, const QvChem::QvAtomBase& atom) {
  return UsableCode(QvChem::QvPerceiveAtomCIPStereo(mol, atom));
}

std::uint8_t cip_bond_stereo_code(const QvChem::QvMolBase& mol, const QvChem::QvBondBase& bond) {
  return UsableCode(QvChem::QvPerceiveBondCIPStereo(mol, bond));
}

}  // namespace QvFP
