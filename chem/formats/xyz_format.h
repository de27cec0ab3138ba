// The XYZ format: a count line, a title line and one line per atom with an element and
// Cartesian coordinates (and optionally a partial charge); no bonds.

#ifndef QV_CHEM_FORMATS_XYZ_FORMAT_H
#define QV_CHEM_FORMATS_XYZ_FORMAT_H

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// One molecule; false when a line is missing or a number does not parse (atoms made before
// the failing line stay).
bool QvReadXYZFile(qvmolistream& in, QvMolBase& mol);
// charges: a fifth field when some partial charge is not 0; symbols: element symbols instead
// of atomic numbers; doublePrecision: 18 decimals in 23 columns. False when the stream failed.
bool QvWriteXYZFile(qvmolostream& out, const QvMolBase& mol, bool charges, bool symbols,
                    bool doublePrecision);

}  // namespace QvChem

#endif
