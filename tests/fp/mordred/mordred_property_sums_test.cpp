// Filter-it LogS, the framework ratio, the constitutional sums with volumes and
// polarizabilities, and the relative charges, through the source on small molecules.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "fp/mordred/constitutional_volumes.h"
#include "fp/mordred/filter_it_logs.h"
#include "fp/mordred/framework_ratio.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/relative_charges.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

QvFP::DescriptorSet Row(const char* smiles) { return QvFP::MakeMordredDescriptors(*Smiles(smiles)); }

TEST(MordredPropertySumsTest, FilterItLogS) {
  struct Case {
    const char* smiles;
    double expected;
  };
  const Case cases[] = {
      {"C", 0.89823 - 0.10369 * std::sqrt(12.011 + 4 * 1.008)},
      {"c1ccccc1", 0.89823 - 0.10369 * std::sqrt(6 * 12.011 + 6 * 1.008) - 6 * 0.22435},
      // Explicit hydrogens weigh once and are folded before matching: [CH3;!R] twice.
      {"[H]C([H])([H])C", 0.89823 - 0.10369 * std::sqrt(2 * 12.011 + 6 * 1.008) - 2 * 0.33888},
      // An isotope weighs its own mass.
      {"[13CH4]", 0.89823 - 0.10369 * std::sqrt(13.0033548378 + 4 * 1.008)},
      // Pyridine: [nH0;X3] needs three connections, so only the five [ch1] count.
      {"c1ccncc1", 0.89823 - 0.10369 * std::sqrt(5 * 12.011 + 14.007 + 5 * 1.008) - 5 * 0.22435},
      {"ClC(Cl)(Cl)Cl", 0.89823 - 0.10369 * std::sqrt(12.011 + 4 * 35.453) - 4 * 0.49721},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_NEAR(Row(c.smiles).Float("FilterItLogS"), c.expected, 1e-9);
  }
  // Only past the weight table without an isotope is there no value.
  auto mol = Smiles("C");
  EXPECT_TRUE(QvFP::filter_it_logs(*mol));
}

TEST(MordredPropertySumsTest, FrameworkRatio) {
  struct Case {
    const char* smiles;
    double expected;  // NaN: unset
  };
  const Case cases[] = {
      {"CCCC", 0.0},
      {"c1ccccc1", 0.5},
      {"c1ccccc1-c1ccccc1", 12.0 / 22.0},
      {"c1ccccc1Cc1ccccc1", 13.0 / 25.0},
      {"c1ccccc1CCc1ccccc1CC", 14.0 / 34.0},  // the ethyl tail is no linker
      {"C1CC1.C1CC1", 6.0 / 18.0},            // rings in different fragments: no path
      {"C1CC1.CCC", 3.0 / 20.0},              // a fragment without rings adds nothing
      {"C1CC2CCC1C2", 7.0 / 19.0},            // bridged: every carbon is a ring atom
      {"C1CC1CC(CC)CC1CC1", 9.0 / 31.0},      // the branch on the linker is no linker
      {"C(C1CC1)(C1CC1)C1CC1", 10.0 / 26.0},  // one atom links three rings
      {"[H][H]", std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const QvFP::DescriptorSet row = Row(c.smiles);
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(row.Has("fMF"));
    } else {
      EXPECT_DOUBLE_EQ(row.Float("fMF"), c.expected);
    }
  }
}

