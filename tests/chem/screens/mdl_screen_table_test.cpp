// The MDL screen feature table: its 893 registrations against the transcribed description list
// and the bit-order anchors, its list SMARTS against RDKit's reading, and the unique match
// counts of every list SMARTS written only with ~, [#n] and * against RDKit's on rdkit-data's
// NCI molecules.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/screens/bit_order_tables.h"
#include "chem/screens/mdl_screen_table.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/mdl_screen_descriptions.h"
#include "tests/chem/screens/screen_table_checks.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using L = QvMDLScreenList;

// The MDL type with its feature table built; the bit-setting operations are not its concern.
class MDLTableCreator : public QvSubSearchScreenCreatorBase {
 public:
  // The table is built in the constructor body because the call writes into namedBits, patterns
  // and setters, which must exist by then. The 896 slots start at 0, and a slot that the table
  // does not fill keeps that value.
  MDLTableCreator()
      : QvSubSearchScreenCreatorBase(2, 896, 0, 0, kMDLScreenBitOrder, "MDL SubSearch Screen",
                                     "0.9.0"),
        namedBits(896, 0) {
    QvBuildScreenTable(*this, kMDLScreenRows, kMDLScreenRowCount, namedBits, patterns.data(),
                       patterns.size(), setters.data(), setters.size());
  }
  bool IsValidQuery(const QvQMolBase&, const char*) const override { return false; }
  bool PrepareQuery(QvQMolBase&) const override { return false; }
  bool PrepareMolecule(QvMolBase&) const override { return false; }
  bool SetQueryBits(QvSubSearchScreen&, const QvQMolBase&) const override { return false; }
  bool SetMoleculeBits(QvSubSearchScreen&, const QvMolBase&) const override { return false; }

  // Indexed by slot number; the value is the bit that the slot's description was registered for.
  std::vector<std::uint32_t> namedBits;
  // One list for each value of the enum, whose closing Count gives the array size. The setters
  // below are laid out in the same way.
  std::array<QvScreenPatternList, static_cast<std::size_t>(L::Count)> patterns;
  std::array<QvScreenSetterList, static_cast<std::size_t>(QvMDLScreenSetterList::Count)> setters;
};

// Built on the first call and then shared by the tests, so the patterns of the table are compiled
// once.
MDLTableCreator& Creator() {
  static MDLTableCreator creator;
  return creator;
}

// Position n ties three things together: the n-th description, the n-th entry of the bit order and
// the bit that the registry returns. A row added, dropped or moved in the table shifts the
// positions after it and shows up as a run of mismatches.
TEST(MDLScreenTable, RegistersTheTranscribedDescriptionsInOrder) {
  MDLTableCreator& creator = Creator();
  QvScreenBitRegistry& registry = creator.GetBitRegistry();
  ASSERT_EQ(registry.GetNextIndex(), 893u);
  std::set<unsigned> bits;
  for (unsigned n = 0; n < 893; ++n) {
    const unsigned bit = registry.GetBit(QvTest::kMDLScreenDescriptions[n]);
    EXPECT_EQ(bit, static_cast<unsigned>(kMDLScreenBitOrder[n]))
        << "position " << n << " \"" << QvTest::kMDLScreenDescriptions[n] << '"';
    bits.insert(bit);
  }
  // The set drops duplicates, so a size of 893 proves that no two descriptions share a bit. With
  // 896 bits in the screen that leaves three unused, the ones checked below.
  EXPECT_EQ(bits.size(), 893u);
  EXPECT_EQ(registry.GetNextIndex(), 893u);  // re-registering takes no new entry
  for (unsigned never : {889u, 888u, 890u}) EXPECT_EQ(bits.count(never), 0u) << never;
  // The anchors approach a bit from both sides: slot 47 and the text "3-membered ring" must both
  // lead to 833, slot 412 and "path rare" both to 730.
  EXPECT_EQ(creator.namedBits[0], 289u);
  EXPECT_EQ(creator.namedBits[47], 833u);
  EXPECT_EQ(registry.GetBit("3-membered ring"), 833u);
  EXPECT_EQ(creator.namedBits[412], 730u);
  EXPECT_EQ(registry.GetBit("path rare"), 730u);
  // Spaces are part of the keys.
  std::set<unsigned> spaced;
  for (const char* key : {"F  (1X)", "F  (2X)", "[N,O] ~ [N,O]  (1X)", "[O,S] ~ [O,S]  (2X)",
                          "I ", "B ", "[N,O,S]  (4X)"})
    spaced.insert(registry.GetBit(key));
  // Seven texts must give seven different bits, and the unchanged index below shows that none of
  // these lookups added an entry.
  EXPECT_EQ(spaced.size(), 7u);
  EXPECT_EQ(registry.GetNextIndex(), 893u);
  // Slot 413 still holds the 0 that the constructor put there.
  EXPECT_EQ(creator.namedBits[413], 0u);
}

