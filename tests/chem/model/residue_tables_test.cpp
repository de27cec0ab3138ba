/*
 * Checks the fixed tables that turn residue names and PDB atom names into codes and back, and the
 * sorting of residue codes into amino acids and others. Lookup by name takes several spellings for
 * one code, while a code gives back at most one name. The tests therefore try spellings first and
 * then sweep the codes 0 to 299 for the round trip. Code 0 means an unknown name, and a null
 * pointer means a code without a name.
 */
#include "chem/model/residue_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chem/model/residue.h"
#include "tests/chem/model/fixture_molecule.h"

namespace {

TEST(ResidueTables, ResidueNames) {
  struct Case { const char* name; unsigned code; };
  // Names may share a code: HOH, WAT, TIP, SOL, H2O and DOD all give 113, and 113 reads back as
  // HOH. Blanks count within the first three columns, so " DA" is 41 while "DA " is unknown.
  const Case cases[] = {
      {"ALA", 1},   {"VAL", 20},  {"CSS", 5},   {"TRY", 18},  {"HOH", 113}, {"WAT", 113},
      {"TIP", 113}, {"SOL", 113}, {"H2O", 113}, {"DOD", 113}, {"PEO", 118}, {" FE", 134},
      {"4TI", 158}, {"  A", 35},  {"ADE", 35},  {" DA", 41},  {" YG", 60},  {"YG ", 60},
      {"SUL", 123}, {"UNL", 97},  {"ACE", 71},  {"NME", 125},
      {"ALA ", 1},        // a blank fourth character ends the name
      {"ALA  extra", 1},  // and anything may follow it
      {"ALAX", 0},        // a letter in the fourth column makes another name
      {"DA ", 0},         // blanks are significant
      {"A", 0},           // too short
      {"", 0},
      {"ala", 0},         // case-sensitive
      {"XYZ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.name + "'");
    EXPECT_EQ(QvChem::QvGetResidueIndexByName(c.name), c.code);
  }
  EXPECT_EQ(QvChem::QvGetResidueIndexByName(nullptr), 0u);
}

TEST(ResidueTables, EveryResidueNameReadsBackAsItsCode) {
  unsigned named = 0;
  // The sweep runs well past 158, the highest code in the cases above, so codes beyond the table
  // must give null and not read outside it.
  for (unsigned code = 0; code < 300; ++code) {
    SCOPED_TRACE(code);
    const char* name = QvChem::QvGetResidueName(code);
    if (name == nullptr) continue;
    ++named;
    EXPECT_EQ(std::strlen(name), 3u);
    EXPECT_EQ(QvChem::QvGetResidueIndexByName(name), code);
  }
  // The loop skips codes without a name, so a lost name would go unnoticed there; the exact count
  // catches it.
  EXPECT_EQ(named, 108u);
  // Read-only codes and gaps have no name.
  for (unsigned code : {0u, 34u, 47u, 49u, 61u, 69u, 91u, 94u, 98u, 99u, 118u, 129u, 134u, 158u})
    EXPECT_EQ(QvChem::QvGetResidueName(code), nullptr) << code;
  EXPECT_STREQ(QvChem::QvGetResidueName(113), "HOH");
  EXPECT_STREQ(QvChem::QvGetResidueName(60), "YG ");
  EXPECT_STREQ(QvChem::QvGetResidueName(35), "  A");
}

TEST(ResidueTables, OneLetterCodesAndAminoAcids) {
  // The two answers are independent. Codes 32 and 33 have the letters K and Y but are no amino
  // acids, while 22 and 23 have the letters B and Z and are. A code without a letter gives the
  // null character.
  struct Case { unsigned code; char letter; bool aminoAcid; };
  const Case cases[] = {
      {0, '\0', false}, {1, 'A', true},  {5, 'C', true},  {18, 'W', true}, {20, 'V', true},
      {21, 'X', false},  // UNK has a letter but is not an amino acid here
      {22, 'B', true},  {23, 'Z', true},  {24, 'D', true}, {27, 'C', true}, {31, 'H', true},
      {32, 'K', false}, {33, 'Y', false}, {34, '\0', false}, {71, '\0', false},
      {125, '\0', false}, {100000, '\0', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(QvChem::QvGetAminoAcidCode(c.code), c.letter);
    EXPECT_EQ(QvChem::QvIsAminoAcidIndex(c.code), c.aminoAcid);
  }

  QvChem::QvResidue residue;
  // Nothing but the name changes between the two checks, so the answer follows from the name.
  residue.SetName("HIP");
  EXPECT_TRUE(QvChem::QvIsAminoAcid(residue));
  residue.SetName("ACE");
  EXPECT_FALSE(QvChem::QvIsAminoAcid(residue));
  EXPECT_FALSE(QvChem::QvIsAminoAcid(QvChem::QvResidue()));  // UNL
}

TEST(ResidueTables, ResidueIndexOfAnAtom) {
  QvFixture::Mol mol({6, 6});
  QvChem::QvResidue glycine;
  glycine.SetName("GLY");
  QvChem::QvAtomSetResidue(*mol.AtomAt(0), glycine);
  EXPECT_EQ(QvChem::QvGetResidueIndex(*mol.AtomAt(0)), 8u);
  EXPECT_EQ(QvChem::QvGetResidueIndex(*mol.AtomAt(1)), 97u);  // the default record, UNL
  EXPECT_EQ(QvChem::QvGetResidueIndex(glycine), 8u);
}

// Heavy-atom names need their exact columns, so " CA " is 2 and "CA  " is unknown. In sugar atoms
// a '*' reads like a prime: " O5*" and " O5'" both give 53. "NA" at the start is enough for 157,
// whatever follows it.
TEST(ResidueTables, PDBAtomNames) {
  struct Case { const char* name; unsigned code; };
  // Hydrogen names may carry their number in front or behind: "2HG1" and "HG12" both mean hydrogen
  // 2 on branch 1 and give 115. For HN names the trailing digit wins over the leading one, so
  // "3HN1" is 151, like "1HN ". A number the group does not have, as in "3HA ", gives 0.
  const Case cases[] = {
      {" N  ", 1},   {" CA ", 2},   {" SG ", 8},   {"SE  ", 21},  {" OXT", 44},
      {" CA", 0},    // heavy atoms need all four columns
      {"CA  ", 0},
      {" ca ", 0},   // case-sensitive
      {" O5'", 53},  {" O5*", 53},  {" C1*", 62},  {" O2*", 60},
      {" C2*", 59},  {" C2A", 61},  {" N9*", 0},   // only sugar atoms take a '*'
      {"NA  ", 157}, {"NA", 157},   {"NAXY", 157}, {" NA ", 0},   {"CLZ", 158},
      {" H  ", 45},  {" H X", 45},  {" H ", 45},   {" HN ", 45},
      {"1H  ", 46},  {"2H X", 47},  {"3H ", 48},
      {"1HA ", 104}, {"2HAQ", 105}, {"3HA ", 0},
      {"1HB ", 107}, {"1HBX", 107}, {"3HB ", 109},
      {"1HZ ", 139}, {"3HZ9", 141}, {" HZ ", 138}, {" HZ2", 140}, {" HZ3", 141},
      {" HZX", 139}, {" HZ1", 139},
      {"1HG ", 111}, {"3HG ", 113}, {"HG12", 115}, {"2HG1", 115}, {"3HG2", 119},
      {"1HD ", 121}, {"2HD2", 128}, {"HD23", 129},
      {"2HE ", 132}, {"1HE2", 136}, {"2HE2", 137}, {"3HE2", 0},
      {"2HH ", 143}, {"1HH ", 0},   {"1HH1", 144}, {"3HH3", 150}, {"DH11", 144},
      {"DH33", 150}, {"DG11", 0},
      {"1HN ", 151}, {"2HNX", 152}, {"3HN1", 151}, {"XHN2", 152}, {"NHN1", 151},
      {"BHN1", 0},   {"DHN2", 0},   {"HHN1", 0},   {"RHN1", 0},   {"THN1", 0},
      {" H' ", 153}, {"1H'X", 153}, {"BH' ", 0},
      {" HB2", 108}, {" H1P", 154}, {" H3P", 156},
      {"", 0},       {"H", 0},      {"XXXX", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.name + "'");
    EXPECT_EQ(QvChem::QvGetPDBAtomIndexByName(c.name), c.code);
  }
  EXPECT_EQ(QvChem::QvGetPDBAtomIndexByName(nullptr), 0u);
  // Only four characters are examined.
  EXPECT_EQ(QvChem::QvGetPDBAtomIndexByName(" CA trailing"), 2u);
}

TEST(ResidueTables, EveryAtomNameReadsBackAsItsCode) {
  unsigned named = 0;
  for (unsigned code = 0; code < 300; ++code) {
    SCOPED_TRACE(code);
    const char* name = QvChem::QvGetPDBAtomName(code);
    // Codes without a name are passed over, so the total after the loop has to show that enough
    // names were tested.
    if (name == nullptr) continue;
    ++named;
    EXPECT_EQ(std::strlen(name), 4u);
    EXPECT_EQ(QvChem::QvGetPDBAtomIndexByName(name), code);
  }
  EXPECT_EQ(named, 154u);
  // 159 comes right after the highest code in the spelling cases, 158; the other codes lie below
  // it and have no name either.
  for (unsigned code : {0u, 49u, 100u, 101u, 102u, 159u})
    EXPECT_EQ(QvChem::QvGetPDBAtomName(code), nullptr) << code;
}

}  // namespace
