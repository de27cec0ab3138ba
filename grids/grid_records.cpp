/*
 * Turns grids and Gaussians into tagged, length-prefixed binary records and back. Writers build a
 * record's small parts in memory first, because the length stands before the body; readers load
 * the body of a compound record whole and then read nested records from a stream over it. Value
 * arrays are stored raw in the writer's byte order, so the scalar and Vorn records around them
 * carry order marks and their readers swap the values afterwards. In a value record the header
 * must come before the data, since the header's dimensions decide how many bytes the data may
 * have. Static initialisation at the end of the file adds the setup functions to the defaults for
 * new handlers.
 */
#include "grids/grid_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "grids/stream_bounds.h"
#include "records/annotation.h"        // the generic-data wrapper pairs
#include "records/generic_record_fxns.h"
#include "records/grid_header.h"
#include "records/record_reader.h"

namespace QvSystem {

namespace {

using QvPlatform::qvistream;
using QvPlatform::qvisstream;
using QvPlatform::qvostream;
using QvPlatform::qvosstream;

// The name a record reader deletes after reading the first record of a grid body: its
// placeholder keeps that first record a generic-data record even for grids without data.
constexpr const char* kPlaceholderName = "qv_deleteme";

// Scalar grid records start with this in every case, skewed ones only when the grid wrote no
// generic data of its own. Both readers read a QvBase record first, so without it they would meet
// the following fields or grid record in its place.
bool WritePlaceholderData(qvostream& out, QvBinaryIOHandlerBase& handler) {
  QvContainer placeholder;
  placeholder.AddData(kPlaceholderName, 1);
  return QvBWriteBaseData(out, placeholder, handler);
}

void PutByte(qvostream& out, unsigned char byte) { out.write(&byte, 1); }
template <class T>
void Put4(qvostream& out, T value) {
  // The value goes out as its four bytes in host order, with nothing in them that tells the order.
  // The enclosing record needs an order flag for its reader to know when to swap.
  static_assert(sizeof(T) == 4);
  out.write(&value, 4);
}

// Tag, 32-bit length and body; false for bodies of 4 GiB or more and short writes.
bool WriteFramed(qvostream& out, const char* tag, const std::string& body) {
  // Checked before the tag is written, so an oversized body leaves the target stream untouched. A
  // later failure can leave a partial record behind.
  if (body.size() > UINT32_MAX) return false;
  if (!QvBWriteTag(out, tag)) return false;
  if (!QvBWriteDataLength(out, static_cast<uint32_t>(body.size()))) return false;
  return out.write(body.data(), body.size()) == body.size();
}

// A record body read whole and wrapped in a stream, so that nested reads never pass its end.
struct Body {
  std::vector<unsigned char> bytes;
  std::unique_ptr<qvisstream> stream = std::make_unique<qvisstream>();
  QvBReturn Read(qvistream& in, uint64_t length) {
    const QvBReturn read = QvBReadBody(in, length, bytes);
    // The stream is opened only over a complete body. After any other result it has no content, so
    // callers return the code at once instead of reading on.
    if (read == QvBReturn::Success) stream->openstring(bytes.data(), bytes.size(), false);
    return read;
  }
};

uint64_t Remaining(qvistream& in) { return QvRemainingBytes(in); }

// ---- grid value records

template <class G>
constexpr bool kIsMulti = std::is_base_of_v<QvFixedMultiGrid<float>, G> ||
                          std::is_base_of_v<QvFixedMultiGrid<int>, G>;

// Number of values stored for each grid point: the set count for grids derived from a fixed
// multi-grid, 1 for plain grids. It scales the byte counts in the value writer and the size check
// in the header reader.
template <class G>
unsigned ValuesPerPoint(const G& grid) {
  if constexpr (kIsMulti<G>)
    return grid.GetNumValues();
  else
    return 1;
}

// Generic data, "QvGridBase" header, then the data record whose bytes are the value array.
template <class G>
class GridValueWriteFxn : public QvWriteFxn<G> {
 public:
  // Keeps the two pointers without copying the text, so the tags must outlive this object and its
  // copies. The registrations here pass string literals.
  GridValueWriteFxn(const char* tag, const char* dataTag) : tag_(tag), dataTag_(dataTag) {}
  const char* GetTag() const override { return tag_; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<G>(); }
  GridValueWriteFxn* CreateCopy() const override { return new GridValueWriteFxn(*this); }

