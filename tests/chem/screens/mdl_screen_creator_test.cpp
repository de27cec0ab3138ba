// The MDL screen creator (type 2): validation texts, the bit sequence and its feature functions
// on small molecules, the kept quirks of its stored format, and no false negatives on queries
// of three sources: NCI subgraphs as SMARTS, the same subgraphs as molfiles read by our MDL
// reader, and the rdkit-data SMARTS lists.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/smiles/query_from_mol.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/screen_subset_harness.h"

namespace {

using namespace QvChem;

// Turns small molecules and queries into MDL screens and checks which bits come on, found by
// description or by slot number. The helpers parse a text, pass it to one shared creator and hand
// back the screen; the checks then read single bits or a range of slots. Validation is tested
// apart, through the warnings it issues. The last test puts the pieces together on a large set:
// the bits of a query must all be present in each molecule that the query matches.
QvMDLSubSearchScreenCreator& Creator() {
  static QvMDLSubSearchScreenCreator creator;
  return creator;
}

// MDL queries made from molecules: elements and charges of atoms, orders of bonds.
constexpr unsigned kAtomOptions = QvQueryAtomOption::Element | QvQueryAtomOption::Charge;
constexpr unsigned kBondOptions = QvQueryBondOption::Order;

// Errors are made non-fatal first, so that a failed parse shows up as a test failure with its
// SMILES and does not end the run. EXPECT is used because ASSERT needs a function that returns
// void.
QvSubSearchScreen MoleculeScreen(const char* smiles) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{})) << smiles;
  QvSubSearchScreen screen;
  EXPECT_TRUE(Creator().MakeMoleculeScreen(screen, mol)) << smiles;
  return screen;
}

// The text serves as its own query name. The null test comes first in the condition, so a SMARTS
// that fails to parse is reported and not dereferenced.
QvSubSearchScreen QueryScreen(const char* smarts) {
  const std::vector<QvTest::ScreenQuery> queries = QvTest::QueriesFromSmarts({{smarts, smarts}});
  QvSubSearchScreen screen;
  EXPECT_TRUE(queries[0].query && Creator().MakeQueryScreen(screen, *queries[0].query, nullptr))
      << smarts;
  return screen;
}

// The lookup goes by the registered text, so the description must match it character for
// character, spaces and odd spellings included.
bool Has(const QvSubSearchScreen& screen, const char* description) {
  return screen.IsBitOn(Creator().GetBitRegistry().GetBit(description));
}

// A slot is a position in the creator's list of named features, not a bit position; GetNamedBit
// translates one into the other.
bool Slot(const QvSubSearchScreen& screen, unsigned slot) {
  return screen.IsBitOn(Creator().GetNamedBit(slot));
}

// Both ends of the range are included, and the slots come back in ascending order, so a result can
// be compared with a literal list.
std::vector<unsigned> SetSlots(const QvSubSearchScreen& screen, unsigned first, unsigned last) {
  std::vector<unsigned> slots;
  for (unsigned k = first; k <= last; ++k)
    if (Slot(screen, k)) slots.push_back(k);
  return slots;
}

