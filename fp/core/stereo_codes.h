// The whole contract between the fingerprint generators and CIP perception: a CIP code per
// atom or double bond (0 none, 1 S or E, 2 R or Z), and the number each generator mixes in
// for a code. The mappings read only the low 8 bits of their argument.

#ifndef QV_FP_CORE_STEREO_CODES_H
#define QV_FP_CORE_STEREO_CODES_H

#include <cstdint>

namespace QvChem {
class QvAtomBase;
class QvBondBase;
class QvMolBase;
}  // namespace QvChem

namespace QvFP {

// Undefined stereo, no stereocentre and unperceived aromaticity (which CIP perception warns
// about) all give 0, so the fingerprint is built as if no stereo were present.
std::uint8_t cip_atom_stereo_code(const QvChem::QvMolBase& mol, const QvChem::QvAtomBase& atom);
std::uint8_t cip_bond_stereo_code(const QvChem::QvMolBase& mol, const QvChem::QvBondBase& bond);

// Atom Pair and Topological Torsions atom codes: R 1, S 2, otherwise 0.
constexpr unsigned atom_pair_chirality_code(unsigned cip_code) {
  switch (cip_code & 0xFF) {
    case 2: return 1;
    case 1: return 2;
    default: return 0;
  }
}

// Morgan atom invariants: R 3, S 2, otherwise 1.
constexpr unsigned morgan_chirality_code(unsigned cip_code) {
  switch (cip_code & 0xFF) {
    case 2: return 3;
    case 1: return 2;
    default: return 1;
  }
}

// Morgan bond invariants: E 3, Z 2, otherwise 0 (the bond keeps its value without stereo).
constexpr unsigned morgan_bond_stereo_code(unsigned cip_code) {
  switch (cip_code & 0xFF) {
    case 1: return 3;
    case 2: return 2;
    default: return 0;
  }
}

}  // namespace QvFP

#endif
