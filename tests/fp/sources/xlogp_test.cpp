/*
 * Checks atom typing, the parameter table and the finished logP sum at three levels. Typing and
 * correction tests call the lower-level functions directly on molecules whose hybridization has
 * been perceived, while the total tests go through the public entry point, which also accepts
 * molecules without it. Failures are checked through both the returned flags and the captured
 * warning text. Expected totals are written as sums of a constant, atom contributions and
 * corrections, so a wrong term can be traced to its number.
 */
#include "fp/sources/xlogp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chem/perception/hybridization.h"
#include "foundation/error_handler.h"
#include "fp/sources/xlogp_typing.h"
#include "tests/support/molecules.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Atoms;
// The captured text holds Debug lines as well as warnings, which the debug-level test relies on.
const auto Printed = QvTest::Warnings;
const auto Smiles = QvTest::PerceivedMolFromSmiles;

// Needed wherever xlogp_atom_type or apply_xlogp_corrections is called directly. Tests that go
// through Compute can use Smiles alone.
std::unique_ptr<QvChem::QvGraphMolecule> Perceived(const std::string& smiles) {
  auto mol = Smiles(smiles);
  QvChem::QvPerceiveHybridization(*mol);
  return mol;
}

TEST(XLogPTypingTest, TypesOfTypicalAtoms) {
  struct Case {
    const char* smiles;
    unsigned atom;
    unsigned type;
    const char* why;
  };
  // The atom column counts from 0 in the order the atoms are written: in CC(C)=O, atom 3 is the
  // oxygen. The same element gets different types by its surroundings, so several molecules appear
  // more than once with another atom picked.
  const Case cases[] = {
      {"c1ccccc1", 0, 1, "aromatic CH"},
      {"Cc1ccccc1", 1, 4, "aromatic C carrying a methyl"},
      {"Cc1ccccc1", 0, 24, "methyl next to the ring"},
      {"c1ccc2ccccc2c1", 3, 5, "fusion carbon"},
      {"CC", 0, 23, "sp3 C with one carbon neighbour, saturated"},
      {"C", 0, 1, "sp3 C without heavy neighbours"},
      {"CC#N", 1, 42, "nitrile carbon"},
      {"CC#N", 2, 0, "sp nitrogen is typed as Du"},
      {"c1ccncc1", 3, 93, "pyridine N, two connections"},
      {"c1cc[nH]c1", 3, 50, "pyrrole N, three connections"},
      {"c1cc[n]([H])c1", 3, 50, "pyrrole N with its hydrogen explicit"},
      {"CC(C)=O", 3, 72, "carbonyl O"},
      {"CC(=O)O", 1, 20, "carboxyl C: first non-aromatic double bond leads to O"},
      {"C[N+](=O)[O-]", 3, 69, "nitro O-: single bond to N"},
      {"C[N+](=O)[O-]", 2, 71, "nitro =O: hetero neighbour"},
      {"c1ccsc1", 3, 75, "aromatic S"},
      {"CS(C)=O", 1, 79, "sulfoxide S: D 3"},
      {"CS(C)(=O)=O", 1, 80, "sulfone S"},
      {"CSC", 1, 78, "thioether S"},
      {"CS", 1, 77, "thiol S"},
      {"FC(Cl)(Br)I", 0, 73, "fluorine"},
      {"FC(Cl)(Br)I", 1, 39, "sp3 C with four hetero neighbours"},
      {"FC(Cl)(Br)I", 2, 81, "chlorine"},
      {"CCO", 2, 63, "alcohol O"},
      {"COC", 1, 65, "ether O"},
      {"C=C", 0, 12, "terminal olefinic C"},
      {"CC#C", 2, 40, "terminal alkyne C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    const auto mol = Perceived(c.smiles);
    // Starts true so that the check below proves the call did not clear it. The flag matters
    // because type 0 alone is no failure: the nitrile nitrogen is typed 0 and still counts as
    // typed.
    bool typed = true;
    EXPECT_EQ(QvFP::xlogp_atom_type(*Atoms(*mol)[c.atom], typed), c.type);
    EXPECT_TRUE(typed);
  }
}

TEST(XLogPTypingTest, UntypedAtomsAreReported) {
  auto silicon = Perceived("C[Si](C)(C)C");
  silicon->SetTitle("%s%n%x");  // printed as text, never read as a format
  bool typed = true;
  const std::string printed =
      Printed([&] { EXPECT_EQ(QvFP::xlogp_atom_type(*Atoms(*silicon)[1], typed), 0u); });
  EXPECT_FALSE(typed);
  // The text gives the atom index followed by the atomic number in parentheses, here 1 and 14 for
  // silicon.
  EXPECT_NE(printed.find("Warning: Atom 1(14) of %s%n%x has no specific XLog type."),
            std::string::npos)
      << printed;

  // An sp3 nitrogen with five heavy neighbours.
  auto nitrogen = Perceived("CN(C)(C)(C)C");
  // Sets sp3 by hand, so the branch under test is reached whatever perception assigned to this
  // five-neighbour nitrogen.
  Atoms(*nitrogen)[1]->SetHyb(3);
  typed = true;
  const std::string odd =
      Printed([&] { EXPECT_EQ(QvFP::xlogp_atom_type(*Atoms(*nitrogen)[1], typed), 0u); });
  EXPECT_FALSE(typed);
  EXPECT_NE(odd.find("Warning: Atom 1 has sp3 N with >4 nbrs"), std::string::npos) << odd;

  // A dummy atom clears the flag without printing anything, so callers must look at the flag and
  // not wait for a warning.
  auto dummy = Perceived("*C");
  typed = true;
  EXPECT_EQ(Printed([&] { QvFP::xlogp_atom_type(*Atoms(*dummy)[0], typed); }), "");
  EXPECT_FALSE(typed);
}

TEST(XLogPTypingTest, ParameterTable) {
  // Atom types and whole-molecule terms share one table: entry 93 is the pyridine nitrogen type,
  // while 84 and 94 hold the hydrophobic term and the constant used in the totals below.
  const QvFP::XLogPParameters& p = QvFP::default_xlogp_parameters();
  EXPECT_EQ(p[1], 0.348f);
  EXPECT_EQ(p[93], -0.239f);
  EXPECT_EQ(p[84], 0.056f);
  EXPECT_EQ(p[94], -0.127f);
  EXPECT_STREQ(QvFP::xlogp_type_name(0), "Du");
  EXPECT_STREQ(QvFP::xlogp_type_name(93), "Nar.X2");
  EXPECT_STREQ(QvFP::xlogp_type_name(88), "");
}

struct XLogPResult {
  bool ok = false;
  float total = 0.0f;
  std::vector<float> perAtom;
};

XLogPResult Compute(const QvChem::QvMolBase& mol) {
  XLogPResult result;
  // Sized by the largest atom index and not the atom count, because shares are looked up by
  // GetIdx.
  result.perAtom.assign(mol.GetMaxAtomIdx(), 0.0f);
  result.ok = QvFP::QvComputeXLogP(mol, result.total, result.perAtom.data());
  return result;
}

TEST(XLogPTest, TotalsWithCorrections) {
  struct Case {
    const char* smiles;
    double expected;
    const char* why;
  };
  // Hexane, for example, gives -0.127 + 1.364 + 1.976 + 0.336 = 3.549. In chloroform the three
  // chlorines form three pairs, so the -0.267 correction counts three times.
  const Case cases[] = {
      {"", -0.127, "the constant alone"},
      {"CCCCCC", -0.127 + 2 * 0.682 + 4 * 0.494 + 6 * 0.056, "six hydrophobic carbons"},
      {"CCO", -0.127 + 0.682 - 0.131 - 0.583, "alcohol O disqualifies the hydrophobic term"},
      {"ClC(Cl)Cl", -0.127 - 0.094 + 3 * 0.919 + 3 * -0.267, "three geminal halide pairs"},
      {"c1cnccn1", -0.127 + 4 * 0.048 + 2 * -0.239 + 2 * 0.205, "two 1,4 aromatic N matches"},
      {"c1cncnc1", -0.127 + 0.348 + 2 * 0.048 - 0.001 + 2 * -0.239 + 0.056,
       "pyrimidine: no 1,4 match; pyridine-type N does not disqualify C5's hydrophobic term"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    const XLogPResult result = Compute(*Smiles(c.smiles));
    ASSERT_TRUE(result.ok);
    EXPECT_NEAR(result.total, c.expected, 2e-6);
    // Every correction above gives each atom its share, so the shares add up.
    float shares = -0.127f;
    // The constant belongs to no atom, so the sum has to start from it to reach the total.
    for (float value : result.perAtom) shares += value;
    EXPECT_NEAR(shares, result.total, 2e-6);
  }
}

// The amino acid correction of -2.432 is split in halves of -1.216 between atom 0, the nitrogen,
// and atom 4, the hydroxyl oxygen. The carbonyl oxygen is atom 3 and is not the one that receives
// a share.
TEST(XLogPTest, AminoAcidSharesGoToNitrogenAndHydroxylOxygen) {
  const auto glycine = Smiles("NCC(=O)O");
  const XLogPResult result = Compute(*glycine);
  ASSERT_TRUE(result.ok);
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(*glycine);
  EXPECT_NEAR(result.perAtom[atoms[0]->GetIdx()], -0.469 - 1.216, 1e-6);
  EXPECT_NEAR(result.perAtom[atoms[4]->GetIdx()], -0.583 - 1.216, 1e-6);
  EXPECT_NEAR(result.total, -0.127 - 0.469 - 0.131 + 0.598 - 0.895 - 0.583 - 2.432, 2e-6);
}

// The correction mask on a perceived molecule, without the hydrophobic bit (which runs for
// an empty types-present vector).
unsigned CorrectionMask(const std::string& smiles) {
  const auto mol = Perceived(smiles);
  std::vector<float> perAtom(mol->GetMaxAtomIdx(), 0.0f);
  float total = 0.0f;
  QvSystem::QvBitVector types(100);
  // Only the returned mask is of interest; the total and the shares are scratch output. Clearing
  // bit 0 removes the hydrophobic flag, so benzene can be expected to give exactly 0.
  return QvFP::apply_xlogp_corrections(*mol, perAtom.data(), total,
                                       QvFP::default_xlogp_parameters(), types) &
         ~1u;
}

TEST(XLogPTest, CorrectionPatterns) {
  struct Case {
    const char* smiles;
    unsigned bit;
    bool expected;
    const char* why;
  };
  const Case cases[] = {
      {"NCC(=O)O", 1, true, "glycine"},
      {"NCCC(=O)O", 2, true, "beta-alanine"},
      {"O=Cc1ccccc1O", 3, true, "salicylaldehyde: the path leaves the ring"},
      {"Oc1cccc(F)c1", 3, false, "the three middle atoms lie on one benzene ring"},
      {"ClC(Cl)Cl", 4, true, "geminal chlorides"},
      {"FC(F)F", 5, true, "geminal fluorides"},
      {"OC(=O)c1ccccn1", 6, true, "picolinic acid"},
      {"CC(=O)NO", 7, true, "hydroxamic acid"},
      {"OCCO", 8, true, "1,4 sp3 oxygens"},
      {"c1cnccn1", 9, true, "pyrazine"},
      {"c1cncnc1", 9, false, "pyrimidine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    // Looks at the row's own bit only, so a molecule may match other patterns without failing its
    // row.
    EXPECT_EQ((CorrectionMask(c.smiles) >> c.bit) & 1u, c.expected ? 1u : 0u);
  }
  EXPECT_EQ(CorrectionMask("c1ccccc1"), 0u);
}

TEST(XLogPTest, UntypedAtomFailsWithWarnings) {
  auto boron = Smiles("CB(C)C");
  boron->SetTitle("%s%n%x");
  XLogPResult result;
  // Compute returns a fresh result each time, so the failure checked after the dummy molecule
  // below is not left over from boron.
  const std::string printed = Printed([&] { result = Compute(*boron); });
  EXPECT_FALSE(result.ok);
  EXPECT_NE(printed.find("Warning: Atom 1(5) of %s%n%x has no specific XLog type.\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Warning: Unparameterized type for atom 1 of molecule %s%n%x\n"),
            std::string::npos)
      << printed;

  // Only the calculation's own message appears for a dummy atom, since typing stays silent about
  // it.
  const std::string dummy = Printed([&] { result = Compute(*Smiles("*C")); });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(dummy.find("no specific XLog type"), std::string::npos) << dummy;
  EXPECT_NE(dummy.find("Unparameterized type for atom 0 of molecule"), std::string::npos);
}

TEST(XLogPTest, DebugLinesOnlyAtLevelOne) {
  const auto benzene = Smiles("c1ccccc1");
  EXPECT_EQ(Printed([&] { Compute(*benzene); }), "");
  // Stays in force to the end of the test, so the silent run has to come before it.
  QvSystem::QvScopedErrorLevel debug(QvSystem::QvErrorLevel::Debug);
  const std::string printed = Printed([&] { Compute(*benzene); });
  // The line shows atom index 0, type 1 and that type's contribution of 0.348.
  EXPECT_NE(printed.find("Debug: 0  \t1 \t 0.348\tR;C(H);R\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Debug: hydrophobic 0.056\n"), std::string::npos) << printed;
}

TEST(XLogPTest, SharesMapBackFromThePrivateCopy) {
  // Hybridization not perceived: computed on a copy, shares returned by the input's indices.
  const auto toluene = Smiles("Cc1ccccc1");
  // Guards the test's premise: if hybridization were already perceived here, both runs would take
  // the direct path and the comparison would prove nothing.
  ASSERT_FALSE(toluene->HasPerceived(QvChem::QvPerceived::Hybridization));
  const XLogPResult fromCopy = Compute(*toluene);
  QvChem::QvPerceiveHybridization(*toluene);
  const XLogPResult direct = Compute(*toluene);
  ASSERT_TRUE(fromCopy.ok && direct.ok);
  // Compared exactly, without a tolerance: the copy must not change even the last bit of the total
  // or of a share.
  EXPECT_EQ(fromCopy.total, direct.total);
  EXPECT_EQ(fromCopy.perAtom, direct.perAtom);
  EXPECT_NEAR(direct.perAtom[0], 0.410 + 0.056, 1e-6);
}

TEST(XLogPTest, ModelStoredWithAnotherTypeCountsAsNone) {
  auto mol = Perceived("Cc1ccccc1");
  // The reference is taken while the stored model is still intact, before the tag is replaced by a
  // double.
  const XLogPResult expected = Compute(*mol);
  mol->DeleteData(QvSystem::QvFixedTag::AromaticityModel);
  mol->SetData<double>(QvSystem::QvFixedTag::AromaticityModel, 2.0);
  XLogPResult result;
  const std::string printed = Printed([&] { result = Compute(*mol); });
  EXPECT_NE(printed.find("data type mismatch found when using generic data"), std::string::npos)
      << printed;
  // The mismatch is only reported: the calculation still succeeds and gives the same total.
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.total, expected.total);
}

}  // namespace