TEST(MDLScreenCreator, ValidationTexts) {
  struct Case {
    const char* smarts;
    const char* warning;
  };
  const Case cases[] = {
      {"[#1]-C", "test : 'MDL SubSearch Screen' can not be generated for a query with explicit "
                 "hydrogen!"},
      {"[$(CO)]C", "MDL SubSearch Screen : 'test' can not be generated for a query!"},
      {"c1ccccc1", "MDL SubSearch Screen : 'test' can not be generated for a query!"},
      {"C!-C", "MDL SubSearch Screen : 'test' can not be generated for a query!"},
      {"[#6]~[#7]", nullptr},
      {"[#6,#7;H1]~[#8;-1]", nullptr},
      // Uppercase symbols are aliphatic-element terms, SMARTS "-" an aromatic-aware order.
      {"[#6]-[#6]", "MDL SubSearch Screen : 'test' can not be generated for a query!"},
      {"[N,O]1~*~*~*~*1", "MDL SubSearch Screen : 'test' can not be generated for a query!"},
  };
  for (const Case& c : cases) {
    // The query is named "q" while the validation call passes "test"; the expected texts carry the
    // latter, so the name in a warning is the caller's.
    const std::vector<QvTest::ScreenQuery> queries = QvTest::QueriesFromSmarts({{"q", c.smarts}});
    ASSERT_TRUE(queries[0].query) << c.smarts;
    bool valid = false;
    const std::vector<std::string> warnings = QvTest::CaptureScreenWarnings(
        [&] { valid = Creator().IsValidQuery(*queries[0].query, "test"); });
    // A refusal must give exactly one warning with the expected text. For accepted queries the
    // first warning, if there is one, only enriches the failure message.
    if (c.warning) {
      EXPECT_FALSE(valid) << c.smarts;
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.smarts;
    } else {
      EXPECT_TRUE(valid) << c.smarts << (warnings.empty() ? "" : warnings[0]);
    }
    // A null name silences the warnings, for accepted and refused queries alike.
    EXPECT_TRUE(QvTest::CaptureScreenWarnings([&] {
                  Creator().IsValidQuery(*queries[0].query, nullptr);
                }).empty());
  }
  // A query without atoms has a warning text of its own, and here the caller's name stands in
  // front.
  QvGraphMolecule empty;
  std::unique_ptr<QvQMolBase> emptyQuery = QvNewQMolBasePtr(empty);
  EXPECT_EQ(QvTest::CaptureScreenWarnings([&] { Creator().IsValidQuery(*emptyQuery, "caller"); }),
            std::vector<std::string>{"caller : 'MDL SubSearch Screen' invalid query molecule!"});
}

TEST(MDLScreenCreator, RingSizeBitsAndKeptQuirks) {
  // Benzene is written with alternating double bonds, yet the aromatic bits must be set, so they
  // depend on perceived aromaticity and not on lowercase symbols.
  const QvSubSearchScreen benzene = MoleculeScreen("C1=CC=CC=C1");
  for (const char* bit : {"6-membered ring (1X)", "6-membered aromatic ring (1X)",
                          "6-membered carbon ring (1X)", "6-membered ring min 5 carbons",
                          "6-membered C~C~C~C~C~C", "6-membered C=C-C=C-C=C"})
    EXPECT_TRUE(Has(benzene, bit)) << bit;
  EXPECT_FALSE(Has(benzene, "6-membered ring (2X)"));
  // The "uncommon" bit stands for rings that no count pattern of their size covers; a ring of six
  // carbons is covered.
  EXPECT_FALSE(Has(benzene, "6-membered uncommon"));
  const QvSubSearchScreen cyclohexane = MoleculeScreen("C1CCCCC1");
  EXPECT_TRUE(Has(cyclohexane, "6-membered saturated ring"));
  EXPECT_TRUE(Has(cyclohexane, "6-membered C-C-C-C-C-C"));
  EXPECT_FALSE(Has(cyclohexane, "6-membered aromatic ring (1X)"));
  // One ring sets bits at several levels of detail: a hetero atom, a nitrogen, a nitrogen in an
  // aromatic ring, and the full element sequence.
  const QvSubSearchScreen pyridine = MoleculeScreen("c1ccncc1");
  for (const char* bit : {"6-membered ring min 1 hetero (1X)", "6-membered ring min 1 N",
                          "6-membered aromatic ring min 1 N", "6-membered N~C~C~C~C~C"})
    EXPECT_TRUE(Has(pyridine, bit)) << bit;
  EXPECT_FALSE(Has(pyridine, "6-membered ring min 2 N"));
  // Kept: "min 5 carbons" counts rings of at least four carbons, so a pyrimidine sets it.
  EXPECT_TRUE(Has(MoleculeScreen("c1cncnc1"), "6-membered ring min 5 carbons"));
  // Kept: no count pattern covers one sulfur and four carbons, so thiophene is "uncommon".
  const QvSubSearchScreen thiophene = MoleculeScreen("c1ccsc1");
  EXPECT_TRUE(Has(thiophene, "5-membered S~C~C~C~C"));
  EXPECT_TRUE(Has(thiophene, "5-membered uncommon"));
  // One oxygen and four carbons do have a count pattern, so furan stays out of the remainder that
  // thiophene falls into.
  EXPECT_FALSE(Has(MoleculeScreen("c1ccoc1"), "5-membered uncommon"));
  const QvSubSearchScreen pyrrole = MoleculeScreen("N1C=CC=C1");
  for (const char* bit : {"5-membered aromatic ring exactly 1 N", "5-membered aromatic ring min 1 N",
                          "5-membered N~C~C~C~C", "5-membered N-C=C-C=C"})
    EXPECT_TRUE(Has(pyrrole, bit)) << bit;
  const QvSubSearchScreen triaziridine = MoleculeScreen("N1NN1");
  for (const char* bit : {"3-membered ring", "3-membered ring min 1 hetero", "3-membered uncommon"})
    EXPECT_TRUE(Has(triaziridine, bit)) << bit;
  // Naphthalene's only cycle in this range is its outer one: 6 + 6 atoms less the 2 shared ones
  // gives 10.
  EXPECT_TRUE(Has(MoleculeScreen("c1ccc2ccccc2c1"), "10-12-membered ring"));
  // The three-ring and the four-ring are joined by a bond and share no atom; slots 136 to 140 must
  // stay off for such a pair.
  EXPECT_TRUE(SetSlots(MoleculeScreen("C1CC1C1CCC1"), 136, 140).empty());
  // A query five-ring with one N-or-O atom: ring and hetero bits, no element, no remainder.
  const QvSubSearchScreen query = QueryScreen("[#6]1~[#6]~[#6]~[#6]~[#7,#8]~1");
  EXPECT_TRUE(Has(query, "5-membered ring (1X)"));
  EXPECT_TRUE(Has(query, "5-membered ring min 1 hetero (1X)"));
  EXPECT_FALSE(Has(query, "5-membered ring min 1 N"));
  EXPECT_FALSE(Has(query, "5-membered ring min 1 O"));
  EXPECT_FALSE(Has(query, "5-membered uncommon"));
}

