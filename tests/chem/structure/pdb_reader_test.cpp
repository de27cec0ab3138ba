/*
 * Builds PDB texts in memory, with a few CIF and SD ones, reads them and checks the atoms,
 * residues, bonds, titles, secondary structure and messages that come out. Atom and Helix print
 * records in fixed columns, and many tests then overwrite single columns by index. ReadAll drives
 * QvReadPDBFile directly and takes the flavour bits; tests of error counts and of bonds found
 * without CONECT go through a qvmolistream and QvReadMolecule instead. The number tests compare
 * float bit patterns with what strtod makes of the same columns. The last test reads installed
 * files from disk and is skipped where they are absent.
 */
#include "chem/structure/pdb_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/bond_base.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/pdb_names.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::AtomList;
using QvStructureTest::BondSet;
using Bonds = std::set<std::pair<unsigned, unsigned>>;

// An ATOM or HETATM line in the fixed columns.
std::string Atom(int serial, const char* name, const char* residue, char chain, int number,
                 double x, double y, double z, const char* record = "ATOM  ", char altLoc = ' ',
                 const char* element = "") {
  // The record comes to 78 columns: 30 before x, 24 for the coordinates, 12 for the fixed
  // occupancy 1.00 and B factor 15.50, ten blanks, and the element in columns 77-78. Tests count
  // on these places when they overwrite fields: the serial starts at index 6, the insertion code
  // sits at 26 and x starts at 30. An argument wider than its field would push the later columns
  // to the right, since printf widths are minimums.
  char line[96];
  std::snprintf(line, sizeof line, "%-6s%5d %-4s%c%-3s %c%4d    %8.3f%8.3f%8.3f  1.00 15.50          %2s",
                record, serial, name, altLoc, residue, chain, number, x, y, z, element);
  return std::string(line) + "\n";
}

// Collects molecules until QvReadPDBFile first returns false. A refused model gives false too, so
// models after a refused one are not in the list, and a text whose first model is refused gives an
// empty vector. The default 0x16 is made of bits 0x02, 0x04 and 0x10; tests add 0x01 or 0x08 to
// it, or take 0x10 away, to see what one bit changes.
std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> ReadAll(const std::string& text,
                                                              unsigned flavour = 0x16) {
  QvPlatform::qvisstream in;
  in.openstring(text);
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  for (;;) {
    // A new molecule for each read leaves the earlier ones untouched. The one made for the read
    // that fails is freed as the loop breaks.
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    if (!QvChem::QvReadPDBFile(in, *mol, flavour)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

// Copies the tag and value of the data pairs in iterator order, so a test can compare content and
// order in one step. The iterator comes back as an owned pointer; a null one counts as no pairs
// and gives an empty vector.
std::vector<std::pair<std::string, std::string>> PDBData(const QvChem::QvMolBase& mol) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvSDDataPair>> it(QvChem::QvGetPDBDataPairList(mol));
  for (; it && it->IsValid(); it->Next()) pairs.emplace_back(it->Target()->tag, it->Target()->value);
  return pairs;
}

TEST(PDBReaderTest, AtomFieldsResiduesAndHeaders) {
  // The CA line leaves the element columns blank, so its atomic number 6 has to be worked out from
  // the atom and residue names, while the iron line states FE in columns 77-78.
  const std::string text = "HEADER    TEST PROTEIN\nCRYST1   10.000\n" +
                           Atom(7, " CA ", "ALA", 'B', 42, 1.5, -2.25, 3.125) +
                           Atom(8, "FE  ", "HEM", 'B', 43, 0, 0, 9, "HETATM", 'A', "FE") + "END\n";
  auto mols = ReadAll(text);
  ASSERT_EQ(mols.size(), 1u);
  const auto atoms = AtomList(*mols[0]);
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(mols[0]->GetDimension(), 3u);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 6u);
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 26u);
  EXPECT_STREQ(atoms[0]->GetName(), " CA ");
  float x, y, z;
  mols[0]->GetCoords(atoms[0], x, y, z);
  EXPECT_FLOAT_EQ(x, 1.5f);
  EXPECT_FLOAT_EQ(y, -2.25f);
  EXPECT_FLOAT_EQ(z, 3.125f);
  const QvChem::QvResidue& r0 = QvChem::QvAtomGetResidue(*atoms[0]);
  EXPECT_EQ(r0.GetName(), "ALA");
  EXPECT_EQ(r0.GetResidueNumber(), 42);
  EXPECT_EQ(r0.GetSerialNumber(), 7);
  EXPECT_EQ(r0.GetChainID(), "B");
  EXPECT_EQ(r0.GetFragmentNumber(), 1);
  EXPECT_FLOAT_EQ(r0.GetBFactor(), 15.5f);
  EXPECT_FALSE(r0.IsHetAtom());
  const QvChem::QvResidue& r1 = QvChem::QvAtomGetResidue(*atoms[1]);
  EXPECT_TRUE(r1.IsHetAtom());
  EXPECT_EQ(r1.GetAlternateLocation(), 'A');
  using Pair = std::pair<std::string, std::string>;
  // A pair's value is what follows the six-column record name, blanks included: HEADER becomes the
  // tag, and the four blanks before TEST stay in the value.
  EXPECT_EQ(PDBData(*mols[0]), (std::vector<Pair>{{"HEADER", "    TEST PROTEIN"}, {"CRYST1", "   10.000"}}));
  // Without flavour bit 0x10 only CRYST1 is kept.
  EXPECT_EQ(PDBData(*ReadAll(text, 0x06)[0]), (std::vector<Pair>{{"CRYST1", "   10.000"}}));
}

TEST(PDBReaderTest, ModelsFragmentsAndEndingRecords) {
  // The REMARK stands before the first MODEL, so it belongs to the first molecule and the two
  // others have no PDB data. The TER between the two atoms starts fragment 2, and the count begins
  // at 1 again in the next model.
  std::string text = "REMARK   1 FIRST ONLY\n";
  for (int model = 1; model <= 3; ++model) {
    text += "MODEL        " + std::to_string(model) + "\n";
    text += Atom(1, " N  ", "GLY", 'A', 1, 0, 0, 0) + "TER\n" + Atom(2, " N  ", "GLY", 'B', 1, 5, 0, 0);
    text += "ENDMDL\n";
  }
  auto mols = ReadAll(text);
  ASSERT_EQ(mols.size(), 3u);
  for (int model = 1; model <= 3; ++model) {
    const auto atoms = AtomList(*mols[model - 1]);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[0]).GetModelNumber(), model);
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[0]).GetFragmentNumber(), 1);
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[1]).GetFragmentNumber(), 2);
    EXPECT_EQ(QvChem::QvHasPDBData(*mols[model - 1]), model == 1);
  }
  // TER ends molecules with bit 0x01; END lines and the end of input end the last one.
  EXPECT_EQ(ReadAll(text, 0x17).size(), 6u);
  // The END right after ENDMDL must not produce an empty molecule: two atoms give two molecules.
  EXPECT_EQ(ReadAll(Atom(1, " N  ", "GLY", 'A', 1, 0, 0, 0) + "ENDMDL\nEND\n" +
                    Atom(2, " N  ", "GLY", 'A', 1, 0, 0, 0), 0x02).size(), 2u);
  // Records without an atom make no molecule, even when an END closes them.
  EXPECT_TRUE(ReadAll("HEADER    NOTHING\nEND\n").empty());
}

TEST(PDBReaderTest, SkippedAtomsUnlessAllAreKept) {
  // Serials 1 to 3 are one atom at alternate locations A, B and 1; serial 4 is named Q1, 5 is in
  // residue DUM, and 6 has 9999 in its three coordinates. The default flavour keeps two of the
  // six. 0x1E is 0x16 plus bit 0x08, and with it the six come through.
  const std::string text = Atom(1, " CA ", "ALA", 'A', 1, 0, 0, 0, "ATOM  ", 'A') +
                           Atom(2, " CA ", "ALA", 'A', 1, 0, 0, 0.2, "ATOM  ", 'B') +
                           Atom(3, " CA ", "ALA", 'A', 1, 0, 0, 0.1, "ATOM  ", '1') +
                           Atom(4, " Q1 ", "ALA", 'A', 1, 0, 0, 0) +
                           Atom(5, " C  ", "DUM", 'A', 2, 0, 0, 0) +
                           Atom(6, " C  ", "LIG", 'A', 3, 9999, 9999, 9999);
  EXPECT_EQ(ReadAll(text)[0]->NumAtoms(), 2u);
  EXPECT_EQ(ReadAll(text, 0x1E)[0]->NumAtoms(), 6u);
}

