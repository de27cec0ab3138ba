#include "chem/perception/residue_atoms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/container_iterators.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/residue_fixtures.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvResidue;

QvResidue Residue(const char* name, int number, const char* chain = "A") {
  QvResidue residue;
  residue.SetName(name);
  residue.SetResidueNumber(number);
  residue.SetChainID(chain);
  return residue;
}

std::vector<std::string> Names(QvSystem::QvIterBase<QvResidue>* residues) {
  std::vector<std::string> names;
  std::unique_ptr<QvSystem::QvIterBase<QvResidue>> owned(residues);
  for (; owned->IsValid(); owned->Next())
    names.push_back(owned->Target()->GetName() + std::to_string(owned->Target()->GetResidueNumber()));
  return names;
}

template <class Atom>
std::vector<unsigned> Indices(QvSystem::QvIterBase<Atom>* atoms) {
  std::vector<unsigned> indices;
  std::unique_ptr<QvSystem::QvIterBase<Atom>> owned(atoms);
  for (; owned->IsValid(); owned->Next()) indices.push_back(owned->Target()->GetIdx());
  return indices;
}

TEST(ResidueAtoms, DistinctResiduesInResidueOrder) {
  QvChem::QvGraphMolecule mol;
  const QvResidue records[] = {Residue("SER", 3), Residue("GLY", 1), Residue("ALA", 2),
                               Residue("GLY", 1), Residue("SER", 3)};
  for (const QvResidue& record : records) QvChem::QvAtomSetResidue(*mol.NewAtom(6), record);
  QvResidue occupancy = Residue("ALA", 2);
  occupancy.SetOccupancy(0.5f);  // not part of a residue's identity
  QvChem::QvAtomSetResidue(*mol.NewAtom(6), occupancy);
  mol.NewAtom(6);  // no record: no residue
  EXPECT_EQ(Names(QvChem::QvGetResidues(mol)), (std::vector<std::string>{"GLY1", "ALA2", "SER3"}));

  // A lone ligand perceived as residue UNL 1 with a blank chain looks like the default
  // record, and is listed all the same.
  const auto ligand = QvTest::Perceived("c1ccccc1");
  EXPECT_EQ(Names(QvChem::QvGetResidues(*ligand)), (std::vector<std::string>{"UNL1"}));
  EXPECT_EQ(QvSystem::QvCountIter(QvChem::QvGetResidues(QvChem::QvGraphMolecule())), 0u);
}

TEST(ResidueAtoms, AtomsOfAResidueAndItsConnectedPart) {
  // Two copies of one ligand residue, not bonded to each other, and a water between them.
  QvChem::QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  for (int i = 0; i < 5; ++i) atoms.push_back(mol.NewAtom(6));
  mol.NewBond(atoms[0], atoms[1], 1);
  mol.NewBond(atoms[3], atoms[4], 1);
  mol.NewBond(atoms[1], atoms[2], 1);  // the water is bonded to the first copy
  for (int i : {0, 1, 3, 4}) QvChem::QvAtomSetResidue(*atoms[i], Residue("LIG", 7));
  QvChem::QvAtomSetResidue(*atoms[2], Residue("HOH", 8));
  const unsigned perceived = QvChem::QvResidueAtomFlag::Perceived;
  const unsigned filled = perceived | QvChem::QvResidueAtomFlag::FloodFill;

  EXPECT_EQ(Indices(QvChem::QvGetResidueAtomsImpl(mol, Residue("LIG", 7), perceived)),
            (std::vector<unsigned>{0, 1, 3, 4}));
  EXPECT_EQ(Indices(QvChem::QvGetResidueAtomsImpl(mol, Residue("LIG", 7), filled)),
            (std::vector<unsigned>{0, 1}));
  EXPECT_EQ(Indices(QvChem::QvGetResidueAtomsImpl(*atoms[4], filled)),
            (std::vector<unsigned>{4, 3}));
  EXPECT_EQ(Indices(QvChem::QvGetResidueAtomsImpl(*atoms[4], perceived)),
            (std::vector<unsigned>{0, 1, 3, 4}));
  std::vector<const QvAtomBase*> out;
  EXPECT_TRUE(QvChem::QvFloodFillResidue(static_cast<const QvAtomBase&>(*atoms[2]), out));
  EXPECT_EQ(out.size(), 1u);

  // Const forms cannot perceive: they say so and use the records as they are.
  const QvChem::QvMolBase& constMol = mol;
  const unsigned warnings =
      QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  EXPECT_EQ(Indices(QvChem::QvGetResidueAtomsImpl(constMol, Residue("LIG", 7), 0)).size(), 4u);
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning),
            warnings + 1);
}

TEST(ResidueAtoms, MutableFormsPerceiveFirst) {
  auto mol = QvTest::FromSmiles("NCC(=O)NC(C)C(=O)O");
  QvAtomBase* alanineCb = QvTest::AtomWithIdx(*mol, 6);
  EXPECT_EQ(Indices(QvChem::QvGetResidueAtomsImpl(*alanineCb, 0)).size(), 6u);  // N CA C O CB OXT
  for (const QvAtomBase* atom : QvTest::AtomList(*mol)) EXPECT_TRUE(QvChem::QvHasResidue(*atom));

  // The residue asked for may be an atom's own record, which perception replaces.
  const QvResidue& own = QvChem::QvAtomGetResidue(*alanineCb);
  EXPECT_EQ(Indices(QvChem::QvGetResidueAtomsImpl(*mol, own, 0)).size(), 6u);
}

// An iterator that records its destruction.
class CountedIter : public QvSystem::QvVectorPtrCacheIter<QvAtomBase> {
 public:
  CountedIter(std::vector<QvAtomBase*> atoms, bool* destroyed)
      : QvSystem::QvVectorPtrCacheIter<QvAtomBase>(std::move(atoms)), destroyed_(destroyed) {}
  ~CountedIter() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(ResidueAtoms, CountIterCountsAndDestroys) {
  QvChem::QvGraphMolecule mol;
  QvAtomBase* a = mol.NewAtom(6);
  bool destroyed = false;
  EXPECT_EQ(QvSystem::QvCountIter<QvAtomBase>(new CountedIter({}, &destroyed)), 0u);
  EXPECT_TRUE(destroyed);
  destroyed = false;
  auto* three = new CountedIter({a, a, a}, &destroyed);
  three->Next();
  EXPECT_EQ(QvSystem::QvCountIter<QvAtomBase>(three), 3u);  // counted from the first
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(QvSystem::QvCountIter<QvAtomBase>(nullptr), 0u);
}

}  // namespace
