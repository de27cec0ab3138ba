// Small-molecule CIF blocks through the reader entry: sites, flavour filters, image and
// hydrogen checks, bonds from covalent radii, fragments joined across cell faces, titles.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/residue.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/cif_assembly.h"
#include "chem/structure/cif_atom_sites.h"
#include "chem/structure/cif_reader.h"
#include "chem/structure/cif_writer.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::AtomList;
using QvStructureTest::BondSet;
using QvStructureTest::Contains;
using QvStructureTest::Messages;
using Bonds = std::set<std::pair<unsigned, unsigned>>;

// A cubic 10 angstrom P1 cell and a site loop of the given rows (label x y z occupancy).
std::string Block(const std::string& rows, const char* name = "test") {
  // With a 10 angstrom cubic cell a fractional step of 0.1 is 1 angstrom, which is how the
  // distances in the tests below are worked out. The text stops inside the open site loop, so each
  // row must end in a newline: some tests append another loop or a second block straight after it.
  return std::string("data_") + name +
         "\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
         "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\nloop_\n_atom_site_label\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n" +
         rows;
}

// The outcome of one read: the return value, the text printed meanwhile, and the molecule. It
// starts out false and empty, so a refused read that leaves the molecule alone shows as zero
// atoms.
struct Result {
  bool ok = false;
  std::string messages;
  QvChem::QvGraphMolecule mol;
};

// Reads one block given as text. The name passed here, not the data_ line, is what the title check
// relies on, so callers with another block name pass it or accept "test". The result is owned by
// the caller through the pointer.
std::unique_ptr<Result> Read(const std::string& text, unsigned flavour = 0x41FF,
                             const std::string& name = "test") {
  // The stream is never opened, because the block text is handed over directly. The lambda writes
  // the return value into the result while Messages collects what is printed during the call.
  auto result = std::make_unique<Result>();
  QvChem::qvmolistream in;
  result->messages = Messages(
      [&] { result->ok = QvChem::QvReadSmallMoleculeCIF(in, result->mol, name, text, flavour); });
  return result;
}

