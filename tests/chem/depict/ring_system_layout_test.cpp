// The ring-system template stage: the built-in table (order, coordinates), the key
// reductions and lookups, the orientation by weights, and what the stage leaves in the
// layout (angles, lengths, start atom, substituent references).

#include "chem/depict/ring_system_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chem/depict/layout_2d.h"
#include "chem/depict/ring_dictionary_services.h"
#include "chem/depict/ring_template_data.h"
#include "chem/model/mol_handles.h"
#include "chem/model/object_predicates.h"
#include "chem/model/subset_copy.h"
#include "chem/perception/rings.h"
#include "chem/smiles/canonical_rank.h"
#include "layout_test_util.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvGraphMol;
using QvLayoutTest::Atoms;
using QvLayoutTest::Bonds;
using QvLayoutTest::FromSmiles;

// The first ring system of smiles, copied as the stage copies it.
QvGraphMol RingSystem(QvGraphMol& mol) {
  // Ring perception and the map indices set below stay on mol after the return, so callers pass a
  // molecule they allow to be changed.
  QvChem::QvPerceiveRings(mol);
  const unsigned n = mol->GetMaxAtomIdx();
  std::vector<uint32_t> systems(n);
  QvChem::QvDetermineRingSystems(mol, systems.data());
  // The map index carries the atom's index in mol into the copy, so it has to be set before
  // copying. Later tests use it to get from a copied atom back to its original.
  for (QvAtomBase* atom : Atoms(mol)) atom->SetMapIdx(atom->GetIdx());
  QvGraphMol copy(1);
  // The vector holds one label per atom index, and the predicate picks the atoms labelled 1.
  // Substituents and further ring systems stay out of the copy.
  QvChem::QvSubsetMol(copy, mol, QvChem::QvPartPredT<QvAtomBase>(systems.data(), 1, n));
  return copy;
}

// Returns the key under which the system was found. After a miss the last key tried comes back
// behind "missing:", so it cannot equal an expected key by chance and a failure still shows what
// was looked up.
std::string KeyOf(const std::string& smiles, int* index = nullptr) {
  QvGraphMol mol = FromSmiles(smiles);
  QvGraphMol copy = RingSystem(mol);
  std::string key;
  const int found = QvChem::QvRingSystemTemplateIndex(copy, key);
  if (index) *index = found;
  return found >= 0 ? key : "missing:" + key;
}

TEST(RingTemplateTable, IsSortedByStrcmpAndEveryBondIsAboutOneLong) {
  ASSERT_GT(QvChem::kRingTemplateCount, 1000);
  // The binary search depends on this order. Because the comparison is strict, it rules out
  // duplicate keys too.
  for (int i = 1; i < QvChem::kRingTemplateCount; ++i)
    EXPECT_LT(std::strcmp(QvChem::kRingTemplates[i - 1].key, QvChem::kRingTemplates[i].key), 0)
        << QvChem::kRingTemplates[i].key;
  int weighted = 0;
  for (int i = 0; i < QvChem::kRingTemplateCount; ++i) {
    const QvChem::QvRingTemplateEntry& entry = QvChem::kRingTemplates[i];
    EXPECT_EQ(QvChem::QvFindRingTemplate(entry.key), i) << entry.key;
    // The key read back and put in canonical order names the atoms of the run.
    QvGraphMol mol = FromSmiles(entry.key);
    // The coordinate run stores no atom names, only an order. Without the canonical order the n-th
    // pair of the run would be read for the wrong atom.
    QvChem::QvCanonicalOrderAtoms(mol);
    const std::vector<QvAtomBase*> atoms = Atoms(mol);
    EXPECT_LE(static_cast<int32_t>(atoms.size()), QvChem::kRingTemplateMaxAtoms) << entry.key;
    // A run takes two floats per atom, so a six-ring at offset 100 would use 100 to 111. The check
    // is an ASSERT because the run is read further down.
    ASSERT_LE(entry.coords + 2 * static_cast<int32_t>(atoms.size()),
              QvChem::kRingTemplateCoordCount) << entry.key;
    // A negative offset means that the entry has no weights. Otherwise there is one weight per
    // atom, so this run is half as long as the coordinate run.
    if (entry.weights >= 0) {
      ++weighted;
      EXPECT_LE(entry.weights + static_cast<int32_t>(atoms.size()),
                QvChem::kRingTemplateWeightCount) << entry.key;
    }
    // Bonds name their atoms by index, while the run goes by canonical position; this table leads
    // from the first to the second.
    std::vector<unsigned> position(mol->GetMaxAtomIdx());
    for (unsigned k = 0; k < atoms.size(); ++k) position[atoms[k]->GetIdx()] = k;
    const float* run = QvChem::kRingTemplateCoords + entry.coords;
    for (const QvChem::QvBondBase* bond : Bonds(mol)) {
      const unsigned a = position[bond->GetBgn()->GetIdx()], b = position[bond->GetEnd()->GetIdx()];
      // The atom at position k has its x at 2k and its y at 2k + 1.
      const double length = std::hypot(run[2 * a] - run[2 * b], run[2 * a + 1] - run[2 * b + 1]);
      EXPECT_GE(length, 0.9) << entry.key << " bond " << a << "-" << b;
      EXPECT_LE(length, 1.1) << entry.key << " bond " << a << "-" << b;
    }
  }
  // The three listed rings, and bridged skeletons whose symmetry can put a substituted atom
  // inside a ring or outside.
  EXPECT_GT(weighted, 3);
  for (const char* key : {"C1CCCCC1", "C1CC1", "C1CCNCC1", "C1CC2CC(C1)C2"})
    EXPECT_GE(QvChem::kRingTemplates[QvChem::QvFindRingTemplate(key)].weights, 0) << key;
}

