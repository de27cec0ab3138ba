/*
 * Checks the atom, copy and dimension queries on small molecules built with a MolBuilder, whose
 * atom calls return the indices that later calls use. For the bond queries, FactsOf gathers eight
 * answers about one atom into a BondFacts and ExpectFacts compares them with a literal. The other
 * tests check which neighbour a getter picks, what the copy writes into its maps, and how
 * coordinates decide the dimension.
 */
#include "chem/perception/atom_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/chem/perception/mol_builder.h"

namespace {

using QvTest::MolBuilder;

// Filled by position both in FactsOf and in the expected lists, so the field order must match in
// all of them.
struct BondFacts {
  unsigned doubles, doublesToO, terminalO;
  bool hasDouble, hasDoubleToO, hasTriple, hasMultiple, hasSingleOrH;
};

BondFacts FactsOf(const QvChem::QvAtomBase& a) {
  return {QvChem::QvCountDoubleBonds(a), QvChem::QvCountDoubleBondsToOxygen(a),
          QvChem::QvCountTerminalOxygens(a), QvChem::QvHasDoubleBond(a),
          QvChem::QvHasDoubleBondToOxygen(a), QvChem::QvHasTripleBond(a),
          QvChem::QvHasMultipleBond(a), QvChem::QvHasSingleBondOrHydrogen(a)};
}

// Compares field by field with non-fatal checks, so one run reports every answer that differs.
void ExpectFacts(const BondFacts& got, const BondFacts& want) {
  EXPECT_EQ(got.doubles, want.doubles);
  EXPECT_EQ(got.doublesToO, want.doublesToO);
  EXPECT_EQ(got.terminalO, want.terminalO);
  EXPECT_EQ(got.hasDouble, want.hasDouble);
  EXPECT_EQ(got.hasDoubleToO, want.hasDoubleToO);
  EXPECT_EQ(got.hasTriple, want.hasTriple);
  EXPECT_EQ(got.hasMultiple, want.hasMultiple);
  EXPECT_EQ(got.hasSingleOrH, want.hasSingleOrH);
}

TEST(AtomQueries, BondCountsAndTests) {
  {
    SCOPED_TRACE("carbon dioxide");
    MolBuilder m;
    const unsigned c = m.Atom(6);
    m.Bond(c, m.Atom(8), 2), m.Bond(c, m.Atom(8), 2);
    // Both oxygens have only the bond to carbon, so they count as terminal too; with no single
    // bond and no hydrogen the last answer is false.
    ExpectFacts(FactsOf(*m.At(c)), {2, 2, 2, true, true, false, true, false});
  }
  {
    SCOPED_TRACE("carboxylic acid: the hydroxyl has degree 2");
    MolBuilder m;
    const unsigned c = m.Atom(6);
    m.Bond(c, m.Atom(8), 2), m.Bond(c, m.Atom(8)), m.Bond(c, m.Atom(6));
    // The hydroxyl oxygen needs its hydrogen before the count, or it would have just its carbon
    // bond, like the double-bonded one.
    m.FillHydrogens();
    ExpectFacts(FactsOf(*m.At(c)), {1, 1, 1, true, true, false, true, true});
  }
  {
    SCOPED_TRACE("carboxylate");
    MolBuilder m;
    const unsigned c = m.Atom(6);
    m.Bond(c, m.Atom(8), 2), m.Bond(c, m.Atom(8, -1)), m.Bond(c, m.Atom(6));
    m.FillHydrogens();
    // The charged oxygen gets no hydrogen, so the single-bonded and the double-bonded oxygen both
    // count: 1 + 1 = 2.
    EXPECT_EQ(QvChem::QvCountTerminalOxygens(*m.At(c)), 2u);
  }
  {
    SCOPED_TRACE("atom without bonds");
    MolBuilder m;
    const unsigned c = m.Atom(6);
    ExpectFacts(FactsOf(*m.At(c)), {0, 0, 0, false, false, false, false, false});
    // These hydrogens are a count on the atom, not bonds: the single-bond-or-hydrogen query turns
    // true while the getters below still find nothing.
    m.H(c, 4);
    EXPECT_TRUE(QvChem::QvHasSingleBondOrHydrogen(*m.At(c)));
    EXPECT_EQ(QvChem::QvGetFirstBond(*m.At(c)), nullptr);
    EXPECT_EQ(QvChem::QvGetFirstNbr(*m.At(c)), nullptr);
    EXPECT_EQ(QvChem::QvGetOtherNbr(*m.At(c), nullptr), nullptr);
    EXPECT_EQ(QvChem::QvGetDoubleBondNbr(*m.At(c)), nullptr);
    EXPECT_EQ(QvChem::QvGetTripleBondNbr(*m.At(c)), nullptr);
  }
}

TEST(AtomQueries, NeighbourGetters) {
  MolBuilder m;
  const unsigned c = m.Atom(6), a = m.Atom(6), b = m.Atom(7), d = m.Atom(8);
  QvChem::QvBondBase* first = m.Bond(c, a);
  m.Bond(c, b, 3);
  m.Bond(c, d, 2);
  EXPECT_EQ(QvChem::QvGetFirstBond(*m.At(c)), first);
  EXPECT_EQ(QvChem::QvGetFirstNbr(*m.At(c)), m.At(a));
  // Neighbours come in the order their bonds were made, a, b, d, so skipping a gives b.
  EXPECT_EQ(QvChem::QvGetOtherNbr(*m.At(c), m.At(a)), m.At(b));
  EXPECT_EQ(QvChem::QvGetTripleBondNbr(*m.At(c)), m.At(b));
  EXPECT_EQ(QvChem::QvGetDoubleBondNbr(*m.At(c)), m.At(d));
  EXPECT_EQ(QvChem::QvGetOtherNbr(*m.At(a), m.At(c)), nullptr) << "only the excluded one";
}

TEST(AtomQueries, CopyWithMaps) {
  MolBuilder m;
  m.Atoms(6, 4);
  m.Chain({0, 1, 2, 3});
  m.Mol().DeleteAtom(m.At(0));  // leaves a hole in the source's index space
  QvChem::QvGraphMolecule copy;
  // Sized by the highest index, not the atom count, because source indices address the maps; the
  // non-null filling shows that the copy itself writes null for deleted entries.
  std::vector<QvChem::QvAtomBase*> atomMap(m.Mol().GetMaxAtomIdx(), m.At(3));
  std::vector<QvChem::QvBondBase*> bondMap(m.Mol().GetMaxBondIdx(), m.BondAt(2));
  QvChem::QvCopyMolWithMaps(copy, m.Mol(), atomMap.data(), bondMap.data());
  ASSERT_EQ(copy.NumAtoms(), 3u);
  EXPECT_EQ(atomMap[0], nullptr);
  for (unsigned i = 1; i < 4; ++i) {
    ASSERT_NE(atomMap[i], nullptr);
    EXPECT_EQ(atomMap[i]->GetParent(), &copy);
  }
  EXPECT_TRUE(atomMap[1]->IsConnected(atomMap[2]));
  // Bond 0 went with its atom 0.
  EXPECT_EQ(bondMap[0], nullptr);
  EXPECT_EQ(bondMap[1]->GetParent(), &copy);

  QvChem::QvGraphMolecule plain;
  QvChem::QvCopyMolWithMaps(plain, m.Mol(), nullptr, nullptr);
  EXPECT_EQ(plain.NumBonds(), 2u);
}

TEST(AtomQueries, DimensionFromCoordinates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* why;
    std::vector<std::vector<float>> coords;
    // Axes counts those on which some atom is non-zero, while dimension depends on which they are:
    // x and z give 2 axes but dimension 3, y alone gives 1 axis but dimension 2.
    unsigned axes, dimension;
  };
  const Case cases[] = {
      {"all at the origin", {{0, 0, 0}, {0, 0, 0}}, 0, 0},
      {"flat in xy", {{1, 0, 0}, {0, 2, 0}}, 2, 2},
      {"flat in xz", {{1, 0, 0}, {0, 0, 2}}, 2, 3},
      {"a line along y", {{0, 1, 0}, {0, -1, 0}}, 1, 2},
      {"NaN counts as zero", {{nan, nan, nan}, {0, 0, 0}}, 0, 0},
      {"full 3D", {{1, 2, 3}, {0, 0, 0}}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MolBuilder m;
    for (const auto& xyz : c.coords) {
      const unsigned i = m.Atom(6);
      m.Mol().SetCoords(m.At(i), xyz[0], xyz[1], xyz[2]);
    }
    EXPECT_EQ(QvChem::QvCountUsedAxes(m.Mol()), c.axes);
    EXPECT_EQ(QvChem::QvDetermineDimension(m.Mol()), c.dimension);
    QvChem::QvSetDimensionFromCoords(m.Mol());
    EXPECT_EQ(m.Mol().GetDimension(), c.dimension);
  }

  MolBuilder single;
  single.Atom(6);
  single.Mol().SetDimension(3);
  EXPECT_EQ(QvChem::QvDetermineDimension(single.Mol()), 3u) << "one atom keeps its dimension";
}

}  // namespace
