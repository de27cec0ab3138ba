// Every stored screen keeps its meaning: digests of the molecule screens of rdkit-data's NCI
// molecules and SD files, and of the query screens of the harness query sets, for all three
// screen types, must equal the digests recorded when the screens were first made. A changed
// digest means some bit of some screen moved.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/query_from_mol.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/screen_subset_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

// The order counts, because one digest runs over the screens of all files in turn. Moving, adding
// or dropping a file changes the recorded value even if no screen changes.
const char* const kSdFiles[] = {
    "/usr/share/RDKit/Data/NCI/first_200.props.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf",
    "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf",
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
};

// FNV-1a over the type, the size and the bit words of every screen in order; an untyped
// screen (refused) adds a marker only.
class ScreenDigest {
 public:
  void Add(const QvSubSearchScreen& screen) {
    ++count_;
    if (!screen.IsValid()) {
      // Without a marker, a refused molecule would leave no trace in the hash, and a change in
      // which molecules are refused could go unseen.
      Mix(0xffffffffu);
      return;
    }
    Mix(static_cast<std::uint32_t>(screen.GetScreenType()->GetType()));
    Mix(static_cast<std::uint32_t>(screen.GetSize()));
    const std::uint32_t* words = screen.GetWords();
    for (std::uint64_t w = 0; w < screen.GetWordCount(); ++w) Mix(words[w]);
  }
  std::uint64_t Value() const { return hash_; }
  unsigned Count() const { return count_; }

 private:
  // The bytes are taken from the low end by shifting, so the digest does not depend on the
  // machine's byte order. The size 896, which is 0x380, feeds 0x80, 0x03, 0 and 0. The unsigned
  // product wraps at 64 bits, as the hash needs.
  void Mix(std::uint32_t word) {
    for (int k = 0; k < 4; ++k) hash_ = (hash_ ^ ((word >> (8 * k)) & 0xffu)) * 1099511628211ull;
  }
  // The start value is part of each recorded digest, so changing it makes all of them invalid.
  std::uint64_t hash_ = 1469598103934665603ull;
  unsigned count_ = 0;
};

std::vector<std::unique_ptr<QvMolBase>> ReadNci() {
  std::vector<std::unique_ptr<QvMolBase>> mols;
  std::ifstream in(QvTest::kScreenNciFile);
  for (std::string line; std::getline(in, line);) {
    auto mol = std::make_unique<QvGraphMolecule>();
    // The SMILES ends at the first blank or tab; with neither, the whole line is taken. A line
    // that does not parse is left out and not counted, so a parser change shows first in the
    // molecule count.
    if (QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")), QvSmilesParserOptions{}))
      mols.push_back(std::move(mol));
  }
  return mols;
}

// Read as a user reads a file: the stream's default read of each record.
std::vector<std::unique_ptr<QvMolBase>> ReadSdFiles() {
  std::vector<std::unique_ptr<QvMolBase>> mols;
  for (const char* path : kSdFiles) {
    qvmolistream in;
    // A missing file is passed over here, but its molecules are then missing from the expected
    // count of 975, so the test still fails.
    if (!in.open(path)) continue;
    for (;;) {
      auto mol = std::make_unique<QvGraphMolecule>();
      // The end of the file and a record that cannot be read both stop the loop. A bad record
      // therefore drops the rest of its file as well, which the count reveals.
      if (!QvReadMolecule(in, *mol)) break;
      mols.push_back(std::move(mol));
    }
  }
  return mols;
}

// The creator and the queries are held as functions, so nothing is built while the tests are being
// registered. The query sets are made only once the test runs and has found its data files.
struct TypeCase {
  const char* name;
  std::function<std::unique_ptr<QvSubSearchScreenCreatorBase>()> make;
  std::function<std::vector<QvTest::ScreenQuery>()> queries;
  std::uint64_t nci, sd, query;  // recorded digests
};

// The member pointer chooses which text of each subgraph to take, so one function serves the
// SMILES and both SMARTS forms.
std::vector<QvTest::ScreenNamedText> SubgraphTexts(std::string QvTest::ScreenSubgraph::*form) {
  std::vector<QvTest::ScreenNamedText> texts;
  for (const QvTest::ScreenSubgraph& subgraph : QvTest::ScreenSubgraphs())
    texts.push_back({subgraph.name, subgraph.*form});
  return texts;
}

void Append(std::vector<QvTest::ScreenQuery>& to, std::vector<QvTest::ScreenQuery> from) {
  for (QvTest::ScreenQuery& query : from) to.push_back(std::move(query));
}

// The order of the sets is part of the query digest, so a new set changes the value wherever it is
// put. The SMILES queries also ask for aromaticity and ring membership, while the molfile queries
// ask only for element, charge and bond order.
std::vector<QvTest::ScreenQuery> AllQueries(bool fromSmiles) {
  std::vector<QvTest::ScreenQuery> queries;
  if (fromSmiles) {
    Append(queries, QvTest::QueriesFromSmiles(
                        SubgraphTexts(&QvTest::ScreenSubgraph::smiles),
                        QvQueryAtomOption::Element | QvQueryAtomOption::Charge |
                            QvQueryAtomOption::Aromaticity | QvQueryAtomOption::Ring,
                        QvQueryBondOption::Order | QvQueryBondOption::Aromaticity));
  }
  Append(queries, QvTest::QueriesFromSmarts(SubgraphTexts(&QvTest::ScreenSubgraph::anySmarts)));
  Append(queries,
         QvTest::QueriesFromSmarts(SubgraphTexts(&QvTest::ScreenSubgraph::kekuleSmarts)));
  Append(queries, QvTest::QueriesFromMolfiles(QvTest::ScreenSubgraphMolfiles(),
                                              QvQueryAtomOption::Element | QvQueryAtomOption::Charge,
                                              QvQueryBondOption::Order));
  Append(queries, QvTest::QueriesFromSmarts(QvTest::ScreenListQueries()));
  return queries;
}

class ScreenDigestTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ScreenDigestTest, ScreensOfNciSdFilesAndQueriesKeepEveryBit) {
  const TypeCase& type = GetParam();
  // With an error code, exists returns false on a file system error instead of throwing, so an
  // unreadable path leads to a skip.
  std::error_code error;
  if (!fs::exists(QvTest::kScreenNciFile, error) || !fs::exists(kSdFiles[0], error))
    GTEST_SKIP() << "no rdkit-data";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const std::unique_ptr<QvSubSearchScreenCreatorBase> creator = type.make();