TEST(RingTemplateTable, FindsByBinarySearchOnly) {
  EXPECT_EQ(QvChem::QvFindRingTemplate(QvChem::kRingTemplates[0].key), 0);
  const int last = QvChem::kRingTemplateCount - 1;
  EXPECT_EQ(QvChem::QvFindRingTemplate(QvChem::kRingTemplates[last].key), last);
  EXPECT_EQ(QvChem::QvFindRingTemplate(""), -1);
  // This is "C1CCCCC1" without its last character: a prefix of a key must not count as a match.
  EXPECT_EQ(QvChem::QvFindRingTemplate("C1CCCCC"), -1);
  EXPECT_EQ(QvChem::QvFindRingTemplate("zzz"), -1);
}

TEST(RingSystemKeys, ReduceAndGeneraliseUntilFound) {
  const struct {
    const char* smiles;
    const char* key;
    const char* why;
  } cases[] = {
      {"c1ccccc1", "C1CCCCC1", "single bonds, all carbon"},
      {"Cc1ccncc1", "C1CCNCC1", "the six-ring with one nitrogen, substituent left out"},
      {"c1ccpcc1", "C1CCNCC1", "phosphorus counts as nitrogen"},
      {"c1ccsc1", "C1CCOC1", "sulfur counts as oxygen"},
      {"C1CC2CCC1C2", "C1CC2CCC1C2", "norbornane is drawn from its template"},
      {"O=C1CC2CCC1C2", "C1CC2CCC1C2", "a ketone is outside the system"},
      {"C1CC2CCC1N2", "C1CC2CCC1C2", "7-azanorbornane: nitrogen as carbon, no key of its own"},
      {"[nH]1cccc1", "C1CCNC1", "pyrrole"},
      {"c1ccc2ccccc2c1", "C1CCC2CCCCC2C1", "naphthalene"},
      {"CC12CCC3C(CCC4=CC(=O)CCC34C)C1CCC2O", "C1CCC2C(C1)CCC3C2CCC4C3CCC4", "steroid"},
  };
  // KeyOf runs the whole chain for each row: copy the ring system, reduce it, look it up. In the
  // second row the methyl group is lost in the copy and the aromatic bonds become single, which
  // leaves "C1CCNCC1".
  for (const auto& c : cases) EXPECT_EQ(KeyOf(c.smiles), c.key) << c.why;
}

