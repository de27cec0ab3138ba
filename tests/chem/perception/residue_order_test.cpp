#include "chem/perception/residue_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/model/residue.h"
#include "tests/chem/perception/residue_fixtures.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvResidue;
using Strings = std::vector<std::string>;

void Shuffle(QvChem::QvMolBase& mol, unsigned seed) {
  std::vector<QvAtomBase*> atoms = QvTest::AtomList(mol);
  std::mt19937 random(seed);
  std::shuffle(atoms.begin(), atoms.end(), random);
  mol.OrderAtoms(atoms);
}

// Atoms with a record given by name, number, chain and atom name; other fields default.
struct Records {
  QvChem::QvGraphMolecule mol;
  QvAtomBase* Add(unsigned atomicNum, const char* residue, int number, const char* chain,
                  const char* name) {
    QvAtomBase* atom = mol.NewAtom(atomicNum);
    atom->SetName(name);
    QvResidue record;
    record.SetName(residue);
    record.SetResidueNumber(number);
    record.SetChainID(chain);
    QvChem::QvAtomSetResidue(*atom, record);
    return atom;
  }
  Strings Rows() { return QvTest::Rows(mol, false); }
};

TEST(ResidueOrder, ShuffledPeptideComesBackResidueByResidue) {
  auto mol = QvTest::FromSmiles("NC(C)C(=O)NCC(=O)O");
  QvChem::QvAddExplicitHydrogens(*mol, false, false);
  QvChem::QvPerceiveResidues(*mol, 0);
  const Strings perceived = QvTest::Rows(*mol, false);
  EXPECT_EQ(Strings(perceived.begin(), perceived.begin() + 11),
            (Strings{"ALA 1 A| N  ", "ALA 1 A| CA ", "ALA 1 A| C  ", "ALA 1 A| O  ",
                     "ALA 1 A| CB ", "ALA 1 A| H1 ", "ALA 1 A| H2 ", "ALA 1 A| HA ",
                     "ALA 1 A| HB1", "ALA 1 A| HB2", "ALA 1 A| HB3"}));
  for (unsigned seed = 1; seed <= 5; ++seed) {
    Shuffle(*mol, seed);
    QvChem::QvOrderAtomsByResidue(*mol, false);
    EXPECT_EQ(QvTest::Rows(*mol, false), perceived) << seed;
  }
}

TEST(ResidueOrder, InsideAResidue) {
  Records r;
  r.Add(8, "ALA", 1, "A", " OXT");
  QvResidue het = QvChem::QvAtomGetResidue(*r.Add(6, "ALA", 1, "A", " CB "));
  r.Add(6, "ALA", 1, "A", " CA ");
  QvAtomBase* hetero = r.Add(6, "ALA", 1, "A", " N  ");
  het.SetHetAtom(true);
  QvChem::QvAtomSetResidue(*hetero, het);  // a HETATM goes after the ATOM records
  r.Add(6, "ALA", 1, "A", "XYZ ");         // no atom-name code: after the named atoms
  // Nucleotides: phosphate and sugar before the base, "*" and "'" in the same place.
  r.Add(7, " DA", 2, "A", " N9 ");
  r.Add(6, " DA", 2, "A", " C1*");
  r.Add(6, " DA", 2, "A", " C5'");
  r.Add(15, " DA", 2, "A", " P  ");
  // UNL keeps its input order; other residues without a list use the generic order.
  r.Add(6, "UNL", 3, "A", " C9 ");
  r.Add(6, "UNL", 3, "A", " C1 ");
  r.Add(6, "XXX", 4, "A", " C11");
  r.Add(6, "XXX", 4, "A", " O2 ");
  r.Add(6, "XXX", 4, "A", " C2 ");
  // Alternate locations of one atom: A before B.
  QvAtomBase* b = r.Add(6, "GLY", 5, "A", " CA ");
  QvAtomBase* a = r.Add(6, "GLY", 5, "A", " CA ");
  QvResidue altB = QvChem::QvAtomGetResidue(*b), altA = altB;
  altB.SetAlternateLocation('B');
  altA.SetAlternateLocation('A');
  QvChem::QvAtomSetResidue(*b, altB);
  QvChem::QvAtomSetResidue(*a, altA);
  // Atoms without records last, heavy atoms before hydrogens.
  r.mol.NewAtom(1)->SetName("H1  ");
  r.mol.NewAtom(6)->SetName("C1  ");
  QvChem::QvOrderAtomsByResidue(r.mol, false);
  EXPECT_EQ(r.Rows(), (Strings{"ALA 1 A| CA ", "ALA 1 A| CB ", "ALA 1 A| OXT", "ALA 1 A|XYZ ",
                               "ALA 1 A| N  ", " DA 2 A| P  ", " DA 2 A| C5'", " DA 2 A| C1*",
                               " DA 2 A| N9 ", "UNL 3 A| C9 ", "UNL 3 A| C1 ", "XXX 4 A| C2 ",
                               "XXX 4 A| O2 ", "XXX 4 A| C11", "GLY 5 A| CA ", "GLY 5 A| CA ",
                               "UNL 1  |C1  ", "UNL 1  |H1  "}));
  EXPECT_EQ(QvChem::QvAtomGetResidue(*QvTest::AtomList(r.mol)[14]).GetAlternateLocation(), 'A');
}