  ScreenDigest nci, sd, query;
  for (const auto& mol : ReadNci()) {
    QvSubSearchScreen screen;
    // The result is not checked, because a refusal is part of what is recorded: the screen stays
    // untyped and adds its marker.
    creator->MakeMoleculeScreen(screen, *mol);
    nci.Add(screen);
  }
  for (const auto& mol : ReadSdFiles()) {
    QvSubSearchScreen screen;
    creator->MakeMoleculeScreen(screen, *mol);
    sd.Add(screen);
  }
  // The counts tell a change in reading from a change in the bits. If a count is wrong, the digest
  // below it differs for that reason alone.
  EXPECT_EQ(nci.Count(), 4999u);
  EXPECT_EQ(sd.Count(), 975u);
  EXPECT_EQ(nci.Value(), type.nci) << std::hex << nci.Value();
  EXPECT_EQ(sd.Value(), type.sd) << std::hex << sd.Value();

  const std::vector<QvTest::ScreenQuery> queries = type.queries();
  // The molecule digests have already been checked here, and a failure among them still counts
  // after the skip.
  if (queries.empty()) GTEST_SKIP() << "no RDKit for the query sets";
  for (const QvTest::ScreenQuery& entry : queries) {
    QvSubSearchScreen screen;
    // An entry without a query still adds an untyped screen, so it keeps its place in the
    // sequence.
    if (entry.query) creator->MakeQueryScreen(screen, *entry.query, nullptr);
    query.Add(screen);
  }
  EXPECT_EQ(query.Value(), type.query) << std::hex << query.Value();
}

// The mdl and smarts types share one group of query sets, and only the molecule type adds the
// queries made from SMILES. The digests are written in decimal, while the failure messages add the
// new value in hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, ScreenDigestTest,
    ::testing::Values(
        TypeCase{"molecule", [] { return std::make_unique<QvMoleculeSubSearchScreenCreator>(); },
                 [] { return AllQueries(true); }, 18406277257527272151ull,
                 7491126576275878967ull, 12409405399662134572ull},
        TypeCase{"mdl", [] { return std::make_unique<QvMDLSubSearchScreenCreator>(); },
                 [] { return AllQueries(false); }, 527096621949909811ull, 4083754674498575949ull,
                 14057664686801663428ull},
        TypeCase{"smarts", [] { return std::make_unique<QvSMARTSSubSearchScreenCreator>(); },
                 [] { return AllQueries(false); }, 4503350807395421798ull,
                 12455662598204738631ull, 16220202406048957098ull}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

}  // namespace
