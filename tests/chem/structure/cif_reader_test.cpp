/*
 * Tests the reading of CIF text from single lines up to whole molecules: quoting values, cutting a
 * stream into data blocks, building chemical components, and refreshing stored metadata. The block
 * cases call QvReadCIFDataBlock repeatedly and rely on it leaving the stream at the next data_
 * line. The component cases pass the text directly to QvReadChemCompBlock, which fills the
 * molecule and stores the remaining header categories on it, where QvGetCIFBlockData finds them.
 * The last cases check where QvReadCIFFile takes its next molecule from and how
 * QvRefreshCIFMetadata brings the stored text in line with the molecule.
 */
#include "chem/structure/cif_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/formats/format_hooks.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/model/residue.h"
#include "chem/structure/cif_metadata.h"
#include "chem/structure/mmcif_writer.h"
#include "structure_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

using QvStructureTest::AtomList;
using QvStructureTest::Contains;
using QvStructureTest::Messages;
using Strings = std::vector<std::string>;

TEST(CIFReaderTest, QuoteTagValue) {
  struct Case {
    const char* line;
    const char* key;
    const char* out;
  };
  // An unquoted value with spaces would split into several CIF tokens, so -P 2ybc gains quotes,
  // while a value already quoted stays as it is. Extra blanks before the value and a trailing
  // comment are dropped. In the fifth case the key is only the tail of the tag and still matches.
  // A key without a value, or a line with another tag, comes back unchanged.
  const Case cases[] = {
      {"_space_group_name_Hall '-P 2ybc'", "_space_group_name_Hall",
       "_space_group_name_Hall '-P 2ybc'"},
      {"_space_group_name_Hall -P 2ybc", "_space_group_name_Hall", "_space_group_name_Hall '-P 2ybc'"},
      {"_space_group_name_Hall  -P 2ybc", "_space_group_name_Hall", "_space_group_name_Hall '-P 2ybc'"},
      {"_symmetry_space_group_name_H-M P 1 21/c 1   # comment", "_symmetry_space_group_name_H-M",
       "_symmetry_space_group_name_H-M 'P 1 21/c 1'"},
      {"_symmetry_space_group_name_Hall -P 2ybc", "_space_group_name_Hall",
       "_symmetry_space_group_name_Hall '-P 2ybc'"},
      {"_space_group_name_Hall", "_space_group_name_Hall", "_space_group_name_Hall"},
      {"_cell.length_a 10", "_space_group_name_Hall", "_cell.length_a 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(QvChem::QvQuoteCIFTagValue(c.line, c.key), c.out);
  }
}

TEST(CIFReaderTest, DataBlocksAndNames) {
  const std::string name40(40, 'n');
  QvChem::qvmolistream in;
  // The comment line and the whole data_comp_list block are passed over, so ABC is the first block
  // returned. Its name ends at the space, and the data_ line in the text is rewritten without the
  // extra words. A tab does not end a name, as the last block shows.
  in.openstring("# header\ndata_comp_list\n_x.y 1\ndata_ABC extra words\n_a.b 1\ndata_\n_c.d 2\ndata_" +
                name40 + "\ndata_tab\tname\n");
  std::string name, text;
  ASSERT_TRUE(QvChem::QvReadCIFDataBlock(in, name, text));
  EXPECT_EQ(name, "ABC");
  EXPECT_EQ(text, "data_ABC\n_a.b 1\n");
  ASSERT_TRUE(QvChem::QvReadCIFDataBlock(in, name, text));
  // A bare data_ line still opens a block, so an empty name does not mean the end of the stream;
  // only the false result does.
  EXPECT_EQ(name, "");
  EXPECT_EQ(text, "data_\n_c.d 2\n");
  ASSERT_TRUE(QvChem::QvReadCIFDataBlock(in, name, text));
  // Names are cut to their first 32 characters.
  EXPECT_EQ(name, name40.substr(0, 32));
  ASSERT_TRUE(QvChem::QvReadCIFDataBlock(in, name, text));
  EXPECT_EQ(name, "tab\tname");
  EXPECT_FALSE(QvChem::QvReadCIFDataBlock(in, name, text));
}

// Blocks past the size at which the text is reserved in one buffer, read from a file (whose size
// the reservation uses) and from memory: the text is the same, with a repaired key after the
// growth, and the stream is left at the next block.
TEST(CIFReaderTest, LargeBlocksFromFilesAndMemory) {
  std::string rows;
  // The loop ends on size, not on a row count: it stops once rows holds at least 9 << 20, which is
  // 9,437,184 bytes.
  for (int i = 0; rows.size() < (std::size_t{9} << 20); ++i)
    rows += "ATOM " + std::to_string(i) + " C CA ALA A 1 11.104 6.134 -6.504 1.00 0.00\n";
  const std::string first = "data_big\nloop_\n_atom_site.group_PDB\n" + rows +
                            "_symmetry_space_group_name_H-M P 1 21 1\n";
  const std::string expected = "data_big\nloop_\n_atom_site.group_PDB\n" + rows +
                               "_symmetry_space_group_name_H-M 'P 1 21 1'\n";
  const std::string file = first + "data_next\n_a.b 1\n";
  const QvTest::TempFile scratch("cif_reader_large.cif", file);
  const std::string& path = scratch.Path();
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "file" : "memory");
    QvChem::qvmolistream in;
    if (fromFile)
      ASSERT_TRUE(in.open(path));
    else
      in.openstring(file);
    std::string name, text;
    ASSERT_TRUE(QvChem::QvReadCIFDataBlock(in, name, text));
    EXPECT_EQ(name, "big");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, each over nine
    // megabytes, on a mismatch.
    EXPECT_TRUE(text == expected) << text.size() << " bytes read, " << expected.size()
                                  << " expected";
    ASSERT_TRUE(QvChem::QvReadCIFDataBlock(in, name, text));
    EXPECT_EQ(name, "next");
    EXPECT_EQ(text, "data_next\n_a.b 1\n");
    EXPECT_FALSE(QvChem::QvReadCIFDataBlock(in, name, text));
  }
}

