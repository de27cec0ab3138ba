#include "fp/core/element_weights.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/fp/core/reference_run.h"

namespace QvFP {
namespace {

// Every weight against python3-rdkit's periodic table. Vanadium is 50.944 here, as in the
// three-decimal tables the descriptors use; RDKit 2022.09 has 50.942. No isotope of vanadium
// lies close enough to an integer distance for the two to differ in a truncated mass term.
TEST(ElementWeightsTest, AgreeWithRdkitPeriodicTable) {
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";
  const std::string command =
      std::string(QvFPTest::kPython) +
      " -c 'from rdkit import Chem\n"
      "t = Chem.GetPeriodicTable()\n"
      "print(\" \".join(repr(t.GetAtomicWeight(z)) for z in range(119)))'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (unsigned z = 0; z < 119; ++z) {
    double rdkit = 0;
    ASSERT_EQ(std::fscanf(pipe, "%lf", &rdkit), 1) << z;
    if (z == 23) {
      EXPECT_DOUBLE_EQ(rdkit, 50.942);
      continue;
    }
    EXPECT_DOUBLE_EQ(compatible_atomic_weight(z), rdkit) << z;
  }
  pclose(pipe);
  EXPECT_EQ(compatible_atomic_weight(119), 0.0);
}

}  // namespace
}  // namespace QvFP