TEST(PDBReaderTest, ConectBondsOrdersAndMetals) {
  // Serials start at 1 while BondSet gives atom indices from 0, so serial 3 is index 2 in the
  // checks below. The zinc is in a residue of its own, 1.9 from C3.
  const std::string atoms = Atom(1, " C1 ", "LIG", 'A', 1, 0, 0, 0, "HETATM") +
                            Atom(2, " C2 ", "LIG", 'A', 1, 1.3, 0, 0, "HETATM") +
                            Atom(3, " C3 ", "LIG", 'A', 1, 2.6, 0, 0, "HETATM") +
                            Atom(4, "ZN  ", " ZN", 'A', 2, 4.5, 0, 0, "HETATM", ' ', "ZN");
  auto read = [&](const std::string& conect) {
    auto mols = ReadAll(atoms + conect);
    // The call to at throws when nothing was read, so a failed read stops the test here instead of
    // handing on a bad element.
    return std::move(mols.at(0));
  };
  // The number of times a partner is listed gives the bond order: serial 2 listed twice makes a
  // double bond. The second record lists serial 3 five times, and the order stops at 4. The third
  // names the zinc and serial 9, which no atom has, and adds no bond for either.
  auto mol = read("CONECT    1    2    2\nCONECT    2    3    3    3    3    3\nCONECT    3    4    9\n");
  EXPECT_EQ(BondSet(*mol), (Bonds{{0, 1}, {1, 2}}));  // no bond from the zinc to another residue
  const auto list = AtomList(*mol);
  EXPECT_EQ(list[0]->GetBond(list[1])->GetOrder(), 2u);
  EXPECT_EQ(list[1]->GetBond(list[2])->GetOrder(), 4u);
  // Listing a bond again from its other end makes it single again.
  mol = read("CONECT    1    2    2\nCONECT    2    1\n");
  EXPECT_EQ(AtomList(*mol)[0]->GetBond(AtomList(*mol)[1])->GetOrder(), 1u);
}

TEST(PDBReaderTest, HeavyAtomWinsASharedSerial) {
  // Three atoms share serial 1, with a hydrogen on each side of the oxygen. The CONECT from serial
  // 2 must reach O1 at index 1, so the heavy atom has to displace the hydrogen read before it and
  // hold its place against the one read after it.
  const std::string text = Atom(1, " H1 ", "LIG", 'A', 1, 0, 0, 0, "HETATM") +
                           Atom(1, " O1 ", "LIG", 'A', 1, 1, 0, 0, "HETATM") +
                           Atom(1, " H2 ", "LIG", 'A', 1, 2, 0, 0, "HETATM") +
                           Atom(2, " C1 ", "LIG", 'A', 1, 3, 0, 0, "HETATM") + "CONECT    2    1\n";
  auto mols = ReadAll(text);
  EXPECT_EQ(BondSet(*mols[0]), (Bonds{{1, 3}}));
}

TEST(PDBReaderTest, TitleFromCompnd) {
  const std::string atom = Atom(1, " C1 ", "LIG", 'A', 1, 0, 0, 0, "HETATM");
  // The MOL_ID entry is passed over and the first MOLECULE entry gives the title up to its
  // semicolon, with the blank before the semicolon kept. The second MOLECULE does not replace it.
  // The molecules that ReadAll returns are temporaries, but they live until the end of the full
  // expression, which covers the comparison of the title's characters.
  EXPECT_STREQ(ReadAll("COMPND    MOL_ID: 1;\nCOMPND   2 MOLECULE: LYSOZYME C ;\n"
                       "COMPND   3 MOLECULE: OTHER;\n" + atom)[0]->GetTitle(),
               "LYSOZYME C ");
  // With no MOLECULE entry the text from column 11 is the title, and here the blanks at its end
  // are removed.
  EXPECT_STREQ(ReadAll("COMPND    OLD STYLE TITLE   \n" + atom)[0]->GetTitle(), "OLD STYLE TITLE");
  // The X's fill columns 11 to 80. Columns 11 to 72 are kept, which is 62 characters; the data
  // pair's value starts at column 7, so it has the four blanks in front as well and comes to 66.
  const auto mols = ReadAll("COMPND    " + std::string(70, 'X') + "\n" + atom);
  EXPECT_EQ(std::string(mols[0]->GetTitle()), std::string(62, 'X'));  // cut at column 73
  EXPECT_EQ(PDBData(*mols[0])[0].second.size(), 66u);
}

TEST(PDBReaderTest, AnisouRecordsForTheirAtoms) {
  // Both records of serial 5 are well formed, but the second names ALA while atom 5 is in GLY. The
  // two records of serial 6 agree with their atom and differ in their numbers, which shows which
  // of them is used.
  const std::string five = "ANISOU    5  N   GLY A   1      100    200    300    -10     20    -30       N\n"
                           "ANISOU    5  N   ALA A   1        1      1      1      1      1      1       N\n";
  const std::string six = "ANISOU    6  CA  GLY A   1        1      2      3      4      5      6       C\n"
                          "ANISOU    6  CA  GLY A   1        7      8      9     10     11     12       C\n";
  const std::string atom5 = Atom(5, " N  ", "GLY", 'A', 1, 0, 0, 0);
  const std::string atom6 = Atom(6, " CA ", "GLY", 'A', 1, 1.4, 0, 0);
  // Each record after its atom, or all of them after the atoms with the serials going down.
  for (const std::string& text : {atom5 + five + atom6 + six, atom5 + atom6 + six + five}) {
    SCOPED_TRACE(text);
    auto mols = ReadAll(text);
    const auto atoms = AtomList(*mols[0]);
    QvChem::QvAnisouRecord u;
    // The later record of serial 5 names another residue, so atom 5 gets none.
    EXPECT_FALSE(QvChem::QvGetAnisou(u, atoms[0]));
    ASSERT_TRUE(QvChem::QvGetAnisou(u, atoms[1]));
    // u11 and u23 are the first and the last of a record's six numbers, so 7 and 12 show that the
    // second record of serial 6 replaced the first at both ends.
    EXPECT_EQ(u.u11, 7);
    EXPECT_EQ(u.u23, 12);
    // 0x06 lacks bit 0x10, the same bit that keeps the HEADER record. Without it atom 6, at index
    // 1, is read but has no ANISOU data.
    EXPECT_FALSE(QvChem::QvGetAnisou(u, AtomList(*ReadAll(text, 0x06)[0])[1]));
  }
  // A record that follows a hydrogen whose serial a heavy atom of its residue takes later
  // belongs to the heavy atom, as CONECT records do.
  const std::string shared = Atom(7, " H1 ", "GLY", 'A', 1, 0, 0, 0) +
                             "ANISOU    7  H1  GLY A   1        1      2      3      4      5      6\n" +
                             Atom(7, " CA ", "GLY", 'A', 1, 1.4, 0, 0);
  auto mols = ReadAll(shared);
  QvChem::QvAnisouRecord u;
  EXPECT_FALSE(QvChem::QvGetAnisou(u, AtomList(*mols[0])[0]));
  ASSERT_TRUE(QvChem::QvGetAnisou(u, AtomList(*mols[0])[1]));
  EXPECT_EQ(u.u11, 1);
}

// Prints a HELIX record with the start residue's chain at index 19 and its number at 21-24, the
// end residue's at 31 and 33-36, and the class at 38-39. The blanks after the two numbers, at 25
// and 37, are the insertion codes, which a later test fills in. The record is padded at its end
// because one that is too short is refused.
std::string Helix(const char* start, int first, const char* end, int last, int helixClass,
                  char startChain = 'A', char endChain = 'A') {
  char line[96];
  std::snprintf(line, sizeof line, "HELIX    1   1 %3s %c %4d  %3s %c %4d %2d                                  ",
                start, startChain, first, end, endChain, last, helixClass);
  return std::string(line) + "\n";
}

// Gives one secondary structure word per atom in atom order, 0 where no range took the atom's
// residue. The tests that call it put one atom in a residue, so the words can be read as one per
// residue.
std::vector<int> Words(const QvChem::QvMolBase& mol) {
  std::vector<int> words;
  for (const QvChem::QvAtomBase* atom : AtomList(mol))
    words.push_back(QvChem::QvAtomGetResidue(*atom).GetSecondaryStructure());
  return words;
}

