/*
 * Checks how hydrogens move between implicit counts on heavy atoms and explicit atoms of the
 * graph: default counts, assignment, folding, isotope counts and expansion. Make builds the
 * molecules from text, and the tests pick atoms by their text position in the list from Atoms,
 * explicit hydrogens included. The builder already fills implicit counts, so expected values
 * depend on both its filling and the call under test. The notation carries no stereo, so tests
 * that need it set it by hand before the call. Folding and expansion change the atom list, which
 * is therefore fetched again afterwards.
 */
#include "chem/perception/hydrogens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "kekule_builder.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvAtomStereo::Tetra;
using QvTestBuild::Atoms;
using QvTestBuild::Make;

// The expected number is what the rule computes, not what the builder stored: for a bare N the
// builder fills valence 3 with 3 hydrogens, while the rule must answer 4.
TEST(HydrogensTest, DefaultImplicitCounts) {
  struct Case {
    const char* text;
    unsigned atom;
    unsigned count;
    const char* why;
  };
  const Case cases[] = {
      {"C", 0, 4, "methane carbon"},
      {"C=C", 0, 2, "ethene"},
      {"C#C", 0, 1, "ethyne"},
      {"CN#C", 2, 0, "isocyanide carbon"},
      {"N", 0, 4, "ammonia counted protonated"},
      {"CN(C)C", 1, 1, "trimethylamine"},
      {"NC1=CC=CC=C1", 0, 2, "aniline: neighbour has a double bond"},
      {"NC(C)=O", 0, 2, "amide"},
      {"N#CC", 0, 0, "nitrile"},
      {"CC(C)=N", 3, 2, "terminal imine on a three-connected carbon"},
      {"C=N", 1, 1, "terminal imine on a one-connected carbon"},
      {"CN=[N+]=[N-]", 3, 0, "terminal azide nitrogen"},
      {"CC(=O)O", 3, 0, "acid oxygen"},
      {"CC(=O)O", 2, 0, "carbonyl oxygen"},
      {"CCO", 2, 1, "ethanol oxygen"},
      {"P", 0, 3, "phosphine"},
      {"CP(C)(C)=O", 1, 0, "phosphine oxide: 5 - x"},
      {"CS", 1, 1, "thiol sulfur"},
      {"CCl", 1, 0, "chlorine"},
      {"[Si]", 0, 0, "silicon is not modelled"},
      {"[Fe]C", 0, 0, "metal"},
      {"[H]C", 1, 0, "an explicit hydrogen stops the count"},
      {"C(C)(C)(C)(C)C", 0, 0, "over-valent carbon: never negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + ": " + c.why);
    auto mol = Make(c.text);
    EXPECT_EQ(QvChem::QvDefaultImplicitHCount(*Atoms(*mol)[c.atom]), c.count);
  }
}

// The brackets with H0 force both counts to zero, so the first call has something to change.
// Written as plain CO, the builder would already have stored 3 and 1. The second call finds the
// counts in place and must return false.
TEST(HydrogensTest, AssignReportsChanges) {
  auto mol = Make("[CH0][OH0]");
  EXPECT_TRUE(QvChem::QvAssignImplicitHydrogens(*mol));
  EXPECT_EQ(Atoms(*mol)[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(Atoms(*mol)[1]->GetImplicitHCount(), 1u);
  EXPECT_FALSE(QvChem::QvAssignImplicitHydrogens(*mol));
}

TEST(HydrogensTest, SuppressionByOption) {
  struct Case {
    const char* text;
    bool polar, stereo, isotopes;
    bool deleted;
    unsigned atomsLeft;
    unsigned firstAtomHydrogens;
    const char* why;
  };
  // The expected count is the builder's count plus the hydrogens folded in. In C[2H] the carbon
  // starts with 4 - 1 = 3, so it reads 3 when the deuterium is kept and 4 when it is folded.
  const Case cases[] = {
      {"[H][H]", false, false, false, true, 1, 1, "one hydrogen folds into the other"},
      {"C([H])([H])([H])[H]", false, false, false, true, 1, 4, "methane"},
      {"C[2H]", false, false, true, false, 2, 3, "deuterium kept with retainIsotopes"},
      {"C[2H]", false, false, false, true, 1, 4, "deuterium folded otherwise"},
      {"C[H]C", false, false, false, false, 3, 3, "bridging hydrogen"},
      {"C[H+]", false, false, false, false, 2, 3, "charged hydrogen"},
      {"O[H]", true, false, false, false, 2, 1, "polar hydrogen kept with retainPolar"},
      {"O[H]", false, false, false, true, 1, 2, "polar hydrogen folded otherwise"},
      {"[CH4]", false, false, false, false, 1, 4, "nothing explicit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + ": " + c.why);
    auto mol = Make(c.text);
    EXPECT_EQ(QvChem::QvSuppressHydrogens(*mol, c.polar, c.stereo, c.isotopes), c.deleted);
    EXPECT_EQ(mol->NumAtoms(), c.atomsLeft);
    EXPECT_EQ(Atoms(*mol)[0]->GetImplicitHCount(), c.firstAtomHydrogens);
  }
  // A molecule without atoms has nothing to fold, so the result is false as in the other cases
  // that change nothing.
  QvChem::QvGraphMolecule empty;
  EXPECT_FALSE(QvChem::QvSuppressHydrogens(empty, false, false, false));
}

TEST(HydrogensTest, SuppressionCarriesTetrahedralStereo) {
  // The hydrogen first or last in the stored order: the value read with the hydrogen last
  // must be the value read afterwards with the implicit hydrogen last.
  for (bool hydrogenFirst : {false, true}) {
    SCOPED_TRACE(hydrogenFirst);
    auto mol = Make("[H]C(F)(Cl)Br");
    std::vector<QvAtomBase*> atoms = Atoms(*mol);
    QvAtomBase* centre = atoms[1];
    const std::vector<QvAtomBase*> heavy = {atoms[2], atoms[3], atoms[4]};
    std::vector<QvAtomBase*> stored = heavy;
    if (hydrogenFirst)
      stored.insert(stored.begin(), atoms[0]);
    else
      stored.push_back(atoms[0]);
    centre->SetStereo(stored, Tetra, QvChem::QvAtomStereo::Left);
    std::vector<QvAtomBase*> withHydrogenLast = heavy;
    withHydrogenLast.push_back(atoms[0]);
    // Read back in a fixed order instead of assuming Left: with the hydrogen stored first, moving
    // it to the end passes three neighbours, an odd permutation, which turns the handedness round.
    const unsigned before = centre->GetStereo(withHydrogenLast, Tetra);
    // If no stereo were found here, the last comparison could pass with nothing on both sides.
    ASSERT_NE(before, 0u);
    EXPECT_TRUE(QvChem::QvSuppressHydrogens(*mol, false, false, false));
    EXPECT_EQ(centre->GetImplicitHCount(), 1u);
    // The order now names just the three heavy neighbours, because the hydrogen has left the graph
    // and counts as the implied last one.
    EXPECT_EQ(centre->GetStereo(heavy, Tetra), before);
  }
}

// The isotope option is off in both calls, so it is the stereo option alone that keeps H and 2H in
// the first. Without it both are folded, and 5 atoms become the 3 heavy ones.
TEST(HydrogensTest, RetainStereoKeepsHydrogensToldApartByIsotope) {
  auto mol = Make("[H]C([2H])(F)Cl");
  std::vector<QvAtomBase*> atoms = Atoms(*mol);
  atoms[1]->SetStereo({atoms[0], atoms[2], atoms[3], atoms[4]}, Tetra,
                      QvChem::QvAtomStereo::Right);
  EXPECT_TRUE(QvChem::QvHasDistinctHydrogenIsotopes(*atoms[1]));
  EXPECT_FALSE(QvChem::QvSuppressHydrogens(*mol, false, true, false));
  EXPECT_EQ(mol->NumAtoms(), 5u);
  EXPECT_TRUE(QvChem::QvSuppressHydrogens(*mol, false, false, false));
  EXPECT_EQ(mol->NumAtoms(), 3u);
}

TEST(HydrogensTest, IsotopeCounts) {
  auto mol = Make("[2H]C([3H])([H])[13CH3]");
  QvAtomBase* carbon = Atoms(*mol)[1];
  // Starting at 9, a value no case expects, shows that each output is written, including the
  // protium count that must become 0.
  unsigned plain = 9, protium = 9, deuterium = 9, tritium = 9;
  EXPECT_TRUE(QvChem::QvCountHydrogenIsotopes(*carbon, plain, protium, deuterium, tritium));
  // The unlabelled [H] counts as plain, not as protium. The carbon has four explicit neighbours,
  // so no implicit hydrogen adds to this.
  EXPECT_EQ(plain, 1u);
  EXPECT_EQ(protium, 0u);
  EXPECT_EQ(deuterium, 1u);
  EXPECT_EQ(tritium, 1u);
  EXPECT_FALSE(QvChem::QvHasDistinctHydrogenIsotopes(*carbon));  // no stereo stored

  // Only implicit hydrogens: counted, but nothing explicit was seen.
  QvAtomBase* methyl = Atoms(*mol)[4];
  EXPECT_FALSE(QvChem::QvCountHydrogenIsotopes(*methyl, plain, protium, deuterium, tritium));
  EXPECT_EQ(plain, 3u);
}

TEST(HydrogensTest, BondStereoHydrogen) {
  // [2H]/C([H])=C/F: the deuterium and hydrogen on one end tell the cis/trans sides apart.
  auto mol = Make("[2H]C([H])=CF");
  std::vector<QvAtomBase*> atoms = Atoms(*mol);
  QvChem::QvBondBase* doubleBond = atoms[1]->GetBond(atoms[3]);
  ASSERT_NE(doubleBond, nullptr);
  EXPECT_FALSE(QvChem::QvHasBondStereoHydrogen(*atoms[1]));  // no stereo yet
  // The reference atoms are one neighbour from each end of the double bond: the deuterium on atom
  // 1 and the fluorine on atom 3.
  doubleBond->SetStereo({atoms[0], atoms[4]}, QvChem::QvBondStereo::CisTrans,
                        QvChem::QvBondStereo::Trans);
  EXPECT_TRUE(QvChem::QvHasBondStereoHydrogen(*atoms[1]));
  EXPECT_FALSE(QvChem::QvHasBondStereoHydrogen(*atoms[0]));  // a hydrogen itself
}

TEST(HydrogensTest, AddExplicitHydrogens) {
  auto mol = Make("CO");
  EXPECT_TRUE(QvChem::QvHasImplicitHydrogens(*mol));
  EXPECT_FALSE(QvChem::QvHasExplicitHydrogens(*mol));
  // With the first flag set, the oxygen's hydrogen alone becomes an atom: 2 + 1 = 3 atoms, and the
  // carbon keeps its count of 3. The later call without the flag adds those three, giving 6.
  EXPECT_TRUE(QvChem::QvAddExplicitHydrogens(*mol, true, false));
  EXPECT_EQ(mol->NumAtoms(), 3u);
  EXPECT_EQ(Atoms(*mol)[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(Atoms(*mol)[1]->GetImplicitHCount(), 0u);
  EXPECT_TRUE(QvChem::QvHasExplicitHydrogens(*mol));

  // A 2D molecule asked for 3D placement: the hydrogens stay on their heavy atoms.
  mol->SetCoords(Atoms(*mol)[0], 1.5, 2.0, 0.0);
  mol->SetDimension(2);
  EXPECT_TRUE(QvChem::QvAddExplicitHydrogens(*mol, false, true));
  EXPECT_EQ(mol->NumAtoms(), 6u);
  EXPECT_FALSE(QvChem::QvHasImplicitHydrogens(*mol));
  for (QvAtomBase* atom : Atoms(*mol)) {
    // The hydrogen on the oxygen is skipped, since the position checked below is the carbon's.
    // That position is off the origin, so a hydrogen left at zero coordinates would fail.
    if (!atom->IsHydrogen() || !atom->IsConnected(Atoms(*mol)[0])) continue;
    double x = 0, y = 0, z = 0;
    mol->GetCoords(atom, x, y, z);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(atom->GetBond(Atoms(*mol)[0])->GetIntType(), 1);
  }
  // Folding them back gives the counts again.
  EXPECT_TRUE(QvChem::QvSuppressHydrogens(*mol, false, false, false));
  EXPECT_EQ(Atoms(*mol)[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(Atoms(*mol)[1]->GetImplicitHCount(), 1u);
}

}  // namespace
