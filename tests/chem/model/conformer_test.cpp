/*
 * Exercises the conformers of a molecule with coordinates stored as float, double, long double and
 * half float. A conformer has its own coordinates, energy, title and groups but shares atoms and
 * bonds with its parent, so the tests often change one side and read the other. Warnings are
 * counted in a shared handler; the fixture clears the counts before each typed test, which lets
 * the tests compare exact totals.
 */
#include "chem/model/conformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "conformer_fixture.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace {

TEST(ConformerTest, TitleTagIsInternedOnce) {
  EXPECT_STREQ(QvChem::QvConfTitleTagName(), "QvConfTitle");
  EXPECT_EQ(QvChem::QvGetConfTitleTag(), QvSystem::QvGetTag("QvConfTitle"));
}

using QvChem::QvAtomBase;
using QvChem::QvConfBase;
using QvChem::QvMCMol;
using QvFixture::AddChain;
using QvPlatform::QvHalfFloat;
using QvSystem::QvErrorHandler;

unsigned Warnings() { return QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning); }

// Moves every atom by +1 in x, and counts the calls.
class ShiftX : public QvChem::QvTransBase {
 public:
  // The count goes through a pointer because Apply is const and the object may be handed to a
  // sequence; null means no counting. The integer must outlive the transform.
  explicit ShiftX(int* calls = nullptr) : calls_(calls) {}
  // Coordinates are packed as x, y, z for each atom, so index 3 * i is the x of atom i.
  void Apply(float* coords, unsigned numAtoms) const override {
    if (calls_) ++*calls_;
    for (unsigned i = 0; i < numAtoms; ++i) coords[3 * i] += 1.0f;
  }

 private:
  int* calls_;
};

template <class T>
constexpr unsigned ExpectedCode() {
  if constexpr (std::is_same_v<T, float>) return 1;
  else if constexpr (std::is_same_v<T, double>) return 2;
  else if constexpr (std::is_same_v<T, long double>) return 3;
  else return 4;
}

template <class T>
class ConformerTest : public ::testing::Test {
 protected:
  void SetUp() override { QvErrorHandler::ClearCounts(); }
  using Conf = QvChem::QvCartConf<T>;
  static unsigned Capacity(const QvConfBase* conf) {
    return dynamic_cast<const Conf&>(*conf).GetCapacity();
  }
  QvMCMol<T> mol;
};

TYPED_TEST_SUITE(ConformerTest, QvFixture::CoordTypes);

TYPED_TEST(ConformerTest, CapacityLeavesRoomBeyondTheAtomIndexSpace) {
  struct Case { unsigned atoms; unsigned capacity; };
  // The rows fit n + max(32, n / 2): 63 gives 63 + 32 = 95, at 64 both terms are 32, and 100 gives
  // 100 + 50 = 150.
  const Case cases[] = {{0, 32}, {63, 95}, {64, 96}, {100, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atoms);
    QvMCMol<TypeParam> mol;
    for (unsigned i = 0; i < c.atoms; ++i) mol.NewAtom(6u);
    EXPECT_EQ(this->Capacity(mol.NewConf()), c.capacity);
  }
}

TYPED_TEST(ConformerTest, GrowsWithNewAtomsAndCopiesSourceCoordinates) {
  QvChem::QvGraphMolecule source;
  QvAtomBase* far = source.NewAtom(8u);
  source.SetCoords(far, 1.5, -2.25, 4.0);

  QvConfBase* conf = this->mol.GetActive();
  // A conformer made for an empty molecule has room for 32 atoms, so 40 go past that and conf must
  // grow while its pointer stays valid.
  for (unsigned i = 0; i < 40; ++i) this->mol.NewAtom(6u);
  EXPECT_GE(this->Capacity(conf), 40u);
  // The source atom belongs to another molecule, and its coordinates must come along with it. 1.5,
  // -2.25 and 4 are exact in all four storage types.
  QvAtomBase* copied = this->mol.NewAtom(*far);
  double x, y, z;
  conf->GetCoords(copied, x, y, z);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, -2.25);
  EXPECT_EQ(z, 4.0);
  QvAtomBase* plain = this->mol.NewAtom(7u);
  conf->GetCoords(plain, x, y, z);
  EXPECT_EQ(x, 0.0);
}

