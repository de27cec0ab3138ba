// Fragment counts and QED of the RDKit-compatible source: their pattern tables against
// RDKit 2022.09's (rdkit_smarts_tables_reference.py; skipped without RDKit) and small cases.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fp/descriptors/prepared_molecule.h"
#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "fp/sources/rdkit_descriptor_table.h"
#include "fp/sources/rdkit_fragment_table.h"
#include "fp/sources/rdkit_fragments.h"
#include "fp/sources/rdkit_qed.h"
#include "fp/sources/rdkit_qed_table.h"
#include "tests/support/molecules.h"
#include "tests/support/peer_tools.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
// Checks the fragment counts and the QED inputs at two levels: the pattern texts and parameters
// against a table written by a Python script, and the resulting values on small molecules. Most
// value tests go through the descriptor driver, while the QED properties are also read directly
// from a prepared molecule. Further tests cover requests for a few columns, a molecule with very
// many matches, and rows computed on several threads at once. The table comparison needs Python
// with RDKit, the others do not.
const auto Smiles = QvTest::PerceivedMolFromSmiles;

using QvTest::kPython;

TEST(RDKitFragmentTablesTest, PatternsAgreeWithRdkitButForTwoChangedPatterns) {
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "rdkit_smarts_tables_reference.py";
  const QvTest::TempFile output("rdkit_tables.tsv");
  // A failed script would leave no usable table, and the comparisons below would then report
  // misleading differences, so the test ends here.
  ASSERT_EQ(
      std::system(
          (std::string(kPython) + " '" + script.string() + "' '" + output.Path() + "'").c_str()),
      0);
  // Each output line holds kind, key and value separated by tabs. The value is read to the end of
  // the line, and the kinds used below are fragment, acceptor, alert and ads.
  std::map<std::string, std::map<std::string, std::string>> theirs;
  std::ifstream in(output.Path());
  for (std::string line; std::getline(in, line);) {
    std::stringstream fields(line);
    std::string kind, key, value;
    std::getline(fields, kind, '\t');
    std::getline(fields, key, '\t');
    std::getline(fields, value);
    theirs[kind][key] = value;
  }

  // The 2026 patterns of these two differ from 2022.09's; every other text is RDKit's.
  const std::map<std::string, std::string> changed = {
      {"fr_prisulfonamd", "[NH2]-S(=,-[OX1;+0;-1])(=,-[OX1;+0;-1])-[#6]"},
      {"fr_unbrch_alkane", "[R0;D2][R0;D2][R0;D2][R0;D2]"},
  };
  for (const QvFP::SimpleFragment& fragment : QvFP::simple_fragment_table()) {
    SCOPED_TRACE(fragment.column);
    // A column missing on the RDKit side ends the test, because the iterator is dereferenced right
    // after.
    const auto found = theirs["fragment"].find(fragment.column);
    ASSERT_NE(found, theirs["fragment"].end());
    const auto change = changed.find(fragment.column);
    if (change != changed.end()) {
      // For the two changed patterns both sides are pinned: the installed RDKit must still have
      // the listed text, and our table must differ from it. An RDKit with other texts for them
      // therefore fails here, and the list above has to follow.
      EXPECT_EQ(found->second, change->second);
      EXPECT_NE(found->second, fragment.smarts);
    } else {
      EXPECT_EQ(found->second, fragment.smarts);
    }
  }
  // RDKit has every special fragment too, with the ring counts written into its SMARTS.
  for (const QvFP::SpecialFragment& fragment : QvFP::special_fragment_table())
    EXPECT_TRUE(theirs["fragment"].count(fragment.column)) << fragment.column;

  // Acceptors and alerts are keyed by their position as a decimal string, "0", "1" and so on.
  // Their order is compared as well as their text, and the equal size shows that neither side has
  // extra entries.
  ASSERT_EQ(theirs["acceptor"].size(), QvFP::qed_acceptor_smarts().size());
  for (std::size_t i = 0; i < QvFP::qed_acceptor_smarts().size(); ++i)
    EXPECT_EQ(theirs["acceptor"][std::to_string(i)], QvFP::qed_acceptor_smarts()[i]) << i;
  ASSERT_EQ(theirs["alert"].size(), QvFP::qed_alert_smarts().size());
  for (std::size_t i = 0; i < QvFP::qed_alert_smarts().size(); ++i)
    EXPECT_EQ(theirs["alert"][std::to_string(i)], QvFP::qed_alert_smarts()[i]) << i;
  // These keys must stay in the order of qed_ads_parameters(), since one index serves both.
  const char* const properties[] = {"MW", "ALOGP", "HBA", "HBD", "PSA", "ROTB", "AROM", "ALERTS"};
  for (int i = 0; i < QvFP::kQedPropertyCount; ++i) {
    const QvFP::QedDesirability& p = QvFP::qed_ads_parameters()[i];
    std::ostringstream ours;
    ours.precision(17);
    std::stringstream listed(theirs["ads"][properties[i]]);
    std::vector<double> values;
    for (std::string item; std::getline(listed, item, ',');) values.push_back(std::stod(item));
    // The comparison is exact, with no tolerance. It also fixes the order of the eight numbers in
    // a line: a to f, then dmax, then weight.
    EXPECT_EQ(values, (std::vector<double>{p.a, p.b, p.c, p.d, p.e, p.f, p.dmax, p.weight}))
        << properties[i];
  }
}

