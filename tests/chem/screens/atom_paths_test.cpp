// Atom paths, ring sequences and atom environments, molecule and query side.

#include "chem/screens/atom_paths.h"

#include <gtest/gtest.h>

#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ScreenMol;
using QvTest::ScreenQuery;

std::vector<bool> AllAtoms(const QvMolBase& mol) {
  return std::vector<bool>(mol.GetMaxAtomIdx(), true);
}

TEST(AtomPaths, Leniency) {
  EXPECT_TRUE(QvSequenceAllowsAromaticBonds({6, 0, 6, 1, 6}));
  EXPECT_FALSE(QvSequenceAllowsAromaticBonds({6, 1, 6, 1, 6}));
  EXPECT_FALSE(QvSequenceAllowsAromaticBonds({6, 0, 6, 3, 7}));  // a triple bond: never
  EXPECT_TRUE(QvSequenceAllowsAromaticBonds({6, 0, 6, 1}));      // ring pairs: orders at odd places
  EXPECT_FALSE(QvSequenceAllowsAromaticBonds({}));
}

TEST(AtomPaths, MoleculePaths) {
  struct Case {
    const char* smiles;
    std::vector<int> path;
    bool found;
    const char* why;
  };
  const Case cases[] = {
      {"CC=O", {6, 2, 8}, true, ""},
      {"CCO", {6, 2, 8}, false, "only C-O"},
      {"CCO", {6, 0, 8}, true, "order 0 is any bond"},
      {"CC", {6, 1, 6, 1, 6}, false, "three distinct carbons needed"},
      {"CCC", {6, 1, 6, 1, 6}, true, ""},
      {"c1ccccc1", {6, 1, 6, 1, 6}, false, "not lenient: only bonds of value 1; Kekulé alternates"},
      {"c1ccccc1", {6, 2, 6, 0, 6, 2, 6}, true, "lenient: aromatic bonds stand for order 2"},
      {"c1ccccc1O", {6, 0, 6, 1, 8}, true, ""},
      {"c1ccccc1", {6, 0}, false, "an even length is no path"},
      {"C", {6}, true, "no step: any carbon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(QvHasAtomPath(*ScreenMol(c.smiles), c.path), c.found) << c.why;
  }
}

TEST(AtomPaths, QueryPaths) {
  struct Case {
    const char* smarts;
    std::vector<int> path;
    bool found;
    const char* why;
  };
  const Case cases[] = {
      {"C=O", {6, 2, 8}, true, ""},
      {"C~O", {6, 2, 8}, false, "order left open"},
      {"C~O", {6, 0, 8}, true, ""},
      {"[C,N]=O", {6, 2, 8}, false, "no definite element"},
      {"CC", {6, 1, 6, 1, 6}, false, "more steps than atoms"},
      {"[$(C=O),$(C(=O)N)]", {6, 2, 8}, true, "every alternative holds C=O"},
      {"[$(C=O),$(CO)]", {6, 2, 8}, false, "one alternative lacks it"},
      {"[$(C=O);$(CO)]", {6, 2, 8}, false, "no AND rule: the outer atom alone"},
      {"c:c:c", {6, 0, 6, 2, 6}, false, "':' fixes no order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    EXPECT_EQ(QvQueryHasAtomPath(*ScreenQuery(c.smarts), c.path), c.found) << c.why;
  }
}

TEST(AtomPaths, RingSequences) {
  const std::vector<int> sixCarbons = {6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0};
  struct Case {
    const char* smiles;
    std::vector<int> sequence;
    bool found;
  };
  const Case cases[] = {
      {"C1CCCCC1", sixCarbons, true},
      {"c1ccccc1", sixCarbons, true},
      {"CCCCCC", sixCarbons, false},
      {"C1CCCC1", sixCarbons, false},
      {"C1CCC1", sixCarbons, false},  // fewer atoms than pairs
      {"c1ccncc1", sixCarbons, false},
      {"c1ccncc1", {6, 0, 6, 0, 6, 0, 7, 0, 6, 0, 6, 0}, true},
      {"c1ccncc1", {7, 1, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0}, true},  // first bond: aromatic accepted
      {"c1ccccc1", {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}, false},
      {"C1CCCCC1", {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(QvHasRingSequence(*mol, c.sequence, AllAtoms(*mol)), c.found);
  }
  const auto benzene = ScreenMol("c1ccccc1");
  std::vector<bool> mask = AllAtoms(*benzene);
  mask[3] = false;
  EXPECT_FALSE(QvHasRingSequence(*benzene, sixCarbons, mask));
  EXPECT_FALSE(QvHasRingSequence(*benzene, sixCarbons, std::vector<bool>(3, true)));

  const auto query = ScreenQuery("C1CCCCC1");
  EXPECT_TRUE(QvQueryHasRingSequence(*query, sixCarbons, AllAtoms(*query)));
  EXPECT_FALSE(
      QvQueryHasRingSequence(*ScreenQuery("CCCCCC"), sixCarbons, std::vector<bool>(6, true)));
  const auto open = ScreenQuery("C1~C~C~C~C~C~1");
  EXPECT_FALSE(QvQueryHasRingSequence(*open, {6, 1, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0}, AllAtoms(*open)))
      << "the query side tests the first bond's order too";
}

TEST(AtomPaths, Environments) {
  const std::vector<int> twoSingleCarbonsAndOne = {1, 6, 1, 6, 0, 6};
  struct Case {
    const char* smiles;
    bool found;
  };
  const Case cases[] = {
      {"CN(C)C", true},  {"CNC", false},    {"CN(C)C=O", true},
      {"C=N(C)C", true}, {"CN(C)O", false}, {"C[N+](C)(C)C", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QvHasAtomEnvironment(*ScreenMol(c.smiles), 7, twoSingleCarbonsAndOne, false), c.found)
        << c.smiles;
  EXPECT_FALSE(QvHasAtomEnvironment(*ScreenMol("CN(C)C"), 7, twoSingleCarbonsAndOne, true));
  EXPECT_TRUE(QvHasAtomEnvironment(*ScreenMol("C1CCN(C)C1"), 7, {0, 6, 0, 6}, true));

  EXPECT_TRUE(
      QvQueryHasAtomEnvironment(*ScreenQuery("C-N(-C)C"), 7, twoSingleCarbonsAndOne, false));
  EXPECT_FALSE(QvQueryHasAtomEnvironment(*ScreenQuery("CN(C)C"), 7, twoSingleCarbonsAndOne, false))
      << "default bonds fix no order";
  EXPECT_FALSE(QvQueryHasAtomEnvironment(*ScreenQuery("CN(C)~C"), 7, {1, 6, 1, 6, 1, 6}, false));
  EXPECT_TRUE(QvQueryHasAtomEnvironment(*ScreenQuery("C1CCN(C)C1"), 7, {0, 6, 0, 6}, true));
  EXPECT_FALSE(QvQueryHasAtomEnvironment(*ScreenQuery("CN(C)C"), 7, {0, 6}, true))
      << "ring-only asks for a ring centre on a query";
}

TEST(AtomPaths, QueryBondMatchesOrder) {
  const auto query = ScreenQuery("C=C~C-C");
  std::vector<const QvQBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvQBondBase>> bond(query->GetQBonds());
  for (; bond->IsValid(); bond->Next()) bonds.push_back(bond->Target());
  EXPECT_FALSE(QvQueryBondMatchesOrder(nullptr, 0, false));
  EXPECT_TRUE(QvQueryBondMatchesOrder(bonds[1], 0, false));
  EXPECT_TRUE(QvQueryBondMatchesOrder(bonds[0], 2, false));
  EXPECT_FALSE(QvQueryBondMatchesOrder(bonds[0], 1, true));
  EXPECT_FALSE(QvQueryBondMatchesOrder(bonds[1], 2, true));
  EXPECT_TRUE(QvQueryBondMatchesOrder(bonds[2], 1, false));
}

}  // namespace
