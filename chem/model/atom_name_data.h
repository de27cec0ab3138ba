// Atom names as generic data under the fixed name tag: a name of up to seven characters (a
// PDB name has four) in an entry small enough for the data store's inline cell, so that an
// atom of a protein takes no heap entry for it; a longer name in a string entry.

#ifndef QV_CHEM_MODEL_ATOM_NAME_DATA_H
#define QV_CHEM_MODEL_ATOM_NAME_DATA_H

#include <string_view>

#include "foundation/base.h"

namespace QvChem {

// The name, "" when there is none.
const char* QvGetAtomNameData(const QvSystem::QvBase& object);
void QvSetAtomNameData(QvSystem::QvBase& object, std::string_view name);
// QvSetAtomNameData for a store that holds no name yet, such as an atom's fresh store.
void QvAppendAtomName(QvSystem::QvBaseImpl& store, std::string_view name);

}  // namespace QvChem

#endif
