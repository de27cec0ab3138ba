// The binary form of an object's generic data: every entry with its tag, a type code and
// its payload, behind the writer's byte-order flag and float-order mark. Entries that hold
// whole objects go through the handler's entry writers and readers; entries nobody can
// decode are kept and written back unchanged.

#ifndef QV_RECORDS_GENERIC_DATA_BLOCK_H
#define QV_RECORDS_GENERIC_DATA_BLOCK_H

#include <cstdint>
#include <string>

#include "foundation/base.h"
#include "foundation/byte_stream.h"
#include "records/io_handler.h"
#include "records/record_framing.h"

namespace QvSystem {

// Type codes of the entries.
namespace QvBDataCode {
enum : unsigned char {
  Int = 1,  // int and unsigned int
  Bool = 2,  // true only: false entries are not written
  BoolArray = 3,
  Float = 4,
  FloatArray = 5,
  CharArray = 6,
  UCharArray = 7,
  Double = 8,
  String = 16,
  DoubleArray = 17,
  HalfFloatArray = 18,
  IntArray = 32,
  UIntArray = 64,
  BoolVector = 80,
  CharVector = 81,
  UCharVector = 82,
  ShortVector = 83,
  UShortVector = 84,
  IntVector = 85,
  UIntVector = 86,
  FloatVector = 87,
  DoubleVector = 88,
  Object = 96,
  HalfFloatVector = 97,
  StringVector = 98,  // count, then each string as a length and its characters
  JSONText = 99,      // unparsed JSON kept by the JSON reader; payload as String
};
}

// The prefix of the second header of an object entry, before the entry's tag name.
constexpr const char* kQvBHandledTagPrefix = "!HandledQvBTag:";

// Writes the block of the object's entries: as a record of that tag, or, with an empty
// tag name, the body alone (the form other records embed). Nothing at all is written when
// no entry is. False, with a warning and nothing written, when an entry's name cannot be
// written in this format, the block is too large to frame, an entry is of a kind with no
// binary form (a vector of containers, molecules or grids), or object entries nest deeper than
// any reader accepts. An entry whose own writer fails is left out with a warning.
bool QvBWriteGenericData(QvPlatform::qvostream& out, const QvBase& object,
                         const std::string& tagName, QvBinaryIOHandlerBase& handler);

// False when QvBWriteGenericData leaves entries of this one's tag and type out, without a
// word, whatever their values (for one handler): a writer of many objects need not write the
// block of an object whose entries are all such (while no nesting refusal is pending).
bool QvBGenericDataEntryKept(const QvBaseData& entry, const QvBinaryIOHandlerBase& handler);

// Reads a block body of exactly length bytes and appends its entries to the object. 4 for
// short data or a refused length, 6 for an unreadable tag or a wrong second header, or the
// result of an object entry's reader. Entries read before a failure stay on the object.
QvBReturn QvBReadGenericData(QvPlatform::qvistream& in, QvBase& object, uint64_t length,
                             QvBinaryIOHandlerBase& handler);
// With a handler on which nothing is registered: every object entry is kept as it is.
QvBReturn QvBReadGenericData(QvPlatform::qvistream& in, QvBase& object, uint64_t length);

}  // namespace QvSystem

#endif
