/*
 * Checks which atoms and bonds QvPerceiveRings flags as ring members, and how the part-numbering
 * functions group atoms into ring systems, aromatic ring systems and connected components.
 * Perception is guarded by the Rings bit on the molecule: it does its work only while the bit is
 * unset, and edits to the bonds drop the bit. The ring system functions build on the flags, so
 * perception has to run before them. Further tests compare the forms that work on a bond graph
 * snapshot with the plain ones, and run very long chains and rings.
 */
#include "chem/perception/rings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/perception/bond_graph.h"
#include "tests/chem/perception/mol_builder.h"
#include "tests/support/molecules.h"

namespace {

using QvChem::QvPerceived::Rings;
using QvTest::MolBuilder;

std::vector<bool> AtomRingFlags(const MolBuilder& m) {
  std::vector<bool> flags;
  for (const auto* atom : m.AtomList()) flags.push_back(atom->IsInRing());
  return flags;
}

std::vector<bool> BondRingFlags(const MolBuilder& m) {
  std::vector<bool> flags;
  for (const auto* bond : m.BondList()) flags.push_back(bond->IsInRing());
  return flags;
}

// Runs any of the numbering functions, which share one signature, and returns the part number of
// each atom by index. The cast is needed because the builder gives out its molecule only through a
// non-const call.
std::vector<uint32_t> Parts(const MolBuilder& m, unsigned (*number)(const QvChem::QvMolBase&,
                                                                      uint32_t*),
                            unsigned& count) {
  MolBuilder& mutableBuilder = const_cast<MolBuilder&>(m);
  // The 99 is a filler no test expects, so an entry the function fails to write shows up. Atoms
  // outside every part must be set to 0 explicitly.
  std::vector<uint32_t> parts(mutableBuilder.Mol().GetMaxAtomIdx(), 99);
  count = number(mutableBuilder.Mol(), parts.data());
  return parts;
}

TEST(PerceiveRings, EmptyMoleculeSetsTheBitAndNumbersNothing) {
  MolBuilder m;
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_TRUE(m.Mol().HasPerceived(Rings));
  // With no atoms there is no entry to write, but the functions still take a pointer.
  uint32_t unused = 0;
  EXPECT_EQ(QvChem::QvDetermineRingSystems(m.Mol(), &unused), 0u);
  EXPECT_EQ(QvChem::QvDetermineComponents(m.Mol(), &unused), 0u);
}

TEST(PerceiveRings, BiphenylLinkIsAChainBondBetweenRingAtoms) {
  MolBuilder m;
  const auto left = m.Annulene(6);
  const auto right = m.Annulene(6);
  QvChem::QvBondBase* link = m.Bond(left[0], right[0]);
  const unsigned tail = m.Atom(8);
  m.Bond(right[3], tail);
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_FALSE(link->IsInRing());
  EXPECT_TRUE(m.At(left[0])->IsInRing());
  EXPECT_TRUE(m.At(right[0])->IsInRing());
  EXPECT_FALSE(m.At(tail)->IsInRing());
  // Bonds 0 to 11 belong to the two six-rings, built first; the link is bond 12 and the tail bond
  // 13.
  for (unsigned i = 0; i < 12; ++i) EXPECT_TRUE(m.BondAt(i)->IsInRing()) << i;

  unsigned count = 0;
  const auto systems = Parts(m, QvChem::QvDetermineRingSystems, count);
  EXPECT_EQ(count, 2u);
  // Numbers start at 1 and follow atom order, and 0 means no ring system. The link joins two ring
  // atoms but is no ring bond, so it does not merge the systems.
  EXPECT_EQ(systems[left[5]], 1u);
  EXPECT_EQ(systems[right[5]], 2u);
  EXPECT_EQ(systems[tail], 0u);
}

TEST(PerceiveRings, SpiroAtomJoinsOneRingSystem) {
  MolBuilder m;
  const auto atoms = m.Atoms(6, 9);
  // The rings share atom 0 and no bond: 5 + 4 = 9 atoms. One common atom is enough to make them a
  // single system.
  m.Ring({0, 1, 2, 3, 4});
  m.Ring({0, 5, 6, 7, 8});
  QvChem::QvPerceiveRings(m.Mol());
  for (unsigned i = 0; i < 9; ++i) EXPECT_TRUE(m.At(i)->IsInRing()) << i;
  unsigned count = 0;
  const auto systems = Parts(m, QvChem::QvDetermineRingSystems, count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(systems, std::vector<uint32_t>(9, 1));
}

TEST(PerceiveRings, IsolatedAtomIsAChainAtomAndItsOwnComponent) {
  MolBuilder m;
  m.Atom(6);
  m.Annulene(3);
  m.Atom(8);
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_EQ(AtomRingFlags(m), (std::vector<bool>{false, true, true, true, false}));
  unsigned count = 0;
  const auto components = Parts(m, QvChem::QvDetermineComponents, count);
  EXPECT_EQ(count, 3u);
  // Unlike ring systems, components leave no atom at 0: a lone atom gets a number of its own.
  EXPECT_EQ(components, (std::vector<uint32_t>{1, 2, 2, 2, 3}));
}

TEST(PerceiveRings, AtomsWithoutBondsLoseStaleRingFlags) {
  MolBuilder m;
  m.Atoms(6, 3);
  // No bond leads to this atom, so its flag is cleared only if perception resets atoms as well as
  // the ends of bonds.
  m.At(1)->SetInRing(true);
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_TRUE(m.Mol().HasPerceived(Rings));
  EXPECT_EQ(AtomRingFlags(m), std::vector<bool>(3, false));
}

TEST(PerceiveRings, SnapshotFormsAgreeWithTheMoleculeForms) {
  // Two parts: a lone atom, and a five-ring carrying a two-atom chain.
  const auto build = [](MolBuilder& b) {
    // Atom 0 stands alone, atoms 1 to 5 are the ring, and 6-7 is the chain, tied to ring atom 1.
    b.Atom(6);
    b.Annulene(5);
    b.Atoms(7, 2);
    b.Chain({6, 7});
    b.Bond(1, 6);
  };
  MolBuilder m;
  build(m);
  // A second build, not the molecule already perceived: its Rings bit is still unset, so the
  // snapshot form has to do the work itself.
  MolBuilder copy;
  build(copy);
  QvChem::QvPerceiveRings(m.Mol());
  {
    QV_BOND_GRAPH(graph, copy.Mol());
    QvChem::QvPerceiveRings(copy.Mol(), graph);
    EXPECT_TRUE(copy.Mol().HasPerceived(Rings));
    std::vector<uint32_t> parts(graph.atomIdxCount, 99);
    EXPECT_EQ(QvChem::QvDetermineComponents(graph, parts.data()), 2u);
    unsigned count = 0;
    // This call also fills count, so the check on count has to come after it.
    EXPECT_EQ(parts, Parts(m, QvChem::QvDetermineComponents, count));
    EXPECT_EQ(count, 2u);
  }
  EXPECT_EQ(AtomRingFlags(copy), AtomRingFlags(m));
  EXPECT_EQ(BondRingFlags(copy), BondRingFlags(m));
}

TEST(PerceiveRings, DoesNothingWhileTheBitIsSetAndRecomputesAfterAnEdit) {
  MolBuilder m;
  m.Atoms(6, 4);
  m.Chain({0, 1, 2, 3});
  QvChem::QvPerceiveRings(m.Mol());
  // Wrong flags serve as markers: a second search over this open chain would clear them, so their
  // survival proves that the call returned early.
  m.At(1)->SetInRing(true);
  m.BondAt(0)->SetInRing(true);
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_TRUE(m.At(1)->IsInRing());
  EXPECT_TRUE(m.BondAt(0)->IsInRing());

  m.Mol().SetPerceived(Rings, false);
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_EQ(AtomRingFlags(m), std::vector<bool>(4, false));
  EXPECT_EQ(BondRingFlags(m), std::vector<bool>(3, false));

  m.Bond(0, 3);  // closes a ring: the whole flag word is cleared
  EXPECT_FALSE(m.Mol().HasPerceived(Rings));
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_EQ(AtomRingFlags(m), std::vector<bool>(4, true));
  EXPECT_EQ(BondRingFlags(m), std::vector<bool>(4, true));

  // The bit is not reset by hand here. The flags can turn false only if deleting the bond dropped
  // it, as adding one did.
  m.Mol().DeleteBond(m.BondAt(3));
  QvChem::QvPerceiveRings(m.Mol());
  EXPECT_EQ(AtomRingFlags(m), std::vector<bool>(4, false));
}

TEST(PerceiveRings, FusedBridgedAndPendantCases) {
  struct Case {
    const char* why;
    unsigned atoms;
    std::vector<std::pair<unsigned, unsigned>> bonds;
    // One entry for each entry of bonds, in the same order, which is also the order in which
    // BondRingFlags reads them back.
    std::vector<bool> ringBonds;
  };
  const Case cases[] = {
      {"naphthalene-like: the fusion bond is a ring bond", 10,
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}},
       std::vector<bool>(11, true)},
      {"ring with a two-atom tail", 5,
       {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}},
       {true, true, true, false, false}},
      {"two parallel bonds make a ring of two", 2, {{0, 1}, {0, 1}}, {true, true}},
      {"bicyclo[2.2.2]: three bridges", 8,
       {{0, 2}, {2, 3}, {3, 1}, {0, 4}, {4, 5}, {5, 1}, {0, 6}, {6, 7}, {7, 1}},
       std::vector<bool>(9, true)},
      {"a chain between two rings stays chain", 8,
       {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 5}},
       {true, true, true, false, false, false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MolBuilder m;
    m.Atoms(6, c.atoms);
    for (const auto& [a, b] : c.bonds) m.Bond(a, b);
    QvChem::QvPerceiveRings(m.Mol());
    EXPECT_EQ(BondRingFlags(m), c.ringBonds);
    for (unsigned i = 0; i < c.atoms; ++i) {
      bool expected = false;
      // An atom is a ring atom exactly when at least one of its bonds is a ring bond. In the ring
      // with a tail, atom 2 has two ring bonds and one chain bond and is in; atom 3 has chain
      // bonds only and is out.
      for (std::size_t k = 0; k < c.bonds.size(); ++k)
        if (c.ringBonds[k] && (c.bonds[k].first == i || c.bonds[k].second == i)) expected = true;
      EXPECT_EQ(m.At(i)->IsInRing(), expected) << i;
    }
  }
}

