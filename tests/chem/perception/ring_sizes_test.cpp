/*
 * Checks the ring-size queries: the smallest ring through an atom or bond, whether a ring of one
 * exact size passes through it, and the atoms of such a ring. The tests build a bare skeleton with
 * MolBuilder, run QvPerceiveRings on it and then query it, since the queries read the in-ring
 * flags that perception leaves. Atoms and bonds are picked by index, so the order in which a
 * skeleton is built decides what a row tests.
 */
#include "chem/perception/ring_sizes.h"

#include <gtest/gtest.h>

#include <vector>

#include "chem/perception/rings.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

using QvTest::MolBuilder;

// Bicyclo[2.2.2]octane: bridgeheads 0 and 1, bridges 2-3, 4-5 and 6-7.
void Bicyclooctane(MolBuilder& m) {
  // Any two of the three bridges close a ring of 2 + 2 + 2 = 6 atoms, so six is the only ring size
  // in this skeleton.
  m.Atoms(6, 8);
  m.Chain({0, 2, 3, 1});
  m.Chain({0, 4, 5, 1});
  m.Chain({0, 6, 7, 1});
}

TEST(SmallestRingSize, AtomsAndBonds) {
  struct Case {
    const char* why;
    void (*build)(MolBuilder&);
    unsigned atom;
    unsigned bond;
    unsigned expected;
  };
  const Case cases[] = {
      {"benzene", [](MolBuilder& m) { m.Annulene(6); }, 2, 3, 6},
      {"cyclopropane", [](MolBuilder& m) { m.Ring(m.Atoms(6, 3)); }, 0, 0, 3},
      {"cyclooctane, second pass", [](MolBuilder& m) { m.Ring(m.Atoms(6, 8)); }, 5, 5, 8},
      {"macrocycle as large as the molecule", [](MolBuilder& m) { m.Ring(m.Atoms(6, 40)); }, 7,
       7, 40},
      {"naphthalene fusion atom and bond",
       [](MolBuilder& m) {
         m.Atoms(6, 10);
         m.Ring({0, 1, 2, 3, 4, 5});
         m.Chain({4, 6, 7, 8, 9, 5});
       },
       4, 4, 6},  // bond 4 is the fusion bond 4-5
      {"bicyclo[2.2.2]octane bridgehead", Bicyclooctane, 0, 0, 6},
      {"an eight-ring fused to a four-ring keeps 4 at the fusion",
       [](MolBuilder& m) {
         // Bond 0 is 0-1, shared by the eight-ring and the ring 0-8-9-1, so the smaller size must
         // win for both atom 0 and bond 0.
         m.Ring(m.Atoms(6, 8));
         m.Atoms(6, 2);
         m.Chain({0, 8, 9, 1});
       },
       0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MolBuilder m;
    c.build(m);
    QvChem::QvPerceiveRings(m.Mol());
    EXPECT_EQ(QvChem::QvAtomGetSmallestRingSize(m.At(c.atom)), c.expected);
    EXPECT_EQ(QvChem::QvBondGetSmallestRingSize(m.BondAt(c.bond)), c.expected);
  }
}

TEST(SmallestRingSize, ChainMembersStaleFlagsAndNull) {
  MolBuilder m;
  m.Annulene(6);
  const unsigned tail = m.Atom(6);
  QvChem::QvBondBase* tailBond = m.Bond(0, tail);
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_EQ(QvChem::QvAtomGetSmallestRingSize(m.At(tail)), 0u);
  EXPECT_EQ(QvChem::QvBondGetSmallestRingSize(tailBond), 0u);
  EXPECT_EQ(QvChem::QvAtomGetSmallestRingSize(nullptr), 0u);
  EXPECT_EQ(QvChem::QvBondGetSmallestRingSize(nullptr), 0u);

  // The tail atom claims to be a ring atom but has no ring bond: no ring closes.
  m.At(tail)->SetInRing(true);
  // The flag alone gets the tail past the early 0. The search then finds no ring and the answer
  // falls back to the atom count, 6 + 1 = 7 here, while the exact-size query below still says no.
  EXPECT_EQ(QvChem::QvAtomGetSmallestRingSize(m.At(tail)), m.Mol().NumAtoms());
  EXPECT_FALSE(QvChem::QvAtomIsInRingSize(m.At(tail), 6));
}

TEST(RingOfSize, ExactSizesOnAFusedSystem) {
  // Naphthalene skeleton: rings of 6 and the 10-atom perimeter, nothing else.
  MolBuilder m;
  m.Atoms(6, 10);
  m.Ring({0, 1, 2, 3, 4, 5});
  m.Chain({4, 6, 7, 8, 9, 5});
  QvChem::QvPerceiveRings(m.Mol());
  // The range takes in sizes too small for a ring and sizes above the ten atoms present.
  for (unsigned size = 0; size <= 12; ++size) {
    SCOPED_TRACE(size);
    const bool expected = size == 6 || size == 10;
    EXPECT_EQ(QvChem::QvAtomIsInRingSize(m.At(4), size), expected);
    EXPECT_EQ(QvChem::QvAtomIsInRingSize(m.At(1), size), expected);
    // The fusion bond lies in both six-rings but not on the perimeter.
    EXPECT_EQ(QvChem::QvBondIsInRingSize(m.BondOf(4, 5), size), size == 6);
  }
}

TEST(RingOfSize, BicyclooctaneBridgehead) {
  MolBuilder m;
  Bicyclooctane(m);
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_TRUE(QvChem::QvAtomIsInRingSize(m.At(0), 6));
  EXPECT_FALSE(QvChem::QvAtomIsInRingSize(m.At(0), 5));
  EXPECT_FALSE(QvChem::QvAtomIsInRingSize(m.At(0), 2));
  EXPECT_FALSE(QvChem::QvAtomIsInRingSize(m.At(0), 0));

  // Starts with a leftover atom, which must be gone from the result: the ring has to begin at the
  // queried atom.
  std::vector<QvChem::QvAtomBase*> ring{m.At(7)};
  ASSERT_TRUE(QvChem::QvGetAtomRingOfSize(m.At(0), 6, ring));
  ASSERT_EQ(ring.size(), 6u);
  EXPECT_EQ(ring[0], m.At(0));
  // Neighbours in the list must be bonded, the modulo pairing the last atom with the first, and no
  // atom may occur twice.
  for (std::size_t i = 0; i < ring.size(); ++i) {
    EXPECT_TRUE(ring[i]->IsConnected(ring[(i + 1) % ring.size()])) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ring[i], ring[j]);
  }

  // A failed search must empty the vector, not leave the old atoms in it; 9 is more than the eight
  // atoms of the molecule.
  for (unsigned size : {0u, 2u, 5u, 9u}) {
    ring.assign(3, m.At(1));
    EXPECT_FALSE(QvChem::QvGetAtomRingOfSize(m.At(0), size, ring)) << size;
    EXPECT_TRUE(ring.empty());
  }
  ring.assign(2, nullptr);
  EXPECT_FALSE(QvChem::QvGetAtomRingOfSize(nullptr, 6, ring));
  EXPECT_TRUE(ring.empty());
}

TEST(RingOfSize, HugeRingDoesNotRecurse) {
  constexpr unsigned kAtoms = 100000;
  MolBuilder m;
  m.Ring(m.Atoms(6, kAtoms));
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_EQ(QvChem::QvAtomGetSmallestRingSize(m.At(123)), kAtoms);
  EXPECT_EQ(QvChem::QvBondGetSmallestRingSize(m.BondAt(456)), kAtoms);
  EXPECT_TRUE(QvChem::QvAtomIsInRingSize(m.At(789), kAtoms));
  EXPECT_TRUE(QvChem::QvBondIsInRingSize(m.BondAt(42), kAtoms));
  // The molecule has one ring only, so a size one short of it must fail even after a walk this
  // long.
  EXPECT_FALSE(QvChem::QvAtomIsInRingSize(m.At(789), kAtoms - 1));
  std::vector<QvChem::QvAtomBase*> ring;
  ASSERT_TRUE(QvChem::QvGetAtomRingOfSize(m.At(0), kAtoms, ring));
  EXPECT_EQ(ring.back(), m.At(kAtoms - 1)) << "the first bond leads round the ring";
}

}  // namespace
