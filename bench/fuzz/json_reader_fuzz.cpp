// libFuzzer target for the JSON readers: every input is parsed, read as generic data and as a
// container. What a read accepted must write out as JSON that parses, reads back without error
// and writes out identically. The same input is read as a molecule document, single- and
// multi-conformer, styles included: what was read writes out as a document that reads back and
// writes out identically. And as a styles object onto a molecule and a multi-conformer
// molecule: what was read writes out as text that reads back and writes out identically.
// Parsing with unsigned arrays packed fails exactly as the plain parse does, or gives the same
// document once the packed arrays are written back in. Last, the molecule stream reads the
// input as JSON documents into single- and multi-conformer molecules.
// Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "bench/fuzz/stream_reads.h"
#include "chem/binary/mol_json.h"
#include "chem/depict/style_json.h"
#include "chem/depict/style_model.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/container.h"
#include "foundation/error_handler.h"
#include "records/container_json.h"
#include "records/generic_data_json.h"
#include "records/json_helpers.h"

namespace {

using namespace QvSystem;

constexpr const char* kReserved[] = {"qvhint", "type", "version"};

std::string Written(const QvBase& object) {
  QvJSONWriter writer;
  writer.StartObject();
  QvWriteGenericDataJSON(writer, object, kReserved, 3, 0);
  writer.EndObject();
  return std::string(writer.GetText());
}

// Repeated member names (after the reader's folding of a zero byte and leading underscores)
// store one tag twice: the reader keeps the first type and may keep a readable later object
// as text, which reads as an object once written. Our writer never repeats a name, so such
// documents are read for safety but not held to the round trip.
bool HasRepeatedNames(QvJSONValue value) {
  if (value.IsArray()) {
    for (unsigned k = 0; k < value.Size(); ++k)
      if (HasRepeatedNames(value[k])) return true;
    return false;
  }
  if (!value.IsObject()) return false;
  std::set<std::string_view> names;
  for (unsigned m = 0; m < value.Size(); ++m) {
    std::string_view name = value.MemberName(m);
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.front() == '_') name.remove_prefix(1);
    if (!names.insert(name).second || HasRepeatedNames(value.MemberValue(m))) return true;
  }
  return false;
}

void CheckRoundTrip(const QvBase& object) {
  const std::string first = Written(object);
  QvJSONDocument document;
  if (!QvJSONParseDocument(document, first)) std::abort();
  QvContainer again;
  if (!QvReadGenericDataJSON(again, document.Root(), kReserved, 3)) std::abort();
  if (Written(again) != first) std::abort();
}

constexpr unsigned kMolFlavour = QvChem::QvOFlavor::JSON::Default |
                                 QvChem::QvOFlavor::JSON::PartialCharges |
                                 QvChem::QvOFlavor::JSON::Styles;

template <class Mol, class Parse, class ToText>
void CheckMolecule(const std::string& text, bool roundTrips, Parse parse, ToText toText) {
  Mol mol;
  if (!parse(mol, text) || !roundTrips) return;
  std::string first, second;
  toText(first, mol, kMolFlavour);
  Mol again;
  if (!parse(again, first)) std::abort();
  toText(second, again, kMolFlavour);
  if (second != first) std::abort();
}

// A fresh molecule of eight atoms; the multi-conformer one has three conformers.
template <class Mol>
void StyleTarget(Mol& mol) {
  QvChem::QvParseSmiles(mol, "CC(=O)Nc1ccc", false);
  if constexpr (std::is_base_of_v<QvChem::QvMCMolBase, Mol>) {
    mol.NewConf(mol.GetActive());
    mol.NewConf(mol.GetActive());
  }
}

template <class Mol>
void CheckStyles(std::string_view text) {
  Mol mol;
  StyleTarget(mol);
  if (!QvChem::QvStylesFromJSON(mol, text, true)) return;
  // One bare style is no style list: nothing to write.
  if (!QvChem::QvHasStyleList(mol)) return;
  const std::string first = QvChem::QvStyleToJSON(mol);
  Mol again;
  StyleTarget(again);
  if (!QvChem::QvStylesFromJSON(again, first, true)) std::abort();
  if (QvChem::QvStyleToJSON(again) != first) std::abort();
}

// The value as text, packed arrays written as their numbers.
void WriteExpanded(const QvJSONDocument& document, QvJSONValue value, QvJSONWriter& writer) {
  if (const auto packed = document.PackedArray(value)) {
    writer.UintArray(packed->data(), packed->size());
  } else if (value.IsArray()) {
    writer.StartArray();
    for (unsigned k = 0; k < value.Size(); ++k) WriteExpanded(document, value[k], writer);
    writer.EndArray();
  } else if (value.IsObject()) {
    writer.StartObject();
    for (unsigned m = 0; m < value.Size(); ++m) {
      writer.Key(value.MemberName(m));
      WriteExpanded(document, value.MemberValue(m), writer);
    }
    writer.EndObject();
  } else {
    writer.Value(value);
  }
}

void CheckPacking(std::string_view text) {
  for (const QvJSONNumbers numbers : {QvJSONNumbers::NonFiniteAllowed, QvJSONNumbers::FiniteOnly}) {
    QvJSONDocument plain, packed;
    const QvJSONParseResult a = plain.Parse(text, numbers);
    const QvJSONParseResult b = packed.Parse(text, numbers, QvJSONArrays::PackUnsigned);
    if (a.ok != b.ok || a.tooDeep != b.tooDeep || a.errorOffset != b.errorOffset ||
        a.errorText != b.errorText)
      std::abort();
    if (!a.ok) continue;
    QvJSONWriter writer;
    WriteExpanded(packed, packed.Root(), writer);
    if (writer.GetText() != QvJSONValueToString(plain.Root())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvScopedErrorLevel level(QvErrorLevel::Silent);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  QvJSONDocument document;
  const bool parsed = QvJSONParseDocument(document, text);
  const bool roundTrips = parsed && !HasRepeatedNames(document.Root());
  {
    const std::string molText(text);
    CheckMolecule<QvChem::QvGraphMolecule>(
        molText, roundTrips, [](QvChem::QvMolBase& m, const std::string& t) { return QvChem::QvJSONParseMol(m, t); },
        [](std::string& out, const QvChem::QvMolBase& m, unsigned f) { QvChem::QvJSONMolToString(out, m, f); });
    CheckMolecule<QvChem::QvMCMol<float>>(
        molText, roundTrips,
        [](QvChem::QvMCMolBase& m, const std::string& t) { return QvChem::QvJSONParseMCMol(m, t); },
        [](std::string& out, const QvChem::QvMCMolBase& m, unsigned f) {
          QvChem::QvJSONMCMolToString(out, m, f);
        });
  }
  CheckStyles<QvChem::QvGraphMolecule>(text);
  CheckStyles<QvChem::QvMCMol<float>>(text);
  CheckPacking(text);
  QvFuzzReadThroughStream(std::string(text), QvChem::QvFormat::JSON, 0x4000);
  if (!parsed) return 0;
  QvJSONValueToString(document.Root());
  {
    QvContainer object;
    QvReadGenericDataJSON(object, document.Root(), kReserved, 3);
    if (roundTrips) CheckRoundTrip(object);
  }
  {
    QvContainer holder;
    QvGetContainerJSONHandler().Read(holder, "root", document.Root());
    if (roundTrips) CheckRoundTrip(holder);
  }
  return 0;
}
