// A record body read where the stream holds it: an in-memory stream (a record nested in
// another, or a packed molecule's record) has the whole body in its buffer already, and the
// readers of large molecules then parse it in place instead of copying megabytes first.

#ifndef QV_CHEM_BINARY_MOL_BODY_VIEW_H
#define QV_CHEM_BINARY_MOL_BODY_VIEW_H

#include <cstdint>
#include <vector>

#include "foundation/byte_stream.h"
#include "records/generic_record_fxns.h"
#include "records/io_handler.h"

namespace QvChem {

// The length bytes of the body, consumed from the stream: in its buffer when it holds them
// whole (valid until the stream is next read), else copied into copy. Null, with the result
// of the failed read, when the body is short.
inline const unsigned char* QvViewBody(QvPlatform::qvistream& in, uint64_t length,
                                       std::vector<unsigned char>& copy,
                                       QvSystem::QvBReturn& result) {
  result = QvSystem::QvBReturn::Success;
  if (in.Available() >= length) {
    const unsigned char* at = in.Buffered();
    in.Consume(length);
    return at;
  }
  result = QvSystem::QvBReadBody(in, length, copy);
  return result == QvSystem::QvBReturn::Success ? copy.data() : nullptr;
}

}  // namespace QvChem

#endif
