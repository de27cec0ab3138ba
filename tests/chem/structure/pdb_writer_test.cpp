/*
 * Checks the PDB text written for small molecules built in memory, covering column layout, record
 * order, CONECT lists, overflow handling and header data. Write runs QvPDBText while Messages
 * captures what it reports, then Split cuts the text into lines, and Starting picks out one record
 * type. Expected strings are compared column by column, so spacing matters. The hexadecimal
 * flavour changes what is written, so an expectation holds only for the flavour beside it. The
 * last test goes through an output stream instead of calling the writer directly.
 */
#include "chem/structure/pdb_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/format_hooks.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/cif_metadata.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::AddAtom;
using QvStructureTest::Contains;
using QvStructureTest::Messages;
using Lines = std::vector<std::string>;

// getline drops the newline and adds no empty entry after a final one, so expected lists can
// finish at "END".
Lines Split(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A failed write is reported here with the captured messages but doesn't stop the test, so callers
// still get whatever text was produced. A test that expects failure has to call QvPDBText itself.
Lines Write(const QvChem::QvMolBase& mol, unsigned flavour, std::string* messages = nullptr) {
  std::string text;
  bool ok = false;
  const std::string said = Messages([&] { ok = QvChem::QvPDBText(mol, flavour, text); });
  if (messages != nullptr) *messages = said;
  EXPECT_TRUE(ok) << said;
  return Split(text);
}

Lines Starting(const Lines& lines, const std::string& prefix) {
  Lines out;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

TEST(PDBWriterTest, PlainAtoms) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  mol.SetTitle("water");
  QvChem::QvAtomBase* o = mol.NewAtom(8);
  QvChem::QvAtomBase* h = mol.NewAtom(1);
  QvChem::QvAtomBase* x = mol.NewAtom(0);
  mol.SetCoords(o, 1.0, 2.0, 3.0);
  // Coordinates get eight columns with three decimals, so 12000 is written as 9999.999 and -1200
  // as -999.999. Those two values make up the count in the message checked below.
  mol.SetCoords(h, 12000.0, -1200.0, 0.5);
  mol.NewBond(o, h, 1);
  (void)x;
  std::string messages;
  const Lines lines = Write(mol, 0x347, &messages);
  const Lines expected = {
      "COMPND    water",
      "ATOM      1  O   UNL     1       1.000   2.000   3.000  0.00  0.00           O",
      "ATOM      2  H   UNL     1    9999.999-999.999   0.500  0.00  0.00           H",
      "ATOM      3  UNK UNL     1       0.000   0.000   0.000  0.00  0.00           X",
      "CONECT    1    2",
      "CONECT    2    1",
      "MASTER        0    0    0    0    0    0    0    0    3    0    2    0",
      "END",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(Contains(messages, "2 coordinate values do not fit")) << messages;
}

TEST(PDBWriterTest, FragmentsModelsAndTer) {
  // The ninth values 1, 1, 2, 0 set the grouping: two atoms inside the first MODEL, one inside the
  // second, and the last after ENDMDL with no model around it. The eighth value differs on every
  // atom, and a TER follows each one.
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  AddAtom(mol, {6, 0, 0, 0, "ALA", 1, "A", 1, 1, ' ', " CA "});
  AddAtom(mol, {6, 1, 0, 0, "GLY", 2, "B", 2, 1, ' ', " CA "});
  AddAtom(mol, {6, 0, 0, 0, "ALA", 1, "A", 3, 2, ' ', " CA "});
  AddAtom(mol, {6, 0, 0, 0, "ALA", 1, "A", 4, 0, ' ', " CA "});
  const Lines lines = Write(mol, 0x344);
  Lines kinds;
  for (const std::string& line : lines) kinds.push_back(line.substr(0, 6));
  const Lines expected = {"MODEL ", "ATOM  ", "TER   ", "ATOM  ", "TER   ", "ENDMDL",
                          "MODEL ", "ATOM  ", "TER   ", "ENDMDL", "ATOM  ", "TER   ",
                          "MASTER", "END"};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(lines[0], "MODEL        1");
  // The serial of the atom before, plus one.
  EXPECT_EQ(Starting(lines, "TER")[0], "TER       1      ALA A   1 ");
  EXPECT_EQ(lines[1].substr(0, 30), "ATOM      0  CA  ALA A   1    ");
}

TEST(PDBWriterTest, NamesReplacedWithTheFlavourBit) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  // LIGA shortens to LIG. LIGB would shorten to the same name, so it comes out as 01 and the
  // residues stay distinct. Chain AB becomes A for both.
  AddAtom(mol, {6, 0, 0, 0, "LIGA", 1, "AB", 1, 0, ' ', " C1 "});
  AddAtom(mol, {6, 1, 0, 0, "LIGB", 2, "AB", 1, 0, ' ', " C2 "});
  QvChem::QvAddPDBData(mol, "REMARK", "   1 kept");
  std::string messages;
  std::string text;
  // Starts as true so that the false expected below can only come from the writer.
  bool written = true;
  messages = Messages([&] { written = QvChem::QvPDBText(mol, 0x144, text); });
  EXPECT_FALSE(written);
  EXPECT_TRUE(Contains(messages, "Could not write PDB file for molecule with residue name LIGA"))
      << messages;
  // 0x344 is 0x144 plus bit 0x200, and that bit turns the refusal above into replaced names.
  const Lines atoms = Starting(Write(mol, 0x344), "ATOM");
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0].substr(17, 5), "LIG A");
  EXPECT_EQ(atoms[1].substr(17, 5), " 01 A");
  // The caller's molecule keeps its names and its PDB data.
  const auto list = QvStructureTest::AtomList(mol);
  EXPECT_EQ(QvChem::QvAtomGetResidue(*list[0]).GetName(), "LIGA");
  EXPECT_EQ(QvChem::QvAtomGetResidue(*list[1]).GetChainID(), "AB");
  EXPECT_TRUE(QvChem::QvHasPDBData(mol));
  EXPECT_FALSE(QvChem::QvHasCIFBlockData(mol));
}

