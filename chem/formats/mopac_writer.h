// Writing MOPAC input decks: a keyword line, the comment and title, and one geometry line per
// atom, Cartesian or as a Z-matrix of internal coordinates built along the atom order.

#ifndef QV_CHEM_FORMATS_MOPAC_WRITER_H
#define QV_CHEM_FORMATS_MOPAC_WRITER_H

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Turns consecutive Cartesian positions into (distance, angle, dihedral) against the last
// three positions; angles in radians.
class QvZMatrixBuilder {
 public:
  void Next(float* position);

 private:
  unsigned seen_ = 0;
  unsigned newest_ = 0;  // slot of the last position
  float slots_[3][3] = {};
};

// Flavour bit 0x1 Cartesian, 0x2 partial charges with internal coordinates. False when the
// stream failed.
bool QvWriteMOPACFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour);
// Rounded sum of the partial charges when any is not 0 (halves away from zero), else the sum
// of the formal charges.
int QvGetNetCharge(const QvMolBase& mol);

}  // namespace QvChem

#endif