TEST(MDLScreenTable, TemplatesAndListsExpandAsWritten) {
  const QvScreenBitRegistry& registry = Creator().GetBitRegistry();
  (void)registry;
  // Returns the text of the k-th pattern in a list as it was compiled, which shows the result of
  // template expansion.
  const auto smarts = [](L list, std::size_t k) {
    return Creator().patterns[static_cast<std::size_t>(list)][k]->GetSmarts();
  };
  // The texts at 0 and 8 differ only in their last atom, nitrogen against oxygen, so the order in
  // which a template is expanded is pinned as well as its content.
  EXPECT_EQ(smarts(L::RingSubstituentPatterns, 0), "[R](~[R])(~[R])~[*]~[#7]");
  EXPECT_EQ(smarts(L::RingSubstituentPatterns, 8), "[R](~[R])(~[R])~[*]~[#8]");
  EXPECT_EQ(smarts(L::RingSubstituentPatterns, 24), "[R](~[R])(~[R])~[#7](~[*])~[*]");
  EXPECT_EQ(smarts(L::TertiaryPatterns, 0), "[#6](~*)(~*)~*~[#7]");
  EXPECT_EQ(smarts(L::TertiaryPatterns, 11), "[#7](~*)(~*)~*~*~*~[#8]");
  EXPECT_EQ(smarts(L::QuaternaryPatterns, 5), "*(~*)(~*)(~*)~*~*~*~[#8]");
  // The sizes add up to 551, the number of SMARTS that the parse test expects. The three lists
  // spot-checked above hold 27 + 12 + 6 = 45 of them, the number the templates expand to.
  const std::vector<std::pair<L, std::size_t>> sizes = {
      {L::FusedRingPatterns, 5},        {L::RingFrameworkPatterns, 14},
      {L::ThreeRingCountPatterns, 3},   {L::FourRingCountPatterns, 3},
      {L::FiveRingCountPatterns, 8},    {L::SixRingCountPatterns, 6},
      {L::RingSubstituentPatterns, 27}, {L::CarbonPatterns, 17},
      {L::NitrogenPatterns, 79},        {L::OxygenPatterns, 55},
      {L::SulfurPatterns, 18},          {L::NitrogenOxygenPatterns, 79},
      {L::NitrogenSulfurPatterns, 33},  {L::OxygenSulfurPatterns, 17},
      {L::PhosphorusOxygenPatterns, 3}, {L::NitrogenOxygenSulfurPatterns, 16},
      {L::HalidePatterns, 44},          {L::TertiaryPatterns, 12},
      {L::TertiaryCommonPatterns, 22},  {L::TertiaryUncommonPatterns, 9},
      {L::QuaternaryPatterns, 6},       {L::QuaternaryCommonPatterns, 4},
      {L::QuaternaryUncommonPatterns, 9}, {L::PathCommonPatterns, 26},
      {L::PathUncommonPatterns, 36}};
  for (const auto& [list, size] : sizes)
    EXPECT_EQ(Creator().patterns[static_cast<std::size_t>(list)].size(), size)
        << static_cast<int>(list);
  const std::vector<std::pair<QvMDLScreenSetterList, std::size_t>> setters = {
      {QvMDLScreenSetterList::HalideSetter, 1},
      {QvMDLScreenSetterList::HalogenElementSetters, 4},
      {QvMDLScreenSetterList::OtherElementSetters, 7},
      {QvMDLScreenSetterList::NitrogenOxygenSetter, 1},
      {QvMDLScreenSetterList::NitrogenOxygenSetters, 5},
      {QvMDLScreenSetterList::OxygenSulfurSetter, 1},
      {QvMDLScreenSetterList::OxygenSulfurSetters, 5},
      {QvMDLScreenSetterList::NitrogenOxygenSulfurSetter, 1},
      {QvMDLScreenSetterList::NitrogenOxygenSulfurSetters, 5}};
  for (const auto& [list, size] : setters)
    EXPECT_EQ(Creator().setters[static_cast<std::size_t>(list)].size(), size);
  // The keys keep their stored spelling, "quertenary_patterns" included, since a corrected one
  // would no longer be found. Each is wrapped in std::string so that the search compares text and
  // not pointers.
  for (const char* key : {"ring pattern: [R](~[R])(~[R])~[*]~N", "tertiary pattern: C(~*)(~*)~*~N",
                          "carbon pattern: C~C(~C)~C", "quertenary_patterns: *(~*)(~*)(~*)~*~N",
                          "sulphate pattern: S(~C)~C", "[N,O,S] = exo"})
    EXPECT_NE(std::find(std::begin(QvTest::kMDLScreenDescriptions),
                        std::end(QvTest::kMDLScreenDescriptions), std::string(key)),
              std::end(QvTest::kMDLScreenDescriptions))
        << key;
}

