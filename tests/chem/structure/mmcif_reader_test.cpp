/*
 * Checks how a CIF block with atom sites becomes molecules, using small texts built from one
 * shared column header plus atom rows. Tests that go through ReadBlock hand the text straight to
 * QvReadMMCIFBlock: the first model fills the molecule, later models are drained from the stream's
 * queue, and the reported messages are captured. That path shows the reader's own bonds, before
 * any connectivity step. The last three tests open the text in a stream and read molecule by
 * molecule, so that perceived bonds, hydrogens, charges and the grouping of models into conformers
 * are seen as well.
 */
#include "chem/structure/mmcif_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/cif_metadata.h"
#include "chem/structure/cif_reader.h"
#include "chem/structure/connectivity.h"
#include "foundation/error_handler.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::AtomList;
using QvStructureTest::BondSet;
using QvStructureTest::Contains;
using QvStructureTest::Messages;

// The loop is left open at the end, so atom rows are simply appended. Each row has to give 18
// values in this order, with '.' or '?' for an absent one; a missing value would shift all that
// follow. The label columns and the author columns are separate: label_seq_id is the ninth value,
// auth_seq_id the sixteenth.
const char kHeader[] =
    "data_TEST\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_entity_id\n_atom_site.label_seq_id\n"
    "_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n"
    "_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";

// Residues 10 and 11 of chain A with C and N 1.33 apart, then the first N again as model 2.
const char kTwoModels[] =
    "ATOM 1 N N . GLY A 1 1 ? 0.000 0.000 0.000 1.00 10.0 10 A 1\n"
    "ATOM 2 C C . GLY A 1 1 ? 2.009 1.420 0.000 0.50 12.5 10 A 1\n"
    "ATOM 3 N N . GLY A 1 2 ? 3.339 1.420 0.000 1.00 10.0 11 A 1\n"
    "ATOM 4 N N . GLY A 1 1 ? 0.000 0.000 0.000 1.00 10.0 10 A 2\n";

// Outcome of one ReadBlock call. The first model is in mol and the later ones are in queued, in
// the order the stream gave them out; this object owns them, so atom pointers taken from either
// are valid only while it lives.
struct Read {
  bool ok = false;
  std::string messages;
  QvChem::QvGraphMolecule mol;
  std::vector<std::unique_ptr<QvChem::QvMolBase>> queued;
};

// The block name is fixed to "TEST", which is why that name turns up as the title and in the
// expected messages. The queue is drained whether or not the read succeeded, so a test can also
// check that a refused block left nothing behind.
std::unique_ptr<Read> ReadBlock(const std::string& text, unsigned flavour = 0x403F,
                                unsigned level = QvSystem::QvErrorLevel::Warning) {
  auto read = std::make_unique<Read>();
  // This stream is never opened on any text. It serves as the place where the reader queues the
  // models after the first.
  QvChem::qvmolistream in;
  // The read runs inside the capture, at the given level. A test that looks for notes below a
  // warning has to pass a lower level, as ConnectionRecords does with Debug.
  read->messages = Messages(
      [&] { read->ok = QvChem::QvReadMMCIFBlock(in, read->mol, "TEST", text, flavour); }, level);
  while (in.HasQueuedMolecules()) read->queued.push_back(in.PopQueuedMolecule());
  return read;
}

