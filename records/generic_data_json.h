// The generic data of any object as members of a JSON object, with the member "qvhint" that
// records the value types JSON cannot tell apart, and the registry of JSON handlers that write
// and read generic data holding whole objects (containers, molecules, grids).

#ifndef QV_RECORDS_GENERIC_DATA_JSON_H
#define QV_RECORDS_GENERIC_DATA_JSON_H

#include <string>

#include "foundation/base.h"
#include "records/json_value.h"

namespace QvSystem {

// Write flag: escape angle brackets in keys and string values.
constexpr unsigned kQvJSONEscapeAngleBrackets = 0x800;

// Reader and writer of one object kind inside generic-data JSON.
class QvJSONHandlerBase {
 public:
  virtual ~QvJSONHandlerBase();
  // Reads one object from the JSON object and stores it under the key.
  virtual bool Read(QvBase& target, const std::string& key, QvJSONValue object) = 0;
  // Reads every element of the array as one object of the kind and stores them as one vector
  // entry, or, with separate, as one entry each (the first replacing, the rest appended).
  virtual bool VRead(QvBase& target, const std::string& key, QvJSONValue array, bool separate) = 0;
  // Writes the object held by the entry as one JSON value.
  virtual void Write(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) = 0;
  // Writes the objects of the entry's vector as one JSON array.
  virtual void VWrite(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) = 0;
  // The "type" member of the JSON objects it reads.
  virtual std::string GetName() const = 0;
  // Ids of the entries holding one object and a vector of objects; 0 for none.
  virtual QvTypeId GetTypeId() const = 0;
  virtual QvTypeId GetVectorTypeId() const = 0;
  // The flags its Write and VWrite get from the generic-data writer, whatever the caller's.
  virtual unsigned GetWriteFlags() const = 0;
};

// Enters the handler under its name and its non-zero ids, replacing earlier ones; it must
// live to the end of the process. Always true.
bool QvRegisterJSONHandler(QvJSONHandlerBase* handler);
// Null when none is registered.
QvJSONHandlerBase* QvGetJSONHandler(const std::string& name);
QvJSONHandlerBase* QvGetJSONHandlerByTypeId(QvTypeId id);
QvJSONHandlerBase* QvGetJSONHandlerByVectorTypeId(QvTypeId id);

// Writes the object's generic data as members of the JSON object the caller has opened.
// reserved: the caller's own member names, sorted in byte order; a data key that equals one
// of them once its leading '_' are removed is written with one more '_' in front.
void QvWriteGenericDataJSON(QvJSONWriter& writer, const QvBase& object,
                            const char* const* reserved, unsigned reservedCount, unsigned flags);
// Adds the members of the JSON object (reserved ones skipped) to the object's generic data.
// False when something could not be read; what was stored before stays.
bool QvReadGenericDataJSON(QvBase& object, QvJSONValue json, const char* const* reserved,
                           unsigned reservedCount);

// Objects nest (containers in containers); a handler that reads or writes a nested object
// holds one of these, and deeper levels are refused.
constexpr unsigned kQvJSONMaxObjectNesting = 64;

class QvJSONNestingGuard {
 public:
  QvJSONNestingGuard();
  ~QvJSONNestingGuard();
  QvJSONNestingGuard(const QvJSONNestingGuard&) = delete;
  QvJSONNestingGuard& operator=(const QvJSONNestingGuard&) = delete;

  // True, after a warning, when this level is one too many.
  bool TooDeep(const std::string& key) const;
  // The levels the calling thread is inside.
  static unsigned Depth();

 private:
  unsigned depth_;
};

}  // namespace QvSystem

#endif
