/*
 * Checks the hybridization code of single atoms and the pass that stores codes on a whole
 * molecule. One table covers a centre atom with bare neighbours, and further cases cover nitrogens
 * whose code depends on what their neighbours are bonded to. Codes computed on a graph molecule
 * and on its mini copy are then compared atom by atom. The last test covers state: the pass keeps
 * an aromaticity model that is already set and does nothing once its perceived bit is set.
 */
#include "chem/perception/hybridization.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mini_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/smiles/smiles_to_mol.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

using QvTest::MolBuilder;

// A centre atom with hCount implicit hydrogens and bare neighbours of the given elements
// and bond orders.
struct Centre {
  unsigned element;
  int charge;
  unsigned hCount;
  std::vector<std::pair<unsigned, unsigned>> nbrs;  // element, order
};

// Builds a star around the centre and asks for its code directly, without the molecule-wide pass.
// The neighbours have no further bonds or hydrogens, so the result rests on the centre's own
// element, charge, hydrogen count and bond orders.
unsigned HybOf(const Centre& c) {
  MolBuilder m;
  const unsigned centre = m.Atom(c.element, c.charge);
  for (const auto& [element, order] : c.nbrs) m.Bond(centre, m.Atom(element), order);
  m.H(centre, c.hCount);
  return QvChem::QvComputeAtomHybridization(*m.At(centre));
}

