// Generic data to and from a JSON object, as the container, molecule and grid writers wrap
// it, for the JSON tests.

#ifndef QV_TESTS_RECORDS_JSON_TEST_UTIL_H
#define QV_TESTS_RECORDS_JSON_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>

#include "foundation/base.h"
#include "records/generic_data_json.h"
#include "records/json_helpers.h"

namespace QvRecordTest {

// The reserved names of a container.
inline const char* const kContainerReserved[] = {"qvhint", "type", "version"};

inline std::string WriteJSON(const QvSystem::QvBase& object, unsigned flags = 0) {
  QvSystem::QvJSONWriter writer;
  writer.StartObject();
  QvSystem::QvWriteGenericDataJSON(writer, object, kContainerReserved, 3, flags);
  writer.EndObject();
  return std::string(writer.GetText());
}

// False when the text does not parse or the read fails.
inline bool ReadJSON(const std::string& text, QvSystem::QvBase& object) {
  QvSystem::QvJSONDocument document;
  if (!QvSystem::QvJSONParseDocument(document, text)) return false;
  return QvSystem::QvReadGenericDataJSON(object, document.Root(), kContainerReserved, 3);
}

}  // namespace QvRecordTest

#endif