// A dictionary-style component: value orders SING/DOUB, aromatic flags, charges.
const char* const kComponent =
    "data_LIG\n"
    "_chem_comp.id LIG\n"
    "_chem_comp.name 'test ligand'\n"
    "loop_\n"
    "_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
    "_chem_comp_atom.charge\n_chem_comp_atom.model_Cartn_x\n_chem_comp_atom.model_Cartn_y\n"
    "_chem_comp_atom.model_Cartn_z\n"
    "LIG C1 C 0 0.0 0.0 0.0\n"
    "LIG C2 C 0 ? 1.5 0.5\n"
    "LIG N1 N 1 2.0 1.0 0.0\n"
    "LIG O1 O -1 3.0 1.0 0.0\n"
    "LIG O2 O 0.5 4.0 1.0 0.0\n"
    "loop_\n"
    "_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
    "_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_aromatic_flag\n"
    "LIG C1 C2 SING Y\n"
    "LIG C2 N1 DOUB N\n"
    "LIG N1 O1 SING N\n";

TEST(ChemCompReaderTest, AtomsBondsChargesAndStoredText) {
  QvChem::qvmolistream in;
  QvChem::QvGraphMolecule mol;
  // The stream holds nothing here; the atoms and bonds come from the text argument.
  ASSERT_TRUE(QvChem::QvReadChemCompBlock(in, mol, "LIG", kComponent));
  EXPECT_STREQ(mol.GetTitle(), "LIG");
  const auto atoms = AtomList(mol);
  ASSERT_EQ(atoms.size(), 5u);
  // The atom name C1 is padded to the four columns of a PDB atom name.
  EXPECT_STREQ(atoms[0]->GetName(), " C1 ");
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[0]).GetName(), "LIG");
  double x, y, z;
  mol.GetCoords(atoms[1], x, y, z);
  EXPECT_EQ(x, 0.0) << "a coordinate that is not a number becomes 0";
  EXPECT_DOUBLE_EQ(y, 1.5);
  EXPECT_EQ(atoms[2]->GetFormalCharge(), 1);
  // A whole-number charge sets both the formal and the partial charge; 0.5 on O2 is not whole, so
  // it sets the partial charge and leaves the formal one at 0.
  EXPECT_DOUBLE_EQ(atoms[2]->GetPartialCharge(), 1.0);
  EXPECT_EQ(atoms[3]->GetFormalCharge(), -1) << "negative whole-number charges are formal too";
  EXPECT_EQ(atoms[4]->GetFormalCharge(), 0);
  EXPECT_DOUBLE_EQ(atoms[4]->GetPartialCharge(), 0.5);
  std::vector<std::pair<unsigned, bool>> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.emplace_back(it->Target()->GetOrder(), it->Target()->IsAromatic());
  // Order and aromaticity come from separate columns: "SING Y" gives order 1 with the aromatic
  // flag, "DOUB N" gives order 2 without it.
  EXPECT_EQ(bonds, (std::vector<std::pair<unsigned, bool>>{{1, true}, {2, false}, {1, false}}));
  const std::string stored = QvChem::QvGetCIFBlockData(mol);
  EXPECT_TRUE(Contains(stored, "_chem_comp.name 'test ligand'"));
  // The atom and bond tables now live in the molecule, so the stored text keeps only the other
  // component fields. Keeping both would leave two copies that could disagree after an edit.
  EXPECT_FALSE(Contains(stored, "_chem_comp_atom")) << stored;
  EXPECT_FALSE(Contains(stored, "_chem_comp_bond"));
}