// Rows 1 to 3 are model 1 and row 4 is model 2, so three atoms land in the molecule and one in the
// queue. The carbon of row 2 has an occupancy of 0.50 and a B of 12.5, unlike its neighbours, so a
// value taken from the wrong row would show.
TEST(MMCIFReaderTest, ModelsResiduesAndPeptideBond) {
  const std::string text = std::string(kHeader) + kTwoModels;
  const auto read = ReadBlock(text);
  ASSERT_TRUE(read->ok) << read->messages;
  const auto atoms = AtomList(read->mol);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_STREQ(read->mol.GetTitle(), "TEST");
  EXPECT_EQ(read->mol.GetDimension(), 3u);
  // The block is kept with the first molecule character for character, header included; the queued
  // model carries no copy, as checked further down.
  EXPECT_EQ(QvChem::QvGetCIFBlockData(read->mol), text);
  const QvChem::QvResidue& c = QvChem::QvAtomGetResidue(*atoms[1]);
  EXPECT_EQ(c.GetName(), "GLY");
  // The residue number comes from the author column (10) and the sequence number from the label
  // column (1). Swapping the two columns in the reader would fail here.
  EXPECT_EQ(c.GetResidueNumber(), 10);
  EXPECT_EQ(c.GetSequenceNumber(), 1);
  EXPECT_EQ(c.GetSerialNumber(), 2);
  EXPECT_EQ(c.GetModelNumber(), 1);
  EXPECT_EQ(c.GetFragmentNumber(), 1);
  EXPECT_EQ(c.GetChainID(), "A");
  EXPECT_EQ(c.GetSubChainID(), "A");
  EXPECT_EQ(c.GetEntityID(), "1");
  // A '.' in the alternate location column is read as a blank character, not as a dot.
  EXPECT_EQ(c.GetAlternateLocation(), ' ');
  EXPECT_FLOAT_EQ(c.GetOccupancy(), 0.5f);
  EXPECT_FLOAT_EQ(c.GetBFactor(), 12.5f);
  // Atom names are padded to four characters in the PDB manner, so the one-letter element C starts
  // in the second place.
  EXPECT_STREQ(atoms[1]->GetName(), " C  ");
  // Only the peptide bond: other bonds are the stream's connectivity step.
  EXPECT_EQ(BondSet(read->mol), (std::set<std::pair<unsigned, unsigned>>{{1, 2}}));

  // The second model has a lone nitrogen, hence no bond. Its model number is still 2: it is taken
  // from the file and not restarted for each molecule.
  ASSERT_EQ(read->queued.size(), 1u);
  const QvChem::QvMolBase& second = *read->queued[0];
  EXPECT_EQ(second.NumAtoms(), 1u);
  EXPECT_EQ(second.NumBonds(), 0u);
  EXPECT_FALSE(QvChem::QvHasCIFBlockData(second));
  EXPECT_EQ(QvChem::QvAtomGetResidue(*AtomList(second)[0]).GetModelNumber(), 2);
}

// The three cases keep the same C and N positions, 1.33 apart, and vary just the author number or
// the chain. Distance alone is therefore not enough: 10 and 11 of chain A bond, 10 and 12 do not,
// and neither do A 10 and B 11.
TEST(MMCIFReaderTest, PeptideBondsNeedNeighbouringNumbersOfOneChain) {
  struct Case {
    const char* third;
    bool bonded;
    const char* why;
  };
  const Case cases[] = {
      {"ATOM 3 N N . GLY A 1 2 ? 3.339 1.420 0.000 1.00 10.0 11 A 1\n", true, "10 and 11"},
      {"ATOM 3 N N . GLY A 1 2 ? 3.339 1.420 0.000 1.00 10.0 12 A 1\n", false, "10 and 12"},
      {"ATOM 3 N N . GLY B 1 2 ? 3.339 1.420 0.000 1.00 10.0 11 B 1\n", false, "other chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto read = ReadBlock(std::string(kHeader) +
                                "ATOM 2 C C . GLY A 1 1 ? 2.009 1.420 0.000 1.00 10.0 10 A 1\n" +
                                c.third);
    ASSERT_TRUE(read->ok) << read->messages;
    EXPECT_EQ(read->mol.NumBonds(), c.bonded ? 1u : 0u);
  }
}

// The two CA rows are alternates A and B of one atom. The flavours differ in the bit 0x40: without
// it one of the pair is dropped and 2 atoms remain, with it all 3 are kept.
TEST(MMCIFReaderTest, AlternateLocations) {
  const std::string text = std::string(kHeader) +
                           "ATOM 1 C CA A SER A 1 1 ? 0 0 0 0.6 10 5 A 1\n"
                           "ATOM 2 C CA B SER A 1 1 ? 0.1 0 0 0.4 10 5 A 1\n"
                           "ATOM 3 O OG ! SER A 1 1 ? 1.4 0 0 1 10 5 A 1\n";
  EXPECT_EQ(ReadBlock(text, 0x403F)->mol.NumAtoms(), 2u);
  const auto all = ReadBlock(text, 0x407F);
  ASSERT_EQ(all->mol.NumAtoms(), 3u);
  const auto atoms = AtomList(all->mol);
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[1]).GetAlternateLocation(), 'B');
  // An alternate location need not be a letter; '!' is kept as it stands.
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[2]).GetAlternateLocation(), '!');
}

