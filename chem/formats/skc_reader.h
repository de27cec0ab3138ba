// Reading SKC sketches: a 4-byte header and a flat sequence of typed, length-prefixed records
// that open objects (atoms, bonds, molecule markers, graphics) and give the properties of the
// object last opened. The whole remaining input is one molecule; a single reaction arrow
// splits its atoms into reactants and products.

#ifndef QV_CHEM_FORMATS_SKC_READER_H
#define QV_CHEM_FORMATS_SKC_READER_H

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// True when the input ended cleanly and every bond end was resolved. A bond that repeats an
// existing pair is dropped with a warning; after a failure no bond without both ends stays.
bool QvReadSKCFile(qvmolistream& in, QvMolBase& mol);

}  // namespace QvChem

#endif
