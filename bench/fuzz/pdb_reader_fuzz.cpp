// libFuzzer target for PDB reading: every input is read as PDB text under the default reader
// flavour, with every atom and header kept, and with TER ending molecules; each molecule then
// gets connectivity from 3D, and the first one a neighbour search by each method.
// Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/nearest_nbrs.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (unsigned flavour : {0x16u, 0xFFu, 0x1Fu}) {
    QvPlatform::qvisstream in;
    if (!in.openstring(text)) return 0;
    for (int records = 0; records < 16; ++records) {
      QvChem::QvGraphMolecule mol;
      if (!QvChem::QvReadPDBFile(in, mol, flavour)) break;
      QvChem::QvDetermineConnectivity(mol, true);
      if (records == 0 && flavour == 0xFFu) {
        for (unsigned method : {1u, 2u, 3u}) {
          std::unique_ptr<QvSystem::QvIterBase<QvChem::QvNbrs>> pairs(
              QvChem::QvGetNearestNbrs(mol, 2.5, method));
          for (unsigned n = 0; pairs && pairs->IsValid() && n < 100000; pairs->Next(), ++n) {}
        }
      }
    }
  }
  return 0;
}
