// The connectivity group of the RDKit-compatible source on small graphs, with values that
// RDKit 2022.09 gives for the same molecules; the NCI cross-check is
// rdkit_descriptor_rdkit_test.cpp.

#include "fp/sources/rdkit_connectivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fp/sources/rdkit_descriptor_source.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

// A tolerance of 0 demands the exact value, because EXPECT_NEAR accepts a difference equal to its
// bound.
struct Expected {
  const char* column;
  double value;
  double tolerance;
};

TEST(RDKitConnectivityTest, ValuesOfSmallMolecules) {
  struct Case {
    const char* smiles;
    std::vector<Expected> values;
  };
  // Some values of a case depend on each other and have to change together. Phi is Kappa1 * Kappa2
  // / heavy atoms: 4 * 3 / 4 = 3 for butane and 3.4116 * 1.6058 / 6 = 0.913 for benzene. Ipc is
  // AvgIpc times the sum of the absolute characteristic polynomial coefficients: 1 + 3 + 1 = 5 for
  // butane, so 6.8548 / 5 = 1.371.
  const Case cases[] = {
      {"CCCC",
       {{"Kappa1", 4, 1e-12},
        {"Kappa2", 3, 1e-12},
        {"Kappa3", 2, 1e-12},
        {"Phi", 3, 1e-12},
        {"BertzCT", 2.0, 1e-9},
        {"BalabanJ", 1.9747, 1e-4},
        {"Ipc", 6.8548, 1e-4},
        {"AvgIpc", 1.371, 1e-3}}},
      {"c1ccccc1",
       {{"HallKierAlpha", -0.78, 1e-12},
        {"Kappa1", 3.4116, 1e-4},
        {"Kappa2", 1.6058, 1e-4},
        {"Kappa3", 0.5824, 1e-4},
        {"Phi", 0.913, 1e-3},
        {"BertzCT", 71.961, 1e-3},
        {"BalabanJ", 3.0, 1e-9},
        {"Ipc", 34.3995, 1e-4},
        {"AvgIpc", 1.72, 1e-2}}},
      {"c1ccc2ccccc2c1", {{"BertzCT", 271.0152, 1e-4}, {"Ipc", 348.5705, 1e-4}}},
      {"C1CCCCC1", {{"BertzCT", 15.5098, 1e-4}}},
      {"[Na+].[Cl-]", {{"HallKierAlpha", 1.29, 1e-2}, {"BalabanJ", 0, 0}}},
      {"CC", {{"BalabanJ", 1, 1e-12}, {"BertzCT", 0, 0}}},
      {"C",
       {{"Chi0", 0, 0},
        {"Chi0n", 0, 0},
        {"Chi0v", 0, 0},
        {"HallKierAlpha", 0, 0},
        {"Kappa1", 0, 0},
        {"Phi", 0, 0},
        {"BertzCT", 0, 0},
        {"Ipc", 0, 0}}},
      // The three-ring is one closed path of three bonds.
      {"C1CC1", {{"Chi3n", std::pow(2.0, -1.5), 1e-12}}},
      // A boron with four hydrogens wraps 3 - 4 to 2^32 - 1 instead of giving NaN.
      {"[BH4-]", {{"Chi0n", 1 / std::sqrt(4294967295.0), 1e-18}}},
      {"",
       {{"Chi0", 0, 0},
        {"Chi4v", 0, 0},
        {"Kappa3", 0, 0},
        {"BalabanJ", 0, 0},
        {"Ipc", 0, 0},
        {"AvgIpc", 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(*Smiles(c.smiles));
    for (const Expected& e : c.values)
      EXPECT_NEAR(row.Float(e.column), e.value, e.tolerance) << e.column;
  }
}

TEST(RDKitConnectivityTest, CubicIndicesStayAbsentPastTheMatrixLimit) {
  // A plain carbon chain has as many heavy atoms as letters, so this one is a single atom over the
  // limit.
  const std::string chain(QvFP::kRDKitMatrixHeavyAtomLimit + 1, 'C');
  const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(*Smiles(chain));
  for (const char* absent : {"BertzCT", "BalabanJ", "Ipc", "AvgIpc"})
    EXPECT_FALSE(row.Has(absent)) << absent;
  // Past the limit this column reports NaN where the four above are absent, so a caller has to
  // tell the two cases apart.
  EXPECT_TRUE(std::isnan(row.Float("BCUT2D_MWHI")));
  // Only the matrix-based columns drop out; the rest of the connectivity group is still computed.
  EXPECT_TRUE(row.Has("Chi4v"));
  // The limit itself is inclusive: a chain of exactly that many atoms still gets its matrix
  // columns.
  const QvFP::DescriptorSet below =
      QvFP::MakeRDKitDescriptors(*Smiles(std::string(QvFP::kRDKitMatrixHeavyAtomLimit, 'C')));
  EXPECT_TRUE(below.Has("BertzCT") && below.Has("Ipc"));
  EXPECT_FALSE(std::isnan(below.Float("BCUT2D_MWHI")));
}

}  // namespace