TYPED_TEST(ConformerTest, TitlesAreCutAndFallBackToTheParent) {
  QvConfBase* conf = this->mol.GetActive();
  this->mol.SetTitle("parent");
  EXPECT_FALSE(conf->HasTitle());
  EXPECT_STREQ(conf->GetTitle(), "parent");

  // The longest title kept is 4091 characters: the 4092nd, 'b', is dropped and the call still
  // returns true.
  const std::string exact(4091, 'a');
  EXPECT_TRUE(conf->SetTitle(exact));
  EXPECT_EQ(std::string(conf->GetTitle()), exact);
  EXPECT_TRUE(conf->SetTitle(exact + "b"));
  EXPECT_EQ(std::string(conf->GetTitle()), exact);
  EXPECT_TRUE(conf->HasTitle());

  // An empty or null title removes the conformer's own one, so GetTitle answers with the parent's
  // again.
  EXPECT_TRUE(conf->SetTitle(""));
  EXPECT_FALSE(conf->HasTitle());
  EXPECT_STREQ(conf->GetTitle(), "parent");
  EXPECT_TRUE(conf->SetTitle(static_cast<const char*>(nullptr)));
  EXPECT_STREQ(conf->GetTitle(), "parent");
}

TYPED_TEST(ConformerTest, AssignBetweenConformers) {
  const auto atoms = AddChain(this->mol, 3);
  QvConfBase* first = this->mol.GetActive();
  first->SetEnergy(2.5);
  first->SetDimension(3);
  first->SetTitle("first");
  QvConfBase* second = this->mol.NewConf();
  // Index and deleted mark belong to the target: Assign copies coordinates, energy, dimension and
  // title but must leave these two as they are.
  second->Delete();
  const unsigned index = second->GetIdx();

  EXPECT_TRUE(second->Assign(*first));
  EXPECT_EQ(QvFixture::X(*second, atoms[2]), 2.0);
  EXPECT_EQ(second->GetEnergy(), 2.5);
  EXPECT_EQ(second->GetDimension(), 3u);
  EXPECT_STREQ(second->GetTitle(), "first");
  EXPECT_EQ(second->GetIdx(), index);
  EXPECT_TRUE(second->IsDeleted());

  QvMCMol<TypeParam> bigger;
  AddChain(bigger, 4);
  // The molecules have 4 and 3 atoms, so the assignment is refused with a warning and atom 3 keeps
  // its x of 3.
  EXPECT_FALSE(bigger.GetActive()->Assign(*first));
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_EQ(QvFixture::X(bigger, QvFixture::AtomsOf(bigger)[3]), 3.0);
  EXPECT_FALSE(first->Assign(static_cast<const QvChem::QvMolBase&>(bigger)));
  EXPECT_EQ(Warnings(), 2u);
  EXPECT_STREQ(first->GetTitle(), "first");
}

TYPED_TEST(ConformerTest, AssignFromMoleculeMatchesAtomsByOrder) {
  AddChain(this->mol, 2);
  QvChem::QvGraphMolecule source;
  QvAtomBase* a = source.NewAtom(6u);
  QvAtomBase* b = source.NewAtom(6u);
  source.SetCoords(a, 5.0, 0.0, 0.0);
  source.SetCoords(b, 6.0, 0.0, 0.0);
  source.SetEnergy(-1.0);
  source.SetTitle("from graph");
  QvConfBase* conf = this->mol.GetActive();
  // The source atoms are different objects, so they pair up by position: the second source atom's
  // x of 6 lands on the second atom of mol.
  EXPECT_TRUE(conf->Assign(static_cast<const QvChem::QvMolBase&>(source)));
  EXPECT_EQ(QvFixture::X(*conf, QvFixture::AtomsOf(this->mol)[1]), 6.0);
  EXPECT_EQ(conf->GetEnergy(), -1.0);
  EXPECT_STREQ(conf->GetTitle(), "from graph");
  EXPECT_EQ(Warnings(), 0u);

  // Unequal atom counts warn and copy the pairs that exist.
  source.NewAtom(1u);
  QvConfBase* partial = this->mol.NewConf(static_cast<const QvChem::QvMolBase*>(&source));
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_EQ(QvFixture::X(*partial, QvFixture::AtomsOf(this->mol)[0]), 5.0);
}

TYPED_TEST(ConformerTest, CopiesKeepOrDropTheDeletedMark) {
  const auto atoms = AddChain(this->mol, 4);
  QvConfBase* conf = this->mol.GetActive();
  conf->Delete();
  // The copy is the caller's to delete. It still refers to mol, and as a local it is destroyed
  // before the fixture's molecule.
  std::unique_ptr<QvConfBase> copy(conf->CreateCopy());
  EXPECT_TRUE(copy->IsDeleted());
  EXPECT_EQ(copy->GetMCMol(), &this->mol);
  EXPECT_EQ(this->mol.NumConfs(), 1u);  // the copy is not registered

  QvChem::QvTransSequence shift;
  shift.PushBack(new ShiftX);
  // Unlike CreateCopy, NewConf starts its result undeleted even when the source is marked. Atom 3
  // moves from x = 3 to 4.
  QvConfBase* moved = this->mol.NewConf(*conf, shift);
  EXPECT_FALSE(moved->IsDeleted());
  EXPECT_EQ(QvFixture::X(*moved, atoms[3]), 4.0);
  QvConfBase* turned = this->mol.NewConf(*conf, std::vector<QvChem::QvTorsionAngle>{});
  EXPECT_FALSE(turned->IsDeleted());
}