TEST(PDBReaderTest, HelixAndSheetRanges) {
  std::string atoms;
  for (int i = 1; i <= 5; ++i) atoms += Atom(i, " CA ", "ALA", 'A', i, 3.8 * i, 0, 0);
  // Helix class 1 is expected as kind 10, and the SHEET strand as kind 32. The helix covers
  // residues 2 and 3 and the strand 4 and 5, so residue 1 keeps the word 0.
  const int helix = int(QvChem::QvResidueKey(10, 1, 0));
  const std::string sheet =
      "SHEET    2  S1 2 ALA A   4  ALA A   5 -1                                      \n";
  const int strand = int(QvChem::QvResidueKey(32, 1, 2));
  auto mols = ReadAll(Helix("ALA", 2, "ALA", 3, 1) + sheet + atoms);
  EXPECT_EQ(Words(*mols[0]), (std::vector<int>{0, helix, helix, strand, strand}));
  // Flag 512 follows the marking: it is set here, where ranges marked residues, and stays clear
  // below, where the HELIX record has chain A at one end and B at the other and marks none.
  EXPECT_TRUE(mols[0]->HasPerceived(512));
  // Chains that differ mark nothing; a short record is refused with a warning.
  mols = ReadAll(Helix("ALA", 2, "ALA", 3, 1, 'A', 'B') + atoms);
  EXPECT_EQ(Words(*mols[0]), (std::vector<int>(5, 0)));
  EXPECT_FALSE(mols[0]->HasPerceived(512));
  // The record holds printf conversions, and the warning must repeat them letter by letter. That
  // works as long as the record's text reaches the message as an argument and is not taken as the
  // format.
  const std::string text = QvStructureTest::Messages([&] { ReadAll("HELIX %s%n\n" + atoms); });
  EXPECT_TRUE(QvStructureTest::Contains(text, "Skipping invalid secondary structure record: HELIX %s%n"));
  // Ranges apply to the model being read, model 1 included.
  mols = ReadAll(Helix("ALA", 2, "ALA", 3, 5) + "MODEL        1\n" + atoms + "ENDMDL\n");
  EXPECT_EQ(Words(*mols[0])[1], int(QvChem::QvResidueKey(9, 1, 0)));
}

// A range takes the residues between its ends in the residue order, whether the file numbers
// its chain upwards or not: insertion codes between two numbers, numbers out of order, a
// numbering that starts again, a range whose ends are given backwards.
TEST(PDBReaderTest, HelixRangesFollowTheResidueOrder) {
  struct Residue {
    int number;
    char insertCode;
  };
  struct Case {
    std::vector<Residue> residues;  // in file order, one atom each
    Residue first, last;            // of the HELIX record
    std::vector<bool> marked;
    const char* why;
  };
  // Residues compare by number and then by insertion code, with blank before A: the range 2A to 3
  // takes 2A, 2B and 3 but not 2. Place in the file does not count, so 10 stays out of 2 to 4
  // although it stands between them, and a numbering that starts again is marked in both runs. The
  // ends need not exist, as 1 to 9 takes 5, 6 and 7. An end that comes before its start takes
  // nothing.
  const Case cases[] = {
      {{{1, ' '}, {2, ' '}, {3, ' '}, {4, ' '}, {5, ' '}}, {2, ' '}, {4, ' '},
       {false, true, true, true, false}, "numbered upwards"},
      {{{1, ' '}, {2, ' '}, {2, 'A'}, {2, 'B'}, {3, ' '}, {4, ' '}}, {2, 'A'}, {3, ' '},
       {false, false, true, true, true, false}, "insertion codes"},
      {{{1, ' '}, {2, ' '}, {3, ' '}, {10, ' '}, {4, ' '}, {5, ' '}}, {2, ' '}, {4, ' '},
       {false, true, true, false, true, false}, "a number out of order"},
      {{{1, ' '}, {2, ' '}, {3, ' '}, {1, ' '}, {2, ' '}}, {1, ' '}, {2, ' '},
       {true, true, false, true, true}, "the numbering starts again"},
      {{{1, ' '}, {2, ' '}, {3, ' '}, {4, ' '}}, {3, ' '}, {2, ' '},
       {false, false, false, false}, "the ends backwards"},
      {{{5, ' '}, {6, ' '}, {7, ' '}}, {1, ' '}, {9, ' '}, {true, true, true}, "the ends outside"},
  };
  const int helix = int(QvChem::QvResidueKey(10, 1, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string helixLine = Helix("ALA", c.first.number, "ALA", c.last.number, 1);
    // Index 25 and 37 are the blanks that Helix leaves after the two residue numbers; index 26 of
    // the atom line below is the matching column there. Writing single characters keeps the
    // record's length and its other columns as they are.
    helixLine[25] = c.first.insertCode;
    helixLine[37] = c.last.insertCode;
    std::string atoms;
    int serial = 0;
    for (const Residue& r : c.residues) {
      ++serial;
      std::string line = Atom(serial, " CA ", "ALA", 'A', r.number, 3.8 * serial, 0, 0);
      line[26] = r.insertCode;
      atoms += line;
    }
    // The record before the atoms, as files have it, or after them.
    for (const std::string& text : {helixLine + atoms, atoms + helixLine}) {
      auto mols = ReadAll(text);
      ASSERT_EQ(mols.size(), 1u);
      std::vector<bool> marked;
      // A residue counts as marked when its word equals the whole expected key, so a wrong kind
      // shows up as unmarked.
      for (int word : Words(*mols[0])) marked.push_back(word == helix);
      EXPECT_EQ(marked, c.marked);
    }
  }
  // Two models read as one molecule: the range marks the model being read, the last one.
  const std::string atoms =
      Atom(1, " CA ", "ALA", 'A', 1, 0, 0, 0) + Atom(2, " CA ", "ALA", 'A', 2, 3.8, 0, 0);
  const std::string models =
      "MODEL        1\n" + atoms + "ENDMDL\nMODEL        2\n" + atoms + "ENDMDL\n";
  const std::string range = Helix("ALA", 2, "ALA", 2, 1);
  for (const std::string& text : {range + models, models + range}) {
    // With the Headers flavour alone ENDMDL does not end the molecule, so the four atoms come back
    // as one molecule. Residue 2 is there twice, at index 1 from model 1 and index 3 from model 2,
    // and the range marks the second, whether the HELIX record stands before the models or after
    // them.
    auto mols = ReadAll(text, QvChem::QvPDBReadFlavor::Headers);
    ASSERT_EQ(mols.size(), 1u);
    EXPECT_EQ(Words(*mols[0]), (std::vector<int>{0, 0, 0, helix}));
  }
}

TEST(PDBReaderTest, HelixClassesGiveTheirKinds) {
  struct Case {
    int helixClass;
    unsigned kind;
    const char* why;
  };
  // Left-handed classes have the kind of their right-handed form plus 128: class 6 gives 10 + 128
  // = 138, and 7 and 8 give 8 + 128 = 136. Kind 8 also serves classes 9 and 10 and numbers outside
  // 1 to 10, so an unexpected class still marks its range.
  const Case cases[] = {
      {1, 10, "right-handed alpha"},  {2, 8, "right-handed omega"},
      {3, 12, "right-handed pi"},     {4, 8, "right-handed gamma"},
      {5, 9, "right-handed 3-10"},    {6, 138, "left-handed alpha"},
      {7, 136, "left-handed omega"},  {8, 136, "left-handed gamma"},
      {9, 8, "2-7 ribbon"},           {10, 8, "polyproline"},
      {0, 8, "a blank class"},        {-1, 8, "below the classes"},
      {99, 8, "above the classes"},
  };
  std::string atoms;
  for (int i = 1; i <= 3; ++i) atoms += Atom(i, " CA ", "ALA", 'A', i, 3.8 * i, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto mols = ReadAll(Helix("ALA", 2, "ALA", 3, c.helixClass) + atoms);
    const int helix = int(QvChem::QvResidueKey(c.kind, 1, 0));
    EXPECT_EQ(Words(*mols[0]), (std::vector<int>{0, helix, helix}));
  }
}

TEST(PDBReaderTest, LinkRecords) {
  const std::string atoms = Atom(1, " SG ", "CYS", 'A', 10, 0, 0, 0) +
                            Atom(2, " SG ", "CYS", 'A', 20, 2.04, 0, 0) +
                            Atom(3, " OG ", "SER", 'A', 30, 9, 0, 0) +
                            Atom(4, " CB ", "ALA", 'A', 40, 10.4, 0, 0);
  // The first record joins two cysteine sulphurs 2.04 apart and makes the one expected bond. The
  // second pair is 1.4 apart, but a link between a serine oxygen and an alanine carbon is refused
  // as one between standard amino acids. The third has letters where the residue number belongs,
  // and the fourth is cut one digit short in its second residue number.
  const std::string links =
      "LINK         SG  CYS A  10                 SG  CYS A  20     1555   1555  2.04\n"
      "LINK         OG  SER A  30                 CB  ALA A  40     1555   1555  1.40\n"
      "LINK         SG  CYS A  XX                 SG  CYS A  20     1555   1555  2.04\n"
      "LINK         SG  CYS A  10                 SG  CYS A  2\n";
  std::unique_ptr<QvChem::QvGraphMolecule> mol;
  // The capture is asked for at Debug level, unlike in the other tests, which use the helper's
  // default. The molecule is moved out of the lambda because the bonds are checked after the
  // capture has ended.
  const std::string text = QvStructureTest::Messages(
      [&] { mol = std::move(ReadAll(links + atoms).at(0)); }, QvSystem::QvErrorLevel::Debug);
  EXPECT_EQ(BondSet(*mol), (Bonds{{0, 1}}));
  EXPECT_TRUE(QvStructureTest::Contains(text, "Incorrect LINK record bond between two standard amino acids"));
  EXPECT_TRUE(QvStructureTest::Contains(text, "Invalid residue number read from LINK record: "));
  EXPECT_TRUE(QvStructureTest::Contains(text, "  Skipping invalid LINK record:        SG  CYS A  XX"));
  EXPECT_FALSE(QvStructureTest::Contains(text, "SG  CYS A  2\n"));  // the short line: no message
}

TEST(PDBReaderTest, NonFiniteCoordinatesRefuseTheirModel) {
  // Each text replaces columns 31-54 of the second atom of model 1; model 2 reads as usual.
  struct Case {
    const char* coordinates;
    const char* why;
  };
  const Case cases[] = {
      {"     nan   1.000   2.000", "nan x"},
      {"   1.000     inf   2.000", "inf y"},
      {"   1.000   2.000    -inf", "-inf z"},
      {"   1.000   2.000     NaN", "any case"},
      {"   1e999   1.000   2.000", "an exponent beyond float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string bad = Atom(2, " CA ", "GLY", 'A', 1, 0, 0, 0);
    // Index 30 and length 24 cover x, y and z at eight columns each. A replacement string has to
    // be exactly 24 characters long, or the occupancy and the fields after it would shift.
    bad.replace(30, 24, c.coordinates);
    const std::string text = "MODEL        1\n" + Atom(1, " N  ", "GLY", 'A', 1, 0, 0, 0) + bad +
                             "CONECT    1    2\nENDMDL\nMODEL        2\n" +
                             Atom(1, " N  ", "GLY", 'A', 1, 0, 0, 0) +
                             Atom(2, " CA ", "GLY", 'A', 1, 1.45, 0, 0) + "ENDMDL\nEND\n";
    QvChem::qvmolistream in;
    in.SetFormat(QvChem::QvFormat::PDB);
    ASSERT_TRUE(in.openstring(text));
    QvChem::QvGraphMolecule mol;
    bool ok = false;
    const std::string messages =
        QvStructureTest::Messages([&] { ok = QvChem::QvReadMolecule(in, mol); });
    EXPECT_TRUE(QvStructureTest::Contains(
        messages, "Non-finite coordinate of atom 2 in PDB record \"\"; record refused"));
    // The refused model is skipped with the stream's report; the next one is returned.
    ASSERT_TRUE(ok);
    // The CONECT record of the refused model must be passed over with it and not be counted as a
    // second error, or its bond would end up in model 2.
    EXPECT_EQ(in.GetErrorCount(), 1u);
    EXPECT_EQ(QvChem::QvAtomGetResidue(*AtomList(mol)[0]).GetModelNumber(), 2);
    EXPECT_EQ(mol.NumAtoms(), 2u);
    // The reader alone refuses the model, then reads the next.
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
    QvPlatform::qvisstream direct;
    direct.openstring(text);
    QvChem::QvGraphMolecule first, second;
    // False means a refused model here, not the end of the input. The stream is left after model
    // 1, so the next call reads model 2. A loop that stops at the first false would miss it, while
    // QvReadMolecule above goes on to it by itself.
    EXPECT_FALSE(QvChem::QvReadPDBFile(direct, first, 0x16));
    EXPECT_TRUE(QvChem::QvReadPDBFile(direct, second, 0x16));
    EXPECT_EQ(second.NumAtoms(), 2u);
  }
}

TEST(PDBReaderTest, MoleculeStreamsReadPDBWithConnectivity) {
  // There is no CONECT record, so a bond has to come from the distances. N to CA and CA to O are
  // both 1.45 apart, yet the second pair joins glycine to a water, and the first pair alone is
  // bonded.
  const std::string text = Atom(1, " N  ", "GLY", 'A', 1, 0, 0, 0) +
                           Atom(2, " CA ", "GLY", 'A', 1, 1.45, 0, 0) +
                           Atom(3, " O  ", "HOH", 'A', 2, 2.9, 0, 0, "HETATM") + "END\n";
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::PDB);
  ASSERT_TRUE(in.openstring(text));
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvReadMolecule(in, mol));
  EXPECT_EQ(mol.NumAtoms(), 3u);
  EXPECT_EQ(BondSet(mol), (Bonds{{0, 1}}));
}

