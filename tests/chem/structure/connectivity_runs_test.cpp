// The residue rules of connectivity on pairs whose two atoms lie apart in the atom order, so
// that other residues' atoms come between them: alone (the direct test of all pairs) and among
// a hundred far atoms (the column search).

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/structure/connectivity.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::AtomSpec;

// Whether the first and last atom of atoms bond.
bool FirstAndLastBond(const std::vector<AtomSpec>& atoms, bool altLocs) {
  QvChem::QvGraphMolecule mol;
  QvStructureTest::Build(mol, atoms);
  QvChem::QvDetermineConnectivity(mol, altLocs);
  const auto bonds = QvStructureTest::BondSet(mol);
  return bonds.count({0u, unsigned(atoms.size() - 1)}) != 0;
}

TEST(ConnectivityRunsTest, ResidueRulesHoldForAtomsApartInTheAtomOrder) {
  struct Case {
    AtomSpec first, last;
    bool altLocs;
    bool bonded;
    const char* why;
  };
  AtomSpec water{8, 0, 0, 0, "HOH", 5};
  AtomSpec waterAgain{6, 1.4, 0, 0, "HOH", 5};
  AtomSpec otherWater{6, 1.4, 0, 0, "HOH", 6};
  AtomSpec fragmentZero{6, 1.4, 0, 0, "HOH", 5, "A", 0};
  AtomSpec altA{6, 0, 0, 0, "ALA", 7, "A", 1, 0, 'A'};
  AtomSpec altB{6, 1.5, 0, 0, "ALA", 7, "A", 1, 0, 'B'};
  AtomSpec blank{6, 1.5, 0, 0, "ALA", 7};
  AtomSpec chainB{6, 1.5, 0, 0, "ALA", 7, "B"};
  AtomSpec nextModel{6, 1.5, 0, 0, "ALA", 7, "A", 1, 1};
  AtomSpec sg1{16, 0, 0, 0, "CYS", 1, "A", 1, 0, ' ', " SG "};
  AtomSpec sg2{16, 2.05, 0, 0, "CYS", 7, "B", 2, 0, ' ', " SG "};
  const Case cases[] = {
      {water, waterAgain, true, true, "one water residue, its atoms apart"},
      {water, otherWater, true, false, "two water residues"},
      {water, fragmentZero, true, false, "fragments differ before the residue test"},
      {altA, altB, true, false, "two alternate locations of one residue"},
      {altA, altB, false, true, "alternate locations ignored"},
      {altA, blank, true, true, "a location and a blank one"},
      {altA, chainB, true, true, "another chain's residue"},
      {altA, nextModel, true, false, "another model"},
      {sg1, sg2, true, true, "a disulfide across fragments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Between them an atom of another residue, which starts a residue run of its own.
    const AtomSpec between{6, -40, 0, 0, "UNL", 900};
    EXPECT_EQ(FirstAndLastBond({c.first, between, c.last}, c.altLocs), c.bonded);
    std::vector<AtomSpec> many{c.first};
    for (int k = 0; k < 110; ++k)
      many.push_back(AtomSpec{6, 20.0 + 10.0 * k, 5.0 * (k % 3), 0, "UNL", 1000 + k});
    many.push_back(c.last);
    EXPECT_EQ(FirstAndLastBond(many, c.altLocs), c.bonded);
  }
}

}  // namespace