TEST(RingSystemKeys, OtherElementsAreFoundOnlyAsAllCarbon) {
  // Silicon is outside the classes: element 26 first, carbon last.
  int index = -1;
  // The key has nine carbons for eight carbons and one silicon: the silicon is kept as a ring
  // member and only its element is given up.
  EXPECT_EQ(KeyOf("C1CC[Si]CCCCC1", &index), "C1CCCCCCCC1");
  EXPECT_GE(index, 0);
  QvGraphMol mol = FromSmiles("C1CC[Si]CCCCC1");
  QvGraphMol copy = RingSystem(mol);
  // From here the reductions are called one at a time on a fresh copy, so that the state between
  // them can be seen, which the lookup above does not show.
  QvChem::QvMakeSingleBonds(copy, true);
  EXPECT_TRUE(QvChem::QvGeneralizeRingAtoms(copy, true));
  EXPECT_EQ(Atoms(copy)[3]->GetAtomicNum(), 26u);
  EXPECT_EQ(Atoms(copy)[3]->GetImplicitHCount(), 0u);
  EXPECT_FALSE(QvChem::QvMakeNitrogenCarbon(copy) == false);
  QvChem::QvMakeAllCarbon(copy);
  EXPECT_EQ(Atoms(copy)[3]->GetAtomicNum(), 6u);
  // Two single ring bonds leave a carbon two free valences, so the hydrogen count has to be set
  // anew with the element; it was 0 while the atom stood as element 26.
  EXPECT_EQ(Atoms(copy)[3]->GetImplicitHCount(), 2u);
}

TEST(RingSystemKeys, MacrocycleCisTransIsTriedWithItsMarksFirst) {
  QvGraphMol mol = FromSmiles("C1CCCC/C=C/CCCCC1");
  QvGraphMol copy = RingSystem(mol);
  // The result is true when a double bond with cis/trans marks has been kept, as in this
  // twelve-ring, and false for the seven-ring at the end of the test.
  EXPECT_TRUE(QvChem::QvMakeSingleBonds(copy, true));
  unsigned doubles = 0;
  for (const QvChem::QvBondBase* bond : Bonds(copy)) doubles += bond->GetOrder() == 2;
  EXPECT_EQ(doubles, 1u);
  // Without a stereo key in the table the double bond is saturated for the plain key.
  std::string key;
  // The first copy has already been reduced by hand, so the lookup gets a molecule and a copy of
  // its own.
  QvGraphMol again = FromSmiles("C1CCCC/C=C/CCCCC1");
  QvGraphMol system = RingSystem(again);
  QvChem::QvRingSystemTemplateIndex(system, key);
  // A slash or an equals sign left in the key would mean that the marked form was the last one
  // tried.
  EXPECT_EQ(key.find('/'), std::string::npos) << key;
  EXPECT_EQ(key.find('='), std::string::npos) << key;
  // A small ring keeps no double bond.
  QvGraphMol small = FromSmiles("C1CC/C=C\\CC1");
  QvGraphMol smallSystem = RingSystem(small);
  EXPECT_FALSE(QvChem::QvMakeSingleBonds(smallSystem, true));
}

TEST(RingTemplateApply, MonosubstitutedCyclohexaneTakesTheHeaviestWeight) {
  const int index = QvChem::QvFindRingTemplate("C1CCCCC1");
  ASSERT_GE(index, 0);
  const float* run = QvChem::kRingTemplateCoords + QvChem::kRingTemplates[index].coords;
  for (const char* smiles : {"CC1CCCCC1", "C1CCCCC1C", "C1CCC(C)CC1", "C1C(Br)CCCC1"}) {
    QvGraphMol mol = FromSmiles(smiles);
    QvGraphMol copy = RingSystem(mol);
    // Indexed by the atom index in mol, which is the map index of the copied atoms. The copy has
    // lost its substituents, so the originals are needed to see which ring atom carries one.
    std::vector<QvAtomBase*> atoms(mol->GetMaxAtomIdx());
    for (QvAtomBase* atom : Atoms(mol)) atoms[atom->GetIdx()] = atom;
    std::string key;
    // All four SMILES must lead to the same entry, although the substituent is named at a
    // different place in each.
    ASSERT_EQ(QvChem::QvRingSystemTemplateIndex(copy, key), index);
    QvChem::QvApplyRingTemplate(copy, index, atoms);
    for (const QvAtomBase* atom : Atoms(copy)) {
      // Degree 3 in the original means two ring bonds and one substituent, which picks out the one
      // substituted atom. The copied atom itself has only its ring neighbours.
      if (atoms[atom->GetMapIdx()]->GetExplicitDegree() != 3) continue;
      float x, y, z;
      copy->GetCoords(atom, x, y, z);
      EXPECT_FLOAT_EQ(x, run[8]) << smiles;  // canonical position 4, weight 6
      EXPECT_FLOAT_EQ(y, run[9]) << smiles;
    }
  }
}

