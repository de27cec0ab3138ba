// The object field types: molecules as gzip-compressed binary molecule streams, classic
// fingerprints in their compact-archive form, scalar and skewed grids as GRD files, their
// sequences, and the registration of their handlers. Stored bytes that do not decode render
// as null, never as an empty or default object.

#include <stdexcept>  // the archive reader's length error

#include "chem/binary/mol_json.h"
#include "chem/binary/mol_records.h"  // the build allowance of packed bytes
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"  // the read that tells what is left after the molecule
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "classicfp/fp_type_lookup.h"
#include "dataflow/field_types.h"
#include "foundation/byte_archive.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "grids/grid_files.h"
#include "grids/grid_json.h"
#include "records/json_helpers.h"
#include "records/json_value.h"
#include "records/record_reader.h"

namespace QvDataFlow {

namespace {

using QvSystem::QvArchiveReader;
using QvSystem::QvArchiveWriter;
using QvTanager::QvFingerPrint;

std::string Undecodable(const char* typeName) {
  QvSystem::QvErrorHandler::Warning("%s: stored bytes are truncated or malformed", typeName);
  return "null";
}

bool ParseValueArray(QvSystem::QvJSONDocument& document, const std::string& text,
                     QvSystem::QvJSONValue& array) {
  if (!QvSystem::QvJSONParseDocument(document, std::string_view(text))) return false;
  const auto member = QvSystem::QvJSONGetArray(document.Root(), "value", true);
  if (!member.found || member.error) return false;
  array = member.value;
  return true;
}

// Reads the entry count and calls entry(block, null) for each entry; false for malformed
// or truncated bytes. Each entry takes at least one byte, which bounds the count.
template <class Entry>
bool ReadFrame(const QvBytes& bytes, Entry entry) {
  QvArchiveReader reader(bytes);
  try {
    bool null = false;
    const std::int64_t count = reader.ReadInt64(null);
    if (null || reader.IsTruncated() || count < 0 ||
        static_cast<std::uint64_t>(count) > reader.GetRemaining()) {
      return false;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      const QvBytes block = reader.ReadBytes(null);
      if (reader.IsTruncated() || !entry(block, null)) return false;
    }
  } catch (const std::length_error&) {
    return false;
  }
  return reader.AtEnd();
}

// The frame of a sequence: the count, then each entry's bytes as a block, or the null marker
// for an absent entry and for one whose encode gives no bytes (it cannot be written).
template <class T, class EncodeOne>
QvBytes EncodeFrame(const std::vector<std::optional<T>>& entries, EncodeOne encode) {
  QvArchiveWriter writer;
  writer.WriteInt64(static_cast<std::int64_t>(entries.size()));
  for (const auto& entry : entries) {
    QvBytes bytes;
    if (entry) bytes = encode(*entry);
    if (bytes.empty()) {
      writer.WriteNull();
    } else {
      writer.WriteBytes(bytes);
    }
  }
  return writer.TakeData();
}

// The JSON array of a frame, each entry's text from entryJSON(block, null); null, after the
// warning naming the type, when the frame itself is malformed.
template <class EntryJSON>
std::string FrameToJSON(const QvBytes& bytes, const char* typeName, EntryJSON entryJSON) {
  std::string json = "[";
  bool first = true;
  const bool ok = ReadFrame(bytes, [&](const QvBytes& block, bool null) {
    if (!first) json.push_back(',');
    first = false;
    json += entryJSON(block, null);
    return true;
  });
  if (!ok) return Undecodable(typeName);
  return json + "]";
}

// ---- Molecules ----

// The option word of the molecule JSON of a field.
constexpr unsigned kMolJSONFlavour = 0x57FF;

// A single molecule goes out as format 25, molecules of a sequence as format 14; both are
// read as format 14 (the molecule stream reads the two alike). Empty when it cannot be
// written.
QvBytes EncodeMol(const QvChem::QvMol& mol, unsigned format) {
  std::string text;
  if (!QvChem::QvWriteMolToString(text, format, 0, true, mol.Get())) return {};
  return QvBytes(text.begin(), text.end());
}

enum class MolDecode { Read, Failed, MoreThanOne };

// The bytes are gzip: what the records inside may build is bounded by the bytes given, as
// for a packed record, so that a few hundred bytes cannot build a molecule of gigabytes.
// A value is one molecule: a second record (or gzip member) after it would be lost, so the
// value is refused.
MolDecode DecodeMol(const QvBytes& bytes, QvChem::QvMol& mol) {
  QvSystem::QvBBuildAllowance allowance(QvChem::QvMolBuildAllowance(bytes.size()));
  bool more = false;
  if (!QvChem::QvReadMolFromString(mol.Get(), QvChem::QvFormat::QVB, 0, true,
                                   std::string(bytes.begin(), bytes.end()), more))
    return MolDecode::Failed;
  return more ? MolDecode::MoreThanOne : MolDecode::Read;
}

std::string MoreThanOneMol(const char* typeName) {
  QvSystem::QvErrorHandler::Warning(
      "%s: stored bytes hold more than one molecule record; the value is refused", typeName);
  return "null";
}

std::string MolJSON(QvChem::QvMol& mol) {
  std::string json;
  QvChem::QvMolToJSON(json, mol.Get(), kMolJSONFlavour);
  return json;
}

bool ReadMolJSON(const std::string& text, QvChem::QvMol& mol) {
  return QvChem::QvMolFromJSON(mol.Get(), text);
}

// ---- Fingerprints ----

QvBytes EncodeFingerPrint(const QvFingerPrint& fingerprint) {
  const QvTanager::QvFPTypeBase* type = fingerprint.GetFPTypeBase();
  if (type == nullptr) return {};
  QvArchiveWriter writer;
  writer.WriteRaw({0});
  const int code = type->GetFPType();
  writer.WriteInt64(static_cast<std::int64_t>(code));
  writer.WriteInt64(static_cast<std::int64_t>(type->GetVersion()));
  QvBytes key;
  std::uint64_t keyValue = 0;
  if ((code == QvTanager::QvFPTypeCode::Path || code == QvTanager::QvFPTypeCode::Circular ||
       code == QvTanager::QvFPTypeCode::Tree) &&
      QvTanager::QvGetFPTypeKey(type, keyValue)) {
    for (int shift = 56; shift >= 0; shift -= 8) key.push_back(static_cast<unsigned char>(keyValue >> shift));
  }
  writer.WriteBytes(key);
  const std::uint64_t size = fingerprint.GetSize();
  writer.WriteInt64(static_cast<std::int64_t>(size));
  const std::uint64_t words = (size + 31) / 32;
  QvBytes bits;
  bits.reserve(words * 4);
  const std::uint32_t* data = fingerprint.GetWords();
  for (std::uint64_t i = 0; i < words; ++i) {
    for (int shift = 0; shift < 32; shift += 8) bits.push_back(static_cast<unsigned char>(data[i] >> shift));
  }
  writer.WriteBytes(bits);
  return writer.TakeData();
}

// The text form: type string, line feed, hexadecimal bits; a line feed alone when untyped.
std::string FingerPrintText(const QvFingerPrint& fingerprint) {
  std::string text;
  if (const QvTanager::QvFPTypeBase* type = fingerprint.GetFPTypeBase()) {
    text = type->GetFPTypeString();
    text.push_back('\n');
    std::string hex;
    QvSystem::QvBitVectorToHex(fingerprint, hex);
    text += hex;
  } else {
    text = "\n";
  }
  return text;
}

std::string FingerPrintJSON(const QvFingerPrint& fingerprint) {
  QvSystem::QvJSONWriter writer;
  writer.String(FingerPrintText(fingerprint));
  return std::string(writer.GetText());
}

// A typed fingerprint from its text form; false for a text without a usable type or bits.
bool ParseFingerPrintText(std::string_view text, QvFingerPrint& fingerprint) {
  const std::size_t lineFeed = text.find('\n');
  if (lineFeed == std::string_view::npos || lineFeed == 0) return false;
  const QvTanager::QvFPTypeBase* type = QvTanager::QvGetFPType(std::string(text.substr(0, lineFeed)));
  if (type == nullptr) return false;
  const std::string bits(text.substr(lineFeed + 1));
  QvFingerPrint parsed;
  if (!bits.empty() && !QvSystem::QvHexToBitVector(bits, parsed)) return false;
  parsed.SetFPTypeBase(type);
  fingerprint = std::move(parsed);
  return true;
}

}  // namespace

std::string QvFieldCodec<QvFingerPrint>::Name() { return "Chem.FingerPrint"; }
bool QvFieldCodec<QvFingerPrint>::IsObject() { return true; }
bool QvFieldCodec<QvFingerPrint>::IsPrimitive() { return false; }
QvBytes QvFieldCodec<QvFingerPrint>::Encode(const QvFingerPrint& fingerprint) {
  return EncodeFingerPrint(fingerprint);
}
std::string QvFieldCodec<QvFingerPrint>::ToJSON(const QvBytes& bytes) {
  if (bytes.empty()) return "null";
  QvFingerPrint fingerprint;
  if (!fingerprint.FromBytes(bytes)) return Undecodable("Chem.FingerPrint");
  return FingerPrintJSON(fingerprint);
}
std::optional<QvBytes> QvFieldCodec<QvFingerPrint>::FromJSON(const std::string& text) {
  QvFingerPrint fingerprint;
  if (!ParseFingerPrintText(text, fingerprint)) return std::nullopt;
  return EncodeFingerPrint(fingerprint);
}

std::string QvFieldCodec<QvVectorOf<QvFingerPrint>>::Name() { return "Chem.FingerPrintVec"; }
bool QvFieldCodec<QvVectorOf<QvFingerPrint>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<QvFingerPrint>>::IsPrimitive() { return false; }
QvBytes QvFieldCodec<QvVectorOf<QvFingerPrint>>::Encode(const Value& fingerprints) {
  QvArchiveWriter writer;
  writer.WriteInt64(fingerprints.size());
  for (const auto& fingerprint : fingerprints) {
    if (fingerprint) {
      writer.WriteBytes(EncodeFingerPrint(*fingerprint));
    } else {
      writer.WriteNull();
    }
  }
  return writer.TakeData();
}
std::string QvFieldCodec<QvVectorOf<QvFingerPrint>>::ToJSON(const QvBytes& bytes) {
  if (bytes.empty()) return "null";
  return FrameToJSON(bytes, "Chem.FingerPrintVec", [](const QvBytes& block, bool null) {
    QvFingerPrint fingerprint;
    if (null || (!block.empty() && !fingerprint.FromBytes(block))) return std::string("null");
    return FingerPrintJSON(fingerprint);  // an empty block is an untyped fingerprint
  });
}
std::optional<QvBytes> QvFieldCodec<QvVectorOf<QvFingerPrint>>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseValueArray(document, text, array)) return std::nullopt;
  Value fingerprints;
  for (unsigned i = 0; i < array.Size(); ++i) {
    const QvSystem::QvJSONValue element = array[i];
    if (element.IsNull()) {
      fingerprints.emplace_back();
    } else if (element.IsString()) {
      std::string_view content = element.GetString();
      content = content.substr(0, content.find('\0'));
      QvFingerPrint fingerprint;
      ParseFingerPrintText(content, fingerprint);  // without a usable type: present, untyped
      fingerprints.emplace_back(std::move(fingerprint));
    } else {
      return std::nullopt;
    }
  }
  return Encode(fingerprints);
}

