/*
 * Checks three walks over a molecule's bonds: the atoms on one side of a bond, a breadth-first
 * collection with a stop predicate, and the shortest path between two atoms. Iterator results pass
 * through one helper that lists atom indices in visiting order, while the collecting call fills
 * the caller's vector and visited array. The expected lists fix the order too, so they depend on
 * the order in which atoms and bonds are added.
 */
#include "chem/perception/graph_walks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

using QvTest::MolBuilder;

// Takes ownership of the iterator and frees it on return. The pointer is used at once, so even a
// walk with no result must hand back an iterator, one that is invalid from the start.
std::vector<unsigned> Walk(QvSystem::QvIterBase<QvChem::QvAtomBase>* iter) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> owned(iter);
  std::vector<unsigned> indices;
  for (; owned->IsValid(); owned->Next()) indices.push_back(owned->Target()->GetIdx());
  return indices;
}

using Indices = std::vector<unsigned>;

TEST(AtomsOnSide, ChainRingAndDepthLimit) {
  MolBuilder chain;
  chain.Atoms(6, 4);
  chain.Chain({0, 1, 2, 3});
  EXPECT_EQ(Walk(QvChem::QvGetAtomsOnSide(chain.At(1), chain.At(2))), (Indices{2, 3}));

  MolBuilder ring;
  ring.Ring(ring.Atoms(6, 6));
  const unsigned tail = ring.Atom(8);
  // The tail is atom 6, bonded last, so atom 3 lists it after atom 4; hence 4, 6, 5 in the next
  // result.
  ring.Bond(3, tail);
  // In a ring the walk comes round: everything but b.
  EXPECT_EQ(Walk(QvChem::QvGetAtomsOnSide(ring.At(0), ring.At(1))), (Indices{1, 2, 3, 4, 6, 5}));
  // The limit counts bonds from the second atom: 1 reaches atom 2, and 2 reaches atom 3 as well.
  EXPECT_EQ(Walk(QvChem::QvGetAtomsOnSide(ring.At(0), ring.At(1), 1)), (Indices{1, 2}));
  EXPECT_EQ(Walk(QvChem::QvGetAtomsOnSide(ring.At(0), ring.At(1), 2)), (Indices{1, 2, 3}));
  EXPECT_EQ(Walk(QvChem::QvGetAtomsOnSide(ring.At(tail), ring.At(3))), (Indices{3, 2, 4, 1, 5, 0}));
  EXPECT_TRUE(Walk(QvChem::QvGetAtomsOnSide(nullptr, ring.At(3))).empty());
}

TEST(BreadthFirstCollect, StopPredicateAbortsOrSkips) {
  MolBuilder m;
  m.Atoms(6, 3);
  const unsigned n = m.Atom(7);
  m.Chain({0, 1, 2});
  m.Bond(1, n);
  std::vector<QvChem::QvAtomBase*> atoms;
  for (bool abort : {true, false}) {
    SCOPED_TRACE(abort);
    std::vector<uint8_t> visited(m.Mol().GetMaxAtomIdx(), 0);
    // The caller marks the start atom itself. The three atoms collected without abort are the
    // carbons 0, 1 and 2.
    visited[0] = 1;
    const bool clean = QvChem::QvBreadthFirstCollect(m.At(0), visited.data(), atoms,
                                                     QvChem::QvIsNitrogen(), 0, abort);
    EXPECT_FALSE(clean);
    EXPECT_EQ(atoms.size(), abort ? 0u : 3u);
    EXPECT_EQ(visited[n], 0) << "the stop atom is never marked";
  }
}

TEST(ShortestPath, RingsPredicatesAndEnds) {
  MolBuilder m;
  m.Ring(m.Atoms(6, 6));
  m.At(2)->SetAtomicNum(7);
  EXPECT_EQ(Walk(QvChem::QvShortestPath(m.At(0), m.At(3))), (Indices{0, 1, 2, 3}))
      << "the branch reached first in neighbour order";
  EXPECT_EQ(Walk(QvChem::QvShortestPath(m.At(4), m.At(4))), (Indices{4}));
  EXPECT_EQ(Walk(QvChem::QvShortestPath(m.At(0), m.At(3), QvChem::QvIsNitrogen())),
            (Indices{0, 5, 4, 3}));
  EXPECT_TRUE(Walk(QvChem::QvShortestPath(m.At(1), m.At(2), QvChem::QvIsNitrogen())).empty())
      << "an end the predicate accepts, though bonded";
  // A bond predicate bars bonds instead of atoms. With no usable bond the path is empty, but a
  // path from an atom to itself needs none.
  EXPECT_EQ(Walk(QvChem::QvShortestPath(m.At(0), m.At(1), QvChem::QvHasOrder(1))), Indices{})
      << "every bond is avoided";
  EXPECT_EQ(Walk(QvChem::QvShortestPath(m.At(0), m.At(0), QvChem::QvHasOrder(1))), (Indices{0}));
  EXPECT_TRUE(Walk(QvChem::QvShortestPath(nullptr, m.At(1))).empty());

  MolBuilder chain;
  chain.Atoms(6, 5);
  chain.Chain({0, 1, 2, 3, 4});
  chain.At(2)->SetAtomicNum(8);
  EXPECT_TRUE(Walk(QvChem::QvShortestPath(chain.At(0), chain.At(4),
                                          QvChem::QvHasAtomicNum(8))).empty())
      << "the only route passes a rejected atom";

  MolBuilder apart;
  apart.Atoms(6, 2);
  EXPECT_TRUE(Walk(QvChem::QvShortestPath(apart.At(0), apart.At(1))).empty());
}

TEST(ShortestPath, LongChain) {
  // The path is as deep as the chain is long, so a search that recursed once per atom would go
  // 50000 calls deep here.
  constexpr unsigned kAtoms = 50000;
  MolBuilder m;
  m.Chain(m.Atoms(6, kAtoms));
  const Indices path = Walk(QvChem::QvShortestPath(m.At(0), m.At(kAtoms - 1)));
  ASSERT_EQ(path.size(), kAtoms);
  EXPECT_EQ(path.back(), kAtoms - 1);
  EXPECT_EQ(Walk(QvChem::QvGetAtomsOnSide(m.At(0), m.At(1))).size(), kAtoms - 1);
}

}  // namespace
