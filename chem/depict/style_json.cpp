#include "chem/depict/style_json.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "chem/depict/style_keywords.h"
#include "chem/depict/style_model.h"
#include "chem/model/conformer.h"
#include "chem/model/mc_mol_base.h"
#include "foundation/colour.h"
#include "foundation/error_handler.h"
#include "foundation/string_utils.h"
#include "records/json_helpers.h"

namespace QvChem {

using QvSystem::QvColor;
using QvSystem::QvErrorHandler;
using QvSystem::QvJSONValue;
using QvSystem::QvJSONWriter;

namespace {

namespace Property = QvStyleProperty;

constexpr unsigned kAllProperties[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 32, 33, 64, 65, 66, 67, 68};
constexpr unsigned kUnassigned = 0xFFFFFFFF;

template <class T>
std::unique_ptr<QvSystem::QvIterBase<T>> Owned(QvSystem::QvIterBase<T>* iter) {
  return std::unique_ptr<QvSystem::QvIterBase<T>>(iter);
}

std::string PropertyKey(unsigned property) {
  const std::string* name = QvGetStyleKeywords().PropertyName(property);
  return name ? *name : std::to_string(property);
}

// ---- Writing ----

// The positions of one kind of object (atoms, conformers) grouped by style id: start[id] is
// the first slot of id in positions, start[styleCount] their number. forEach(visit) calls
// visit(id, position) for every object, in its order.
//
// Grouped by counting in two walks over the objects, so that no per-object table of ids is
// kept beside the positions (at large sizes the fresh memory costs more than the second walk).
// Ids 0 and ids beyond the list point at no style and are left out, as pruning would make
// them 0.
template <class ForEach>
void GroupByStyle(std::size_t styleCount, ForEach forEach, std::vector<unsigned>& start,
                  std::vector<unsigned>& positions) {
  start.assign(styleCount + 1, 0);
  forEach([&](unsigned id, unsigned) {
    if (id != 0 && id < styleCount) ++start[id + 1];
  });
  for (std::size_t id = 1; id <= styleCount; ++id) start[id] += start[id - 1];
  positions.assign(start[styleCount], 0);
  if (positions.empty()) return;
  std::vector<unsigned> next(start.begin(), start.end() - 1);
  forEach([&](unsigned id, unsigned position) {
    if (id != 0 && id < styleCount) positions[next[id]++] = position;
  });
}

// The atoms' style ids by atom index, a byte each, from one walk over the atoms: 0 for no
// style, for ids beyond the list and for unused indices. Grouping then reads this table
// instead of walking the atoms twice. Empty when the list has more ids than a byte holds or
// the atoms do not come in ascending index order (the table would lose their order).
std::vector<uint8_t> IdsByIndex(const QvMolBase& mol, std::size_t styleCount) {
  std::vector<uint8_t> ids;
  if (styleCount > 256) return ids;
  ids.assign(mol.GetMaxAtomIdx(), 0);
  if (!QvGetStyleIDs(mol, std::span<uint8_t>(ids), static_cast<unsigned>(styleCount))) return {};
  return ids;
}

// One map entry per id other than 0, ascending, its positions in their order.
void WriteStyleMap(QvJSONWriter& writer, const char* mapKey, const char* membersKey,
                   const std::vector<unsigned>& start, const std::vector<unsigned>& positions) {
  if (positions.empty()) return;
  const std::size_t styleCount = start.size() - 1;
  writer.Key(mapKey);
  writer.StartArray();
  for (std::size_t id = 1; id < styleCount; ++id) {
    if (start[id] == start[id + 1]) continue;
    writer.StartObject();
    writer.Key("styleid");
    writer.Uint(static_cast<unsigned>(id));
    writer.Key(membersKey);
    writer.UintArray(positions.data() + start[id], start[id + 1] - start[id]);
    writer.EndObject();
  }
  writer.EndArray();
}

void WriteEntry(QvJSONWriter& writer, const char* valueType) {
  writer.StartObject();
  writer.Key("valuetype");
  writer.String(valueType);
  writer.Key("value");
}

void WriteColour(QvJSONWriter& writer, const QvColor& colour) {
  writer.Key("color");
  writer.String(colour.GetText(true));
  writer.EndObject();
}

void WriteColorer(QvJSONWriter& writer, const QvStyleColorer& colorer) {
  writer.StartObject();
  writer.Key("colorscheme");
  const std::string* scheme = QvGetStyleKeywords().SchemeName(colorer.GetScheme());
  writer.String(scheme ? *scheme : "Unknown");
  if (colorer.GetScheme() == QvStyleScheme::GenericData) {
    writer.Key("propertytag");
    writer.String(colorer.GetPropertyTag());
  }
  writer.Key("defaultcolor");
  writer.String(colorer.GetDefaultColor().GetText(true));
  const unsigned kinds = colorer.GetValueKinds();
  const bool doubles = (kinds & QvStyleValueKind::Double) && !colorer.GetDoubleTable().empty();
  const bool integers = (kinds & QvStyleValueKind::Integer) && !colorer.GetIntegerTable().empty();
  const bool texts = (kinds & QvStyleValueKind::Text) && !colorer.GetTextTable().empty();
  // Only tables that are written decide, so that no empty map is written (the reader refuses one).
  if (doubles || integers || texts) {
    writer.Key("colormap");
    writer.StartArray();
    if (doubles) {
      for (const auto& [key, colour] : colorer.GetDoubleTable()) {
        WriteEntry(writer, "double");
        writer.Double(key);
        WriteColour(writer, colour);
      }
    }
    if (integers) {
      for (const auto& [key, colour] : colorer.GetIntegerTable()) {
        WriteEntry(writer, "integer");
        writer.Int(key);
        WriteColour(writer, colour);
      }
    }
    if (texts) {
      for (const auto& [key, colour] : colorer.GetTextTable()) {
        WriteEntry(writer, "string");
        writer.String(key);
        WriteColour(writer, colour);
      }
    }
    writer.EndArray();
  }
  writer.EndObject();
}

void WriteStyle(QvJSONWriter& writer, const Qv3DMolStyle& style) {
  const QvStyleKeywords& keywords = QvGetStyleKeywords();
  writer.StartObject();
  for (unsigned property : kAllProperties) {
    if (!style.IsSet(property)) continue;
    writer.Key(PropertyKey(property));
    if (Property::IsNumber(property)) {
      const unsigned value = style.GetNumber(property);
      const std::string* name = keywords.ValueName(property, value);
      writer.String(name ? *name : std::to_string(value));
    } else if (Property::IsText(property)) {
      writer.String(style.GetText(property));
    } else {
      WriteColorer(writer, style.GetColorer(property));
    }
  }
  writer.EndObject();
}

// ---- Reading ----

bool ValidColourText(const std::string& text) {
  if (text.size() < 7 || text.size() > 11) return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

QvColor ColourFrom(const std::string& text) {
  QvColor colour;  // opaque white, kept when SetText refuses the text
  colour.SetText(text);
  return colour;
}

// One "colormap" entry added to the colourer; false when a member is missing or mistyped.
bool ReadEntry(QvJSONValue entry, const std::string& name, QvStyleColorer& colorer) {
  const auto valueType = QvSystem::QvJSONGetString(entry, "valuetype", true);
  const auto colourText = QvSystem::QvJSONGetString(entry, "color", true);
  if (valueType.error || colourText.error) return false;
  const QvColor colour = ColourFrom(colourText.value);
  if (valueType.value == "double") {
    const auto key = QvSystem::QvJSONGetDouble(entry, "value", true);
    if (key.error) return false;
    if (std::isnan(key.value)) {
      QvErrorHandler::Warning("%s.colormap entry with the value NaN is ignored", name.c_str());
      return true;
    }
    colorer.AddColor(key.value, colour);
  } else if (valueType.value == "integer") {
    // Keys are signed, and written so; unsigned numbers above the signed range keep their bits.
    const QvJSONValue member = entry.FindMember("value");
    if (member.IsInt()) {
      colorer.AddColor(int32_t{member.GetInt()}, colour);
    } else {
      const auto key = QvSystem::QvJSONGetUnsigned(entry, "value", true);
      if (key.error) return false;
      colorer.AddColor(static_cast<int32_t>(key.value), colour);
    }
  } else if (valueType.value == "string") {
    const auto key = QvSystem::QvJSONGetString(entry, "value", true);
    if (key.error) return false;
    colorer.AddColor(key.value, colour);
  }
  return true;
}

bool ReadColorer(QvJSONValue object, const std::string& name, QvStyleColorer& colorer) {
  const auto schemeText = QvSystem::QvJSONGetString(object, "colorscheme", true);
  if (schemeText.error) return false;
  unsigned scheme = QvGetStyleKeywords().SchemeNumber(schemeText.value);
  if (scheme == kQvStyleNoKeyword) {
    QvErrorHandler::Warning("%s.%s has incorrect value %s, setting to atomcolorer.element",
                            name.c_str(), "colorscheme", schemeText.value.c_str());
    scheme = QvStyleScheme::Element;
  }
  QvStyleColorer read = QvMakeStyleColorer(scheme);
  const auto tag = QvSystem::QvJSONGetString(object, "propertytag", scheme == QvStyleScheme::GenericData);
  if (tag.error) return false;
  if (tag.found) read.SetPropertyTag(tag.value);
  const auto defaultColour = QvSystem::QvJSONGetString(object, "defaultcolor", false);
  if (defaultColour.error) return false;
  if (defaultColour.found) {
    if (!ValidColourText(defaultColour.value)) {
      QvErrorHandler::Warning("%s.%s invalid html hexadecimal color", name.c_str(), "defaultcolor");
      return false;
    }
    read.SetDefaultColor(ColourFrom(defaultColour.value));
  }
  const auto colourMap = QvSystem::QvJSONGetArray(object, "colormap", false);
  if (colourMap.error) return false;
  if (colourMap.found) {
    if (colourMap.value.Size() == 0) {
      QvErrorHandler::Warning("%s.%s must have at least one entry", name.c_str(), "colormap");
      return false;
    }
    for (unsigned k = 0; k < colourMap.value.Size(); ++k)
      if (!ReadEntry(colourMap.value[k], name, read)) return false;
  }
  colorer = read;
  return true;
}

bool ReadStyle(QvJSONValue object, Qv3DMolStyle& style) {
  const QvStyleKeywords& keywords = QvGetStyleKeywords();
  for (unsigned property : kAllProperties) {
    const std::string key = PropertyKey(property);
    if (Property::IsColorer(property)) {
      const auto member = QvSystem::QvJSONGetObject(object, key.c_str(), false);
      if (member.error) return false;
      if (!member.found) continue;
      QvStyleColorer colorer;
      if (!ReadColorer(member.value, key, colorer)) return false;
      style.SetColorer(property, colorer);
      continue;
    }
    const auto member = QvSystem::QvJSONGetString(object, key.c_str(), false);
    if (member.error) return false;
    if (!member.found) continue;
    if (Property::IsText(property)) {
      style.SetText(property, member.value);
      continue;
    }
    unsigned value = keywords.ValueNumber(property, member.value);
    if (value == kQvStyleNoKeyword && !QvSystem::QvStringToUInt(member.value, value, 10))
      value = kQvStyleInvalidValue;
    if (value == kQvStyleInvalidValue) {
      QvErrorHandler::Error("%s.%s has an invalid value", "stylelist", key.c_str());
      return false;
    }
    style.SetNumber(property, value);
  }
  return true;
}

// Reads a style map into assigned (indexed by position; unassigned where nothing is listed).
// Positions at or beyond the table are refused when refuseBeyond, else ignored. Member lists
// that document packed are read from there.
template <class Id>
bool ReadStyleMap(QvJSONValue object, const char* mapKey, const char* membersKey,
                  std::size_t styleCount, const QvSystem::QvJSONDocument* document,
                  std::vector<Id>& assigned, bool refuseBeyond) {
  const auto map = QvSystem::QvJSONGetArray(object, mapKey, false);
  if (map.error) return false;
  if (!map.found) return true;
  const auto assign = [&](unsigned at, Id id) {
    if (at < assigned.size()) {
      assigned[at] = id;
    } else if (refuseBeyond) {
      QvErrorHandler::Warning("JSON: %s.%s names %u of %zu", mapKey, membersKey, at,
                              assigned.size());
      return false;
    }
    return true;
  };
  for (unsigned k = 0; k < map.value.Size(); ++k) {
    const QvJSONValue element = map.value[k];
    const auto id = QvSystem::QvJSONGetUnsigned(element, "styleid", true);
    if (id.error) return false;
    if (id.value >= styleCount) {
      QvErrorHandler::Warning("JSON: %s styleid %u is beyond the %zu styles read", mapKey, id.value,
                              styleCount);
      return false;
    }
    const auto members = QvSystem::QvJSONGetArray(element, membersKey, true);
    if (members.error) return false;
    const Id value = static_cast<Id>(id.value);
    if (const auto packed = document ? document->PackedArray(members.value) : std::nullopt) {
      if (!refuseBeyond) {
        // Most positions name atoms: the bounds test is all that is left per position.
        const std::size_t size = assigned.size();
        for (const uint32_t at : *packed)
          if (at < size) assigned[at] = value;
        continue;
      }
      for (const uint32_t at : *packed)
        if (!assign(at, value)) return false;
      continue;
    }
    for (unsigned m = 0; m < members.value.Size(); ++m) {
      const QvJSONValue position = members.value[m];
      if (!position.IsUint()) {
        QvErrorHandler::Warning("JSON: %s.%s must hold unsigned integers", mapKey, membersKey);
        return false;
      }
      if (!assign(position.GetUint(), value)) return false;
    }
  }
  return true;
}

}  // namespace

void QvWriteStylesJSON(const QvMolBase& mol, QvJSONWriter& writer,
                       const std::vector<uint32_t>* atomPosition) {
  if (!QvHasStyleList(mol)) return;
  const QvStyleList& list = QvGetStyleList(mol);
  // An empty "stylelist" does not read back ("no styles were defined"): an empty list is
  // written as no styles at all.
  if (list.empty()) return;
  // Mostly the atom map: an index and a comma per atom.
  writer.Reserve(std::size_t{8} * mol.NumAtoms() + 1024);
  writer.StartObject();
  const auto positionOf = [atomPosition](unsigned index) {
    return atomPosition == nullptr || index >= atomPosition->size() ? index : (*atomPosition)[index];
  };
  std::vector<unsigned> start;
  std::vector<unsigned> positions;
  const std::vector<uint8_t> ids = IdsByIndex(mol, list.size());
  if (!ids.empty()) {
    GroupByStyle(
        list.size(),
        [&](auto&& visit) {
          for (unsigned index = 0; index < ids.size(); ++index)
            if (ids[index] != 0) visit(ids[index], positionOf(index));
        },
        start, positions);
  } else {
    GroupByStyle(
        list.size(),
        [&](auto&& visit) {
          for (auto atoms = Owned(mol.GetAtoms()); atoms->IsValid(); atoms->Next()) {
            const QvAtomBase* atom = atoms->Target();
            visit(QvGetStyleID(*atom), positionOf(atom->GetIdx()));
          }
        },
        start, positions);
  }
  WriteStyleMap(writer, "atomstylemap", "atoms", start, positions);
  if (const auto* mcmol = dynamic_cast<const QvMCMolBase*>(&mol)) {
    GroupByStyle(
        list.size(),
        [&](auto&& visit) {
          unsigned position = 0;
          for (auto confs = Owned(mcmol->GetConfs()); confs->IsValid(); confs->Next())
            visit(QvGetStyleID(*confs->Target()), position++);
        },
        start, positions);
    WriteStyleMap(writer, "confstylemap", "conformers", start, positions);
  }
  writer.Key("stylelist");
  writer.StartArray();
  for (const Qv3DMolStyle& style : list) WriteStyle(writer, style);
  writer.EndArray();
  writer.EndObject();
}

namespace {

// What QvRemoveStyles removes but the atoms' indices, which the read's walk over the atoms
// clears on its way: one walk instead of two.
void RemoveStylesButAtomIds(QvMolBase& mol) {
  QvClearStyles(mol);
  if (auto* mcmol = dynamic_cast<QvMCMolBase*>(&mol)) {
    for (auto confs = Owned(mcmol->GetConfs()); confs->IsValid(); confs->Next())
      QvRemoveStyles(*confs->Target());
  }
}

// Gives the atoms the styles of the atom map, a table by atom index of Id (unassigned where
// the map names no style); clearAtoms removes the index of every atom the map does not name.
template <class Id>
bool ReadAtomStyles(QvMolBase& mol, QvJSONValue object, std::size_t styleCount,
                    const QvSystem::QvJSONDocument* document, bool clearAtoms, Id unassigned) {
  std::vector<Id> assigned(mol.GetMaxAtomIdx(), unassigned);
  if (!ReadStyleMap(object, "atomstylemap", "atoms", styleCount, document, assigned, false))
    return false;
  QvSetStyleIDs(mol, std::span<const Id>(assigned), unassigned, clearAtoms);
  return true;
}

// The reader; document, when given, is the one object is part of.
bool ReadStyles(QvMolBase& mol, QvJSONValue object, bool clearAtoms,
                const QvSystem::QvJSONDocument* document) {
  const auto styleArray = QvSystem::QvJSONGetArray(object, "stylelist", true);
  if (styleArray.error) return false;
  QvStyleList list;
  list.reserve(styleArray.value.Size());
  unsigned readCount = 0;
  for (unsigned k = 0; k < styleArray.value.Size(); ++k) {
    Qv3DMolStyle style;
    // A style that fails stays as a bare placeholder, so later indices keep their meaning.
    if (ReadStyle(styleArray.value[k], style)) {
      ++readCount;
    } else {
      style = Qv3DMolStyle();
    }
    list.push_back(std::move(style));
  }
  if (readCount == 0) {
    QvErrorHandler::Error("no styles were defined");
    return false;
  }

  // With fewer styles than a byte counts, the table by atom index takes a byte per atom.
  const bool read =
      list.size() < 0xFF
          ? ReadAtomStyles<uint8_t>(mol, object, list.size(), document, clearAtoms, 0xFF)
          : ReadAtomStyles<unsigned>(mol, object, list.size(), document, clearAtoms, kUnassigned);
  if (!read) return false;
  QvSetStyleList(mol, list);

  if (auto* mcmol = dynamic_cast<QvMCMolBase*>(&mol)) {
    std::vector<unsigned> confAssigned(mcmol->NumConfs(), kUnassigned);
    if (!ReadStyleMap(object, "confstylemap", "conformers", list.size(), document, confAssigned,
                      true))
      return false;
    for (auto confs = Owned(mcmol->GetConfs()); confs->IsValid(); confs->Next()) {
      const unsigned at = confs->Target()->GetIdx();
      if (at < confAssigned.size() && confAssigned[at] != kUnassigned)
        QvSetStyleID(*confs->Target(), confAssigned[at]);
    }
  }
  return true;
}

}  // namespace

bool QvReadStylesJSON(QvMolBase& mol, QvJSONValue object) {
  return ReadStyles(mol, object, false, nullptr);
}

std::string QvStyleToJSON(const QvMolBase& mol, const std::vector<uint32_t>* atomPosition) {
  if (QvGetStyleList(mol).empty()) return {};
  QvJSONWriter writer;
  QvWriteStylesJSON(mol, writer, atomPosition);
  return std::string(writer.GetText());
}

bool QvStylesFromJSON(QvMolBase& mol, std::string_view text, bool clearFirst) {
  QvSystem::QvJSONDocument document;
  const QvSystem::QvJSONParseResult parsed = document.Parse(
      text, QvSystem::QvJSONNumbers::NonFiniteAllowed, QvSystem::QvJSONArrays::PackUnsigned);
  if (parsed.tooDeep) {
    QvErrorHandler::Warning("JSON: document nested more than %u levels deep", QvSystem::kQvJSONMaxDepth);
    return false;
  }
  if (!parsed.ok) {
    QvErrorHandler::Warning("JSON parse error offset %d: %s", static_cast<int>(parsed.errorOffset),
                            parsed.errorText.c_str());
    return false;
  }
  if (!document.Root().IsObject()) QvErrorHandler::Warning("JSON: Top level document must be an object");
  if (clearFirst) RemoveStylesButAtomIds(mol);
  if (!ReadStyles(mol, document.Root(), clearFirst, &document)) {
    QvRemoveStyles(mol);
    return false;
  }
  return true;
}

}  // namespace QvChem