// The rows cover label and number parsing: 0.3(2) carries an uncertainty in brackets and still
// reads as 0.3, Ca1 is calcium and not carbon, and OW1 is accepted with atomic number 0.
TEST(CifSmallMoleculeTest, SitesElementsAndCoordinates) {
  const auto r = Read(Block("C1 0.1 0.2 0.3(2) 1\nCl1 0.1 0.2 0.475 1\nN1A 1.25 -0.1 0.3 1\n"
                            "Ca1 0.6 0.6 0.6 1\nOW1 0.9 0.9 0.9 1\n"));
  ASSERT_TRUE(r->ok) << r->messages;
  const auto atoms = AtomList(r->mol);
  ASSERT_EQ(atoms.size(), 5u);
  const unsigned elements[] = {6, 17, 7, 20, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(atoms[static_cast<std::size_t>(i)]->GetAtomicNum(), elements[i]);
  EXPECT_STREQ(atoms[1]->GetName(), "Cl1");
  double x, y, z;
  r->mol.GetCoords(atoms[2], x, y, z);
  // 1.25 * 10 = 12.5 and -0.1 * 10 = -1.0, so a site is not wrapped back into the cell when it is
  // read.
  EXPECT_NEAR(x, 12.5, 1e-12) << "fractional coordinates outside the cell are kept";
  EXPECT_NEAR(y, -1.0, 1e-12);
  EXPECT_EQ(BondSet(r->mol), (Bonds{{0, 1}})) << "C-Cl 1.75 apart, limit 0.68 + 0.99 + 0.45";
  EXPECT_STREQ(r->mol.GetTitle(), "test");
  // The symmetry operators travel with the molecule as generic data, a size plus numbered
  // elements. Block writes the single operator x,y,z, hence 1.
  EXPECT_EQ(r->mol.GetData<unsigned>(QvSystem::QvGetTag("VecOfSymmopStrings::VecSize")), 1u);
}

TEST(CifSmallMoleculeTest, SiteFailures) {
  // One block that must be refused under the default flavour, and a part of the message that has
  // to explain why.
  struct Case {
    std::string text;
    const char* message;
  };
  // Distances decide several rows. 0.12 - 0.1 is 0.2 angstrom, too close for two atoms but too far
  // for a duplicate; 0.105 - 0.1 is 0.05 angstrom, near enough to count as one site, so carbon and
  // oxygen there contradict each other. The lone hydrogen is about 6.9 angstrom from the carbon.
  // The last row fails earlier, on an item given twice.
  const Case cases[] = {
      {Block("HOH1 0.1 0.1 0.1 1\n"), "can't convert label HOH1 to atom element"},
      {Block("C1 ? 0.1 0.1 1\n"), "Bad Fractional X Coords: ?"},
      {Block("C1 0.1 nan 0.1 1\n"), "Bad Fractional Y Coords: nan"},
      {Block("C1 0.1 0.1 1e300 1\n"), "Bad Fractional Z Coords: 1e300"},
      {Block("C1 0.1 0.1 0.1 1.0001\n"), "occupancy for site C1 element: C; frac coords: (0.1, "
                                         "0.1, 0.1) given as 1.0001"},
      {Block("C1 0.1 0.1 0.1 x\n"), "Bad _atom_site_occupancy string: x"},
      {Block("C1 0.1 0.1 0.1 1\nC2 0.12 0.1 0.1 1\n"),
       "FindCifFileAtomSiteInVecOfCifFileAtomSites: near collision"},
      {Block("C1 0.1 0.1 0.1 1\nO1 0.105 0.1 0.1 1\n"),
       "FindCifFileAtomSiteInVecOfCifFileAtomSites: element mismatch!"},
      {Block("C1 0.1 0.1 0.1 1\nH1 0.5 0.5 0.5 1\n"), " is not bonded to anything"},
      {"data_x\n_cell_length_a 1\n_cell_length_a 2\n", "Failed to parse CIF file, file is "
                                                     "potentially incomplete or corrupted: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = Read(c.text);
    EXPECT_FALSE(r->ok);
    EXPECT_TRUE(Contains(r->messages, c.message)) << r->messages;
    EXPECT_EQ(r->mol.NumAtoms(), 0u) << "the molecule is untouched";
  }
  // 0.999 and 0.001 lie 0.02 angstrom apart across the cell face, though 9.98 apart inside the
  // cell, so only a periodic distance finds the clash. With flavour 0 just the message is checked,
  // not the return value.
  const auto images = Read(Block("C1 0.999 0.1 0.1 1\nC2 0.001 0.1 0.1 1\n"), 0x0);
  EXPECT_TRUE(Contains(images->messages, "atom site has a pbc image!")) << images->messages;
  // The added loop gives _atom_site_fract_z again, with two values against one site row. Only the
  // refusal is pinned, not its wording.
  const auto fewer = Read(Block("C1 0.1 0.1 0.1 1\n") + "loop_\n_atom_site_fract_z\n0.1\n0.2\n");
  EXPECT_FALSE(fewer->ok);
}

TEST(CifSmallMoleculeTest, FlavourFilters) {
  // Rows, the flavour bits to read them with, and the number of atoms that must survive. All of
  // these reads succeed; filtering a site out is not a failure.
  struct Case {
    const char* rows;
    unsigned flavour;
    unsigned atoms;
    const char* why;
  };
  // The same "?" rows are read twice, so the difference between 1 and 2 atoms comes from the
  // flavour alone. The 0.55 and 0.56 pair fixes the occupancy limit: 0.55 itself is dropped. The
  // duplicate pair is 0.05 angstrom apart with equal elements, so it merges where the carbon and
  // oxygen pair of SiteFailures is refused.
  const Case cases[] = {
      {"C5? 0.1 0.1 0.1 1\nC6 0.5 0.5 0.5 1\n", 0x41FF, 1, "? site zeroed, then set aside"},
      {"C5? 0.1 0.1 0.1 1\nC6 0.5 0.5 0.5 1\n", 0x10, 2, "bit 0x10 alone keeps it"},
      {"C7A 0.1 0.1 0.1 0.6\nC7B 0.5 0.5 0.5 0.4\n", 0x41FF, 1, "0.4 set aside"},
      {"C7A 0.1 0.1 0.1 0.55\nC7B 0.5 0.5 0.5 0.56\n", 0x41FF, 1, "0.55 set aside, 0.56 kept"},
      {"C1 0.1 0.1 0.1 1\nC2 0.105 0.1 0.1 1\n", 0x41FF, 1, "duplicate merged"},
      {"C1 0.1 0.1 0.1 1\nH1 0.25 0.1 0.1 1\n", 0x41FF, 2, "H 1.5 from C repaired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto r = Read(Block(c.rows), c.flavour);
    ASSERT_TRUE(r->ok) << r->messages;
    EXPECT_EQ(r->mol.NumAtoms(), c.atoms);
  }
  // The atom count in the table would be 2 even if the hydrogen were left loose, so the same rows
  // are read again to check that the repair ends in a bond.
  const auto repaired = Read(Block("C1 0.1 0.1 0.1 1\nH1 0.25 0.1 0.1 1\n"));
  EXPECT_EQ(BondSet(repaired->mol), (Bonds{{0, 1}}));
}

TEST(CifSmallMoleculeTest, FragmentsJoinedAcrossTheCellFace) {
  // C1-C2 near x = 9.5 and C3 near x = 0.5: C2 and C3 are 1 angstrom apart across the face.
  const auto r = Read(Block("C1 0.85 0.5 0.5 1\nC2 0.95 0.5 0.5 1\nC3 0.05 0.5 0.5 1\n"
                            "C9 0.5 0.1 0.1 1\n"));
  ASSERT_TRUE(r->ok) << r->messages;
  const auto atoms = AtomList(r->mol);
  ASSERT_EQ(atoms.size(), 4u);
  double x, y, z;
  // C3 starts at x = 0.5 and C2 at 9.5. Adding one cell length puts C3 at 10.5, 1 angstrom from
  // C2, so the fragment is whole in plain coordinates.
  r->mol.GetCoords(atoms[2], x, y, z);
  EXPECT_NEAR(x, 10.5, 1e-9) << "moved by one cell length";
  EXPECT_STREQ(atoms[2]->GetName(), "C3");
  EXPECT_STREQ(atoms[3]->GetName(), "C9") << "the unrelated atom is its own group";
  // C1 and C3 end up 2.0 angstrom apart, above the carbon limit of 0.68 + 0.68 + 0.45 = 1.81, so
  // no third bond closes the chain into a ring.
  EXPECT_EQ(BondSet(r->mol), (Bonds{{0, 1}, {1, 2}}));
  const QvChem::QvBondBase* bond = r->mol.GetBond(atoms[1], atoms[2]);
  ASSERT_NE(bond, nullptr);
  // The contact is only 1.0 angstrom long, yet the bond is single: the order is not raised for a
  // short distance.
  EXPECT_EQ(bond->GetOrder(), 1u);
}

TEST(CifSmallMoleculeTest, Geometry) {
  const std::vector<double> cubic = {10, 0, 0, 0, 10, 0, 0, 0, 10};
  // The difference is first minus second, shifted by whole cells into the range from -0.5 up to
  // but not including 0.5. So 0.9 - 0.1 = 0.8 becomes -0.2, and 0.5 - 0.0 becomes -0.5, the same
  // as 0.0 - 0.5.
  const auto d = QvChem::QvMinimumImageFractionalDifference({0.9, 0.5, 0.0}, {0.1, 0.0, 0.5});
  EXPECT_NEAR(d[0], -0.2, 1e-12);
  EXPECT_EQ(d[1], -0.5);
  EXPECT_EQ(d[2], -0.5);
  // Without periodicity the offsets are 8, 5 and 5 angstrom, and 64 + 25 + 25 = 114. The periodic
  // distance below uses 2, 5 and 5 instead, giving 10 * sqrt(0.04 + 0.25 + 0.25).
  EXPECT_NEAR(QvChem::QvCifSiteDistance({0.9, 0.5, 0.0}, {0.1, 0.0, 0.5}, cubic), std::sqrt(114.0), 1e-9);
  EXPECT_NEAR(QvChem::QvCifSiteDistancePBC({0.9, 0.5, 0.0}, {0.1, 0.0, 0.5}, cubic),
              10 * std::sqrt(0.54), 1e-9);
  std::vector<std::vector<int>> t;
  // Boxes are given as low and high corners in angstrom, the movable box first and the central one
  // second. Both are the same here, and a neighbour one cell away leaves a gap of 9, far over the
  // 0.5 allowed, so only the zero shift remains.
  ASSERT_TRUE(QvChem::GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(
      t, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.5, cubic));
  EXPECT_EQ(t, (std::vector<std::vector<int>>{{0, 0, 0}}));
  // Unshifted, the gap is 8 angstrom; moved by -1 cell the first box spans -1 to 0 and touches the
  // central one. The list still holds the earlier result, so the expected single entry also shows
  // that each call replaces it.
  ASSERT_TRUE(QvChem::GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(
      t, {9, 0, 0}, {10, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.5, cubic));
  EXPECT_EQ(t, (std::vector<std::vector<int>>{{-1, 0, 0}}));
  bool ok = true;
  // The fourth number of the matrix is the y component of axis A, so the cell axes are the
  // columns, not the rows. Even a tilt of 0.001 is refused.
  const std::string said = Messages([&] {
    ok = QvChem::GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(
        t, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.5, {10, 0, 0, 0.001, 10, 0, 0, 0, 10});
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(said, "unit cell axis-A must be along positive x-axis")) << said;
  // A box a billion cells away is refused, not enumerated.
  Messages([&] {
    ok = QvChem::GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(
        t, {1e10, 0, 0}, {1e10, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.5, cubic);
  });
  EXPECT_FALSE(ok);

  // A new site has no occupancy, and the text leaves it out until one is set. An explicit 1 is
  // printed, so unset and fully occupied stay distinguishable.
  QvChem::QvCifFileAtomSite site("C1", 6, 0.1, 0.25, 0.5);
  EXPECT_EQ(site.ToString(), "C1 element: C; frac coords: (0.1, 0.25, 0.5)");
  site.occupancy = 1;
  EXPECT_EQ(site.ToString(), "C1 element: C; frac coords: (0.1, 0.25, 0.5) occupancy: 1");
}

// A cell of no volume (a length of 0, an angle of 0 or 180 degrees, angles that leave the
// cell flat) gives no molecule: read from a stream it is reported in the file's words and
// counted as an error, also as the last block of the input.
TEST(CifSmallMoleculeTest, CellsWithoutVolumeAreReportedAndCounted) {
  struct Case {
    const char* cell;  // the cell items of the block, a b c alpha beta gamma
    const char* words;
  };
  // Three angles of 120 add up to 360, which flattens the cell, and 120, 120, 130 cannot close at
  // all; no single angle is to blame, so all three are named. 0.3 degrees is not exactly flat (its
  // sine is about 0.005), so the check works with a tolerance and not with zero.
  const Case cases[] = {
      {"0 10 10 90 90 90", "(_cell_length_a 0)"},
      {"10 10 0.000 90 90 90", "(_cell_length_c 0.000)"},
      {"10 10 10 0 90 90", "(_cell_angle_alpha 0)"},
      {"10 10 10 90 180 90", "(_cell_angle_beta 180)"},
      {"10 10 10 90 90 180.0(1)", "(_cell_angle_gamma 180.0(1))"},
      {"10 10 10 90 90 0.3", "(_cell_angle_gamma 0.3)"},
      {"10 10 10 120 120 120",
       "(_cell_angle_alpha 120, _cell_angle_beta 120, _cell_angle_gamma 120)"},
      {"10 10 10 120 120 130",
       "(_cell_angle_alpha 120, _cell_angle_beta 120, _cell_angle_gamma 130)"},
  };
  // The order must match the six values in Case::cell, since the loop below pairs them by
  // position.
  const char* const tags[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                              "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // The values are split as text and never turned into numbers, so spellings such as 0.000 and
    // 180.0(1) reach the reader unchanged and can be compared with the words it reports.
    std::istringstream values(c.cell);
    std::string text = "data_flat\n";
    for (const char* tag : tags) {
      std::string value;
      values >> value;
      text += std::string(tag) + " " + value + "\n";
    }
    text += "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n"
            "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\nC1 0.1 0.1 0.1\n";
    // This goes through the general stream reader, not the Read helper, because the error count
    // belongs to the stream. A fresh stream per case keeps the expected count at exactly 1.
    QvChem::qvmolistream in;
    in.SetFormat(QvChem::QvFormat::CIF);
    ASSERT_TRUE(in.openstring(text));
    QvChem::QvGraphMolecule mol;
    bool ok = true;
    const std::string messages = Messages([&] { ok = QvChem::QvReadMolecule(in, mol); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(messages, std::string("CIF block flat has a unit cell without volume ") +
                                       c.words + "; block refused"))
        << messages;
    EXPECT_EQ(in.GetErrorCount(), 1u);
  }
  // A cell with volume next to it reads.
  EXPECT_TRUE(Read(Block("C1 0.1 0.1 0.1 1\n"))->ok);
}

TEST(CifSmallMoleculeTest, TitlesAndStreams) {
  // The CSD_CIF_ prefix is cut off unless nothing would be left. For the names "global" and "I"
  // the title comes from the file name instead: directories are dropped and the rest is cut at its
  // first dot, so "crystal.part.cif" gives "crystal", while a name without a dot gives nothing.
  // The match is by case, so "Global" stays as it is.
  EXPECT_EQ(QvChem::QvSmallMoleculeCIFTitle("CSD_CIF_ABCDEF", ""), "ABCDEF");
  EXPECT_EQ(QvChem::QvSmallMoleculeCIFTitle("CSD_CIF_", ""), "CSD_CIF_");
  EXPECT_EQ(QvChem::QvSmallMoleculeCIFTitle("global", "dir.v2/crystal.part.cif"), "crystal");
  EXPECT_EQ(QvChem::QvSmallMoleculeCIFTitle("I", ".hidden"), "");
  EXPECT_EQ(QvChem::QvSmallMoleculeCIFTitle("I", "noext"), "");
  EXPECT_EQ(QvChem::QvSmallMoleculeCIFTitle("Global", "x.cif"), "Global");

  // No cell: true, molecule untouched, with a word; no operators: false, silent.
  QvChem::QvGraphMolecule mol;
  mol.SetTitle("kept");
  QvChem::qvmolistream in;
  // The whole output is compared below, so a second warning would fail the test as well. Returning
  // true lets a block without a cell count as skipped and not as an error.
  const std::string skipped = Messages([&] {
    EXPECT_TRUE(QvChem::QvReadSmallMoleculeCIF(in, mol, "x", "data_x\n_cell_length_a 1\n", 0x41FF));
  });
  EXPECT_EQ(skipped,
            "Warning: CIF block x has no unit cell (the six _cell_length and _cell_angle items); "
            "skipped\n");
  EXPECT_STREQ(mol.GetTitle(), "kept");
  const auto noOps = Read(
      "data_x\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n");
  EXPECT_FALSE(noOps->ok);
  EXPECT_EQ(noOps->messages, "");

  QvChem::qvmolistream stream;
  // Two blocks follow each other in one string, so the first read must stop at the second data_
  // line and leave it for the next call. C1 and O1 are 0.12 * 10 = 1.2 angstrom apart, hence one
  // bond.
  stream.SetFormat(QvChem::QvFormat::CIF);
  stream.openstring(Block("C1 0.1 0.1 0.1 1\nO1 0.1 0.1 0.22 1\n", "first") +
                    Block("N1 0.5 0.5 0.5 1\n", "second"));
  QvChem::QvGraphMolecule first, second;
  ASSERT_TRUE(stream.ReadOneMolecule(first));
  EXPECT_STREQ(first.GetTitle(), "first");
  EXPECT_EQ(first.NumBonds(), 1u);
  ASSERT_TRUE(stream.ReadOneMolecule(second));
  EXPECT_STREQ(second.GetTitle(), "second");
  EXPECT_EQ(stream.GetFormat(), static_cast<unsigned>(QvChem::QvFormat::CIF));
}

}  // namespace

namespace {

// Pi / 180. A cell entry holds its angles in radians, while the CIF text has degrees, so
// Monoclinic converts here and the writer must convert back.
constexpr double kDegree = 0.017453292519943295;

// A cell entry with two operators and an empty site list: atoms that appear in written text come
// from the molecule it is attached to. The "?" is the CIF sign for an unknown value.
QvChem::QvCifFileEntry Monoclinic() {
  return QvChem::QvMakeCifFileEntry("abc", "Monoclinic", "P 21/c", "?", 14,
                                    {10, 11, 12, 90 * kDegree, 100 * kDegree, 90 * kDegree},
                                    {"x,y,z", "-x,1/2+y,1/2-z"}, {});
}

TEST(CifWriterTest, WorkedExample) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  ASSERT_TRUE(Monoclinic().AttachToMol(mol));
  QvChem::QvAtomBase* c = mol.NewAtom(6);
  c->SetName("C1");
  mol.SetCoords(c, 0.0, 0.0, 0.0);
  std::string text;
  ASSERT_TRUE(QvChem::QvSmallMoleculeCIFText(mol, text));
  // The exact text is compared, column padding included. 'P 21/c' is quoted because of its space,
  // the unknown Hall name stays a bare ?, and operators are quoted even without spaces.
  EXPECT_EQ(text,
            "data_abc\n\n"
            "_symmetry_cell_setting            Monoclinic\n"
            "_symmetry_space_group_name_H-M    'P 21/c'\n"
            "_space_group_name_Hall   ?\n"
            "_symmetry_Int_Tables_number       14\n"
            "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n"
            "1 'x,y,z'\n2 '-x,1/2+y,1/2-z'\n\n"
            "_cell_length_a                    10\n"
            "_cell_length_b                    11\n"
            "_cell_length_c                    12\n"
            "_cell_angle_alpha                 90\n"
            "_cell_angle_beta                  100\n"
            "_cell_angle_gamma                 90\n\n"
            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
            "_atom_site_fract_y\n_atom_site_fract_z\nC1 C 0 0 0\n");
}

TEST(CifWriterTest, LayoutRulesAndRefusals) {
  QvChem::QvCifFileEntry entry = Monoclinic();
  // Twelve operators take the numbering to two digits, so that 1 to 9 must be padded to line up
  // with 10. The other changes try a name that already carries its quotes, which must not be
  // doubled, and an empty one, which still needs a token.
  entry.symops.assign(12, "x,y,z");
  entry.spaceGroupNameHM = "'P 1'";
  entry.spaceGroupNameHall = "";
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(entry.AttachToMol(mol));
  // Set after attaching, so that it replaces the 14 from the entry. Space group numbers run from 1
  // to 230, and the writer drops the item when the value lies outside.
  mol.SetData<unsigned>("SpaceGroupNumber", 300u);
  std::string text;
  ASSERT_TRUE(QvChem::QvSmallMoleculeCIFText(mol, text));
  EXPECT_TRUE(Contains(text, "\n 9 'x,y,z'\n10 'x,y,z'\n")) << text;
  EXPECT_TRUE(Contains(text, "_symmetry_space_group_name_H-M    'P 1'\n")) << text;
  EXPECT_TRUE(Contains(text, "_space_group_name_Hall   ''\n")) << text;
  EXPECT_FALSE(Contains(text, "_symmetry_Int_Tables_number")) << text;
  EXPECT_FALSE(Contains(text, "_atom_site_label")) << "no atoms, no atom loop";

  // Without an attached cell there is nothing to write: the call returns false and the warning
  // names the molecule by its title.
  QvChem::QvGraphMolecule bare;
  bare.SetTitle("abc");
  std::string said = Messages([&] { EXPECT_FALSE(QvChem::QvSmallMoleculeCIFText(bare, text)); });
  EXPECT_EQ(said, "Warning: Unable to write abc to a Crystallographic Information File (CIF)\n");
}

// One stream never writes two blocks of one name, whichever writer makes them; names compare
// without letter case, as CIF readers compare them, and a reopened stream starts afresh.
TEST(CifWriterTest, BlockNamesOfOneStreamAreUnique) {
  QvChem::QvGraphMolecule crystal;
  crystal.SetDimension(3);
  ASSERT_TRUE(Monoclinic().AttachToMol(crystal));
  QvChem::QvAtomBase* c = crystal.NewAtom(6);
  c->SetName("C1");
  crystal.SetCoords(c, 1.0, 1.0, 1.0);
  // The copy keeps the crystal data, and its own title then decides the block name, which differs
  // from the first only in letter case.
  QvChem::QvGraphMolecule upper(crystal);
  upper.SetTitle("ABC");
  QvChem::QvGraphMolecule ligand;
  ligand.SetDimension(3);
  ligand.SetTitle("abc");
  ligand.SetCoords(ligand.NewAtom(8), 0.0, 0.0, 0.0);
  QvChem::QvResidue residue;
  residue.SetName("LIG");
  // The ligand has residues and no cell, so it takes the other route to CIF text and has to share
  // the record of used names with the crystal writer.
  for (QvChem::QvAtomBase* atom : AtomList(ligand)) QvChem::QvAtomSetResidue(*atom, residue);

  QvChem::qvmolostream out;
  out.openstring();
  out.SetFormat(QvChem::QvFormat::CIF);
  struct Case { QvChem::QvMolBase* mol; const char* name; };
  // The suffix counts on across spellings and writers: the third block is ABC_3, not ABC or ABC_2,
  // and the ligand gets 4.
  const Case cases[] = {
      {&crystal, "abc"}, {&crystal, "abc_2"}, {&upper, "ABC_3"}, {&ligand, "abc_4"},
  };
  for (const Case& c : cases) EXPECT_EQ(QvChem::QvWriteMolecule(out, *c.mol), 0u) << c.name;
  std::string names;
  std::istringstream lines(out.GetString());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("data_", 0) == 0) names += line.substr(5) + " ";
  std::string expected;
  for (const Case& c : cases) expected += std::string(c.name) + " ";
  EXPECT_EQ(names, expected);

  // Reopening empties the buffer and the list of used names but keeps the format, which is not set
  // again. The nine characters compared include the newline, so a suffix after abc would be
  // noticed.
  out.openstring();
  EXPECT_EQ(QvChem::QvWriteMolecule(out, crystal), 0u);
  EXPECT_EQ(out.GetString().substr(0, 9), "data_abc\n");
}

TEST(CifWriterTest, HostileTextStaysInsideItsToken) {
  QvChem::QvCifFileEntry entry = Monoclinic();
  // Each text would break the file if copied as it stands: the title starts a new line with a
  // second cell length, and the quote in the name and in the operator would end the quoted value
  // early.
  entry.title = "two words\n_cell_length_a 1";
  entry.spaceGroupNameHM = "P 1' _evil x";
  entry.symops = {"x,y,z' _x 1"};
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  ASSERT_TRUE(entry.AttachToMol(mol));
  // Written bare, these labels would be read as two values, no value, an item name, a comment and
  // the start of a new block.
  const char* labels[] = {"C1 C2", "", "_atom", "#c", "data_x"};
  for (int i = 0; i < 5; ++i) {
    QvChem::QvAtomBase* atom = mol.NewAtom(i == 1 ? 0u : 6u);
    atom->SetName(labels[i]);
    mol.SetCoords(atom, 2.0 * i, 1.0, 1.0);
  }
  std::string text;
  ASSERT_TRUE(QvChem::QvSmallMoleculeCIFText(mol, text));
  QvChem::qvmolistream in;
  QvChem::QvGraphMolecule back;
  in.openstring(text);
  in.SetFormat(QvChem::QvFormat::CIF);
  std::string name, block;
  // The text is read back in two steps, block first and entry second, so the checks see the raw
  // cell and operators instead of a finished molecule. Six cell values and one operator mean that
  // nothing leaked out of its token.
  ASSERT_TRUE(QvChem::QvReadCIFDataBlock(in, name, block));
  QvChem::QvCifFileEntry read;
  ASSERT_TRUE(QvChem::QvReadCifFileEntry(block, name, read)) << block;
  EXPECT_EQ(read.cell.size(), 6u) << block;
  EXPECT_EQ(read.symops.size(), 1u);
  EXPECT_EQ(read.cell[0], 10) << "the title's fake cell line stays in the block name";
}

TEST(CifWriterTest, ReadWriteReadKeepsCellOperatorsAndSites) {
  // All three angles differ from 90, so a mistake in either conversion between fractional and
  // angstrom coordinates would move the atoms. C1 and O1 are 0.17 * 7.1, about 1.2 angstrom, apart
  // and bond; N1 stands alone.
  const std::string text =
      "data_obl\n_cell_length_a 7.1\n_cell_length_b 8.2\n_cell_length_c 9.3\n"
      "_cell_angle_alpha 81\n_cell_angle_beta 97\n_cell_angle_gamma 103.5\n"
      "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, -z'\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\nC1 C 0.1 0.2 0.3\nO1 O 0.27 0.2 0.3\nN1 N 0.6 0.7 0.8\n";
  const auto first = Read(text);
  ASSERT_TRUE(first->ok) << first->messages;
  std::string written;
  ASSERT_TRUE(QvChem::QvSmallMoleculeCIFText(first->mol, written));
  const auto second = Read(written, 0x41FF, "obl");
  ASSERT_TRUE(second->ok) << second->messages << written;
  // Atoms are paired by position, so writing and reading again must also keep their order.
  const auto a = AtomList(first->mol), b = AtomList(second->mol);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    double x1, y1, z1, x2, y2, z2;
    first->mol.GetCoords(a[i], x1, y1, z1);
    second->mol.GetCoords(b[i], x2, y2, z2);
    EXPECT_NEAR(x1, x2, 1e-4);
    EXPECT_NEAR(y1, y2, 1e-4);
    EXPECT_NEAR(z1, z2, 1e-4);
    EXPECT_STREQ(a[i]->GetName(), b[i]->GetName());
  }
  EXPECT_EQ(BondSet(first->mol), BondSet(second->mol));
  // Elements are numbered from 0, so this is the second operator. Its spaces must survive both
  // passes unchanged.
  EXPECT_EQ(second->mol.GetData<std::string>(QvSystem::QvGetTag("VecOfSymmopStrings::VecElement 1")),
            "-x, -y, -z");
}

}  // namespace
