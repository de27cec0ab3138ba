// Appending molecules: titles, energies, perception bits, maps, coordinates, dimension,
// generic data, groups, bond order at each atom, and appending a molecule to itself.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/add_mols.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/tag_registry.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvGraphMolecule;

// Lists the atoms in walk order and frees the iterator; the pointers stay the molecule's own.
std::vector<QvAtomBase*> AtomList(const QvChem::QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> iter(mol.GetAtoms());
  for (; iter->IsValid(); iter->Next()) atoms.push_back(iter->Target());
  return atoms;
}

TEST(AddMolsTest, TitlesJoinWithTheSeparator) {
  struct Case {
    const char* dst;
    const char* src;
    const char* separator;
    const char* expected;
  } cases[] = {
      {"", "B", "_", "_B"}, {"", "", "_", ""}, {"A", "B", nullptr, "A"},
      {"A", "B", "_", "A_B"}, {"A", "", "-", "A-"},
  };
  for (const Case& c : cases) {
    QvGraphMolecule dst, src;
    dst.SetTitle(c.dst);
    src.SetTitle(c.src);
    // The separator goes in whenever either title has text, even at an end: "A" and "" give "A-".
    // Two empty titles stay empty, and a null separator leaves the destination's title alone.
    EXPECT_TRUE(QvChem::QvAddMols(dst, src, c.separator, nullptr, nullptr));
    EXPECT_STREQ(dst.GetTitle(), c.expected) << c.dst << "|" << c.src;
  }
  QvGraphMolecule dst, src;
  src.SetTitle("B");
  QvChem::QvAddMols(dst, src);
  // The short form joins with an underscore.
  EXPECT_STREQ(dst.GetTitle(), "_B");
}

TEST(AddMolsTest, EnergiesAddAndDimensionIsTakenOnlyWhenMissing) {
  for (const unsigned dimension : {0u, 2u}) {
    QvGraphMolecule dst, src;
    dst.SetEnergy(1.5);
    src.SetEnergy(2.0);
    dst.SetDimension(dimension);
    src.SetDimension(3);
    QvChem::QvAddMols(dst, src);
    EXPECT_DOUBLE_EQ(dst.GetEnergy(), 3.5);
    // Dimension 0 counts as missing and takes the source's 3, while a 2 already set stays.
    EXPECT_EQ(dst.GetDimension(), dimension == 0 ? 3u : 2u);
  }
}

TEST(AddMolsTest, OnlyBitsPerceivedOnBothStay) {
  for (const bool both : {true, false}) {
    QvGraphMolecule dst, src;
    ASSERT_TRUE(QvChem::QvSmilesToMol(dst, "C1CC1"));
    ASSERT_TRUE(QvChem::QvSmilesToMol(src, "C1CCC1"));
    // Parsing has set the ring bit on both molecules; taking it from the source alone must be
    // enough to lose it on the result.
    if (!both) src.SetPerceived(QvChem::QvPerceived::Rings, false);
    QvChem::QvAddMols(dst, src);
    EXPECT_EQ(dst.HasPerceived(QvChem::QvPerceived::Rings), both);
  }
  // Aromatic flags of two models are not one perceived molecule.
  QvGraphMolecule dst, src;
  ASSERT_TRUE(QvChem::QvSmilesToMol(dst, "c1ccccc1"));
  ASSERT_TRUE(QvChem::QvSmilesToMol(src, "c1ccccc1"));
  // Assigns the flags again under another model, since the parser's flags would match those of the
  // destination.
  QvChem::QvClearAromaticFlags(src);
  QvChem::QvAssignAromaticFlags(src, 1);
  // Makes sure the bit is set on both sides, so that losing it below comes from the differing
  // models and not from a source that lacked it.
  ASSERT_TRUE(src.HasPerceived(QvChem::QvPerceived::Aromaticity));
  QvChem::QvAddMols(dst, src);
  EXPECT_FALSE(dst.HasPerceived(QvChem::QvPerceived::Aromaticity));
  EXPECT_TRUE(dst.HasPerceived(QvChem::QvPerceived::Rings));
}

