// Secondary structure on ideal backbones built from backbone torsions: helices and their
// handedness, a lone turn, a two-stranded hairpin, chain breaks, the perception bit, amide
// hydrogens implicit or held, and that the caller's molecule changes only in its residue
// records; and on copies of a real protein laid side by side, sheets whose strands are
// numbered over many passes.

#include "chem/perception/secondary_structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/geometry_builder.h"
#include "tests/chem/perception/structure_files.h"
#include "tests/support/temp_paths.h"

namespace {

using QvTest::Vec3;
namespace SS = QvChem::QvSecondaryStructure;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The point d with |cd| = length, angle b-c-d and torsion a-b-c-d in degrees.
Vec3 Place(const Vec3& a, const Vec3& b, const Vec3& c, double length, double angle,
           double torsion) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const Vec3 bc = (c - b).Unit();
  const Vec3 n = Cross(b - a, bc).Unit();
  const Vec3 m = Cross(n, bc);
  const double t = angle * kRad, p = torsion * kRad;
  return c + bc * (-length * std::cos(t)) + m * (length * std::sin(t) * std::cos(p)) +
         n * (length * std::sin(t) * std::sin(p));
}

struct Torsions {
  double phi, psi;
};

struct ResiduePoints {
  Vec3 n, ca, c, o;
  char chain;
};

// A backbone with ideal bond lengths and angles and the given torsions.
std::vector<ResiduePoints> Chain(const std::vector<Torsions>& torsions, char chain = 'A') {
  std::vector<ResiduePoints> out(torsions.size());
  out[0].n = {0, 0, 0};
  out[0].ca = {1.458, 0, 0};
  out[0].c = Place({0, -1, 0}, out[0].n, out[0].ca, 1.525, 111.2, 180);
  for (std::size_t i = 0; i + 1 < torsions.size(); ++i) {
    ResiduePoints& r = out[i];
    ResiduePoints& next = out[i + 1];
    next.n = Place(r.n, r.ca, r.c, 1.329, 116.2, torsions[i].psi);
    next.ca = Place(r.ca, r.c, next.n, 1.458, 121.7, 180);
    next.c = Place(r.c, next.n, next.ca, 1.525, 111.2, torsions[i + 1].phi);
    r.o = Place(next.n, r.ca, r.c, 1.231, 120.5, 180);
  }
  ResiduePoints& last = out.back();
  last.o = Place(last.n, last.ca, last.c, 1.231, 120.5, torsions.back().psi + 180);
  for (ResiduePoints& r : out) r.chain = chain;
  return out;
}

// An extended strand and its antiparallel partner: the strand turned half-way round the
// normal of the sheet and moved over by the spacing, towards the side its first carbonyl
// points to.
std::vector<ResiduePoints> AntiparallelPair(unsigned length, double spacing) {
  std::vector<ResiduePoints> first = Chain(std::vector<Torsions>(length, {-139.0, 135.0}), 'A');
  Vec3 centre;
  for (const ResiduePoints& r : first) centre = centre + r.ca * (1.0 / length);
  const Vec3 axis = (first.back().ca - first.front().ca).Unit();
  const auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  Vec3 side = first[0].o - first[0].c;
  side = (side - axis * dot(side, axis)).Unit();
  const Vec3 normal = Cross(axis, side);
  // Half a turn about the normal through the centre: p -> 2 (p.n) n - p, about the centre.
  const auto turn = [&](const Vec3& p) {
    const Vec3 q = p - centre;
    return centre + normal * (2 * dot(q, normal)) - q + side * spacing;
  };
  std::vector<ResiduePoints> pair = first;
  for (const ResiduePoints& r : first)
    pair.push_back({turn(r.n), turn(r.ca), turn(r.c), turn(r.o), 'B'});
  return pair;
}

