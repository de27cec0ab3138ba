#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chem/depict/layout_2d.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_write_table.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"
#include "tests/support/rdkit_data.h"

namespace QvChem {
namespace {

using QvTest::kNciFile;

std::vector<std::string> NciSmiles() {
  std::vector<std::string> smiles;
  std::ifstream in(kNciFile);
  std::string line;
  while (std::getline(in, line)) smiles.push_back(line.substr(0, line.find_first_of(" \t")));
  return smiles;
}

// Gives every double bond in a ring a cis/trans value, as readers that take stereo from
// coordinates do; in rings of up to 7 atoms the text cannot carry it. Answers how many.
unsigned SpecifyRingDoubleBonds(QvMolBase& mol, std::mt19937& random) {
  unsigned count = 0;
  for (QvBondBase* bond : QvTest::Bonds(mol)) {
    if (bond->GetOrder() != 2 || !bond->IsInRing()) continue;
    std::vector<QvAtomBase*> pair;
    for (const QvAtomBase* end : {bond->GetBgn(), bond->GetEnd()})
      for (QvAtomBase* nbr : QvSmilesTest::Neighbours(*end))
        if (nbr != bond->GetNbr(end)) {
          pair.push_back(nbr);
          break;
        }
    if (pair.size() != 2) continue;
    bond->SetStereo(pair, QvBondStereo::CisTrans,
                    random() % 2 ? QvBondStereo::Cis : QvBondStereo::Trans);
    ++count;
  }
  return count;
}

// The canonical text of the molecule, after checking that it does not depend on the atom
// order and that the text read again is written the same.
std::string CheckCanonical(const QvMolBase& mol, std::mt19937& random, int shuffles) {
  const std::string expected = QvCreateSmiles(mol);
  for (int round = 0; round < shuffles; ++round) {
    QvGraphMolecule shuffled;
    QvSmilesTest::ShuffledCopy(mol, shuffled, random);
    EXPECT_EQ(QvCreateSmiles(shuffled), expected) << "atom order " << round;
  }
  QvGraphMolecule back;
  EXPECT_TRUE(QvSmilesToMol(back, expected));
  EXPECT_EQ(QvCreateSmiles(back), expected) << "read again";
  return expected;
}

TEST(SmilesCanonicalOrderTest, NciTextDoesNotDependOnAtomOrder) {
  const std::vector<std::string> smiles = NciSmiles();
  if (smiles.empty()) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::mt19937 random(20240611);
  unsigned stereo = 0, ringStereo = 0;
  for (const std::string& text : smiles) {
    SCOPED_TRACE(text);
    QvGraphMolecule mol;
    QvSmilesToMol(mol, text);
    CheckCanonical(mol, random, 3);
    QvSmilesTest::AssignRandomStereo(mol, random);
    if (CheckCanonical(mol, random, 3).find_first_of("@/\\") != std::string::npos) ++stereo;
    // Stereo the text cannot carry must not change the order either.
    if (SpecifyRingDoubleBonds(mol, random) == 0) continue;
    ++ringStereo;
    CheckCanonical(mol, random, 3);
    if (HasFailure()) return;
  }
  EXPECT_GT(stereo, 1000u);
  EXPECT_GT(ringStereo, 3000u);
}

// Meso compounds and ring systems with symmetric stereocentres or tautomeric hydrogens: the
// text is the same from every atom order and reads back as written, also when the molecule
// carries stereo the text cannot (double bonds in small rings, a centre with two
// hydrogens), as molecules read from coordinates do.
TEST(SmilesCanonicalOrderTest, MesoAndSymmetricRingSystemsReadBackAsWritten) {
  const char* const cases[] = {
      "O[C@H](C(=O)O)[C@@H](O)C(=O)O",  // meso tartaric acid
      "O[C@@H](C(=O)O)[C@@H](O)C(=O)O",
      "OC(=O)[C@@H](O)[C@H](O)[C@@H](O)C(=O)O",  // a pseudo-asymmetric centre
      "OC[C@@H](O)[C@H](O)[C@@H](O)CO",          // ribitol
      "[C@@H]12CCCC[C@H]1CCCC2",                 // cis-decalin
      "[C@@H]12CCCC[C@@H]1CCCC2",                // trans-decalin
      "C[C@]12CCCC[C@@]1(C)CCCC2",
      "O[C@H]1CC[C@@H]2CCCC[C@@H]2C1",
      "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",  // myo-inositol
      "O[C@H]1[C@H](O)[C@H](O)[C@H](O)[C@H](O)[C@H]1O",      // cis-inositol
      "O[C@H]1[C@@H](O)[C@H](O)[C@@H](O)[C@H](O)[C@@H]1O",  // scyllo-inositol
      "O[C@H]1[C@H](O)[C@@H](O)[C@@H](O)[C@H](O)[C@H]1O",
      "C[C@@H]1C[C@H](C)C[C@@H](C)C1",
      "O[C@H]1CC[C@@H](O)CC1",
      "O[C@@H]1C=C[C@H](O)C1",               // a cyclopentene diol
      "CC1=C[C@@H](C)[C@@H](C)C=C1C",        // a cyclohexadiene
      "C[C@@H]1C=C[C@H](C)C=C1",
      "O=C1OC(=O)[C@H]2[C@@H]1[C@@H]1C=C[C@H]2C1",  // a norbornene anhydride
      "N[C@@H](CCC[C@H](N)C(=O)O)C(=O)O",    // meso-diaminopimelic acid
      "N[C@@H](CSSC[C@H](N)C(=O)O)C(=O)O",   // meso-cystine
      "F[C@H](Cl)[C@@H](F)Cl",
      "C[C@H](O)[C@@]([H])([H])[C@@H](C)O",  // stereo on a CH2: not writable
      "OC(=O)[C@@H](O)[C@]([H])([H])[C@H](O)C(=O)O",
      "C[C@@H]1CC[C@]([H])([H])[C@H](C)C1",
      "c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3",  // porphine
      "c1ccc(cc1)-c1c2ccc(n2)c(-c2ccccc2)c2ccc([nH]2)c(-c2ccccc2)c2ccc(n2)c(-c2ccccc2)c2ccc1[nH]2",
      "CCc1c(C)c2cc3nc(cc4[nH]c(cc5nc(cc1[nH]2)c(C)c5CC)c(C)c4CC)c(C)c3CC",
      "C1CC2CCC3CCCC4CCC1C2C34",
      "O[C@H]1[C@@H]2C[C@H]3C[C@@H]1C[C@@H](C2)C3",
  };
  std::mt19937 random(119);
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, smiles));
    CheckCanonical(mol, random, 20);
    for (int round = 0; round < 4 && SpecifyRingDoubleBonds(mol, random) > 0; ++round)
      CheckCanonical(mol, random, 10);
  }
}