TYPED_TEST(ConformerTest, TransformsRunInFloatAndStoreBack) {
  const auto atoms = AddChain(this->mol, 3);
  QvConfBase* conf = this->mol.GetActive();
  conf->SetCoords(atoms[0], 0.1, 0.0, 0.0);
  int calls = 0;
  QvChem::QvTransSequence twice;
  twice.PushBack(new ShiftX(&calls));
  twice.PushBack(new ShiftX(&calls));
  // The sequence makes two calls and the single transform a third. They change the coordinates at
  // once, and the conformer's own transform list stays empty.
  conf->Transform(twice);
  conf->Transform(ShiftX(&calls));
  EXPECT_EQ(calls, 3);
  double x, y, z;
  conf->GetCoords(atoms[0], x, y, z);
  // The sum is made in float and then rounded to the storage type. Half floats near 3.1 are 1/512
  // apart, so the rounding of the stored 0.1 does not show.
  const float expected = static_cast<float>(static_cast<TypeParam>(0.1f + 1.0f + 1.0f + 1.0f));
  EXPECT_EQ(x, static_cast<double>(expected));  // representable as a float
  EXPECT_TRUE(conf->GetTransforms().IsEmpty());
}

TYPED_TEST(ConformerTest, CoordinatePointerReportsTheStorageType) {
  QvConfBase* conf = this->mol.GetActive();
  const void* coords = nullptr;
  const unsigned code = static_cast<const QvConfBase*>(conf)->GetCoordsPtr(coords);
  EXPECT_NE(coords, nullptr);
  EXPECT_EQ(code, ExpectedCode<TypeParam>());

  // The float view borrows a float array and copies any other.
  AddChain(this->mol, 2);
  QvChem::QvConfFloatCoords view(*conf);
  // coords was read before the two atoms were added; the float case relies on their fitting into
  // the existing capacity, so that the array has not moved.
  EXPECT_EQ(view.GetCoords() == coords, (std::is_same_v<TypeParam, float>));
  // Index 3 is the x of atom 1. For the other types the view is a copy, and Commit writes it back.
  view.GetCoords()[3] = 7.0f;
  view.Commit();
  EXPECT_EQ(QvFixture::X(*conf, QvFixture::AtomsOf(this->mol)[1]), 7.0);
}

TYPED_TEST(ConformerTest, DimensionFollowsConstructionNotCoordinates) {
  const auto atoms = AddChain(this->mol, 2);
  QvConfBase* empty = this->mol.NewConf();
  empty->SetCoords(atoms[1], 1.0, 2.0, 3.0);
  EXPECT_EQ(empty->GetDimension(), 0u);
  const float coords[6] = {1, 2, 3, 4, 5, 6};
  QvConfBase* fromArray = this->mol.NewConf(coords);
  EXPECT_EQ(fromArray->GetDimension(), 3u);
  EXPECT_EQ(fromArray->GetEnergy(), 0.0);
  fromArray->ClearCoords();
  EXPECT_EQ(fromArray->GetDimension(), 0u);
  EXPECT_EQ(QvFixture::X(*fromArray, atoms[1]), 0.0);
}

TYPED_TEST(ConformerTest, ClearEmptiesTheWholeParent) {
  AddChain(this->mol, 3);
  this->mol.SetTitle("t");
  // The template keyword is needed because the type of mol depends on TypeParam; without it, <
  // would be read as less-than.
  this->mol.template SetData<int>("note", 1);
  QvConfBase* conf = this->mol.GetActive();
  conf->SetEnergy(1.0);
  // Clear on a conformer reaches through to the parent, but the conformer itself stays in the
  // molecule, so conf can still be read below.
  conf->Clear();
  EXPECT_EQ(this->mol.NumAtoms(), 0u);
  EXPECT_EQ(this->mol.NumBonds(), 0u);
  EXPECT_FALSE(this->mol.HasData("note"));
  EXPECT_STREQ(this->mol.GetTitle(), "");
  EXPECT_EQ(conf->GetEnergy(), 0.0);
  EXPECT_EQ(this->mol.NumConfs(), 1u);
}