// Text of another kind given the PDB or CIF format (an SD file, random bytes named .pdb or
// .cif) is one failed record with a message; structure text without atoms stays quiet.
TEST(PDBReaderTest, TextThatIsNotStructureTextIsCountedOnce) {
  // The seed is fixed and the C++ standard defines the sequence of mt19937, so these 3000 bytes
  // are the same on each run and platform.
  std::mt19937 random(118);
  std::string bytes(3000, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  // The data line TERT-BUTYL 7 begins with the letters of a TER record. The text must still count
  // as holding no PDB record, so comparing three letters alone would not do.
  const std::string sd =
      "ethanol\n  sketch\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    2.0000    1.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\n  2  3  1  0\nM  END\n> <id>\nTERT-BUTYL 7\n\n$$$$\n";
  using QvChem::QvFormat::CIF;
  using QvChem::QvFormat::PDB;
  struct Case {
    const char* what;
    unsigned format;
    std::string text;
    unsigned errors;
    const char* message;  // in the warnings, when errors is not 0
  };
  // Errors are counted per failed record, not per call: the two CIF blocks without a cell give 2
  // from a single QvReadMolecule call, which passes over both before it returns false. Texts that
  // are not of their format at all give 1, whatever their length.
  const Case cases[] = {
      {"random bytes as PDB", PDB, bytes, 1,
       "The PDB input holds no PDB record (ATOM, HETATM, HEADER, REMARK, ...): it is not PDB "
       "text."},
      {"SD text as PDB", PDB, sd, 1, "it is not PDB text."},
      {"random bytes as CIF", CIF, bytes, 1,
       "The CIF input holds no CIF data block (a line beginning \"data_\"): it is not CIF text."},
      {"SD text as CIF", CIF, sd, 1, "it is not CIF text."},
      {"PDB records without atoms", PDB, "HEADER    LYASE\nREMARK   1\nEND\n", 0, nullptr},
      {"blank lines as PDB", PDB, "\n  \n\n", 0, nullptr},
      {"comments before no block", CIF, "# generated\n\n#\n", 0, nullptr},
      {"atom sites without a cell", CIF,
       "data_a\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
       "_atom_site_fract_y\n_atom_site_fract_z\nC1 C 0.1 0.2 0.3\n"
       "data_b\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
       "_atom_site_fract_y\n_atom_site_fract_z\nO1 O 0.1 0.2 0.3\n",
       2, "CIF block b has no unit cell (the six _cell_length and _cell_angle items); skipped"},
      {"a block of another kind", CIF, "data_global\n_journal_year 2024\n", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QvChem::qvmolistream in;
    in.SetFormat(c.format);
    ASSERT_TRUE(in.openstring(c.text));
    QvChem::QvGraphMolecule mol;
    bool read = true;
    const std::string messages =
        QvStructureTest::Messages([&] { read = QvChem::QvReadMolecule(in, mol); });
    EXPECT_FALSE(read);
    EXPECT_EQ(in.GetErrorCount(), c.errors);
    // The cases with no errors carry a null message, which must not reach Contains.
    if (c.message != nullptr) {
      EXPECT_TRUE(QvStructureTest::Contains(messages, c.message)) << messages;
    }
    // Once each: the end of the input adds nothing.
    EXPECT_FALSE(QvChem::QvReadMolecule(in, mol));
    EXPECT_EQ(in.GetErrorCount(), c.errors);
  }
}

// The same atom whatever the line around it: line ends, tabs, dropped control bytes, a line
// longer than the 80 columns read, the last line without a line end.
TEST(PDBReaderTest, LineFormsGiveTheSameAtom) {
  // This line is both the first atom of each text below and the pattern for the changed forms. It
  // is 78 columns long with the element in the last two.
  const std::string plain = Atom(7, " CA ", "ALA", 'B', 42, 1.5, -2.25, 3.125, "ATOM  ", ' ', " C");
  const std::string line = plain.substr(0, plain.size() - 1);
  struct Case {
    std::string text;
    const char* why;
  };
  std::string withNul = line;
  // The inserted byte moves what follows it one place to the right. The chain at index 21 and the
  // fields after it come out as expected only if the byte is dropped before the columns are
  // counted.
  withNul.insert(20, 1, '\0');
  std::string withLateNul = line;
  withLateNul.insert(line.size() - 3, 1, '\x01');  // in the line's last 16 bytes
  std::string withTab = line;
  // The first eight characters are ATOM and four blanks. ATOM and a tab are five bytes, but the
  // tab fills columns 5 to 8, so the serial's digit is back in column 11 and the fields after it
  // line up.
  withTab.replace(0, 8, "ATOM\t");  // the tab reaches column 9
  const std::string columns80 = line + std::string(80 - line.size(), ' ');
  std::string nulIn80 = columns80;
  // A zero byte goes in and a blank is taken from the end, so the line is 80 bytes long as stored
  // but 79 columns wide once that byte is dropped.
  nulIn80.insert(20, 1, '\0');
  nulIn80.pop_back();  // 80 bytes, one of them dropped
  std::string controlLast = columns80;
  controlLast.back() = '\x01';
  const Case cases[] = {
      {columns80 + "\n", "the format's 80 columns"},
      {columns80 + "\r\n", "80 columns and CRLF"},
      {nulIn80 + "\n", "80 bytes, a zero byte among them"},
      {controlLast + "\n", "80 bytes, a control byte the last"},
      {line + "\r\n", "CRLF"},
      {line + "\r", "CR alone"},
      {line, "no line end"},
      {withNul + "\n", "a zero byte is dropped"},
      {withLateNul + "\n", "a control byte near the end is dropped"},
      {"REMARK   1 NOTE\r" + line + "\n", "a CR before the line feed ends a line"},
      {withTab + "\n", "a tab expands to the next multiple of eight"},
      {line + std::string(40, 'X') + "\n", "columns after 80 are not seen"},
      {"REMARK\t1\n" + line + "\n", "after a line with a tab"},
      {std::string("\n\n") + line, "after empty lines"},
  };
  // Describes the last atom, the one that comes from the changed text, and joins its fields into
  // one string so that a failure shows them side by side.
  const auto describe = [](const QvChem::QvMolBase& mol) {
    const QvChem::QvAtomBase* atom = AtomList(mol).back();
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
    float x, y, z;
    mol.GetCoords(atom, x, y, z);
    return std::string(atom->GetName()) + "|" + residue.GetName() + "|" + residue.GetChainID() +
           "|" + std::to_string(residue.GetResidueNumber()) + "|" +
           std::to_string(residue.GetSerialNumber()) + "|" + std::to_string(atom->GetAtomicNum()) +
           "|" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "|" +
           std::to_string(residue.GetBFactor());
  };
  const std::string expected = describe(*ReadAll(plain).at(0));
  // Pins the reference itself. Without this the comparisons below could pass with both lines read
  // wrong in the same way.
  EXPECT_EQ(expected, " CA |ALA|B|42|7|6|1.500000,-2.250000,3.125000|15.500000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto mols = ReadAll(plain + c.text);
    ASSERT_EQ(mols.size(), 1u);
    // Two atoms in one molecule show that the changed line was not lost and did not end the
    // molecule. Without the check, describe would look at the unchanged first atom and pass.
    ASSERT_EQ(mols[0]->NumAtoms(), 2u);
    EXPECT_EQ(describe(*mols[0]), expected);
  }
}

// An ATOM line cut at every length, with a line feed or CRLF and more lines after it (read in
// place from the stream's buffer) or alone at the end (read through getline): the same atom.
TEST(PDBReaderTest, LinesOfEveryLengthReadAlikeWhereverTheyEnd) {
  // The line is brought to 80 columns with the charge 1- in columns 79 and 80, so losing the last
  // column changes the result. The charge shows up because the read below asks for FormalCharges.
  std::string full = Atom(7, " CA ", "ALA", 'B', 42, 1.5, -2.25, 3.125, "ATOM  ", ' ', " C");
  full.pop_back();
  full.resize(80, ' ');
  full.replace(78, 2, "1-");  // the last column counts
  const std::string filler = "REMARK" + std::string(74, ' ') + "\n";
  // The two ways of giving no atom have results of their own: no molecule at all, or a molecule
  // with zero atoms. The forms of a cut line must therefore agree on how it fails as well as on
  // what it holds.
  const auto describe = [](const std::string& text) {
    auto mols = ReadAll(text, 0x16 | QvChem::QvPDBReadFlavor::FormalCharges);
    if (mols.empty()) return std::string("none");
    if (mols[0]->NumAtoms() == 0) return std::string("skipped");  // too short to be kept
    const QvChem::QvAtomBase* atom = AtomList(*mols[0]).at(0);
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
    float x, y, z;
    mols[0]->GetCoords(atom, x, y, z);
    return std::to_string(mols[0]->NumAtoms()) + "|" + atom->GetName() + "|" + residue.GetName() +
           "|" + std::to_string(residue.GetResidueNumber()) + "|" + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(z) + "|" + std::to_string(residue.GetOccupancy()) +
           "|" + std::to_string(residue.GetBFactor()) + "|" + std::to_string(atom->GetAtomicNum()) +
           "|" + std::to_string(atom->GetFormalCharge());
  };
  for (std::size_t length = 1; length <= full.size(); ++length) {
    const std::string line = full.substr(0, length);
    SCOPED_TRACE(line);
    const std::string atEnd = describe(filler + line);
    // The two REMARK lines put 2 x 81 = 162 bytes after the line, more than one full record, so it
    // does not lie near the end of the input. In atEnd the same bytes are the last ones of the
    // text.
    EXPECT_EQ(describe(line + "\n" + filler + filler), atEnd);
    EXPECT_EQ(describe(line + "\r\n" + filler + filler), atEnd);
  }
  EXPECT_EQ(describe(full), "1| CA |ALA|42|1.500000,-2.250000,3.125000|1.000000|15.500000|6|-1");
}

// The graph molecule's atoms are made in one call each, those of other classes through the
// molecule's interface: both give the same atoms, fields and data entries (in the same
// order), under every flavour that moves a field elsewhere.
TEST(PDBReaderTest, MoleculeClassesAndFlavoursGiveTheSameAtoms) {
  // This oxygen has the charge 1- in columns 79 and 80, where Atom writes nothing. The text around
  // it adds a plain atom, one at location B, a deuterium whose isotope must agree, and a line that
  // ends at column 54, with no occupancy, B factor or element.
  std::string charged = Atom(4, " O1 ", "LIG", 'C', 9, -7.5, 2, 0.125, "HETATM", ' ', " O");
  charged.pop_back();
  charged.resize(80, ' ');
  charged.replace(78, 2, "1-");
  const std::string text = Atom(1, " N  ", "GLY", 'A', 1, 1, 2, 3) +
                           Atom(2, " CA ", "GLY", 'A', 1, 1.5, 2.5, 3.5, "ATOM  ", 'B') +
                           Atom(3, " D1 ", "LIG", 'B', 2, 4, 5, 6, "HETATM", ' ', " D") +
                           charged + "\n" + Atom(5, " C  ", "ALA", 'A', 3, 1, 2, 3).substr(0, 54) + "\n";
  // Writes out the atoms with their fields and the tags of their data entries in iterator order.
  // Equal strings therefore mean equal values at the printed precision and entries added in the
  // same order.
  const auto describe = [](const QvChem::QvMolBase& mol) {
    std::string out;
    for (const QvChem::QvAtomBase* atom : AtomList(mol)) {
      const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
      float x, y, z;
      mol.GetCoords(atom, x, y, z);
      out += std::to_string(atom->GetIdx()) + "|" + atom->GetName() + "|" +
             std::to_string(atom->GetAtomicNum()) + "," + std::to_string(atom->GetIsotope()) +
             "," + std::to_string(atom->GetFormalCharge()) + "," +
             std::to_string(atom->GetPartialCharge()) + "," + std::to_string(atom->GetRadius()) +
             "|" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "|" +
             QvChem::QvResidueToString(residue, ",") + "," +
             std::to_string(residue.GetSerialNumber()) + "," +
             std::to_string(residue.GetOccupancy()) + "," + std::to_string(residue.GetBFactor()) +
             "," + std::to_string(residue.IsHetAtom()) + "|";
      std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> entries(atom->GetDataIter());
      for (; entries && entries->IsValid(); entries->Next())
        out += std::to_string(entries->Target()->GetTag()) + ",";
      out += "\n";
    }
    return out;
  };
  using Flavor = unsigned;
  const Flavor flavours[] = {
      0x16,
      0x16 | QvChem::QvPDBReadFlavor::BFactorToCharge,
      0x16 | QvChem::QvPDBReadFlavor::OccupancyToRadius,
      0x16 | QvChem::QvPDBReadFlavor::FormalCharges,
      0x16 | QvChem::QvPDBReadFlavor::AllAtoms | QvChem::QvPDBReadFlavor::BFactorToCharge |
          QvChem::QvPDBReadFlavor::OccupancyToRadius | QvChem::QvPDBReadFlavor::FormalCharges,
  };
  for (const Flavor flavour : flavours) {
    SCOPED_TRACE(flavour);
    const auto graphs = ReadAll(text, flavour);
    ASSERT_EQ(graphs.size(), 1u);
    QvPlatform::qvisstream in;
    in.openstring(text);
    QvChem::QvMCMol<float> multi;
    ASSERT_TRUE(QvChem::QvReadPDBFile(in, multi, flavour));
    EXPECT_EQ(describe(*graphs[0]), describe(multi));
    const auto atoms = AtomList(*graphs[0]);
    // The atom at location B comes through when AllAtoms is set, hence 5 atoms or 4. The charged
    // oxygen is next to last in both cases, so it is found by counting from the end.
    ASSERT_EQ(atoms.size(), flavour & QvChem::QvPDBReadFlavor::AllAtoms ? 5u : 4u);
    const QvChem::QvAtomBase& oxygen = *atoms.at(atoms.size() - 2);
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(oxygen);
    const bool toCharge = flavour & QvChem::QvPDBReadFlavor::BFactorToCharge;
    const bool toRadius = flavour & QvChem::QvPDBReadFlavor::OccupancyToRadius;
    // Moving the B factor takes it out of the residue: the partial charge becomes 15.5 and the
    // residue shows the default 20. Moving the occupancy sets the radius to 1.0, while the residue
    // shows 1.0 either way because the default equals the value on the line.
    EXPECT_FLOAT_EQ(residue.GetBFactor(), toCharge ? 20.0f : 15.5f);
    EXPECT_FLOAT_EQ(float(oxygen.GetPartialCharge()), toCharge ? 15.5f : 0.0f);
    EXPECT_FLOAT_EQ(residue.GetOccupancy(), 1.0f);
    EXPECT_DOUBLE_EQ(oxygen.GetRadius(), toRadius ? 1.0 : 0.0);
    EXPECT_EQ(oxygen.GetFormalCharge(), flavour & QvChem::QvPDBReadFlavor::FormalCharges ? -1 : 0);
    // The short last line reads as the old one did: no occupancy or B factor columns.
    const QvChem::QvResidue& last = QvChem::QvAtomGetResidue(*atoms.back());
    EXPECT_FLOAT_EQ(last.GetOccupancy(), 1.0f);
    EXPECT_FLOAT_EQ(last.GetBFactor(), 20.0f);
  }
}

// Coordinates in every layout the fixed-point fast path might take for its own, against
// strtod of the same eight columns.
TEST(PDBReaderTest, CoordinateFieldsAgreeWithStrtod) {
  // The reference follows strtod, which stops at the first character that cannot continue the
  // number: "  1 .500" is 1, "   1.2.3" is 1.2, and "  - 1.50" holds no number and gives 0. The
  // field with \xff\xfe is written in two pieces because a hex escape takes in the hex digits that
  // follow it, so \xfe1 would be read as one escape.
  const char* const fields[] = {
      "   1.500",
      "  -1.500",
      "-123.456",
      "9999.999",
      "   0.000",
      "  -0.000",
      "   -.500",
      "    .500",
      "  +1.250",
      " 1.5    ",
      "  1.5000",
      "    1.50",
      "   1.5e2",
      "  1 .500",
      "  - 1.50",
      "  --1.50",
      "    -1.5",
      "12345678",
      "  0x1.8p",
      "   1.2.3",
      "        ",
      "   12.34",
      "1234.567",
      " -99.999",
      "  +.001 ",
      "\xff\xfe"
      "1.500",
      "     123",  // the point's column blank: not a fraction
      "    -123",
      "   1 234",
  };
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    std::string line = Atom(1, " CA ", "ALA", 'A', 1, 0, 0, 0);
    line.replace(30, 8, field);
    line.replace(38, 8, field);
    auto mols = ReadAll(line);
    if (mols.empty()) continue;  // a field strtod reads as not finite refuses the molecule
    float x, y, z;
    mols[0]->GetCoords(AtomList(*mols[0]).at(0), x, y, z);
    const float expected = static_cast<float>(std::strtod(std::string(field).c_str(), nullptr));
    // Bit patterns are compared because == treats 0.0 and -0.0 as equal; the field "  -0.000" has
    // to keep its sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(expected));
    EXPECT_EQ(std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(expected));
  }
}

// Coordinates read two at a time: x and y of different layouts, every pairing of a fixed-point
// field with one that is not, against strtod of each field.
TEST(PDBReaderTest, CoordinatePairsAgreeWithStrtod) {
  const char* const fields[] = {"   1.500", "  -0.000", "-123.456", "    .500", "  +1.250",
                                " 1.5    ", "  1.5000", "  - 1.50", "   1.5e2", "        ",
                                "1234.567", "   -.001"};
  const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
  for (const char* first : fields) {
    // Twelve layouts give 12 x 12 = 144 ordered pairs, so a layout is tried both as x and as y
    // beside each of the others and itself. z repeats the first field, which shows whether reading
    // x and y together disturbs the field after them.
    for (const char* second : fields) {
      SCOPED_TRACE(std::string(first) + "|" + second);
      std::string line = Atom(1, " CA ", "ALA", 'A', 1, 0, 0, 0);
      line.replace(30, 8, first);
      line.replace(38, 8, second);
      line.replace(46, 8, first);
      auto mols = ReadAll(line);
      ASSERT_EQ(mols.size(), 1u);
      float x, y, z;
      mols[0]->GetCoords(AtomList(*mols[0]).at(0), x, y, z);
      const float expectedFirst = static_cast<float>(std::strtod(first, nullptr));
      const float expectedSecond = static_cast<float>(std::strtod(second, nullptr));
      EXPECT_EQ(bits(x), bits(expectedFirst));
      EXPECT_EQ(bits(y), bits(expectedSecond));
      EXPECT_EQ(bits(z), bits(expectedFirst));
    }
  }
}

// Occupancy (columns 55-60) and B factor (61-66, read with column 67) of every layout, and
// with column 67 blank or not, against strtod of the columns the record gives them.
TEST(PDBReaderTest, OccupancyAndBFactorAgreeWithStrtod) {
  const char* const fields[] = {"  1.00", "  0.50", " 99.99", "-12.34", "  -.25", "   .75",
                                " +1.00", "  1.0 ", " 1.000", "  1e-1", "      ", "999.99",
                                "  0.00", " -0.00", "  1 .0", "    10", "   -10"};
  const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
  for (const char* occupancy : fields) {
    for (const char* bFactor : fields) {
      // The B factor is read from seven columns, so a digit in column 67 belongs to it: "  1.00"
      // with 7 after it is 1.007, while "  1.0 " with 7 stays 1.0 because the blank ends the
      // number. The occupancy ends at column 60 and must not run on into a B factor such as
      // 999.99, which leaves no blank between them.
      for (const char after : {' ', '7'}) {
        SCOPED_TRACE(std::string(occupancy) + "|" + bFactor + "|" + after);
        std::string line = Atom(1, " CA ", "ALA", 'A', 1, 1, 2, 3);
        line.replace(54, 6, occupancy);
        line.replace(60, 6, bFactor);
        line[66] = after;
        auto mols = ReadAll(line);
        ASSERT_EQ(mols.size(), 1u);
        const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*AtomList(*mols[0]).at(0));
        const std::string bColumns = std::string(bFactor) + after;
        EXPECT_EQ(bits(residue.GetOccupancy()),
                  bits(static_cast<float>(std::strtod(occupancy, nullptr))));
        EXPECT_EQ(bits(residue.GetBFactor()),
                  bits(static_cast<float>(std::strtod(bColumns.c_str(), nullptr))));
      }
    }
  }
}

