// MDL stereo: tetrahedral stereo from wedge and hash marks (three- and four-neighbour rules,
// the acute-bisector and straight-angle tests), from parities and back, the chiral flag from
// stereo groups, the stereo-group basis, and search preparation reading marks.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_stereo_groups.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "format_test_util.h"
#include "foundation/tag_registry.h"
#include "molfile_builder.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

constexpr double kDegree = 3.14159265358979323846 / 180;

struct Spoke {
  double angle;     // degrees, counter-clockwise from the x axis
  unsigned mark;    // 0, 1 hash or 2 wedge, from the centre
  bool fromNeighbour = false;  // the bond begins at the neighbour
};

// A carbon at the origin with one neighbour (F, Cl, Br, I in turn) per spoke.
QvAtomBase* Star(QvGraphMolecule& mol, const std::vector<Spoke>& spokes) {
  QvAtomBase* centre = mol.NewAtom(6u);
  mol.SetCoords(centre, 0.0, 0.0, 0.0);
  const unsigned elements[] = {9, 17, 35, 53};
  for (size_t i = 0; i < spokes.size(); ++i) {
    QvAtomBase* nbr = mol.NewAtom(elements[i]);
    mol.SetCoords(nbr, std::cos(spokes[i].angle * kDegree), std::sin(spokes[i].angle * kDegree), 0.0);
    QvBondBase* bond = spokes[i].fromNeighbour ? mol.NewBond(nbr, centre, 1) : mol.NewBond(centre, nbr, 1);
    if (spokes[i].mark) bond->SetData<unsigned>(QvSystem::QvFixedTag::BondStereo, spokes[i].mark);
  }
  mol.SetDimension(2);
  return centre;
}

unsigned ClockwiseStereo(const QvMolBase& mol, const QvAtomBase& centre) {
  std::vector<QvAtomBase*> nbrs = QvFormatTest::Atoms(mol);
  nbrs.erase(nbrs.begin());
  QvMDLOrderNeighboursClockwise(mol, centre, nbrs);
  return centre.GetStereo(nbrs, 57);
}