// A V2000 molfile with the stereo field of every bond line cleared, as many programs
// write double bonds whatever their geometry.
std::string ClearBondStereoFields(const std::string& molfile) {
  std::vector<std::string> lines;
  std::istringstream in(molfile);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 4) return molfile;
  const size_t atoms = std::stoul(lines[3].substr(0, 3));
  const size_t bonds = std::stoul(lines[3].substr(3, 3));
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k >= 4 + atoms && k < 4 + atoms + bonds && lines[k].size() >= 12)
      lines[k].replace(9, 3, "  0");
    out += lines[k] + "\n";
  }
  return out;
}

// The same through the road of a user: a molfile with 2D coordinates read back gives the
// aromatic double bonds of a porphyrin, and a drawn CH2 between two centres, stereo that
// no SMILES carries.
TEST(SmilesCanonicalOrderTest, MoleculesReadFromMolfilesReadBackAsWritten) {
  const char* const cases[] = {
      "c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3",
      "c1ccc(cc1)-c1c2ccc(n2)c(-c2ccccc2)c2ccc([nH]2)c(-c2ccccc2)c2ccc(n2)c(-c2ccccc2)c2ccc1[nH]2",
      "C[C@H](O)[C@@]([H])([H])[C@@H](C)O",
      "OC(=O)[C@@H](O)[C@]([H])([H])[C@H](O)C(=O)O",
      "C[C@@H]1CC[C@]([H])([H])[C@H](C)C1",
  };
  std::mt19937 random(5);
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule drawn;
    ASSERT_TRUE(QvSmilesToMol(drawn, smiles));
    const std::string expected = QvCreateSmiles(drawn);
    ASSERT_TRUE(QvGenerate2DCoords(drawn, false));
    qvmolostream out;
    ASSERT_TRUE(out.openstring());
    ASSERT_TRUE(out.SetFormat(QvFormat::SDF));
    ASSERT_EQ(QvWriteMolecule(out, drawn), 0u);
    const std::string molfile = ClearBondStereoFields(out.GetString());
    qvmolistream in;
    ASSERT_TRUE(in.openstring(molfile));
    ASSERT_TRUE(in.SetFormat(QvFormat::SDF));
    QvGraphMolecule mol;
    ASSERT_TRUE(QvReadMolecule(in, mol));
    unsigned unwritable = 0;
    for (const QvBondBase* bond : QvTest::Bonds(mol))
      unwritable += bond->HasStereoSpecified(QvBondStereo::CisTrans) &&
                    (QvBondIsInRingOfAtMost(bond, 7) || bond->IsAromatic());
    for (const QvAtomBase* atom : QvTest::Atoms(mol))
      unwritable += atom->HasStereoSpecified(QvAtomStereo::Tetra) && atom->GetTotalHCount() > 1;
    EXPECT_GT(unwritable, 0u) << molfile;
    EXPECT_EQ(CheckCanonical(mol, random, 10), expected);
  }
}