// The values are stored as integers scaled by 10000, so 0.25 becomes 2500 and 0.125 becomes 1250.
// Rows are tied to atoms through the id column.
TEST(MMCIFReaderTest, AnisotropicValues) {
  const std::string text =
      std::string(kHeader) +
      "ATOM 1 C CA . SER A 1 1 ? 0 0 0 1 10 5 A 1\n"
      "ATOM 2 C CB . SER A 1 1 ? 1.5 0 0 1 10 5 A 1\n"
      "loop_\n_atom_site_anisotrop.id\n_atom_site_anisotrop.U[1][1]\n"
      "_atom_site_anisotrop.U[2][2]\n_atom_site_anisotrop.U[3][3]\n_atom_site_anisotrop.U[1][2]\n"
      "_atom_site_anisotrop.U[1][3]\n_atom_site_anisotrop.U[2][3]\n"
      "1 0.25 0.5 0.125 0 0 0\n2 0.5 -0.5 0 0.1 0 0\n";
  const auto read = ReadBlock(text);
  ASSERT_TRUE(read->ok) << read->messages;
  const auto atoms = AtomList(read->mol);
  QvChem::QvAnisouRecord u;
  ASSERT_TRUE(QvChem::QvGetAnisou(u, atoms[0]));
  EXPECT_EQ(u.u11, 2500);
  EXPECT_EQ(u.u22, 5000);
  EXPECT_EQ(u.u33, 1250);
  EXPECT_EQ(u.u12, 0);
  // Atom 2 has 0.5, -0.5 and 0 on the diagonal. The sum is 0, so no record is attached, although
  // U[1][2] is 0.1.
  EXPECT_FALSE(QvChem::QvGetAnisou(u, atoms[1])) << "diagonal adds up to 0";
}

// A component table in the block: residue names are padded (" DA") but the tables name them
// bare, hydrogen rows also bond deuterium sites, and bond types outside single, double and
// triple are skipped with a warning.
const char kComponentTables[] =
    "loop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
    "DA P P\nDA OP1 O\nABC C1 C\nABC H1 H\nABC O1 O\n"
    "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
    "_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_aromatic_flag\n"
    "_chem_comp_bond.pdbx_stereo_config\n"
    "DA P OP1 doub N N\nABC H1 C1 sing N N\nABC C1 O1 arom Y N\n";

// Atoms 0 and 1 are the DA residue, atoms 2 to 4 the ABC residue. The rows P-OP1 and H1-C1 each
// give a bond, the latter although the site is named D1. The C1-O1 row has the type arom, so that
// pair stays unbonded and a warning is given. ReadBlock runs no distance-based step that could add
// it afterwards.
TEST(MMCIFReaderTest, ComponentBonds) {
  const std::string text = std::string(kHeader) +
                           "ATOM 1 P P . DA A 1 1 ? 0 0 0 1 10 1 A 1\n"
                           "ATOM 2 O OP1 . DA A 1 1 ? 1.5 0 0 1 10 1 A 1\n"
                           "HETATM 3 C C1 . ABC B 2 . ? 5 0 0 1 10 2 B 1\n"
                           "HETATM 4 D D1 . ABC B 2 . ? 6 0 0 1 10 2 B 1\n"
                           "HETATM 5 O O1 . ABC B 2 . ? 4 0 0 1 10 2 B 1\n" +
                           kComponentTables;
  const auto read = ReadBlock(text);
  ASSERT_TRUE(read->ok) << read->messages;
  EXPECT_TRUE(Contains(read->messages, "Incorrect bond type from input file.")) << read->messages;
  const auto atoms = AtomList(read->mol);
  // The residue name is padded to three characters while the component table says DA, so the
  // lookup has to ignore the padding for the bond below to appear.
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[0]).GetName(), " DA");
  // Fragment numbers follow the chains: chain A is 1, chain B is 2.
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[2]).GetFragmentNumber(), 2);
  EXPECT_EQ(atoms[3]->GetAtomicNum(), 1u) << "deuterium is hydrogen";
  EXPECT_EQ(BondSet(read->mol), (std::set<std::pair<unsigned, unsigned>>{{0, 1}, {2, 3}}));
  const QvChem::QvBondBase* pOp1 = read->mol.GetBond(atoms[0], atoms[1]);
  ASSERT_NE(pOp1, nullptr);
  EXPECT_EQ(pOp1->GetOrder(), 2u);
  // Bonds made from the component table carry this tag, and atoms matched in the table carry a
  // flag of their own, so later steps can tell them from bonds found by other means.
  const unsigned specTag = QvSystem::QvGetTag(QvChem::QvMMCIFSpecBondFlagName);
  EXPECT_TRUE(pOp1->HasData(specTag));
  EXPECT_TRUE(atoms[0]->HasData(QvSystem::QvGetTag("__ChemComp_FLAG__")));
}