// Every row's description rebuilt from its stored SMARTS or setter text.
TEST(MDLScreenTable, TableRowsDescribeTheirSmarts) {
  std::vector<std::string> described;
  // Rows are visited in table order, so the n-th text pushed here belongs to position n of the
  // description list.
  QvForEachScreenRow(kMDLScreenRows, kMDLScreenRowCount, [&](const QvScreenTableRow& row) {
    // The readable form replaces atomic numbers by symbols: the ring pattern ending in "~[#7]" is
    // described with the prefix "ring pattern: " and ends in "~N".
    const std::string readable = row.prefix + QvMakeScreenPatternDescription(row.text);
    // A row may stand for several bits, one for each count; counts 1 and 2 would give two texts
    // ending in "(1X)" and "(2X)".
    const std::vector<int> counts = QvScreenRowCounts(row);
    switch (row.kind) {
      case QvScreenRowKind::Slot: described.push_back(row.text); break;
      case QvScreenRowKind::Pattern: described.push_back(readable); break;
      case QvScreenRowKind::MultiPattern:
      case QvScreenRowKind::GeneralPattern:
        for (int c : counts) described.push_back(readable + " (" + std::to_string(c) + "X)");
        break;
      case QvScreenRowKind::Setter:
        // A setter whose only count is 1 is described without a suffix, unlike the multi-count
        // pattern rows above, which carry "(1X)" even then.
        if (counts == std::vector<int>{1})
          described.push_back(row.text);
        else
          for (int c : counts)
            described.push_back(std::string(row.text) + " (" + std::to_string(c) + "X)");
        break;
      // Rows of these three kinds have no description of their own and must push nothing, or the
      // total of 893 would be exceeded.
      case QvScreenRowKind::CountPattern:
      case QvScreenRowKind::Branching:
      case QvScreenRowKind::RingSystem: break;
    }
  });
  // Fatal on purpose: the loop below indexes the vector up to 892.
  ASSERT_EQ(described.size(), 893u);
  for (unsigned n = 0; n < 893; ++n)
    EXPECT_EQ(described[n], QvTest::kMDLScreenDescriptions[n]) << "position " << n;
}

// Slot and setter rows are left out because their text is a description and not a SMARTS. The
// remaining rows come in table order, with templates already expanded.
std::vector<std::string> TableSmarts() {
  std::vector<std::string> smarts;
  QvForEachScreenRow(kMDLScreenRows, kMDLScreenRowCount, [&](const QvScreenTableRow& row) {
    if (row.kind != QvScreenRowKind::Slot && row.kind != QvScreenRowKind::Setter)
      smarts.push_back(row.text);
  });
  return smarts;
}

TEST(MDLScreenTable, ListSmartsParseLikeRdkit) {
  // The asserted sum is 551: each of the 17 templates leaves the count and its expansions, 45 in
  // total, take their place.
  const std::vector<std::string> smarts = TableSmarts();
  // 521 list texts, the 17 templates expanded to 45, and the two counted fused-ring patterns.
  ASSERT_EQ(smarts.size(), 521u - 17u + 45u + 2u);
  QvTest::ExpectTableSmartsParseLikeRdkit(smarts);
}

