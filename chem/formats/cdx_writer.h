// Writing one molecule as one ChemDraw CDX record: header, creating program, name, bond
// length, then one page holding one fragment with a node per atom and a bond object per
// bond, in the units and tags the CDX reader reads.

#ifndef QV_CHEM_FORMATS_CDX_WRITER_H
#define QV_CHEM_FORMATS_CDX_WRITER_H

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// False, writing nothing, for a molecule without atoms ("noatoms" warning), and false when
// the stream fails.
bool QvWriteCDXFile(qvmolostream& out, const QvMolBase& mol);

}  // namespace QvChem

#endif