// A CONECT line holds four partners, so the seven entries of atom 1 split into 2 3 4 5 and 6 7 7.
// The double bond to atom 7 is shown by repeating the partner, in both directions.
TEST(PDBWriterTest, ConectOrdersAndContinuation) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  QvChem::QvAtomBase* centre = mol.NewAtom(6);
  for (int i = 0; i < 5; ++i) mol.NewBond(centre, mol.NewAtom(1), 1);
  QvChem::QvAtomBase* o = mol.NewAtom(8);
  mol.NewBond(centre, o, 2);
  const Lines conect = Starting(Write(mol, 0x007), "CONECT");
  const Lines expected = {"CONECT    1    2    3    4    5", "CONECT    1    6    7    7",
                          "CONECT    2    1", "CONECT    3    1", "CONECT    4    1",
                          "CONECT    5    1", "CONECT    6    1", "CONECT    7    1    1"};
  EXPECT_EQ(conect, expected);
}

TEST(PDBWriterTest, ElementChargeAnisouAndOverflows) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  // The empty atom name makes the writer build one from the element, giving "FE  ".
  QvChem::QvAtomBase* fe = AddAtom(mol, {26, 0, 0, 0, "HEM", 12345, "A", 1, 0, ' ', ""});
  fe->SetFormalCharge(2);
  QvChem::QvSetAnisou(fe, 1, 2, 3, 4, 5, 123456789);
  QvChem::QvAtomBase* na = AddAtom(mol, {11, 0, 0, 0, "NA", 2, "A", 1, 0, ' ', "NA"});
  na->SetFormalCharge(10);
  QvChem::QvResidue r = QvChem::QvAtomGetResidue(*na);
  r.SetSerialNumber(123456);
  // r is a local copy, so the new serial reaches the atom only through this call.
  QvChem::QvAtomSetResidue(*na, r);
  std::string messages;
  const Lines lines = Write(mol, 0x0C4, &messages);
  const Lines atoms = Starting(lines, "ATOM");
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0].substr(76), "FE2+");
  EXPECT_EQ(atoms[0].substr(12, 4), "FE  ");
  // Numbers too wide for their field become all nines: 12345 gives 9999 in four columns, 123456
  // gives 99999 in five, and 123456789 gives 9999999 in seven.
  EXPECT_EQ(atoms[0].substr(22, 4), "9999");
  EXPECT_EQ(atoms[1].substr(76), "NA") << "charge 10 has no column form";
  EXPECT_EQ(atoms[1].substr(6, 5), "99999");
  const Lines anisou = Starting(lines, "ANISOU");
  ASSERT_EQ(anisou.size(), 1u);
  EXPECT_EQ(anisou[0].substr(28, 42), "      1      2      3      4      59999999");
  EXPECT_EQ(anisou[0].substr(76), "FE2+");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  for (const char* field : {"residue number", "serial", "ANISOU"})
    EXPECT_TRUE(Contains(messages, field)) << messages;
}

TEST(PDBWriterTest, HeaderFromStoredCIFLeavesTheMoleculeAlone) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  mol.SetTitle("prot");
  AddAtom(mol, {6, 0, 0, 0, "ALA", 1, "A", 1, 0, ' ', " CA "});
  const std::string cif =
      "data_prot\n_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n"
      "_cell.angle_alpha 90\n_cell.angle_beta 90\n_cell.angle_gamma 90\n"
      "_symmetry.space_group_name_H-M 'P 1'\n";
  QvChem::QvSetCIFBlockData(mol, cif);
  const Lines lines = Write(mol, 0x344);
  EXPECT_EQ(Starting(lines, "CRYST1").size(), 1u);
  // Building the header from the CIF text must not leave PDB data behind on the caller's molecule.
  EXPECT_FALSE(QvChem::QvHasPDBData(mol));
  EXPECT_EQ(QvChem::QvGetCIFBlockData(mol), cif);
}

TEST(PDBWriterTest, StreamsWriteThroughTheHook) {
  // Stops the test at once if no PDB writer is registered, since the stream output below depends
  // on it.
  ASSERT_NE(QvChem::QvGetFormatHooks().writePDB, nullptr);
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  mol.NewAtom(6);
  QvChem::qvmolostream out;
  out.SetFormat(QvChem::QvFormat::PDB);
  out.openstring();
  EXPECT_EQ(out.WriteRecord(mol), 0u);
  EXPECT_TRUE(Contains(out.GetString(), "MASTER")) << out.GetString();
}

}  // namespace