TEST(ChemCompReaderTest, Failures) {
  struct Case {
    std::string text;
    const char* message;
    const char* why;
  };
  std::string missing = kComponent;
  // kComponent ends inside its bond loop, so the added line becomes one more bond row, and its
  // atom X9 is not in the atom table.
  missing += "LIG C1 X9 SING N\n";
  std::string covale = kComponent;
  // Replacing four characters turns "SING Y" into "quad Y" and leaves the flag column in place, so
  // the row still has its five values.
  covale.replace(covale.find("SING Y"), 4, "quad");
  const std::string aromaticFirst =
      "data_comp_LIG\nloop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n"
      "_chem_comp_atom.type_symbol\nLIG C1 C\nLIG C2 C\nloop_\n_chem_comp_bond.comp_id\n"
      "_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n_chem_comp_bond.type\n"
      "LIG C1 C2 aromatic\n";
  const Case cases[] = {
      {missing, "Bond between C1 and X9 is incorrect.", "absent atom id"},
      {std::string(kComponent) + "data_SECOND\n_chem_comp_atom.atom_id C\n",
       "Content does not follow the expected form for a chemical component CIF file.",
       "two blocks"},
      {std::string(kComponent) + "_atom_site.id 1\n",
       "Content does not follow the expected form for a chemical component CIF file.",
       "atom sites"},
      {covale,
       "Failed to parse Chem Comp file, header data is potentially incomplete or corrupted: ",
       "a bond type gemmi does not know (out_of_range)"},
      {"data_x\nloop_\n_chem_comp_atom.atom_id\n'open",
       "Failed to parse Chem Comp file, header data is potentially incomplete or corrupted: ",
       "syntax error"},
      {aromaticFirst, "is aromatic or delocalised", "aromatic bond type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvChem::qvmolistream in;
    QvChem::QvGraphMolecule mol;
    // Starts as true so that the check below passes only if the reader really returned false.
    bool read = true;
    const std::string messages =
        Messages([&] { read = QvChem::QvReadChemCompBlock(in, mol, "comp_LIG", c.text); });
    EXPECT_FALSE(read);
    EXPECT_TRUE(Contains(messages, c.message)) << messages;
    EXPECT_FALSE(QvChem::QvHasCIFBlockData(mol));
    // This failure comes after the title has been set, so a false result does not mean the
    // molecule is untouched.
    if (c.text == aromaticFirst) {
      EXPECT_EQ(mol.NumBonds(), 0u);
      EXPECT_STREQ(mol.GetTitle(), "LIG") << "name from the block: comp_LIG";
    }
  }
}

TEST(ChemCompReaderTest, WrittenComponentsReadBack) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  mol.SetTitle("LIG");
  QvChem::QvAtomBase* c = QvStructureTest::AddAtom(mol, {6, 0, 0, 0, "LIG", 1, "A", 1, 0, ' ', " C1 "});
  QvChem::QvAtomBase* o = QvStructureTest::AddAtom(mol, {8, 1.2, 0, 0, "LIG", 1, "A", 1, 0, ' ', " O1 "});
  mol.NewBond(c, o, 2);
  std::string text;
  // The text comes from our own writer, so this fails when writer and reader stop agreeing on the
  // component tags.
  ASSERT_TRUE(QvChem::QvMMCIFText(mol, text, QvChem::QvCIFOptions()));
  QvChem::qvmolistream in;
  QvChem::QvGraphMolecule back;
  ASSERT_TRUE(QvChem::QvReadChemCompBlock(in, back, "LIG", text)) << text;
  const auto atoms = AtomList(back);
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_STREQ(atoms[1]->GetName(), " O1 ");
  double x, y, z;
  back.GetCoords(atoms[1], x, y, z);
  // The coordinate went through decimal text, so it is compared within a tolerance.
  EXPECT_NEAR(x, 1.2, 1e-6);
  ASSERT_EQ(back.NumBonds(), 1u);
}

