// Large and cage-like molecules finish the graph groups: C60, a 500-heavy-atom polyphenylene,
// and graphs past the heavy-atom limit of the cubic-time matrix groups. The bounds are
// generous; they only catch hangs.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fp/mordred/matrix_spectra.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/fp/mordred/mordred_graph_test_util.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

const char kC60[] =
    "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10=C%10"
    "C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10=C23";

double Seconds(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(MordredLargeInputTest, FullereneAndLongPolyphenyleneFinish) {
  auto start = std::chrono::steady_clock::now();
  const QvFP::DescriptorSet c60 = QvFP::MakeMordredDescriptors(*Smiles(kC60));
  EXPECT_LT(Seconds(start), 60.0);
  EXPECT_EQ(c60.Int("nHeavyAtom"), 60);
  EXPECT_TRUE(c60.Has("TMPC10"));
  EXPECT_TRUE(c60.Has("Xch-7d"));
  EXPECT_TRUE(c60.Has("SpMax_A"));
  EXPECT_NEAR(c60.Float("SpMax_A"), 3.0, 1e-9);  // a 3-regular graph
  // The cage's simple paths are far more than the detour budget allows.
  EXPECT_FALSE(c60.Has("DetourIndex"));

  // para-Polyphenylene of 83 rings: c1ccc(cc1)-c1ccc(cc1)-...
  std::string smiles = "c1ccc(cc1)";
  for (int ring = 1; ring < 83; ++ring) smiles += "-c1ccc(cc1)";
  start = std::chrono::steady_clock::now();
  const auto polymer = Smiles(smiles);
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*polymer);
  EXPECT_LT(Seconds(start), 120.0);
  EXPECT_EQ(row.Int("nHeavyAtom"), 498);
  for (const char* column : {"TMPC10", "Xch-6d", "Xp-7dv", "SpMax_A", "SpMax_D", "SpMax_Dt",
                             "DetourIndex", "SpMax_DzZ", "BCUTZ-1h"})
    EXPECT_TRUE(row.Has(column)) << column;
}

TEST(MordredLargeInputTest, MatrixGroupsStopAtTheirAtomLimit) {
  const QvFP::HeavyAtomGraph chain = QvMordredTest::Chain(QvFP::kMaxMatrixAtoms + 1);
  EXPECT_FALSE(QvFP::adjacency_matrix_spectrum(chain).valid);
  EXPECT_FALSE(QvFP::detour_matrix_spectrum(chain).valid);
  EXPECT_TRUE(QvFP::adjacency_matrix_spectrum(QvMordredTest::Chain(20)).valid);
}

TEST(MordredLargeInputTest, Remaining2DGroupsFinishOnCagesAndLongChains) {
  auto start = std::chrono::steady_clock::now();
  const QvFP::DescriptorSet c60 = QvFP::MakeMordredDescriptors(*Smiles(kC60));
  EXPECT_LT(Seconds(start), 60.0);
  for (const char* column : {"BertzCT", "MWC10", "SRW10", "GGI10", "MDEC-33", "FilterItLogS",
                             "Vabc", "LabuteASA", "PEOE_VSA7", "EState_VSA1", "RNCG"})
    EXPECT_TRUE(c60.Has(column)) << column;
  // The cage's simple paths are beyond the molecular ID walk's budget; the framework ratio
  // needs no ring search, so every atom of the cage counts.
  EXPECT_FALSE(c60.Has("MID"));
  EXPECT_DOUBLE_EQ(c60.Float("fMF"), 1.0);

  std::string smiles = "c1ccc(cc1)";
  for (int ring = 1; ring < 83; ++ring) smiles += "-c1ccc(cc1)";
  start = std::chrono::steady_clock::now();
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*Smiles(smiles));
  EXPECT_LT(Seconds(start), 120.0);
  for (const char* column : {"BertzCT", "TMWC10", "TSRW10", "JGT10", "MID", "AMID", "MDEC-23",
                             "FilterItLogS", "VMcGowan", "SMR_VSA5", "VSA_EState1"})
    EXPECT_TRUE(row.Has(column)) << column;
  // 83 rings of 6 atoms; 5 hydrogens on each end ring, 4 on the 81 between.
  EXPECT_DOUBLE_EQ(row.Float("fMF"), 498.0 / (498.0 + 2 * 5 + 81 * 4));
  EXPECT_DOUBLE_EQ(row.Float("MWC01"), 83.0 * 6.0 + 82.0);  // bonds
}

}  // namespace
