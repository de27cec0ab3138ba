/*
 * Turns scalar and skewed grids into JSON objects of type "grid" and back, and registers handlers
 * for grids held as generic data. Writing goes through WriteHead and WriteBody, with a unitcell
 * member between them for skewed grids; that member tells the two kinds apart on reading. Reading
 * gathers and checks the shared members in a Body, applies them to the grid, reads the generic
 * data, and for a skewed grid sets the unit cell last. Generic data may itself hold grids, so the
 * handlers lead back into the same body readers.
 */
#include "grids/grid_json.h"

#include <algorithm>  // std::all_of
#include <cstdint>
#include <vector>

#include "foundation/error_handler.h"
#include "grids/value_grids.h"
#include "records/json_helpers.h"

namespace QvSystem {

namespace {

// The grid's own member names, sorted: generic data never clobbers them.
const char* const kReserved[] = {"center", "dimensions", "gridtype", "qvhint", "resolution",
                                 "title",  "type",       "unitcell", "values", "version"};
// The names are passed on as a plain pointer, which loses the array's length, so the count travels
// beside it. It follows the list by itself when a name is added.
constexpr unsigned kReservedCount = sizeof kReserved / sizeof kReserved[0];

// Scales handed to QvRoundToPrecision: this one for centre, resolution and unit cell, the next for
// the grid values.
constexpr int kGeometryScale = 100000;
constexpr int kValueScale = 100000000;

void RoundedArray(QvJSONWriter& writer, const float* values, std::size_t n, int scale) {
  writer.StartArray();
  for (std::size_t i = 0; i < n; ++i)
    writer.Double(QvRoundToPrecision(static_cast<double>(values[i]), scale));
  writer.EndArray();
}

// Members 3 to 9, shared by both grid kinds. A skewed grid of one point still writes its one
// value, so that its own JSON reads back.
void WriteBody(QvJSONWriter& writer, const QvBase& dataOwner, const std::string& title,
               int gridType, const float mid[3], const unsigned dims[3], float spacing,
               const float* values, std::size_t count, unsigned flags) {
  if (!title.empty()) {
    // Escaping changes the text in place, so it works on a copy and the grid's own title stays as
    // it is.
    std::string text = title;
    if (flags & kQvJSONEscapeAngleBrackets) QvEscapeAngleBrackets(text);
    writer.Key("title");
    writer.String(text);
  }
  // Generic is left out. On reading, hasGridType then stays false and the grid's type is not set
  // from the document.
  if (gridType != QvGridType::Generic) {
    writer.Key("gridtype");
    writer.String(encodeGridType(gridType));
  }
  writer.Key("center");
  RoundedArray(writer, mid, 3, kGeometryScale);
  writer.Key("dimensions");
  writer.StartArray();
  for (int a = 0; a < 3; ++a) writer.Uint(dims[a]);
  writer.EndArray();
  writer.Key("resolution");
  writer.Double(QvRoundToPrecision(static_cast<double>(spacing), kGeometryScale));
  // A null pointer drops the key altogether. ReadBody requires "values", so such a document
  // carries the geometry but is refused as a grid on reading.
  if (values != nullptr) {
    writer.Key("values");
    RoundedArray(writer, values, count, kValueScale);
  }
  if (flags & kQvGridJSONWriteData)
    QvWriteGenericDataJSON(writer, dataOwner, kReserved, kReservedCount, flags);
}

// Leaves the object open: the caller adds the remaining members and must close it with EndObject.
void WriteHead(QvJSONWriter& writer) {
  writer.StartObject();
  writer.Key("type");
  writer.String("grid");
  writer.Key("version");
  writer.String(kQvJSONVersion);
}

// The array checks report at warning level: an error may end the process when errors are
// fatal, and malformed input must never do that.
bool ReadFloats(QvJSONValue object, const char* key, float* dest, unsigned expected) {
  const auto array = QvJSONGetArray(object, key, true);
  if (array.error || !array.found) return false;
  const unsigned size = array.value.Size();
  // Tested before the loop because dest has room for only the expected number of floats. A bad
  // element later on still leaves the earlier ones written, so callers must discard dest on false.
  if (size != expected) {
    QvErrorHandler::Warning("grid.%s must be an array of size %u, got %u instead", key, expected,
                            size);
    return false;
  }
  for (unsigned i = 0; i < size; ++i) {
    const QvJSONValue element = array.value[i];
    if (!element.IsNumber()) {
      QvErrorHandler::Warning("grid.%s[%u] must be a number", key, i);
      return false;
    }
    dest[i] = static_cast<float>(element.GetDouble());
  }
  return true;
}

bool ReadUnsigneds(QvJSONValue object, const char* key, unsigned* dest, unsigned expected) {
  const auto array = QvJSONGetArray(object, key, true);
  if (array.error || !array.found) return false;
  if (array.value.Size() != expected) {
    QvErrorHandler::Warning("grid.%s must be an array of size %u", key, expected);
    return false;
  }
  // As in ReadFloats, dest may be partly filled when an element is refused.
  for (unsigned i = 0; i < expected; ++i) {
    const QvJSONValue element = array.value[i];
    if (!element.IsUint()) {
      QvErrorHandler::Warning("grid.%s[%u] must be an unsigned integer", key, i);
      return false;
    }
    dest[i] = element.GetUint();
  }
  return true;
}

// What both body readers read before they set anything.
struct Body {
  std::string title;
  // Tells an absent title from an empty one: ApplyGeometry replaces the grid's title only when the
  // document had one.
  bool hasTitle = false;
  int gridType = QvGridType::Generic;
  // Set whenever the key is present, even if its name was unknown and gridType fell back to
  // Generic.
  bool hasGridType = false;
  float spacing = 0.0f;
  float mid[3] = {0, 0, 0};
  unsigned dims[3] = {0, 0, 0};
  // Holds dims[0] * dims[1] * dims[2] floats once ReadBody has succeeded.
  std::vector<float> values;
};

// Works on body alone and touches no grid. Title and gridtype may be absent, while version,
// resolution, center, dimensions and values are required. After false, body may be partly filled
// and is of no use.
bool ReadBody(QvJSONValue object, Body& body) {
  const auto version = QvJSONGetString(object, "version", true);
  if (version.error || !version.found || !QvJSONCheckVersion(version.value)) return false;
  const auto title = QvJSONGetString(object, "title", false);
  if (title.error) return false;
  body.hasTitle = title.found;
  body.title = title.value;
  const auto type = QvJSONGetString(object, "gridtype", false);
  if (type.error) return false;
  if (type.found) {
    body.hasGridType = true;
    // An unknown name gives a warning and Generic, and the read goes on; a wrong type name does
    // not cost the caller the grid.
    body.gridType = decodeGridType(type.value);
  }
  const auto resolution = QvJSONGetDouble(object, "resolution", true);
  if (resolution.error || !resolution.found) return false;
  body.spacing = static_cast<float>(resolution.value);
  if (!ReadFloats(object, "center", body.mid, 3)) return false;
  if (!ReadUnsigneds(object, "dimensions", body.dims, 3)) return false;
  // The point count must fit in 32 bits and match "values" before anything is allocated.
  const unsigned points = QvCheckGridSize(body.dims[0], body.dims[1], body.dims[2]);
  if (points == 0) return false;
  const auto values = QvJSONGetArray(object, "values", true);
  if (values.error || !values.found) return false;
  // Ties the allocation to what the document really holds: dimensions of 1000 x 1000 x 1000 with
  // three values are refused here, before resize would ask for a billion floats.
  if (values.value.Size() != points) {
    QvErrorHandler::Warning("grid.%s must be an array of size %u, got %u instead", "values",
                            points, values.value.Size());
    return false;
  }
  body.values.resize(points);
  // Repeats the size test, which now passes, and checks that each element is a number.
  return ReadFloats(object, "values", body.values.data(), points);
}

template <class Grid>
bool ApplyGeometry(Grid& grid, const Body& body) {
  if (body.hasTitle) grid.SetTitle(body.title);
  // SetValues comes last, once the grid has its dimensions. The chain stops at the first setter
  // that refuses, and what was set before it stays in the grid.
  return grid.SetMid(body.mid[0], body.mid[1], body.mid[2]) &&
         grid.SetDimensions(body.dims[0], body.dims[1], body.dims[2]) &&
         grid.SetSpacing(body.spacing) &&
         grid.SetValues(body.values.data(), static_cast<unsigned>(body.values.size()));
}

// The unit cell of a skewed grid's JSON, with its point counts as intervals.
bool ApplyUnitCell(QvSkewGrid& grid, QvJSONValue object) {
  float cell[6];
  if (!ReadFloats(object, "unitcell", cell, 6)) return false;
  // A skewed grid that never had a cell writes six zeros; it reads back without one.
  if (std::all_of(cell, cell + 6, [](float v) { return v == 0.0f; })) return true;
  // The counts come from the grid, not from the JSON, so ApplyGeometry must have run first. A grid
  // of 10 x 20 x 30 points gets 10, 20 and 30 intervals.
  return grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], grid.GetXDim(),
                          grid.GetYDim(), grid.GetZDim());
}