TEST(MDLScreenCreator, SubstitutionExocyclicAndAtomTypes) {
  // A lone methyl group has no second substituent to be placed against, and the ring holds no
  // hetero atom, so none of the slots 141 to 204 applies.
  EXPECT_TRUE(SetSlots(MoleculeScreen("Cc1ccccc1"), 141, 204).empty());
  const QvSubSearchScreen oXylene = MoleculeScreen("Cc1ccccc1C");
  EXPECT_TRUE(Has(oXylene, "6-membered orto (1X)"));
  EXPECT_TRUE(Has(oXylene, "6-membered orto C-C"));
  EXPECT_FALSE(Has(oXylene, "6-membered meta (1X)"));
  EXPECT_TRUE(Has(MoleculeScreen("Cc1ccc(C)cc1"), "6-membered para C-C"));
  // Here the N is the ring atom itself and the C is the methyl on the ring carbon next to it, so
  // one substituent is enough.
  EXPECT_TRUE(Has(MoleculeScreen("Cc1ccccn1"), "6-membered N orto C"));
  const QvSubSearchScreen aminopyridine = MoleculeScreen("Nc1ccccn1");
  EXPECT_FALSE(Has(aminopyridine, "6-membered N orto N"));  // never set: kept
  // The substituent next to the ring nitrogen is an amino group, so there is no carbon for this
  // bit to find.
  EXPECT_FALSE(Has(aminopyridine, "6-membered N orto C"));
  // Kept: the "O-N" bits come from two oxygens.
  const QvSubSearchScreen catechol = MoleculeScreen("Oc1ccccc1O");
  EXPECT_TRUE(Has(catechol, "6-membered orto O-N"));
  EXPECT_TRUE(Has(catechol, "6-membered orto (hetero)"));
  const QvSubSearchScreen cyclohexanone = MoleculeScreen("O=C1CCCCC1");
  EXPECT_TRUE(Has(cyclohexanone, "O= exo (1X)"));
  EXPECT_TRUE(Has(cyclohexanone, "O= exo 6-membered"));
  EXPECT_FALSE(Has(cyclohexanone, "O- exo (1X)"));
  // Ethyl acetate has both a double-bonded and a single-bonded oxygen but no ring, so neither can
  // be exocyclic.
  EXPECT_TRUE(SetSlots(MoleculeScreen("CCOC(C)=O"), 245, 286).empty());
  // The four bits describe one atom: a nitrogen with one neighbour, no hydrogen and a triple bond,
  // hence valence 3. The triple bond must not count as N= as well.
  const QvSubSearchScreen nitrile = MoleculeScreen("CC#N");
  for (const char* bit : {"N# (1X)", "[NX1]", "[NH0]", "nitrogen min val 3 (1X)"})
    EXPECT_TRUE(Has(nitrile, bit)) << bit;
  EXPECT_FALSE(Has(nitrile, "N= (1X)"));
  // Two double and two single bonds give the sulfur valence 6 with four neighbours.
  const QvSubSearchScreen sulfone = MoleculeScreen("CS(=O)(=O)C");
  for (const char* bit : {"sulphate min val 6 (1X)", "[SX4]", "S= (1X)"})
    EXPECT_TRUE(Has(sulfone, bit)) << bit;
  // The count in a description is a lower bound: five oxygens set the (4X) bit.
  const QvSubSearchScreen fiveOxygens = MoleculeScreen("OCC(O)C(O)C(O)CO");
  EXPECT_TRUE(Has(fiveOxygens, "oxygen (4X)"));
}

