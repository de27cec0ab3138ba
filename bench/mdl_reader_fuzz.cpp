// libFuzzer target for the molfile and SD reader and writer: every input is read as an SD
// file (all records, kept empty records and re-examined wedges included), as a single
// molfile and as an RD file; each molecule read from the SD file is written as V2000 and as
// V3000 and read back.
// Built by bench/fuzz_mdl.sh, outside the CMake build.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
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
  const unsigned variants[][2] = {{QvChem::QvFormat::SDF, 0x400D},
                                  {QvChem::QvFormat::MDL, 0x4000},
                                  {QvChem::QvFormat::RDF, 0xC008}};
  for (const auto& variant : variants) {
    QvChem::qvmolistream in;
    in.SetFormat(variant[0]);
    in.SetFlavor(variant[0], variant[1]);
    if (!in.openstring(text)) continue;
    QvChem::QvGraphMolecule mol;
    for (int records = 0; records < 64 && QvChem::QvReadMolecule(in, mol); ++records) {
      if (variant[0] != QvChem::QvFormat::SDF || records >= 4) continue;
      // No 2D layout: the writer's own lines are what is fuzzed here.
      for (unsigned flavour : {0x4817u, 0x481Fu}) {
        std::string written;
        if (!QvChem::QvWriteMolToString(written, QvChem::QvFormat::SDF, flavour, false, mol)) continue;
        QvChem::qvmolistream back;
        back.SetFormat(QvChem::QvFormat::SDF);
        QvChem::QvGraphMolecule again;
        if (back.openstring(written)) QvChem::QvReadMolecule(back, again);
      }
    }
  }
  return 0;
}
