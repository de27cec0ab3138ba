// libFuzzer target for InChI parsing: every input is one InChI line (InChI, title, auxiliary
// information) handed to the InChI library through QvParseInChI, then read as an InChI file.
// Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/inchi_reader.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const std::string text(reinterpret_cast<const char*>(data), size);
  QvChem::QvGraphMolecule mol;
  QvChem::QvParseInChI(mol, text);
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::INCHI);
  if (in.openstring(text)) {
    for (int records = 0; records < 16 && QvChem::QvReadMolecule(in, mol); ++records) {
    }
  }
  return 0;
}