TEST(MordredPropertySumsTest, VolumesAndPolarizabilities) {
  const QvFP::DescriptorSet benzene = Row("c1ccccc1");
  EXPECT_NEAR(benzene.Float("VMcGowan"), 71.64, 1e-9);
  EXPECT_NEAR(benzene.Float("Vabc"),
              6 * 20.579526276115534 + 6 * 7.238229473870882 - 5.92 * 12 - 14.7, 1e-9);
  EXPECT_NEAR(benzene.Float("Vabc"), 81.1665, 1e-4);
  EXPECT_NEAR(benzene.Float("apol"), 14.020758, 1e-9);
  EXPECT_NEAR(benzene.Float("bpol"), 6.019242, 1e-9);
  EXPECT_DOUBLE_EQ(benzene.Float("SZ"), 7.0);
  EXPECT_DOUBLE_EQ(benzene.Float("MZ"), 7.0 / 12.0);
  EXPECT_NEAR(Row("C").Float("VMcGowan"), 24.95, 1e-9);

  // Ring terms: cyclohexane -3.8 (non-aromatic), naphthalene 2 x -14.7.
  const double carbon = 4.1887902047863905 * 1.7 * 1.7 * 1.7;
  const double hydrogen = 4.1887902047863905 * 1.2 * 1.2 * 1.2;
  EXPECT_NEAR(Row("C1CCCCC1").Float("Vabc"), 6 * carbon + 12 * hydrogen - 5.92 * 18 - 3.8, 1e-9);
  EXPECT_NEAR(Row("c1ccc2ccccc2c1").Float("Vabc"),
              10 * carbon + 8 * hydrogen - 5.92 * 19 - 2 * 14.7, 1e-9);

  const QvFP::DescriptorSet iodine = Row("CI");
  EXPECT_FALSE(iodine.Has("Vabc"));
  EXPECT_TRUE(iodine.Has("VMcGowan"));
  EXPECT_TRUE(iodine.Has("apol"));

  // A dummy atom has atomic number 0: no volume or polarizability, but SZ.
  const QvFP::DescriptorSet dummy = Row("*C");
  EXPECT_FALSE(dummy.Has("VMcGowan"));
  EXPECT_FALSE(dummy.Has("apol"));
  EXPECT_FALSE(dummy.Has("bpol"));
  EXPECT_FALSE(dummy.Has("Vabc"));
  EXPECT_DOUBLE_EQ(dummy.Float("SZ"), (6.0 + 3.0) / 6.0);

  // Helium has no Pauling value, so Spe and Mpe are unset and the rest still written.
  const QvFP::DescriptorSet helium = Row("[He]");
  EXPECT_FALSE(helium.Has("Spe"));
  EXPECT_FALSE(helium.Has("Mpe"));
  EXPECT_TRUE(helium.Has("Sm"));
}

TEST(MordredPropertySumsTest, VolumesOfAnEmptyMolecule) {
  QvChem::QvGraphMolecule empty;
  const QvFP::ConstitutionalVolumeValues v = QvFP::constitutional_volume_values(empty);
  EXPECT_EQ(v.sums[0], 0.0);
  EXPECT_FALSE(v.means[0]);
  EXPECT_EQ(v.mcgowan_volume, 0.0);
  EXPECT_EQ(v.apol, 0.0);
  EXPECT_EQ(v.bpol, 0.0);
  EXPECT_EQ(v.abc_volume, 0.0);
}

TEST(MordredPropertySumsTest, RelativeCharges) {
  struct Case {
    std::vector<double> charges;
    double rncg, rpcg;
  };
  const Case cases[] = {
      {{}, 0.0, 0.0},
      {{0.0, 0.0}, 0.0, 0.0},
      {{-0.5}, 1.0, 0.0},
      {{-0.2, 0.1, -0.2, 0.3}, 0.5, 0.75},  // the first of equal extremes; value the same
      {{-0.2, -0.6, 0.4}, 0.75, 1.0},
  };
  for (const Case& c : cases) {
    const auto pair = QvFP::relative_charges_of(c.charges);
    ASSERT_TRUE(pair);
    EXPECT_DOUBLE_EQ(pair->first, c.rncg);
    EXPECT_DOUBLE_EQ(pair->second, c.rpcg);
  }

  // Through the source: every atom of the explicit-hydrogen copy takes part.
  const QvFP::DescriptorSet water = Row("O");
  EXPECT_DOUBLE_EQ(water.Float("RNCG"), 1.0);
  EXPECT_DOUBLE_EQ(water.Float("RPCG"), 0.5);
  // A molecule with an element without charge parameters leaves both unset.
  const QvFP::DescriptorSet uranium = Row("[U]C");
  EXPECT_FALSE(uranium.Has("RNCG"));
  EXPECT_FALSE(uranium.Has("RPCG"));
  QvChem::QvGraphMolecule empty;
  EXPECT_EQ(QvFP::relative_charge_values(empty), std::make_pair(0.0, 0.0));
}

}  // namespace
