// The MacroModel format: a header line with the atom count and title, then one fixed-column
// line per atom with its MacroModel type, up to six connections with bond orders,
// coordinates, residue data, charges and the atom name. The type lives in the atom's
// integer type.

#ifndef QV_CHEM_FORMATS_MACROMODEL_FORMAT_H
#define QV_CHEM_FORMATS_MACROMODEL_FORMAT_H

#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

bool QvReadMacroModelFile(qvmolistream& in, QvMolBase& mol);
// Digits of the field accumulated left to right, other characters ignored; a '-' anywhere
// makes the value negative.
int QvParseMacroModelInt(const char* text, unsigned width);
bool QvWriteMacroModelFile(qvmolostream& out, const QvMolBase& mol);
// The MacroModel type of an atom from its element, charge, hydrogens and bonds; 0 when none.
unsigned QvGetMacroModelAtomType(const QvAtomBase& atom);
// Every atom's integer type becomes its MacroModel type; false when some atom got 0.
bool QvSetMacroModelAtomTypes(QvMolBase& mol);

}  // namespace QvChem

#endif
