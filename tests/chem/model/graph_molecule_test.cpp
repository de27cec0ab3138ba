/*
 * Checks the graph molecule as a container: how it stores, numbers, deletes, reorders and copies
 * its atoms, bonds, coordinates and groups. Chain builds a line of carbons whose coordinates
 * follow from the index, so that a test can tell whether coordinates moved together with their
 * atom. Walk, Indices and CoordsOf turn iterators and out-parameters into vectors for comparison.
 * Deleting marks a member and lowers the counts, and Sweep later frees the cells, closes the index
 * gaps and moves the coordinates. Pointers to deleted members are therefore good for reading until
 * Sweep, and perception bits are set after building because adding members clears them.
 */
#include "chem/model/graph_molecule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/group.h"
#include "fixture_molecule.h"
#include "foundation/error_handler.h"
#include "foundation/half_float.h"
#include "foundation/tag_registry.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// Includes the flag that marks the energy as set, so the edit table below also shows which edits
// make a stored energy out of date.
constexpr unsigned kAllBits = QvPerceived::Rings | QvPerceived::Aromaticity |
                              QvPerceived::AtomStereo | QvPerceived::BondStereo |
                              QvPerceived::Chirality | QvPerceived::Hybridization |
                              QvPerceived::SecondaryStructure | kQvEnergySetFlag;

unsigned Flags(const QvMolBase& mol) {
  unsigned flags = 0;
  // One bit per call, because HasPerceived answers true when just one bit of a mask matches.
  for (unsigned bit = 0; bit < 32; ++bit)
    if (mol.HasPerceived(1u << bit)) flags |= 1u << bit;
  return flags;
}

// The iterator passes to the wrapper, so pass a fresh one and do not keep it.
std::vector<QvAtomBase*> Walk(QvSystem::QvIterBase<QvAtomBase>* iter) {
  AtomIter owned(iter);
  std::vector<QvAtomBase*> atoms;
  for (; owned->IsValid(); owned->Next()) atoms.push_back(owned->Target());
  return atoms;
}

std::vector<QvBondBase*> Walk(QvSystem::QvIterBase<QvBondBase>* iter) {
  BondIter owned(iter);
  std::vector<QvBondBase*> bonds;
  for (; owned->IsValid(); owned->Next()) bonds.push_back(owned->Target());
  return bonds;
}

// Gives the indices in the order of the walk, unsorted. After OrderAtoms the two differ until the
// next sweep, and this is how the tests see it.
std::vector<unsigned> Indices(const std::vector<QvAtomBase*>& atoms) {
  std::vector<unsigned> indices;
  for (const QvAtomBase* atom : atoms) indices.push_back(atom->GetIdx());
  return indices;
}

std::vector<unsigned> Indices(const std::vector<QvBondBase*>& bonds) {
  std::vector<unsigned> indices;
  for (const QvBondBase* bond : bonds) indices.push_back(bond->GetIdx());
  return indices;
}

// A chain of carbons 0-1-2-...; atom i sits at (i, 10 i, 100 i).
struct Chain {
  // Bond i joins atoms i and i + 1, so a chain of n atoms has n - 1 bonds and a chain of one has
  // none. The coordinates are small whole numbers that a float holds exactly, so they can be
  // compared with ==.
  explicit Chain(unsigned length) {
    for (unsigned i = 0; i < length; ++i) {
      atoms.push_back(mol.NewAtom(6u));
      mol.SetCoords(atoms.back(), float(i), float(10 * i), float(100 * i));
      if (i > 0) bonds.push_back(mol.NewBond(atoms[i - 1], atoms[i], 1));
    }
  }
  QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  std::vector<QvBondBase*> bonds;
};

std::vector<float> CoordsOf(const QvMolBase& mol, const QvAtomBase* atom) {
  // Starts at -1 so that coordinates which were not written differ from the zeros an atom without
  // coordinates reads. The result of GetCoords is not checked here.
  float x = -1, y = -1, z = -1;
  mol.GetCoords(atom, x, y, z);
  return {x, y, z};
}

class GraphMoleculeTest : public ::testing::Test {};

TEST_F(GraphMoleculeTest, EmptyMolecule) {
  QvGraphMolecule mol;
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_FALSE(mol.IsValid());
  EXPECT_EQ(mol.GetMaxAtomIdx(), 0u);
  EXPECT_STREQ(mol.GetTitle(), "");
  // With no atoms there is nothing to write, so the call succeeds and leaves the array as it was.
  float untouched[3] = {7, 7, 7};
  EXPECT_TRUE(mol.GetCoords(untouched));
  EXPECT_EQ(untouched[0], 7.0f);
  mol.SetDimension(3);
  // Resets the dimension even though there are no coordinates, and does not allocate an array to
  // clear.
  mol.ClearCoords();
  EXPECT_EQ(mol.GetDimension(), 0u);
  EXPECT_EQ(mol.GetState().GetCoordArray(), nullptr);
  EXPECT_TRUE(mol.IsTypeId(QvSystem::QvGetTypeId<QvGraphMolecule>()));
  EXPECT_TRUE(mol.IsTypeId(QvSystem::QvGetTypeId<QvMolBase>()));
  EXPECT_FALSE(mol.IsTypeId(QvSystem::QvGetTypeId<QvAtomBase>()));
}

