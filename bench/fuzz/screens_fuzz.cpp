// libFuzzer property target for the substructure screens. The input's first line is a molecule
// SMILES, the rest a query: read as a SMILES (the query made from that molecule, under the masks
// each screen type expects), as a SMARTS, and, when it spans lines, as a molfile. For every
// screen creator and every query it accepts, preparing and screening must not crash or hang,
// and when our substructure search finds the query in the molecule as the creator prepared it,
// the query's screen must be a subset of the molecule's: a break aborts, so the fuzzer keeps
// the input. Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/query_from_mol.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

struct ScreenType {
  std::unique_ptr<QvSubSearchScreenCreatorBase> creator;
  unsigned atomOptions;  // masks for queries made from molecules
  unsigned bondOptions;
};

const std::vector<ScreenType>& Types() {
  static const std::vector<ScreenType> types = [] {
    std::vector<ScreenType> list;
    list.push_back({std::make_unique<QvMoleculeSubSearchScreenCreator>(),
                    QvQueryAtomOption::Element | QvQueryAtomOption::Charge |
                        QvQueryAtomOption::Aromaticity | QvQueryAtomOption::Ring,
                    QvQueryBondOption::Order | QvQueryBondOption::Aromaticity});
    list.push_back({std::make_unique<QvMDLSubSearchScreenCreator>(),
                    QvQueryAtomOption::Element | QvQueryAtomOption::Charge,
                    QvQueryBondOption::Order});
    return list;
  }();
  return types;
}

std::unique_ptr<QvQMolBase> FromMolecule(QvMolBase& mol, const ScreenType& type) {
  if (mol.NumAtoms() == 0) return nullptr;
  QvAssignAromaticFlags(mol, 2);
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr(mol);
  if (!query || query->NumAtoms() == 0) return nullptr;
  query->BuildExpressions(type.atomOptions, type.bondOptions);
  return query;
}

void Check(const ScreenType& type, const QvQMolBase& query, const QvMolBase& original,
           QvMolBase& prepared, const QvSubSearchScreen& moleculeScreen, const char* form) {
  QvSubSearchScreen queryScreen;
  if (!type.creator->MakeQueryScreen(queryScreen, query, nullptr)) return;
  QvSubSearch search(query);
  if (!search.IsValid()) return;
  QvPrepareSearch(prepared, search);
  if (!search.SingleMatch(prepared)) return;
  if (!QvScreenMayContain(moleculeScreen, queryScreen)) {
    std::fprintf(stderr, "%s: a %s query's screen is no subset of its match's (%u atoms)\n",
                 type.creator->GetScreenType().GetName().c_str(), form, original.NumAtoms());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
    return true;
  }();
  (void)quiet;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string::npos) return 0;
  const std::string moleculeText = input.substr(0, newline);
  const std::string queryText = input.substr(newline + 1);

  QvGraphMolecule mol;
  if (!QvParseSmiles(mol, moleculeText, QvSmilesParserOptions{}) || mol.NumAtoms() == 0) return 0;
  for (const ScreenType& type : Types()) {
    QvSubSearchScreen moleculeScreen;
    if (!type.creator->MakeMoleculeScreen(moleculeScreen, mol)) continue;
    std::unique_ptr<QvMolBase> prepared(QvNewMolBase(mol));
    type.creator->PrepareMolecule(*prepared);

    QvGraphMolecule source;
    if (QvParseSmiles(source, queryText, QvSmilesParserOptions{}))
      if (std::unique_ptr<QvQMolBase> query = FromMolecule(source, type))
        Check(type, *query, mol, *prepared, moleculeScreen, "SMILES");
    std::unique_ptr<QvQMolBase> smarts = QvNewQMolBasePtr();
    if (QvParseSmarts(*smarts, queryText.c_str(), 3) && smarts->NumAtoms() != 0)
      Check(type, *smarts, mol, *prepared, moleculeScreen, "SMARTS");
    if (queryText.find('\n') != std::string::npos) {
      qvmolistream in;
      in.SetFormat(QvFormat::MDL);
      QvGraphMolecule molfile;
      if (in.openstring(queryText) && QvReadMolecule(in, molfile))
        if (std::unique_ptr<QvQMolBase> query = FromMolecule(molfile, type))
          Check(type, *query, mol, *prepared, moleculeScreen, "molfile");
    }
  }
  return 0;
}