TEST(CIFReaderTest, StreamsSwitchToMMCIF) {
  ASSERT_NE(QvChem::QvGetFormatHooks().readCIF, nullptr);
  ASSERT_NE(QvChem::QvGetFormatHooks().clearMMCIFBondFlags, nullptr);
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::CIF);
  // The same component twice gives two blocks in one stream: the first two reads must each return
  // one, and the third must find nothing left.
  in.openstring(std::string(kComponent) + kComponent);
  QvChem::QvGraphMolecule first, second;
  ASSERT_TRUE(QvChem::QvReadCIFFile(in, first, 0));
  // The first read switches the stream from CIF to MMCIF, and the second read then starts with the
  // new format.
  EXPECT_EQ(in.GetFormat(), static_cast<unsigned>(QvChem::QvFormat::MMCIF));
  ASSERT_TRUE(QvChem::QvReadCIFFile(in, second, 0));
  EXPECT_EQ(second.NumAtoms(), 5u);
  QvChem::QvGraphMolecule none;
  EXPECT_FALSE(QvChem::QvReadCIFFile(in, none, 0));

  QvChem::qvmolistream queued;
  queued.openstring(kComponent);
  auto ahead = std::make_unique<QvChem::QvGraphMolecule>();
  ahead->SetTitle("queued");
  // A queued molecule goes ahead of the stream's text: reading kComponent instead would have given
  // the title LIG.
  queued.QueueMolecule(std::move(ahead), 0);
  QvChem::QvGraphMolecule fromQueue;
  ASSERT_TRUE(QvChem::QvReadCIFFile(queued, fromQueue, 0));
  EXPECT_STREQ(fromQueue.GetTitle(), "queued");
}

TEST(CIFRefreshTest, EntryIdsEntitiesAndPDBData) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  mol.SetTitle("my protein");
  QvStructureTest::AddAtom(mol, {6, 0, 0, 0, "ALA", 1, "A", 1, 0, ' ', " CA "});
  QvStructureTest::AddAtom(mol, {8, 9, 0, 0, "HOH", 2, "A", 2, 0, ' ', " O  "});
  QvChem::QvSetCIFBlockData(mol,
                            "data_old\n_entry.id old\n_exptl.entry_id old\n_exptl.method X-RAY\n"
                            "loop_\n_entity.id\n_entity.type\n2 water\n1 polymer\n");
  // The refresh must remove PDB records kept from earlier, since they would no longer match the
  // new metadata.
  QvChem::QvAddPDBData(mol, "REMARK", "   1 stale");
  QvChem::QvCIFOptions options;
  options.Set(QvChem::QvCIFOptions::PerceiveChemComp, true);
  ASSERT_TRUE(QvChem::QvRefreshCIFMetadata(mol, options));
  EXPECT_FALSE(QvChem::QvHasPDBData(mol));
  QvChem::QvCIFMetadata meta(QvChem::QvGetCIFBlockData(mol));
  EXPECT_EQ(meta.GetBlockName(), "my_protein");
  EXPECT_EQ(meta.GetCategory("_exptl.")->GetColumn("entry_id"), (Strings{"my_protein"}));
  // The stored rows were "2 water" and then "1 polymer"; after the refresh the ids come in
  // ascending order.
  EXPECT_EQ(meta.GetCategory("_entity.")->GetColumn("id"), (Strings{"1", "2"}));
  // The stored text above has no _chem_comp_atom table, so this one comes from the refresh itself
  // and must be without the type_energy column.
  EXPECT_FALSE(meta.GetCategory("_chem_comp_atom.")->HasAttribute("type_energy"));
  // Coordinates belong to the molecule, so the stored text carries no atom table.
  EXPECT_FALSE(meta.HasCategory("_atom_site."));
}

}  // namespace
