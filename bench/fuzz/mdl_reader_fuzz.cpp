// libFuzzer target for the molfile and SD reader and writer: every input is read as an SD
// file (all records, kept empty records and re-examined wedges included), as a single
// molfile and as an RD file; each molecule read from the SD file is written as V2000 and as
// V3000 and read back. 3D records also get their Kallisto atom and bond rows (NaN, coinciding
// and far-apart atoms reach the charge model and the Sterimol scan this way); a present value
// that is not finite breaks the rows' promise.
// Built by bench/fuzz/fuzz.sh.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/sources/kallisto_sources.h"

namespace {

// The dense charge solve is cubic; small records keep an input within the fuzzer's time limit.
constexpr unsigned kKallistoFuzzAtoms = 256;

template <class Batch>
void CheckFinite(const Batch& batch, std::size_t columns) {
  for (std::size_t c = 0; c < columns; ++c)
    for (std::size_t r = 0; r < batch.ColumnValues(c).size(); ++r)
      if (batch.ColumnValidity(c)[r] && !std::isfinite(batch.ColumnValues(c)[r])) __builtin_trap();
}

void ComputeKallistoRows(const QvChem::QvMolBase& mol) {
  if (mol.GetDimension() != 3 || mol.NumAtoms() > kKallistoFuzzAtoms) return;
  const QvFP::AtomDescriptorBatch atoms = QvFP::MakeKallistoAtomDescriptorBatch(mol);
  if (atoms.AtomCount() != 0 && atoms.AtomCount() != mol.NumAtoms()) __builtin_trap();
  CheckFinite(atoms, 8);
  CheckFinite(QvFP::MakeKallistoBondDescriptorBatch(mol), 3);
}

}  // namespace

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
      ComputeKallistoRows(mol);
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