// Three records, one bond. The disulfide joins atoms 0 and 1; the metal link is ignored with a
// note; the covalent record names residue A 99, which has no atoms here, so it adds nothing. The
// count in the last message is therefore 1.
TEST(MMCIFReaderTest, ConnectionRecords) {
  const std::string text =
      std::string(kHeader) +
      "ATOM 1 S SG . CYS A 1 1 ? 0 0 0 1 10 3 A 1\n"
      "ATOM 2 S SG . CYS A 1 2 ? 2.04 0 0 1 10 30 A 1\n"
      "HETATM 3 ZN ZN . ZN B 2 . ? 0 2.3 0 1 10 101 B 1\n"
      "loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n_struct_conn.ptnr1_auth_asym_id\n"
      "_struct_conn.ptnr1_auth_seq_id\n_struct_conn.ptnr1_label_comp_id\n"
      "_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr2_auth_asym_id\n"
      "_struct_conn.ptnr2_auth_seq_id\n_struct_conn.ptnr2_label_comp_id\n"
      "_struct_conn.ptnr2_label_atom_id\n_struct_conn.ptnr1_label_asym_id\n"
      "_struct_conn.ptnr2_label_asym_id\n_struct_conn.ptnr1_label_seq_id\n"
      "_struct_conn.ptnr2_label_seq_id\n"
      "disulf1 disulf A 3 CYS SG A 30 CYS SG A A 1 2\n"
      "metalc1 metalc A 3 CYS SG B 101 ZN ZN A B 1 .\n"
      "covale1 covale A 99 CYS SG A 30 CYS SG A A 9 2\n";
  // The Debug level is passed so that the notes about ignored and generated links are part of the
  // captured text.
  const auto read = ReadBlock(text, 0x403F, QvSystem::QvErrorLevel::Debug);
  ASSERT_TRUE(read->ok) << read->messages;
  EXPECT_EQ(BondSet(read->mol), (std::set<std::pair<unsigned, unsigned>>{{0, 1}}));
  EXPECT_TRUE(Contains(read->messages, "Ignoring metal bond link record")) << read->messages;
  EXPECT_TRUE(Contains(read->messages, "Generated 1 bonds from LINK records")) << read->messages;
}