  // Builds everything except the values in memory, so that the outer length is known before the
  // first byte goes out. With 60 bytes of generic data and header, a 24-byte data tag and length,
  // and 1000 single floats, the outer length is 60 + 24 + 4000 = 4084. The values themselves are
  // written straight from the grid without a second copy.
  bool Write(qvostream& out, const G& grid, QvBinaryIOHandlerBase& handler) override {
    qvosstream head;
    if (!QvBWriteBaseData(head, grid, handler)) return false;
    QvBWriteGridBase(head, grid);
    const std::string a = head.TakeString();
    if (a.empty()) return false;
    // Widened to 64 bits before multiplying, since points times sets times 4 can pass the 32-bit
    // range on large grids.
    const uint64_t data = static_cast<uint64_t>(grid.GetSize()) * ValuesPerPoint(grid) * 4;
    qvosstream dataHead;
    QvBWriteTag(dataHead, dataTag_);
    QvBWriteDataLength(dataHead, data);
    const std::string b = dataHead.TakeString();
    if (!QvBWriteTag(out, tag_)) return false;
    QvBWriteDataLength(out, static_cast<uint64_t>(a.size() + b.size() + data));
    out.write(a.data(), a.size());
    out.write(b.data(), b.size());
    // A grid without points has a complete record with an empty data part, and its value pointer
    // is not asked for.
    return data == 0 || out.write(grid.GetValues(), data) == data;
  }

 private:
  const char* tag_;
  const char* dataTag_;
};

// Applies the header record to the grid. It sizes the value array, which the data record that
// follows then fills, so it has to run before the data reader.
template <class G>
class GridBaseReadFxn : public QvReadFxn<G> {
 public:
  const char* GetTag() const override { return "QvGridBase"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<G>(); }
  GridBaseReadFxn* CreateCopy() const override { return new GridBaseReadFxn(*this); }

  QvBReturn Read(qvistream& in, G& grid, uint64_t length, QvBinaryIOHandlerBase&) override {
    QvGridHeader header;
    const QvBReturn read = QvBReadGridHeader(in, length, header);
    if (read != QvBReturn::Success) return read;
    // The values follow in the same body: counts that ask for more than it holds are refused
    // before anything is allocated for them.
    // Divided rather than multiplied: three 32-bit counts and the set count can overflow 64
    // bits. A count of 0 holds nothing (and the grid refuses it below).
    if (header.xDim != 0 && header.yDim != 0 && header.zDim != 0) {
      // Room is counted in points and used up one dimension at a time. With 4000 bytes left and
      // one value per point, room is 1000; a 10 x 10 x 10 grid brings it to 100, 10 and 1 and
      // passes, while 10 x 10 x 11 fails at the last step because 11 is greater than 10. The max
      // keeps a multi-grid that has no sets yet from causing a division by zero.
      uint64_t room = Remaining(in) / 4 / std::max(ValuesPerPoint(grid), 1u);
      for (const uint32_t n : {header.xDim, header.yDim, header.zDim}) {
        if (n > room) return QvBReturn::IncorrectSize;
        room /= n;
      }
    }
    if (!grid.SetDimensions(header.xDim, header.yDim, header.zDim)) return QvBReturn::CheckFailed;
    // Only fields whose flag is set are applied; the others keep what the grid already holds, not
    // a zero from the header.
    if (header.flags & QvGridHeaderFlag::XMid) grid.SetXMid(header.xMid);
    if (header.flags & QvGridHeaderFlag::YMid) grid.SetYMid(header.yMid);
    if (header.flags & QvGridHeaderFlag::ZMid) grid.SetZMid(header.zMid);
    if (header.flags & QvGridHeaderFlag::Spacing) grid.SetSpacing(header.spacing);
    if (header.flags & QvGridHeaderFlag::Title) grid.SetTitle(header.title);
    return QvBReturn::Success;
  }
};

// Fills the value array with raw bytes and does no swapping; the scalar and Vorn readers do that
// once the array is complete. The expected length comes from the dimensions that the header reader
// has already set.
template <class G>
class GridDataReadFxn : public QvReadFxn<G> {
 public:
  explicit GridDataReadFxn(const char* tag) : tag_(tag) {}
  const char* GetTag() const override { return tag_; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<G>(); }
  GridDataReadFxn* CreateCopy() const override { return new GridDataReadFxn(*this); }