// Unique matches, at most 16,384, of the SMARTS that say nothing of aromaticity, bond orders or
// rings: both sides must find the same on every molecule (hydrogens folded, as the screens
// prepare molecules).
TEST(MDLScreenTable, StructuralCountsAgreeWithRdkit) {
  const char kNci[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
  if (!fs::exists(kNci)) GTEST_SKIP() << "rdkit-data not installed";
  // A SMILES that our parser rejects has to come back as false so that the loop can skip it, and
  // the scoped level keeps such messages out of the test output until the test ends.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  // The whole text must consist of [#n] atoms, *, ~, parentheses and ring-closure digits.
  // "[#6]~[#7]" passes, while "[R]" fails because it asks about rings.
  const std::regex structural(R"(^(?:\[#\d+\]|\*|~|\(|\)|\d)+$)");
  std::vector<std::string> smarts;
  // Runs parallel to smarts: index k means the same pattern in both, in the file given to the
  // script and in the counts read back.
  std::vector<std::unique_ptr<QvScreenPattern>> compiled;
  for (const std::string& text : TableSmarts()) {
    if (!std::regex_match(text, structural)) continue;
    smarts.push_back(text);
    compiled.push_back(std::make_unique<QvScreenPattern>(text));
  }
  // Protects against a filter that lets too little through, which would leave the comparison with
  // hardly anything to check.
  ASSERT_GT(smarts.size(), 480u);

  const QvTest::TempFile patternFile("mdl_patterns.txt");
  const QvTest::TempFile reference("mdl_patterns.tsv");
  {
    // The inner block ends the stream's life, so the file is flushed and closed before the script
    // reads it.
    std::ofstream out(patternFile.Path());
    for (const std::string& text : smarts) out << text << '\n';
  }
  const fs::path script =
      QvTest::TestSourceFolder(__FILE__) / "screen_pattern_rdkit_reference.py";
  // The script gets the pattern file, the molecule file and the output path in this order; the
  // quotes keep paths with spaces in one piece.
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + patternFile.Path() +
                              "' '" + kNci + "' '" + reference.Path() + "'";
  // A non-zero exit status skips the test, since without the reference file there is nothing to
  // compare with.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "RDKit is not available";

  // Used only to prepare molecules, so that hydrogens are folded before matching; the table
  // creator's own PrepareMolecule does nothing.
  const QvMoleculeSubSearchScreenCreator preparer;
  std::vector<unsigned> agreed(smarts.size(), 0);
  std::vector<std::string> firstDifference(smarts.size());
  std::ifstream in(kNci), rdkit(reference.Path());
  std::string line, answer;
  unsigned molecules = 0;
  // Both files are read in step, one answer line for each molecule line. The reads sit in the loop
  // condition, so a skipped molecule still uses up its answer and the pairing holds.
  for (int number = 1; std::getline(in, line) && std::getline(rdkit, answer); ++number) {
    // Keeps what follows the first tab. Without a tab, find returns npos, adding 1 wraps to 0, and
    // the line stays whole.
    answer = answer.substr(answer.find('\t') + 1);
    // A lone "-" stands in place of the counts, so there is nothing to compare for this molecule.
    if (answer == "-") continue;
    QvGraphMolecule mol;
    // The SMILES ends at the first space or tab; the rest of the line is not handed to the parser.
    if (!QvParseSmiles(mol, line.substr(0, line.find_first_of(" \t")), QvSmilesParserOptions{}))
      continue;
    preparer.PrepareMolecule(mol);
    ++molecules;
    std::stringstream counts(answer);
    std::string count;
    // The counts are separated by commas in pattern order. If the line ends early, the remaining
    // patterns gain no agreement and fall short of the total.
    for (std::size_t k = 0; k < smarts.size() && std::getline(counts, count, ','); ++k) {
      const unsigned ours = compiled[k]->CountMatches(mol);
      // Comparing as text makes an answer that is not a plain number count as a difference. Only
      // the first difference of each pattern is kept for the report.
      if (std::to_string(ours) == count) ++agreed[k];
      else if (firstDifference[k].empty())
        firstDifference[k] = "line " + std::to_string(number) + ": " + std::to_string(ours) +
                             " against " + count;
    }
  }
  // Nearly the whole input must have been compared, so skipped molecules cannot hollow out the
  // result.
  ASSERT_GT(molecules, 4900u);
  unsigned exact = 0;
  std::ostringstream differences;
  for (std::size_t k = 0; k < smarts.size(); ++k) {
    // A pattern counts as exact only if it agreed on every compared molecule; one deviation puts
    // it in the list with its first example.
    if (agreed[k] == molecules) ++exact;
    else differences << "\n  " << smarts[k] << ": " << agreed[k] << " of " << molecules
                     << " agree (" << firstDifference[k] << ")";
  }
  std::cout << exact << " of " << smarts.size() << " structural list SMARTS agree with RDKit on "
            << "all " << molecules << " molecules" << differences.str() << std::endl;
  EXPECT_EQ(exact, smarts.size()) << differences.str();
}

}  // namespace