// ---- Molecules ----

std::string QvFieldCodec<QvChem::QvMol>::Name() { return "Chem.Mol"; }
bool QvFieldCodec<QvChem::QvMol>::IsObject() { return true; }
bool QvFieldCodec<QvChem::QvMol>::IsPrimitive() { return false; }
QvBytes QvFieldCodec<QvChem::QvMol>::Encode(const QvChem::QvMol& mol) {
  return EncodeMol(mol, QvChem::QvFormat::QVZ);
}
// No bytes stand for an empty molecule.
std::string QvFieldCodec<QvChem::QvMol>::ToJSON(const QvBytes& bytes) {
  QvChem::QvMol mol;
  if (bytes.empty()) return MolJSON(mol);
  switch (DecodeMol(bytes, mol)) {
    case MolDecode::Read:
      return MolJSON(mol);
    case MolDecode::MoreThanOne:
      return MoreThanOneMol("Chem.Mol");
    case MolDecode::Failed:
      break;
  }
  return Undecodable("Chem.Mol");
}
std::optional<QvBytes> QvFieldCodec<QvChem::QvMol>::FromJSON(const std::string& text) {
  QvChem::QvMol mol;
  if (!ReadMolJSON(text, mol)) return std::nullopt;
  return Encode(mol);
}