TEST(AddMolsTest, MapsAreSizedAndFollowTheSource) {
  QvGraphMolecule dst, src;
  ASSERT_TRUE(QvChem::QvSmilesToMol(dst, "O"));
  ASSERT_TRUE(QvChem::QvSmilesToMol(src, "CCN"));
  // Leaves a gap at index 0 and takes the first C-C bond with it. The maps are sized by the
  // highest index, not the atom count, so they need a slot for the gap.
  src.DeleteAtom(AtomList(src)[0]);
  std::vector<QvAtomBase*> atomMap(1, nullptr);  // too short: the call sizes it
  std::vector<QvBondBase*> bondMap;
  QvChem::QvAddMols(dst, src, &atomMap, &bondMap);
  ASSERT_EQ(atomMap.size(), src.GetMaxAtomIdx());
  ASSERT_EQ(bondMap.size(), src.GetMaxBondIdx());
  EXPECT_EQ(atomMap[0], nullptr);  // the deleted atom
  ASSERT_NE(atomMap[1], nullptr);
  ASSERT_NE(atomMap[2], nullptr);
  EXPECT_EQ(atomMap[1]->GetAtomicNum(), 6u);
  EXPECT_EQ(atomMap[2]->GetAtomicNum(), 7u);
  EXPECT_EQ(bondMap[0], nullptr);
  ASSERT_NE(bondMap[1], nullptr);
  // The copied bond must run between the copied atoms in the same direction as in the source.
  EXPECT_EQ(bondMap[1]->GetBgn(), atomMap[1]);
  EXPECT_EQ(bondMap[1]->GetEnd(), atomMap[2]);
  // One oxygen plus the two remaining source atoms make 3, joined by the single C-N bond that is
  // left.
  EXPECT_EQ(dst.NumAtoms(), 3u);
  EXPECT_EQ(dst.NumBonds(), 1u);
}

TEST(AddMolsTest, EachAtomKeepsItsBondOrderAndStereo) {
  QvGraphMolecule dst, src;
  ASSERT_TRUE(QvChem::QvSmilesToMol(src, "F[C@](Cl)(Br)I"));
  QvChem::QvAddMols(dst, src);
  const std::vector<QvAtomBase*> s = AtomList(src), d = AtomList(dst);
  ASSERT_EQ(d.size(), s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Walks the neighbours of both atoms in step. The four around the centre are different
    // elements, so any change of order there shows up.
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> a(s[i]->GetAtoms()), b(d[i]->GetAtoms());
    for (; a->IsValid() && b->IsValid(); a->Next(), b->Next())
      EXPECT_EQ(a->Target()->GetAtomicNum(), b->Target()->GetAtomicNum()) << i;
  }
  // Leaves out index 1, the stereo centre itself, and lists its neighbours F, Cl, Br and I.
  const std::vector<QvAtomBase*> order = {d[0], d[2], d[3], d[4]};
  const std::vector<QvAtomBase*> sourceOrder = {s[0], s[2], s[3], s[4]};
  // Without this check the comparison below would also pass if both centres had no stereo at all.
  EXPECT_NE(d[1]->GetStereo(order, QvChem::QvAtomStereo::Tetra), 0u);
  EXPECT_EQ(d[1]->GetStereo(order, QvChem::QvAtomStereo::Tetra),
            s[1]->GetStereo(sourceOrder, QvChem::QvAtomStereo::Tetra));
}