TEST(MdlStereoTest, MarksGiveTetrahedralStereo) {
  struct Case {
    const char* why;
    std::vector<Spoke> spokes;
    unsigned value;
    const char* message;  // null: none
  };
  const Case cases[] = {
      {"one wedge", {{90, 2}, {210, 0}, {330, 0}}, 2, nullptr},
      {"one hash", {{90, 1}, {210, 0}, {330, 0}}, 3, nullptr},
      {"wedge inside the angle of the other two", {{0, 0}, {100, 0}, {50, 2}}, 3, nullptr},
      {"hash and wedge", {{90, 1}, {210, 2}, {330, 0}}, 0, "Invalid stereochemistry specified for atom number 1"},
      {"wedge owned by the neighbour", {{90, 2, true}, {210, 0}, {330, 0}}, 0, nullptr},
      {"tuple 0010 in a cross", {{90, 0}, {0, 0}, {270, 1}, {180, 0}}, 3, nullptr},
      {"tuple 0010 spanning more than 181 degrees", {{90, 0}, {30, 0}, {270, 1}, {150, 0}}, 3,
       "Stereochemistry corrected on atom number 1"},
      {"tuple 0101", {{90, 0}, {0, 1}, {270, 0}, {180, 1}}, 2, nullptr},
      {"tuple 1100", {{90, 1}, {0, 1}, {270, 0}, {180, 0}}, 0, "Invalid stereochemistry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol;
    QvAtomBase* centre = Star(mol, c.spokes);
    const std::string message = Warnings([&] { EXPECT_TRUE(QvMDLStereoFromBondStereo(mol, false)); });
    EXPECT_EQ(ClockwiseStereo(mol, *centre), c.value);
    if (c.message) {
      EXPECT_TRUE(Contains(message, c.message)) << message;
    } else {
      EXPECT_EQ(message, "");
    }
    EXPECT_TRUE(mol.HasPerceived(QvPerceived::AtomStereo));
  }
}

TEST(MdlStereoTest, ReexamineDropsStereoOfTwoBondCentresAndKeepsGoodCentres) {
  QvGraphMolecule mol;
  QvAtomBase* centre = Star(mol, {{90, 2}, {210, 0}});
  centre->SetStereo({}, 57, 0);
  QvMDLStereoFromBondStereo(mol, true);
  EXPECT_FALSE(centre->HasStereoSpecified(57));

  // Without reexamining, a centre that has stereo already is left alone.
  QvGraphMolecule other;
  QvAtomBase* set = Star(other, {{90, 2}, {210, 0}, {330, 0}});
  std::vector<QvAtomBase*> nbrs = QvFormatTest::Atoms(other);
  nbrs.erase(nbrs.begin());
  QvMDLOrderNeighboursClockwise(other, *set, nbrs);
  set->SetStereo(nbrs, 57, 3);
  QvMDLStereoFromBondStereo(other, false);
  EXPECT_EQ(set->GetStereo(nbrs, 57), 3u);
  QvMDLStereoFromBondStereo(other, true);
  EXPECT_EQ(set->GetStereo(nbrs, 57), 2u);
}

TEST(MdlStereoTest, ParitiesBothWays) {
  // Parity 1 on an atom whose neighbours are 7, 2 and a hydrogen 3: the list (2, 7, 3).
  QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  for (unsigned element : {6, 8, 6, 1, 8, 8, 8, 7}) atoms.push_back(mol.NewAtom(element));
  mol.NewBond(atoms[0], atoms[7], 1);
  mol.NewBond(atoms[0], atoms[2], 1);
  mol.NewBond(atoms[0], atoms[3], 1);
  EXPECT_TRUE(QvSetMDLAtomParity(atoms[0], 1));
  EXPECT_TRUE(QvHasMDLParity(mol));
  EXPECT_FALSE(QvSetMDLAtomParity(nullptr, 1));
  QvMDLStereoFromAtomParity(mol);
  EXPECT_EQ(atoms[0]->GetStereo({atoms[2], atoms[7], atoms[3]}, 57), 2u);

  // Writing: a specified centre gets 1 or 2, other atoms 0, and the chiral flag is set.
  QvGraphMolecule chiral;
  ASSERT_TRUE(QvParseSmiles(chiral, "F[C@H](Cl)Br"));
  EXPECT_TRUE(QvNeedsMDLAtomParity(chiral));
  QvMDLAtomParityFromStereo(chiral);
  const std::vector<QvAtomBase*> c = QvFormatTest::Atoms(chiral);
  EXPECT_EQ(QvGetMDLAtomParity(*c[0]), 0u);
  const unsigned parity = QvGetMDLAtomParity(*c[1]);
  EXPECT_TRUE(parity == 1 || parity == 2);
  EXPECT_TRUE(chiral.GetData<bool>(QvMDLParityTag()));
  EXPECT_FALSE(QvNeedsMDLAtomParity(chiral));  // stored parities are kept
  // Reading the parity back gives the stereo it came from.
  QvGraphMolecule copy;
  ASSERT_TRUE(QvParseSmiles(copy, "F[C@H](Cl)Br"));
  const std::vector<QvAtomBase*> k = QvFormatTest::Atoms(copy);
  std::vector<QvAtomBase*> order = {k[0], k[2], k[3]};
  const unsigned before = k[1]->GetStereo(order, 57);
  k[1]->SetStereo({}, 57, 0);
  k[1]->SetData<unsigned>(QvMDLAtomParityTag(), parity);
  QvMDLStereoFromAtomParity(copy);
  EXPECT_EQ(k[1]->GetStereo(order, 57), before);

  // A stored false flag stays; an unspecified stereocentre gets parity 3.
  QvGraphMolecule plain;
  ASSERT_TRUE(QvParseSmiles(plain, "FC(Cl)Br"));
  QvSetMDLParity(plain, false);
  QvMDLAtomParityFromStereo(plain);
  EXPECT_EQ(QvGetMDLAtomParity(*QvFormatTest::Atoms(plain)[1]), 3u);
  EXPECT_FALSE(plain.GetData<bool>(QvMDLParityTag()));
  QvClearMDLParityData(plain);
  EXPECT_FALSE(QvHasMDLParity(plain));
  EXPECT_EQ(QvGetMDLAtomParity(*QvFormatTest::Atoms(plain)[1]), 0u);
}

TEST(MdlStereoTest, ChiralFlagFromGroups) {
  struct Case {
    std::vector<unsigned> groups;
    int stored;  // -1: no stored flag
    bool flag;
  };
  const Case cases[] = {
      {{}, -1, false}, {{3}, -1, false}, {{1}, -1, true}, {{3, 2}, -1, true},
      {{3, 3}, -1, true}, {{1}, 0, false}, {{}, 1, true},
  };
  for (const Case& c : cases) {
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, "F[C@H](Cl)[C@@H](Cl)F"));
    const std::vector<QvAtomBase*> atoms = QvFormatTest::Atoms(mol);
    for (size_t g = 0; g < c.groups.size(); ++g) mol.NewGroup(c.groups[g], std::vector<QvAtomBase*>{atoms[1 + 2 * g]});
    if (c.stored >= 0) QvSetMDLParity(mol, c.stored == 1);
    EXPECT_EQ(QvGetMDLParity(mol), c.flag);
  }
}

