/*
 * Tests how mmCIF header data is parsed into categories, edited, written back as text, kept on a
 * molecule and turned into PDB header records. Several cases go straight from literal CIF text to
 * a QvCIFMetadata and compare its columns or its ToText output. The later ones first store the
 * text on a QvGraphMolecule, because the constructor that takes a molecule and the PDB extraction
 * both read it from there. Expected failures are checked through a false result, a captured
 * message, or both.
 */
#include "chem/structure/cif_metadata.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/formats/format_hooks.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/cif_options.h"
#include "chem/structure/pdb_names.h"
#include "structure_test_util.h"

namespace {

using QvChem::QvCIFMetadata;
using QvChem::QvCIFOptions;
using QvStructureTest::Contains;
using QvStructureTest::Messages;
using Strings = std::vector<std::string>;

TEST(CIFOptionsTest, NamesDefaultsAndCopies) {
  QvCIFOptions options;
  EXPECT_EQ(options.GetName(), "MMCIF Writer Options");
  ASSERT_EQ(options.NumParameters(), 7u);
  // The array index is the slot number, so this fixes the order of the parameters as well as their
  // names. GetParameter(4) below depends on that order to reach the struct groups.
  const char* names[] = {"-perceive_entity",     "-perceive_chem_comp", "-perceive_cell",
                         "-perceive_symmetry",   "-perceive_struct",    "-perceive_experiment",
                         "-perceive_other"};
  for (unsigned slot = 0; slot < 7; ++slot) {
    EXPECT_EQ(options.GetParameter(slot)->GetName(), names[slot]);
    EXPECT_FALSE(options.Get(slot));
  }
  EXPECT_TRUE(Contains(options.GetParameter(4)->GetBrief(), "CIF structre groups"));
  options.Set(QvCIFOptions::PerceiveCell, true);
  // CreateCopy hands back an owned base pointer, so it goes into a unique_ptr and is cast down to
  // check that the copy kept its derived type.
  std::unique_ptr<QvSystem::QvOptions> copy(options.CreateCopy());
  auto* cifCopy = dynamic_cast<QvCIFOptions*>(copy.get());
  ASSERT_NE(cifCopy, nullptr);
  EXPECT_TRUE(cifCopy->Get(QvCIFOptions::PerceiveCell));
  // A change in the copy must not reach the source, which would happen if both shared their
  // parameter objects.
  cifCopy->Set(QvCIFOptions::PerceiveOther, true);
  EXPECT_FALSE(options.Get(QvCIFOptions::PerceiveOther));
}

TEST(CIFMetadataTest, ParseSkipsAtomTablesAndKeepsTokens) {
  const std::string text =
      "data_1ABC\n_entry.id 1ABC\n"
      "loop_\n_atom_site.id\n_atom_site.type_symbol\n1 C\n2 N\n"
      "_struct.title 'A long title'\n"
      "loop_\n_cell.a\n_cell.b\n1 2\n3 4\n5 6\n_cell.length_a 10.0\n";
  QvCIFMetadata meta(text);
  EXPECT_EQ(meta.GetBlockName(), "1ABC");
  // The _atom_site loop is dropped, and the names come back sorted rather than in file order,
  // where _entry. came first.
  EXPECT_EQ(meta.GetCategoryNames(), (Strings{"_cell.", "_entry.", "_struct."}));
  EXPECT_EQ(meta.GetCategory("_entry.")->GetColumn("id"), (Strings{"1ABC"}));
  // With true as the second argument the column keeps the quotes of the source token.
  EXPECT_EQ(meta.GetCategory("_struct.")->GetColumn("title", true), (Strings{"'A long title'"}));
  // The single value _cell.length_a follows a _cell loop of three rows, so it joins that category
  // as one more column and is repeated on each of the three rows.
  EXPECT_EQ(meta.GetCategory("_cell.")->GetColumn("length_a"), (Strings{"10.0", "10.0", "10.0"}));
}

TEST(CIFMetadataTest, DuplicateLoopsAndInvalidText) {
  const std::string text =
      "data_x\nloop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n"
      "loop_\n_entity.details\n_entity.src\n3 polymer\n4 water\n";
  QvCIFMetadata meta;
  // A repeated loop does not fail the parse. The second _entity loop is dropped as a whole even
  // though its columns are new, and the message is captured at Debug level.
  EXPECT_TRUE(Contains(Messages([&] { EXPECT_TRUE(meta.Parse(text)); },
                                QvSystem::QvErrorLevel::Debug),
                       "Multiple copies of Loop type _entity., skipping.\n"));
  EXPECT_EQ(meta.GetCategory("_entity.")->GetColumn("id"), (Strings{"1", "2"}));
  QvCIFMetadata broken;
  // An open quote and text without a data_ line both have to end in false, not in an exception
  // that leaves Parse.
  EXPECT_FALSE(broken.Parse("data_x\nloop_\n_a.b\n'unterminated\n"));
  EXPECT_FALSE(broken.Parse("no block here"));
}

TEST(CIFMetadataTest, ToTextOrderAndLayout) {
  QvCIFMetadata meta;
  meta.SetEntryName("X");
  EXPECT_EQ(meta.ToText(), "data_X\n#\n_entry.id X\n#\n");

  // FromColumns takes the values row by row in one flat list: with two column names, the four
  // values make the rows "1 polymer" and "2 water".
  meta.AddCategory(QvChem::QvCIFCategory::FromColumns("_entity.", {"id", "type"},
                                                      {"1", "polymer", "2", "water"}));
  const std::string text = meta.ToText();
  // The two names first differ at their fifth character, where i sorts before r, so the category
  // added last is written first.
  EXPECT_LT(text.find("_entity.id"), text.find("_entry.id")) << "byte order of the names";
  EXPECT_TRUE(Contains(text, "loop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n#\n"));
  // A name that is already present is refused, and removing an absent one returns false, so
  // callers can tell that nothing was done.
  EXPECT_FALSE(meta.AddCategory(QvChem::QvCIFCategory("_entity.", "_entity.id", "3")));
  EXPECT_FALSE(meta.RemoveCategory("_nothing."));
  EXPECT_TRUE(meta.RemoveCategory("_entity."));

  // Round trip through text keeps every category.
  QvCIFMetadata again(meta.ToText());
  EXPECT_EQ(again.ToText(), meta.ToText());
}

TEST(CIFMetadataTest, MoleculeStorage) {
  QvChem::QvGraphMolecule mol;
  mol.SetTitle("my protein");
  EXPECT_FALSE(QvChem::QvHasCIFBlockData(mol));
  // Without stored text the constructor builds the block from the title. The space becomes an
  // underscore, since white space would end a CIF block name.
  QvCIFMetadata fromTitle(mol);
  EXPECT_EQ(fromTitle.GetBlockName(), "my_protein");
  EXPECT_EQ(fromTitle.GetCategory("_entry.")->GetColumn("id"), (Strings{"my_protein"}));

  // Appending joins the pieces exactly as given, so each piece has to bring its own line end.
  EXPECT_TRUE(QvChem::QvAppendCIFBlockData(mol, "data_a\n"));
  EXPECT_TRUE(QvChem::QvAppendCIFBlockData(mol, "_entry.id a\n"));
  EXPECT_EQ(QvChem::QvGetCIFBlockData(mol), "data_a\n_entry.id a\n");
  // Source and target being the same molecule is refused with false.
  EXPECT_FALSE(QvChem::QvCopyCIFBlockData(mol, mol));
  QvChem::QvGraphMolecule other;
  EXPECT_TRUE(QvChem::QvCopyCIFBlockData(other, mol));
  EXPECT_EQ(QvChem::QvGetCIFBlockData(other), "data_a\n_entry.id a\n");
  QvChem::QvClearCIFBlockData(other);
  EXPECT_FALSE(QvChem::QvHasCIFBlockData(other));

  const QvChem::QvFormatHooks hooks = QvChem::QvGetFormatHooks();
  // The hooks are called through pointers below, so a missing one must stop the test here rather
  // than crash it.
  ASSERT_NE(hooks.copyCIFBlockData, nullptr);
  ASSERT_NE(hooks.clearCIFBlockData, nullptr);
  hooks.copyCIFBlockData(other, mol);
  EXPECT_TRUE(QvChem::QvHasCIFBlockData(other));
  hooks.clearCIFBlockData(other);
  EXPECT_FALSE(QvChem::QvHasCIFBlockData(other));

  QvChem::QvSetCIFBlockData(mol, "data_x\nloop_\n'bad");
  // A constructor has no result to return, so unreadable stored text shows up as a message that
  // names the molecule by its title.
  EXPECT_TRUE(Contains(Messages([&] { QvCIFMetadata invalid(mol); }),
                       "Unable to read CIF metadata for: my protein, invalid content"));
}

TEST(CIFMetadataTest, EntryIdsAndChemCompColumns) {
  QvChem::QvGraphMolecule mol;
  mol.SetTitle("new name");
  QvChem::QvSetCIFBlockData(mol,
                            "data_old\n_entry.id old\n_cell.entry_id old\n_cell.length_a 5\n"
                            "loop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.type_energy\nA x\nB y\n");
  QvCIFMetadata meta(mol);
  meta.ApplyEntryId(mol);
  // The new id comes from the molecule's title, not from the stored block, and it reaches entry_id
  // columns outside _entry: "old" in _cell becomes "new_name".
  EXPECT_EQ(meta.GetCategory("_cell.")->GetColumn("entry_id"), (Strings{"new_name"}));
  QvCIFOptions options;
  meta.PruneChemCompColumns(options);
  // Pruning depends on the option: type_energy survives while PerceiveChemComp is off and goes
  // once it is on.
  EXPECT_TRUE(meta.GetCategory("_chem_comp_atom.")->HasAttribute("type_energy"));
  options.Set(QvCIFOptions::PerceiveChemComp, true);
  meta.PruneChemCompColumns(options);
  EXPECT_FALSE(meta.GetCategory("_chem_comp_atom.")->HasAttribute("type_energy"));
}

TEST(CIFBlockNameTest, FromTitle) {
  QvChem::QvGraphMolecule mol;
  mol.SetTitle("my ligand (1) > part");
  // This rule is not the one QvCIFMetadata uses for titles: the space in "my ligand" vanishes
  // here, while "my protein" became "my_protein" above.
  EXPECT_EQ(QvChem::QvCIFBlockNameFromTitle(mol), "myligand_1__DU__part");
}

TEST(PDBHeaderFromCIFTest, PairsAndFailures) {
  QvChem::QvGraphMolecule mol;
  QvChem::QvSetCIFBlockData(
      mol,
      "data_1ABC\n_entry.id 1ABC\n_struct_keywords.pdbx_keywords HYDROLASE\n"
      "_struct.title 'A test structure'\n_cell.length_a 10\n_cell.length_b 20\n"
      "_cell.length_c 30\n_cell.angle_alpha 90\n_cell.angle_beta 90\n_cell.angle_gamma 90\n"
      "_symmetry.space_group_name_H-M 'P 1'\n");
  ASSERT_TRUE(QvChem::QvExtractPDBHeaderFromCIF(mol));
  std::vector<std::pair<std::string, std::string>> pairs;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvSDDataPair>> it(QvChem::QvGetPDBDataPairList(mol));
  for (; it->IsValid(); it->Next()) pairs.emplace_back(it->Target()->tag, it->Target()->value);
  ASSERT_FALSE(pairs.empty());
  EXPECT_EQ(pairs.front().first, "HEADER");
  bool sawTitle = false, sawCryst = false;
  for (const auto& [tag, value] : pairs) {
    // Tags are padded to six characters, the width of a PDB record name, which is why TITLE is
    // compared with a trailing space. The title text comes back in upper case.
    EXPECT_EQ(tag.size(), 6u) << tag;
    sawTitle |= tag == "TITLE " && Contains(value, "A TEST STRUCTURE");
    sawCryst |= tag == "CRYST1";
  }
  EXPECT_TRUE(sawTitle);
  EXPECT_TRUE(sawCryst);

  // Failures of gemmi come back as false with a warning, never as exceptions.
  QvChem::QvGraphMolecule broken;
  QvChem::QvSetCIFBlockData(broken, "data_x\nloop_\n'unterminated");
  EXPECT_TRUE(Contains(Messages([&] { EXPECT_FALSE(QvChem::QvExtractPDBHeaderFromCIF(broken)); }),
                       "Unable to make PDB header records"));
  QvChem::QvGraphMolecule longChain;
  std::string atomSite = "data_x\nloop_\n";
  for (const char* tag : {"id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                          "label_asym_id", "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code",
                          "Cartn_x", "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv",
                          "pdbx_formal_charge", "auth_seq_id", "auth_asym_id",
                          "pdbx_PDB_model_num"})
    atomSite += std::string("_atom_site.") + tag + "\n";
  // One value for each tag above, in the same order. The seventeenth, LONG, is the auth_asym_id,
  // and its four letters do not fit the chain field of a PDB record.
  atomSite += "1 C CA . ALA A 1 . ? 0 0 0 1 20 ? 1 LONG 1\n";
  QvChem::QvSetCIFBlockData(longChain, atomSite);
  EXPECT_TRUE(Contains(Messages([&] { EXPECT_FALSE(QvChem::QvExtractPDBHeaderFromCIF(longChain)); }),
                       "chain name too long"));
  QvChem::QvGraphMolecule noBlock;
  QvChem::QvSetCIFBlockData(noBlock, "# only a comment\n");
  // A comment alone gives no data block to work on, which must also end in false. Messages only
  // captures the output here; its text is not checked.
  Messages([&] { EXPECT_FALSE(QvChem::QvExtractPDBHeaderFromCIF(noBlock)); });
}

}  // namespace
