#include <gtest/gtest.h>

#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/structure/pdb_elements.h"

namespace {

using QvChem::QvPerceivePDBElement;

// An atom line with the given atom name (columns 13-16), residue (18-20) and, when not empty,
// the text from column 77 on.
std::string AtomLine(const std::string& name, const std::string& residue,
                     const std::string& elementColumns = "") {
  std::string line = "HETATM    1 " + name + " " + residue + " A   1       1.000   2.000   3.000  1.00 20.00";
  if (!elementColumns.empty()) {
    line.resize(76, ' ');
    line += elementColumns;
  }
  return line;
}

struct Case {
  const char* name;
  const char* residue;
  const char* elementColumns;
  unsigned atomicNum;
  unsigned isotope;
};

TEST(PDBElementTest, NamesResiduesAndElementColumns) {
  const Case cases[] = {
      {" CA ", "ALA", "", 6, 0},         // C-alpha, one-letter element in column 14
      {"CA  ", " CA", "", 20, 0},        // two-letter element from column 13
      {" CL ", " CL", "", 17, 0},        // residue-specific name
      {"1HG1", "VAL", "", 1, 0},         // digit first
      {" D1 ", "ALA", "", 1, 2},         // deuterium
      {" T1 ", "XYZ", "", 1, 3},         // tritium
      {"FE  ", "HEM", " C", 26, 0},      // standard residue: the name decides
      {"FE  ", "ABC", " C", 6, 0},       // other residues: element columns win
      {"S1  ", "ABC", "SE", 34, 0},      // two-letter element columns
      {"S1  ", "ABC", " SE", 16, 0},     // " S" + "E" in column 79 is no column value
      {" UNK", "ABC", "", 0, 0},
      {" UNX", "ABC", "", 0, 0},
      {"XX  ", "ABC", "", 0, 0},
      {"ND1 ", "HIS", "", 7, 0},         // not neodymium
      {"ND1 ", "ABC", "", 60, 0},        // outside amino acids it is
      {" FE ", "HEM", "", 26, 0},
      {" NC1", "NAD", "", 6, 0},
      {"HG  ", "ABC", "", 80, 0},        // mercury outside the hydrogen-name residues
      {"HG  ", "HEH", "", 1, 0},
      {"H1  ", "ABC", " H", 1, 0},       // element column says hydrogen
      {"DG1 ", "ABC", "", 1, 2},         // no element "Dg": deuterium
      {"CO  ", "ACO", "", 27, 0},        // special-name residue
      {"PC1 ", "ACO", "", 6, 0},
      {" XC ", "ABC", "", 6, 0},         // unknown first letter: the second decides
      {"C1  ", "BCA", "", 6, 0},         // left-aligned residue
      {"   C", "ABC", "", 6, 0},         // only column 16
      {" Ca ", "ABC", "", 20, 0},        // lower case second letter
      {" C1 ", "ABC", " X", 0, 0},       // " X": element 0, valid
      {" C1 ", "ABC", "ZZ", 6, 0},       // invalid columns are ignored
  };
  for (const Case& c : cases) {
    const std::string line = AtomLine(c.name, c.residue, c.elementColumns);
    SCOPED_TRACE(line);
    unsigned isotope = 99;
    EXPECT_EQ(QvPerceivePDBElement(line.c_str(), isotope), c.atomicNum);
    EXPECT_EQ(isotope, c.isotope);
  }
}

TEST(PDBElementTest, SetsTheAtomAndShortLinesReadBlank) {
  QvChem::QvGraphMolecule mol;
  QvChem::QvAtomBase* atom = mol.NewAtom(8u);
  QvChem::QvPDBElementFromName("ATOM      1  D", *atom);
  EXPECT_EQ(atom->GetAtomicNum(), 1u);
  EXPECT_EQ(atom->GetIsotope(), 2u);
  QvChem::QvPDBElementFromName("ATOM", *atom);  // no name at all: nothing known
  EXPECT_EQ(atom->GetAtomicNum(), 0u);
}

}  // namespace
