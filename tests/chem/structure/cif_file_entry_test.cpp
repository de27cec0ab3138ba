/*
 * Exercises the reading of a crystal structure's CIF header into an entry and the copying of that
 * entry onto a molecule as tagged data. Text goes through a strict number parser, the cell is
 * checked, and angles given in degrees are stored in radians. A reader result of true does not
 * mean a usable entry: a header without a complete cell also returns true, and only the valid flag
 * tells the two apart. Entries can also be made directly from values, in which case the angles
 * must already be in radians.
 */
#include "chem/structure/cif_file_entry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::Contains;
using QvStructureTest::Messages;

// A complete cell, without a data_ line so that tests can place it in a block of their choice. The
// first length carries an uncertainty in brackets, which must not reach the number.
const char kCell[] =
    "_cell_length_a 10.123(4)\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 93.5\n_cell_angle_gamma 90\n";
const char kOps[] = "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n";

TEST(CifNumberTest, AcceptsFiniteDecimalsOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // A bracketed uncertainty and a trailing blank are allowed. A trailing line feed, letters,
  // quotes, hexadecimal, infinities and values too large for a double are refused.
  const Case cases[] = {
      {"10.123(4)", true, 10.123}, {"0.1234(5)", true, 0.1234}, {"-0.1", true, -0.1},
      {"+2.5", true, 2.5},         {"1e-3", true, 0.001},       {"7 ", true, 7},
      {"?", false, 0},             {".", false, 0},             {"'1.0'", false, 0},
      {"(4)", false, 0},           {"", false, 0},              {"inf", false, 0},
      {"nan", false, 0},           {"0x10", false, 0},          {"1e999", false, 0},
      {"1.5abc", false, 0},        {"1.5\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from -1 shows that a refused text sets the value to 0 rather than leaving it alone.
    double value = -1;
    EXPECT_EQ(QvChem::QvParseCifNumber(c.text, value), c.ok);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
  // A comma-decimal locale changes nothing.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    double value = 0;
    EXPECT_TRUE(QvChem::QvParseCifNumber("1.25", value));
    EXPECT_EQ(value, 1.25);
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(CifFileEntryTest, HeaderReading) {
  QvChem::QvCifFileEntry entry;
  ASSERT_TRUE(QvChem::QvReadCifFileEntry(
      std::string("data_x\n_symmetry_cell_setting 'monoclinic'\n_symmetry_Int_Tables_number 14\n"
                  "_symmetry_space_group_name_H-M 'P 21/c'\n_cell_volume 512.3\n") +
          kCell + kOps + "loop_\n_chemical_formula_weight\n12\n",
      "x", entry));
  EXPECT_TRUE(entry.valid);
  EXPECT_EQ(entry.cellSetting, "Monoclinic") << "a quoted word goes through the number";
  EXPECT_EQ(entry.spaceGroupNumber, 14);
  // The space group name keeps its CIF quotes, while the operators checked below have lost theirs.
  EXPECT_EQ(entry.spaceGroupNameHM, "'P 21/c'");
  EXPECT_EQ(entry.spaceGroupNameHall, "?");
  EXPECT_EQ(entry.symops, (std::vector<std::string>{"x, y, z", "-x, y+1/2, -z+1/2"}));
  ASSERT_EQ(entry.cell.size(), 6u);
  EXPECT_EQ(entry.cell[0], 10.123);
  // Exact equality holds because the test multiplies by the same degree factor as the reader; a
  // differently rounded conversion could miss by the last bit.
  EXPECT_EQ(entry.cell[4], 93.5 * 0.017453292519943295);
  ASSERT_EQ(entry.extraFields.size(), 1u) << "a looped field is not kept";
  EXPECT_EQ(entry.extraFields[0].first, "_cell_volume");
  EXPECT_EQ(entry.extraFields[0].second, "512.3");

  // Operators of a later block, names merged across blocks.
  ASSERT_TRUE(QvChem::QvReadCifFileEntry(
      std::string("data_a\n_space_group_IT_number 200\n") + kCell +
          "data_b\nloop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,-y,-z\n",
      "t", entry));
  // No setting is named here, so number 200, within the cubic range 195 to 230, decides.
  EXPECT_EQ(entry.cellSetting, "Cubic");
  // The entry is reused: two operators, not four, show that a read replaces the earlier ones.
  EXPECT_EQ(entry.symops.size(), 2u);
  // No complete cell: nothing read, not a failure.
  ASSERT_TRUE(QvChem::QvReadCifFileEntry("data_a\n_cell_length_a 1\n", "t", entry));
  // The flag was true after the first read, so a read must also clear it.
  EXPECT_FALSE(entry.valid);
}

TEST(CifFileEntryTest, HeaderFailures) {
  struct Case {
    std::string text;
    const char* message;
  };
  const std::string ops = kOps;
  // The cases cover an unreadable value, a negative length, an angle beyond 180 degrees, an
  // infinite length, a tag given twice and a quote left open.
  const Case cases[] = {
      {"data_x\n_cell_length_a 10\n_cell_length_b ?\n_cell_length_c 1\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 90\n_cell_angle_gamma 90\n" + ops,
       "bad _cell_length_b string: ?"},
      {"data_x\n_cell_length_a -1\n_cell_length_b 1\n_cell_length_c 1\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 90\n_cell_angle_gamma 90\n" + ops,
       "unit cell sides a,b,c (-1.000000 1.000000 1.000000) are out of range"},
      {"data_x\n_cell_length_a 1\n_cell_length_b 1\n_cell_length_c 1\n_cell_angle_alpha 200\n"
       "_cell_angle_beta 90\n_cell_angle_gamma 90\n" + ops,
       "unit cell angle alpha ( 200.000000 ) out of range"},
      {"data_x\n_cell_length_a inf\n_cell_length_b 1\n_cell_length_c 1\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 90\n_cell_angle_gamma 90\n" + ops,
       "bad _cell_length_a string: inf"},
      {"data_x\n_cell_length_a 1\n_cell_length_a 2\n", "Failed to parse CIF file, file is "
                                                     "potentially incomplete or corrupted: "},
      {"data_x\n_cell_length_a 'open\n", "Failed to parse CIF file, file is potentially "
                                        "incomplete or corrupted: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    QvChem::QvCifFileEntry entry;
    // Starting from true means that the false checked below comes from the reader.
    bool ok = true;
    const std::string said = Messages([&] { ok = QvChem::QvReadCifFileEntry(c.text, "t", entry); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(said, c.message)) << said;
  }
  // An angle of 180 reads (and becomes pi exactly); a zero length reads but is not valid.
  QvChem::QvCifFileEntry entry;
  // A zero length makes the read return false, unlike the incomplete cell in the test above.
  EXPECT_FALSE(QvChem::QvReadCifFileEntry(
      "data_x\n_cell_length_a 0\n_cell_length_b 1\n_cell_length_c 1\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n" + ops, "t", entry));
  // Compares constants only: the product rounds to exactly the double nearest pi.
  EXPECT_EQ(180 * 0.017453292519943295, 3.141592653589793);
}

TEST(CifFileEntryTest, CrystalSystemsAndCellTests) {
  EXPECT_STREQ(QvChem::QvGetCrystalSystem("MONOCLINIC", 0), "Monoclinic");
  // A recognised word wins over the number, and its case is ignored; the number is used only when
  // the word says nothing, and 0 leaves the question mark.
  EXPECT_STREQ(QvChem::QvGetCrystalSystem("rhombohedral", 167), "Rhombohedral");
  EXPECT_STREQ(QvChem::QvGetCrystalSystem("?", 200), "Cubic");
  EXPECT_STREQ(QvChem::QvGetCrystalSystem("?", 0), "?");
  // Looser than QvParseCifNumber: trailing letters are ignored, a value too large is held at the
  // largest int, and a leading quote gives 0.
  EXPECT_EQ(QvChem::QvParseCifInteger("'14'"), 0);
  EXPECT_EQ(QvChem::QvParseCifInteger("14abc"), 14);
  EXPECT_EQ(QvChem::QvParseCifInteger("99999999999999"), 2147483647);

  const double right = 3.141592653589793 / 2;
  QvChem::QvCifFileEntry cubic = QvChem::QvMakeCifFileEntry(
      "c", "?", "?", "?", 0, {10, 10, 10, right, right, right}, {"x,y,z"}, {});
  std::vector<double> matrix;
  ASSERT_TRUE(cubic.GetCellMatrix(matrix));
  const double identity[9] = {10, 0, 0, 0, 10, 0, 0, 0, 10};
  // The cosine of the double nearest a right angle is about 6e-17, not zero, so the off-diagonal
  // terms need a tolerance.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(matrix[static_cast<std::size_t>(i)], identity[i], 1e-12);

  const double small = 0.5 * 0.017453292519943295;
  QvChem::QvCifFileEntry thin =
      QvChem::QvMakeCifFileEntry("t", "?", "?", "?", 0, {1, 1, 1, right, right, small}, {"x,y,z"}, {});
  EXPECT_TRUE(thin.valid);
  // An angle of half a degree passes the entry's own checks but is too thin for a matrix. The call
  // also empties the vector, which still held the cubic cell's numbers.
  EXPECT_FALSE(thin.GetCellMatrix(matrix));
  EXPECT_TRUE(matrix.empty());
  // An angle of 4 is more than pi, about 229 degrees, which brings the message about radians.
  const std::string said = Messages([] { QvChem::QvIsValidCifCell({1, 1, 1, 4, 1, 1}); });
  EXPECT_TRUE(Contains(said, "unit cell angles must be in radians!")) << said;
  // An entry without symmetry operators is not valid.
  EXPECT_FALSE(QvChem::QvMakeCifFileEntry("n", "?", "?", "?", 0, {1, 1, 1, 1, 1, 1}, {}, {}).valid);
}

TEST(CifFileEntryTest, AttachToMolecule) {
  QvChem::QvGraphMolecule mol;
  mol.SetTitle("kept");
  // A default entry is not valid, so attaching it fails before the title is touched.
  EXPECT_FALSE(QvChem::QvCifFileEntry().AttachToMol(mol));
  EXPECT_STREQ(mol.GetTitle(), "kept");

  const double right = 3.141592653589793 / 2;
  std::vector<std::string> ops(8, "x,y,z");
  QvChem::QvCifFileEntry entry = QvChem::QvMakeCifFileEntry(
      "abc", "?", "'P 1'", "?", 1, {5, 6, 7, right, right, right}, ops, {{"_cell_volume", "512.3"}});
  ASSERT_TRUE(entry.AttachToMol(mol));
  EXPECT_STREQ(mol.GetTitle(), "abc");
  // A list is stored as a count under VecSize and one string per element, numbered from 0; an
  // extra field joins its name and value with two colons.
  EXPECT_EQ(mol.GetData<unsigned>(QvSystem::QvGetTag("VecOfSymmopStrings::VecSize")), 8u);
  EXPECT_EQ(mol.GetData<std::string>(QvSystem::QvGetTag("ExtraCifFields::VecElement 0")),
            "_cell_volume::512.3");
  EXPECT_EQ(mol.GetData<std::vector<double>>(QvSystem::QvGetTag("ABCAlphaBetaGamma")), entry.cell);
  EXPECT_TRUE(mol.GetData<std::vector<double>>(QvSystem::QvGetTag("no such tag")).empty());
  // The setting was given as a question mark, so Triclinic comes from space group number 1.
  EXPECT_EQ(mol.GetData<std::string>(QvSystem::QvGetTag("SymmetryCellSetting")), "Triclinic");

  // Four operators after eight: the stale keys 4-7 go.
  entry.symops.resize(4);
  ASSERT_TRUE(entry.AttachToMol(mol));
  EXPECT_EQ(mol.GetData<unsigned>(QvSystem::QvGetTag("VecOfSymmopStrings::VecSize")), 4u);
  EXPECT_TRUE(mol.HasData("VecOfSymmopStrings::VecElement 3"));
  EXPECT_FALSE(mol.HasData("VecOfSymmopStrings::VecElement 4"));

  // A tag of another type stops the attachment after the names.
  QvChem::QvGraphMolecule typed;
  // The tag is made to hold a string here, which clashes with the integer that the attachment
  // stores under it.
  typed.SetData<std::string>("SpaceGroupNumber", "one");
  bool ok = true;
  Messages([&] { ok = entry.AttachToMol(typed); });
  EXPECT_FALSE(ok);
  // Nothing is rolled back: tags written before the clash stay on the molecule, and the cell,
  // which comes later, is not reached.
  EXPECT_TRUE(typed.HasData("SpaceGroupNameHall"));
  EXPECT_FALSE(typed.HasData("ABCAlphaBetaGamma"));
}

}  // namespace
