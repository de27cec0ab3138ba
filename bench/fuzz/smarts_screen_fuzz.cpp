// libFuzzer target for the SMARTS screen (type 3): the input is a SMARTS query, optionally
// followed by a newline and a SMILES molecule. The query gets its screen through the safe
// entry; the molecule, when it reads, gets its screen too. The promise: whenever the search
// finds the query in the molecule, the query's screen lies inside the molecule's (a screen
// may rule a match out, never in); a refused query leaves an untyped screen. Built by
// bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

const QvChem::QvSMARTSSubSearchScreenCreator& Creator() {
  static const QvChem::QvSMARTSSubSearchScreenCreator creator;
  return creator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace QvChem;
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string smarts = input.substr(0, newline);
  if (smarts.find('\0') != std::string::npos) return 0;

  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
  if (!QvParseSmarts(*query, smarts.c_str(), 3)) return 0;
  QvSubSearchScreen queryScreen;
  const bool accepted = Creator().MakeQueryScreen(queryScreen, *query, nullptr);
  if (accepted != queryScreen.IsValid()) std::abort();
  if (!accepted || newline == std::string::npos) return 0;

  QvGraphMolecule mol;
  if (!QvParseSmiles(mol, input.substr(newline + 1), QvSmilesParserOptions{})) return 0;
  QvSubSearchScreen molScreen;
  if (!Creator().MakeMoleculeScreen(molScreen, mol)) std::abort();
  // The search runs on the molecule as the creator prepared it, as a screened search does.
  std::unique_ptr<QvMolBase> prepared(QvNewMolBase(mol, QvMolKind::Graph));
  Creator().PrepareMolecule(*prepared);
  QvSubSearch search(*query);
  if (!search.IsValid()) return 0;
  QvPrepareSearch(*prepared, search);
  if (search.SingleMatch(*prepared) && !QvScreenMayContain(molScreen, queryScreen)) std::abort();
  return 0;
}
