// Atom names as generic data under the fixed name tag: a name of up to seven characters (a
// PDB name has four) in an entry small enough for the data store's inline cell, so that an
// atom of a protein takes no heap entry for it; a longer name in a string entry.

#ifndef QV_CHEM_MODEL_ATOM_NAME_DATA_H
#define QV_CHEM_MODEL_ATOM_NAME_DATA_H

#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/base.h"
#include "foundation/base_data.h"     // the short entry is appended inline
#include "foundation/tag_registry.h"  // the fixed name tag
#include "foundation/type_id.h"

namespace QvChem {

// Seven characters and a terminator.
struct QvShortAtomName {
  char text[8];
};

}  // namespace QvChem

QV_STRUCT_TYPE_NAME(QvChem::QvShortAtomName)

namespace QvChem {

// The name, "" when there is none.
const char* QvGetAtomNameData(const QvSystem::QvBase& object);
void QvSetAtomNameData(QvSystem::QvBase& object, std::string_view name);

// QvSetAtomNameData for a store that holds no name yet, such as an atom's fresh store: a
// reader's atoms are named by the million, so the PDB name is appended inline.
void QvAppendOtherAtomName(QvSystem::QvBaseImpl& store, std::string_view name);
inline void QvAppendAtomName(QvSystem::QvBaseImpl& store, std::string_view name) {
  if (name.size() == 4) {
    // Four bytes as one word, none of them zero.
    uint32_t word;
    std::memcpy(&word, name.data(), sizeof word);
    if (((word - 0x01010101u) & ~word & 0x80808080u) == 0) {
      QvShortAtomName value{};
      std::memcpy(value.text, &word, sizeof word);
      store.Emplace<QvSystem::QvBaseDataT<QvShortAtomName>>(QvSystem::QvFixedTag::AtomName, value);
      return;
    }
  }
  QvAppendOtherAtomName(store, name);
}

}  // namespace QvChem

#endif