// Canonical text is the same whatever the atom order; the cases carry the flag bits that
// change the ranking.
TEST(SmilesCanonicalOrderTest, FlagBitsDecideBetweenOtherwiseEqualAtoms) {
  struct Case {
    const char* smiles;
    unsigned flags;
    const char* expected;
  };
  const Case cases[] = {
      {"[13CH3]CC", QvSmilesFlag::Default, "CC[13CH3]"},  // the lighter atom first
      {"[Abc]C[Xyz]", QvSmilesFlag::Default | QvSmilesFlag::AtomNames, "[Xyz]C[Abc]"},
      {"CC=O>[Pt]>CCO", QvSmilesFlag::Default, "CC=O>[Pt]>CCO"},  // sections stay in order
      {"O>>C", QvSmilesFlag::Default, "O>>C"},
      // An R-group attachment is ranked but never starts its component.
      {"[*:1]CC", QvSmilesFlag::Default | QvSmilesFlag::RGroupAttachments, "CC&1"},
      {"[Na+].[Na+].[O-]C(=O)C([O-])=O", QvSmilesFlag::Default, "C(=O)(C(=O)[O-])[O-].[Na+].[Na+]"},
  };
  std::mt19937 random(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvCreateSmiles(mol, c.flags), c.expected);
    for (int round = 0; round < 10; ++round) {
      QvGraphMolecule shuffled;
      QvSmilesTest::ShuffledCopy(mol, shuffled, random);
      ASSERT_EQ(QvCreateSmiles(shuffled, c.flags), c.expected);
    }
  }
}

// Ranking alone cannot make stereo canonical where a centre or a stereo double bond has
// neighbours it cannot tell apart; the order search decides those.
TEST(SmilesCanonicalOrderTest, TiedStereoNeighboursNeedTheOrderSearch) {
  struct Case {
    const char* smiles;
    bool ordinary;
  };
  const Case cases[] = {
      {"N[C@@H](C)C(=O)O", true},
      {"C[C@H](C)O", false},              // two methyls at a centre
      // Two hydrogens folded into one count: the text cannot carry this stereo, so it
      // takes no part in the order.
      {"FC(F)(F)[C@@]([H])([H])Cl", true},
      {"C/C(C)=C/F", false},               // two methyls at one end of a double bond
      {"F/C=C/CC/C=C/F", false},           // two double bonds equivalent by symmetry
      {"F/C=C/CC/C=C/Cl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles));
    QvPerceiveRings(mol);
    const unsigned flags = QvSmilesFlag::Default;
    QvSmilesWriteTable table(mol, flags);
    table.HasAtomStereo = 1;
    table.HasBondStereo = 1;
    table.FoldExplicitHydrogens(true, true, true);
    table.ListWriterAtoms();
    EXPECT_EQ(table.RankForSmiles(flags), c.ordinary);
  }
}

// Molecules whose stereocentres or double bonds are related by symmetry: the text is the
// same from every atom order, and it reads back with the same labels.
TEST(SmilesCanonicalOrderTest, SymmetricStereoIsCanonical) {
  const char* const cases[] = {
      "O[C@H](C(=O)O)[C@@H](O)C(=O)O",      // meso tartaric acid
      "O[C@H](C(=O)O)[C@H](O)C(=O)O",       // a chiral tartaric acid
      "C[C@@H]1CCCC[C@@H]1C",               // cis-1,2-dimethylcyclohexane
      "C[C@@H]1CCCC[C@H]1C",
      "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",  // an inositol
      "C/C=C/C(/C=C/C)=C/C",
      "C/C=C\\C=C\\C=C/C",
      "F[C@H](Cl)[C@@H](F)Cl",
      "C[C@H](O)[C@@H](C)O",
      "OC[C@H]1O[C@@H](O[C@H]2[C@H](O)[C@@H](O)[C@H](O)O[C@@H]2CO)[C@H](O)[C@@H](O)[C@@H]1O",
      "C[C@@H]1C[C@H](C)C[C@@H](C)C1",
  };
  std::mt19937 random(11);
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, smiles));
    const std::string expected = QvCreateSmiles(mol);
    for (int round = 0; round < 20; ++round) {
      QvGraphMolecule shuffled;
      QvSmilesTest::ShuffledCopy(mol, shuffled, random);
      ASSERT_EQ(QvCreateSmiles(shuffled), expected);
    }
    QvGraphMolecule back;
    ASSERT_TRUE(QvSmilesToMol(back, expected));
    EXPECT_EQ(QvCreateSmiles(back), expected);
  }
}

}  // namespace
}  // namespace QvChem
