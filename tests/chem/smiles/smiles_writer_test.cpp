#include "chem/smiles/smiles_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/cip.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"
#include "tests/support/rdkit_data.h"

namespace QvChem {
namespace {

using QvTest::kNciFile;

using QvSmilesTest::Atoms;
using QvSmilesTest::Bonds;

// The canonical skeleton strings of the known hetero groups: heavy atoms, single bonds,
// no hydrogens, written with the canonical flag only.
const char* const kSkeletons[] = {
    "F[Al](F)(F)F",
    "F[Al](F)F",
    "[C]([C]([C][O])[O])[O]",
    "[C]([C][O])[O]",
    "[C]([C][S])[O]",
    "[C]([O])[O]",
    "[C]1[C][C]([C]N([C]1)[C]2[C]([C]([C](O2)[C]O[P]([O])([O])O[P]([O])([O])O[C][C]3[C]([C]([C](O3)N4[C][N][C]5[C]4[N][C][N][C]5[N])[O])[O])[O])[O])[C]([N])[O]",
    "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])O[P]([O])([O])[O])[O])[O])[N]",
    "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])[O])[O])[O])[N]",
    "[C][As]([C])([O])[O]",
    "[C][C]1[C][C]2[C]([C][C]1[C])N([C]3[C]([N]2)[C]([N][C]([N]3)[O])[O])[C][C]([C]([C]([C]O[P]([O])([O])O[P]([O])([O])O[C][C]4[C]([C]([C](O4)N5[C][N][C]6[C]5[N][C][N][C]6[N])[O])[O])[O])[O])[O]",
    "[C][C][O]",
    "[C][S]([C])[O]",
    "[C][C][C]1[C]([C]2[C][C]3[C]([C]([C]4N3[Fe]56N2[C]1[C][C]7N5[C]([C][C]8N6[C]([C]4)[C]([C]8[C])[C][C][C]([O])[O])[C]([C]7[C])[C][C])[C][C][C]([O])[O])[C])[C]",
    "[C][C]([N][C]1[C]O[C]([C]([C]1[O])[O])[C][O])[O]",
    "[O][S]",
    "[O]S([O])([O])[O]",
    "[O]S[O]",
    "[O][O]",
    "[O][P]([O])([O])[O]",
    "[O][P][O]",
};

TEST(SmilesWriterTest, HeteroGroupSkeletonsWriteTheirStoredStrings) {
  std::mt19937 random(7);
  for (const char* skeleton : kSkeletons) {
    SCOPED_TRACE(skeleton);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, skeleton));
    QvPerceiveRings(mol);
    EXPECT_EQ(QvCreateSmiles(mol, QvSmilesFlag::Canonical), skeleton);
    for (int round = 0; round < 3; ++round) {
      QvGraphMolecule shuffled;
      QvSmilesTest::ShuffledCopy(mol, shuffled, random);
      EXPECT_EQ(QvCreateSmiles(shuffled, QvSmilesFlag::Canonical), skeleton);
    }
  }
}

// Written in the molecule's own order unless the flags ask for the canonical one.
TEST(SmilesWriterTest, WalkBranchesComponentsAndSections) {
  struct Case {
    const char* smiles;
    unsigned flags;
    const char* expected;
  };
  const Case cases[] = {
      {"CC(O)=O", 0, "CC(=O)O"},         // the double bond is taken first, as the branch
      {"OC(C)=O", 0, "OC(=O)C"},
      {"CC.O", 0, "CC.O"},
      {"[Na+].[Cl-]", 0, "[Na+].[Cl-]"},
      {"CC>>", 0, "CC>>"},               // reactants only
      {"CC>O>", 0, "CC>O>"},             // reactants and agents: one ">" after the agents
      {">>CC", 0, ">>CC"},               // products only
      {"CC>O>CN", 0, "CC>O>CN"},
      {"[H]C([H])([H])[H]", 0, "C"},
      {"[H]C([H])([H])[H]", QvSmilesFlag::Hydrogens, "[H]C([H])([H])[H]"},
      {"C[*:1]", QvSmilesFlag::RGroups, "C[R1]"},
      {"C[*:1]", QvSmilesFlag::RGroups | QvSmilesFlag::RGroupAttachments, "C&1"},
      {"C([*:2])[*:1]", QvSmilesFlag::RGroups | QvSmilesFlag::RGroupAttachments, "C&1&2"},
      // Two bonded R groups stay atoms.
      {"[*:1][*:2]", QvSmilesFlag::RGroups | QvSmilesFlag::RGroupAttachments, "[R1][R2]"},
      // An attachment number past 99 has no text form: the R group stays an atom.
      {"C[*:123]", QvSmilesFlag::RGroups | QvSmilesFlag::RGroupAttachments, "C[R123]"},
      // Attachments with one number at one atom are all written.
      {"[*:1]C[*:1]", QvSmilesFlag::RGroups | QvSmilesFlag::RGroupAttachments, "C&1&1"},
      {"C1CC1C1CC1", QvSmilesFlag::Default, "C1CC1C2CC2"},  // the first nine are not reused
      // From the tenth opening on, the lowest free number comes back.
      {"C1CC1C1CC1C1CC1C1CC1C1CC1C1CC1C1CC1C1CC1C1CC1C1CC1", QvSmilesFlag::Default,
       "C1CC1C2CC2C3CC3C4CC4C5CC5C6CC6C7CC7C8CC8C9CC9C1CC1"},
      {"C1=CC=CC=C1", QvSmilesFlag::Default, "c1ccccc1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvCreateSmiles(mol, c.flags), c.expected);
  }
}

TEST(SmilesWriterTest, RoleZeroAtomsOfAReactionComeFirst) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "CC>>CO"));
  QvAtomBase* water = mol.NewAtom(8);
  water->SetImplicitHCount(2);
  EXPECT_EQ(QvCreateSmiles(mol, 0), "O.CC>>CO");
  EXPECT_EQ(QvCreateSmiles(mol), "O.CC>>CO");
}