// A glycine backbone (N, CA, C, O per residue, in that order) with residue records; residues
// of one chain are joined by peptide bonds.
class Backbone {
 public:
  explicit Backbone(const std::vector<ResiduePoints>& residues) {
    mol_.SetDimension(3);
    for (std::size_t i = 0; i < residues.size(); ++i) {
      const ResiduePoints& r = residues[i];
      QvChem::QvAtomBase* atoms[4];
      const Vec3 at[4] = {r.n, r.ca, r.c, r.o};
      const char* names[4] = {" N  ", " CA ", " C  ", " O  "};
      const unsigned elements[4] = {7, 6, 6, 8};
      for (int k = 0; k < 4; ++k) {
        atoms[k] = mol_.NewAtom(elements[k]);
        mol_.SetCoords(atoms[k], at[k].x, at[k].y, at[k].z);
        atoms[k]->SetName(names[k]);
        QvChem::QvResidue residue;
        residue.SetName("GLY");
        residue.SetResidueNumber(int(i) + 1);
        residue.SetChainID(std::string(1, r.chain));
        QvChem::QvAtomSetResidue(*atoms[k], residue);
      }
      mol_.NewBond(atoms[0], atoms[1], 1);
      mol_.NewBond(atoms[1], atoms[2], 1);
      mol_.NewBond(atoms[2], atoms[3], 2);
      if (i > 0 && residues[i - 1].chain == r.chain) mol_.NewBond(previousC_, atoms[0], 1);
      previousC_ = atoms[2];
      residueAtoms_.push_back({atoms[0], atoms[1], atoms[2], atoms[3]});
    }
    QvChem::QvAssignImplicitHydrogens(mol_);
  }
  Backbone(const std::vector<Torsions>& torsions) : Backbone(Chain(torsions)) {}
  QvChem::QvGraphMolecule& Mol() { return mol_; }
  std::size_t Count() const { return residueAtoms_.size(); }
  QvChem::QvAtomBase* Atom(std::size_t residue, int atom) const {
    return residueAtoms_[residue][atom];
  }
  int Value(std::size_t residue, int atom = 1) const {
    return QvChem::QvAtomGetResidue(*residueAtoms_[residue][atom]).GetSecondaryStructure();
  }
  unsigned Code(std::size_t residue) const {
    return QvChem::QvSecondaryStructureCode(Value(residue));
  }
  unsigned Id(std::size_t residue) const { return QvChem::QvSecondaryStructureId(Value(residue)); }
  unsigned Number(std::size_t residue) const {
    return QvChem::QvSecondaryStructureNumber(Value(residue));
  }
  std::string Codes() const {
    std::string text;
    for (std::size_t i = 0; i < Count(); ++i) text += std::to_string(Code(i)) + " ";
    return text;
  }

 private:
  QvChem::QvGraphMolecule mol_;
  QvChem::QvAtomBase* previousC_ = nullptr;
  std::vector<std::vector<QvChem::QvAtomBase*>> residueAtoms_;
};

constexpr Torsions kAlpha{-57.8, -47.0};
constexpr Torsions kLeftAlpha{57.8, 47.0};
constexpr Torsions kExtended{-139.0, 135.0};

// A helix and a two-strand antiparallel sheet: the tests that move, copy or add to a structure
// take one of each kind of result.
std::vector<std::vector<ResiduePoints>> HelixAndSheet() {
  return {Chain(std::vector<Torsions>(14, kAlpha)), AntiparallelPair(7, 4.8)};
}

TEST(SecondaryStructureTest, IdealAlphaHelix) {
  Backbone helix(std::vector<Torsions>(12, kAlpha));
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(helix.Mol()));
  SCOPED_TRACE(helix.Codes());
  EXPECT_EQ(helix.Code(0), 0u);
  EXPECT_EQ(helix.Code(11), 0u);
  for (std::size_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(helix.Code(i), SS::AlphaHelix) << i;
    EXPECT_EQ(helix.Id(i), 1u) << i;
    EXPECT_EQ(helix.Number(i), 0u) << i;
    for (int atom = 0; atom < 4; ++atom) EXPECT_EQ(helix.Value(i, atom), (1 << 8) | 10) << i;
  }
  EXPECT_TRUE(helix.Mol().HasPerceived(QvChem::QvPerceived::SecondaryStructure));
}

TEST(SecondaryStructureTest, LeftHandedHelixIsMarked) {
  Backbone helix(std::vector<Torsions>(12, kLeftAlpha));
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(helix.Mol()));
  SCOPED_TRACE(helix.Codes());
  for (std::size_t i = 1; i <= 10; ++i)
    EXPECT_EQ(helix.Code(i), SS::AlphaHelix + SS::LeftHanded) << i;
}