TEST(MDLScreenCreator, PathsNeighbourhoodsAndRemainders) {
  const QvSubSearchScreen ethanol = MoleculeScreen("CCO");
  EXPECT_EQ(SetSlots(ethanol, 367, 406), (std::vector<unsigned>{382}));
  const QvSubSearchScreen acid = MoleculeScreen("CC(=O)O");
  EXPECT_TRUE(Has(acid, "O-C-C") && Has(acid, "O-C=O") && Has(acid, "C(-C)(=O)-O"));
  // One of the two oxygens is double-bonded, so no path with single bonds on both sides of the
  // carbon exists.
  EXPECT_FALSE(Has(acid, "O-C-O"));
  // At radius 1 only the carbon has hetero neighbours, three of them, hence (1X) for both minimums
  // and no (2X). At radius 2 each nitrogen sees the other nitrogen and the oxygen, and the oxygen
  // sees both nitrogens, so all four atoms reach two, while the carbon alone reaches three.
  const QvSubSearchScreen urea = MoleculeScreen("NC(N)=O");
  EXPECT_TRUE(Has(urea, "N-C=O") && Has(urea, "C(-N)(-N)=O") && Has(urea, "N-C-N"));
  EXPECT_TRUE(Has(urea, "min 2 hetero neighs (radius 1) (1X)"));
  EXPECT_TRUE(Has(urea, "min 3 hetero neighs (radius 1) (1X)"));
  EXPECT_FALSE(Has(urea, "min 2 hetero neighs (radius 1) (2X)"));
  EXPECT_TRUE(Has(urea, "min 2 hetero neighs (radius 2) (4X)"));
  EXPECT_TRUE(Has(urea, "min 3 hetero neighs (radius 2) (1X)"));
  EXPECT_TRUE(SetSlots(MoleculeScreen("CCC(C)CC"), 345, 366).empty());
  // The nitrogen of piperidine has two carbon neighbours; the bridgehead nitrogen in the next line
  // has three, all through ring bonds.
  EXPECT_FALSE(Has(MoleculeScreen("C1CCNCC1"), "N(~C)(~C)~C (in ring)"));
  EXPECT_TRUE(Has(MoleculeScreen("C1CN2CCC1CC2"), "N(~C)(~C)~C (in ring)"));
  for (const char* smiles : {"CC(C)C", "CC(C)(C)C"})
    EXPECT_TRUE(SetSlots(MoleculeScreen(smiles), 407, 410).empty()) << smiles;
  EXPECT_TRUE(SetSlots(MoleculeScreen("CC(F)(F)F"), 409, 410).empty());
  // A three-ring: all remainder bits on the molecule, none on the query.
  EXPECT_EQ(SetSlots(MoleculeScreen("C1CC1"), 407, 412),
            (std::vector<unsigned>{407, 408, 409, 410, 411, 412}));
  // A remainder bit says that the listed patterns do not fit, which may cease to hold once the
  // ring is part of a larger molecule. A query that set it could then reject a molecule it
  // matches.
  EXPECT_TRUE(SetSlots(QueryScreen("[#6]1~[#6]~[#6]~1"), 407, 412).empty());
  // No halide: no halogen setter bits.
  EXPECT_FALSE(Has(MoleculeScreen("CCO"), "Cl (1X)"));
  EXPECT_TRUE(Has(MoleculeScreen("ClCCl"), "Cl (2X)"));
  // A second screening leaves only the second molecule's bits.
  QvGraphMolecule first, second;
  ASSERT_TRUE(QvParseSmiles(first, "ClC1CCCCC1", QvSmilesParserOptions{}));
  ASSERT_TRUE(QvParseSmiles(second, "CCO", QvSmilesParserOptions{}));
  QvSubSearchScreen screen;
  Creator().MakeMoleculeScreen(screen, first);
  Creator().MakeMoleculeScreen(screen, second);
  // The same screen object is filled twice on purpose: chlorine or six-ring bits left over from
  // the first molecule would make it differ from a fresh ethanol screen.
  EXPECT_EQ(screen, MoleculeScreen("CCO"));
  for (unsigned never : {889u, 888u, 890u}) EXPECT_FALSE(MoleculeScreen("ClC1CCCCC1").IsBitOn(never));
}