// The five numbers of atom lines in the writers' form with up to three bytes changed at
// random (a sign, a point, a blank, a digit), lines of 78 and 80 columns, column 67 blank or
// not: each field reads as strtod reads its columns, whether the line's numbers are read
// together or one by one.
TEST(PDBReaderTest, DisturbedNumberFieldsAgreeWithStrtod) {
  // The generator's sequence is the same everywhere, but the standard leaves open how
  // uniform_real_distribution computes its values and in which order the snprintf arguments below
  // are evaluated. The lines can therefore differ between compilers and libraries, so the checks
  // print the line that failed.
  std::mt19937 random(20240607);
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  // There are no letters here, so a changed field cannot spell nan, inf or an exponent. That
  // matters because one non-finite coordinate would refuse the single molecule that holds the
  // 20,000 atoms.
  const std::string alphabet = " -+.0123456789";
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    std::string line = Atom(i % 99999 + 1, " CA ", "ALA", 'A', 1, 0, 0, 0, "ATOM  ", ' ', " C");
    line.pop_back();
    char numbers[48];
    // The ranges are as wide as the fields allow: -999.999 and 9999.999 take eight characters,
    // -99.99 and 999.99 take six. The text is thus 3 x 8 + 2 x 6 = 36 characters, the length
    // replaced at index 30.
    std::snprintf(numbers, sizeof numbers, "%8.3f%8.3f%8.3f%6.2f%6.2f", uniform(-999.999, 9999.999),
                  uniform(-999.999, 9999.999), uniform(-999.999, 9999.999), uniform(-99.99, 999.99),
                  uniform(-99.99, 999.99));
    line.replace(30, 36, numbers);
    // Half the changes fall on a point's column.
    constexpr std::size_t kPoints[] = {34, 42, 50, 57, 63};
    // A line gets 0 to 3 changes. The free ones fall on index 30 to 66, and 66 is column 67, which
    // the B factor takes in. The points lie four places into the coordinates, 30 + 4 = 34, and
    // three into the last two fields, 54 + 3 = 57.
    for (int changes = int(random() % 4); changes > 0; --changes) {
      const std::size_t at = random() % 2 ? 30 + random() % 37 : kPoints[random() % 5];
      line[at] = alphabet[random() % alphabet.size()];
    }
    if (random() % 2 == 0) line += "  ";
    lines.push_back(line);
    text += line + "\n";
  }
  const auto mols = ReadAll(text);
  ASSERT_EQ(mols.size(), 1u);
  const auto atoms = AtomList(*mols[0]);
  ASSERT_EQ(atoms.size(), lines.size());
  // Columns count from 1 here, as in the PDB format, hence the column - 1. The result is the bit
  // pattern, so the checks tell -0.0 from 0.0.
  const auto real = [](const std::string& line, std::size_t column, std::size_t width) {
    return std::bit_cast<uint32_t>(
        static_cast<float>(std::strtod(line.substr(column - 1, width).c_str(), nullptr)));
  };
  const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    float x, y, z;
    mols[0]->GetCoords(atoms[i], x, y, z);
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atoms[i]);
    ASSERT_EQ(bits(x), real(line, 31, 8)) << line;
    ASSERT_EQ(bits(y), real(line, 39, 8)) << line;
    ASSERT_EQ(bits(z), real(line, 47, 8)) << line;
    ASSERT_EQ(bits(residue.GetOccupancy()), real(line, 55, 6)) << line;
    ASSERT_EQ(bits(residue.GetBFactor()), real(line, 61, 7)) << line;
  }
}