TEST(SecondaryStructureTest, ALoneTurnIsATurnNotAHelix) {
  // Five helical residues hold one bond, from residue 0 to residue 4.
  Backbone turn(std::vector<Torsions>(5, kAlpha));
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(turn.Mol()));
  SCOPED_TRACE(turn.Codes());
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(turn.Code(i), SS::Turn4) << i;
    EXPECT_EQ(turn.Id(i), 1u) << i;
  }
}

TEST(SecondaryStructureTest, AntiparallelStrandsFormOneSheet) {
  Backbone hairpin(AntiparallelPair(7, 4.8));
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(hairpin.Mol()));
  SCOPED_TRACE(hairpin.Codes());
  unsigned first = ~0u, second = ~0u;
  for (std::size_t i = 0; i < hairpin.Count(); ++i) {
    if ((hairpin.Code(i) & SS::Strand) == 0) continue;
    EXPECT_EQ(hairpin.Id(i), 1u) << i;
    (i < 7 ? first : second) = hairpin.Code(i);
    EXPECT_EQ(hairpin.Number(i), i < 7 ? 1u : 2u) << i;
  }
  EXPECT_EQ(first, unsigned(SS::Strand));
  EXPECT_EQ(second, unsigned(SS::Strand + SS::StrandFlipped));
}

TEST(SecondaryStructureTest, NothingFoundWritesNothing) {
  Backbone strand(std::vector<Torsions>(8, kExtended));
  EXPECT_FALSE(QvChem::QvPerceiveSecondaryStructure(strand.Mol(), true));
  EXPECT_FALSE(strand.Mol().HasPerceived(QvChem::QvPerceived::SecondaryStructure));

  QvChem::QvGraphMolecule noResidues;
  noResidues.NewAtom(6u);
  EXPECT_FALSE(QvChem::QvPerceiveSecondaryStructure(noResidues, true));
}

TEST(SecondaryStructureTest, TheBitCachesUnlessForced) {
  Backbone helix(std::vector<Torsions>(12, kAlpha));
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(helix.Mol()));
  const unsigned code = helix.Code(1);
  // Clear one residue's records; only a forced call writes them again.
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(helix.Mol().GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvChem::QvResidue residue = QvChem::QvAtomGetResidue(*atoms->Target());
    if (residue.GetResidueNumber() != 2) continue;
    residue.SetSecondaryStructure(0);
    QvChem::QvAtomSetResidue(*atoms->Target(), residue);
  }
  EXPECT_TRUE(QvChem::QvPerceiveSecondaryStructure(helix.Mol()));
  EXPECT_EQ(helix.Code(1), 0u);
  EXPECT_TRUE(QvChem::QvPerceiveSecondaryStructure(helix.Mol(), true));
  EXPECT_EQ(helix.Code(1), code);
}

TEST(SecondaryStructureTest, ChainBreaksEndHelicesAndTurns) {
  // One helical backbone whose second half is another chain: no helix or turn may hold
  // residues of both chains.
  std::vector<ResiduePoints> residues = Chain(std::vector<Torsions>(16, kAlpha));
  for (std::size_t i = 8; i < 16; ++i) residues[i].chain = 'B';
  Backbone split(residues);
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(split.Mol()));
  SCOPED_TRACE(split.Codes());
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 8; k < 16; ++k) {
      if (split.Code(i) != 0 && split.Code(k) == split.Code(i)) {
        EXPECT_NE(split.Id(i), split.Id(k)) << i << " " << k;
      }
    }
  }
  EXPECT_EQ(split.Code(7) & SS::Helix, 0u);
  EXPECT_EQ(split.Code(8) & SS::Helix, 0u);
}

TEST(SecondaryStructureTest, OnlyResidueRecordsChange) {
  Backbone helix(std::vector<Torsions>(12, kAlpha));
  QvChem::QvGraphMolecule& mol = helix.Mol();
  const unsigned atoms = mol.NumAtoms(), bonds = mol.NumBonds(), maxIdx = mol.GetMaxAtomIdx();
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(mol));
  EXPECT_EQ(mol.NumAtoms(), atoms);
  EXPECT_EQ(mol.NumBonds(), bonds);
  EXPECT_EQ(mol.GetMaxAtomIdx(), maxIdx);
  EXPECT_FALSE(QvChem::QvHasExplicitHydrogens(mol));
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> iter(mol.GetAtoms());
  for (; iter->IsValid(); iter->Next()) {
    EXPECT_FALSE(iter->Target()->HasData("__TEMPORARY_PTR_TAG__"));
    unsigned entries = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> data(iter->Target()->GetDataIter());
    for (; data && data->IsValid(); data->Next()) ++entries;
    EXPECT_LE(entries, 2u);  // the residue record, and the atom name where stored as data
  }
}