// Each case checks only the columns it names; other fragment columns of the row may have any
// count.
TEST(RDKitFragmentsTest, FragmentCounts) {
  struct Case {
    const char* smiles;
    std::map<std::string, std::int64_t> counts;
    const char* why;
  };
  // Matches are counted by atom set, not by mapping. The benzene ring maps onto itself in 6
  // rotations times 2 directions, 12 ways, yet counts once. The two lactone cases differ in the
  // ring membership of the carbonyl carbon: one ring gives 1, two rings give 0.
  const Case cases[] = {
      {"c1ccccc1", {{"fr_benzene", 1}, {"fr_bicyclic", 0}}, "twelve mappings, one atom set"},
      {"c1ccc2ccccc2c1", {{"fr_benzene", 2}, {"fr_bicyclic", 1}}, "the fusion bond"},
      {"O=C1OCCC1", {{"fr_lactone", 1}, {"fr_ester", 1}}, "gamma-butyrolactone"},
      {"O=C12OCC(C1)C2", {{"fr_lactone", 0}}, "the carbonyl carbon lies in two rings"},
      {"[H]OC([H])([H])C",
       {{"fr_Al_OH", 1}, {"fr_Al_OH_noTert", 1}},
       "explicit hydrogens are suppressed first"},
      {"CCCC", {{"fr_unbrch_alkane", 1}}, "the pattern counts chain ends"},
      {"NS(=O)(=O)c1ccccc1", {{"fr_prisulfonamd", 1}, {"fr_sulfonamd", 1}}, "charge OR"},
      {"OCCN1CCCCC1",
       {{"fr_HOCCN", 1}, {"fr_piperdine", 1}, {"fr_Ndealkylation2", 1}},
       "ring nitrogen in exactly one ring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(*Smiles(c.smiles));
    for (const auto& [column, count] : c.counts) EXPECT_EQ(row.Int(column), count) << column;
  }
}

// All fragments share one registry group, so choosing the group is not enough: the request must
// also be applied column by column inside it.
TEST(RDKitFragmentsTest, OnlyRequestedFragmentsAreStored) {
  const auto mol = Smiles("NC(=O)NC1=CC=CC=C1");
  QvFP::ComputeContext context(*mol);
  const QvFP::DescriptorSchema& schema = *QvFP::RDKitDescriptorSchema();
  const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(
      context.Molecule(), context, QvFP::ColumnRequest::FromIndices({schema.IndexOf("fr_urea")}));
  EXPECT_EQ(row.Int("fr_urea"), 1);
  // A column that was not requested has to be absent, which is different from being stored as 0.
  for (const std::string& name : QvFP::rdkit_fragment_column_names())
    if (name != "fr_urea") {
      EXPECT_FALSE(row.Has(name)) << name;
    }
}

TEST(RDKitFragmentsTest, CountsAreNotCutAtTheMatchLimit) {
  // Each repeat adds one carboxylic acid, so the three columns must each read exactly 1500. A cap
  // on the number of matches below that would show up as a smaller count.
  std::string polymer;
  for (int unit = 0; unit < 1500; ++unit) polymer += "CC(C(=O)O)";
  // Only the counted columns: the E-state cache of the other groups is quadratic in size.
  const auto mol = Smiles(polymer);
  QvFP::ComputeContext context(*mol);
  std::vector<std::uint64_t> columns;
  for (const char* name : {"fr_COO", "fr_Al_COO", "fr_C_O"})
    columns.push_back(QvFP::RDKitDescriptorSchema()->IndexOf(name));
  const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(
      context.Molecule(), context, QvFP::ColumnRequest::FromIndices(columns));
  EXPECT_EQ(row.Int("fr_COO"), 1500);
  EXPECT_EQ(row.Int("fr_Al_COO"), 1500);
  EXPECT_EQ(row.Int("fr_C_O"), 1500);
}

// Reads the QED inputs before they are combined, so a wrong ring or alert count is not hidden in
// the final score.
TEST(RDKitQedTest, PropertiesOfSmallCases) {
  struct Case {
    const char* smiles;
    double arom, alerts;
  };
  const Case cases[] = {
      {"c1ccccc1", 1, 0},
      {"CC1CCCCC1", 0, 0},  // every ring atom is deleted before rings are counted
      // Triacetin: the three-ester alert once, whatever its matches, plus the ester alert.
      {"CC(=O)OCC(OC(C)=O)COC(C)=O", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = Smiles(c.smiles);
    QvFP::ComputeContext context(*mol);
    // The properties take two molecules: the context's own one and a working copy prepared from
    // the perceived one.
    const QvFP::PreparedMolecule work(context.PerceivedMolecule(), true, true, true);
    const auto properties = QvFP::qed_properties(context.Molecule(), work.Get());
    // The result is optional, so it has to be checked before the fields are read.
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->arom, c.arom);
    EXPECT_EQ(properties->alerts, c.alerts);
  }
  const auto benzene = Smiles("c1ccccc1");
  QvFP::ComputeContext context(*benzene);
  const QvFP::PreparedMolecule work(context.PerceivedMolecule(), true, true, true);
  const auto p = *QvFP::qed_properties(context.Molecule(), work.Get());
  // Six carbons and six hydrogens: 6 x 12.011 + 6 x 1.008 = 78.114.
  EXPECT_NEAR(p.mw, 78.11, 0.01);
  // Three counts and an area cannot cancel each other, so a zero sum means that all four are zero.
  EXPECT_EQ(p.hba + p.hbd + p.psa + p.rotb, 0.0);
  // The final score is read through the driver, which ties the directly computed properties to the
  // stored column.
  EXPECT_NEAR(QvFP::MakeRDKitDescriptors(*benzene).Float("qed"), 0.4426, 1e-4);
}

}  // namespace