// Serials as the next one expected and as anything else, the residue columns of the atom
// before after a TER or a MODEL, and short lines kept with every atom: each atom has the
// serial, fragment and model its own lines give it.
TEST(PDBReaderTest, SerialsAndResiduesFollowTheirLines) {
  // The numbers mix steps of one, some of which gain a digit (9 to 10, 99 to 100, 9999 to 10000),
  // with jumps, repeats and steps back. A shortcut for the expected next serial must give way
  // whenever the columns say something else.
  std::vector<std::string> serials;
  for (int serial : {1,    2,     3,     8,     9,     10, 11, 98, 99, 100, 101, 999, 1000,
                     9999, 10000, 10001, 99998, 99999, 1,  1,  5,  4,  6,   0,   1})
    serials.push_back(std::to_string(serial));
  for (const char* odd :
       {"  -5", "   -4", "     ", "*****", "5    ", "  010", " 11", "1a", "+12", "   13"})
    serials.push_back(odd);
  std::string text;
  for (const std::string& serial : serials) {
    std::string line = Atom(0, " CA ", "ALA", 'A', 1, 1, 2, 3);
    // Shorter serials are filled with blanks on the left to five characters, so the replacement
    // keeps the line's length and the fields after it stay in place.
    line.replace(6, 5, std::string(5 - std::min<std::size_t>(serial.size(), 5), ' ') + serial);
    text += line;
  }
  // The same residue columns in a new fragment and a new model.
  text += "TER\n" + Atom(14, " CB ", "ALA", 'A', 1, 1, 2, 3) + "MODEL        2\n" +
          Atom(15, " CG ", "ALA", 'A', 1, 1, 2, 3);
  // A line whose columns 2-6 would read as the next serial.
  text += "X   16\n" + Atom(16, " N  ", "ALA", 'A', 1, 1, 2, 3);
  const auto mols = ReadAll(text, 0x16 | QvChem::QvPDBReadFlavor::AllAtoms);
  ASSERT_EQ(mols.size(), 1u);
  const auto atoms = AtomList(*mols[0]);
  ASSERT_EQ(atoms.size(), serials.size() + 3);
  // Holds the serial expected of the atom before, which "*****" needs: it follows a blank field
  // that reads as 0, so 1 is expected. The other fields follow atoi, which makes "  010" the
  // decimal 10 and "   1a" 1.
  int previous = 0;
  for (std::size_t i = 0; i < serials.size(); ++i) {
    SCOPED_TRACE(serials[i]);
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atoms[i]);
    const std::string columns =
        std::string(5 - std::min<std::size_t>(serials[i].size(), 5), ' ') + serials[i];
    // "*****" follows the serial before it.
    const int expected = columns == "*****" ? previous + 1 : std::atoi(columns.c_str());
    EXPECT_EQ(residue.GetSerialNumber(), expected);
    previous = expected;
    EXPECT_EQ(residue.GetFragmentNumber(), 1);
  }
  const auto residue = [&atoms](std::size_t i) { return QvChem::QvAtomGetResidue(*atoms[i]); };
  const std::size_t tail = serials.size();
  EXPECT_EQ(residue(tail).GetSerialNumber(), 14);
  EXPECT_EQ(residue(tail).GetFragmentNumber(), 2);
  // This atom comes before the first MODEL record, so its model number is still 0.
  EXPECT_EQ(residue(tail).GetModelNumber(), 0);
  EXPECT_EQ(residue(tail + 1).GetSerialNumber(), 15);
  EXPECT_EQ(residue(tail + 1).GetModelNumber(), 2);
  EXPECT_EQ(residue(tail + 1).GetResidueNumber(), 1);
  EXPECT_EQ(residue(tail + 2).GetSerialNumber(), 16);
}