// A residue far larger than any amino acid (a side chain of a hundred carbons on one helix
// residue's C-alpha atom) gets the residue's value on every atom its bonds reach; an atom of
// another residue inside the chain stops the fill, so the atoms beyond it keep theirs.
TEST(SecondaryStructureTest, EveryBondedAtomOfALargeResidueGetsItsValue) {
  Backbone helix(std::vector<Torsions>(12, kAlpha));
  QvChem::QvGraphMolecule& mol = helix.Mol();
  constexpr std::size_t kResidue = 5;
  QvChem::QvAtomBase* ca = helix.Atom(kResidue, 1);
  const QvChem::QvResidue own = QvChem::QvAtomGetResidue(*ca);
  QvChem::QvResidue other = own;
  other.SetResidueNumber(99);
  constexpr unsigned kReached = 100, kForeign = 1, kBeyond = 5;
  std::vector<QvChem::QvAtomBase*> chain;
  QvChem::QvAtomBase* previous = ca;
  for (unsigned k = 0; k < kReached + kForeign + kBeyond; ++k) {
    QvChem::QvAtomBase* atom = mol.NewAtom(6);
    // Far from the backbone, 1.5 apart: no part in any hydrogen bond.
    mol.SetCoords(atom, 500.0 + 1.5 * k, 0.0, 0.0);
    atom->SetName(" CX ");
    QvChem::QvAtomSetResidue(*atom, k == kReached ? other : own);
    mol.NewBond(previous, atom, 1);
    previous = atom;
    chain.push_back(atom);
  }
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(mol));
  ASSERT_EQ(helix.Code(kResidue), SS::AlphaHelix);
  const int value = helix.Value(kResidue);
  for (unsigned k = 0; k < chain.size(); ++k)
    EXPECT_EQ(QvChem::QvAtomGetResidue(*chain[k]).GetSecondaryStructure(),
              k < kReached ? value : 0)
        << k;
}

// The same backbone moved and turned: hydrogen-bond partners fall into other cells of any
// spatial index (across cell faces, in one long column when the helix axis runs along z,
// at negative and large coordinates), and the result must not change.
TEST(SecondaryStructureTest, TheResultDoesNotDependOnWhereTheBackboneLies) {
  struct Placement {
    const char* why;
    Vec3 (*move)(const Vec3&);
  };
  const Placement placements[] = {
      {"half a cell over",
       [](const Vec3& p) {
         return p + Vec3{1.75, 1.75, 1.75};
       }},
      {"just short of a cell",
       [](const Vec3& p) {
         return p + Vec3{3.499, -3.499, 0.001};
       }},
      {"negative coordinates",
       [](const Vec3& p) {
         return p + Vec3{-1000.25, -35.5, -70.125};
       }},
      {"far away",
       [](const Vec3& p) {
         return p + Vec3{2.0e4, -3.0e4, 1.0e4};
       }},
      {"axes turned",
       [](const Vec3& p) {
         return Vec3{p.z, p.x, p.y};
       }},
      {"axes turned back",
       [](const Vec3& p) {
         return Vec3{p.y, p.z, p.x};
       }},
      {"turned about z",
       [](const Vec3& p) {
         const double c = std::cos(0.7), s = std::sin(0.7);
         return Vec3{c * p.x - s * p.y, s * p.x + c * p.y, p.z};
       }},
  };
  for (const std::vector<ResiduePoints>& points : HelixAndSheet()) {
    Backbone reference(points);
    ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(reference.Mol()));
    for (const Placement& placement : placements) {
      SCOPED_TRACE(placement.why);
      std::vector<ResiduePoints> moved = points;
      for (ResiduePoints& r : moved)
        for (Vec3* p : {&r.n, &r.ca, &r.c, &r.o}) *p = placement.move(*p);
      Backbone backbone(moved);
      ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(backbone.Mol()));
      for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(backbone.Value(i), reference.Value(i)) << i;
    }
  }
}