// Each case must make the read return false and report the given text, which is matched as a part
// of the messages. The prefixes differ by stage: a quote left open is reported as a problem of the
// header data, a repeated tag or an unknown bond type as one of the file.
TEST(MMCIFReaderTest, Failures) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The type quad is unknown and refuses the block, while arom in ComponentBonds is known but
  // skipped with a warning. The limit is the range of a 32-bit int: 2147483648 is one past the
  // largest value. In the row that tests it, -2147483648 is still in range, so the id is what gets
  // refused. That message says "atom 1" because atoms are counted by row, not by their id. A '?'
  // for a coordinate counts as non-finite, the same as nan.
  const Case cases[] = {
      {std::string(kHeader) + "ATOM 1 C CA . SER A 1 1 ? 0 0 0 1 10 5 A 1\n" +
           "loop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
           "SER CA C\nloop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n"
           "_chem_comp_bond.atom_id_2\n_chem_comp_bond.value_order\n"
           "_chem_comp_bond.pdbx_aromatic_flag\n_chem_comp_bond.pdbx_stereo_config\n"
           "SER CA CB quad N N\n",
       "Failed to parse MMCIF file, file is potentially incomplete or corrupted: Unexpected bond "
       "type: quad"},
      {"data_TEST\nloop_\n_atom_site.id\n'unterminated\n",
       "Failed to parse MMCIF file, header data is potentially incomplete or corrupted: "},
      {"data_TEST\n_atom_site.id 1\n_atom_site.id 2\n",
       "Failed to parse MMCIF file, file is potentially incomplete or corrupted: "},
      // Coordinates that are not numbers refuse the block, as every coordinate reader does.
      {std::string(kHeader) + "ATOM 1 N N . GLY A 1 1 ? 0 0 0 1 10 10 A 1\n"
                              "ATOM 2 C CA . GLY A 1 1 ? 1.5 ? 0 1 10 10 A 1\n",
       "Non-finite coordinate of atom 2 in mmCIF record \"TEST\"; record refused"},
      {std::string(kHeader) + "ATOM 1 N N . GLY A 1 1 ? nan 0 0 1 10 10 A 1\n",
       "Non-finite coordinate of atom 1 in mmCIF record \"TEST\"; record refused"},
      // Numbers past int are refused before gemmi's converter overflows on them.
      {std::string(kHeader) + "ATOM 1 N N . GLY A 1 1 ? 0 0 0 1 10 10 A 1\n"
                              "ATOM 2 N N . GLY A 1 2 ? 0 0 0 1 10 12345678901234567890 A 1\n",
       "mmCIF block TEST: _atom_site.auth_seq_id 12345678901234567890 of atom 2 is out of the "
       "integer range; block refused"},
      {std::string(kHeader) + "ATOM 2147483648 N N . GLY A 1 1 ? 0 0 0 1 10 -2147483648 A 1\n",
       "_atom_site.id 2147483648 of atom 1 is out of the integer range"},
      // gemmi reads the reference alignments as integers too.
      {std::string(kHeader) + "ATOM 1 N N . GLY A 1 1 ? 0 0 0 1 10 10 A 1\n" +
           "_struct_ref_seq.ref_id 1\n_struct_ref_seq.seq_align_beg 2147483648\n",
       "mmCIF block TEST: _struct_ref_seq.seq_align_beg 2147483648 of row 1 is out of the "
       "integer range; block refused"},
      {std::string(kHeader) + "ATOM 1 N N . GLY A 1 1 ? 0 0 0 1 10 10 A 1\n" +
           "loop_\n_struct_ref_seq.ref_id\n_struct_ref_seq.db_align_end\n1 12\n"
           "2 12345678901234567890\n",
       "_struct_ref_seq.db_align_end 12345678901234567890 of row 2 is out of the integer range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto read = ReadBlock(c.text);
    EXPECT_FALSE(read->ok);
    EXPECT_TRUE(Contains(read->messages, c.message)) << read->messages;
  }
}

// A table of models x 30 chains x 1000 atoms, large enough to be read in pieces (each piece's
// atoms turned into the molecules before the next piece is parsed); row gives each row's
// coordinates, occupancy, B and author residue number from the atom's number in the block.
std::string LargeTable(int models, const std::function<std::string(int)>& row) {
  std::string text = kHeader;
  // The counter runs on over chains and models, so with two models of 30000 atoms the second one
  // starts at 30001. The row callback gets this number and can single out one atom of the table.
  int number = 0;
  for (int model = 1; model <= models; ++model)
    for (int chain = 0; chain < 30; ++chain)
      for (int atom = 0; atom < 1000; ++atom) {
        const std::string name = "C" + std::to_string(chain);
        ++number;
        // The row callback has to return exactly six values: x, y, z, occupancy, B and author
        // residue number. The chain name is written twice, as the label chain and as the author
        // chain.
        text += "ATOM " + std::to_string(number) + " C CA . GLY " + name + " 1 " +
                std::to_string(atom + 1) + " ? " + row(number) + " " + name + " " +
                std::to_string(model) + "\n";
      }
  return text;
}

// Atoms 4 A apart along x, numbered within their chain.
std::string Placed(int number) {
  // The modulus makes x start again at 0 after 996 steps, and the residue number runs from 1 to
  // 1000 in each chain. Atom 1001, the first of the second chain, gets 1001 % 997 * 4 = 16 and
  // residue 1.
  return std::to_string(number % 997 * 4) + " 0 0 1 10 " + std::to_string((number - 1) % 1000 + 1);
}