TEST_F(GraphMoleculeTest, IndicesAndCellBlocks) {
  QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  // Thirty-two atoms fill the block inside the molecule exactly; the next one needs a further
  // block.
  for (unsigned i = 0; i < 32; ++i) atoms.push_back(mol.NewAtom(6u));
  EXPECT_EQ(mol.GetState().FurtherAtomBlockCount(), 0u);  // the first block is inside
  atoms.push_back(mol.NewAtom(7u));
  EXPECT_EQ(mol.GetState().FurtherAtomBlockCount(), 1u);
  EXPECT_EQ(Indices(atoms), Indices(Walk(mol.GetAtoms())));
  for (unsigned i = 0; i < atoms.size(); ++i) EXPECT_EQ(atoms[i]->GetIdx(), i);
  // One past the highest index in use, so it serves as the size of a table that is looked up by
  // atom index.
  EXPECT_EQ(mol.GetMaxAtomIdx(), 33u);

  // The most recently freed cell is handed out first.
  QvAtomBase* freed = atoms[5];
  mol.DeleteAtom(freed);
  // The cell becomes free at the sweep, not at the deletion, so the sweep has to come before the
  // new atom for the cell to be used again.
  mol.Sweep();
  EXPECT_EQ(static_cast<void*>(mol.NewAtom(8u)), static_cast<void*>(freed));

  // Clear keeps the further blocks for the next molecule and starts again from the block
  // inside the molecule, then the kept block, in the order of the first filling.
  mol.Clear();
  EXPECT_EQ(mol.GetState().FurtherAtomBlockCount(), 1u);
  QvAtomBase* first = mol.NewAtom(6u);
  EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(atoms[0]));
  EXPECT_EQ(first->GetIdx(), 0u);
  // Thirty-one more atoms fill the inner block, so the next one must land in the first cell of the
  // kept block.
  for (unsigned i = 1; i < 32; ++i) mol.NewAtom(6u);
  EXPECT_EQ(static_cast<void*>(mol.NewAtom(7u)), static_cast<void*>(atoms[32]));
  EXPECT_EQ(mol.GetState().FurtherAtomBlockCount(), 1u);
  // Atoms in the kept block are the molecule's own: deleting one counts.
  EXPECT_TRUE(mol.DeleteAtom(atoms[32]));
  // Of the 33 atoms made since Clear, one has been deleted. The old pointer atoms[32] is usable
  // because the new atom sits in the same cell.
  EXPECT_EQ(mol.NumAtoms(), 32u);
}

// Atoms and bonds over many further blocks, of two molecules whose blocks interleave in
// memory: each molecule owns exactly its own, and Clear hands the cells out again in the
// order of the first filling.
TEST_F(GraphMoleculeTest, ManyCellBlocksStayTheirMoleculesOwn) {
  constexpr unsigned kAtoms = 1000;
  QvGraphMolecule mol, other;
  std::vector<QvAtomBase*> atoms, otherAtoms;
  std::vector<QvBondBase*> bonds;
  // Taking turns between the molecules makes their blocks likely to alternate in memory, so a
  // plain check against the lowest and highest address would accept cells of the other molecule.
  for (unsigned i = 0; i < kAtoms; ++i) {
    atoms.push_back(mol.NewAtom(6u));
    otherAtoms.push_back(other.NewAtom(7u));
    if (i > 0) bonds.push_back(mol.NewBond(atoms[i - 1], atoms[i], 1));
  }
  EXPECT_GT(mol.GetState().FurtherAtomBlockCount(), 2u);
  EXPECT_GT(mol.GetState().FurtherBondBlockCount(), 2u);
  // Samples spread over many blocks: each molecule has to refuse members of the other, and the
  // counts of other must be unchanged at the end.
  for (unsigned i = 0; i < kAtoms; i += 97) EXPECT_FALSE(mol.DeleteAtom(otherAtoms[i]));
  for (unsigned i = 0; i + 1 < kAtoms; i += 89) EXPECT_FALSE(other.DeleteBond(bonds[i]));
  // Half of the bonds are deleted directly and the rest through their atoms, so deleting an atom
  // must cope with bonds that are already marked.
  for (unsigned i = 0; i + 1 < kAtoms; i += 2) EXPECT_TRUE(mol.DeleteBond(bonds[i]));
  for (unsigned i = 0; i < kAtoms; ++i) EXPECT_TRUE(mol.DeleteAtom(atoms[i]));
  mol.Sweep();
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(mol.NumBonds(), 0u);
  EXPECT_EQ(other.NumAtoms(), kAtoms);

  mol.Clear();
  // The sweep freed all cells, and without the Clear the last one freed would be reused first.
  // Getting atoms[i] back for each i shows that Clear restores the order of the first filling.
  for (unsigned i = 0; i < kAtoms; ++i)
    ASSERT_EQ(static_cast<void*>(mol.NewAtom(8u)), static_cast<void*>(atoms[i])) << i;
}