namespace {

// Each thread matches with its own copies of the compiled patterns: rows made on fresh
// threads at once equal the rows made on this one.
TEST(RDKitPatternThreadsTest, RowsOnFreshThreadsEqualSerialRows) {
  const char* const smiles[] = {"CC(=O)Nc1ccc(O)cc1", "O=C1OCCC1",   "NC(=O)NC1=CC=CC=C1",
                                "c1ccc2ccccc2c1",     "OCCN1CCCCC1", "CC(=O)OCC(OC(C)=O)COC(C)=O"};
  // The reference rows are made before any thread starts, on the thread that runs the test.
  std::vector<QvFP::DescriptorSet> serial;
  for (const char* text : smiles) serial.push_back(QvFP::MakeRDKitDescriptors(*Smiles(text)));
  // These molecules are parsed once and used by all four threads, so the same molecule may be
  // computed on by several threads at the same time.
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  for (const char* text : smiles) mols.push_back(Smiles(text));
  // The outer vector has its final size before the threads start, and each thread appends only to
  // its own inner vector.
  std::vector<std::vector<QvFP::DescriptorSet>> rows(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < rows.size(); ++t)
    threads.emplace_back([&, t] {
      for (const auto& mol : mols) rows[t].push_back(QvFP::MakeRDKitDescriptors(*mol));
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& threadRows : rows) {
    // The loop below indexes by the serial rows, so a thread with fewer rows must stop the test
    // first.
    ASSERT_EQ(threadRows.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i)
      EXPECT_TRUE(threadRows[i] == serial[i]) << smiles[i];
  }
}

}  // namespace
