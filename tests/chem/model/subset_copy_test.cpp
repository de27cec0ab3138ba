/*
 * Copies parts of small hand-built molecules with QvSubsetMol and checks what becomes of cut
 * bonds, stereo, coordinates and molecule-level fields. An IndexIn predicate picks source atoms by
 * index, and the result is read back through Walk and Atom in iteration order. The expectations
 * lean on kept atoms coming first, in source order, with attachment points after them.
 */
#include "chem/model/subset_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvGraphMolecule;

// Accepts the atoms whose index is in the set.
class IndexIn : public QvSystem::QvUnaryPredicate<QvAtomBase> {
 public:
  explicit IndexIn(std::set<unsigned> indices) : indices_(std::move(indices)) {}
  bool operator()(const QvAtomBase& atom) const override {
    return indices_.count(atom.GetIdx()) != 0;
  }
  // The caller owns the returned predicate, which carries its own set of indices.
  IndexIn* CreateCopy() const override { return new IndexIn(*this); }

 private:
  std::set<unsigned> indices_;
};

// Takes ownership of the iterator and frees it on return; the collected pointers still belong to
// the molecule.
template <class T>
std::vector<T*> Walk(QvSystem::QvIterBase<T>* raw) {
  std::unique_ptr<QvSystem::QvIterBase<T>> iter(raw);
  std::vector<T*> items;
  for (; iter->IsValid(); iter->Next()) items.push_back(iter->Target());
  return items;
}

// Picks by position in the walk, with no range check, so idx must be below the number of atoms
// walked.
QvAtomBase* Atom(const QvChem::QvMolBase& mol, unsigned idx) { return Walk(mol.GetAtoms())[idx]; }

class SubsetCopy : public ::testing::Test {};

TEST_F(SubsetCopy, BrokenBondsAreDroppedCappedByHydrogensOrByAttachmentPoints) {
  // C0=C1-C2: keep atoms 1 and 2; the double bond 0=1 is broken.
  QvGraphMolecule chain;
  QvAtomBase* c0 = chain.NewAtom(6u);
  QvAtomBase* c1 = chain.NewAtom(6u);
  QvAtomBase* c2 = chain.NewAtom(6u);
  chain.NewBond(c0, c1, 2);
  chain.NewBond(c1, c2, 1);
  chain.SetTitle("chain");
  chain.SetDimension(3);

  struct Case { bool adjust; bool attach; unsigned atoms; unsigned bonds; unsigned hydrogens; };
  const Case cases[] = {
      {false, false, 2, 1, 0},
      {true, false, 2, 1, 2},  // the order of the broken bond
      {false, true, 3, 2, 0},  // one attachment point
      {true, true, 2, 1, 2},   // hydrogens win
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.adjust << c.attach);
    QvGraphMolecule part;
    // One slot per source atom index, all null at first, so outside atoms have a slot too.
    std::vector<QvAtomBase*> atomMap(chain.GetMaxAtomIdx());
    ASSERT_TRUE(QvChem::QvSubsetMol(part, chain, IndexIn({1, 2}), c.adjust, c.attach,
                                    atomMap.data()));
    EXPECT_EQ(part.NumAtoms(), c.atoms);
    EXPECT_EQ(part.NumBonds(), c.bonds);
    // Source atom 1 comes first in the part. It lost the double bond, so adjusting gives it 2
    // hydrogens.
    EXPECT_EQ(Atom(part, 0)->GetImplicitHCount(), c.hydrogens);
    EXPECT_STREQ(part.GetTitle(), "chain");
    EXPECT_EQ(part.GetDimension(), 3u);
    if (c.attach && !c.adjust) {
      QvAtomBase* cap = Atom(part, 2);
      EXPECT_EQ(cap->GetAtomicNum(), 0u);
      EXPECT_EQ(cap->GetMapIdx(), 1u);
      EXPECT_EQ(atomMap[0], cap);  // the outside atom maps to its cap
      EXPECT_EQ(cap->GetBond(Atom(part, 0))->GetOrder(), 2u);
    } else {
      EXPECT_EQ(atomMap[0], nullptr);
    }
  }
}

TEST_F(SubsetCopy, AttachmentPointsCountInSourceBondOrder) {
  // Ring atom 0 with two outside neighbours 1 and 2.
  QvGraphMolecule mol;
  QvAtomBase* centre = mol.NewAtom(6u);
  // Each NewAtom call finishes before its bond is made, so oxygen gets index 1 and nitrogen index
  // 2, in the same order as the bonds.
  mol.NewBond(centre, mol.NewAtom(8u), 1);
  mol.NewBond(centre, mol.NewAtom(7u), 1);
  QvGraphMolecule part;
  QvChem::QvSubsetMol(part, mol, IndexIn({0}), false, true);
  ASSERT_EQ(part.NumAtoms(), 3u);
  EXPECT_EQ(Atom(part, 1)->GetMapIdx(), 1u);
  EXPECT_EQ(Atom(part, 2)->GetMapIdx(), 2u);
}

