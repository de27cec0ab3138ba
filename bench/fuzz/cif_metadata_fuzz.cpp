// libFuzzer target for stored CIF metadata: every input is parsed as CIF metadata (through
// gemmi's CIF reader, instrumented with the tree), written back as text, and that text must
// parse again to the same text. The input also serves as a molecule's stored text for the
// PDB header records and the metadata refresh of its entry ids. Built by bench/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/structure/cif_metadata.h"
#include "chem/structure/pdb_names.h"
#include "foundation/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const std::string text(reinterpret_cast<const char*>(data), size);
  QvChem::QvCIFMetadata meta;
  if (meta.Parse(text)) {
    const std::string written = meta.ToText();
    QvChem::QvCIFMetadata again;
    // What the writer wrote must read back, and read back the same.
    if (!again.Parse(written) || again.ToText() != written) __builtin_trap();
  }
  QvChem::QvGraphMolecule mol;
  mol.SetTitle("fuzz entry");
  QvChem::QvSetCIFBlockData(mol, text);
  QvChem::QvExtractPDBHeaderFromCIF(mol);
  QvChem::QvCIFMetadata fromMol(mol);
  fromMol.ApplyEntryId(mol);
  fromMol.ToText();
  return 0;
}
