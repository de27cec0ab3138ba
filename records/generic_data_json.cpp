#include "records/generic_data_json.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>  // std::less<> for lookups by text
#include <map>
#include <shared_mutex>  // handlers are registered at load and looked up from any thread
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/error_handler.h"
#include "records/json_helpers.h"
#include "records/record_framing.h"  // predefined record names are never written

namespace QvSystem {

QvJSONHandlerBase::~QvJSONHandlerBase() = default;

// ---- Registry ----

namespace {

// Names are kept as text rather than as tags: registering at load must not intern tags, so
// that the tag numbering of a process starts the same whatever libraries it links.
struct QvJSONHandlerRegistry {
  std::shared_mutex mutex;
  std::map<std::string, QvJSONHandlerBase*, std::less<>> byName;
  std::map<QvTypeId, QvJSONHandlerBase*> byTypeId;
  std::map<QvTypeId, QvJSONHandlerBase*> byVectorTypeId;
};

// Made on first use, since handlers register from static initialisers; never destroyed, so
// lookups stay valid while other static objects are destroyed.
QvJSONHandlerRegistry& Registry() {
  static QvJSONHandlerRegistry* registry = new QvJSONHandlerRegistry;
  return *registry;
}

template <class Map, class Key>
QvJSONHandlerBase* Find(const Map& map, const Key& key) {
  std::shared_lock<std::shared_mutex> lock(Registry().mutex);
  const auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

bool QvRegisterJSONHandler(QvJSONHandlerBase* handler) {
  if (handler == nullptr) return true;
  const std::string name = handler->GetName();
  QvJSONHandlerRegistry& registry = Registry();
  std::unique_lock<std::shared_mutex> lock(registry.mutex);
  registry.byName[name] = handler;
  if (const QvTypeId id = handler->GetTypeId()) registry.byTypeId[id] = handler;
  if (const QvTypeId id = handler->GetVectorTypeId()) registry.byVectorTypeId[id] = handler;
  return true;
}

QvJSONHandlerBase* QvGetJSONHandler(const std::string& name) {
  return Find(Registry().byName, name);
}

QvJSONHandlerBase* QvGetJSONHandlerByTypeId(QvTypeId id) { return Find(Registry().byTypeId, id); }

QvJSONHandlerBase* QvGetJSONHandlerByVectorTypeId(QvTypeId id) {
  return Find(Registry().byVectorTypeId, id);
}

// ---- Nesting ----

namespace {
thread_local unsigned gObjectDepth = 0;
}

QvJSONNestingGuard::QvJSONNestingGuard() : depth_(++gObjectDepth) {}
QvJSONNestingGuard::~QvJSONNestingGuard() { --gObjectDepth; }
unsigned QvJSONNestingGuard::Depth() { return gObjectDepth; }

bool QvJSONNestingGuard::TooDeep(const std::string& key) const {
  if (depth_ <= kQvJSONMaxObjectNesting) return false;
  QvErrorHandler::Warning("JSON: objects nested more than %u levels deep, key: %s",
                          kQvJSONMaxObjectNesting, key.c_str());
  return true;
}

namespace {

// ---- Names ----

// Generic data that belongs to readers and writers of its own and never goes into JSON.
constexpr std::string_view kInternalNames[] = {
    "snark",         "SDTagData",       "PDBTagData",       "__rotorTag__",
    "Qv_unit_cell",  "ReceptorData",    "QvStyleList2",     "Gaussian Grid",
    "PLP Annotation", "CIFBlockTagData", "QvUnknownQvBData", "MiniMolTagDataTag",
    "CDXAtomNumHydrogens",
};

bool IsInternalName(std::string_view name) {
  if (name.empty()) return true;
  if (std::find(std::begin(kInternalNames), std::end(kInternalNames), name) !=
      std::end(kInternalNames)) {
    return true;
  }
  return QvBIsPredefinedTag(name.data(), name.size());
}

// Whether the key, without all its leading '_', is a reserved name.
bool ClashesWithReserved(std::string_view key, const char* const* reserved, unsigned count) {
  if (reserved == nullptr || key.empty()) return false;
  const std::size_t first = key.find_first_not_of('_');
  if (first == std::string_view::npos) return false;
  return std::binary_search(reserved, reserved + count, key.substr(first),
                            [](std::string_view a, std::string_view b) { return a < b; });
}

bool IsReserved(std::string_view name, const char* const* reserved, unsigned count) {
  return reserved != nullptr && std::binary_search(reserved, reserved + count, name,
                                                   [](std::string_view a, std::string_view b) {
                                                     return a < b;
                                                   });
}

// ---- Writing ----

enum class Form {
  Int,
  Float,
  Double,
  Bool,
  String,
  JSONText,
  IntVector,
  FloatVector,
  DoubleVector,
  BoolVector,
  StringVector,
  Object,
  ObjectVector,
};

template <class T>
const T* ValueOf(const QvBaseData& entry) {
  const auto* typed = dynamic_cast<const QvBaseDataT<T>*>(&entry);
  return typed ? &typed->GetValue() : nullptr;
}

struct FormOfId {
  QvTypeId id;
  Form form;
};

// Built at run time: not every compiler that builds the fuzzing targets folds the ids.
const std::vector<FormOfId>& BuiltinForms() {
  static const std::vector<FormOfId> table = {
      {QvGetTypeId<int>(), Form::Int},
      {QvGetTypeId<float>(), Form::Float},
      {QvGetTypeId<double>(), Form::Double},
      {QvGetTypeId<bool>(), Form::Bool},
      {QvGetTypeId<std::string>(), Form::String},
      {QvGetTypeId<JSONString>(), Form::JSONText},
      {QvGetTypeId<std::vector<int>>(), Form::IntVector},
      {QvGetTypeId<std::vector<float>>(), Form::FloatVector},
      {QvGetTypeId<std::vector<double>>(), Form::DoubleVector},
      {QvGetTypeId<std::vector<bool>>(), Form::BoolVector},
      {QvGetTypeId<std::vector<std::string>>(), Form::StringVector},
  };
  return table;
}

// Whether the entry is of the class its form stands for (an unsigned int shares the id of
// int but has no JSON form).
bool HoldsForm(const QvBaseData& entry, Form form) {
  switch (form) {
    case Form::Int: return ValueOf<int>(entry) != nullptr;
    case Form::Float: return ValueOf<float>(entry) != nullptr;
    case Form::Double: return ValueOf<double>(entry) != nullptr;
    case Form::Bool: return ValueOf<bool>(entry) != nullptr;
    case Form::String: return ValueOf<std::string>(entry) != nullptr;
    case Form::JSONText: return ValueOf<JSONString>(entry) != nullptr;
    case Form::IntVector: return ValueOf<std::vector<int>>(entry) != nullptr;
    case Form::FloatVector: return ValueOf<std::vector<float>>(entry) != nullptr;
    case Form::DoubleVector: return ValueOf<std::vector<double>>(entry) != nullptr;
    case Form::BoolVector: return ValueOf<std::vector<bool>>(entry) != nullptr;
    case Form::StringVector: return ValueOf<std::vector<std::string>>(entry) != nullptr;
    default: return false;
  }
}

// One entry as it will be written.
struct Planned {
  const QvBaseData* entry;
  Form form;
  QvJSONHandlerBase* handler = nullptr;
  std::string json;  // JSON text entries, checked and in compact form
};

// A JSON text entry is written as it stands, so it must hold exactly one JSON value: text
// that does not would make the whole document unreadable. It is written in compact form, in
// which non-finite numbers have the spellings other JSON readers accept.
bool CompactJSONText(const std::string& text, std::string& compact) {
  QvJSONDocument document;
  if (!document.Parse(text).ok) return false;
  compact = QvJSONValueToString(document.Root());
  return true;
}

// How the entry is written; false, after a warning, when it cannot be.
bool Plan(const QvBaseData& entry, const std::string& key, Planned& planned) {
  planned.entry = &entry;
  const QvTypeId id = entry.GetTypeId();
  for (const FormOfId& builtin : BuiltinForms()) {
    if (builtin.id != id || !HoldsForm(entry, builtin.form)) continue;
    planned.form = builtin.form;
    if (planned.form != Form::JSONText) return true;
    if (CompactJSONText(*ValueOf<JSONString>(entry), planned.json)) return true;
    QvErrorHandler::Warning("JSON: Can not write JSON text with key: %s, it is not one JSON value",
                            key.c_str());
    return false;
  }
  if ((planned.handler = QvGetJSONHandlerByTypeId(id))) {
    planned.form = Form::Object;
  } else if ((planned.handler = QvGetJSONHandlerByVectorTypeId(id))) {
    planned.form = Form::ObjectVector;
  } else {
    QvErrorHandler::Warning(
        "JSON: Can not write object with key: %s, no handler for internal generic data type: %p",
        key.c_str(), reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    return false;
  }
  // Refused before its key is written, so the document stays whole.
  if (QvJSONNestingGuard::Depth() >= kQvJSONMaxObjectNesting) {
    QvErrorHandler::Warning("JSON: objects nested more than %u levels deep, key: %s",
                            kQvJSONMaxObjectNesting, key.c_str());
    return false;
  }
  return true;
}

const char* HintOf(Form form, bool run) {
  switch (form) {
    case Form::Int: return run ? "mi" : "i";
    case Form::Float: return run ? "mf" : "f";
    case Form::Double:
    case Form::Bool:
    case Form::String:
    case Form::Object: return run ? "m" : nullptr;
    case Form::IntVector: return "i";
    case Form::FloatVector: return "f";
    default: return nullptr;
  }
}

void WriteString(QvJSONWriter& writer, const std::string& text, bool escape) {
  if (!escape || text.find_first_of("<>") == std::string::npos) {
    writer.String(text);
    return;
  }
  std::string escaped = text;
  writer.String(QvEscapeAngleBrackets(escaped));
}

template <class T, class WriteOne>
void WriteArray(QvJSONWriter& writer, const std::vector<T>& values, WriteOne writeOne) {
  writer.StartArray();
  for (const auto& value : values) writeOne(value);
  writer.EndArray();
}

void WriteValue(QvJSONWriter& writer, const Planned& planned, bool escape) {
  const QvBaseData& entry = *planned.entry;
  switch (planned.form) {
    case Form::Int: writer.Int(*ValueOf<int>(entry)); return;
    case Form::Float: writer.Double(*ValueOf<float>(entry)); return;
    case Form::Double: writer.Double(*ValueOf<double>(entry)); return;
    case Form::Bool: writer.Bool(*ValueOf<bool>(entry)); return;
    case Form::String: WriteString(writer, *ValueOf<std::string>(entry), escape); return;
    case Form::JSONText: writer.RawValue(planned.json); return;
    case Form::IntVector:
      WriteArray(writer, *ValueOf<std::vector<int>>(entry), [&](int v) { writer.Int(v); });
      return;
    case Form::FloatVector:
      WriteArray(writer, *ValueOf<std::vector<float>>(entry), [&](float v) { writer.Double(v); });
      return;
    case Form::DoubleVector:
      WriteArray(writer, *ValueOf<std::vector<double>>(entry), [&](double v) { writer.Double(v); });
      return;
    case Form::BoolVector:
      WriteArray(writer, *ValueOf<std::vector<bool>>(entry), [&](bool v) { writer.Bool(v); });
      return;
    case Form::StringVector:
      WriteArray(writer, *ValueOf<std::vector<std::string>>(entry),
                 [&](const std::string& v) { WriteString(writer, v, escape); });
      return;
    case Form::Object: {
      QvJSONNestingGuard guard;
      planned.handler->Write(entry, writer, planned.handler->GetWriteFlags());
      return;
    }
    case Form::ObjectVector: {
      QvJSONNestingGuard guard;
      planned.handler->VWrite(entry, writer, planned.handler->GetWriteFlags());
      return;
    }
  }
}

// ---- Reading ----

// The first entry of every tag, for replacing values without searching the whole store:
// documents can hold many members. Entries appended by others are picked up by Sync.
class EntryIndex {
 public:
  explicit EntryIndex(QvBase& object) : object_(object) { Sync(); }

  // Handlers store under their key by SetData or AddData; should one have deleted entries,
  // the index starts again.
  void Sync() {
    const QvBaseImpl* impl = object_.GetImpl();
    if (impl == nullptr) return;
    const auto& entries = impl->GetEntries();
    if (entries.size() < indexed_) {
      first_.clear();
      indexed_ = 0;
    }
    for (; indexed_ < entries.size(); ++indexed_) {
      first_.emplace(entries[indexed_]->GetTag(), entries[indexed_]);
    }
  }

  // QvBase::SetData: replaces the value of the tag's first entry when it holds T, warns and
  // fails when it holds another type, appends otherwise.
  template <class T>
  bool Set(const std::string& key, T value) {
    const unsigned tag = QvGetTag(key);
    const auto it = first_.find(tag);
    if (it == first_.end()) return Add<T>(key, std::move(value));
    QvBaseData& entry = *it->second;
    if (entry.GetTypeId() == QvGetTypeId<T>()) {
      if (T* payload = QvGenericData::Payload<T>(entry)) {
        *payload = std::move(value);
        return true;
      }
    }
    return QvWarnDataTypeMismatch();
  }

  template <class T>
  bool Add(const std::string& key, T value) {
    object_.AddData<T>(QvGetTag(key), std::move(value));
    Sync();
    return true;
  }

 private:
  QvBase& object_;
  std::unordered_map<unsigned, QvBaseData*> first_;
  std::size_t indexed_ = 0;
};

// The hints of one object, indexed once; the first member of a repeated name counts.
class Hints {
 public:
  explicit Hints(QvJSONValue hints) {
    for (unsigned k = 0; k < hints.Size(); ++k) byKey_.emplace(hints.MemberName(k), hints.MemberValue(k));
  }

  // False, after the lookup warning, when the hint is there but no string.
  bool Find(std::string_view key, std::string_view& hint) const {
    hint = {};
    const auto it = byKey_.find(key);
    if (it == byKey_.end()) return true;
    if (!it->second.IsString()) {
      QvErrorHandler::Warning("JSON: expects type of: %s, key: %s", "string",
                              std::string(key).c_str());
      return false;
    }
    hint = it->second.GetString();
    return true;
  }

 private:
  std::unordered_map<std::string_view, QvJSONValue> byKey_;
};

bool Has(std::string_view hint, char letter) { return hint.find(letter) != std::string_view::npos; }

bool InIntHintRange(double value) { return value >= -2147483648.0 && value <= 2147483647.999; }

// Truncation toward zero; values the type cannot hold give its lowest value, as array
// elements out of range do.
int32_t TruncatedInt(QvJSONValue value) {
  if (value.IsInt()) return value.GetInt();
  const double d = value.GetDouble();
  return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
}

// Rounds to single precision; beyond its range the result is an infinity (a plain cast
// would be undefined there).
float ToFloat(double value) {
  constexpr double kHalfUlpAboveMax = 1.0141204801825835e31;  // 2^103: rounds to FLT_MAX below
  const double magnitude = std::fabs(value);
  if (magnitude > FLT_MAX) {  // not for NaN
    const float limit = magnitude < FLT_MAX + kHalfUlpAboveMax ? FLT_MAX : INFINITY;
    return value < 0 ? -limit : limit;
  }
  return static_cast<float>(value);
}

bool ReadNumber(EntryIndex& index, const std::string& key, QvJSONValue value, std::string_view hint) {
  const double number = value.GetDouble();
  if (Has(hint, 'i')) {
    if ((value.IsInt() || InIntHintRange(number)) && index.Set<int>(key, TruncatedInt(value))) {
      return true;
    }
    QvErrorHandler::Warning("JSON: Numeric value out of range for integer, key: %s, ignoring hint",
                            key.c_str());
  } else if (Has(hint, 'f')) {
    if (index.Set<float>(key, ToFloat(number))) return true;
  }
  return index.Set<double>(key, number);
}

// Reads an array whose every element passes the test into one vector entry, or separate
// entries with the separate flag.
template <class T, class IsKind, class ValueOfElement>
bool ReadTypedArray(EntryIndex& index, const std::string& key, QvJSONValue array, bool separate,
                    const char* expected, IsKind isKind, ValueOfElement valueOf) {
  std::vector<T> values;
  values.reserve(array.Size());
  for (unsigned k = 0; k < array.Size(); ++k) {
    const QvJSONValue element = array[k];
    if (!isKind(element)) {
      QvErrorHandler::Warning("JSON: Heterogenous array of data found, key: %s, expected type: %s",
                              key.c_str(), expected);
      return false;
    }
    if (separate) {
      if (k == 0) {
        index.Set<T>(key, valueOf(element));
      } else {
        index.Add<T>(key, valueOf(element));
      }
    } else {
      values.push_back(valueOf(element));
    }
  }
  if (!separate) index.Set<std::vector<T>>(key, std::move(values));
  return true;
}

bool StoreAsJSONText(EntryIndex& index, const std::string& key, QvJSONValue value,
                     const char* warning) {
  QvErrorHandler::Warning(warning, key.c_str());
  index.Set<JSONString>(key, JSONString(QvJSONValueToString(value)));
  return true;
}

// The "type" of a JSON object: false when it is there but no string.
bool TypeOf(QvJSONValue object, std::string& type, bool& found) {
  const QvJSONValueResult<std::string> result = QvJSONGetString(object, "type", false);
  type = result.value;
  found = result.found && !result.error;
  return !result.error;
}

bool ReadObjectArray(QvBase& object, EntryIndex& index, const std::string& key, QvJSONValue array,
                     bool separate) {
  std::string firstType;
  bool agree = false;
  for (unsigned k = 0; k < array.Size(); ++k) {
    const QvJSONValue element = array[k];
    if (!element.IsObject()) {
      agree = false;
      break;
    }
    std::string type;
    bool found = false;
    if (!TypeOf(element, type, found)) return false;
    if (k == 0) {
      firstType = type;
      agree = found;
    } else if (!found || type != firstType) {
      agree = false;
    }
  }
  if (agree) {
    if (QvJSONHandlerBase* handler = QvGetJSONHandler(firstType)) {
      const bool read = handler->VRead(object, key, array, separate);
      index.Sync();
      if (read) return true;
    }
  }
  return StoreAsJSONText(index, key, array,
                         "JSON: Can not read JSON array of objects with key: %s, stored as JSONString");
}

bool ReadArray(QvBase& object, EntryIndex& index, const std::string& key, QvJSONValue array,
               std::string_view hint) {
  const bool separate = Has(hint, 'm');
  const QvJSONValue first = array[0];
  const auto isNumber = [](QvJSONValue v) { return v.IsNumber(); };
  if (first.IsString()) {
    return ReadTypedArray<std::string>(
        index, key, array, separate, "string", [](QvJSONValue v) { return v.IsString(); },
        [](QvJSONValue v) { return std::string(v.GetString()); });
  }
  if (first.IsNumber()) {
    if (Has(hint, 'i')) {
      return ReadTypedArray<int>(index, key, array, separate, "number", isNumber, TruncatedInt);
    }
    if (Has(hint, 'f')) {
      return ReadTypedArray<float>(index, key, array, separate, "number", isNumber,
                                   [](QvJSONValue v) { return ToFloat(v.GetDouble()); });
    }
    return ReadTypedArray<double>(index, key, array, separate, "number", isNumber,
                                  [](QvJSONValue v) { return v.GetDouble(); });
  }
  if (first.IsBool()) {
    return ReadTypedArray<bool>(
        index, key, array, separate, "boolean", [](QvJSONValue v) { return v.IsBool(); },
        [](QvJSONValue v) { return v.GetBool(); });
  }
  if (first.IsObject()) return ReadObjectArray(object, index, key, array, separate);
  return StoreAsJSONText(index, key, array,
                         "JSON: Can not read JSON array with key: %s, stored as JSONString");
}

bool ReadObjectMember(QvBase& object, EntryIndex& index, const std::string& key, QvJSONValue value) {
  std::string type;
  bool found = false;
  if (!TypeOf(value, type, found)) return false;
  if (found) {
    if (QvJSONHandlerBase* handler = QvGetJSONHandler(type)) {
      const bool read = handler->Read(object, key, value);
      index.Sync();
      if (read) return true;
    }
  }
  return StoreAsJSONText(index, key, value,
                         "JSON: Can not read JSON object with key: %s, stored as JSONString");
}

}  // namespace

void QvWriteGenericDataJSON(QvJSONWriter& writer, const QvBase& object,
                            const char* const* reserved, unsigned reservedCount, unsigned flags) {
  const QvBaseImpl* impl = object.GetImpl();
  if (impl == nullptr || impl->GetEntries().empty()) return;
  // By tag id; entries of one tag keep the order in which the object holds them.
  std::vector<const QvBaseData*> entries(impl->GetEntries().begin(), impl->GetEntries().end());
  std::stable_sort(entries.begin(), entries.end(), [](const QvBaseData* a, const QvBaseData* b) {
    return a->GetTag() < b->GetTag();
  });

  const bool escape = (flags & kQvJSONEscapeAngleBrackets) != 0;
  std::map<std::string, const char*> hints;
  std::vector<Planned> run;
  for (std::size_t first = 0; first < entries.size();) {
    const unsigned tag = entries[first]->GetTag();
    std::size_t end = first;
    while (end < entries.size() && entries[end]->GetTag() == tag) ++end;
    const std::string_view name = QvGetTagName(tag);
    if (IsInternalName(name)) {
      first = end;
      continue;
    }
    std::string key(name);
    if (ClashesWithReserved(key, reserved, reservedCount)) key.insert(0, 1, '_');
    if (escape) QvEscapeAngleBrackets(key);

    // Entries without a form are dropped before the key is written, so that the key never
    // stands without a value.
    run.clear();
    for (std::size_t k = first; k < end; ++k) {
      Planned planned{entries[k], Form::Int, nullptr, {}};
      if (Plan(*entries[k], key, planned)) run.push_back(std::move(planned));
    }
    first = end;
    if (run.empty()) continue;

    const bool isRun = run.size() > 1;
    writer.Key(key);
    if (isRun) writer.StartArray();
    for (const Planned& planned : run) {
      if (const char* hint = HintOf(planned.form, isRun)) hints[key] = hint;
      WriteValue(writer, planned, escape);
    }
    if (isRun) writer.EndArray();
  }

  if (hints.empty()) return;
  writer.Key("qvhint");
  writer.StartObject();
  for (const auto& [key, hint] : hints) {
    writer.Key(key);
    writer.String(hint);
  }
  writer.EndObject();
}

bool QvReadGenericDataJSON(QvBase& object, QvJSONValue json, const char* const* reserved,
                           unsigned reservedCount) {
  const QvJSONValueResult<QvJSONValue> hintObject = QvJSONGetObject(json, "qvhint", false);
  if (hintObject.error) return false;
  if (json.Size() == 0) return true;
  const Hints hints(hintObject.value);
  EntryIndex index(object);

  for (unsigned m = 0; m < json.Size(); ++m) {
    const std::string_view name = json.MemberName(m);
    if (IsReserved(name, reserved, reservedCount)) continue;
    // Tag names are C strings: a name with a zero byte stands for the text before it.
    std::string key(name.substr(0, name.find('\0')));
    if (key.size() > 1 && key[0] == '_' &&
        ClashesWithReserved(std::string_view(key).substr(1), reserved, reservedCount)) {
      key.erase(0, 1);
    }
    const QvJSONValue value = json.MemberValue(m);
    // Hints are kept under the member's name as written, underscore and all.
    std::string_view hint;
    bool ok = true;
    if (value.IsNull()) {
      QvErrorHandler::Warning("JSON: Null value ignored, key: %s", key.c_str());
    } else if (value.IsBool()) {
      ok = index.Set<bool>(key, value.GetBool());
    } else if (value.IsString()) {
      ok = index.Set<std::string>(key, std::string(value.GetString()));
    } else if (value.IsNumber()) {
      ok = hints.Find(name, hint) && ReadNumber(index, key, value, hint);
    } else if (value.IsObject()) {
      ok = ReadObjectMember(object, index, key, value);
    } else if (value.Size() == 0) {
      QvErrorHandler::Warning("JSON: Empty array ignored, key: %s", key.c_str());
    } else {
      ok = hints.Find(name, hint) && ReadArray(object, index, key, value, hint);
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace QvSystem