// Checks the syntax and the top-level type only; the version and the other members are left to
// ReadBody.
bool ParseGridDocument(QvJSONDocument& document, const std::string& text) {
  if (!QvJSONParseDocument(document, text)) return false;
  const auto type = QvJSONGetString(document.Root(), "type", true);
  if (type.error || !type.found) return false;
  if (type.value != "grid") {
    QvErrorHandler::Warning("JSON: Top level document must be \"type\":\"%s\"", "grid");
    return false;
  }
  return true;
}

// Initialised for its side effect of registering both handlers during static initialisation.
// Because of the &&, the skewed handler is registered only if the scalar registration returned
// true.
const bool kRegistered = QvRegisterJSONHandler(&QvGetScalarGridJSONHandler()) &&
                         QvRegisterJSONHandler(&QvGetSkewGridJSONHandler());

}  // namespace

int decodeGridType(const std::string& name) {
  // Tries each value from Generic to ET, so the enumeration must stay consecutive with a name for
  // each value in between: comparing a std::string with a null pointer is undefined. A type added
  // after ET is not found until this bound moves.
  for (int type = QvGridType::Generic; type <= QvGridType::ET; ++type)
    if (name == QvGridTypeName(type)) return type;
  QvErrorHandler::Warning("JSON: decodeGridType: %s is not a valid value, ignored", name.c_str());
  return QvGridType::Generic;
}