TEST(ResidueOrder, AtomNamesInsideResidues) {
  struct Case {
    const char* residue;
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"ALA", " CA ", " N  ", 1},   {"ALA", " CB ", " C  ", 1},  {"ALA", " HB1", "1HB ", 0},
      {"ALA", "ZZZ ", " CB ", 1},   {"ALA", "ZZZ ", "YYY ", 1},  // both unknown: generic order
      {"  A", " O5*", " C5'", -1},  {"  A", " C1'", " N9 ", -1}, {"  A", " XX ", " N9 ", 1},
      {"UNL", " C9 ", " C1 ", 0},   {"LIG", "X", "Y", 0},
      {"GOL", " C1 ", " O1 ", -1},  {"GOL", " O1 ", " C2 ", -1},  // third column first
      {"GOL", " C1X", " C1 ", 1},   // a blank fourth column first
      {"ATP", " PG ", " PB ", -1},  {"HEM", "FE  ", " CHA", -1},
      {"ALA", " CA", " CA ", 0},    // short names are padded with blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.residue) + " '" + c.a + "' '" + c.b + "'");
    const int result = QvChem::QvCompareAtomNames(c.residue, c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    const int reverse = QvChem::QvCompareAtomNames(c.residue, c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
}

// The published residue order is not transitive when fragment numbers of 0 mix with
// positive ones (a < c < b < a below). Sorting uses a total order instead, so the atoms of
// each residue still end up together whatever the input order.
TEST(ResidueOrder, MixedFragmentNumbersStillGroupResidues) {
  const int fragments[] = {1, 0, 2};
  const int numbers[] = {5, 3, 1};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    Records r;
    for (int copy = 0; copy < 20; ++copy)
      for (int k = 0; k < 3; ++k) {
        QvAtomBase* atom = r.Add(6, "GLY", numbers[k], "A", " CA ");
        QvResidue record = QvChem::QvAtomGetResidue(*atom);
        record.SetFragmentNumber(fragments[k]);
        QvChem::QvAtomSetResidue(*atom, record);
      }
    Shuffle(r.mol, seed);
    QvChem::QvOrderAtomsByResidue(r.mol, false);
    unsigned runs = 0;
    int last = -1;
    for (const QvAtomBase* atom : QvTest::AtomList(r.mol)) {
      const int number = QvChem::QvAtomGetResidue(*atom).GetResidueNumber();
      runs += number != last;
      last = number;
    }
    EXPECT_EQ(runs, 3u) << seed;
  }
}

TEST(ResidueOrder, ChainOrderKeepsResiduesInTheirFirstPlace) {
  Records r;
  r.Add(6, "GLY", 9, "C", " CA ");
  r.Add(6, "GLY", 7, "B", " CA ");
  r.Add(6, "GLY", 2, "B", " CA ");  // comes later in chain B: stays after residue 7
  r.Add(6, "GLY", 7, "B", " C  ");
  // IDs with the same byte sum must not interleave.
  r.Add(6, "GLY", 1, "BA", " CA ");
  r.Add(6, "GLY", 1, "AB", " CA ");
  r.Add(6, "GLY", 2, "BA", " CA ");
  r.Add(6, "GLY", 2, "AB", " CA ");
  QvChem::QvOrderAtomsByResidue(r.mol, true);
  EXPECT_EQ(r.Rows(), (Strings{"GLY 1 AB| CA ", "GLY 2 AB| CA ", "GLY 7 B| CA ", "GLY 7 B| C  ",
                               "GLY 2 B| CA ", "GLY 1 BA| CA ", "GLY 2 BA| CA ", "GLY 9 C| CA "}));

  // Models do not interleave either.
  Records models;
  for (int model : {2, 1, 2, 1}) {
    QvAtomBase* atom = models.Add(6, "GLY", 1, "A", " CA ");
    QvResidue record = QvChem::QvAtomGetResidue(*atom);
    record.SetModelNumber(model);
    record.SetResidueNumber(model == 2 ? 5 : 6);
    QvChem::QvAtomSetResidue(*atom, record);
  }
  QvChem::QvOrderAtomsByResidue(models.mol, true);
  std::vector<int> order;
  for (const QvAtomBase* atom : QvTest::AtomList(models.mol))
    order.push_back(QvChem::QvAtomGetResidue(*atom).GetModelNumber());
  EXPECT_EQ(order, (std::vector<int>{1, 1, 2, 2}));
}

TEST(ResidueOrder, PredicateAndBinarySearches) {
  Records r;
  QvAtomBase* n = r.Add(7, "ALA", 1, "A", " N  ");
  QvAtomBase* ca = r.Add(6, "ALA", 1, "A", " CA ");
  QvAtomBase* next = r.Add(7, "ALA", 2, "A", " N  ");
  EXPECT_TRUE(QvChem::QvAtomResidueLess(*n, *ca));
  EXPECT_FALSE(QvChem::QvAtomResidueLess(*ca, *n));
  EXPECT_TRUE(QvChem::QvAtomResidueLess(*ca, *next));
  const std::vector<QvAtomBase*> sorted = {n, n, ca, next};
  EXPECT_EQ(QvChem::QvAtomResidueLowerBound(sorted, *n), 0u);
  EXPECT_EQ(QvChem::QvAtomResidueUpperBound(sorted, *n), 2u);
  EXPECT_EQ(QvChem::QvAtomResidueLowerBound(sorted, *next), 3u);
}

}  // namespace