// The layout taken through the ring-system stage.
struct Staged {
  // The order matters: rings are perceived before the layout is built over mol, and the fragments
  // are labelled from the start atom before the ring-system stage runs. That stage may replace
  // start, ux and uy, and the tests read them afterwards.
  explicit Staged(const std::string& smiles) : mol(FromSmiles(smiles)) {
    QvChem::QvPerceiveRings(mol);
    layout = std::make_unique<QvChem::QvLayout>(mol);
    start = layout->Order().front();
    QvChem::QvSetLayoutBondProperties(*layout);
    QvChem::QvLabelLayoutFragments(*layout, start, QvChem::kNoLayoutVia, 1, 1);
    // Starting from true makes the check below show that the stage itself clears the flag.
    bool failed = true;
    QvChem::QvLayoutRingSystems(*layout, start, ux, uy, false, failed);
    EXPECT_FALSE(failed);
  }
  QvGraphMol mol;
  // Held by pointer because the layout can only be built after ring perception in the constructor
  // body. It is declared after mol, so it is destroyed before the molecule it was built on.
  std::unique_ptr<QvChem::QvLayout> layout;
  uint32_t start = 0;
  float ux = 1.0f, uy = 0.0f;
};

TEST(RingSystemLayout, WithoutRingsTheStartStays) {
  Staged staged("CCCC(=O)O");
  // Atom 0 and the direction (1, 0) are the values from before the stage, so without a ring
  // nothing is replaced.
  EXPECT_EQ(staged.start, 0u);
  EXPECT_EQ(staged.ux, 1.0f);
  EXPECT_EQ(staged.uy, 0.0f);
}

TEST(RingSystemLayout, StartsAtTheRingWithAHeteroatom) {
  // Benzene, a chain, then pyridine (atoms 9-14).
  Staged staged("c1ccccc1CCCc1ccncc1");
  EXPECT_GE(staged.start, 9u);
  EXPECT_LE(staged.start, 14u);
  // The stage hands on a direction as a unit vector.
  EXPECT_NEAR(std::hypot(staged.ux, staged.uy), 1.0, 1e-5);
  // Both rings are placed by the stage, not only the one it starts from; the chain atoms 6 to 8
  // are left for later.
  for (uint32_t atom = 0; atom < 15; ++atom)
    EXPECT_EQ(staged.layout->atoms[atom].placed, atom < 6 || atom > 8) << atom;
  // With pyridine written first the start moves to atoms 0 to 5, so the heteroatom decides and not
  // the place in the SMILES.
  Staged reversed("c1ccncc1CCCc1ccccc1");
  EXPECT_LE(reversed.start, 5u);
}

TEST(RingSystemLayout, BridgedSystemsKeepTheTemplateShape) {
  for (const char* smiles : {"C1CC2CCC1C2", "OC1CC2CCC1(C)C2", "C1C2CC3CC1CC(C2)C3",
                             "CC1(C)C2CCC1(C)C(=O)C2"}) {
    QvGraphMol mol = FromSmiles(smiles);
    // The flag concerns the lattice for macrocycles. It is false here, and the drawing must still
    // follow the ring-system template.
    ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false)) << smiles;
    // Template pairs of the system, looked up the same way, give the drawn distances.
    QvGraphMol copy = RingSystem(mol);
    std::vector<QvAtomBase*> atoms(mol->GetMaxAtomIdx());
    for (QvAtomBase* atom : Atoms(mol)) atoms[atom->GetIdx()] = atom;
    std::string key;
    const int index = QvChem::QvRingSystemTemplateIndex(copy, key);
    ASSERT_GE(index, 0) << smiles << " " << key;
    QvChem::QvApplyRingTemplate(copy, index, atoms);
    const std::vector<QvAtomBase*> ring = Atoms(copy);
    for (size_t i = 0; i < ring.size(); ++i) {
      // The drawing may be turned, shifted or mirrored against the template, so coordinates cannot
      // be compared directly. Distances survive all three, and taking every pair instead of only
      // the bonds fixes the shape.
      for (size_t j = i + 1; j < ring.size(); ++j) {
        float ax, ay, az, bx, by, bz, cx, cy, cz, dx, dy, dz;
        copy->GetCoords(ring[i], ax, ay, az);
        copy->GetCoords(ring[j], bx, by, bz);
        mol->GetCoords(atoms[ring[i]->GetMapIdx()], cx, cy, cz);
        mol->GetCoords(atoms[ring[j]->GetMapIdx()], dx, dy, dz);
        EXPECT_NEAR(std::hypot(ax - bx, ay - by), std::hypot(cx - dx, cy - dy), 1e-3)
            << smiles << " atoms " << ring[i]->GetMapIdx() << "," << ring[j]->GetMapIdx();
      }
    }
  }
}