std::string encodeGridType(int type) {
  // A null name marks a number outside the known types; the text "Generic" stands in so that the
  // member still gets a string.
  if (const char* name = QvGridTypeName(type)) return name;
  QvErrorHandler::Warning("JSON: encodeGridType: %d is not a valid value, ignored", type);
  return "Generic";
}

void QvWriteScalarGridJSON(QvJSONWriter& writer, const QvScalarGrid& grid, unsigned flags) {
  WriteHead(writer);
  const float mid[3] = {grid.GetXMid(), grid.GetYMid(), grid.GetZMid()};
  const unsigned dims[3] = {grid.GetXDim(), grid.GetYDim(), grid.GetZDim()};
  WriteBody(writer, grid, grid.GetTitle(), grid.GetGridType(), mid, dims, grid.GetSpacing(),
            grid.GetValues(), grid.GetSize(), flags);
  writer.EndObject();
}

void QvWriteSkewGridJSON(QvJSONWriter& writer, const QvSkewGrid& grid, unsigned flags) {
  WriteHead(writer);
  float cell[6];
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  // Written even for a grid that never had a cell, because the key itself marks the grid as
  // skewed. ApplyUnitCell recognises the six zeros and sets no cell.
  writer.Key("unitcell");
  RoundedArray(writer, cell, 6, kGeometryScale);
  const float mid[3] = {grid.GetXMid(), grid.GetYMid(), grid.GetZMid()};
  const unsigned dims[3] = {grid.GetXDim(), grid.GetYDim(), grid.GetZDim()};
  WriteBody(writer, grid, grid.GetTitle(), grid.GetGridType(), mid, dims, grid.GetSpacing(),
            grid.GetGridHandle().Grid().GetFloatGrid().GetValues(), grid.GetSize(), flags);
  writer.EndObject();
}

std::string QvScalarGridToJSON(const QvScalarGrid& grid, unsigned flags) {
  QvJSONWriter writer;
  QvWriteScalarGridJSON(writer, grid, flags);
  return std::string(writer.GetText());
}

std::string QvSkewGridToJSON(const QvSkewGrid& grid, unsigned flags) {
  QvJSONWriter writer;
  QvWriteSkewGridJSON(writer, grid, flags);
  return std::string(writer.GetText());
}

// Neither the "type" member nor the absence of a unit cell is tested here; callers do that. A
// failure after ReadBody can leave grid partly set.
bool QvReadScalarGridJSONBody(QvScalarGrid& grid, QvJSONValue object, bool withData) {
  Body body;
  if (!ReadBody(object, body)) return false;
  if (body.hasGridType) grid.SetGridType(body.gridType);
  if (!ApplyGeometry(grid, body)) return false;
  return !withData || QvReadGenericDataJSON(grid, object, kReserved, kReservedCount);
}

// Does not set the unit cell. Callers follow with ApplyUnitCell, which needs the dimensions this
// gives the grid.
bool QvReadSkewGridJSONBody(QvSkewGrid& grid, QvJSONValue object, bool withData) {
  Body body;
  if (!ReadBody(object, body)) return false;
  if (body.hasGridType) grid.SetGridType(body.gridType);
  if (!ApplyGeometry(grid, body)) return false;
  return !withData || QvReadGenericDataJSON(grid, object, kReserved, kReservedCount);
}