  QvBReturn Read(qvistream& in, G& grid, uint64_t length, QvBinaryIOHandlerBase&) override {
    const uint64_t points = grid.GetSize();
    if constexpr (kIsMulti<G>) {
      // The set count is not stored but follows from the length: 1200 bytes for 100 points give
      // 1200 / 400 = 3 sets. A length that is not a whole number of sets, gives no set at all, or
      // exceeds the bytes left is refused before the array is resized. The zero-point test comes
      // first because the divisions need it.
      if (points == 0 || length % (4 * points) != 0 || length / (4 * points) == 0 ||
          length / (4 * points) > UINT32_MAX || length > Remaining(in))
        return QvBReturn::IncorrectSize;
      if (!grid.SetNumValues(static_cast<unsigned>(length / (4 * points))))
        return QvBReturn::IncorrectSize;
      return in.read(grid.GetValues(), length) == length ? QvBReturn::Success
                                                         : QvBReturn::IncorrectSize;
    } else {
      // The array holds exactly one value per point; other lengths are refused, not half-read.
      if (length != 4 * points) {
        // Moves past the refused values, so the stream stands behind this record when the error is
        // returned.
        in.skip(static_cast<int64_t>(length));
        return QvBReturn::IncorrectSize;
      }
      return in.read(grid.GetValues(), length) == length ? QvBReturn::Success
                                                         : QvBReturn::NoParentClass;
    }
  }

 private:
  const char* tag_;
};

// Registers all the readers one value record needs: the outer tag, the header, the data, and the
// generic data in a "QvBase" record. They share the target type G, so each inner record is read
// into the same grid as the outer one. Both tags must match those given to the writer of that
// kind.
template <class G>
void RegisterGridReaders(QvBinaryIOHandlerBase& handler, const char* tag, const char* dataTag) {
  handler.AddReader(QvGroupReadFxn<G, G>(tag));
  handler.AddReader(GridBaseReadFxn<G>());
  handler.AddReader(GridDataReadFxn<G>(dataTag));
  handler.AddReader(QvGroupReadFxn<G, G>("QvBase"));
  handler.AddReader(QvBasePODReadFxn<G>());
}

template <class G>
void RegisterGridKind(QvBinaryIOHandlerBase& handler, const char* tag, const char* dataTag) {
  handler.AddWriter(GridValueWriteFxn<G>(tag, dataTag));
  RegisterGridReaders<G>(handler, tag, dataTag);
}

// ---- Vorn grid inner records

template <class T>
void SwapValues(QvMultiGrid<T>& grid) {
  // Covers all sets of the multi-grid, not just the first. The cast makes the product a size_t
  // from the start.
  QvBSwapElements(grid.GetValues(), static_cast<std::size_t>(grid.GetNumValues()) * grid.GetSize() * 4, 4);
}

// "QvVornGridData". Its fields are read from its own body only: a short body followed by
// other records must not borrow their bytes.
QvBReturn ReadVornData(qvistream& body, QvVornGrid& grid, uint64_t after) {
  // The first byte gives the order of the integers and the second that of the floats, so the two
  // kinds are swapped independently below. The fields must be read in the order in which the Vorn
  // grid writer puts them.
  const int flag = body.get();
  const int mark = body.get();
  const bool swapInts = flag < 0 || QvBByteOrderDiffers(static_cast<unsigned char>(flag));
  const bool swapFloats = mark < 0 || QvBFloatOrderDiffers(static_cast<unsigned char>(mark));
  if (QvBAtEnd(body)) return QvBReturn::EndOfFile;
  const int matrixFlag = body.get();
  float matrix[9];
  const bool hasMatrix = matrixFlag > 0;
  if (hasMatrix) {
    if (!QvBReadSwapped32(body, matrix, 36, swapFloats)) return QvBReturn::StreamFailed;
    // Set here as well as after the cell, because a body that ends after the periodic byte returns
    // before the second call.
    grid.SetMatrix(matrix);
  }
  uint32_t counts[2];
  if (!QvBReadSwapped32(body, counts, 8, swapInts)) return QvBReturn::StreamFailed;
  // A count of 0 would later select set 4294967295; a count the rest of the record cannot
  // fill must not allocate.
  if (counts[0] == 0 || counts[1] == 0) return QvBReturn::StreamFailed;
  QvMultiGrid<float>& floats = grid.GetFloatGrid();
  QvMultiGrid<int>& ints = grid.GetIntGrid();
  // A count passes if the grid already holds that many sets, or if the bytes after this record
  // could fill them. With 4000 bytes after it and 100 points, 4000 / 4 / 100 allows up to 10 sets.
  // The max covers a grid whose dimensions are not known yet, where the size is 0; the limit is
  // then 1000.
  const bool floatsFit =
      counts[0] <= floats.GetNumValues() || counts[0] <= after / 4 / std::max(floats.GetSize(), 1u);
  const bool intsFit =
      counts[1] <= ints.GetNumValues() || counts[1] <= after / 4 / std::max(ints.GetSize(), 1u);
  if (!floatsFit || !intsFit) return QvBReturn::StreamFailed;
  // The float grid is enlarged only when it holds fewer sets than asked for. A smaller count
  // leaves its storage as it is and changes only the number recorded in the Vorn grid. The integer
  // grid below works the same way.
  if (counts[0] <= floats.GetNumValues() || floats.SetNumValues(counts[0]))
    grid.SetNumFloatValues(counts[0]);
  if (counts[1] <= ints.GetNumValues() || ints.SetNumValues(counts[1]))
    grid.SetNumIntValues(counts[1]);
  const int periodic = body.get();
  if (periodic < 0) return QvBReturn::EndOfFile;
  // One bit for each axis: a byte of 5 makes X and Z periodic. A clear bit changes nothing, so
  // periodicity the grid already has is kept.
  if (periodic & 1) grid.SetPeriodicX();
  if (periodic & 2) grid.SetPeriodicY();
  if (periodic & 4) grid.SetPeriodicZ();
  // A body may end here; the cell, space group and grid type are then left as the grid has them.
  // Once more bytes follow, all of these fields must be present.
  if (QvBAtEnd(body)) return QvBReturn::Success;
  float cell[6];
  uint32_t intervals[3];
  if (!QvBReadSwapped32(body, cell, 24, swapFloats) ||
      !QvBReadSwapped32(body, intervals, 12, swapInts))
    return QvBReturn::StreamFailed;
  // A grid written without a cell has zeros here; only a real cell is applied (the unit-cell
  // setter refuses zero or non-finite lengths and intervals).
  grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], intervals[0],
                   intervals[1], intervals[2]);
  if (hasMatrix) grid.SetMatrix(matrix);  // a stored matrix wins over the computed one
  int32_t tail[2];
  if (!QvBReadSwapped32(body, tail, 8, swapInts)) return QvBReturn::StreamFailed;
  grid.SetSpaceGroup(tail[0]);
  grid.SetGridType(tail[1]);
  return QvBReturn::Success;
}