TEST(ComputeAtomHybridization, RuleTable) {
  struct Case {
    const char* why;
    Centre centre;
    unsigned expected;
  };
  // Codes 1, 2 and 3 are sp, sp2 and sp3, and 0 means that none is assigned. For iodine the bond
  // orders are added up: 2+2+2+1 = 7 gives 5, and 2+2+1 = 5 gives 4. Among the metals the number
  // of bonds can decide: magnesium gives 0 with two and 3 with four. The elements named for their
  // shift must give 0 without being looked up in the mask, since shifting a 64-bit value by 64 or
  // by a negative count is undefined in C++.
  const Case cases[] = {
      {"methane carbon", {6, 0, 4, {}}, 3},
      {"ethene carbon", {6, 0, 2, {{6, 2}}}, 2},
      {"ethyne carbon", {6, 0, 1, {{6, 3}}}, 1},
      {"nitrile nitrogen", {7, 0, 0, {{6, 3}}}, 1},
      {"carbonyl oxygen", {8, 0, 0, {{6, 2}}}, 2},
      {"ether oxygen", {8, 0, 0, {{6, 1}, {6, 1}}}, 3},
      {"trimethylamine nitrogen", {7, 0, 0, {{6, 1}, {6, 1}, {6, 1}}}, 3},
      {"ammonium", {7, 1, 1, {{6, 1}, {6, 1}, {6, 1}}}, 3},
      {"hydroxide: valence 1", {8, -1, 1, {}}, 0},
      {"bare chloride", {17, -1, 0, {}}, 0},
      {"chloride with two bonds", {17, -1, 0, {{6, 1}, {6, 1}}}, 4},
      {"iodine with seven bonds", {53, 0, 0, {{8, 2}, {8, 2}, {8, 2}, {8, 1}}}, 5},
      {"iodine with five bonds", {53, 0, 0, {{8, 2}, {8, 2}, {6, 1}}}, 4},
      {"iron", {26, 0, 0, {{6, 1}, {6, 1}, {6, 1}, {6, 1}}}, 0},
      {"copper", {29, 0, 0, {{6, 1}, {6, 1}}}, 0},
      {"zinc", {30, 0, 0, {{6, 1}, {6, 1}, {6, 1}, {6, 1}}}, 0},
      {"magnesium, two bonds", {12, 0, 0, {{6, 1}, {6, 1}}}, 0},
      {"magnesium, four bonds", {12, 0, 0, {{6, 1}, {6, 1}, {6, 1}, {6, 1}}}, 3},
      {"tin, four bonds", {50, 0, 0, {{6, 1}, {6, 1}, {6, 1}, {6, 1}}}, 3},
      {"thione sulfur", {16, 0, 0, {{6, 2}}}, 2},
      {"sulfone sulfur", {16, 0, 0, {{8, 2}, {8, 2}, {6, 1}, {6, 1}}}, 3},
      {"boron, three bonds", {5, 0, 0, {{6, 1}, {6, 1}, {6, 1}}}, 2},
      {"element 118 is past the mask", {118, 0, 0, {{6, 1}, {6, 1}}}, 0},
      {"element 95 would shift by 64", {95, 0, 0, {{6, 1}, {6, 1}}}, 0},
      {"element 21 would shift by a negative count", {21, 0, 0, {{6, 1}, {6, 1}}}, 0},
      {"bismuth in the allowed range", {83, 0, 0, {{6, 1}, {6, 1}, {6, 1}, {6, 1}}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(HybOf(c.centre), c.expected);
  }
}

// R-N(H)-X for the conjugation test: the nitrogen is atom 0.
TEST(ComputeAtomHybridization, ConjugatedNitrogens) {
  {
    SCOPED_TRACE("amide nitrogen");
    MolBuilder m;
    const unsigned n = m.Atom(7), c = m.Atom(6), o = m.Atom(8);
    // The nitrogen has the same neighbours here as in the enamine case below. Only the far end of
    // the carbon's double bond differs, oxygen here and carbon there, and that alone moves the
    // code from 2 to 3.
    m.Bond(n, c), m.Bond(c, o, 2), m.Bond(n, m.Atom(6));
    m.FillHydrogens();
    EXPECT_EQ(QvChem::QvComputeAtomHybridization(*m.At(n)), 2u);
  }
  {
    SCOPED_TRACE("enamine nitrogen: one double bond");
    MolBuilder m;
    const unsigned n = m.Atom(7), c = m.Atom(6), c2 = m.Atom(6);
    m.Bond(n, c), m.Bond(c, c2, 2), m.Bond(n, m.Atom(6));
    m.FillHydrogens();
    EXPECT_EQ(QvChem::QvComputeAtomHybridization(*m.At(n)), 3u);
  }
  {
    SCOPED_TRACE("nitrogen next to a carbocation");
    MolBuilder m;
    const unsigned n = m.Atom(7), c = m.Atom(6, 1);
    m.Bond(n, c), m.Bond(n, m.Atom(6));
    m.FillHydrogens();
    // One bond to nitrogen and two filled hydrogens make 3. Were the carbon filled up to four, the
    // case would no longer test a cation with an open valence.
    ASSERT_EQ(m.At(c)->GetValence(), 3u);
    EXPECT_EQ(QvChem::QvComputeAtomHybridization(*m.At(n)), 2u);
  }
  // One aromatic ring leaves the nitrogen at 3, and a second one turns it to 2. This case uses the
  // molecule-wide pass, which sees to aromaticity before it assigns codes.
  for (unsigned rings : {1u, 2u}) {
    SCOPED_TRACE(rings == 1 ? "aniline nitrogen" : "diphenylamine nitrogen");
    MolBuilder m;
    const unsigned n = m.Atom(7);
    for (unsigned r = 0; r < rings; ++r) m.Bond(n, m.Annulene(6)[0]);
    m.FillHydrogens();
    QvChem::QvPerceiveHybridization(m.Mol());
    EXPECT_EQ(m.At(n)->GetHyb(), rings == 1 ? 3u : 2u);
    EXPECT_EQ(m.At(1)->GetHyb(), 2u) << "aromatic carbon";
  }
}

// Computes the codes in atom order without storing them, so the molecule stays unchanged and two
// lists can be compared position by position.
std::vector<unsigned> CodesOf(const QvChem::QvMolBase& mol) {
  std::vector<unsigned> codes;
  const std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    codes.push_back(QvChem::QvComputeAtomHybridization(*atoms->Target()));
  return codes;
}

// A graph molecule's atoms are read in place; any other molecule's through its atoms' calls.
// Both give every atom the same code.
TEST(ComputeAtomHybridization, GraphAndOtherMoleculesAgree) {
  const char* const cases[] = {
      "CC(=O)NC",            // amide
      "NC(=O)C(N)C(=O)NCC",  // peptide backbone
      "C=CN(C)C",            // enamine: one double bond
      "[CH2+]N(C)C",         // next to a carbocation
      "c1ccccc1N",           // aniline
      "c1ccccc1Nc1ccccc1",   // diphenylamine
      "c1cc[n+](C)cc1N",     // aromatic neighbour of a cation
      "CS(=O)(=O)N",         // sulfonamide
      "C=CC=CN",             // conjugated diene amine
      "[N-](C)C=O",          // amide anion
      "CP(C)C=C",            // phosphine
  };
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvChem::QvGraphMolecule graph;
    ASSERT_TRUE(QvChem::QvSmilesToMol(graph, smiles));
    const QvChem::QvMiniMol mini(graph);
    ASSERT_EQ(mini.NumAtoms(), graph.NumAtoms());
    // Equality shows only that the two ways of reading agree, not that a code is right; the tests
    // above fix the values.
    EXPECT_EQ(CodesOf(mini), CodesOf(graph));
  }
}

TEST(PerceiveHybridization, KeepsAnEarlierModelAndRunsOnce) {
  MolBuilder m;
  m.Atom(7);
  m.Atoms(6, 4);
  // Pyrrole with the nitrogen as atom 0: the double bonds are 1-2 and 3-4, and both ring bonds of
  // the nitrogen are single.
  m.Ring({0, 1, 2, 3, 4}, {1, 2, 1, 2, 1});
  m.FillHydrogens();
  // Set before the pass runs, because the pass picks model 2 by itself when there is none, as the
  // fresh ring at the end shows. If it replaced model 3, the nitrogen's aromatic flag could change
  // too.
  QvChem::QvAssignAromaticFlags(m.Mol(), 3);  // pyrrole is not aromatic in model 3
  EXPECT_TRUE(QvChem::QvPerceiveHybridization(m.Mol()));
  EXPECT_EQ(QvChem::QvGetAromaticityModel(m.Mol()), 3u);
  EXPECT_FALSE(m.At(0)->IsAromatic());
  EXPECT_TRUE(m.Mol().HasPerceived(QvChem::QvPerceived::Hybridization));

  // Zero is a value the pass would not give this sp2 carbon, so a second computation would show.
  m.At(1)->SetHyb(0);
  QvChem::QvPerceiveHybridization(m.Mol());
  EXPECT_EQ(m.At(1)->GetHyb(), 0u) << "codes set by hand stay while the bit is set";

  MolBuilder fresh;
  fresh.Annulene(6);
  fresh.FillHydrogens();
  QvChem::QvPerceiveHybridization(fresh.Mol());
  EXPECT_EQ(QvChem::QvGetAromaticityModel(fresh.Mol()), 2u);
  EXPECT_EQ(fresh.At(0)->GetHyb(), 2u);
}

}  // namespace