// Files of more than 99,999 atoms number them past five columns: hybrid-36 ("A0000" follows
// 99999) or "*****". Read through the user's road, with CONECT records in hybrid-36; the
// atoms lie apart so that only the CONECT records bond them.
TEST(PDBReaderTest, SerialsPastFiveDigitsKeepTheirAtomsAndBonds) {
  struct Case {
    const char* columns;
    int serial;
  };
  // In hybrid-36 an upper-case field is its base-36 value less that of A0000, plus 100000: Z is
  // 35, so A000Z is 100035. Lower case goes on where ZZZZZ ends, at 43770016. "*****" is the
  // previous serial plus one, so 87440032 follows zzzzz and 87440033 comes next. "Ab000" mixes the
  // cases, is no hybrid-36 number and reads as 0.
  const Case cases[] = {
      {"99999", 99999},   {"A0000", 100000},  {"A0001", 100001},   {"A000Z", 100035},
      {"ZZZZZ", 43770015}, {"a0000", 43770016}, {"zzzzz", 87440031}, {"*****", 87440032},
      {"*****", 87440033}, {"Ab000", 0},
  };
  std::string text;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string line = Atom(0, " O  ", "HOH", 'A', int(i) + 1, 10.0 * double(i), 0, 0, "HETATM");
    line.replace(6, 5, cases[i].columns);
    text += line;
  }
  // The fields are five columns wide with nothing between them, so they must be split by column
  // and not at blanks. The third record holds ZZZZZ, then "*****", then a0000, and bonds index 4
  // to index 5 across the field in the middle.
  text += "CONECT99999A0000\nCONECTA0001A000Z\nCONECTZZZZZ*****a0000\nCONECT*****zzzzz\nEND\n";
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::PDB);
  ASSERT_TRUE(in.openstring(text));
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvReadMolecule(in, mol));
  EXPECT_EQ(in.GetErrorCount(), 0u);
  const auto atoms = AtomList(mol);
  ASSERT_EQ(atoms.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].columns);
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[i]).GetSerialNumber(), cases[i].serial);
  }
  // "*****" names no atom a CONECT record can find: the field is passed over, the record too
  // when it is the first.
  EXPECT_EQ(BondSet(mol), (Bonds{{0, 1}, {2, 3}, {4, 5}}));
}