// One model is 30 chains of 1000 atoms, so each of the two molecules must have 30000. The first
// and last atoms are looked at because errors in joining pieces would shift their numbers.
TEST(MMCIFReaderTest, LargeTablesReadInPiecesAsWhole) {
  const std::string text = LargeTable(2, Placed);
  const auto read = ReadBlock(text);
  ASSERT_TRUE(read->ok) << read->messages;
  ASSERT_EQ(read->mol.NumAtoms(), 30000u);
  ASSERT_EQ(read->queued.size(), 1u);
  EXPECT_EQ(read->queued[0]->NumAtoms(), 30000u);
  // The stored block is still the full text, even though the atom table was parsed piece by piece.
  EXPECT_EQ(QvChem::QvGetCIFBlockData(read->mol), text);
  const auto atoms = AtomList(read->mol);
  const QvChem::QvResidue& last = QvChem::QvAtomGetResidue(*atoms.back());
  EXPECT_EQ(last.GetChainID(), "C29");
  EXPECT_EQ(last.GetSerialNumber(), 30000);
  EXPECT_EQ(last.GetFragmentNumber(), 30);
  const QvChem::QvResidue& queued = QvChem::QvAtomGetResidue(*AtomList(*read->queued[0]).front());
  // The first chain of model 2 is C0 again and gets fragment 1, not 31: a chain that recurs in a
  // later model keeps its number. The serial number does go on.
  EXPECT_EQ(queued.GetModelNumber(), 2);
  EXPECT_EQ(queued.GetFragmentNumber(), 1) << "fragments are numbered over all models";
  EXPECT_EQ(queued.GetSerialNumber(), 30001);

  // Refusals come in the order of a whole read: every piece passes gemmi and the integer checks
  // before a non-finite coordinate is told; the molecule is left empty and nothing is queued.
  struct Case {
    std::function<std::string(int)> row;
    const char* message;
  };
  // In the first case the bad coordinate is at atom 25000, when earlier atoms may already be in
  // the molecule, which must then be emptied. In the second, atom 5 has a missing coordinate and
  // atom 25000 a number out of range; the integer is the one reported, although its row comes
  // later.
  const Case cases[] = {
      {[](int n) { return n == 25000 ? std::string("0 nan 0 1 10 1000") : Placed(n); },
       "Non-finite coordinate of atom 25000 in mmCIF record \"TEST\"; record refused"},
      {[](int n) {
         return n == 5       ? std::string("0 ? 0 1 10 5")
                : n == 25000 ? std::string("0 0 0 1 10 99999999999")
                             : Placed(n);
       },
       "_atom_site.auth_seq_id 99999999999 of atom 25000 is out of the integer range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto refused = ReadBlock(LargeTable(1, c.row));
    EXPECT_FALSE(refused->ok);
    EXPECT_TRUE(Contains(refused->messages, c.message)) << refused->messages;
    EXPECT_EQ(refused->mol.NumAtoms(), 0u);
    EXPECT_TRUE(refused->queued.empty());
  }
}

// The largest int as the serial number and the smallest as the residue number are both accepted.
// The label number has 13 digits but its value is 1, so a range check has to go by value and not
// by length.
TEST(MMCIFReaderTest, IntegerBoundsAreRead) {
  const auto read = ReadBlock(std::string(kHeader) +
                              "ATOM 2147483647 N N . GLY A 1 0000000000001 ? 0 0 0 1 10 "
                              "-2147483648 A 1\n");
  ASSERT_TRUE(read->ok) << read->messages;
  const QvChem::QvResidue& record = QvChem::QvAtomGetResidue(*AtomList(read->mol)[0]);
  // Written as a difference because 2147483648 does not fit an int, so a plain -2147483648 would
  // be an expression of a wider type.
  EXPECT_EQ(record.GetResidueNumber(), -2147483647 - 1);
  EXPECT_EQ(record.GetSerialNumber(), 2147483647);
  EXPECT_EQ(record.GetSequenceNumber(), 1);
}

// A ligand (benzamide, 9 atoms) and a peptide link between residues 10 and 11, as model n of
// a block, moved by n along x; extra adds an oxygen to the ligand.
std::string BenzamideModel(int n, bool extra = false) {
  struct Row {
    const char* element;
    const char* name;
    const char* residue;
    int number;
    double x, y;
  };
  // Number 1 marks the ligand rows, which become HETATM with label chain B; the others are ATOM
  // with label chain A. The author chain is A for both. The peptide pair lies at y = 11.42, too
  // far from the ring to be bonded to it. O2 is last, 1.5 from C4, so that adding it leaves the
  // positions 0 to 10 of the other atoms as they are.
  const Row rows[] = {
      {"C", "C1", "BZA", 1, 1.390, 0.000},   {"C", "C2", "BZA", 1, 0.695, 1.204},
      {"C", "C3", "BZA", 1, -0.695, 1.204},  {"C", "C4", "BZA", 1, -1.390, 0.000},
      {"C", "C5", "BZA", 1, -0.695, -1.204}, {"C", "C6", "BZA", 1, 0.695, -1.204},
      {"C", "C7", "BZA", 1, 2.880, 0.000},   {"O", "O1", "BZA", 1, 3.495, 1.065},
      {"N", "N1", "BZA", 1, 3.550, -1.160},  {"C", "C", "GLY", 10, 2.009, 11.420},
      {"N", "N", "GLY", 11, 3.339, 11.420},  {"O", "O2", "BZA", 1, -2.890, 0.000},
  };
  std::string text;
  int serial = 0;
  for (const Row& r : rows) {
    // The skip comes before the serial number is raised, so the serials have no gap.
    if (!extra && std::string(r.name) == "O2") continue;
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %s %s . %s %s 1 . ? %.3f %.3f 0.000 1 10 %d A %d\n",
                  r.number == 1 ? "HETATM" : "ATOM", ++serial, r.element, r.name, r.residue,
                  r.number == 1 ? "B" : "A", r.x + n, r.y, r.number, n);
    text += line;
  }
  return text;
}

