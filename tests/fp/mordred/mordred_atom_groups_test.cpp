// The atom-property groups of the Mordred-compatible source on small molecules with known
// answers: the explicit-hydrogen copy and charges by atom, autocorrelation, ring counts, ETA,
// E-state atom types and neighbourhood information content.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <string>
#include <vector>

#include "chem/model/mol_handles.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/autocorrelation.h"
#include "fp/mordred/estate_atom_types.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/extended_topochemical_atom.h"
#include "fp/mordred/information_content.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/ring_counts.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

// Runs the whole descriptor source, so a test can read columns of different groups from one row.
// The temporary molecule lives until the call has returned.
QvFP::DescriptorSet Row(const std::string& smiles) {
  return QvFP::MakeMordredDescriptors(*Smiles(smiles));
}

// Gives the indices in walk order, so entry k of a charge result belongs to the k-th atom of the
// walk.
std::vector<int> AllIndices(const QvChem::QvMolBase& mol) {
  std::vector<int> indices;
  for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(mol))
    indices.push_back(static_cast<int>(atom->GetIdx()));
  return indices;
}

TEST(MordredExplicitHydrogenCopyTest, CopyAndChargesByAtom) {
  const auto methane = Smiles("C");
  const QvChem::QvGraphMol copy = QvFP::make_aromatic_explicit_hydrogen_copy(*methane);
  EXPECT_EQ(copy->NumAtoms(), 5u);
  EXPECT_EQ(copy->NumBonds(), 4u);
  EXPECT_EQ(methane->NumAtoms(), 1u);  // the input is not changed
  // All hydrogens explicit already: nothing is added.
  EXPECT_EQ(QvFP::make_aromatic_explicit_hydrogen_copy(copy.Get())->NumAtoms(), 5u);

  // Asking for no atoms is a success with an empty list, which differs from the absent result of a
  // failed request.
  const auto empty = QvFP::gasteiger_charges_for_atoms(copy.Get(), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  const auto all = QvFP::gasteiger_charges_for_atoms(copy.Get(), AllIndices(copy.Get()));
  ASSERT_TRUE(all && all->size() == 5u);
  double total = 0.0;
  for (const double q : *all) total += q;
  // Methane is neutral and the method only moves charge between bonded atoms, so the five values
  // must cancel.
  EXPECT_NEAR(total, 0.0, 1e-12);
  const int carbon = AllIndices(copy.Get())[0];
  // The result has one entry for each requested index, duplicates included. The values are
  // compared exactly, because the choice of atoms must not alter the charge computed for one of
  // them.
  const auto twice = QvFP::gasteiger_charges_for_atoms(copy.Get(), {carbon, carbon});
  ASSERT_TRUE(twice && twice->size() == 2u);
  EXPECT_EQ((*twice)[0], (*twice)[1]);
  EXPECT_EQ((*twice)[0], (*all)[0]);
  // An index that is no atom, and an element without parameters anywhere in the molecule.
  EXPECT_FALSE(QvFP::gasteiger_charges_for_atoms(copy.Get(), {999}).has_value());
  // Only atom 0 is asked for, a carbon in a fragment of its own, yet the platinum in the other
  // fragment still makes the request fail.
  const auto platinum = Smiles("CC.[Pt]");
  EXPECT_FALSE(QvFP::gasteiger_charges_for_atoms(*platinum, {0}).has_value());
  // In a molecule without atoms the empty request still succeeds, while index 0 names no atom and
  // fails.
  const auto nothing = Smiles("");
  EXPECT_TRUE(QvFP::gasteiger_charges_for_atoms(*nothing, {}).has_value());
  EXPECT_FALSE(QvFP::gasteiger_charges_for_atoms(*nothing, {0}).has_value());
}

TEST(MordredAutocorrelationTest, HydrogensCountAndUndefinedAverages) {
  const QvFP::DescriptorSet methane = Row("C");
  // Lag 0 sums the squares, 6*6 + 4*1*1 = 40. Lag 1 has four C-H pairs of 6*1, so 24, and lag 2
  // has six H-H pairs of 1, so 6. The averages divide by the number of pairs: 24/4 = 6 and 6/6 =
  // 1.
  EXPECT_DOUBLE_EQ(methane.Float("ATS0Z"), 40.0);
  EXPECT_DOUBLE_EQ(methane.Float("ATS1Z"), 24.0);
  EXPECT_DOUBLE_EQ(methane.Float("ATS2Z"), 6.0);
  EXPECT_DOUBLE_EQ(methane.Float("AATS1Z"), 6.0);
  EXPECT_DOUBLE_EQ(methane.Float("AATS2Z"), 1.0);
  // No pair three bonds apart: the sums are 0, the averages absent.
  EXPECT_DOUBLE_EQ(methane.Float("ATS3Z"), 0.0);
  EXPECT_DOUBLE_EQ(methane.Float("ATSC3Z"), 0.0);
  EXPECT_FALSE(methane.Has("AATS3Z") || methane.Has("AATSC3Z") || methane.Has("MATS3Z"));
  EXPECT_FALSE(methane.Has("ATS0s") || methane.Has("ATSC0s"));  // no heavy neighbour
  // The charge property is written for the centred columns and the coefficients built on them, but
  // not for the plain sums and averages.
  EXPECT_TRUE(methane.Has("ATSC1c") && methane.Has("MATS1c"));
  EXPECT_FALSE(methane.Has("ATS0c") || methane.Has("AATS1c"));

  // Both atoms have the same value, so the deviations from the mean are 0 and so is the centred
  // sum. The coefficients divide by the spread of the values, which is also 0, and are left unset.
  const QvFP::DescriptorSet h2 = Row("[H][H]");
  EXPECT_DOUBLE_EQ(h2.Float("ATSC1Z"), 0.0);
  for (const char* column : {"MATS1Z", "GATS1Z", "MATS2Z", "GATS1m"})
    EXPECT_FALSE(h2.Has(column)) << column;

  // Without atoms the sums are still written as 0 for the lags 0 to 8, while an average over no
  // pairs stays absent.
  const QvFP::DescriptorSet empty = Row("");
  for (int lag = 0; lag <= 8; ++lag) {
    const std::string k = std::to_string(lag);
    EXPECT_EQ(empty.Float("ATS" + k + "Z"), 0.0);
    EXPECT_EQ(empty.Float("ATSC" + k + "m"), 0.0);
    EXPECT_FALSE(empty.Has("AATS" + k + "Z") || empty.Has("AATSC" + k + "m"));
  }
  EXPECT_FALSE(empty.Has("MATS1Z") || empty.Has("GATS1Z"));

  // A metal without a Sanderson value leaves only that property unset.
  const QvFP::DescriptorSet metal = Row("[Pt]");
  EXPECT_FALSE(metal.Has("ATS0se"));
  EXPECT_TRUE(metal.Has("ATS0Z"));
}

TEST(MordredAutocorrelationTest, FragmentsSumAndCentreOverTheWhole) {
  const auto ethanol = QvFP::compute_autocorrelations(*Smiles("CCO"));
  const auto water = QvFP::compute_autocorrelations(*Smiles("O"));
  const auto both = QvFP::compute_autocorrelations(*Smiles("CCO.O"));
  for (std::size_t lag = 0; lag <= 8; ++lag) {
    // Atoms of different fragments have no path between them and form no pair, so plain sums add
    // up. At lag 0 ethanol gives 2*36 + 64 + 6 = 142 and water 64 + 2 = 66, together 208. Our
    // value is read without a default, so it must be present even at lags longer than the
    // molecule.
    const double expected = ethanol[0].ats[lag].value_or(0) + water[0].ats[lag].value_or(0);
    EXPECT_DOUBLE_EQ(*both[0].ats[lag], expected) << lag;
  }
}

TEST(MordredAutocorrelationTest, LongChainStaysLinearInMemory) {
  // 6,667 carbons with their hydrogens: 20,003 atoms. An all-atom distance matrix would take
  // 3.2 GB; the pairs within eight bonds take a few megabytes.
  const auto chain = Smiles(std::string(6667, 'C'));
  // The peak memory of a process never falls, so the difference is how far the call raised it. The
  // chain is built before the first reading and its memory is not charged to the call. The limit
  // amounts to 256 MiB.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto results = QvFP::compute_autocorrelations(*chain);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024);  // kilobytes
  // One result for each atomic property. The first weighs carbon by 6 and hydrogen by 1, so lag 0
  // is 6,667*36 + 13,336 = 253,348.
  ASSERT_EQ(results.size(), 12u);
  EXPECT_DOUBLE_EQ(*results[0].ats[0], 6667.0 * 36 + 13336.0);
}

// Only the listed columns are compared; a case says nothing about the others.
struct RingCase {
  const char* smiles;
  std::vector<std::pair<const char*, int>> counts;
};

TEST(MordredRingCountTest, SizesHeteroAromaticAndFusedSystems) {
  // Fused systems are counted by their distinct atoms: naphthalene has 6 + 6 - 2 = 10, the indane
  // 6 + 5 - 2 = 9, and the bridged molecule 5 + 5 - 3 = 7. Sharing one atom, as in the spiro case,
  // does not fuse. A system with one saturated ring is not aromatic. The G12 columns take 12 atoms
  // and more, so the ring of 12 counts twice and the ring of 14 only there. Silicon counts as a
  // hetero atom, and explicit hydrogens change nothing.
  const std::vector<RingCase> cases = {
      {"c1ccc2ccccc2c1",
       {{"nRing", 2}, {"n6aRing", 2}, {"naRing", 2}, {"n10FaRing", 1}, {"nFaRing", 1},
        {"nFRing", 1}, {"nARing", 0}, {"nHRing", 0}}},
      {"c1ccc2CCCc2c1",
       {{"n9FARing", 1}, {"nFaRing", 0}, {"n6aRing", 1}, {"n5ARing", 1}, {"nFRing", 1}}},
      {"C1CCCCCCCCCCC1", {{"n12Ring", 1}, {"nG12Ring", 1}, {"nARing", 1}}},
      {"C1CCCCCCCCCCCCC1", {{"n12Ring", 0}, {"nG12Ring", 1}}},
      {"C1CCC2(CC1)CCCC2", {{"nRing", 2}, {"nFRing", 0}}},          // spiro: not fused
      {"C1CC2CCC1C2", {{"nRing", 2}, {"nFRing", 1}, {"n7FARing", 1}}},  // bridged
      {"c1ccncc1", {{"nHRing", 1}, {"naHRing", 1}, {"n6aHRing", 1}}},
      {"C1CC[SiH2]C1", {{"nHRing", 1}, {"nAHRing", 1}}},
      {"[H]C1([H])CC1", {{"nRing", 1}, {"n3Ring", 1}}},
      {"CCO", {{"nRing", 0}, {"nG12FAHRing", 0}}},
  };
  for (const RingCase& c : cases) {
    const QvFP::DescriptorSet row = Row(c.smiles);
    for (const auto& [column, count] : c.counts)
      EXPECT_EQ(row.Int(column), count) << c.smiles << " " << column;
  }
}

TEST(MordredRingCountTest, OneAromaticAtomDoesNotMakeTheRingAromatic) {
  // The table starts at zero because the call adds to it. One atom of the five carries the flag 1,
  // and the ring must still land at index 66, with nothing at index 30.
  QvFP::RingCountTable table{};
  QvFP::classify_ring(table, {0, 1, 2, 3, 4}, {{6, 1}, {6, 0}, {6, 0}, {6, 0}, {6, 0}});
  EXPECT_EQ(table[60 + 1 + 5], 1u);  // aliphatic 5-ring
  EXPECT_EQ(table[30], 0u);
}

TEST(MordredEtaTest, SpecifiedMolecules) {
  const QvFP::DescriptorSet methane = Row("C");
  // The core count of carbon is (6 - 4)/4 = 0.5, and hydrogen adds nothing.
  EXPECT_DOUBLE_EQ(methane.Float("ETA_alpha"), 0.5);
  EXPECT_DOUBLE_EQ(methane.Float("ETA_beta"), 0.0);
  EXPECT_DOUBLE_EQ(methane.Float("ETA_eta"), 0.0);
  // The mean over all five atoms, with 0.7 for carbon and 0.3 for a hydrogen: (0.7 + 4*0.3)/5 =
  // 0.38. The columns that expect 0.7 leave these hydrogens out.
  EXPECT_NEAR(methane.Float("ETA_epsilon_1"), 0.38, 1e-12);
  EXPECT_NEAR(methane.Float("ETA_epsilon_2"), 0.7, 1e-12);
  EXPECT_NEAR(methane.Float("ETA_epsilon_4"), 0.38, 1e-12);
  EXPECT_NEAR(methane.Float("ETA_epsilon_5"), 0.7, 1e-12);
  EXPECT_DOUBLE_EQ(methane.Float("ETA_dPsi_A"), 0.0);
  // 0.5/0.7 is about 0.714286, just above the reference 0.714. The difference therefore shows up
  // in B, about 0.000286, while A, which measures the other direction, is held at 0.
  EXPECT_NEAR(methane.Float("ETA_dPsi_B"), 0.5 / 0.7 - 0.714, 1e-12);
  EXPECT_FALSE(methane.Has("ETA_eta_B") || methane.Has("ETA_eta_BR") ||
               methane.Has("AETA_eta_B") || methane.Has("AETA_eta_BR"));

  // There is a single pair of heavy atoms, one bond apart, so the full sum and the sum over bonded
  // pairs are the same. Ethane is also its own saturated carbon reference, which makes the
  // functionality term 0.
  const QvFP::DescriptorSet ethane = Row("CC");
  EXPECT_DOUBLE_EQ(ethane.Float("ETA_eta"), 1.0);
  EXPECT_DOUBLE_EQ(ethane.Float("ETA_eta_L"), 1.0);
  EXPECT_DOUBLE_EQ(ethane.Float("ETA_eta_F"), 0.0);
  EXPECT_DOUBLE_EQ(ethane.Float("ETA_eta_B"), 0.0);

  const QvFP::DescriptorSet benzene = Row("c1ccccc1");
  // The six ring bonds give 6.0 for the non-sigma part, 1 a bond, and 3.0 for the sigma part, 0.5
  // a bond.
  EXPECT_DOUBLE_EQ(benzene.Float("ETA_beta_ns"), 6.0);
  EXPECT_DOUBLE_EQ(benzene.Float("ETA_beta_s"), 3.0);
  // The lone pair of the nitrogen next to the aromatic ring contributes the 0.5.
  EXPECT_DOUBLE_EQ(Row("Nc1ccccc1").Float("ETA_beta_ns_d"), 0.5);

  const QvFP::DescriptorSet cyclohexane = Row("C1CCCCC1");
  // The ring correction is 0.086 for a ring, and cyclohexane has one.
  EXPECT_NEAR(cyclohexane.Float("ETA_eta_BR"), cyclohexane.Float("ETA_eta_B") + 0.086, 1e-12);

  // Sulfur has six neighbours, more than the carbon that replaces it in the reference molecule can
  // bind. The columns that need the reference are unset, while those of the molecule itself
  // remain.
  const QvFP::DescriptorSet sf6 = Row("FS(F)(F)(F)(F)F");
  EXPECT_TRUE(sf6.Has("ETA_alpha") && sf6.Has("ETA_epsilon_4"));
  for (const char* column : {"ETA_eta_R", "ETA_eta_RL", "ETA_eta_F", "ETA_eta_FL", "ETA_eta_B",
                             "ETA_eta_BR", "AETA_eta_R", "ETA_dAlpha_A", "ETA_dAlpha_B",
                             "ETA_epsilon_3", "ETA_dEpsilon_A", "ETA_dEpsilon_C"})
    EXPECT_FALSE(sf6.Has(column)) << column;

  // The ions are not connected, and the whole group stays unset, even columns such as ETA_alpha
  // that need no distances.
  const QvFP::DescriptorSet salt = Row("[Na+].[Cl-]");
  for (const char* column : {"ETA_alpha", "ETA_eta", "ETA_epsilon_1", "ETA_psi_1", "ETA_dPsi_B"})
    EXPECT_FALSE(salt.Has(column)) << column;
}

TEST(MordredEtaTest, DefaultValenceTableIsItsOwn) {
  EXPECT_EQ(QvFP::eta_default_valence_table[118], 0);
  EXPECT_EQ(QvFP::eta_default_valence_table[0], -1);
  EXPECT_EQ(QvFP::eta_default_valence_table[6], 4);
  EXPECT_EQ(QvFP::eta_default_valence_table[82], 3);
  // Chlorine has 17 - 7 = 10 core electrons over 7 outer ones, halved for the third period: 10/14.
  // Helium has no value.
  EXPECT_NEAR(*QvFP::eta_core_count(17), 10.0 / 14.0, 1e-15);
  EXPECT_FALSE(QvFP::eta_core_count(2).has_value());
}

TEST(MordredEStateTest, TypeCountsSumsAndExtremes) {
  const QvFP::DescriptorSet ethanol = Row("CCO");
  EXPECT_EQ(ethanol.Int("NsCH3"), 1);
  EXPECT_EQ(ethanol.Int("NssCH2"), 1);
  EXPECT_EQ(ethanol.Int("NsOH"), 1);
  EXPECT_EQ(ethanol.Int("NaaCH"), 0);
  // The intrinsic states are 6 for OH, 1.5 for CH2 and 2 for CH3. Each difference is divided by
  // the squared number of atoms on the path: 6 + 4.5/4 + 4/9 = 7.569444.
  EXPECT_NEAR(ethanol.Float("SsOH"), 7.569444444444445, 1e-12);
  EXPECT_EQ(ethanol.Float("MAXsOH"), ethanol.Float("SsOH"));
  EXPECT_EQ(ethanol.Float("MINsOH"), ethanol.Float("SsOH"));
  // A sum over no atoms is 0, but there is no largest or smallest value among none, so those
  // columns are absent.
  EXPECT_EQ(ethanol.Float("SsLi"), 0.0);
  EXPECT_FALSE(ethanol.Has("MAXsLi") || ethanol.Has("MINsLi"));

  const QvFP::DescriptorSet benzene = Row("c1ccccc1");
  EXPECT_EQ(benzene.Int("NaaCH"), 6);
  EXPECT_NEAR(benzene.Float("SaaCH"), 6 * benzene.Float("MAXaaCH"), 1e-12);
  EXPECT_EQ(benzene.Float("MAXaaCH"), benzene.Float("MINaaCH"));

  // The precedence kept as written: the aliphatic N of "[N,nD2H]" needs no D2 or H.
  EXPECT_EQ(Row("c1cc[nH]c1").Int("NaaNH"), 1);
  EXPECT_EQ(Row("C[N+](=O)[O-]").Int("NddsN"), 1);
}

TEST(MordredEStateTest, CountsAreNotCutAtTheMatchLimit) {
  // Polystyrene of 300 units: 1,500 aromatic CH, each matched twice by "[C,c;D2H](:*):*".
  std::string smiles = "C";
  // Each unit closes its ring before the next one opens, so the digit 1 can be reused. A unit adds
  // five aromatic CH and one substituted aromatic carbon, hence 1,500 and 300.
  for (int unit = 0; unit < 300; ++unit) smiles += "C(c1ccccc1)C";
  const QvFP::DescriptorSet row = Row(smiles);
  EXPECT_EQ(row.Int("NaaCH"), 1500);
  EXPECT_EQ(row.Int("NaasC"), 300);
}

TEST(MordredInformationContentTest, ClassesBondsAndMasses) {
  const QvFP::DescriptorSet methane = Row("C");
  // About 0.7219 bits. The other columns follow from it: the total is 5 times that, the complement
  // is 2.3219 - 0.7219 = 1.6, and the bond form divides by log2(4) = 2.
  const double ic0 = -(0.2 * std::log2(0.2) + 0.8 * std::log2(0.8));  // C and four H
  EXPECT_NEAR(methane.Float("IC0"), ic0, 1e-15);
  EXPECT_NEAR(methane.Float("TIC0"), 5 * ic0, 1e-14);
  EXPECT_NEAR(methane.Float("CIC0"), std::log2(5.0) - ic0, 1e-14);
  EXPECT_NEAR(methane.Float("SIC0"), ic0 / std::log2(5.0), 1e-15);
  EXPECT_NEAR(methane.Float("BIC0"), ic0 / 2.0, 1e-15);  // B = 4
  // The hydrogens of methane stay one class at every order.
  EXPECT_NEAR(methane.Float("IC5"), ic0, 1e-15);

  // Two equal atoms form one class and carry no information. The single bond makes the divisor of
  // BIC log2(1) = 0, so that column is unset at every order.
  const QvFP::DescriptorSet h2 = Row("[H][H]");
  EXPECT_EQ(h2.Float("IC1"), 0.0);
  EXPECT_EQ(h2.Float("MIC1"), 0.0);
  for (int k = 0; k <= 5; ++k) EXPECT_FALSE(h2.Has("BIC" + std::to_string(k)));

  // Seven kinds at six orders would be 42 columns. The dummy atom has no mass or atomic number to
  // weigh by, so the 12 columns of MIC and ZMIC are missing and 30 remain.
  const QvFP::DescriptorSet dummy = Row("*C");
  int written = 0;
  for (const char* kind : {"IC", "TIC", "SIC", "BIC", "CIC", "MIC", "ZMIC"})
    for (int k = 0; k <= 5; ++k) written += dummy.Has(kind + std::to_string(k));
  EXPECT_EQ(written, 30);
  EXPECT_FALSE(dummy.Has("MIC0") || dummy.Has("ZMIC5"));

  // With one atom the divisor of SIC is log2(1) = 0, so it is unset while IC0 is 0. Without atoms
  // even IC0 is absent.
  const QvFP::DescriptorSet chloride = Row("[Cl-]");
  EXPECT_FALSE(chloride.Has("SIC0"));
  EXPECT_EQ(chloride.Float("IC0"), 0.0);
  EXPECT_FALSE(Row("").Has("IC0"));

  // Order 1 tells a carbon with four neighbours from one with three.
  const QvFP::DescriptorSet propene = Row("C=CC");
  EXPECT_GT(propene.Float("IC1"), propene.Float("IC0"));
}

TEST(MordredInformationContentTest, TreeBudgetLeavesTheGroupUnset) {
  const auto mol = Smiles("CC(C)(C)C(C)(C)C");
  const QvFP::InformationContentValues full = QvFP::information_content_indices(*mol);
  EXPECT_TRUE(full[5].has_value());
  // Running out of budget clears the whole array, including low orders that small trees would have
  // settled, so a caller never sees a partly filled group.
  const QvFP::InformationContentValues cut = QvFP::information_content_indices(*mol, 10);
  for (const auto& value : cut) EXPECT_FALSE(value.has_value());
}

TEST(MordredAtomGroupsLargeInputTest, CageAndLongMoleculeFinish) {
  const char c60[] =
      "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10=C%10"
      "C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10=C23";
  const QvFP::DescriptorSet cage = Row(c60);
  EXPECT_TRUE(cage.Has("ATS8Z") && cage.Has("IC5") && cage.Has("ETA_eta") && cage.Has("NaaaC"));
  // A cage carbon has three carbon neighbours and no hydrogen. Whether it is typed aromatic or
  // with a double bond depends on the perceived aromaticity, so only the sum of both types is
  // fixed.
  EXPECT_EQ(cage.Int("NaaaC") + cage.Int("NdssC"), 60);

  // The loop adds 82 rings to the first, 83 in all, joined in a chain through opposite atoms. The
  // two end rings keep five CH each and the 81 inner ones four, which gives 10 + 324 = 334.
  std::string smiles = "c1ccc(cc1)";
  for (int ring = 1; ring < 83; ++ring) smiles += "-c1ccc(cc1)";
  const QvFP::DescriptorSet row = Row(smiles);
  EXPECT_EQ(row.Int("NaaCH"), 2 * 5 + 81 * 4);
  EXPECT_EQ(row.Int("naRing"), 83);
  for (const char* column : {"ATS8Z", "MATS8c", "IC5", "MIC5", "ETA_eta", "ETA_eta_BR"})
    EXPECT_TRUE(row.Has(column)) << column;
}

}  // namespace