// Reads one value part of a Vorn grid: an order byte and then a complete multi-grid record. The
// nested reader stores raw bytes, so the values are swapped here, and only after a successful
// read, when the array is filled.
template <class T>
QvBReturn ReadVornPart(qvistream& body, QvMultiGrid<T>& multi, QvBinaryIOHandlerBase& handler) {
  const int mark = body.get();
  if (mark < 0) return QvBReturn::EndOfFile;
  const bool differs = std::is_same_v<T, float>
                           ? QvBFloatOrderDiffers(static_cast<unsigned char>(mark))
                           : QvBByteOrderDiffers(static_cast<unsigned char>(mark));
  const QvBReturn read = QvBReadObject<QvMultiGrid<T>>(body, multi, handler);
  if (read == QvBReturn::Success && differs) SwapValues(multi);
  return read;
}

// ---- Gaussians

bool PutMarked(qvostream& out, const void* value) {
  const unsigned char marker = 1;
  return out.write(&marker, 1) == 1 && out.write(value, 4) == 4;
}

}  // namespace

bool QvBWriteBaseData(qvostream& out, const QvBase& object, QvBinaryIOHandlerBase& handler) {
  // Dispatches on the QvBase type instead of the object's own, so only the generic data is written
  // and not another full record of the object, which would recurse when a grid writer calls this.
  return QvBWriteTypedRecord<QvBase>(out, object, handler);
}

// Body layout: placeholder record, integer order flag, float order mark, host-order byte, 32-bit
// grid type, then the nested float grid record. The grid's own generic data is not lost by writing
// only the placeholder first, because the float grid writer puts it into the nested record.
bool QvScalarGridWriteFxn::Write(qvostream& out, const QvScalarGrid& grid,
                                 QvBinaryIOHandlerBase& handler) {
  qvosstream body;
  if (!WritePlaceholderData(body, handler)) return false;
  PutByte(body, QvBHostByteOrderFlag());
  PutByte(body, QvBHostFloatOrderMark());
  PutByte(body, 1);  // the values are in the host's order
  Put4(body, static_cast<int32_t>(grid.GetGridType()));
  QvBWriteTypedRecord<QvGrid<float>>(body, grid, handler);
  return WriteFramed(out, "QvScalarGrid", body.TakeString());
}