TEST(AddMolsTest, CoordinatesComeAcrossInDoublePrecision) {
  std::unique_ptr<QvChem::QvMolBase> dst(QvChem::QvNewMCMolBase(QvChem::QvMCMolKind::Double));
  std::unique_ptr<QvChem::QvMolBase> src(QvChem::QvNewMCMolBase(QvChem::QvMCMolKind::Double));
  QvAtomBase* atom = src->NewAtom(6u);
  // Single precision would round 1.0000000001 to 1, so the exact comparisons below fail if the
  // copy passes through float.
  const double x = 1.0000000001, y = -123.456789012345, z = 1e-12;
  src->SetCoords(atom, x, y, z);
  std::vector<QvAtomBase*> atomMap;
  QvChem::QvAddMols(*dst, *src, &atomMap, nullptr);
  double cx = 0, cy = 0, cz = 0;
  // The map is indexed by the source atom's index and gives its copy in the destination.
  dst->GetCoords(atomMap[atom->GetIdx()], cx, cy, cz);
  EXPECT_EQ(cx, x);
  EXPECT_EQ(cy, y);
  EXPECT_EQ(cz, z);
}

TEST(AddMolsTest, SharedDataTagsKeepTheDestinationsEntry) {
  QvGraphMolecule dst, src;
  const unsigned note = QvSystem::QvGetTag("AddMolsTestNote");
  const unsigned extra = QvSystem::QvGetTag("AddMolsTestExtra");
  dst.SetData<std::string>(note, "destination");
  src.SetData<std::string>(note, "source");
  src.SetData<std::string>(extra, "only in the source");
  QvChem::QvAddMols(dst, src);
  EXPECT_EQ(dst.GetData<std::string>(note), "destination");
  EXPECT_EQ(dst.GetData<std::string>(extra), "only in the source");
  // A read returns one value, so the entries are counted to show that the source's note was not
  // appended behind the destination's.
  unsigned entries = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> iter(dst.GetDataIter(note));
  for (; iter && iter->IsValid(); iter->Next()) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(AddMolsTest, GroupsAreCopiedThroughTheMaps) {
  QvGraphMolecule dst, src;
  ASSERT_TRUE(QvChem::QvSmilesToMol(dst, "O"));
  ASSERT_TRUE(QvChem::QvSmilesToMol(src, "CCN"));
  const std::vector<QvAtomBase*> atoms = AtomList(src);
  // The destination already holds an oxygen, so the copied members get other indices than in the
  // source. The group must follow the atom map, not the index numbers.
  ASSERT_NE(src.NewGroup(2u, std::vector<QvAtomBase*>{atoms[1], atoms[2]}), nullptr);
  std::vector<QvAtomBase*> atomMap;
  QvChem::QvAddMols(dst, src, &atomMap, nullptr);
  ASSERT_EQ(dst.NumGroups(), 1u);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvGroupBase>> groups(dst.GetGroups());
  ASSERT_TRUE(groups->IsValid());
  EXPECT_TRUE(groups->Target()->HasAtom(atomMap[atoms[1]->GetIdx()]));
  EXPECT_TRUE(groups->Target()->HasAtom(atomMap[atoms[2]->GetIdx()]));
  EXPECT_EQ(groups->Target()->NumAtoms(), 2u);
}

TEST(AddMolsTest, AppendingAMoleculeToItselfDoublesIt) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvSmilesToMol(mol, "CCO"));
  mol.SetTitle("A");
  std::vector<QvAtomBase*> atomMap;
  // Source and destination are one object, so the append has to stop at the three atoms present at
  // the start and not go on to copy its own copies.
  QvChem::QvAddMols(mol, mol, &atomMap, nullptr);
  EXPECT_EQ(mol.NumAtoms(), 6u);
  EXPECT_EQ(mol.NumBonds(), 4u);
  EXPECT_STREQ(mol.GetTitle(), "A_A");
  const std::vector<QvAtomBase*> atoms = AtomList(mol);
  // The map covers the three atoms from before the call, not the six there are now.
  ASSERT_EQ(atomMap.size(), 3u);
  // The copies follow the originals in the same order, so atom i maps to position 3 + i.
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(atomMap[i], atoms[3 + i]);
}

}  // namespace