std::string QvFieldCodec<QvVectorOf<QvChem::QvMol>>::Name() { return "Chem.MolVec"; }
bool QvFieldCodec<QvVectorOf<QvChem::QvMol>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<QvChem::QvMol>>::IsPrimitive() { return false; }
QvBytes QvFieldCodec<QvVectorOf<QvChem::QvMol>>::Encode(const Value& mols) {
  return EncodeFrame(
      mols, [](const QvChem::QvMol& mol) { return EncodeMol(mol, QvChem::QvFormat::QVB); });
}
// An entry whose block does not decode is null, as an absent one.
std::string QvFieldCodec<QvVectorOf<QvChem::QvMol>>::ToJSON(const QvBytes& bytes) {
  if (bytes.empty()) return "null";
  return FrameToJSON(bytes, "Chem.MolVec", [](const QvBytes& block, bool null) {
    QvChem::QvMol mol;
    if (null) return std::string("null");
    switch (DecodeMol(block, mol)) {
      case MolDecode::Read:
        return MolJSON(mol);
      case MolDecode::MoreThanOne:
        return MoreThanOneMol("Chem.MolVec");
      case MolDecode::Failed:
        break;
    }
    return std::string("null");
  });
}
// A null element is an absent entry; an element that is no readable molecule refuses the
// text rather than standing in as an empty molecule.
std::optional<QvBytes> QvFieldCodec<QvVectorOf<QvChem::QvMol>>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseValueArray(document, text, array)) return std::nullopt;
  Value mols;
  for (unsigned i = 0; i < array.Size(); ++i) {
    if (array[i].IsNull()) {
      mols.emplace_back();
      continue;
    }
    QvChem::QvMol mol;
    if (!ReadMolJSON(QvSystem::QvJSONValueToString(array[i]), mol)) return std::nullopt;
    mols.emplace_back(std::move(mol));
  }
  return Encode(mols);
}