bool QvReadScalarGridJSON(QvScalarGrid& grid, const std::string& text) {
  QvJSONDocument document;
  if (!ParseGridDocument(document, text)) return false;
  const auto cell = QvJSONGetArray(document.Root(), "unitcell", false);
  if (cell.found) {
    QvErrorHandler::Warning("JSON: Object not a scalargrid, has a unitcell key");
    return false;
  }
  // Cleared only after the checks on type and unit cell, so a document refused by them leaves the
  // caller's grid alone. A later failure in the body leaves it cleared or partly set.
  grid.Clear();
  return QvReadScalarGridJSONBody(grid, document.Root(), true);
}

bool QvReadSkewGridJSON(QvSkewGrid& grid, const std::string& text) {
  QvJSONDocument document;
  if (!ParseGridDocument(document, text)) return false;
  // Required here, unlike in the scalar reader, so a scalar document is refused before the grid is
  // cleared.
  const auto cell = QvJSONGetArray(document.Root(), "unitcell", true);
  if (cell.error || !cell.found) return false;
  grid.Clear();
  if (!QvReadSkewGridJSONBody(grid, document.Root(), true)) return false;
  return ApplyUnitCell(grid, document.Root());
}

// ---- handlers

QvScalarGridJSONHandler& QvGetScalarGridJSONHandler() {
  // Built on the first call, so kRegistered can use it during static initialisation whatever the
  // order. It is never deleted, which keeps the registered object valid through shutdown.
  static QvScalarGridJSONHandler* handler = new QvScalarGridJSONHandler;  // lives with the registry
  return *handler;
}

QvSkewGridJSONHandler& QvGetSkewGridJSONHandler() {
  static QvSkewGridJSONHandler* handler = new QvSkewGridJSONHandler;  // lives with the registry
  return *handler;
}

QvTypeId QvScalarGridJSONHandler::GetTypeId() const { return QvGetTypeId<QvScalarGrid>(); }
// Lists are held as one std::vector of grids, the type that Store saves and WriteVectorEntry looks
// for.
QvTypeId QvScalarGridJSONHandler::GetVectorTypeId() const {
  return QvGetTypeId<std::vector<QvScalarGrid>>();
}
QvTypeId QvSkewGridJSONHandler::GetTypeId() const { return QvGetTypeId<QvSkewGrid>(); }
QvTypeId QvSkewGridJSONHandler::GetVectorTypeId() const {
  return QvGetTypeId<std::vector<QvSkewGrid>>();
}

// Both kinds carry the type "grid", and QvSkewGridJSONHandler::Read tells them apart by the unit
// cell. Nothing is read here and the target stays as it was.
bool QvScalarGridJSONHandler::Read(QvBase&, const std::string&, QvJSONValue) {
  QvErrorHandler::Warning("JSON: Internal error, scalargrid Read handler called");
  return false;
}

bool QvScalarGridJSONHandler::VRead(QvBase&, const std::string&, QvJSONValue, bool) {
  QvErrorHandler::Warning("JSON: Internal error, scalargrid VRead handler called");
  return false;
}

template <class Grid, class WriteOne>
static void WriteEntry(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags,
                       WriteOne write) {
  // The pointer cast yields null when the entry holds another type. A JSON null is then written,
  // so the writer still gets exactly one value.
  if (const auto* typed = dynamic_cast<const QvBaseDataT<Grid>*>(&entry))
    write(writer, typed->GetValue(), flags);
  else
    writer.Null();
}

template <class Grid, class WriteOne>
static void WriteVectorEntry(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags,
                             WriteOne write) {
  writer.StartArray();
  // An entry of another type adds no elements, and the array is opened and closed all the same, so
  // it comes out empty.
  if (const auto* typed = dynamic_cast<const QvBaseDataT<std::vector<Grid>>*>(&entry))
    for (const Grid& grid : typed->GetValue()) write(writer, grid, flags);
  writer.EndArray();
}

void QvScalarGridJSONHandler::Write(const QvBaseData& entry, QvJSONWriter& writer,
                                    unsigned flags) {
  WriteEntry<QvScalarGrid>(entry, writer, flags, QvWriteScalarGridJSON);
}

void QvScalarGridJSONHandler::VWrite(const QvBaseData& entry, QvJSONWriter& writer,
                                     unsigned flags) {
  WriteVectorEntry<QvScalarGrid>(entry, writer, flags, QvWriteScalarGridJSON);
}