QvBReturn QvScalarGridReadFxn::Read(qvistream& in, QvScalarGrid& grid, uint64_t length,
                                    QvBinaryIOHandlerBase& handler) {
  // An empty record counts as a valid one and leaves the grid unchanged.
  if (length == 0) return QvBReturn::Success;
  Body body;
  if (const QvBReturn read = body.Read(in, length); read != QvBReturn::Success) return read;
  qvistream& s = *body.stream;
  QvBReturn r = QvBReadObject<QvBase>(s, grid, handler);
  // Removed before the result is checked, so the placeholder does not stay on the grid even when
  // the read failed.
  grid.DeleteData(kPlaceholderName);
  if (r != QvBReturn::Success) return r;
  const int flag = s.get();
  const int mark = s.get();
  if (flag < 0 || mark < 0) return QvBReturn::EndOfFile;
  const int host = s.get();
  // A nonzero byte, or a missing one, means the values are in the writer's order and the float
  // mark applies to them. A zero turns the swap at the end off.
  const bool hostValues = host < 0 || host != 0;
  int32_t type;
  // The type is optional: with fewer than four bytes left, the grid keeps its present type.
  if (s.read(&type, 4) == 4) {
    if (QvBByteOrderDiffers(static_cast<unsigned char>(flag))) QvBSwapElements(&type, 4, 4);
    grid.SetGridType(type);
  }
  while (r == QvBReturn::Success && !QvBAtEnd(s)) r = QvBReadObject<QvGrid<float>>(s, grid, handler);
  // Swapped once, after the loop, since the nested records deliver raw bytes. Doing it inside the
  // loop would swap the same array again for each further record.
  if (r == QvBReturn::Success && hostValues &&
      QvBFloatOrderDiffers(static_cast<unsigned char>(mark)))
    QvBSwapElements(grid.GetValues(), static_cast<std::size_t>(grid.GetSize()) * 4, 4);
  return r;
}

bool QvSkewGridWriteFxn::Write(qvostream& out, const QvSkewGrid& grid,
                               QvBinaryIOHandlerBase& handler) {
  qvosstream body;
  if (!QvBWriteBaseData(body, grid, handler)) return false;
  // The position is still 0 exactly when no generic data was written. The placeholder then takes
  // its place, so that the Vorn grid record does not come first.
  if (body.tell() == 0 && !WritePlaceholderData(body, handler)) return false;
  QvBWriteTypedRecord<QvVornGrid>(body, grid.GetGridHandle().Grid(), handler);
  return WriteFramed(out, "QvSkewGrid", body.TakeString());
}

QvBReturn QvSkewGridReadFxn::Read(qvistream& in, QvSkewGrid& grid, uint64_t length,
                                  QvBinaryIOHandlerBase& handler) {
  if (length == 0) return QvBReturn::Success;
  Body body;
  if (const QvBReturn read = body.Read(in, length); read != QvBReturn::Success) return read;
  qvistream& s = *body.stream;
  QvBReturn r = QvBReadObject<QvBase>(s, grid, handler);
  grid.DeleteData(kPlaceholderName);
  // A record that ends after its generic data is accepted, and the Vorn grid is then left alone.
  if (r == QvBReturn::Success && !QvBAtEnd(s))
    r = QvBReadObject<QvVornGrid>(s, grid.GetGridHandle().Grid(), handler);
  return r;
}

