// The summary and VSA groups of the RDKit-compatible source on small cases; the NCI
// cross-check is rdkit_descriptor_rdkit_test.cpp.

#include "fp/sources/rdkit_summary_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fp/descriptors/compute_context.h"
#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "fp/sources/rdkit_vsa.h"
#include "tests/support/molecules.h"

namespace {

// Runs small molecules through the driver to check polar surface area and the values stored for an
// empty molecule, and calls the VSA binning helper directly with made-up numbers. The empty case
// shows that groups differ: some store infinities or NaN, some store 0, and some leave the column
// absent.
const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(RDKitSummaryGroupsTest, PolarSurfaceAreaOfNitrogenAndOxygen) {
  struct Case {
    const char* smiles;
    double tpsa;
    const char* why;
  };
  // Both nitro drawings must give 3.01 + 17.07 + 23.06 = 43.14.
  const Case cases[] = {
      {"O", 31.5, "no row for h 0, H 2: the fallback 28.5 + 3.0"},
      {"C1CO1", 12.53, "epoxide oxygen"},
      {"COC", 9.23, "open-chain ether"},
      {"C[N+](=O)[O-]", 3.01 + 17.07 + 23.06, "charge-separated nitro"},
      {"CN(=O)=O", 3.01 + 17.07 + 23.06, "neutral nitro, normalised by the context"},
      {"[H]OC", 20.23, "an explicit hydrogen changes nothing"},
      {"c1cc[nH]c1", 15.79, "pyrrole"},
      {"CS", 0.0, "sulfur counts nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    EXPECT_NEAR(QvFP::MakeRDKitDescriptors(*Smiles(c.smiles)).Float("TPSA"), c.tpsa, 1e-9);
  }
}

TEST(RDKitSummaryGroupsTest, EmptyMoleculeKeepsItsSentinels) {
  const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(*Smiles(""));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(row.Float("MinPartialCharge"), inf);
  // With no charges to scan, the minimum is +infinity and the maximum -infinity; both absolute
  // columns are +infinity.
  EXPECT_EQ(row.Float("MaxPartialCharge"), -inf);
  EXPECT_EQ(row.Float("MaxAbsPartialCharge"), inf);
  EXPECT_EQ(row.Float("MinAbsPartialCharge"), inf);
  EXPECT_FALSE(row.Has("MaxEStateIndex"));
  // Here NaN is a stored value, so Has is true. It needs isnan, because NaN never compares equal.
  for (const char* bcut : {"BCUT2D_MWHI", "BCUT2D_MRLOW"}) {
    ASSERT_TRUE(row.Has(bcut)) << bcut;
    EXPECT_TRUE(std::isnan(row.Float(bcut))) << bcut;
  }
  // Every VSA bin of empty inputs is stored as 0.
  const QvFP::DescriptorSchema& schema = *QvFP::RDKitDescriptorSchema();
  int vsaColumns = 0;
  for (const std::size_t index : schema.IndicesForGroup("rdkit:VSA")) {
    const std::string& name = schema.Definition(index).name;
    if (name == "LabuteASA") continue;
    ++vsaColumns;
    EXPECT_EQ(row.Float(name), 0.0) << name;
  }
  EXPECT_EQ(vsaColumns, 54);
}

TEST(RDKitVsaTest, BinsByUpperBoundOfTheEdges) {
  const std::vector<double> edges = {-0.4, -0.2, 0.0, 0.1};
  // Four edges make five bins. The weights are powers of two, so each sum reveals which values it
  // holds: 0.1 and NaN share the last bin as 8 + 4 = 12, and -0.2, equal to an edge, goes to the
  // bin above it.
  const auto sums =
      QvFP::bin_by_edges({0.0, -1.0, std::nan(""), 0.1, -0.2}, {1, 2, 4, 8, 16}, edges);
  ASSERT_TRUE(sums.has_value());
  // 0.0 lies in the bin that starts at 0.0; NaN passes every edge into the last bin.
  EXPECT_EQ(*sums, (std::vector<double>{2, 0, 16, 1, 4 + 8}));
  // Values and weights of different lengths give no result instead of a partial sum.
  EXPECT_FALSE(QvFP::bin_by_edges({1.0}, {}, edges).has_value());
}

}  // namespace
