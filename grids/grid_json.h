// The JSON form of scalar and skewed grids ({"type":"grid","version":"0.91",...}), as a
// document of its own and nested in the generic data of other objects through two registered
// JSON handlers.

#ifndef QV_GRIDS_GRID_JSON_H
#define QV_GRIDS_GRID_JSON_H

#include <string>

#include "grids/skew_grid.h"
#include "records/generic_data_json.h"
#include "records/json_value.h"

namespace QvSystem {

// Write flag: the grid's generic data as further members.
constexpr unsigned kQvGridJSONWriteData = 0x200;
// The flags of nested grids and of the data-flow text form: generic data, no escaping.
constexpr unsigned kQvGridJSONNestedFlags = 17303;

// One complete JSON object, written where a value may stand.
void QvWriteScalarGridJSON(QvJSONWriter& writer, const QvScalarGrid& grid, unsigned flags);
void QvWriteSkewGridJSON(QvJSONWriter& writer, const QvSkewGrid& grid, unsigned flags);
// The compact text of one grid.
std::string QvScalarGridToJSON(const QvScalarGrid& grid, unsigned flags = kQvGridJSONNestedFlags);
std::string QvSkewGridToJSON(const QvSkewGrid& grid, unsigned flags = kQvGridJSONNestedFlags);

// Parse a text and fill the grid (cleared first); false after a warning.
bool QvReadScalarGridJSON(QvScalarGrid& grid, const std::string& text);
bool QvReadSkewGridJSON(QvSkewGrid& grid, const std::string& text);
// Fill the grid from a parsed object without looking at "type" or "unitcell".
bool QvReadScalarGridJSONBody(QvScalarGrid& grid, QvJSONValue object, bool withData);
bool QvReadSkewGridJSONBody(QvSkewGrid& grid, QvJSONValue object, bool withData);

// The grid-type names; unknown names and values give Generic after a warning.
int decodeGridType(const std::string& name);
std::string encodeGridType(int type);

// Writes scalar grids held as generic data; refuses to read ("unused_grid").
class QvScalarGridJSONHandler : public QvJSONHandlerBase {
 public:
  bool Read(QvBase& target, const std::string& key, QvJSONValue object) override;
  bool VRead(QvBase& target, const std::string& key, QvJSONValue array, bool separate) override;
  void Write(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) override;
  void VWrite(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) override;
  std::string GetName() const override { return "unused_grid"; }
  QvTypeId GetTypeId() const override;
  QvTypeId GetVectorTypeId() const override;
  unsigned GetWriteFlags() const override { return kQvGridJSONNestedFlags; }
};

// Reads every nested "type":"grid" object (skewed with "unitcell", scalar without) and
// writes skewed grids held as generic data.
class QvSkewGridJSONHandler : public QvJSONHandlerBase {
 public:
  bool Read(QvBase& target, const std::string& key, QvJSONValue object) override;
  bool VRead(QvBase& target, const std::string& key, QvJSONValue array, bool separate) override;
  void Write(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) override;
  void VWrite(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) override;
  std::string GetName() const override { return "grid"; }
  QvTypeId GetTypeId() const override;
  QvTypeId GetVectorTypeId() const override;
  unsigned GetWriteFlags() const override { return kQvGridJSONNestedFlags; }
};

// The registered handlers, made (and registered) on first use.
QvScalarGridJSONHandler& QvGetScalarGridJSONHandler();
QvSkewGridJSONHandler& QvGetSkewGridJSONHandler();

}  // namespace QvSystem

#endif  // QV_GRIDS_GRID_JSON_H
