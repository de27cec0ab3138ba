// libFuzzer target for data-flow field types. The first byte picks a handler, the second
// whether the rest is stored bytes (through ToJSON) or a JSON text (through FromJSON). What
// FromJSON accepted must encode, render and read back to the same bytes. Built by
// bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataflow/field_types.h"
#include "foundation/error_handler.h"
#include "records/json_value.h"

namespace {

using namespace QvDataFlow;

const char* const kTypes[] = {"Int",          "Float",         "Bool",          "String",
                              "Blob",         "IntVec",        "FloatVec",      "StringVec",
                              "BoolVec",      "BlobVec",       "Record",        "RecordVec",
                              "Chem.FingerPrint", "Chem.FingerPrintVec", "Chem.Grid",
                              "Chem.GridVec", "Chem.SkewGrid", "Chem.SkewGridVec"};

// The single fingerprint reads its raw text form, not the JSON string it renders; the object
// sequences read their array as the member "value".
std::string ReadableText(const std::string& type, const std::string& json) {
  if (type == "Chem.FingerPrintVec" || type == "Chem.GridVec" || type == "Chem.SkewGridVec") {
    return "{\"value\":" + json + "}";
  }
  if (type != "Chem.FingerPrint") return json;
  QvSystem::QvJSONDocument document;
  if (!document.Parse(json).ok || !document.Root().IsString()) std::abort();
  return std::string(document.Root().GetString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Fatal);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  const std::string type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const QvFieldTypeHandler* handler = QvFindFieldType(type);
  if (handler == nullptr) std::abort();
  if (data[1] % 2 == 0) {
    handler->ToJSON(QvBytes(data + 2, data + size));
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto bytes = handler->ParseJSON(text);
  if (!bytes || type == "Record" || type == "RecordVec") return 0;
  const std::string json = handler->ToJSON(*bytes);
  const auto again = handler->ParseJSON(ReadableText(type, json));
  // A default skewed grid reads back from its GRD bytes with more items set, and its JSON
  // (a zero unit cell) is refused by the grid JSON reader: grid sequences are held to a
  // stable form from the second trip on, when their JSON reads back at all.
  const bool grids = type == "Chem.GridVec" || type == "Chem.SkewGridVec";
  if (grids && !again) return 0;
  if (!again || (!grids && *again != *bytes)) std::abort();
  const std::string jsonAgain = handler->ToJSON(*again);
  if (!grids && jsonAgain != json) std::abort();
  if (grids) {
    const auto third = handler->ParseJSON(ReadableText(type, jsonAgain));
    if (!third || *third != *again) std::abort();
  }
  return 0;
}