TEST_F(SubsetCopy, StereoCentresKeepTheirStereoWhileThreeNeighboursRemain) {
  QvGraphMolecule mol;
  QvAtomBase* centre = mol.NewAtom(6u);
  std::vector<QvAtomBase*> nbrs;
  for (unsigned z : {9u, 17u, 35u, 53u}) {
    nbrs.push_back(mol.NewAtom(z));
    mol.NewBond(centre, nbrs.back(), 1);
  }
  // The reference names F, Cl and Br. Iodine, index 4, is the unnamed fourth neighbour, so keeping
  // {0, 1, 2, 3} drops just iodine and leaves three, while {0, 1, 2} leaves two.
  ASSERT_TRUE(centre->SetStereo({nbrs[0], nbrs[1], nbrs[2]}, QvChem::QvAtomStereo::Tetra, 2));
  struct Case { std::set<unsigned> kept; bool stereo; };
  const Case cases[] = {{{0, 1, 2, 3}, true}, {{0, 1, 2, 3, 4}, true}, {{0, 1, 2}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept.size());
    QvGraphMolecule part;
    QvChem::QvSubsetMol(part, mol, IndexIn(c.kept));
    QvAtomBase* copy = Atom(part, 0);
    EXPECT_EQ(copy->HasStereoSpecified(QvChem::QvAtomStereo::Any), c.stereo);
    if (c.stereo) {
      // Positions 1 to 3 are again F, Cl and Br, so the value 2 can be compared directly; another
      // neighbour order could change it.
      const std::vector<QvAtomBase*> named{Atom(part, 1), Atom(part, 2), Atom(part, 3)};
      EXPECT_EQ(copy->GetStereo(named, QvChem::QvAtomStereo::Tetra), 2u);
    }
  }
}

TEST_F(SubsetCopy, CisTransNeedsOneSubstituentOnEachSide) {
  // F-C=C-Cl, cis.
  QvGraphMolecule mol;
  QvAtomBase* f = mol.NewAtom(9u);
  QvAtomBase* a = mol.NewAtom(6u);
  QvAtomBase* b = mol.NewAtom(6u);
  QvAtomBase* cl = mol.NewAtom(17u);
  mol.NewBond(f, a, 1);
  QvBondBase* dbl = mol.NewBond(a, b, 2);
  mol.NewBond(b, cl, 1);
  ASSERT_TRUE(dbl->SetStereo({f, cl}, QvChem::QvBondStereo::CisTrans, QvChem::QvBondStereo::Cis));
  QvGraphMolecule whole;
  QvChem::QvSubsetMol(whole, mol, IndexIn({0, 1, 2, 3}));
  QvBondBase* copy = Atom(whole, 1)->GetBond(Atom(whole, 2));
  EXPECT_EQ(copy->GetStereo({Atom(whole, 0), Atom(whole, 3)}, QvChem::QvBondStereo::CisTrans),
            unsigned(QvChem::QvBondStereo::Cis));
  QvGraphMolecule bare;
  // Keeps both double-bond carbons but neither F nor Cl, so there is nothing left to describe cis
  // against.
  QvChem::QvSubsetMol(bare, mol, IndexIn({1, 2}));
  EXPECT_FALSE(Walk(bare.GetBonds())[0]->HasStereoSpecified(QvChem::QvBondStereo::Any));
}

TEST_F(SubsetCopy, CoordinatesPassThroughFloatAndEmptySelectionsKeepTheHeader) {
  QvGraphMolecule mol;
  QvAtomBase* c = mol.NewAtom(6u);
  mol.NewAtom(8u);
  mol.SetCoords(c, 0.1, 0.2, 0.3);
  mol.SetRxn(true);
  QvGraphMolecule part;
  QvChem::QvSubsetMol(part, mol, IndexIn({0}));
  double x, y, z;
  part.GetCoords(Atom(part, 0), x, y, z);
  // The double 0.1 differs from 0.1f widened to double, so this exact comparison shows that the
  // value was narrowed on the way.
  EXPECT_EQ(x, static_cast<double>(0.1f));

  // The part still holds an atom from the call above; zero atoms here shows that the call replaces
  // the contents and does not append.
  QvChem::QvSubsetMol(part, mol, IndexIn({}));
  EXPECT_EQ(part.NumAtoms(), 0u);
  EXPECT_TRUE(part.IsRxn());

  // A molecule copied into itself is read from a private copy first.
  ASSERT_TRUE(QvChem::QvSubsetMol(mol, mol, IndexIn({1})));
  // Index 1, the oxygen, was selected, so it now sits at the first position.
  EXPECT_EQ(mol.NumAtoms(), 1u);
  EXPECT_EQ(Atom(mol, 0)->GetAtomicNum(), 8u);
}

}  // namespace
