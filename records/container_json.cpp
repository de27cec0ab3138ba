/*
 * Converts containers between generic-data entries and JSON objects, singly or as arrays. Reading
 * fills a local container and moves on to storing it only once it was read without error; writing
 * puts type and version ahead of the data. Both directions pass the same reserved names to the
 * generic-data helpers, and the handler registers itself during static initialization.
 */
#include "records/container_json.h"

#include <utility>
#include <vector>

#include "foundation/container.h"
#include "records/json_helpers.h"

namespace QvSystem {

namespace {

// SetData, without copying the value when the tag is new: containers can be large.
template <class T>
bool Store(QvBase& target, const std::string& key, T&& value) {
  const unsigned tag = QvGetTag(key);
  if (!target.HasData(tag)) return target.AddData<T>(tag, std::move(value));
  return target.SetData<T>(tag, value);
}

// The container's own members, sorted.
constexpr const char* kReserved[] = {"qvhint", "type", "version"};
// Must equal the number of names above, since the helpers receive the array as a pointer and a
// count.
constexpr unsigned kReservedCount = 3;

// One container from its JSON object; false after a warning.
bool ReadContainer(QvJSONValue json, const std::string& key, QvContainer& container) {
  // Held until return, so containers read inside QvReadGenericDataJSON count as deeper levels.
  QvJSONNestingGuard guard;
  if (guard.TooDeep(key)) return false;
  const QvJSONValueResult<std::string> version = QvJSONGetString(json, "version", true);
  if (version.error || !QvJSONCheckVersion(version.value)) return false;
  return QvReadGenericDataJSON(container, json, kReserved, kReservedCount);
}

void WriteContainer(const QvContainer& container, QvJSONWriter& writer, unsigned flags) {
  writer.StartObject();
  writer.Key("type");
  writer.String("container");
  writer.Key("version");
  writer.String(kQvJSONVersion);
  QvWriteGenericDataJSON(writer, container, kReserved, kReservedCount, flags);
  writer.EndObject();
}

// Initialized for its side effect; the accessor builds the handler on first call, so
// initialization order between source files cannot expose an unbuilt one.
const bool kRegistered = QvRegisterJSONHandler(&QvGetContainerJSONHandler());

}  // namespace

QvContainerJSONHandler& QvGetContainerJSONHandler() {
  static QvContainerJSONHandler* handler = new QvContainerJSONHandler;  // lives with the registry
  return *handler;
}

QvTypeId QvContainerJSONHandler::GetTypeId() const { return QvGetTypeId<QvContainer>(); }

QvTypeId QvContainerJSONHandler::GetVectorTypeId() const {
  return QvGetTypeId<std::vector<QvContainer>>();
}

bool QvContainerJSONHandler::Read(QvBase& target, const std::string& key, QvJSONValue object) {
  QvContainer container;
  if (!ReadContainer(object, key, container)) return false;
  return Store(target, key, std::move(container));
}

bool QvContainerJSONHandler::VRead(QvBase& target, const std::string& key, QvJSONValue array,
                                   bool separate) {
  std::vector<QvContainer> containers;
  for (unsigned k = 0; k < array.Size(); ++k) {
    QvContainer container;
    if (!ReadContainer(array[k], key, container)) return false;
    // Unseparated elements wait in the vector, so a bad one leaves the target untouched. Separate
    // elements are stored as they are read: if the third fails, the first two stay.
    if (!separate) {
      containers.push_back(std::move(container));
    } else if (k == 0) {
      Store(target, key, std::move(container));
    } else {
      // Adding under the same tag keeps the earlier elements, so an array of three makes three
      // entries.
      target.AddData<QvContainer>(key.c_str(), std::move(container));
    }
  }
  // An empty array stores an empty vector here, but stores nothing when separate.
  if (!separate) Store(target, key, std::move(containers));
  return true;
}

void QvContainerJSONHandler::Write(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) {
  // Called only for entries of its id; anything else still leaves a whole, empty container.
  const auto* held = dynamic_cast<const QvBaseDataT<QvContainer>*>(&entry);
  WriteContainer(held ? held->GetValue() : QvContainer(), writer, flags);
}

void QvContainerJSONHandler::VWrite(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) {
  writer.StartArray();
  // An entry of another type gives an empty array, keeping the JSON well formed.
  if (const auto* held = dynamic_cast<const QvBaseDataT<std::vector<QvContainer>>*>(&entry)) {
    for (const QvContainer& container : held->GetValue()) WriteContainer(container, writer, flags);
  }
  writer.EndArray();
}

}  // namespace QvSystem
