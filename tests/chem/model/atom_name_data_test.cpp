#include "chem/model/atom_name_data.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "chem/model/graph_molecule.h"

namespace {

// Every name reads back as stored, whichever entry holds it, also when one replaces another
// of the other kind.
TEST(AtomNameData, NamesReadBackAsStored) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    const char* expected;  // what the C string shows
    const char* why;
  };
  const Case cases[] = {
      {"", "", "empty"},
      {" CA ", " CA ", "a PDB name"},
      {"FE  ", "FE  ", "a PDB name of a two-letter element"},
      {"N", "N", "short"},
      {"OXT12", "OXT12", "five characters"},
      {"ABCDEFG", "ABCDEFG", "the longest short name"},
      {"ABCDEFGH", "ABCDEFGH", "eight characters: a string entry"},
      {"A\0BC"s, "A", "four bytes with a zero byte: a string entry"},
      {"AB\0"s, "AB", "three bytes with a zero byte"},
  };
  QvChem::QvGraphMolecule mol;
  QvChem::QvAtomBase& atom = *mol.NewAtom(6u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvChem::QvSetAtomNameData(atom, c.name);
    EXPECT_STREQ(QvChem::QvGetAtomNameData(atom), c.expected);
    EXPECT_STREQ(atom.GetName(), c.expected);
  }
}

}  // namespace