// A hub bonded to count atoms of a chain opens count ring closures at once.
void BuildHub(QvMolBase& mol, unsigned count) {
  QvAtomBase* hub = mol.NewAtom(6);
  QvAtomBase* previous = hub;
  std::vector<QvAtomBase*> chain;
  for (unsigned i = 0; i <= count; ++i) {
    QvAtomBase* atom = mol.NewAtom(6);
    mol.NewBond(previous, atom, 1);
    previous = atom;
    chain.push_back(atom);
  }
  for (unsigned i = 1; i <= count; ++i) mol.NewBond(hub, chain[i], 1);
  QvPerceiveRings(mol);
}

TEST(SmilesWriterTest, RingClosureNumbersAndTheirLimit) {
  {
    QvGraphMolecule mol;
    BuildHub(mol, 10);
    const std::string text = QvCreateSmiles(mol, 0);  // the hub first, opening every number
    EXPECT_EQ(text.substr(0, 13), "C123456789%10");
  }
  {
    QvGraphMolecule mol;
    BuildHub(mol, 99);
    const std::string text = QvCreateSmiles(mol, 0);
    EXPECT_NE(text.find("%98%99"), std::string::npos);
    QvGraphMolecule back;
    EXPECT_TRUE(QvParseSmiles(back, text));
    EXPECT_EQ(back.NumBonds(), mol.NumBonds());
  }
  QvGraphMolecule mol;
  mol.SetTitle("hub");
  BuildHub(mol, 100);
  std::string text = "unchanged";
  const std::string warnings =
      QvSmilesTest::Warnings([&] { QvCreateSmiles(text, mol, 0); });
  EXPECT_EQ(text, "");
  EXPECT_NE(warnings.find("Structure has more than 99 ring closures open at once."),
            std::string::npos);
  EXPECT_NE(warnings.find("Problem has been detected during SMILES generation for molecule `hub`."),
            std::string::npos);
}

TEST(SmilesWriterTest, EmptyMoleculeIsEmptyText) {
  QvGraphMolecule mol;
  std::vector<QvSmilesWritePair> order;
  std::string text = "x";
  EXPECT_EQ(QvSmilesTest::Warnings([&] { QvCreateSmiles(text, mol, 125, &order); }), "");
  EXPECT_EQ(text, "");
}

TEST(SmilesWriterTest, WriteOrderPairsFollowTheText) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "CC(O)=O.N"));
  std::vector<QvSmilesWritePair> order;
  std::string text;
  QvCreateSmiles(text, mol, 0, &order);
  ASSERT_EQ(text, "CC(=O)O.N");
  ASSERT_EQ(order.size(), mol.GetMaxAtomIdx());
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  const QvAtomBase* expected[][2] = {{nullptr, atoms[0]}, {atoms[0], atoms[1]},
                                     {atoms[1], atoms[3]}, {atoms[1], atoms[2]},
                                     {nullptr, atoms[4]}};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(order[k].previous, expected[k][0]) << k;
    EXPECT_EQ(order[k].atom, expected[k][1]) << k;
  }
}