// ---- Grids ----

namespace {

template <class Grid>
QvBytes EncodeGrid(const Grid& grid) {
  QvPlatform::qvosstream out;
  if (!QvSystem::QvWriteGrid(out, grid, QvSystem::QvGridFileType::GRD)) return {};
  const std::string text = out.TakeString();
  return QvBytes(text.begin(), text.end());
}

template <class Grid>
bool DecodeGrid(const QvBytes& bytes, Grid& grid) {
  QvPlatform::qvisstream in;
  if (!in.openstring(bytes.data(), bytes.size(), false)) return false;
  return QvSystem::QvReadGrid(in, grid, QvSystem::QvGridFileType::GRD);
}

std::string GridJSON(const QvSystem::QvScalarGrid& grid) { return QvSystem::QvScalarGridToJSON(grid); }
std::string GridJSON(const QvSystem::QvSkewGrid& grid) { return QvSystem::QvSkewGridToJSON(grid); }
bool ReadGridJSON(QvSystem::QvScalarGrid& grid, const std::string& text) {
  return QvSystem::QvReadScalarGridJSON(grid, text);
}
bool ReadGridJSON(QvSystem::QvSkewGrid& grid, const std::string& text) {
  return QvSystem::QvReadSkewGridJSON(grid, text);
}

template <class Grid>
std::string GridToJSON(const QvBytes& bytes, const char* typeName) {
  Grid grid;
  if (!bytes.empty() && !DecodeGrid(bytes, grid)) return Undecodable(typeName);
  return GridJSON(grid);
}

template <class Grid>
std::optional<QvBytes> GridFromJSON(const std::string& text) {
  Grid grid;
  if (!ReadGridJSON(grid, text)) return std::nullopt;
  QvBytes bytes = EncodeGrid(grid);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

template <class Grid>
QvBytes EncodeGrids(const std::vector<std::optional<Grid>>& grids) {
  return EncodeFrame(grids, [](const Grid& grid) { return EncodeGrid(grid); });
}

template <class Grid>
std::string GridsToJSON(const QvBytes& bytes, const char* typeName) {
  if (bytes.empty()) return std::string();
  return FrameToJSON(bytes, typeName, [](const QvBytes& block, bool null) {
    Grid grid;
    return !null && DecodeGrid(block, grid) ? GridJSON(grid) : std::string("null");
  });
}

// A null element gives a default grid; an element that is no readable grid refuses the text
// rather than standing in as a default grid.
template <class Grid>
std::optional<QvBytes> GridsFromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseValueArray(document, text, array)) return std::nullopt;
  std::vector<std::optional<Grid>> grids;
  for (unsigned i = 0; i < array.Size(); ++i) {
    Grid grid;
    if (!array[i].IsNull() && !ReadGridJSON(grid, QvSystem::QvJSONValueToString(array[i]))) {
      return std::nullopt;
    }
    grids.emplace_back(std::move(grid));
  }
  return EncodeGrids(grids);
}

}  // namespace

