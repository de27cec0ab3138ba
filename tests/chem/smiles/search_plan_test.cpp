#include "chem/smiles/search_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvSearchStep;

// The plan as text: S<atom> start, E<anchor>-<atom> extend, C<bgn>-<end> closure.
std::string Describe(const std::vector<const QvSearchStep*>& steps) {
  std::string text;
  for (const QvSearchStep* step : steps) {
    if (!text.empty()) text += ' ';
    switch (step->kind) {
      case QvChem::QvSearchStepKind::Start:
        text += "S" + std::to_string(step->first);
        break;
      case QvChem::QvSearchStepKind::Extend:
        text += "E" + std::to_string(step->first) + "-" + std::to_string(step->second);
        break;
      default:
        text += "C" + std::to_string(step->first) + "-" + std::to_string(step->second);
        break;
    }
  }
  return text;
}

TEST(SearchPlan, RarestAtomFirstAndHydrogensLast) {
  struct Case { const char* smarts; const char* matchPlan; const char* anchoredPlan; };
  const Case cases[] = {
      // the ring bond opened at atom 0 comes first in atom 0's bond order
      {"c1ccncc1", "S3 E3-2 E3-4 E2-1 E4-5 E1-0 C0-5", "S0 E0-5 E0-1 E5-4 E1-2 E4-3 C2-3"},
      {"CC(=O)[O-]", "S3 E3-1 E1-2 E1-0", "S0 E0-1 E1-3 E1-2"},  // the charged oxygen wins
      {"[H]C", "S1 E1-0", "S0 E0-1"},                       // terminal hydrogen set aside
      {"CC.N", "S2 S0 E0-1", "S0 E0-1 S2"},                 // the nitrogen's piece first
      {"F[C@H](Cl)C", "S0 E0-1 E1-2 E1-3", "S0 E0-1 E1-2 E1-3"},
      {"C[C@H](Cl)Br", "S3 E3-1 E1-2 E1-0", "S0 E0-1 E1-3 E1-2"},  // bromine before stereo
      {"C1CCCCC1", "S0 E0-5 E0-1 E5-4 E1-2 E4-3 C2-3", "S0 E0-5 E0-1 E5-4 E1-2 E4-3 C2-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    const QvChem::QvSubSearch search(c.smarts);
    ASSERT_TRUE(search.IsValid());
    const QvChem::QvSearchPlans& plans = search.GetImpl().plans;
    EXPECT_EQ(Describe(plans.matchSteps), c.matchPlan);
    EXPECT_EQ(Describe(plans.anchoredSteps), c.anchoredPlan);
    // A copy re-points its steps at its own pattern without renumbering.
    const QvChem::QvSubSearch copy(search);
    EXPECT_EQ(Describe(copy.GetImpl().plans.matchSteps), c.matchPlan);
    for (const QvSearchStep* step : copy.GetImpl().plans.matchSteps) {
      if (step->atomExpr) {
        EXPECT_NE(step->atomExpr, plans.matchSteps.front()->atomExpr);
      }
    }
  }
}

// Identical pieces are found step for step and term for term; anything not known to be the
// same (a recursive term, a different bond or atom) keeps the pieces apart.
TEST(SearchPlan, IdenticalPieces) {
  struct Case {
    const char* smarts;
    std::vector<int> identical;  // by match step
  };
  const Case cases[] = {
      {"C.C.C", {-1, 0, 1}},
      {"CO.CO", {-1, -1, 0, -1}},
      {"CO.C=O", {-1, -1, -1, -1}},
      {"C.N.C", {-1, -1, 1}},     // the nitrogen's piece is planned first
      {"[C;H3].[C;H2]", {-1, -1}},
      {"[$(CO)].[$(CO)]", {-1, -1}},
      {"c1ccccc1.c1ccccc1", {-1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    const QvChem::QvSubSearch search(c.smarts);
    ASSERT_TRUE(search.IsValid());
    const std::vector<int32_t>& identical = search.GetImpl().plans.identicalPiece;
    EXPECT_EQ(std::vector<int>(identical.begin(), identical.end()), c.identical);
    EXPECT_EQ(QvChem::QvSubSearch(search).GetImpl().plans.identicalPiece, identical);
  }
}

// Long patterns build in linear time: a chain and many pieces give their plans.
TEST(SearchPlan, LongPatterns) {
  std::string chain(20000, 'C');
  const QvChem::QvSubSearch search(chain.c_str());
  ASSERT_TRUE(search.IsValid());
  EXPECT_EQ(search.GetImpl().plans.matchSteps.size(), 20000u);
  std::string pieces = "C";
  for (int i = 0; i < 5000; ++i) pieces += ".C";
  const QvChem::QvSubSearch many(pieces.c_str());
  ASSERT_TRUE(many.IsValid());
  EXPECT_EQ(many.GetImpl().plans.identicalPiece.back(), 4999);
}

TEST(SearchPlan, StartKeys) {
  EXPECT_EQ(QvChem::QvElementRarity(6), 47869u);
  EXPECT_EQ(QvChem::QvElementRarity(35), 196u);
  EXPECT_EQ(QvChem::QvElementRarity(2), 1u);
  EXPECT_EQ(QvChem::QvElementRarity(1), 65536u);
  EXPECT_EQ(QvChem::QvElementRarity(119), 65536u);
}

TEST(SearchPlan, PoolGrowsByBlocksAndResets) {
  QvChem::QvSearchStepPool pool;
  for (unsigned k = 0; k < QvChem::QvSearchStepPool::kBlockSteps; ++k) pool.Take();
  EXPECT_EQ(pool.NumExtraBlocks(), 0u);
  pool.Take();
  EXPECT_EQ(pool.NumExtraBlocks(), 1u);
  pool.Reset();
  EXPECT_EQ(pool.NumExtraBlocks(), 0u);
  // A 200-atom chain needs 399 steps over both plans: several blocks.
  const QvChem::QvSubSearch chain(std::string(200, 'C').c_str());
  EXPECT_EQ(chain.GetImpl().plans.matchSteps.size(), 200u);
  EXPECT_EQ(chain.GetImpl().plans.pool.NumExtraBlocks(), 6u);
}

}  // namespace
