// Hetero residues and residue records, seen through residue perception.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/perception/hydrogens.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_perception.h"
#include "tests/chem/perception/residue_fixtures.h"

namespace {

using QvTest::Perceived;
using QvTest::Rows;
using Strings = std::vector<std::string>;

// Every known group, written as its own skeleton or as the real molecule: the residue name
// and distinct atom names for every heavy atom (none of them an element-and-counter name).
TEST(HeteroResidues, KnownGroupsAreNamedFromTheirSkeleton) {
  struct Case {
    const char* residue;
    const char* smiles;
  };
  // Residue names are three characters wide, so the two-letter SX carries a leading space.
  const Case cases[] = {
      {"ALF", "F[Al-](F)(F)F"},
      {"AF3", "F[Al](F)F"},
      {"GOL", "OCC(O)CO"},
      {"EDO", "OCCO"},
      {"BME", "OCCS"},
      {"FMT", "OC=O"},
      {"NAD",
       "NC(=O)c1ccc[n+](c1)C1OC(COP(=O)([O-])OP(=O)(O)OCC2OC(n3cnc4c(N)ncnc43)C(O)C2O)C(O)C1O"},
      {"ATP", "Nc1ncnc2c1ncn2C1OC(COP(=O)(O)OP(=O)(O)OP(=O)(O)O)C(O)C1O"},
      {"ADP", "Nc1ncnc2c1ncn2C1OC(COP(=O)(O)OP(=O)(O)O)C(O)C1O"},
      {"CAC", "C[As](C)(=O)[O-]"},
      {"FAD",
       "Cc1cc2nc3c(=O)[nH]c(=O)nc-3n(CC(O)C(O)C(O)COP(=O)(O)OP(=O)(O)OCC3OC(n4cnc5c(N)ncnc54)"
       "C(O)C3O)c2cc1C"},
      {"EOH", "CCO"},
      {"DMS", "CS(C)=O"},
      {"HEM",
       "[C][C][C]1[C]([C]2[C][C]3[C]([C]([C]4N3[Fe]56N2[C]1[C][C]7N5[C]([C][C]8N6[C]([C]4)[C]([C]"
       "8[C])[C][C][C]([O])[O])[C]([C]7[C])[C][C])[C][C][C]([O])[O])[C])[C]"},
      {"NAG", "CC(=O)NC1COC(CO)C(O)C1O"},  // without O1, as when linked
      {" SX", "O=S"},
      {"SO4", "[O-]S([O-])(=O)=O"},
      {"SO2", "O=S=O"},
      {"PEO", "OO"},
      {"PO4", "OP(=O)(O)O"},
      {"PO2", "O=P[O-]"},
  };
  // Each group is a molecule of its own, so its atoms share residue number 1 and the blank chain,
  // and are flagged as hetero atoms.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.residue);
    const auto mol = Perceived(c.smiles);
    std::set<std::string> names;
    unsigned heavy = 0;
    for (const QvChem::QvAtomBase* atom : QvTest::AtomList(*mol)) {
      const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
      EXPECT_EQ(residue.GetName(), c.residue);
      EXPECT_EQ(residue.GetResidueNumber(), 1);
      EXPECT_EQ(residue.GetChainID(), " ");
      EXPECT_TRUE(residue.IsHetAtom());
      // Hydrogens must carry the right residue, but their names are left out of the uniqueness
      // count.
      if (atom->IsHydrogen()) continue;
      ++heavy;
      names.insert(atom->GetName());
    }
    // A repeated name would make the set smaller than the count: glycerol's six heavy atoms need
    // six different names.
    EXPECT_EQ(names.size(), heavy);
  }
}

// Checks names against the bonds and not against a fixed list, so either end carbon may be C1 or
// C3. Only the middle carbon, the one with two carbon neighbours, has to be C2.
TEST(HeteroResidues, GlycerolNamesFollowItsChemistry) {
  const auto mol = Perceived("OCC(O)CO");
  for (QvChem::QvAtomBase* atom : QvTest::AtomList(*mol)) {
    std::string name = atom->GetName();
    if (atom->IsCarbon()) {
      unsigned carbons = 0;
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbr(atom->GetAtoms());
      for (; nbr->IsValid(); nbr->Next()) carbons += nbr->Target()->IsCarbon();
      // Compares two conditions, so it fails both when the middle carbon has another name and when
      // an end carbon is called C2.
      EXPECT_EQ(name == " C2 ", carbons == 2) << name;
    } else {
      // Each oxygen carries the number of its carbon.
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbr(atom->GetAtoms());
      // Atom names are four characters wide with a one-letter element in the second column, so
      // index 2 holds the number: '2' in " C2 ". A glycerol oxygen's first neighbour is its
      // carbon.
      EXPECT_EQ(name[2], nbr->Target()->GetName()[2]) << name;
    }
  }
}

TEST(HeteroResidues, SulfateWithOrWithoutChargesAndHydrogens) {
  // The three spellings differ in charges and in whether the hydrogens are atoms of their own. In
  // the last one the two hydrogens are checked as well and must also be in SO4.
  for (const char* smiles : {"OS(=O)(=O)O", "[O-]S([O-])(=O)=O", "[H]OS(=O)(=O)O[H]"}) {
    SCOPED_TRACE(smiles);
    const auto mol = Perceived(smiles);
    for (const QvChem::QvAtomBase* atom : QvTest::AtomList(*mol))
      EXPECT_EQ(QvChem::QvAtomGetResidue(*atom).GetName(), "SO4");
  }
}