// Bonds by atom position, with their orders and aromatic flags, and each atom's charge and
// implicit hydrogens: what the read's steps give a molecule.
std::string Perceived(const QvChem::QvMolBase& mol) {
  // Atoms come first as charge/hydrogens, then bonds as begin-end:order, each followed by an 'a'
  // if aromatic and then a blank. A neutral aromatic CH is "0/1a " and a double bond from atom 6
  // to atom 7 is "6-7:2 ". Positions are used instead of pointers, so that strings from different
  // molecules can be compared.
  std::string out;
  const auto atoms = AtomList(mol);
  for (const QvChem::QvAtomBase* atom : atoms)
    out += std::to_string(atom->GetFormalCharge()) + "/" +
           std::to_string(atom->GetImplicitHCount()) + (atom->IsAromatic() ? "a " : " ");
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvChem::QvBondBase& bond = *bonds->Target();
    const auto position = [&](const QvChem::QvAtomBase* atom) {
      return std::to_string(std::find(atoms.begin(), atoms.end(), atom) - atoms.begin());
    };
    out += position(bond.GetBgn()) + "-" + position(bond.GetEnd()) + ":" +
           std::to_string(bond.GetOrder()) + (bond.IsAromatic() ? "a " : " ");
  }
  return out;
}

// Every model of a block is read as the first: the reader's bonds (here the peptide link) and
// the stream's steps after reading (connectivity, bond orders, hydrogens, charges).
TEST(MMCIFReaderTest, EveryModelGoesThroughTheStepsOfTheRead) {
  const std::string text =
      std::string(kHeader) + BenzamideModel(1) + BenzamideModel(2) + BenzamideModel(3);
  const auto read = ReadBlock(text);
  ASSERT_TRUE(read->ok) << read->messages;
  ASSERT_EQ(read->queued.size(), 2u);
  for (const auto& model : read->queued) EXPECT_EQ(BondSet(*model), BondSet(read->mol));

  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::MMCIF);
  ASSERT_TRUE(in.openstring(text));
  std::vector<std::string> models;
  // The models after the first come out of the same stream on the following calls, and the loop
  // ends when a read returns false.
  for (QvChem::QvGraphMolecule mol; QvChem::QvReadMolecule(in, mol);)
    models.push_back(Perceived(mol));
  ASSERT_EQ(models.size(), 3u);
  // The ring aromatic, C=O, the amide nitrogen with two hydrogens, the peptide link.
  EXPECT_TRUE(Contains(models[0], "6-7:2 ")) << models[0];
  // These are atoms 5 to 8 in a row: the last ring carbon with one hydrogen, the amide carbon, the
  // oxygen, and the nitrogen with two hydrogens.
  EXPECT_TRUE(Contains(models[0], "0/1a 0/0 0/0 0/2 ")) << models[0];
  // Six aromatic atoms plus six aromatic bonds; no other part of the string contains that letter.
  EXPECT_EQ(std::count(models[0].begin(), models[0].end(), 'a'), 12) << models[0];
  EXPECT_TRUE(Contains(models[0], "9-10:1")) << models[0];
  EXPECT_EQ(models[1], models[0]);
  EXPECT_EQ(models[2], models[0]);
  EXPECT_EQ(in.GetErrorCount(), 0u);
}

