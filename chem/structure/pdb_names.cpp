/*
 * Setting and testing a name share one layout function, so a match needs the atom's element to
 * give the same layout at both calls.
 */
#include "chem/structure/pdb_names.h"

#include <cstring>

#include "chem/model/element_data.h"

namespace QvChem {

std::string QvPDBAtomName(const QvAtomBase& atom, const std::string& name) {
  std::string laidOut = name;
  if (std::strlen(QvGetAtomicSymbol(atom.GetAtomicNum())) == 1 && laidOut.size() < 4)
    laidOut.insert(laidOut.begin(), ' ');
  // Names longer than four characters stay uncut.
  if (laidOut.size() < 4) laidOut.append(4 - laidOut.size(), ' ');
  return laidOut;
}

void QvSetPDBAtomName(QvAtomBase& atom, const std::string& name) {
  atom.SetName(QvPDBAtomName(atom, name));
}

bool QvHasPDBAtomName(const QvAtomBase& atom, const std::string& name) {
  const char* stored = atom.GetName();
  // Comparing a std::string with a null pointer is undefined, hence the test first.
  return stored != nullptr && QvPDBAtomName(atom, name) == stored;
}

}  // namespace QvChem