TEST(MDLScreenCreator, NoFalseNegativesOnThreeQuerySources) {
  if (QvTest::ScreenQueryFolder().empty()) GTEST_SKIP() << "RDKit or rdkit-data missing";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const QvMDLSubSearchScreenCreator& creator = Creator();
  // The targets are screened once and shared by the four query sources below.
  std::vector<QvTest::ScreenTarget> targets = QvTest::ScreenNciTargets(creator);
  ASSERT_GT(targets.size(), 4900u);
  // The same subgraphs are written in two ways, once with open bonds and once with Kekulé orders,
  // under the same names, so the two reports can be compared.
  std::vector<QvTest::ScreenNamedText> anyBonds, kekuleBonds;
  for (const QvTest::ScreenSubgraph& subgraph : QvTest::ScreenSubgraphs()) {
    anyBonds.push_back({subgraph.name, subgraph.anySmarts});
    kekuleBonds.push_back({subgraph.name, subgraph.kekuleSmarts});
  }
  const std::vector<QvTest::ScreenSubsetReport> reports = {
      QvTest::CheckScreenSubsets(creator, "NCI subgraphs as SMARTS ([#n], ~)",
                                 QvTest::QueriesFromSmarts(anyBonds), targets),
      QvTest::CheckScreenSubsets(creator, "NCI subgraphs as SMARTS ([#n], Kekule bonds)",
                                 QvTest::QueriesFromSmarts(kekuleBonds), targets),
      QvTest::CheckScreenSubsets(
          creator, "NCI subgraphs as molfiles (element, charge; order)",
          QvTest::QueriesFromMolfiles(QvTest::ScreenSubgraphMolfiles(), kAtomOptions,
                                      kBondOptions),
          targets),
      QvTest::CheckScreenSubsets(creator, "rdkit-data SMARTS lists",
                                 QvTest::QueriesFromSmarts(QvTest::ScreenListQueries()), targets)};
  // The summary is printed for passing sources too, which keeps the numbers of accepted and
  // refused queries visible.
  for (const QvTest::ScreenSubsetReport& report : reports) {
    std::cout << report.Summary() << std::endl;
    EXPECT_EQ(report.violationCount, 0u) << report.Summary();
  }
  // A refused query cannot cause a violation, so zero violations alone could mean that nothing was
  // compared. These counts make sure that the queries were really accepted and that enough of them
  // matched.
  EXPECT_EQ(reports[0].accepted, 300u);
  EXPECT_EQ(reports[1].refused.size(), 300u);  // "-" and "=" are not MDL bond terms
  EXPECT_EQ(reports[2].accepted, 300u);
  EXPECT_GT(reports[0].matchingPairs, 20000u);
}

}  // namespace