// Writes the generic data followed by three inner records. The odd parts are bodies and the even
// ones, made further down, are the tags and lengths in front of them. The data record stands
// before the value records because its reader compares the set counts with the bytes that follow
// it.
bool QvVornGridWriteFxn::Write(qvostream& out, const QvVornGrid& grid,
                               QvBinaryIOHandlerBase& handler) {
  qvosstream part1, part3, part5, part7;
  QvBWriteBaseData(part1, grid, handler);
  // The data body.
  PutByte(part3, QvBHostByteOrderFlag());
  PutByte(part3, QvBHostFloatOrderMark());
  float matrix[9];
  const bool hasMatrix = grid.GetMatrix(matrix);
  // The matrix is optional, so the data body has two sizes: 56 bytes without it, and 56 + 36 = 92
  // with it. The reader uses this byte to know where the counts start.
  PutByte(part3, hasMatrix ? 1 : 0);
  if (hasMatrix) part3.write(matrix, sizeof matrix);
  Put4(part3, static_cast<uint32_t>(grid.GetNumFloatValues()));
  Put4(part3, static_cast<uint32_t>(grid.GetNumIntValues()));
  PutByte(part3, static_cast<unsigned char>(grid.GetPeriodicFlags() & 0xff));
  float cell[6];
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  part3.write(cell, sizeof cell);
  unsigned intervals[3];
  grid.GetIntervals(intervals[0], intervals[1], intervals[2]);
  part3.write(intervals, sizeof intervals);
  Put4(part3, static_cast<int32_t>(grid.GetSpaceGroup()));
  Put4(part3, static_cast<int32_t>(grid.GetGridType()));
  // The value parts.
  PutByte(part5, QvBHostFloatOrderMark());
  QvBWriteTypedRecord<QvMultiGrid<float>>(part5, grid.GetFloatGrid(), handler);
  PutByte(part7, QvBHostByteOrderFlag());
  QvBWriteTypedRecord<QvMultiGrid<int>>(part7, grid.GetIntGrid(), handler);

  // The value parts are moved out, not copied, and go to the target one by one: a large grid
  // is held once more here, not three times.
  const std::string p1 = part1.TakeString(), p3 = part3.TakeString(), p5 = part5.TakeString(),
                    p7 = part7.TakeString();
  // Makes only the tag and length for a part, so the body can be written separately without being
  // copied behind them.
  auto header = [](const char* tag, const std::string& part) {
    qvosstream head;
    QvBWriteTag(head, tag);
    QvBWriteDataLength(head, static_cast<uint64_t>(part.size()));
    return head.TakeString();
  };
  const std::string p2 = header("QvVornGridData", p3), p4 = header("QvVornGridFloatMultiGrid", p5),
                    p6 = header("QvVornGridIntMultiGrid", p7);
  const std::string* parts[] = {&p1, &p2, &p3, &p4, &p5, &p6, &p7};
  uint64_t total = 0;
  for (const std::string* part : parts) total += part->size();
  // The outer length field has 32 bits. The sum is kept in 64 and checked before anything is
  // written, so a grid that is too large fails without leaving half a record in the target.
  if (total > UINT32_MAX || !QvBWriteTag(out, "QvVornGrid") ||
      !QvBWriteDataLength(out, static_cast<uint32_t>(total)))
    return false;
  for (const std::string* part : parts)
    if (out.write(part->data(), part->size()) != part->size()) return false;
  return true;
}

// Serves four tags with one class. The three inner tags each fill one portion of the grid, while
// the outer tag reads nested records until its body ends; those come back to this method through
// the handler, under their own tags.
QvBReturn QvVornGridReadFxn::Read(qvistream& in, QvVornGrid& grid, uint64_t length,
                                  QvBinaryIOHandlerBase& handler) {
  if (length == 0) return QvBReturn::Success;
  Body body;
  if (const QvBReturn read = body.Read(in, length); read != QvBReturn::Success) return read;
  qvistream& s = *body.stream;
  const std::string tag = tag_;
  // The body has been taken from the outer stream by now, so what remains there is the part of the
  // enclosing record behind this one, where the values must come from.
  if (tag == "QvVornGridData") return ReadVornData(s, grid, Remaining(in));
  if (tag == "QvVornGridFloatMultiGrid") return ReadVornPart(s, grid.GetFloatGrid(), handler);
  if (tag == "QvVornGridIntMultiGrid") return ReadVornPart(s, grid.GetIntGrid(), handler);
  QvBReturn r = QvBReturn::Success;
  while (r == QvBReturn::Success && !QvBAtEnd(s)) r = QvBReadObject<QvVornGrid>(s, grid, handler);
  return r;
}

bool QvGaussianWriteFxn::Write(qvostream& out, const QvGaussianBase& gaussian,
                               QvBinaryIOHandlerBase& handler) {
  qvosstream body;
  // Copied into locals because the loop below needs an address for each value. Their order is the
  // file order: two float parameters, the integer, then x, y and z. The reader finds them by
  // position alone.
  const float first = gaussian.GetFirstParameter(), second = gaussian.GetSecondParameter();
  const int32_t integer = gaussian.GetIntParameter();
  const float x = gaussian.GetX(), y = gaussian.GetY(), z = gaussian.GetZ();
  for (const void* value : {static_cast<const void*>(&first), static_cast<const void*>(&second),
                            static_cast<const void*>(&integer), static_cast<const void*>(&x),
                            static_cast<const void*>(&y), static_cast<const void*>(&z)})
    if (!PutMarked(body, value)) return false;
  if (!QvBWriteBaseData(body, gaussian, handler)) return false;
  return WriteFramed(out, "QvGaussian", body.TakeString());
}