TEST(MdlStereoTest, StereoGroupBasisAndCreation) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "F[C@H](Cl)[C@@H](Cl)[C@H](F)Cl"));
  // The parser makes the bracket hydrogens atoms: the centres are atoms 1, 4 and 7.
  const std::vector<QvAtomBase*> atoms = QvFormatTest::Atoms(mol);
  mol.NewGroup(2, std::vector<QvAtomBase*>{atoms[1]});
  mol.NewGroup(3, std::vector<QvAtomBase*>{atoms[1]});
  std::vector<QvAtomBase*> grouped, remaining;
  const std::string message = Warnings([&] {
    EXPECT_TRUE(QvGetMDLStereoGroupBasis(mol, grouped, remaining, false));
  });
  EXPECT_TRUE(Contains(message, "Overlapping stereo collection basis found"));
  EXPECT_EQ(grouped.size(), 1u);
  ASSERT_EQ(remaining.size(), 2u);
  EXPECT_EQ(remaining[0], atoms[4]);
  // Parity mode takes only atoms with parities 1 and 2.
  // The overlap stays and is reported again by every call below.
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  atoms[4]->SetData<unsigned>(QvMDLAtomParityTag(), 3);
  atoms[7]->SetData<unsigned>(QvMDLAtomParityTag(), 2);
  QvGetMDLStereoGroupBasis(mol, grouped, remaining, true);
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0], atoms[7]);

  QvSetMDLParity(mol, true);
  EXPECT_TRUE(QvCreateMDLStereoGroup(mol, false));
  EXPECT_EQ(mol.NumGroups(), 3u);
  EXPECT_FALSE(QvCreateMDLStereoGroup(mol, false));  // nothing left outside the groups
}

TEST(MdlStereoTest, SearchPreparationReadsWedges) {
  // A wedge from C to F; the centre's stereo is cleared so that only the marks can give it.
  const std::string molfile = QvFormatTest::Molfile(
      "wedged", {{0, 0, 0, "C"}, {0, 1, 0, "F"}, {0.87, -0.5, 0, "Cl"}, {-0.87, -0.5, 0, "Br"}},
      {{1, 2, 1, 1}, {1, 3}, {1, 4}});
  QvMol read;
  ASSERT_TRUE(QvReadMolFromString(read.Get(), QvFormat::MDL, 0x4000, false, molfile));
  QvGraphMolecule target(read.Get());
  QvAtomBase* centre = QvFormatTest::Atoms(target)[0];
  ASSERT_TRUE(centre->HasStereoSpecified(57));
  const QvSubSearch clockwise("F[C@@H](Cl)Br"), anticlockwise("F[C@H](Cl)Br");
  const bool expectClockwise = clockwise.SingleMatch(target);
  EXPECT_NE(expectClockwise, anticlockwise.SingleMatch(target));

  centre->SetStereo({}, 57, 0);
  target.SetPerceived(QvPerceived::AtomStereo, false);
  QvPrepareSearch(target, clockwise);
  EXPECT_TRUE(centre->HasStereoSpecified(57));
  EXPECT_EQ(clockwise.SingleMatch(target), expectClockwise);
}

}  // namespace