TEST(HeteroResidues, UnknownLigandsSingleAtomsAndWaters) {
  // Benzene first in atom order: one UNL residue named by the records' counter, which its
  // hydrogens continue.
  auto benzene = QvTest::FromSmiles("c1ccccc1");
  // Hydrogens become atoms before residues are perceived, so they come after the six carbons and
  // take the numbers 7 to 12.
  QvChem::QvAddExplicitHydrogens(*benzene, false, false);
  QvChem::QvPerceiveResidues(*benzene, 0);
  const Strings rows = Rows(*benzene, false);
  EXPECT_EQ(rows, (Strings{"UNL 1  | C1 ", "UNL 1  | C2 ", "UNL 1  | C3 ", "UNL 1  | C4 ",
                           "UNL 1  | C5 ", "UNL 1  | C6 ", "UNL 1  | H7 ", "UNL 1  | H8 ",
                           "UNL 1  | H9 ", "UNL 1  | H10", "UNL 1  | H11", "UNL 1  | H12"}));

  struct Case {
    const char* smiles;
    const char* row;
  };
  // A row is the residue name, its number, the chain and, after the bar, the atom name. Two-letter
  // symbols start in the first column of the atom name and one-letter symbols in the second, as in
  // "NA  " and " K  ". Each case gives a single row, because implicit hydrogens are not atoms.
  const Case singles[] = {
      {"[Na+]", " NA 1  |NA  "}, {"O", "HOH 1  | O  "},   {"[K+]", "  K 1  | K  "},
      {"[Fe+2]", " FE 1  |FE  "}, {"C", "CH4 1  | C  "},  {"[NH4+]", "NH4 1  | N  "},
      {"P", "PH4 1  | P  "},     {"[As]", "ARS 1  |AS  "}, {"[Y]", " Y1 1  | Y  "},
      {"[I-]", "IOD 1  | I  "},  {"[U]", " U1 1  | U  "},  {"[H+]", "  H 1  | H  "},
      {"[*]", "UNK 1  | UNK"},
  };
  for (const Case& c : singles) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(Rows(*Perceived(c.smiles), false), (Strings{c.row}));
  }

  // Larger groups are never compared with the table.
  const auto large = Perceived(std::string(61, 'C'));
  EXPECT_EQ(Rows(*large).front(), "UNL 1  | C1 ");
}

TEST(HeteroResidues, HeteroNumbersRunOnAfterTheProtein) {
  // The first water stands before the sodium in the SMILES, yet the ion gets number 1 and the
  // waters 2 and 3. Hetero numbers start again at 1 under the blank chain, and run on from one
  // hetero residue to the next. The carboxylic acid's second oxygen is named OXT and belongs to
  // the last glycine.
  const auto mol = Perceived("NCC(=O)NCC(=O)O.O.[Na+].O");
  EXPECT_EQ(Rows(*mol), (Strings{"GLY 1 A| N  ", "GLY 1 A| CA ", "GLY 1 A| C  ", "GLY 1 A| O  ",
                                 "GLY 2 A| N  ", "GLY 2 A| CA ", "GLY 2 A| C  ", "GLY 2 A| O  ",
                                 "GLY 2 A| OXT", " NA 1  |NA  ", "HOH 2  | O  ",
                                 "HOH 3  | O  "}));
  // Ties the hetero flag to the chain in both directions: atoms in the blank chain have it, and
  // those of chain A do not.
  for (const QvChem::QvAtomBase* atom : QvTest::AtomList(*mol))
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atom).IsHetAtom(),
              QvChem::QvAtomGetResidue(*atom).GetChainID() == " ");
}

TEST(HeteroResidues, HydrogensJoinTheirHeavyAtomsResidue) {
  // Alanine and a water, so that hydrogens on nitrogen, on both kinds of carbon, on the acid
  // oxygen and on a hetero residue are all covered.
  auto mol = QvTest::FromSmiles("NC(C)C(=O)O.O");
  QvChem::QvAddExplicitHydrogens(*mol, false, false);
  QvChem::QvPerceiveResidues(*mol, 0);
  const Strings rows = Rows(*mol, false);
  // Only membership is tested, so the set drops the row order. Hydrogens on the nitrogen and on
  // water are both called H1 and H2, and the residue part of the row tells them apart.
  const std::set<std::string> all(rows.begin(), rows.end());
  for (const char* row : {"ALA 1 A| H1 ", "ALA 1 A| H2 ", "ALA 1 A| HA ", "ALA 1 A| HB1",
                          "ALA 1 A| HB2", "ALA 1 A| HB3", "ALA 1 A| HXT", "HOH 1  | H1 ",
                          "HOH 1  | H2 "})
    EXPECT_TRUE(all.count(row)) << row;
  // Hydrogens take the heavy atom's record, so those of the amino acid are no HETATMs.
  for (const QvChem::QvAtomBase* atom : QvTest::AtomList(*mol)) {
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
    if (atom->IsHydrogen() && residue.GetName() == "ALA") {
      EXPECT_FALSE(residue.IsHetAtom());
    }
  }
}

}  // namespace