#define QV_DATAFLOW_GRID_TYPES(Grid, TypeName)                                                 \
  std::string QvFieldCodec<Grid>::Name() { return TypeName; }                                  \
  bool QvFieldCodec<Grid>::IsObject() { return true; }                                         \
  bool QvFieldCodec<Grid>::IsPrimitive() { return false; }                                     \
  QvBytes QvFieldCodec<Grid>::Encode(const Grid& grid) { return EncodeGrid(grid); }            \
  std::string QvFieldCodec<Grid>::ToJSON(const QvBytes& bytes) {                               \
    return GridToJSON<Grid>(bytes, TypeName);                                                  \
  }                                                                                            \
  std::optional<QvBytes> QvFieldCodec<Grid>::FromJSON(const std::string& text) {               \
    return GridFromJSON<Grid>(text);                                                           \
  }                                                                                            \
  std::string QvFieldCodec<QvVectorOf<Grid>>::Name() { return TypeName "Vec"; }                \
  bool QvFieldCodec<QvVectorOf<Grid>>::IsObject() { return false; }                            \
  bool QvFieldCodec<QvVectorOf<Grid>>::IsPrimitive() { return false; }                         \
  QvBytes QvFieldCodec<QvVectorOf<Grid>>::Encode(const Value& grids) { return EncodeGrids(grids); } \
  std::string QvFieldCodec<QvVectorOf<Grid>>::ToJSON(const QvBytes& bytes) {                   \
    return GridsToJSON<Grid>(bytes, TypeName "Vec");                                           \
  }                                                                                            \
  std::optional<QvBytes> QvFieldCodec<QvVectorOf<Grid>>::FromJSON(const std::string& text) {   \
    return GridsFromJSON<Grid>(text);                                                          \
  }

QV_DATAFLOW_GRID_TYPES(QvSystem::QvScalarGrid, "Chem.Grid")
QV_DATAFLOW_GRID_TYPES(QvSystem::QvSkewGrid, "Chem.SkewGrid")

#undef QV_DATAFLOW_GRID_TYPES

void QvRegisterObjectFieldTypes(QvFieldTypeRegistry& registry) {
  registry.Register(new QvFieldType<QvFingerPrint>, 0);
  registry.Register(new QvVectorFieldType<QvFingerPrint>, 0);
  registry.Register(new QvFieldType<QvSystem::QvScalarGrid>, 0);
  registry.Register(new QvVectorFieldType<QvSystem::QvScalarGrid>, 0);
  registry.Register(new QvFieldType<QvSystem::QvSkewGrid>, 0);
  registry.Register(new QvVectorFieldType<QvSystem::QvSkewGrid>, 0);
  registry.Register(new QvFieldType<QvChem::QvMol>, 0);
  registry.Register(new QvVectorFieldType<QvChem::QvMol>, 0);
}

}  // namespace QvDataFlow