void QvSkewGridJSONHandler::Write(const QvBaseData& entry, QvJSONWriter& writer,
                                  unsigned flags) {
  WriteEntry<QvSkewGrid>(entry, writer, flags, QvWriteSkewGridJSON);
}

void QvSkewGridJSONHandler::VWrite(const QvBaseData& entry, QvJSONWriter& writer,
                                   unsigned flags) {
  WriteVectorEntry<QvSkewGrid>(entry, writer, flags, QvWriteSkewGridJSON);
}

// A nested grid object: skewed when it has "unitcell", else scalar. false for a "unitcell"
// that is not an array.
static bool HasUnitCell(QvJSONValue object, bool& has) {
  const auto cell = QvJSONGetArray(object, "unitcell", false);
  has = cell.found;
  return !cell.error;
}

static bool ReadNestedSkew(QvSkewGrid& grid, QvJSONValue object) {
  // Reading the body can reach generic data that holds further grids and so come back here. The
  // guard stays alive until the return and covers that whole descent.
  QvJSONNestingGuard guard;
  if (guard.TooDeep("grid")) return false;
  // The body goes first because ApplyUnitCell takes its interval counts from the grid's
  // dimensions.
  return QvReadSkewGridJSONBody(grid, object, true) && ApplyUnitCell(grid, object);
}

static bool ReadNestedScalar(QvScalarGrid& grid, QvJSONValue object) {
  QvJSONNestingGuard guard;
  if (guard.TooDeep("grid")) return false;
  return QvReadScalarGridJSONBody(grid, object, true);
}

bool QvSkewGridJSONHandler::Read(QvBase& target, const std::string& key, QvJSONValue object) {
  bool skewed = false;
  if (!HasUnitCell(object, skewed)) return false;
  // Either branch fills a local grid and stores it only after a complete read, so a malformed
  // object puts nothing under the key.
  if (skewed) {
    QvSkewGrid grid;
    return ReadNestedSkew(grid, object) && target.SetData(key.c_str(), grid);
  }
  QvScalarGrid grid;
  return ReadNestedScalar(grid, object) && target.SetData(key.c_str(), grid);
}

template <class Grid>
static bool Store(QvBase& target, const std::string& key, std::vector<Grid>& grids,
                  bool separate) {
  // Not separate: the whole list becomes one entry, even when it is empty.
  if (!separate) return target.SetData(key.c_str(), grids);
  // Separate entries: three grids make one SetData call and two AddData calls. An empty list
  // leaves target untouched and still returns true, and a failure partway keeps the entries
  // already stored.
  for (std::size_t i = 0; i < grids.size(); ++i) {
    const bool ok = i == 0 ? target.SetData(key.c_str(), grids[i])
                           : target.AddData(key.c_str(), grids[i]);
    if (!ok) return false;
  }
  return true;
}

bool QvSkewGridJSONHandler::VRead(QvBase& target, const std::string& key, QvJSONValue array,
                                  bool separate) {
  // The first pass settles the element type, since a vector holds one kind only. A single unit
  // cell makes the whole list skewed: scalar, skewed, scalar becomes three QvSkewGrid objects. An
  // empty array counts as scalar.
  bool anySkewed = false;
  for (unsigned i = 0; i < array.Size(); ++i) {
    bool skewed = false;
    if (!HasUnitCell(array[i], skewed)) return false;
    anySkewed = anySkewed || skewed;
  }
  if (anySkewed) {
    std::vector<QvSkewGrid> grids(array.Size());
    for (unsigned i = 0; i < array.Size(); ++i) {
      bool skewed = false;
      // The result can be ignored, as the first pass has already returned for an element whose
      // unitcell is malformed.
      HasUnitCell(array[i], skewed);
      if (skewed) {
        if (!ReadNestedSkew(grids[i], array[i])) return false;
      } else {
        // An element without a unit cell is read as a scalar grid and then converted by
        // assignment; the skewed path would refuse it because ApplyUnitCell requires the key.
        QvScalarGrid scalar;
        if (!ReadNestedScalar(scalar, array[i])) return false;
        grids[i] = scalar;
      }
    }
    // Reached only when all elements were read, so a bad one stores nothing in target.
    return Store(target, key, grids, separate);
  }
  std::vector<QvScalarGrid> grids(array.Size());
  for (unsigned i = 0; i < array.Size(); ++i)
    if (!ReadNestedScalar(grids[i], array[i])) return false;
  return Store(target, key, grids, separate);
}

}  // namespace QvSystem
