// The one rule every connection-table reader and writer applies to coordinates that are not
// numbers (NaN or infinite): a reader refuses the record, a writer refuses the molecule, each
// with a warning that names the record and the atom. So no writer emits text its reader
// would take back as something else.

#ifndef QV_CHEM_FORMATS_COORDINATE_CHECKS_H
#define QV_CHEM_FORMATS_COORDINATE_CHECKS_H

#include <cstddef>

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// True when text[0..length) spells NaN or an infinity ("nan", "-inf", "Infinity", any case).
bool QvIsNonFiniteText(const char* text, size_t length);

// Reader side: warns that atom number atomNumber (1-based) of mol has a non-finite
// coordinate and that the record is refused; always returns false for the caller to pass on.
bool QvRefuseNonFiniteCoordinate(const QvMolBase& mol, unsigned atomNumber, const char* format);

// The same for a partial charge that is NaN or infinite.
bool QvRefuseNonFiniteCharge(const QvMolBase& mol, unsigned atomNumber, const char* format);

// Writer side: true when every coordinate of mol is finite; otherwise warns naming the first
// such atom and returns false.
bool QvCheckCoordinatesForWriting(const QvMolBase& mol, const char* format);

// The atom number (index + 1) of the first atom with a non-finite coordinate: in any
// conformer of a multi-conformer mol, else in mol's own coordinates; 0 when there is none.
unsigned QvFindNonFiniteCoordinate(const QvMolBase& mol);
unsigned QvFindNonFiniteCoordinate(const QvMCMolBase& mol);

// Writer side for the formats that store every conformer at once (binary records).
bool QvCheckConformersForWriting(const QvMCMolBase& mol, const char* format);

}  // namespace QvChem

#endif