QvBReturn QvGaussianReadFxn::Read(qvistream& in, QvGaussianBase& gaussian, uint64_t length,
                                  QvBinaryIOHandlerBase& handler) {
  Body body;
  if (const QvBReturn read = body.Read(in, length); read != QvBReturn::Success) return read;
  qvistream& s = *body.stream;
  // The six items are held back until the generic data has been read too, so a failed read leaves
  // the parameters and position of the target as they were.
  unsigned char items[6][4];
  for (int item = 0; item < 6; ++item) {
    const int marker = s.get();
    if (marker < 0) return QvBReturn::IncorrectSize;
    // The low five bits must be 1; the two swap bits lie above them. A marker of 0x81 is therefore
    // accepted and means a reversed float.
    if ((marker & 0x1f) != 1) return QvBReturn::CheckFailed;
    if (s.read(items[item], 4) != 4) return QvBReturn::IncorrectSize;
    // Item 2 is the integer and has its own swap bit, 0x40; the five floats use 0x80.
    const bool reversed = item == 2 ? (marker & 0x40) != 0 : (marker & 0x80) != 0;
    if (reversed) QvBSwapElements(items[item], 4, 4);
  }
  if (!QvBAtEnd(s)) {
    const QvBReturn r = QvBReadObject<QvBase>(s, gaussian, handler);
    if (r != QvBReturn::Success) return r;
  }
  float value;
  int32_t integer;
  std::memcpy(&value, items[0], 4);
  gaussian.SetFirstParameter(value);
  std::memcpy(&value, items[1], 4);
  gaussian.SetSecondParameter(value);
  std::memcpy(&integer, items[2], 4);
  gaussian.SetIntParameter(integer);
  std::memcpy(&value, items[3], 4);
  gaussian.SetX(value);
  std::memcpy(&value, items[4], 4);
  gaussian.SetY(value);
  std::memcpy(&value, items[5], 4);
  gaussian.SetZ(value);
  return QvBReturn::Success;
}

bool QvGaussianContainerWriteFxn::Write(qvostream& out, const QvGaussianContainerBase& container,
                                        QvBinaryIOHandlerBase& handler) {
  qvosstream body;
  PutByte(body, 1);
  // The count comes first and tells the reader how many Gaussian records to take before it treats
  // the rest as generic data. It must agree with the number of Gaussians the iterator below
  // delivers.
  Put4(body, static_cast<uint32_t>(container.NumGaussians()));
  // The caller owns the iterator, and the unique_ptr deletes it on the early return too.
  std::unique_ptr<QvIterBase<QvGaussianBase>> it(container.GetGaussians());
  for (; it && it->IsValid(); it->Next())
    if (!QvBWriteTypedRecord<QvGaussianBase>(body, *it->Target(), handler)) return false;
  if (!QvBWriteBaseData(body, container, handler)) return false;
  return WriteFramed(out, "QvGaussianCont", body.TakeString());
}

QvBReturn QvGaussianContainerReadFxn::Read(qvistream& in, QvGaussianContainerBase& container,
                                           uint64_t length, QvBinaryIOHandlerBase& handler) {
  Body body;
  if (const QvBReturn read = body.Read(in, length); read != QvBReturn::Success) return read;
  qvistream& s = *body.stream;
  const int marker = s.get();
  if (marker < 0 || (marker & 0x1f) != 1) return QvBReturn::CheckFailed;
  uint32_t count;
  if (!QvBReadSwapped32(s, &count, 4, (marker & 0x40) != 0)) return QvBReturn::CheckFailed;
  // Each Gaussian takes at least 32 bytes, so a count beyond the body is damaged: it is read
  // as far as records come, never looped over in full.
  for (uint32_t i = 0; i < count; ++i) {
    // A new object for each record, so that nothing read for one Gaussian carries over to the
    // next. If a later record fails, those added before it stay in the container.
    QvGaussian gaussian;
    const QvBReturn r = QvBReadObject<QvGaussianBase>(s, gaussian, handler);
    if (r != QvBReturn::Success) return r;
    container.AddGaussian(gaussian);
  }
  // Whatever follows the counted Gaussians is read as the container's generic data; the end of the
  // body means there is none.
  return QvBAtEnd(s) ? QvBReturn::Success : QvBReadObject<QvBase>(s, container, handler);
}