TEST_F(GraphMoleculeTest, DeleteAtomThenSweepMovesCoordinates) {
  Chain chain(3);
  QvGraphMolecule& mol = chain.mol;
  QvAtomBase* middle = chain.atoms[1];
  QvAtomBase* last = chain.atoms[2];

  EXPECT_TRUE(mol.DeleteAtom(middle));
  EXPECT_EQ(mol.NumAtoms(), 2u);
  EXPECT_EQ(mol.NumBonds(), 0u);
  // Still 3 although two atoms are left: indices keep their gap until the sweep, so a table by
  // index must be sized with this value and not with NumAtoms.
  EXPECT_EQ(mol.GetMaxAtomIdx(), 3u);
  EXPECT_TRUE(mol.IsDeleted(middle));
  EXPECT_EQ(Indices(Walk(mol.GetAtoms())), (std::vector<unsigned>{0, 2}));
  EXPECT_EQ(Walk(mol.GetBonds()).size(), 0u);
  EXPECT_EQ(CoordsOf(mol, last), (std::vector<float>{2, 20, 200}));

  EXPECT_TRUE(mol.Sweep());
  // The last atom moves from index 2 to 1. Its coordinates are stored by index and must move
  // along, or it would read the deleted atom's (1, 10, 100).
  EXPECT_EQ(last->GetIdx(), 1u);
  EXPECT_EQ(mol.GetMaxAtomIdx(), 2u);
  EXPECT_EQ(mol.GetMaxBondIdx(), 0u);
  EXPECT_EQ(CoordsOf(mol, last), (std::vector<float>{2, 20, 200}));
  EXPECT_EQ(CoordsOf(mol, chain.atoms[0]), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(last->GetExplicitDegree(), 0u);
}

TEST_F(GraphMoleculeTest, DeleteAtomDeletesItsBondsAndRefusesRepeats) {
  Chain chain(4);
  QvGraphMolecule& mol = chain.mol;
  EXPECT_EQ(mol.NumBonds(), 3u);
  // Atom 1 is an end of bonds 0 and 1, so both go with it, and bond 2 between atoms 2 and 3
  // remains.
  EXPECT_TRUE(mol.DeleteAtom(chain.atoms[1]));
  EXPECT_EQ(mol.NumBonds(), 1u);
  EXPECT_TRUE(mol.IsDeleted(chain.bonds[0]));
  EXPECT_TRUE(mol.IsDeleted(chain.bonds[1]));
  EXPECT_FALSE(mol.IsDeleted(chain.bonds[2]));
  EXPECT_EQ(chain.atoms[0]->GetExplicitDegree(), 0u);
  EXPECT_EQ(chain.atoms[2]->GetExplicitDegree(), 1u);

  mol.SetPerceived(kAllBits, true);
  EXPECT_FALSE(mol.DeleteAtom(chain.atoms[1]));
  EXPECT_EQ(Flags(mol), 0u);  // cleared even though refused
  EXPECT_FALSE(mol.DeleteBond(chain.bonds[0]));
}

TEST_F(GraphMoleculeTest, DeleteRefusesMembersOfOtherMoleculesAndCopies) {
  Chain chain(2);
  Chain other(2);
  // The copy names chain.mol as its parent without being stored in it. Checking the parent alone
  // would accept it and spoil the counts, so deletion has to check that the atom is really one of
  // the molecule's own.
  std::unique_ptr<QvAtomBase> heapCopy(chain.atoms[0]->CreateCopy());
  std::unique_ptr<QvBondBase> heapBondCopy(chain.bonds[0]->CreateCopy());
  EXPECT_EQ(heapCopy->GetParent(), &chain.mol);

  EXPECT_FALSE(chain.mol.DeleteAtom(nullptr));
  EXPECT_FALSE(chain.mol.DeleteAtom(other.atoms[0]));
  EXPECT_FALSE(chain.mol.DeleteAtom(heapCopy.get()));
  EXPECT_FALSE(chain.mol.DeleteBond(nullptr));
  EXPECT_FALSE(chain.mol.DeleteBond(other.bonds[0]));
  EXPECT_FALSE(chain.mol.DeleteBond(heapBondCopy.get()));
  EXPECT_EQ(chain.mol.NumAtoms(), 2u);
  EXPECT_EQ(chain.mol.NumBonds(), 1u);
  EXPECT_FALSE(other.atoms[0]->IsDeleted());
}

TEST_F(GraphMoleculeTest, NewBondRefusesAtomsItCannotOwn) {
  Chain chain(2);
  Chain other(1);
  // The refusal comes before either atom is touched, so the foreign atom's degree stays 0 and no
  // half-attached bond is left behind.
  EXPECT_EQ(chain.mol.NewBond(chain.atoms[0], other.atoms[0], 1), nullptr);
  EXPECT_EQ(other.atoms[0]->GetExplicitDegree(), 0u);
  // The atom is marked but not yet swept, and even so it may not receive new bonds.
  chain.mol.DeleteAtom(chain.atoms[1]);
  EXPECT_EQ(chain.mol.NewBond(chain.atoms[0], chain.atoms[1], 1), nullptr);
  // Unattached ends, loops and repeated bonds are allowed.
  QvBondBase* open = chain.mol.NewBond(nullptr, nullptr, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetBgn(), nullptr);
  EXPECT_NE(chain.mol.NewBond(chain.atoms[0], chain.atoms[0], 1), nullptr);
  // The loop alone gives the degree 2, one for each end; the chain's first bond went with the
  // deleted atom.
  EXPECT_EQ(chain.atoms[0]->GetExplicitDegree(), 2u);
}

TEST_F(GraphMoleculeTest, OrderAtomsKeepsIndicesUntilSweep) {
  Chain chain(3);
  QvGraphMolecule& mol = chain.mol;
  Chain other(3);
  QvAtomBase* a0 = chain.atoms[0];
  QvAtomBase* a2 = chain.atoms[2];
  // Nulls, atoms of another molecule and repeats are passed over.
  EXPECT_TRUE(mol.OrderAtoms({a2, nullptr, other.atoms[1], a0, a2}));
  // The named atoms come first and the one left out follows. The indices are still the old ones,
  // which is what makes the new order visible here.
  EXPECT_EQ(Indices(Walk(mol.GetAtoms())), (std::vector<unsigned>{2, 0, 1}));
  // This predicate accepts whatever it is given, so the result is the first atom in the current
  // order and not the one with index 0.
  EXPECT_EQ(mol.GetAtom(QvSystem::QvIsTrue<QvAtomBase>()), a2);

  // Renumbers along the new order: the atom with index 2 becomes 0, and its coordinates move to
  // the new position with it.
  mol.Sweep();
  EXPECT_EQ(Indices(Walk(mol.GetAtoms())), (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(a2->GetIdx(), 0u);
  EXPECT_EQ(CoordsOf(mol, a2), (std::vector<float>{2, 20, 200}));
  EXPECT_EQ(CoordsOf(mol, a0), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(CoordsOf(mol, chain.atoms[1]), (std::vector<float>{1, 10, 100}));

  EXPECT_TRUE(mol.OrderAtoms({}));
  EXPECT_EQ(Walk(mol.GetAtoms()).front(), a2);
}

TEST_F(GraphMoleculeTest, OrderAtomsSurvivesIndicesOutOfRange) {
  Chain chain(3);
  // The index is far beyond the three atoms, so it cannot be used to look up a table without a
  // range check. The atom is passed over in the requested order and stays among the rest, which
  // gives 2, 0, 1 and not 2, 1, 0.
  chain.atoms[1]->SetIdx(1000);
  EXPECT_TRUE(chain.mol.OrderAtoms({chain.atoms[2], chain.atoms[1]}));
  const std::vector<QvAtomBase*> order = Walk(chain.mol.GetAtoms());
  EXPECT_EQ(order, (std::vector<QvAtomBase*>{chain.atoms[2], chain.atoms[0], chain.atoms[1]}));
}

TEST_F(GraphMoleculeTest, OrderBondsRenumbers) {
  Chain chain(5);
  QvGraphMolecule& mol = chain.mol;
  std::vector<QvBondBase*>& b = chain.bonds;
  // Unlike OrderAtoms, this renumbers at once, without waiting for a sweep. The repeated bond
  // counts once, and the bonds not named follow in their old order: 3, 1, 0, 2.
  EXPECT_TRUE(mol.OrderBonds({b[3], b[1], b[3]}));
  EXPECT_EQ(Walk(mol.GetBonds()), (std::vector<QvBondBase*>{b[3], b[1], b[0], b[2]}));
  EXPECT_EQ(Indices(Walk(mol.GetBonds())), (std::vector<unsigned>{0, 1, 2, 3}));

  // An empty order keeps the order and still renumbers.
  b[0]->SetIdx(17);
  EXPECT_TRUE(mol.OrderBonds({}));
  // The bond stands third in the list, so the index 17 set by hand is replaced by 2.
  EXPECT_EQ(b[0]->GetIdx(), 2u);
  EXPECT_EQ(mol.GetMaxBondIdx(), 4u);
}

TEST_F(GraphMoleculeTest, TitleLimits) {
  struct Case {
    std::string title;
    std::size_t kept;
  };
  const Case cases[] = {
      {"", 0},
      {"benzene", 7},
      {std::string(4091, 'x'), 4091},
      {std::string(5000, 'y'), 4091},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.size());
    QvGraphMolecule mol;
    // A title that is too long is cut and the call still reports success: 5000 characters become
    // 4091. Both overloads must cut at the same length.
    EXPECT_TRUE(mol.SetTitle(c.title));
    EXPECT_EQ(std::string(mol.GetTitle()), c.title.substr(0, c.kept));
    EXPECT_TRUE(mol.SetTitle(c.title.c_str()));
    EXPECT_EQ(std::string(mol.GetTitle()).size(), c.kept);
  }
  QvGraphMolecule mol;
  mol.SetTitle("x");
  EXPECT_TRUE(mol.SetTitle(static_cast<const char*>(nullptr)));
  EXPECT_STREQ(mol.GetTitle(), "");
}

TEST_F(GraphMoleculeTest, PerceptionFlagsAfterMoleculeEdits) {
  // Changed coordinates can alter the stereo results but not rings or aromaticity, so just these
  // two bits go.
  const unsigned kNoStereo = kAllBits & ~(QvPerceived::AtomStereo | QvPerceived::BondStereo);
  struct Case {
    const char* edit;
    void (*apply)(Chain&);
    // The bits that are left after the edit, not the ones it clears.
    unsigned flags;
  };
  // There are three groups: edits to atoms or bonds drop every bit, even when a deletion is
  // refused; edits to coordinates drop the stereo bits; the energy, dimension, sweep and order
  // calls drop nothing.
  const Case cases[] = {
      {"NewAtom", [](Chain& c) { c.mol.NewAtom(6u); }, 0},
      {"NewAtom copy", [](Chain& c) { c.mol.NewAtom(*c.atoms[0]); }, 0},
      {"NewBond", [](Chain& c) { c.mol.NewBond(c.atoms[0], c.atoms[2], 1); }, 0},
      {"DeleteAtom", [](Chain& c) { c.mol.DeleteAtom(c.atoms[0]); }, 0},
      {"DeleteBond", [](Chain& c) { c.mol.DeleteBond(c.bonds[0]); }, 0},
      {"DeleteBond refused", [](Chain& c) { c.mol.DeleteBond(nullptr); }, 0},
      {"Clear", [](Chain& c) { c.mol.Clear(); }, 0},
      {"SetCoords array", [](Chain& c) {
         // Three coordinates for each of the chain's three atoms.
         const double xyz[9] = {};
         c.mol.SetCoords(xyz);
       }, kNoStereo},
      {"SetCoords atom", [](Chain& c) { c.mol.SetCoords(c.atoms[1], 1.0, 2.0, 3.0); }, kNoStereo},
      {"ClearCoords", [](Chain& c) { c.mol.ClearCoords(); }, kNoStereo},
      {"SetEnergy", [](Chain& c) { c.mol.SetEnergy(-1.5); }, kAllBits},
      {"SetDimension", [](Chain& c) { c.mol.SetDimension(2); }, kAllBits},
      {"Sweep", [](Chain& c) { c.mol.Sweep(); }, kAllBits},
      {"OrderAtoms", [](Chain& c) { c.mol.OrderAtoms({c.atoms[2]}); }, kAllBits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    Chain chain(3);
    // Has to follow the building of the chain, since NewAtom, NewBond and SetCoords clear bits.
    chain.mol.SetPerceived(kAllBits, true);
    c.apply(chain);
    EXPECT_EQ(Flags(chain.mol), c.flags);
  }
}

TEST_F(GraphMoleculeTest, EnergyFlagAndResets) {
  QvGraphMolecule mol;
  EXPECT_FALSE(mol.HasPerceived(kQvEnergySetFlag));
  mol.SetEnergy(2.5f);
  EXPECT_TRUE(mol.HasPerceived(kQvEnergySetFlag));
  EXPECT_EQ(mol.GetEnergy(), 2.5);
  mol.SetEnergy(0.1);
  EXPECT_EQ(mol.GetEnergy(), static_cast<double>(0.1f));  // kept as float
  // A new atom makes the stored energy out of date, so the flag goes.
  mol.NewAtom(6u);
  EXPECT_FALSE(mol.HasPerceived(kQvEnergySetFlag));
  mol.SetPerceived(QvPerceived::Rings | QvPerceived::Chirality, true);
  // True although aromaticity was not set: one matching bit of the mask is enough.
  EXPECT_TRUE(mol.HasPerceived(QvPerceived::Rings | QvPerceived::Aromaticity));
  mol.SetPerceived(QvPerceived::Rings, false);
  EXPECT_EQ(Flags(mol), unsigned{QvPerceived::Chirality});
  mol.ResetPerceived();
  EXPECT_EQ(Flags(mol), 0u);
}

TEST_F(GraphMoleculeTest, CoordinateCapacityRule) {
  struct Case {
    unsigned nextAtomIdx;
    unsigned capacity;
  };
  // Up to 160 the cases round up to a multiple of 32, and an exact multiple gets 64 more: 33 gives
  // 64, but 32 gives 32 + 64 = 96. Above 160 the number is doubled: 161 gives 322.
  const Case cases[] = {
      {0, 64}, {1, 32}, {31, 32}, {32, 96}, {33, 64}, {64, 128}, {159, 160}, {160, 224},
      {161, 322}, {1000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nextAtomIdx);
    EXPECT_EQ(QvCoordCapacityFor(c.nextAtomIdx), c.capacity);
    QvGraphMolecule mol;
    for (unsigned i = 0; i < c.nextAtomIdx; ++i) mol.NewAtom(6u);
    // The three extra values keep the array from being empty when there are no atoms, as a null
    // pointer would be refused by SetCoords.
    std::vector<double> xyz(3 * c.nextAtomIdx + 3, 1.0);
    mol.SetCoords(xyz.data());
    EXPECT_EQ(mol.GetState().GetCoordCapacity(), c.capacity);
  }
}

TEST_F(GraphMoleculeTest, AtomsBeyondTheCapacityReadAsZero) {
  QvGraphMolecule mol;
  QvAtomBase* first = mol.NewAtom(6u);
  mol.SetCoords(first, 1.0f, 2.0f, 3.0f);  // capacity 32
  for (unsigned i = 1; i < 32; ++i) mol.NewAtom(6u);
  // Has index 32, the first one beyond an array with room for 0 to 31. Adding an atom does not
  // grow the array; setting its coordinates does.
  QvAtomBase* outside = mol.NewAtom(8u);
  EXPECT_EQ(mol.GetState().GetCoordCapacity(), 32u);
  EXPECT_EQ(CoordsOf(mol, outside), (std::vector<float>{0, 0, 0}));

  // Filled with -1, so the zero read for the last atom must have been written by GetCoords.
  std::vector<double> all(3 * 33, -1.0);
  EXPECT_TRUE(mol.GetCoords(all.data()));
  EXPECT_EQ(all[0], 1.0);
  EXPECT_EQ(all[2], 3.0);
  EXPECT_EQ(all[3 * 32], 0.0);

  EXPECT_TRUE(mol.SetCoords(outside, 4.0, 5.0, 6.0));
  // With 33 atoms the capacity rule gives 64.
  EXPECT_EQ(mol.GetState().GetCoordCapacity(), 64u);
  EXPECT_EQ(CoordsOf(mol, outside), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(CoordsOf(mol, first), (std::vector<float>{1, 2, 3}));  // kept across growth
}

// Reserved room is not zeroed ahead: atoms that take it read as the origin until set, also
// when the block held another molecule's coordinates before.
TEST_F(GraphMoleculeTest, ReservedRoomReadsAsOriginUntilSet) {
  {
    // Fills a large block with values other than zero and releases it at the end of the scope, so
    // that the next molecule may get the same memory with the old numbers in it.
    QvGraphMolecule used;
    used.ReserveAtoms(1000);
    for (unsigned i = 0; i < 1000; ++i) used.SetCoords(used.NewAtom(6u), 7.0f, 8.0f, 9.0f);
  }
  QvGraphMolecule mol;
  QvAtomBase* first = mol.NewAtom(6u);
  mol.SetCoords(first, 1.0f, 2.0f, 3.0f);
  QvAtomBase* unset = mol.NewAtom(7u);
  mol.ReserveAtoms(1000);
  EXPECT_GE(mol.GetState().GetCoordCapacity(), 1000u);
  EXPECT_EQ(CoordsOf(mol, first), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(CoordsOf(mol, unset), (std::vector<float>{0, 0, 0}));
  std::vector<QvAtomBase*> atoms;
  // Together with the two atoms above this makes exactly 1000, the reserved number, so the array
  // does not have to grow.
  for (unsigned i = 0; i < 998; ++i) atoms.push_back(mol.NewAtom(8u));
  EXPECT_EQ(mol.GetState().GetCoordCapacity(), 1000u) << "no regrowth within the room";
  std::vector<double> all(3 * 1000, -1.0);
  ASSERT_TRUE(mol.GetCoords(all.data()));
  // Skips the first two atoms, six values, and expects zeros for the other 998. Old numbers from
  // the earlier molecule or an unwritten -1 would lower the count.
  EXPECT_EQ(std::count(all.begin() + 6, all.end(), 0.0), 3 * 998);
  // Growth past the room, a sweep and a clear keep reading zeros for unset atoms.
  mol.SetCoords(atoms.back(), 4.0f, 5.0f, 6.0f);
  // Atom number 1001 is the first one outside the reserved room.
  QvAtomBase* beyond = mol.NewAtom(9u);
  EXPECT_EQ(CoordsOf(mol, beyond), (std::vector<float>{0, 0, 0}));
  mol.DeleteAtom(atoms[0]);
  // Atoms behind the deleted one move down by one index. The set coordinates must follow, and the
  // atom beyond the room must still read zeros, not what its new place held.
  mol.Sweep();
  EXPECT_EQ(CoordsOf(mol, atoms.back()), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(CoordsOf(mol, beyond), (std::vector<float>{0, 0, 0}));
  mol.ClearCoords();
  EXPECT_EQ(CoordsOf(mol, first), (std::vector<float>{0, 0, 0}));
  mol.ReserveAtoms(10);  // less than held: nothing changes
  EXPECT_EQ(CoordsOf(mol, atoms.back()), (std::vector<float>{0, 0, 0}));
}

TEST_F(GraphMoleculeTest, CoordinatesConvertBetweenTheFourTypes) {
  Chain chain(2);
  QvGraphMolecule& mol = chain.mol;
  // All six values fit a half float exactly, and 65504 is the largest finite one, so every
  // conversion can be checked for equality without a tolerance.
  const long double wide[6] = {0.5L, -1.25L, 2.0L, 3.0L, 4.0L, 65504.0L};
  ASSERT_TRUE(mol.SetCoords(wide));

  double asDouble[6];
  float asFloat[6];
  QvPlatform::QvHalfFloat asHalf[6];
  long double asLong[6];
  ASSERT_TRUE(mol.GetCoords(asDouble));
  ASSERT_TRUE(mol.GetCoords(asFloat));
  ASSERT_TRUE(mol.GetCoords(asHalf));
  ASSERT_TRUE(mol.GetCoords(asLong));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asDouble[i], static_cast<double>(wide[i]));
    EXPECT_EQ(asFloat[i], static_cast<float>(wide[i]));
    EXPECT_EQ(static_cast<float>(asHalf[i]), static_cast<float>(wide[i]));
    EXPECT_EQ(asLong[i], wide[i]);
  }

  const QvPlatform::QvHalfFloat half[6] = {1.5f, 2.5f, 3.5f, -1.0f, -2.0f, -3.0f};
  ASSERT_TRUE(mol.SetCoords(half));
  QvPlatform::QvHalfFloat x, y, z;
  ASSERT_TRUE(mol.GetCoords(chain.atoms[1], x, y, z));
  // Atom 1 uses elements 3 to 5 of the array, so its z is the last value.
  EXPECT_EQ(static_cast<float>(z), -3.0f);
  EXPECT_FALSE(mol.SetCoords(static_cast<const float*>(nullptr)));
}

TEST_F(GraphMoleculeTest, SingleAtomCoordinatesRefuseAtomsOfOtherMolecules) {
  Chain chain(1);
  Chain big(40);
  QvAtomBase* foreign = big.atoms[39];  // index far beyond chain's coordinate array
  // The foreign atom's index is 39 while this array has room for 32. Without a check of ownership
  // the call would write outside the array or grow it, and the capacity check at the end rules
  // that out.
  EXPECT_FALSE(chain.mol.SetCoords(foreign, 1.0, 2.0, 3.0));
  EXPECT_FALSE(chain.mol.SetCoords(nullptr, 1.0f, 2.0f, 3.0f));
  double x = 9, y = 9, z = 9;
  EXPECT_FALSE(chain.mol.GetCoords(foreign, x, y, z));
  // A refused read still sets the outputs to zero, so a caller that ignores the result does not go
  // on with old values.
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(CoordsOf(big.mol, foreign), (std::vector<float>{39, 390, 3900}));
  EXPECT_EQ(chain.mol.GetState().GetCoordCapacity(), 32u);
}

TEST_F(GraphMoleculeTest, ClearCoordsZeroesAndKeepsCapacity) {
  Chain chain(3);
  chain.mol.SetDimension(3);
  chain.mol.ClearCoords();
  EXPECT_EQ(chain.mol.GetDimension(), 0u);
  EXPECT_EQ(CoordsOf(chain.mol, chain.atoms[2]), (std::vector<float>{0, 0, 0}));
  // The room stays allocated after clearing, so coordinates set later need no new array.
  EXPECT_EQ(chain.mol.GetState().GetCoordCapacity(), 32u);
}

TEST_F(GraphMoleculeTest, IteratorsSkipDeletedAndApplyPredicates) {
  Chain chain(4);
  QvGraphMolecule& mol = chain.mol;
  chain.atoms[3]->SetAtomicNum(8);
  struct IsCarbon : QvSystem::QvUnaryPredicate<QvAtomBase> {
    bool operator()(const QvAtomBase& atom) const override { return atom.IsCarbon(); }
    IsCarbon* CreateCopy() const override { return new IsCarbon; }
  };
  EXPECT_EQ(Indices(Walk(mol.GetAtoms(IsCarbon()))), (std::vector<unsigned>{0, 1, 2}));
  // Takes bonds 0 and 1 along with the atom, which leaves bond 2 as the one that the bond walks
  // below can find.
  mol.DeleteAtom(chain.atoms[1]);
  EXPECT_EQ(Indices(Walk(mol.GetAtoms(IsCarbon()))), (std::vector<unsigned>{0, 2}));
  EXPECT_EQ(Indices(Walk(mol.GetBonds(QvSystem::QvIsTrue<QvBondBase>()))),
            (std::vector<unsigned>{2}));
  EXPECT_EQ(mol.GetBond(QvSystem::QvIsTrue<QvBondBase>()), chain.bonds[2]);

  // An iterator holds the vector: members appended while it is in use are visited.
  AtomIter atoms(mol.GetAtoms());
  // Added after the iterator was made but before it is advanced. An iterator with an end fixed at
  // creation would miss it.
  QvAtomBase* late = mol.NewAtom(7u);
  std::vector<QvAtomBase*> seen;
  for (; atoms->IsValid(); atoms->Next()) seen.push_back(atoms->Target());
  EXPECT_EQ(seen.back(), late);
}

TEST_F(GraphMoleculeTest, CountKinds) {
  Chain chain(4);  // only the middle bond has two heavy neighbours on each end
  struct Case {
    unsigned kind;
    unsigned count;
  };
  // Of the three bonds the two outer ones end in an atom without further neighbours, so one rotor
  // is left. Kinds that are not known count as 0 and are not treated as an error.
  const Case cases[] = {
      {QvCountKind::Atoms, 4}, {QvCountKind::Bonds, 3}, {QvCountKind::Conformers, 0},
      {QvCountKind::RotorBonds, 1}, {4, 0}, {99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(chain.mol.Count(c.kind), c.count);
  }
  chain.mol.DeleteBond(chain.bonds[1]);
  EXPECT_EQ(chain.mol.Count(QvCountKind::RotorBonds), 0u);
}

TEST_F(GraphMoleculeTest, NewAtomFromAnotherMoleculeCarriesCoordinatesAndData) {
  Chain source(3);
  source.atoms[2]->SetName("C3");
  source.atoms[2]->SetPartialCharge(0.25);
  // Marked but not swept, so its data and its coordinates in the source molecule can still be read
  // for the copy.
  source.mol.DeleteAtom(source.atoms[2]);

  QvGraphMolecule mol;
  mol.NewAtom(1u);
  QvAtomBase* copy = mol.NewAtom(*source.atoms[2]);
  EXPECT_EQ(copy->GetParent(), &mol);
  EXPECT_EQ(copy->GetIdx(), 1u);
  EXPECT_FALSE(copy->IsDeleted());
  // The deleted mark is itself kept as generic data. Copying that data as it stands would bring in
  // an atom that is already deleted.
  EXPECT_FALSE(copy->HasData(QvSystem::QvFixedTag::Deleted));
  EXPECT_STREQ(copy->GetName(), "C3");
  EXPECT_EQ(copy->GetPartialCharge(), 0.25);
  EXPECT_EQ(copy->GetExplicitDegree(), 0u);
  EXPECT_EQ(CoordsOf(mol, copy), (std::vector<float>{2, 20, 200}));
  EXPECT_EQ(mol.NumAtoms(), 2u);
}

TEST_F(GraphMoleculeTest, AssignCopiesOnlyLiveAtomsAndBonds) {
  Chain source(4);
  source.mol.SetTitle("chain");
  source.mol.SetEnergy(-3.0);
  source.mol.SetDimension(3);
  source.mol.SetData<int>("answer", 42);
  source.atoms[3]->SetAtomicNum(8);
  source.mol.DeleteAtom(source.atoms[1]);
  // Leaves gaps on purpose: atoms 0, 2 and 3 and bonds 2 and 3 are live, so indices in source and
  // copy differ.
  source.mol.NewBond(source.atoms[2], source.atoms[0], 2);  // bond 3, after the deletions
  source.mol.SetPerceived(QvPerceived::Rings | QvPerceived::SecondaryStructure, true);

  QvGraphMolecule copy;
  copy.NewAtom(1u);  // replaced
  // The maps are looked up by the source's index, so they need room for deleted members too.
  // Sizing them with NumAtoms would give 3 slots where index 3 needs a fourth.
  std::vector<QvAtomBase*> atomMap(source.mol.GetMaxAtomIdx());
  std::vector<QvBondBase*> bondMap(source.mol.GetMaxBondIdx());
  ASSERT_TRUE(copy.GetState().Assign(source.mol, true, true, atomMap.data(), bondMap.data()));

  EXPECT_EQ(copy.NumAtoms(), 3u);
  EXPECT_EQ(copy.NumBonds(), 2u);
  EXPECT_EQ(copy.GetMaxAtomIdx(), 3u);
  EXPECT_STREQ(copy.GetTitle(), "chain");
  // The value is copied even though the deletion cleared the flag that marks the energy as set.
  EXPECT_EQ(copy.GetEnergy(), -3.0);
  EXPECT_EQ(copy.GetDimension(), 3u);
  EXPECT_EQ(copy.GetData<int>(QvSystem::QvGetTag("answer")), 42);
  EXPECT_EQ(Flags(copy), Flags(source.mol));
  EXPECT_EQ(atomMap[1], nullptr);
  EXPECT_EQ(bondMap[0], nullptr);
  EXPECT_EQ(bondMap[1], nullptr);
  ASSERT_NE(atomMap[3], nullptr);
  // Index 1 is skipped in the copy, so source atom 3 becomes atom 2, and its coordinates (3, 30,
  // 300) come along.
  EXPECT_EQ(atomMap[3]->GetIdx(), 2u);
  EXPECT_EQ(atomMap[3]->GetAtomicNum(), 8u);
  EXPECT_EQ(CoordsOf(copy, atomMap[3]), (std::vector<float>{3, 30, 300}));
  EXPECT_EQ(CoordsOf(copy, atomMap[2]), (std::vector<float>{2, 20, 200}));

  // Ends as in the source, and each atom's bonds in its source atom's order.
  QvBondBase* doubleBond = bondMap[3];
  ASSERT_NE(doubleBond, nullptr);
  EXPECT_EQ(doubleBond->GetBgn(), atomMap[2]);
  EXPECT_EQ(doubleBond->GetEnd(), atomMap[0]);
  EXPECT_EQ(doubleBond->GetOrder(), 2u);
  EXPECT_EQ(Walk(atomMap[2]->GetBonds()), (std::vector<QvBondBase*>{bondMap[2], bondMap[3]}));
  // The bond runs from atom 2 to atom 0 and is asked for the other way round, so the order of the
  // arguments does not matter.
  EXPECT_EQ(copy.GetBond(atomMap[0], atomMap[2]), doubleBond);
}

TEST_F(GraphMoleculeTest, AssignToItselfAndCopies) {
  Chain chain(3);
  chain.mol.SetTitle("keep");
  // Must notice that source and target are the same: clearing the target first would empty the
  // source. The atom pointers are unchanged afterwards.
  EXPECT_TRUE(chain.mol.Assign(chain.mol));
  EXPECT_EQ(chain.mol.NumAtoms(), 3u);
  EXPECT_EQ(Walk(chain.mol.GetAtoms()), chain.atoms);

  std::unique_ptr<QvMolBase> copy(chain.mol.CreateCopy());
  EXPECT_EQ(copy->GetTypeId(), chain.mol.GetTypeId());
  EXPECT_EQ(copy->NumBonds(), 2u);
  EXPECT_STREQ(copy->GetTitle(), "keep");
  // Atoms of the copy must name the copy as their parent, otherwise the source would be taken for
  // their molecule.
  for (QvAtomBase* atom : Walk(copy->GetAtoms())) EXPECT_EQ(atom->GetParent(), copy.get());

  QvGraphMolecule byValue(chain.mol);
  QvGraphMolecule assigned;
  assigned = byValue;
  EXPECT_EQ(CoordsOf(assigned, Walk(assigned.GetAtoms())[2]), (std::vector<float>{2, 20, 200}));
}

TEST_F(GraphMoleculeTest, AssignFromAnotherImplementation) {
  QvFixture::Mol source({6, 8, 1});
  source.Connect(0, 1, 2);
  source.Connect(0, 2, 1);
  source.SetPerceived(QvPerceived::Rings, true);
  QvGraphMolecule mol;
  ASSERT_TRUE(mol.Assign(source));
  EXPECT_EQ(mol.NumAtoms(), 3u);
  EXPECT_EQ(mol.NumBonds(), 2u);
  EXPECT_EQ(Flags(mol), unsigned{QvPerceived::Rings});
  QvAtomBase* carbon = Walk(mol.GetAtoms())[0];
  // The double bond to oxygen and the single bond to hydrogen give 2 + 1 = 3.
  EXPECT_EQ(carbon->GetExplicitValence(), 3u);
  EXPECT_EQ(carbon->GetExplicitHCount(), 1u);
  EXPECT_EQ(CoordsOf(mol, carbon), (std::vector<float>{0, 0, 0}));  // source has none
}

TEST_F(GraphMoleculeTest, SweepAndAssignKeepGroupsInsideTheirMolecule) {
  Chain chain(3);
  auto* group = new QvGroupImpl(&chain.mol, QvGroupType::User);
  group->AddAtom(chain.atoms[0]);
  group->AddAtom(chain.atoms[1]);
  ASSERT_TRUE(QvRegisterGroup(chain.mol, group));

  chain.mol.DeleteAtom(chain.atoms[1]);
  chain.mol.Sweep();
  ASSERT_NE(QvGetGroupList(chain.mol), nullptr);
  ASSERT_EQ(QvGetGroupList(chain.mol)->size(), 1u);
  // The deleted atom has left the group, while the group itself stays registered with its other
  // atom.
  EXPECT_EQ(group->NumAtoms(), 1u);
  EXPECT_FALSE(group->HasAtom(chain.atoms[1]));  // swept before the atom's cell was freed

  // A copy gets fresh groups over its own atoms, never its source's.
  QvGraphMolecule copy(chain.mol);
  ASSERT_EQ(copy.NumGroups(), 1u);
  QvGroupBase* copied = copy.GetGroup(QvSystem::QvIsTrue<QvGroupBase>());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, group);
  EXPECT_EQ(copied->GetParent(), &copy);
  EXPECT_EQ(copied->GetGroupType(), unsigned{QvGroupType::User});
  EXPECT_TRUE(copied->HasAtom(Walk(copy.GetAtoms())[0]));

  // Assign without groups drops the groups the copied data would otherwise share.
  QvGraphMolecule bare;
  // The last argument leaves the groups out. The source must keep its own group, which the final
  // count checks.
  ASSERT_TRUE(bare.GetState().Assign(chain.mol, true, false));
  EXPECT_EQ(bare.NumGroups(), 0u);
  EXPECT_EQ(chain.mol.NumGroups(), 1u);
}

}  // namespace
}  // namespace QvChem
