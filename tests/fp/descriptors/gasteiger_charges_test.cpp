/*
 * Checks the Gasteiger partial charge calculation from its starting values to the exact bits of
 * its results. The first test runs the stages by hand: graph, conjugated bonds, then the spreading
 * of formal charges. Later tests run the whole calculation, with hydrogens folded into their heavy
 * atoms or left as they are, and look at conservation, unsupported fragments and the lookup
 * tables. The last one reads a data file and is skipped when that file is absent.
 */
#include "fp/descriptors/gasteiger_charges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "chem/smiles/smiles_to_mol.h"
#include "fp/descriptors/molecule_walk.h"
#include "tests/support/molecules.h"
#include "tests/support/rdkit_data.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

// The 0.0 start keeps the running sum a double; an integer 0 would make accumulate truncate after
// each addition.
double Sum(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0);
}

TEST(GasteigerChargesTest, InitialChargesShareFormalChargesOverConjugatedPartners) {
  struct Case {
    const char* smiles;
    std::vector<double> initial;
  };
  const Case cases[] = {
      {"CC(=O)[O-]", {0, 0, -0.5, -0.5}},  // carboxylate: both oxygens start at -0.5
      {"C[NH3+]", {0, 1}},                 // a lone ammonium keeps its +1
      {"[Na+].[Cl-]", {1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = Smiles(c.smiles);
    // The graph has to exist first, since the bond search and the spreading both read it and it
    // gives the length of the charge vector.
    const QvFP::GasteigerGraph graph = QvFP::build_gasteiger_graph(*mol);
    std::vector<double> charges(graph.NumAtoms(), 0.0);
    QvFP::spread_formal_charges(graph, QvFP::find_conjugated_bonds(graph), charges);
    // Exact equality works here because 0, 1, -1 and -0.5 have exact binary forms.
    EXPECT_EQ(charges, c.initial);
  }
}

TEST(GasteigerChargesTest, ChargeIsConservedAndHydrogensTakePart) {
  const auto methane = Smiles("C");
  const auto result = QvFP::compute_gasteiger_charges_with_hydrogens(*methane);
  ASSERT_EQ(result.charges.size(), 1u);
  EXPECT_LT(result.charges[0], 0.0);
  // The hydrogen entry covers all four hydrogens together, not one of them, which is why it
  // cancels the whole carbon charge.
  EXPECT_NEAR(result.charges[0], -result.hydrogen_charges[0], 1e-15);

  // Without hydrogen terms, explicit hydrogen atoms are atoms of their own (hardness 20.02).
  const auto explicitH = Smiles("[H]C([H])([H])[H]");
  const auto plain = QvFP::compute_gasteiger_charges(*explicitH, false);
  ASSERT_EQ(plain.charges.size(), 5u);
  // With hydrogen terms off nothing is written to the hydrogen side, so this sum is exactly zero
  // and the five atom charges must balance among themselves.
  EXPECT_EQ(Sum(plain.hydrogen_charges), 0.0);
  EXPECT_NEAR(Sum(plain.charges), 0.0, 1e-15);
  // The hydrogen-aware variant folds them into the carbon and gives methane's answer.
  const auto folded = QvFP::compute_gasteiger_charges_with_hydrogens(*explicitH);
  ASSERT_EQ(folded.charges.size(), 1u);
  EXPECT_DOUBLE_EQ(folded.charges[0], result.charges[0]);

  const auto anion = Smiles("CC(=O)[O-]");
  const auto charged = QvFP::compute_gasteiger_charges_with_hydrogens(*anion);
  // The methyl hydrogens' share sits in the second vector, so only both sums together give
  // acetate's formal charge of -1.
  EXPECT_NEAR(Sum(charged.charges) + Sum(charged.hydrogen_charges), -1.0, 1e-12);
  EXPECT_EQ(charged.atom_indices.size(), 4u);

  // A molecule without atoms is valid input and yields three empty vectors.
  const auto empty = Smiles("");
  const auto none = QvFP::compute_gasteiger_charges_with_hydrogens(*empty);
  EXPECT_TRUE(none.charges.empty() && none.hydrogen_charges.empty() && none.atom_indices.empty());
}

TEST(GasteigerChargesTest, FragmentsWithoutParametersAreNaN) {
  // Tin bonded to carbon: the whole tin fragment is NaN, the ethanol fragment is not.
  const auto tin = Smiles("C[Sn](C)(C)C.CCO");
  const auto result = QvFP::compute_gasteiger_charges_with_hydrogens(*tin);
  // Five heavy atoms belong to the tin fragment, indices 0 to 4, and three to ethanol, indices 5
  // to 7.
  ASSERT_EQ(result.charges.size(), 8u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::isnan(result.charges[i])) << i;
  for (int i = 5; i < 8; ++i) EXPECT_TRUE(std::isfinite(result.charges[i])) << i;
  // An isolated metal ion has degree 0, so it keeps its formal charge.
  const auto ion = QvFP::compute_gasteiger_charges_with_hydrogens(*Smiles("[Fe+2].CC"));
  EXPECT_EQ(ion.charges[0], 2.0);
  // A carbon with five neighbours.
  const auto five = QvFP::compute_gasteiger_charges_with_hydrogens(*Smiles("CC(C)(C)(C)C.O"));
  // Atom 1 is bonded to atoms 0, 2, 3, 4 and 5; the NaN reaches all six carbons but not the
  // separate oxygen at index 6.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::isnan(five.charges[i])) << i;
  EXPECT_TRUE(std::isfinite(five.charges[6]));
}

TEST(GasteigerChargesTest, TablesAndLabels) {
  // Three outcomes are kept apart: -1 and 0 are real table values, while an atomic number without
  // an entry gives no value at all.
  EXPECT_EQ(QvFP::default_valence(0), -1);
  EXPECT_EQ(QvFP::default_valence(8), 2);
  EXPECT_EQ(QvFP::default_valence(35), 1);
  EXPECT_EQ(QvFP::default_valence(26), -1);
  EXPECT_EQ(QvFP::default_valence(118), 0);
  EXPECT_FALSE(QvFP::default_valence(119).has_value());
  EXPECT_EQ(QvFP::outer_shell_electrons(16), 6);
  EXPECT_EQ(QvFP::outer_shell_electrons(71), 15);
  EXPECT_EQ(QvFP::outer_shell_electrons(110), 2);
  EXPECT_FALSE(QvFP::outer_shell_electrons(200).has_value());
  EXPECT_EQ(QvFP::gasteiger_parameter_table().size(), 32u);
  // An unknown pair falls back to row 19, the "X" row between the phosphorus rows.
  EXPECT_EQ(&QvFP::find_gasteiger_parameters("P", "so"), &QvFP::gasteiger_parameter_table()[18]);
  EXPECT_EQ(QvFP::find_gasteiger_parameters("P", "sp2").a, 9.665);
  EXPECT_TRUE(QvFP::is_known_element_symbol(53));
  // Atomic number 50 is tin, the element whose fragment becomes NaN in the test above.
  EXPECT_FALSE(QvFP::is_known_element_symbol(50));

  // The atom number indexes the atoms in SMILES order from 0; in CS(C)(=O)=O atom 1 is the sulfur,
  // labelled so2 for its two double-bonded oxygens.
  struct Case {
    const char* smiles;
    unsigned atom;
    const char* label;
  };
  const Case cases[] = {
      {"C#N", 0, "sp"},       {"C=C=C", 1, "sp"}, {"C=CC", 0, "sp2"},
      {"c1ccccc1", 0, "sp2"}, {"CC", 0, "sp3"},   {"CS(C)(=O)=O", 1, "so2"},
      {"CS(C)=O", 1, "so"},   {"[Na+]", 0, "*"},  {"[H][H]", 0, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = Smiles(c.smiles);
    QvChem::QvAtomBase* atom = QvFP::molecule_atoms(*mol)[c.atom];
    EXPECT_STREQ(QvFP::gasteiger_hybridization_label(*atom, false), c.label);
  }
}

// The charges' exact bit patterns over the NCI set, folded into one FNV-1a digest taken from a
// known-good build: a faster calculation must give the same doubles, not merely close ones.
TEST(GasteigerChargesTest, NciChargesKeepTheirExactBits) {
  const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
  if (!std::filesystem::exists(kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  std::uint64_t digest = 14695981039346656037ull;
  // Copying the raw bits makes 0.0 and -0.0 count as different. Bytes are taken from the low end
  // by shifting, so the digest does not depend on the machine's byte order.
  const auto fold = [&](double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int byte = 0; byte < 8; ++byte, bits >>= 8) {
      digest ^= bits & 0xff;
      digest *= 1099511628211ull;
    }
  };
  std::ifstream in(kNciFile);
  std::string line;
  std::size_t molecules = 0;
  while (std::getline(in, line)) {
    QvChem::QvGraphMolecule mol;
    // The SMILES ends at the first blank or tab; with neither, the whole line is taken. Lines that
    // do not parse add nothing to the count or the digest.
    if (!QvChem::QvSmilesToMol(mol, line.substr(0, line.find_first_of(" \t")))) continue;
    ++molecules;
    // The digest depends on order: for each molecule the run without hydrogen terms comes first,
    // and in each run the atom charges precede the hydrogen charges.
    for (const bool withHydrogens : {false, true}) {
      const QvFP::GasteigerChargeResult result = QvFP::compute_gasteiger_charges(mol, withHydrogens);
      for (const double q : result.charges) fold(q);
      for (const double q : result.hydrogen_charges) fold(q);
    }
  }
  // A wrong count shows that the set of parsed molecules changed, which would alter the digest
  // even if the charge arithmetic stayed the same.
  EXPECT_EQ(molecules, 4999u);
  EXPECT_EQ(digest, 15847787884655846732ull);
}

}  // namespace
