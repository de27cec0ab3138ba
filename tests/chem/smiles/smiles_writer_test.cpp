#include "chem/smiles/smiles_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"

namespace QvChem {
namespace {

// The canonical skeleton strings of the known hetero groups: heavy atoms, single bonds,
// no hydrogens, written with the canonical flag only.
const char* const kSkeletons[] = {
    "F[Al](F)(F)F",
    "F[Al](F)F",
    "[C]([C]([C][O])[O])[O]",
    "[C]([C][O])[O]",
    "[C]([C][S])[O]",
    "[C]([O])[O]",
    "[C]1[C][C]([C]N([C]1)[C]2[C]([C]([C](O2)[C]O[P]([O])([O])O[P]([O])([O])O[C][C]3[C]([C]([C](O3)N4[C][N][C]5[C]4[N][C][N][C]5[N])[O])[O])[O])[O])[C]([N])[O]",
    "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])O[P]([O])([O])[O])[O])[O])[N]",
    "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])[O])[O])[O])[N]",
    "[C][As]([C])([O])[O]",
    "[C][C]1[C][C]2[C]([C][C]1[C])N([C]3[C]([N]2)[C]([N][C]([N]3)[O])[O])[C][C]([C]([C]([C]O[P]([O])([O])O[P]([O])([O])O[C][C]4[C]([C]([C](O4)N5[C][N][C]6[C]5[N][C][N][C]6[N])[O])[O])[O])[O])[O]",
    "[C][C][O]",
    "[C][S]([C])[O]",
    "[C][C][C]1[C]([C]2[C][C]3[C]([C]([C]4N3[Fe]56N2[C]1[C][C]7N5[C]([C][C]8N6[C]([C]4)[C]([C]8[C])[C][C][C]([O])[O])[C]([C]7[C])[C][C])[C][C][C]([O])[O])[C])[C]",
    "[C][C]([N][C]1[C]O[C]([C]([C]1[O])[O])[C][O])[O]",
    "[O][S]",
    "[O]S([O])([O])[O]",
    "[O]S[O]",
    "[O][O]",
    "[O][P]([O])([O])[O]",
    "[O][P][O]",
};

TEST(SmilesWriterTest, HeteroGroupSkeletonsWriteTheirStoredStrings) {
  std::mt19937 random(7);
  for (const char* skeleton : kSkeletons) {
    SCOPED_TRACE(skeleton);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, skeleton));
    QvPerceiveRings(mol);
    EXPECT_EQ(QvCreateSmiles(mol, QvSmilesFlag::Canonical), skeleton);
    for (int round = 0; round < 3; ++round) {
      QvGraphMolecule shuffled;
      QvSmilesTest::ShuffledCopy(mol, shuffled, random);
      EXPECT_EQ(QvCreateSmiles(shuffled, QvSmilesFlag::Canonical), skeleton);
    }
  }
}

}  // namespace
}  // namespace QvChem