TEST(RingSystemLayout, BondLengthsAreTheTemplateDistances) {
  Staged staged("C1CC2CCC1C2");
  // Norbornane has no substituents, so each bond lies in the ring system and gets its length from
  // the template. The bounds are those of the table test.
  for (uint32_t bond = 0; bond < staged.layout->BondIdxCount(); ++bond) {
    EXPECT_GE(staged.layout->bonds[bond].length, 0.9f);
    EXPECT_LE(staged.layout->bonds[bond].length, 1.1f);
  }
  for (uint32_t atom = 0; atom < 7; ++atom) {
    EXPECT_EQ(staged.layout->atoms[atom].placed, 1u);
    // For the same reason every neighbour slot of the seven atoms must have received an angle.
    for (unsigned slot = 0; slot < staged.layout->Degree(atom); ++slot)
      EXPECT_GE(staged.layout->Angle(atom, slot), 0.0f);
  }
}

TEST(RingSystemLayout, SteroidAngularMethylsPointAwayFromTheJunction) {
  // Testosterone's angular methyls sit on the junction atoms of four neighbours.
  Staged staged("CC12CCC3C(CCC4=CC(=O)CCC34C)C1CCC2O");
  unsigned referenced = 0;
  // The two junction atoms that carry a methyl group are the only ones with four neighbours here;
  // a reference of 0 or more means that one has been set.
  for (uint32_t atom = 0; atom < staged.layout->AtomIdxCount(); ++atom)
    if (staged.layout->Degree(atom) == 4 && staged.layout->atoms[atom].reference >= 0) ++referenced;
  EXPECT_EQ(referenced, 2u);
  // Staged stops after the ring-system stage, so the finished drawing needs a run of its own
  // through QvGenerate2DCoords.
  QvGraphMol mol = FromSmiles("CC12CCC3C(CCC4=CC(=O)CCC34C)C1CCC2O");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
  EXPECT_GT(QvLayoutTest::ClosestNonBonded(mol), 0.5);
}

// Two bonds without a shared atom that cross each other.
bool HasCrossingBonds(const QvChem::QvMolBase& mol) {
  const std::vector<QvLayoutTest::Point> at = QvLayoutTest::Positions(mol);
  // The sign tells on which side of the line from p to q the point r lies; zero means on the line.
  const auto side = [](const QvLayoutTest::Point& p, const QvLayoutTest::Point& q,
                       const QvLayoutTest::Point& r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  };
  const std::vector<QvChem::QvBondBase*> bonds = Bonds(mol);
  for (size_t i = 0; i < bonds.size(); ++i) {
    for (size_t j = i + 1; j < bonds.size(); ++j) {
      const unsigned a = bonds[i]->GetBgn()->GetIdx(), b = bonds[i]->GetEnd()->GetIdx();
      const unsigned c = bonds[j]->GetBgn()->GetIdx(), d = bonds[j]->GetEnd()->GetIdx();
      // Bonds with a common atom meet there, which is not a crossing.
      if (a == c || a == d || b == c || b == d) continue;
      // Two bonds cross when each has its ends on opposite sides of the other. For (0,0)-(2,2) and
      // (0,2)-(2,0) the values are 4 and -4, then -4 and 4, so both products are -16. With the
      // strict comparison, bonds that merely touch or lie on one line do not count.
      if (side(at[a], at[b], at[c]) * side(at[a], at[b], at[d]) < 0 &&
          side(at[c], at[d], at[a]) * side(at[c], at[d], at[b]) < 0)
        return true;
    }
  }
  return false;
}