// A count the model cannot hold as implicit hydrogens still comes out whole when the
// hydrogens are atoms: the count is not cut to a byte.
TEST(SmilesWriterTest, LargeHydrogenCountsAreWrittenWhole) {
  QvGraphMolecule mol;
  QvAtomBase* centre = mol.NewAtom(6);
  centre->SetFormalCharge(1);
  for (int i = 0; i < 300; ++i) mol.NewBond(centre, mol.NewAtom(1), 1);
  EXPECT_EQ(QvCreateSmiles(mol), "[CH300+]");
}

// ---- round trip on the NCI molecules ----

// Heavy atoms in index order: the text names them in the order the write order gives, and
// the reader numbers them in text order.
std::vector<QvAtomBase*> HeavyAtoms(const std::vector<QvAtomBase*>& atoms) {
  std::vector<QvAtomBase*> heavy;
  for (QvAtomBase* atom : atoms)
    if (atom->GetAtomicNum() != 1) heavy.push_back(atom);
  return heavy;
}

std::string AtomText(const QvMolBase& mol, const QvAtomBase& atom) {
  std::ostringstream text;
  text << atom.GetAtomicNum() << " q" << atom.GetFormalCharge() << " i" << atom.GetIsotope()
       << " h" << atom.GetTotalHCount() << (atom.IsAromatic() ? " ar" : "");
  // R and S of the stereocentres; other atoms' labels say nothing about the text.
  if (atom.IsChiral()) text << " cip" << QvPerceiveAtomCIPStereo(mol, atom);
  return text.str();
}

std::string BondText(const QvMolBase& mol, const QvBondBase& bond) {
  std::ostringstream text;
  // An aromatic bond's stereo flag follows the Kekulé form the parse picked (a double bond
  // of it in a macrocycle may be flagged), so only non-aromatic bonds carry labels here.
  if (bond.IsAromatic()) return "5";
  text << bond.GetOrder();
  if (bond.IsChiral()) text << " cip" << QvPerceiveBondCIPStereo(mol, bond);
  return text.str();
}

TEST(SmilesWriterTest, NciMoleculesReadBackAsWritten) {
  std::ifstream in(kNciFile);
  if (!in) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::mt19937 random(18);
  std::string line;
  unsigned molecules = 0, stereo = 0;
  while (std::getline(in, line)) {
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    SCOPED_TRACE(smiles);
    QvGraphMolecule first;
    QvSmilesToMol(first, smiles);
    // Every other molecule carries random stereo, so both kinds are covered.
    if (++molecules % 2 == 0) QvSmilesTest::AssignRandomStereo(first, random);
    std::vector<QvSmilesWritePair> order;
    std::string text;
    QvCreateSmiles(text, first, QvSmilesFlag::Default, &order);
    if (text.find_first_of("@/\\") != std::string::npos) ++stereo;
    QvGraphMolecule second;
    ASSERT_TRUE(QvSmilesToMol(second, text)) << text;

    std::vector<QvAtomBase*> written;
    for (const QvSmilesWritePair& pair : order)
      if (pair.atom != nullptr) written.push_back(const_cast<QvAtomBase*>(pair.atom));
    const std::vector<QvAtomBase*> before = HeavyAtoms(written);
    const std::vector<QvAtomBase*> after = HeavyAtoms(Atoms(second));
    ASSERT_EQ(before.size(), HeavyAtoms(Atoms(first)).size()) << text;
    ASSERT_EQ(before.size(), after.size()) << text;
    std::vector<unsigned> position(first.GetMaxAtomIdx(), ~0u);
    for (size_t k = 0; k < before.size(); ++k) {
      position[before[k]->GetIdx()] = static_cast<unsigned>(k);
      ASSERT_EQ(AtomText(first, *before[k]), AtomText(second, *after[k])) << text << " atom " << k;
    }
    unsigned heavyBonds = 0;
    for (const QvBondBase* bond : Bonds(first)) {
      const unsigned a = position[bond->GetBgnIdx()], b = position[bond->GetEndIdx()];
      if (a == ~0u || b == ~0u) continue;
      ++heavyBonds;
      const QvBondBase* twin = second.GetBond(after[a], after[b]);
      ASSERT_NE(twin, nullptr) << text;
      ASSERT_EQ(BondText(first, *bond), BondText(second, *twin)) << text;
    }
    unsigned heavyBondsAfter = 0;
    for (const QvBondBase* bond : Bonds(second))
      if (bond->GetBgn()->GetAtomicNum() != 1 && bond->GetEnd()->GetAtomicNum() != 1)
        ++heavyBondsAfter;
    ASSERT_EQ(heavyBonds, heavyBondsAfter) << text;
  }
  EXPECT_GT(molecules, 4900u);
  EXPECT_GT(stereo, 500u);
}

}  // namespace
}  // namespace QvChem