TEST(PerceiveRings, LongChainAndLargeRingDoNotRecurse) {
  constexpr unsigned kAtoms = 200000;
  MolBuilder chain;
  std::vector<unsigned> atoms = chain.Atoms(6, kAtoms);
  chain.Chain(atoms);
  // Closes atoms 199996 to 199999 into a ring. Atom 199995 is bonded to it but stays chain, so the
  // result must hold right up to the ring's edge after a search along the whole chain.
  chain.Bond(atoms[kAtoms - 1], atoms[kAtoms - 4]);  // a four-ring at the far end
  QvChem::QvPerceiveRings(chain.Mol());
  EXPECT_FALSE(chain.At(0)->IsInRing());
  EXPECT_FALSE(chain.At(kAtoms - 5)->IsInRing());
  EXPECT_TRUE(chain.At(kAtoms - 4)->IsInRing());
  EXPECT_TRUE(chain.At(kAtoms - 1)->IsInRing());

  MolBuilder ring;
  ring.Ring(ring.Atoms(6, kAtoms));
  QvChem::QvPerceiveRings(ring.Mol());
  unsigned count = 0;
  const auto systems = Parts(ring, QvChem::QvDetermineRingSystems, count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(systems[kAtoms / 2], 1u);
  EXPECT_TRUE(ring.BondAt(kAtoms / 2)->IsInRing());
}

// Every atom's and bond's ring flag, in the molecule's order.
std::vector<bool> RingFlags(const QvChem::QvMolBase& mol) {
  std::vector<bool> flags;
  for (const QvChem::QvAtomBase* atom : QvTest::Atoms(mol)) flags.push_back(atom->IsInRing());
  for (const QvChem::QvBondBase* bond : QvTest::Bonds(mol)) flags.push_back(bond->IsInRing());
  return flags;
}

// A large snapshot may record the ring flags it reads; the search then visits only the atoms
// and bonds whose flag changes. Whatever the flags held before and however the bonds are
// numbered, it must leave the flags that the search over an unrecorded snapshot leaves.
TEST(PerceiveRings, RecordedFlagsLeaveWhatTheFullWriteLeaves) {
  using Edit = void (*)(QvChem::QvMolBase&);
  struct Case {
    const char* why;
    Edit edit;
    bool recorded;  // whether the snapshot's record is complete
  };
  const Case cases[] = {
      {"fresh flags", [](QvChem::QvMolBase&) {}, true},
      {"stale flags on every third atom and bond, ring and chain ones alike",
       [](QvChem::QvMolBase& mol) {
         // Atoms are marked from 0 and bonds from 1, so a marked atom and a marked bond need not
         // belong together.
         const auto atoms = QvTest::Atoms(mol);
         for (std::size_t k = 0; k < atoms.size(); k += 3) atoms[k]->SetInRing(true);
         const auto bonds = QvTest::Bonds(mol);
         for (std::size_t k = 1; k < bonds.size(); k += 3) bonds[k]->SetInRing(true);
       },
       true},
      {"two ring bonds far apart swap indices: the list is out of index order",
       [](QvChem::QvMolBase& mol) {
         // The two indices are exchanged, so each is still used once and the record can be
         // complete. Only the order of the list and that of the indices differ.
         const auto bonds = QvTest::Bonds(mol);
         bonds[1]->SetIdx(static_cast<unsigned>(bonds.size() - 2));
         bonds[bonds.size() - 2]->SetIdx(1);
       },
       true},
      {"two bonds of one index",
       [](QvChem::QvMolBase& mol) { QvTest::Bonds(mol)[2]->SetIdx(5); }, false},
  };
  const std::unique_ptr<QvChem::QvGraphMolecule> fragment =
      QvTest::MolFromSmiles("c1ccc2c(c1)[nH]c(=O)n2CC(=O)OC1CC3(CCC1)CCN3CCO");
  // The division rounds down, so one more copy already passes the limit and the second is a
  // margin. With a limit of 100 and 30 bonds, for example, 3 + 2 = 5 copies give 150 bonds.
  const unsigned copies = QvChem::kQvBondsReadInPlace / fragment->NumBonds() + 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::unique_ptr<QvChem::QvGraphMolecule> full = QvTest::Repeated(*fragment, copies);
    const std::unique_ptr<QvChem::QvGraphMolecule> changed = QvTest::Repeated(*fragment, copies);
    // Below this size the snapshot need not record flags and the comparison would prove nothing.
    // It is checked before the edits, which change bond indices.
    ASSERT_GT(changed->GetMaxBondIdx(), QvChem::kQvBondsReadInPlace);
    // Both copies get the same edit before their snapshots are taken, so each snapshot sees the
    // stale flags and changed indices.
    c.edit(*full);
    c.edit(*changed);
    {
      const QvChem::QvBondGraphSnapshot snapshot(*full);
      QvChem::QvPerceiveRings(*full, snapshot.Graph());
    }
    {
      const QvChem::QvBondGraphSnapshot snapshot(*changed, true);
      // The record is null when it is incomplete, as when bonds 2 and 5 both have index 5. That
      // null is passed on below, and the flags must still come out right.
      EXPECT_EQ(snapshot.RingFlagsAtFill() != nullptr, c.recorded);
      QvChem::QvPerceiveRings(*changed, snapshot.Graph(), snapshot.RingFlagsAtFill());
    }
    EXPECT_EQ(RingFlags(*changed), RingFlags(*full));
  }
}

TEST(DetermineAromaticRingSystems, NeedsBothRingAndAromaticFlags) {
  MolBuilder m;
  const auto ring = m.Annulene(6);
  for (auto* atom : m.AtomList()) atom->SetAromatic(true);
  for (auto* bond : m.BondList()) bond->SetAromatic(true);
  unsigned count = 0;
  Parts(m, QvChem::QvDetermineAromaticRingSystems, count);
  EXPECT_EQ(count, 0u) << "no ring flags yet";

  QvChem::QvPerceiveRings(m.Mol());
  // Only the atom loses its flag; its two bonds stay aromatic. The other five atoms still hang
  // together as the path 4-5-0-1-2, so they remain one system.
  m.At(ring[3])->SetAromatic(false);
  const auto systems = Parts(m, QvChem::QvDetermineAromaticRingSystems, count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(systems, (std::vector<uint32_t>{1, 1, 1, 0, 1, 1}))
      << "a non-aromatic atom stays out; the rest is still joined round the ring";
}

}  // namespace