// Records that hold values from an earlier perception: a residue that has lost its code is
// reset, as a fresh copy of the moved backbone gets it.
TEST(SecondaryStructureTest, AForcedPerceptionResetsResiduesThatLostTheirCode) {
  std::vector<Torsions> mixed(14, kAlpha);
  for (std::size_t i = 7; i < mixed.size(); ++i) mixed[i] = kExtended;
  Backbone fresh(mixed);
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(fresh.Mol()));
  Backbone moved(std::vector<Torsions>(14, kAlpha));
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(moved.Mol()));
  std::vector<int> before;
  for (std::size_t i = 0; i < moved.Count(); ++i) before.push_back(moved.Value(i));
  const std::vector<ResiduePoints> points = Chain(mixed);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3 at[4] = {points[i].n, points[i].ca, points[i].c, points[i].o};
    for (int k = 0; k < 4; ++k) moved.Mol().SetCoords(moved.Atom(i, k), at[k].x, at[k].y, at[k].z);
  }
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(moved.Mol(), true));
  unsigned reset = 0;
  for (std::size_t i = 0; i < moved.Count(); ++i) {
    EXPECT_EQ(moved.Value(i), fresh.Value(i)) << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(moved.Value(i, k), moved.Value(i)) << i << " " << k;
    reset += before[i] != 0 && fresh.Value(i) == 0 ? 1 : 0;
  }
  EXPECT_GT(reset, 0u);
}

// A structure and a copy of itself in other chains, near by or far off (which leaves most of
// the box around the two empty): the first keeps the values it has alone, the copy its codes.
TEST(SecondaryStructureTest, ACopyNearByOrFarOffLeavesTheResultAlone) {
  struct Offset {
    const char* why;
    Vec3 by;
  };
  const Offset offsets[] = {
      {"beside it", {30.0, 0.0, 0.0}},
      {"far off along x", {1.0e4, 0.0, 0.0}},
      {"far off along x and y", {-2500.0, 3000.0, 10.0}},
  };
  for (const std::vector<ResiduePoints>& points : HelixAndSheet()) {
    Backbone reference(points);
    ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(reference.Mol()));
    for (const Offset& offset : offsets) {
      SCOPED_TRACE(offset.why);
      std::vector<ResiduePoints> both = points;
      for (ResiduePoints r : points) {
        for (Vec3* p : {&r.n, &r.ca, &r.c, &r.o}) *p = *p + offset.by;
        r.chain = char(r.chain + 2);
        both.push_back(r);
      }
      Backbone pair(both);
      ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(pair.Mol()));
      for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(pair.Value(i), reference.Value(i)) << i;
        EXPECT_EQ(pair.Code(points.size() + i), reference.Code(i)) << i;
      }
    }
  }
}

// Amide hydrogens the molecule does not hold are taken where placing them would put them: the
// same backbones with their hydrogens added and placed give the same result.
TEST(SecondaryStructureTest, ImplicitAmideHydrogensActAsPlacedOnes) {
  const std::vector<ResiduePoints> structures[] = {
      Chain(std::vector<Torsions>(14, kAlpha)),
      Chain(std::vector<Torsions>(12, kLeftAlpha)),
      AntiparallelPair(7, 4.8),
  };
  for (const std::vector<ResiduePoints>& points : structures) {
    Backbone implicitHs(points), explicitHs(points);
    ASSERT_TRUE(QvChem::QvAddExplicitHydrogens(explicitHs.Mol(), true, true));
    ASSERT_TRUE(QvChem::QvHasExplicitHydrogens(explicitHs.Mol()));
    ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(implicitHs.Mol()));
    ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(explicitHs.Mol()));
    SCOPED_TRACE(implicitHs.Codes());
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_EQ(explicitHs.Value(i), implicitHs.Value(i)) << i;
  }
}