bool QvRegisterGridValueIO(QvBinaryIOHandlerBase& handler) {
  RegisterGridKind<QvGrid<int>>(handler, "QvIntGrid", "QvIntGridData");
  RegisterGridKind<QvMultiGrid<int>>(handler, "QvIntMultiGrid", "QvIntMultiGridData");
  RegisterGridKind<QvGrid<float>>(handler, "QvFloatGrid", "QvFloatGridData");
  RegisterGridKind<QvMultiGrid<float>>(handler, "QvFloatMultiGrid", "QvFloatMultiGridData");
  // Fixed float multi-grids share the tags of QvMultiGrid<float>, so their records are read back
  // by that type's readers.
  handler.AddWriter(
      GridValueWriteFxn<QvFixedMultiGrid<float>>("QvFloatMultiGrid", "QvFloatMultiGridData"));
  return true;
}

// The bits combine freely: 5 registers the writers for plain integer and plain float grids. Bits
// without a meaning here are ignored.
bool QvRegisterGridValueWriters(QvBinaryIOHandlerBase& handler, unsigned kinds) {
  if (kinds & QvGridValueKind::Int)
    handler.AddWriter(GridValueWriteFxn<QvGrid<int>>("QvIntGrid", "QvIntGridData"));
  if (kinds & QvGridValueKind::IntMulti)
    handler.AddWriter(GridValueWriteFxn<QvMultiGrid<int>>("QvIntMultiGrid", "QvIntMultiGridData"));
  if (kinds & QvGridValueKind::Float)
    handler.AddWriter(GridValueWriteFxn<QvGrid<float>>("QvFloatGrid", "QvFloatGridData"));
  if (kinds & QvGridValueKind::FloatMulti)
    handler.AddWriter(
        GridValueWriteFxn<QvMultiGrid<float>>("QvFloatMultiGrid", "QvFloatMultiGridData"));
  if (kinds & QvGridValueKind::FixedFloatMulti)
    handler.AddWriter(
        GridValueWriteFxn<QvFixedMultiGrid<float>>("QvFloatMultiGrid", "QvFloatMultiGridData"));
  return true;
}

// The FixedFloatMulti bit has no effect in this function; a value of 16 alone registers nothing
// and still returns true.
bool QvRegisterGridValueReaders(QvBinaryIOHandlerBase& handler, unsigned kinds) {
  if (kinds & QvGridValueKind::Int)
    RegisterGridReaders<QvGrid<int>>(handler, "QvIntGrid", "QvIntGridData");
  if (kinds & QvGridValueKind::IntMulti)
    RegisterGridReaders<QvMultiGrid<int>>(handler, "QvIntMultiGrid", "QvIntMultiGridData");
  if (kinds & QvGridValueKind::Float)
    RegisterGridReaders<QvGrid<float>>(handler, "QvFloatGrid", "QvFloatGridData");
  if (kinds & QvGridValueKind::FloatMulti)
    RegisterGridReaders<QvMultiGrid<float>>(handler, "QvFloatMultiGrid", "QvFloatMultiGridData");
  return true;
}

bool QvSetupGridIOHandler(QvBinaryIOHandlerBase& handler) {
  handler.AddWriter(QvVornGridWriteFxn());
  // One reader object for each tag, as the tag given here decides which branch of the read method
  // runs. Without the three inner ones, the records nested in a Vorn grid would have no reader.
  handler.AddReader(QvVornGridReadFxn("QvVornGridFloatMultiGrid"));
  handler.AddReader(QvVornGridReadFxn("QvVornGridIntMultiGrid"));
  handler.AddReader(QvVornGridReadFxn("QvVornGrid"));
  handler.AddReader(QvVornGridReadFxn("QvVornGridData"));
  handler.AddWriter(QvSkewGridWriteFxn());
  handler.AddReader(QvSkewGridReadFxn());
  handler.AddWriter(QvScalarGridWriteFxn());
  handler.AddReader(QvScalarGridReadFxn());
  handler.AddWriter(QvGaussianWriteFxn());
  handler.AddReader(QvGaussianReadFxn());
  handler.AddWriter(QvGaussianContainerWriteFxn());
  handler.AddReader(QvGaussianContainerReadFxn());
  QvAddBaseDataIO<QvScalarGrid>(handler, "QvBaseQvScalarGrid");
  QvAddBaseDataIO<QvSkewGrid>(handler, "QvBaseQvSkewGrid");
  QvAddBaseDataIO<QvVornGrid>(handler, "QvBaseQvVornGrid");
  return true;
}

namespace {
// Installed on every new handler; adding to the list prints nothing and makes no handler.
const bool kInstalled = [] {
  QvAddDefaultInitializer(QvSetupGridIOHandler, QvDefaultInitializerRank::Grids);
  QvAddDefaultInitializer(QvRegisterGridValueIO, QvDefaultInitializerRank::Grids);
  return true;
}();
}  // namespace

}  // namespace QvSystem
