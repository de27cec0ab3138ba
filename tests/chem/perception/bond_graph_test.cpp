#include "chem/perception/bond_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "chem/perception/structure_perception.h"
#include "foundation/iterator.h"
#include "tests/chem/perception/mol_builder.h"
#include "tests/support/molecules.h"

namespace {

using QvTest::MolBuilder;

// One atom's view as the molecule's own iterators give it.
struct AtomView {
  unsigned idx;
  unsigned atomicNum;
  std::vector<std::tuple<const QvChem::QvBondBase*, unsigned, unsigned>> bonds;  // bond, nbr, idx
  bool operator==(const AtomView&) const = default;
};

std::vector<AtomView> ByIterators(const QvChem::QvMolBase& mol) {
  std::vector<AtomView> atoms;
  for (QvSystem::QvOwnedIter<QvChem::QvAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const QvChem::QvAtomBase* atom = it->Target();
    AtomView view{atom->GetIdx(), atom->GetAtomicNum(), {}};
    for (QvSystem::QvOwnedIter<QvChem::QvBondBase> b(atom->GetBonds()); b->IsValid(); b->Next())
      view.bonds.emplace_back(b->Target(), b->Target()->GetNbr(atom)->GetIdx(),
                              b->Target()->GetIdx());
    atoms.push_back(view);
  }
  return atoms;
}

std::vector<AtomView> ByGraph(const QvChem::QvBondGraph& graph) {
  std::vector<AtomView> atoms;
  for (uint32_t k = 0; k < graph.atomCount; ++k) {
    const uint32_t idx = graph.order[k];
    EXPECT_EQ(graph.atoms[idx]->GetIdx(), idx);
    AtomView view{idx, graph.atomicNum != nullptr ? graph.atomicNum[idx] : 0u, {}};
    for (uint32_t e = graph.first[idx]; e < graph.last[idx]; ++e)
      view.bonds.emplace_back(graph.entries[e].bond, graph.entries[e].nbr,
                              graph.entries[e].bondIdx);
    atoms.push_back(view);
  }
  return atoms;
}

// A ring with branches, so that atoms have one to three bonds in no index order.
void Build(MolBuilder& m) {
  const std::vector<unsigned> ring = m.Annulene(6);
  const unsigned n = m.Atom(7), o = m.Atom(8), c = m.Atom(6), s = m.Atom(16);
  m.Bond(ring[3], n);
  m.Bond(n, c);
  m.Bond(c, o, 2);
  m.Bond(ring[0], s);
}

// The snapshot and the scratch graph give each atom the bonds the molecule's iterators give,
// in the same order, whether the molecule's atoms come in index order or not.
TEST(BondGraphTest, SnapshotMatchesTheMoleculesIterators) {
  struct Case {
    const char* why;
    std::function<void(MolBuilder&)> edit;
  };
  const Case cases[] = {
      {"fresh: every atom at its own index", [](MolBuilder&) {}},
      {"an atom deleted: a gap in the indices", [](MolBuilder& m) { m.Mol().DeleteAtom(m.At(7)); }},
      {"an atom deleted and swept: indices renumbered",
       [](MolBuilder& m) {
         m.Mol().DeleteAtom(m.At(2));
         m.Mol().Sweep();
       }},
      {"a bond deleted: atoms whose lists hold a deleted bond",
       [](MolBuilder& m) { m.Mol().DeleteBond(m.BondOf(6, 8)); }},
      {"a ring bond deleted and swept", [](MolBuilder& m) {
         m.Mol().DeleteBond(m.BondOf(0, 1));
         m.Mol().Sweep();
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MolBuilder m;
    Build(m);
    c.edit(m);
    const QvChem::QvMolBase& mol = m.Mol();
    std::vector<AtomView> expected = ByIterators(mol);

    const QvChem::QvBondGraphSnapshot snapshot(mol);
    EXPECT_EQ(ByGraph(snapshot.Graph()), expected);
    EXPECT_EQ(snapshot.Graph().EntryCount(), 2 * mol.NumBonds());
    EXPECT_TRUE(snapshot.Graph().graphAtoms);

    QV_BOND_GRAPH(scratch, mol);
    EXPECT_EQ(ByGraph(scratch), expected);
    // Filled again in place, from arrays whose last may already point into first.
    scratch.Fill(mol, QvChem::QvBondGraphSizes::Of(mol));
    EXPECT_EQ(ByGraph(scratch), expected);

    // A caller's graph without the room for first's end and without elements.
    const QvChem::QvBondGraphSizes sizes = QvChem::QvBondGraphSizes::Of(mol);
    std::vector<QvChem::QvAtomBase*> atoms(sizes.atomIdxCount);
    std::vector<uint32_t> order(sizes.atomCount), first(sizes.atomIdxCount),
        last(sizes.atomIdxCount);
    std::vector<QvChem::QvBondGraphEntry> entries(sizes.entryCount);
    QvChem::QvBondGraph plain{
        nullptr, 0, 0, 0, atoms.data(), order.data(), first.data(), last.data(), entries.data()};
    plain.Fill(mol, sizes);
    EXPECT_EQ(plain.last, last.data());
    for (AtomView& view : expected) view.atomicNum = 0;
    EXPECT_EQ(ByGraph(plain), expected);
  }
}

// copies copies of the fragment's atoms, uncharged and without implicit hydrogens, and its
// bonds with their orders. Each bond of the fragment is made for every copy, the copies in a
// shuffled order: every atom lists its bonds as in the fragment, while the bonds of one copy
// lie far apart, as a large structure's bonds come in space order, far from its atom order.
void AddCopies(const QvChem::QvMolBase& fragment, unsigned copies, QvChem::QvMolBase& mol) {
  const std::vector<QvChem::QvAtomBase*> atoms = QvTest::Atoms(fragment);
  std::vector<QvChem::QvAtomBase*> made;
  for (unsigned c = 0; c < copies; ++c)
    for (const QvChem::QvAtomBase* atom : atoms) made.push_back(mol.NewAtom(atom->GetAtomicNum()));
  std::vector<unsigned> copyOrder(copies);
  for (unsigned c = 0; c < copies; ++c) copyOrder[c] = c;
  std::shuffle(copyOrder.begin(), copyOrder.end(), std::mt19937(7));
  const std::size_t atomCount = atoms.size();
  for (const QvChem::QvBondBase* bond : QvTest::Bonds(fragment))
    for (unsigned c : copyOrder)
      mol.NewBond(made[c * atomCount + bond->GetBgn()->GetIdx()],
                  made[c * atomCount + bond->GetEnd()->GetIdx()], bond->GetOrder());
}

// What the steps set on one atom, and on each bond as seen from its lower atom.
std::vector<std::tuple<bool, bool, unsigned, int>> StepResults(const QvChem::QvMolBase& mol) {
  std::vector<std::tuple<bool, bool, unsigned, int>> results;
  for (const QvChem::QvAtomBase* atom : QvTest::Atoms(mol)) {
    results.emplace_back(atom->IsInRing(), atom->IsAromatic(), atom->GetImplicitHCount(),
                         atom->GetFormalCharge());
    for (QvSystem::QvOwnedIter<QvChem::QvBondBase> b(atom->GetBonds()); b->IsValid(); b->Next())
      if (b->Target()->GetNbr(atom)->GetIdx() > atom->GetIdx())
        results.emplace_back(b->Target()->IsInRing(), b->Target()->IsAromatic(),
                             b->Target()->GetOrder(), 0);
  }
  return results;
}

// Snapshots of many bonds read bond orders and flags by bond index in one pass over the
// bonds; every copy of a molecule in one must get what the molecule gets alone, whose small
// snapshot reads each bond where it lies.
TEST(BondGraphTest, LargeSnapshotsGiveEachCopyTheStepsOfTheMoleculeAlone) {
  const char* const fragments[] = {
      "c1ccc2c(c1)[nH]c(=O)n2CC(=O)O",  // fused rings, an acid oxygen left to charge
      "C[N+](C)(C)CC1CCOCC1c1ccncc1",   // an ammonium, a saturated and an aromatic ring
      "O=S(=O)(N)c1ccc(cc1)-c1ccoc1",   // a sulfonamide, a furan
      "N#Cc1cccc2ccccc12.C=C1C=CC=C1",  // naphthalene; a fulvene, not aromatic
  };
  QvChem::QvStructureSteps steps;
  steps.rings = steps.hydrogens = steps.charges = true;
  steps.aromaticityModel = 2;
  constexpr unsigned kCopies = 2000;  // past the bonds a snapshot reads in place
  for (const char* smiles : fragments) {
    SCOPED_TRACE(smiles);
    const std::unique_ptr<QvChem::QvGraphMolecule> fragment = QvTest::MolFromSmiles(smiles);
    QvChem::QvGraphMolecule alone, copies;
    AddCopies(*fragment, 1, alone);
    AddCopies(*fragment, kCopies, copies);
    ASSERT_GT(copies.GetMaxBondIdx(), QvChem::kQvBondsReadInPlace);
    QvChem::QvRunStructureSteps(alone, steps);
    QvChem::QvRunStructureSteps(copies, steps);

    const auto expected = StepResults(alone);
    // Every fragment has an aromatic ring, so the comparison is not one of empty flags.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const auto& result) { return std::get<1>(result); }));
    const auto results = StepResults(copies);
    ASSERT_EQ(results.size(), kCopies * expected.size());
    for (unsigned c = 0; c < kCopies; ++c) {
      const std::vector<std::tuple<bool, bool, unsigned, int>> copy(
          results.begin() + c * expected.size(), results.begin() + (c + 1) * expected.size());
      ASSERT_EQ(copy, expected) << "copy " << c;
    }
  }
}

// A large snapshot may take heap memory that earlier arrays gave back, whatever it holds: it
// must see what a fresh one sees. So must the record of the ring flags, which holds every
// atom's and bond's.
TEST(BondGraphTest, LargeSnapshotOfReusedMemoryMatchesTheMolecule) {
  const std::unique_ptr<QvChem::QvGraphMolecule> fragment =
      QvTest::MolFromSmiles("c1ccc2c(c1)[nH]c(=O)n2CC(=O)O");
  const std::unique_ptr<QvChem::QvGraphMolecule> large = QvTest::Repeated(*fragment, 12000);
  QvChem::QvPerceiveRings(*large);
  const std::vector<AtomView> expected = ByIterators(*large);
  std::vector<unsigned> expectedRecord;  // each atom's ring flag, then each bond's byte
  for (const QvChem::QvAtomBase* atom : QvTest::Atoms(*large))
    expectedRecord.push_back(atom->IsInRing());
  for (const QvChem::QvBondBase* bond : QvTest::Bonds(*large))
    expectedRecord.push_back(QvChem::QvRingFlagsAtFill::Read |
                             (bond->IsInRing() ? QvChem::QvRingFlagsAtFill::Ring : 0));
  struct Case {
    std::size_t freedMB;  // written over and given back before the snapshot
    const char* why;
  };
  const Case cases[] = {{0, "fresh memory"}, {16, "freed memory enough for the block"},
                        {4, "freed memory for its start"}};
  for (const Case& c : cases) {
    for (const bool record : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (record ? ", ring flags recorded" : ""));
      if (c.freedMB != 0) {
        const std::size_t bytes = c.freedMB << 20;
        auto* block = static_cast<unsigned char*>(::operator new(bytes));
        std::fill_n(block, bytes, 0xA5);
        ::operator delete(block);
      }
      QvChem::QvBondGraphSnapshot snapshot(*large, record);
      EXPECT_EQ(ByGraph(snapshot.Graph()), expected);
      const QvChem::QvRingFlagsAtFill* flags = snapshot.RingFlagsAtFill();
      ASSERT_EQ(flags != nullptr, record);
      if (flags == nullptr) continue;
      const uint32_t atomCount = snapshot.Graph().atomIdxCount;
      std::vector<unsigned> recorded(flags->atoms, flags->atoms + atomCount);
      recorded.insert(recorded.end(), flags->bonds, flags->bonds + snapshot.Graph().bondIdxCount);
      EXPECT_EQ(recorded, expectedRecord);
      snapshot.ReleaseRingFlags();
      EXPECT_EQ(snapshot.RingFlagsAtFill(), nullptr);
      EXPECT_EQ(ByGraph(snapshot.Graph()), expected);
    }
  }
}

}  // namespace