TEST(RingSystemLayout, SubstituentsOfBridgeAtomsGoWhereTheSystemLeavesRoom) {
  // The widest gap between the ring bonds of a cage atom holds other cage atoms here; its
  // chlorine goes into the gap that is clear of them instead of across a ring bond.
  QvGraphMol mol = FromSmiles("ClC1=C(Cl)C2(Cl)C3(Cl)C(=C(Cl)C(Cl)(C3=O)C2(Cl)C1=O)Cl");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
  EXPECT_FALSE(HasCrossingBonds(mol));
  // Atoms can be crowded without any bonds crossing, so the distance is checked separately.
  EXPECT_GT(QvLayoutTest::ClosestNonBonded(mol), 0.5);
}

TEST(RingSystemLayout, SubstitutedBridgesAreDrawnOutside) {
  // Pinanes: of the two one-atom bridges of bicyclo[3.1.1]heptane, the drawing has one inside
  // the six-ring of the other; the weights put the gem-dimethyl bridge outside, where its
  // methyls cross no bond, whichever bridge the SMILES names first.
  for (const char* smiles : {"CC1(C)C2CCC(CCO)C1C2", "CC1(C)C2CC1CCC2CCO", "CC1(C)C2CCC(C)(O)C1C2"}) {
    QvGraphMol mol = FromSmiles(smiles);
    ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false)) << smiles;
    EXPECT_FALSE(HasCrossingBonds(mol)) << smiles;
  }
}

// A dictionary that draws every four-ring as a rhombus of side 1 (60 and 120 degrees),
// which neither the built-in templates nor the ring polygons would give.
bool RhombusLoaded() { return true; }
bool RhombusCoords(QvChem::QvMolBase& copy) {
  if (copy.NumAtoms() != 4 || copy.NumBonds() != 4) return false;
  // Consecutive corners are 1 apart, the last and the first included. The diagonals are sqrt(3)
  // and 1, a ratio that the test below looks for.
  static const double kCorners[4][2] = {{0, 0}, {1, 0}, {1.5, 0.8660254}, {0.5, 0.8660254}};
  const QvAtomBase* previous = nullptr;
  QvAtomBase* atom = Atoms(copy).front();
  // Walks round the ring along its bonds, since the atom order of the copy need not be the ring
  // order. Leaving out the previous atom keeps the walk from turning back; at the first atom
  // either neighbour will do, and the first one found is taken.
  for (const auto& corner : kCorners) {
    copy.SetCoords(atom, corner[0], corner[1], 0.0);
    QvAtomBase* next = nullptr;
    for (QvAtomBase* neighbour : Atoms(copy))
      if (neighbour != previous && neighbour != atom && !next && atom->GetBond(neighbour))
        next = neighbour;
    previous = atom;
    atom = next;
  }
  return true;
}

TEST(RingSystemLayout, LoadedDictionaryAnswersBeforeTheTemplates) {
  const auto diagonals = [](const char* smiles) {
    QvGraphMol mol = FromSmiles(smiles);
    EXPECT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
    const std::vector<QvLayoutTest::Point> p = QvLayoutTest::Positions(mol);
    const double a = QvLayoutTest::Distance(p[0], p[2]), b = QvLayoutTest::Distance(p[1], p[3]);
    // Dividing the longer diagonal by the shorter gives 1 for a square and about 1.732 for the
    // rhombus, whatever the scale or the rotation. Atoms 0 to 3 are the ring, atom 4 is the methyl
    // group.
    return std::max(a, b) / std::min(a, b);
  };
  EXPECT_NEAR(diagonals("C1CCC1C"), 1.0, 0.05);
  QvChem::QvInstallRingDictionaryServices(RhombusLoaded, RhombusCoords);
  // The services stay installed for later calls, so the result is only stored here and is checked
  // after they have been removed.
  const double drawn = diagonals("C1CCC1C");
  // Back to no dictionary, as the library runs without one loaded.
  QvChem::QvInstallRingDictionaryServices(nullptr, nullptr);
  EXPECT_NEAR(drawn, std::sqrt(3.0), 0.05);
  // The square has to come back, which shows that nothing of the dictionary's drawing is kept
  // after its removal.
  EXPECT_NEAR(diagonals("C1CCC1C"), 1.0, 0.05);
}

}  // namespace