// Amide hydrogens held at their nitrogens' own points are moved off them only when placement
// runs, which it does when some atom has implicit hydrogens to add: left on the nitrogens
// they make no hydrogen bond, moved off they act as placed ones.
TEST(SecondaryStructureTest, HydrogensHeldOnTheNitrogensMoveOnlyWhenHydrogensArePlaced) {
  struct Case {
    const char* why;
    bool waterToPlace;  // a water far away whose oxygen has two implicit hydrogens
  };
  const Case cases[] = {
      {"nothing to place", false},
      {"a water to place", true},
  };
  for (const std::vector<ResiduePoints>& points : HelixAndSheet()) {
    Backbone reference(points);
    ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(reference.Mol()));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + " " + reference.Codes());
      Backbone backbone(points);
      QvChem::QvGraphMolecule& mol = backbone.Mol();
      std::vector<QvChem::QvAtomBase*> atoms;
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> iter(mol.GetAtoms());
      for (; iter->IsValid(); iter->Next()) atoms.push_back(iter->Target());
      for (QvChem::QvAtomBase* atom : atoms) {
        if (atom->GetAtomicNum() == 7) {
          float x, y, z;
          mol.GetCoords(atom, x, y, z);
          for (unsigned h = 0; h < atom->GetImplicitHCount(); ++h) {
            QvChem::QvAtomBase* hydrogen = mol.NewAtom(1);
            mol.SetCoords(hydrogen, x, y, z);
            mol.NewBond(atom, hydrogen, 1);
          }
        }
        atom->SetImplicitHCount(0);
      }
      if (c.waterToPlace) {
        QvChem::QvAtomBase* water = mol.NewAtom(8);
        mol.SetCoords(water, 500.0, 500.0, 500.0);
        water->SetImplicitHCount(2);
      }
      const bool found = QvChem::QvPerceiveSecondaryStructure(mol);
      EXPECT_EQ(found, c.waterToPlace);
      for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(backbone.Value(i), c.waterToPlace ? reference.Value(i) : 0) << i;
    }
  }
}

// Every atom's secondary-structure value, in atom order.
std::vector<int> AtomValues(const QvChem::QvMolBase& mol) {
  std::vector<int> values;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> iter(mol.GetAtoms());
  for (; iter->IsValid(); iter->Next())
    values.push_back(QvChem::QvAtomGetResidue(*iter->Target()).GetSecondaryStructure());
  return values;
}

// Records stored through the generic typed path (every atom's, or every other atom's next to
// records of the atoms' own kind) and the records of a copied molecule are read and written
// as the atoms' own records are.
TEST(SecondaryStructureTest, RecordsStoredThroughTheGenericPathGiveTheSameResult) {
  enum class Store { AllGeneric, AlternateGeneric, Copy };
  const std::vector<std::vector<ResiduePoints>> shapes = {Chain(std::vector<Torsions>(12, kAlpha)),
                                                          AntiparallelPair(7, 4.8)};
  for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
    Backbone reference(shapes[shape]);
    ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(reference.Mol()));
    const std::vector<int> expected = AtomValues(reference.Mol());
    for (Store store : {Store::AllGeneric, Store::AlternateGeneric, Store::Copy}) {
      SCOPED_TRACE(std::to_string(shape) + " " + std::to_string(int(store)));
      Backbone backbone(shapes[shape]);
      std::unique_ptr<QvChem::QvGraphMolecule> copy;
      QvChem::QvGraphMolecule* mol = &backbone.Mol();
      if (store == Store::Copy) {
        copy = std::make_unique<QvChem::QvGraphMolecule>(backbone.Mol());
        mol = copy.get();
      } else {
        unsigned k = 0;
        std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> iter(mol->GetAtoms());
        for (; iter->IsValid(); iter->Next(), ++k) {
          if (store == Store::AlternateGeneric && k % 2 == 1) continue;
          QvChem::QvAtomBase& atom = *iter->Target();
          const QvChem::QvResidue record = QvChem::QvAtomGetResidue(atom);
          atom.DeleteData(QvSystem::QvFixedTag::Residue);
          ASSERT_TRUE(atom.SetData<QvChem::QvResidue>(QvSystem::QvFixedTag::Residue, record));
          ASSERT_EQ(QvChem::QvAtomFindResidue(atom), nullptr);
        }
      }
      ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(*mol));
      EXPECT_EQ(AtomValues(*mol), expected);
    }
  }
}

