// libFuzzer target for the SMILES reader: every input is parsed in lenient and strict mode,
// with and without kekulization. Built by bench/fuzz_smiles.sh, outside the CMake build.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (unsigned variant = 0; variant < 4; ++variant) {
    QvChem::QvSmilesParserOptions options;
    options.strict = (variant & 1) != 0;
    options.noKekulize = (variant & 2) != 0;
    options.extensions = true;
    QvChem::QvGraphMolecule mol;
    QvChem::QvParseSmiles(mol, text.c_str(), options);
  }
  return 0;
}
