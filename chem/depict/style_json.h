// The JSON form of a molecule's depiction styles: one object with the style list, the atoms'
// style indices and, for multi-conformer molecules, the conformers' style indices. The
// molecule JSON and the binary style records carry it.

#ifndef QV_CHEM_DEPICT_STYLE_JSON_H
#define QV_CHEM_DEPICT_STYLE_JSON_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chem/model/mol_base.h"
#include "records/json_value.h"

namespace QvChem {

// Writes the styles object as the writer's next value; nothing when mol has no style list or
// an empty one (which has no readable form). The atom map names atoms by index, or, given
// atomPosition (indexed by atom index), by the positions a molecule document or record stores
// them at, which are the indices its reader gives them.
void QvWriteStylesJSON(const QvMolBase& mol, QvSystem::QvJSONWriter& writer,
                       const std::vector<uint32_t>* atomPosition = nullptr);
// Reads a styles object onto mol; false after a message when it is not a valid one.
bool QvReadStylesJSON(QvMolBase& mol, QvSystem::QvJSONValue object);

// The styles object as text; empty for a molecule without styles.
std::string QvStyleToJSON(const QvMolBase& mol, const std::vector<uint32_t>* atomPosition = nullptr);
// Parses the text and reads it onto mol, removing mol's style data first when clearFirst.
// A text that does not parse leaves mol unchanged; a read that fails removes mol's style data.
bool QvStylesFromJSON(QvMolBase& mol, std::string_view text, bool clearFirst);

}  // namespace QvChem

#endif