// A file cut inside the coordinates of its last atom line is refused, as gemmi refuses it,
// rather than giving an atom at wrong coordinates with default occupancy and B factor.
TEST(PDBReaderTest, AtomLineCutInsideItsCoordinatesIsRefused) {
  const std::string first = Atom(1, " N  ", "GLY", 'A', 1, 0, 0, 0);
  const std::string second = Atom(2, " CA ", "GLY", 'A', 1, 1.458, -12.25, 3.5);
  // The cuts end the line before x (17 and 30), inside x (35), at the end of y (46) and one column
  // short of the end of z (53). A whole atom in front does not save the molecule: the read fails
  // in the same way and counts one error.
  for (std::size_t cut : {std::size_t{17}, std::size_t{30}, std::size_t{35}, std::size_t{46},
                          std::size_t{53}}) {
    SCOPED_TRACE(cut);
    for (const std::string& before : {first, std::string()}) {
      QvChem::qvmolistream in;
      in.SetFormat(QvChem::QvFormat::PDB);
      ASSERT_TRUE(in.openstring(before + second.substr(0, cut)));
      QvChem::QvGraphMolecule mol;
      bool ok = true;
      const std::string messages =
          QvStructureTest::Messages([&] { ok = QvChem::QvReadMolecule(in, mol); });
      EXPECT_FALSE(ok);
      EXPECT_TRUE(QvStructureTest::Contains(
          messages, "PDB atom line ends at column " + std::to_string(cut) +
                        ", before the end of its coordinates (column 54)"))
          << messages;
      EXPECT_EQ(in.GetErrorCount(), 1u);
    }
  }
  // A line that holds its coordinates whole reads, the fields after them left to defaults.
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::PDB);
  // 54 columns is one more than the longest cut refused above and the first length that holds z
  // whole.
  ASSERT_TRUE(in.openstring(first + second.substr(0, 54)));
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvReadMolecule(in, mol));
  EXPECT_EQ(in.GetErrorCount(), 0u);
  ASSERT_EQ(mol.NumAtoms(), 2u);
  float x, y, z;
  mol.GetCoords(AtomList(mol)[1], x, y, z);
  EXPECT_EQ(x, 1.458f);
  EXPECT_EQ(y, -12.25f);
  EXPECT_EQ(z, 3.5f);
  // A cut model among others refuses that model only.
  const std::string models = "MODEL        1\n" + first + second.substr(0, 40) +
                             "\nENDMDL\nMODEL        2\n" + first + second + "ENDMDL\nEND\n";
  QvChem::qvmolistream multi;
  multi.SetFormat(QvChem::QvFormat::PDB);
  ASSERT_TRUE(multi.openstring(models));
  QvChem::QvGraphMolecule next;
  // The second atom of model 1 ends at column 40, inside y, so the read passes on to model 2.
  // ASSERT_TRUE in a lambda returns from the lambda alone; if it fails, the checks below still
  // run.
  QvStructureTest::Messages([&] { ASSERT_TRUE(QvChem::QvReadMolecule(multi, next)); });
  EXPECT_EQ(multi.GetErrorCount(), 1u);
  EXPECT_EQ(next.NumAtoms(), 2u);
  EXPECT_EQ(QvChem::QvAtomGetResidue(*AtomList(next)[0]).GetModelNumber(), 2);
}

// Every number of every ATOM, HETATM and ANISOU line of rdkit-data's PDB files comes out as
// strtod (then float) and strtol read the line's columns: the reader's own parsing must not
// move a coordinate by one bit.
TEST(PDBReaderTest, NumbersMatchTheLibraryParseOnRealFiles) {
  namespace fs = std::filesystem;
  const fs::path dir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data";
  // The files belong to an installed package, so a machine without the directory skips the test. A
  // directory that is there but holds no .pdb file fails at the last check instead.
  if (!fs::exists(dir)) GTEST_SKIP() << "no rdkit-data";
  const auto real = [](const std::string& line, std::size_t column, std::size_t width) {
    return static_cast<float>(std::strtod(line.substr(column - 1, width).c_str(), nullptr));
  };
  const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
  unsigned files = 0, checked = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".pdb") continue;
    ++files;
    std::ifstream text(entry.path());
    std::vector<std::string> atomLines;
    std::map<int, std::vector<int>> anisou;  // the last record of each serial
    for (std::string line; std::getline(text, line);) {
      // The reader looks at 80 columns, so the reference is cut there too. The calls to rfind with
      // position 0 test whether the line begins with the record name.
      if (line.size() > 80) line.resize(80);
      if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) atomLines.push_back(line);
      // Six numbers of seven columns start at index 28, so the last one ends at 28 + 42 = 70, and
      // a shorter line does not hold them whole. The clear lets a later record of a serial replace
      // the earlier one.
      if (line.rfind("ANISOU", 0) == 0 && line.size() >= 70) {
        std::vector<int>& u = anisou[std::atoi(line.substr(6, 5).c_str())];
        u.clear();
        for (int k = 0; k < 6; ++k) u.push_back(std::atoi(line.substr(28 + 7 * k, 7).c_str()));
      }
    }
    QvChem::qvmolistream in;
    ASSERT_TRUE(in.open(entry.path().string())) << entry.path();
    QvChem::QvGraphMolecule mol;
    // AllAtoms keeps atoms that would be skipped, and without the bits that end molecules the file
    // stays in one molecule, so atom i belongs to atomLines[i]. Headers is given as well because
    // ANISOU data are not read without it.
    ASSERT_TRUE(QvChem::QvReadPDBFile(
        in, mol, QvChem::QvPDBReadFlavor::AllAtoms | QvChem::QvPDBReadFlavor::Headers));
    ASSERT_EQ(mol.NumAtoms(), atomLines.size()) << entry.path();
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
    for (std::size_t i = 0; atoms->IsValid(); atoms->Next(), ++i) {
      const QvChem::QvAtomBase* atom = atoms->Target();
      const std::string& line = atomLines[i];
      float x, y, z;
      ASSERT_TRUE(mol.GetCoords(atom, x, y, z));
      const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
      // Lines too short for a field expect the reader's default: 1 below 60 columns and 20 below
      // 66. A line of exactly 66 columns has no column 67, and substr then gives the six there
      // are.
      const float occupancy = line.size() >= 60 ? real(line, 55, 6) : 1.0f;
      const float bFactor = line.size() >= 66 ? real(line, 61, 7) : 20.0f;
      ASSERT_EQ(bits(x), bits(real(line, 31, 8))) << entry.path() << ": " << line;
      ASSERT_EQ(bits(y), bits(real(line, 39, 8))) << entry.path() << ": " << line;
      ASSERT_EQ(bits(z), bits(real(line, 47, 8))) << entry.path() << ": " << line;
      ASSERT_EQ(bits(residue.GetOccupancy()), bits(occupancy)) << entry.path() << ": " << line;
      ASSERT_EQ(bits(residue.GetBFactor()), bits(bFactor)) << entry.path() << ": " << line;
      EXPECT_EQ(residue.GetSerialNumber(), std::atoi(line.substr(6, 5).c_str()));
      int u[6];
      // Atoms without ANISOU data are passed over. Where an atom has them, they must be the
      // numbers of the last record with its serial.
      if (QvChem::QvGetAnisou(atom, u[0], u[1], u[2], u[3], u[4], u[5])) {
        auto found = anisou.find(residue.GetSerialNumber());
        ASSERT_NE(found, anisou.end()) << line;
        EXPECT_EQ(std::vector<int>(u, u + 6), found->second) << line;
      }
      ++checked;
    }
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
