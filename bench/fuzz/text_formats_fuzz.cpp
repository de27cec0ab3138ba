// libFuzzer target for the XYZ, MacroModel, FASTA and SKC readers: the low two bits of the
// first byte pick the reader (the next two bits are the FASTA flavour), the rest is the
// file. XYZ and MacroModel molecules are written again in their format and read back with
// the same atom count; FASTA molecules are written as FASTA and SLN, SKC sketches as SLN.
// The stream first reads the file into single- and multi-conformer molecules.
// Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/fuzz/stream_reads.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace {

constexpr unsigned kFormats[] = {QvChem::QvFormat::XYZ, QvChem::QvFormat::MMOD,
                                 QvChem::QvFormat::FASTA, QvChem::QvFormat::SKC};

bool RoundTrips(unsigned format) {
  return format == QvChem::QvFormat::XYZ || format == QvChem::QvFormat::MMOD;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  if (size == 0) return 0;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const unsigned format = kFormats[data[0] & 3];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  QvChem::qvmolistream in;
  in.SetFormat(format);
  // No bonds from geometry for XYZ: the connectivity step belongs to another library's target.
  in.SetFlavor(format, format == QvChem::QvFormat::FASTA ? 0x4000 | ((data[0] >> 2) & 3) : 0x4000);
  if (!in.openstring(text)) return 0;
  QvFuzzReadThroughStream(text, format, in.GetFlavor(format));
  QvChem::QvGraphMolecule mol;
  for (int records = 0; records < 32 && QvChem::QvReadMolecule(in, mol); ++records) {
    if (records >= 2) continue;
    std::string written;
    if (!RoundTrips(format)) {
      if (format == QvChem::QvFormat::FASTA)
        QvChem::QvWriteMolToString(written, format, 0x4000, false, mol);
      QvChem::QvWriteMolToString(written, QvChem::QvFormat::SLN, 0x4000, false, mol);
      continue;
    }
    if (!QvChem::QvWriteMolToString(written, format, format == QvChem::QvFormat::XYZ ? 0x4002 : 0x4000,
                                    false, mol))
      continue;
    QvChem::qvmolistream back;
    back.SetFormat(format);
    back.SetFlavor(format, 0x4000);
    QvChem::QvGraphMolecule again;
    if (back.openstring(written) && QvChem::QvReadMolecule(back, again) &&
        again.NumAtoms() != mol.NumAtoms())
      __builtin_trap();
  }
  return 0;
}
