// The JSON form of a molecule's depiction styles: one object with the style list, the atoms'
// style indices and, for multi-conformer molecules, the conformers' style indices. The
// molecule JSON and the binary style records carry it.

#ifndef QV_CHEM_DEPICT_STYLE_JSON_H
#define QV_CHEM_DEPICT_STYLE_JSON_H

#include <string>
#include <string_view>

#include "chem/model/mol_base.h"
#include "records/json_value.h"

namespace QvChem {

// Writes the styles object as the writer's next value; nothing when mol has no style list or
// an empty one (which has no readable form).
void QvWriteStylesJSON(const QvMolBase& mol, QvSystem::QvJSONWriter& writer);
// Reads a styles object onto mol; false after a message when it is not a valid one.
bool QvReadStylesJSON(QvMolBase& mol, QvSystem::QvJSONValue object);

// The styles object as text; empty for a molecule without styles.
std::string QvStyleToJSON(const QvMolBase& mol);
// Parses the text and reads it onto mol, removing mol's style data first when clearFirst.
// A text that does not parse leaves mol unchanged; a read that fails removes mol's style data.
bool QvStylesFromJSON(QvMolBase& mol, std::string_view text, bool clearFirst);

}  // namespace QvChem

#endif