// Read into multi-conformer molecules, the models of a block are the conformers of one
// molecule while they hold the same atoms; a model with other atoms starts the next molecule,
// as a record that is no conformer of the last does in the other formats.
TEST(MMCIFReaderTest, ModelsWithOtherAtomsStartTheNextMultiConformerMolecule) {
  const std::string text = std::string(kHeader) + BenzamideModel(1) + BenzamideModel(2) +
                           BenzamideModel(3, true) + BenzamideModel(4, true) + BenzamideModel(5);
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::MMCIF);
  ASSERT_TRUE(in.openstring(text));
  struct Expected {
    unsigned atoms, confs;
    double firstX;  // of each conformer's first atom, from the model moved by n
  };
  // The first atom is C1 at x = 1.39, so models 1, 3 and 5 start at 2.39, 4.39 and 6.39. Model 5
  // has the same atoms as models 1 and 2 but comes after different ones, so it starts a third
  // molecule instead of joining the first.
  const Expected expected[] = {{11, 2, 2.39}, {12, 2, 4.39}, {11, 1, 6.39}};
  std::string messages;
  for (const Expected& e : expected) {
    QvChem::QvMCMol<float> mol;
    bool ok = false;
    messages += Messages([&] { ok = QvChem::QvReadMolecule(in, mol); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(mol.NumAtoms(), e.atoms);
    ASSERT_EQ(mol.NumConfs(), e.confs);
    // The ligand has 9 bonds, six in the ring and three around the amide carbon. More than 9 means
    // that the peptide link is there too.
    EXPECT_GT(mol.NumBonds(), 9u);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvConfBase>> confs(mol.GetConfs());
    double x = e.firstX;
    // Consecutive models are shifted by 1 along x, so the expected value grows by 1 with each
    // conformer. Conformers sharing one set of coordinates would fail at the second.
    for (; confs->IsValid(); confs->Next(), x += 1.0) {
      const QvChem::QvConfBase& conf = *confs->Target();
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(conf.GetAtoms());
      float xyz[3];
      conf.GetCoords(atoms->Target(), xyz[0], xyz[1], xyz[2]);
      EXPECT_NEAR(xyz[0], x, 1e-3);
    }
  }
  QvChem::QvMCMol<float> none;
  EXPECT_FALSE(QvChem::QvReadMolecule(in, none));
  // Splitting the models into several molecules is ordinary behaviour: it gives neither a message
  // nor a counted error.
  EXPECT_EQ(messages, "");
  EXPECT_EQ(in.GetErrorCount(), 0u);
}

// The stream is set to plain CIF, yet after the first read it reports MMCIF, because the block has
// atom sites. The second read gives the queued model 2 and the third finds nothing.
TEST(MMCIFReaderTest, StreamsReadAtomSitesAndQueuedModels) {
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::CIF);
  in.openstring(std::string(kHeader) + kTwoModels);
  QvChem::QvGraphMolecule first, second, none;
  ASSERT_TRUE(in.ReadOneMolecule(first));
  EXPECT_EQ(in.GetFormat(), static_cast<unsigned>(QvChem::QvFormat::MMCIF));
  EXPECT_EQ(first.NumAtoms(), 3u);
  // The stream's connectivity step adds what is not a peptide or component bond.
  EXPECT_GE(first.NumBonds(), 1u);
  ASSERT_TRUE(in.ReadOneMolecule(second));
  EXPECT_EQ(second.NumAtoms(), 1u);
  EXPECT_FALSE(in.ReadOneMolecule(none));
}

}  // namespace