// How the atoms hold their names and records changes nothing: names in string entries
// rather than short ones, names longer than the four characters their codes come from, and
// stores whose name and record come after another entry, in the other order. The names of
// every third residue are also cut to their letters ("CA"), which name no backbone atom.
TEST(SecondaryStructureTest, HowAtomsHoldTheirNamesAndRecordsLeavesTheResultAlone) {
  enum class Hold { ShortName, NameAsString, LongName, OtherEntryFirst };
  const unsigned markTag = QvSystem::QvGetTag("secondary structure test mark");
  const auto build = [markTag](const std::vector<ResiduePoints>& shape, bool cut, Hold hold) {
    auto backbone = std::make_unique<Backbone>(shape);
    for (std::size_t i = 0; i < backbone->Count(); ++i)
      for (int k = 0; k < 4; ++k) {
        QvChem::QvAtomBase& atom = *backbone->Atom(i, k);
        std::string name = atom.GetName();
        if (cut && i % 3 == 1) name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        atom.DeleteData(QvSystem::QvFixedTag::AtomName);
        if (hold == Hold::NameAsString) {
          atom.SetData<std::string>(QvSystem::QvFixedTag::AtomName, name);
        } else if (hold == Hold::LongName) {
          atom.SetName(name + "    ");
        } else if (hold == Hold::OtherEntryFirst) {
          const QvChem::QvResidue record = QvChem::QvAtomGetResidue(atom);
          atom.DeleteData(QvSystem::QvFixedTag::Residue);
          atom.SetData<int>(markTag, 1);
          QvChem::QvAtomSetResidue(atom, record);
          atom.SetName(name);
        } else {
          atom.SetName(name);
        }
      }
    return backbone;
  };
  for (const std::vector<ResiduePoints>& shape : HelixAndSheet())
    for (bool cut : {false, true}) {
      const std::unique_ptr<Backbone> reference = build(shape, cut, Hold::ShortName);
      const bool found = QvChem::QvPerceiveSecondaryStructure(reference->Mol());
      ASSERT_TRUE(found || cut);
      const std::vector<int> expected = AtomValues(reference->Mol());
      for (Hold hold : {Hold::NameAsString, Hold::LongName, Hold::OtherEntryFirst}) {
        // A long name's first four characters are those of a cut name and its padding.
        if (cut && hold == Hold::LongName) continue;
        SCOPED_TRACE(std::to_string(cut) + " " + std::to_string(int(hold)));
        const std::unique_ptr<Backbone> backbone = build(shape, cut, hold);
        EXPECT_EQ(QvChem::QvPerceiveSecondaryStructure(backbone->Mol()), found);
        EXPECT_EQ(AtomValues(backbone->Mol()), expected);
      }
    }
}

// Eight copies of rdkit-data's 6c83, each another chain 4.8 further along x: strands of
// neighbouring copies pair up, so sheets run across the copies, many sheets are walked and
// their strands are numbered in later passes than the one that began them. The digest of
// every atom's value is that of a walk over every strand residue in every pass.
TEST(SecondaryStructureTest, SheetsAcrossSideBySideCopiesKeepTheirNumbers) {
  namespace fs = std::filesystem;
  const std::string source = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb";
  if (!fs::exists(source)) GTEST_SKIP() << "rdkit-data is not installed";
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::vector<std::string> atoms;
  std::ifstream in(source);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 && line.size() >= 54) atoms.push_back(line);
  const QvTest::TempFile copies("copies.pdb");
  {
    std::ofstream out(copies.Path());
    for (int copy = 0; copy < 8; ++copy)
      for (const std::string& line : atoms) {
        char x[16];
        std::snprintf(x, sizeof x, "%8.3f", std::atof(line.substr(30, 8).c_str()) + 4.8 * copy);
        out << line.substr(0, 21) << char('A' + copy) << line.substr(22, 8) << x << line.substr(38)
            << '\n';
      }
  }
  QvChem::QvGraphMolecule mol;
  const bool read = QvTest::ReadPdbFile(copies.Path(), mol, false);
  ASSERT_TRUE(read);
  QvChem::QvPerceiveRings(mol);
  QvChem::QvPerceiveBondOrders(mol);
  QvChem::QvAssignImplicitHydrogens(mol);
  ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(mol, true));
  uint64_t digest = 14695981039346656037ull;  // FNV-1a over the values in atom order
  unsigned largestNumber = 0;
  for (int value : AtomValues(mol)) {
    digest = (digest ^ static_cast<uint32_t>(value)) * 1099511628211ull;
    largestNumber = std::max(largestNumber, QvChem::QvSecondaryStructureNumber(value));
  }
  EXPECT_GT(largestNumber, 20u);
  EXPECT_EQ(digest, 0x4661b0e476e473f7ull) << std::hex << digest;
}

}  // namespace