TYPED_TEST(ConformerTest, GraphOperationsGoToTheParent) {
  QvConfBase* conf = this->mol.GetActive();
  QvAtomBase* a = conf->NewAtom(6u);
  QvAtomBase* b = conf->NewAtom(8u);
  conf->NewBond(a, b, 2);
  EXPECT_EQ(this->mol.NumAtoms(), 2u);
  EXPECT_EQ(conf->NumBonds(), 1u);
  EXPECT_EQ(conf->GetMaxAtomIdx(), 2u);
  EXPECT_EQ(a->GetParent(), &this->mol);
  // DeleteAtom marks b, so it can still be asked about; Sweep then removes it and the index space
  // shrinks from 2 to 1.
  EXPECT_TRUE(conf->DeleteAtom(b));
  EXPECT_TRUE(conf->IsDeleted(b));
  EXPECT_TRUE(conf->Sweep());
  EXPECT_EQ(this->mol.GetMaxAtomIdx(), 1u);
  EXPECT_TRUE(conf->IsTypeId(QvSystem::QvGetTypeId<QvConfBase>()));
  EXPECT_TRUE(conf->IsTypeId(QvSystem::QvGetTypeId<QvChem::QvMolBase>()));
  EXPECT_TRUE(conf->IsTypeId(conf->GetTypeId()));
  EXPECT_FALSE(conf->IsTypeId(QvSystem::QvGetTypeId<QvChem::QvMCMolBase>()));

  std::unique_ptr<QvChem::QvMolBase> graph(conf->CreateMolCopy());
  EXPECT_TRUE(graph->IsTypeId(QvSystem::QvGetTypeId<QvChem::QvGraphMolecule>()));
  EXPECT_EQ(graph->NumAtoms(), 1u);
}

TYPED_TEST(ConformerTest, GroupsBelongToOneConformer) {
  const auto atoms = AddChain(this->mol, 3);
  QvConfBase* first = this->mol.GetActive();
  QvConfBase* second = this->mol.NewConf();
  ASSERT_NE(first->NewGroup(1, std::vector<QvAtomBase*>{atoms[0]}), nullptr);
  EXPECT_EQ(first->NumGroups(), 1u);
  EXPECT_EQ(second->NumGroups(), 0u);
  std::unique_ptr<QvConfBase> copy(first->CreateCopy());
  // Walk returns group pointers, so equal lists mean the copy hands out the very same groups and
  // not clones of them.
  EXPECT_EQ(QvFixture::Walk(copy->GetGroups()), QvFixture::Walk(first->GetGroups()));
}

// Each row sets one value through one input type and reads it back as every output type.
// Long doubles always pass through double, so results do not depend on their width.
TYPED_TEST(ConformerTest, ValuesConvertThroughDouble) {
  QvAtomBase* atom = this->mol.NewAtom(6u);
  QvConfBase* conf = this->mol.GetActive();
  // Doubles just above 1 are 2^-52 apart, so the added 2^-60 is lost on the way through double and
  // 1.0 is stored.
  const long double fine = 1.0L + std::ldexp(1.0L, -60);  // finer than a double
  conf->SetCoords(atom, fine, fine, fine);
  long double lx, ly, lz;
  conf->GetCoords(atom, lx, ly, lz);
  const double viaDouble = static_cast<double>(fine);
  const TypeParam stored = static_cast<TypeParam>(viaDouble);
  EXPECT_EQ(lx, static_cast<long double>(static_cast<double>(stored)));
  EXPECT_EQ(static_cast<double>(lx), 1.0);

  conf->SetCoords(atom, 0.1f, 0.1f, 0.1f);
  float fx, fy, fz;
  conf->GetCoords(atom, fx, fy, fz);
  EXPECT_EQ(fx, static_cast<float>(static_cast<TypeParam>(0.1f)));
  QvHalfFloat hx, hy, hz;
  conf->GetCoords(atom, hx, hy, hz);
  EXPECT_EQ(hx.GetBits(), QvHalfFloat(static_cast<float>(static_cast<TypeParam>(0.1f))).GetBits());

  long double array[3] = {fine, 2.0L, 3.0L};
  conf->SetCoords(array);
  double doubles[3] = {};
  conf->GetCoords(doubles);
  EXPECT_EQ(doubles[0], static_cast<double>(static_cast<TypeParam>(viaDouble)));
  EXPECT_EQ(doubles[2], 3.0);
}

TYPED_TEST(ConformerTest, TorsionWithAMissingAtomIsTheLargestFloat) {
  const auto atoms = AddChain(this->mol, 4);
  QvConfBase* conf = this->mol.GetActive();
  EXPECT_EQ(conf->GetTorsion(atoms[0], nullptr, atoms[2], atoms[3]),
            3.4028234663852886e38);
  // The 9.0 is a filler that GetTorsion must overwrite with the measured angle.
  QvChem::QvTorsionAngle torsion{atoms[0], atoms[1], atoms[2], atoms[3], 9.0};
  const double angle = conf->GetTorsion(torsion);
  EXPECT_EQ(torsion.angle, angle);
  EXPECT_NEAR(std::fabs(angle), M_PI, 1e-3);  // the zigzag chain is anti
}

}  // namespace
