// libFuzzer target for the CDX reader and the record tokenizers: the first byte picks a
// tokenizer (or the CDX reader, which also writes what it read and reads that back, after the
// stream has read the input into single- and multi-conformer molecules), the rest is the
// input. Every record and title is cut to the end of the input.
// Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/fuzz/stream_reads.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/formats/record_tokenizers.h"
#include "chem/model/graph_molecule.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"

namespace {

constexpr unsigned kTokenizerFormats[] = {
    QvChem::QvFormat::SMI,  QvChem::QvFormat::PDB,  QvChem::QvFormat::MOL2, QvChem::QvFormat::SDF,
    QvChem::QvFormat::XYZ,  QvChem::QvFormat::QVB,  QvChem::QvFormat::MMOD, QvChem::QvFormat::CDX,
    QvChem::QvFormat::INCHI, QvChem::QvFormat::CSV, QvChem::QvFormat::JSON, QvChem::QvFormat::CIF};
constexpr unsigned kChoices = sizeof kTokenizerFormats / sizeof kTokenizerFormats[0] + 1;

void ReadCDX(const std::string& bytes) {
  QvFuzzReadThroughStream(bytes, QvChem::QvFormat::CDX, 0x4001);
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::CDX);
  if (!in.openstring(bytes)) return;
  QvChem::QvGraphMolecule mol;
  for (int records = 0; records < 16 && QvChem::QvReadMolecule(in, mol); ++records) {
    if (records >= 2) continue;
    std::string written;
    if (!QvChem::QvWriteMolToString(written, QvChem::QvFormat::CDX, 0x4000, false, mol)) continue;
    QvChem::qvmolistream back;
    back.SetFormat(QvChem::QvFormat::CDX);
    QvChem::QvGraphMolecule again;
    if (back.openstring(written) && !QvChem::QvReadMolecule(back, again)) __builtin_trap();
    if (again.NumAtoms() != mol.NumAtoms()) __builtin_trap();
  }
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
  const unsigned choice = data[0] % kChoices;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (choice == kChoices - 1) {
    ReadCDX(bytes);
    return 0;
  }
  const unsigned format = kTokenizerFormats[choice];
  auto tokenizer = QvChem::QvCreateTokenizer(format, data[0] >> 5);
  if (!tokenizer) __builtin_trap();
  QvPlatform::qvisstream in;
  if (!in.openstring(bytes)) return 0;
  uint64_t total = 0;
  while (auto record = tokenizer->NextRecord(in)) {
    total += record->size();
    // Records are the input's bytes (line ends become LF, binary records re-encoded).
    if (format != QvChem::QvFormat::QVB && format != QvChem::QvFormat::MOL2 &&
        total > 2 * bytes.size() + 16)
      __builtin_trap();
    (void)tokenizer->GetTitle(*record);
  }
  return 0;
}
