/*
 * Reads and writes records made of a tag, a length and a body, and gathers bodies in memory while
 * their length is still unknown. A body stream grows on the heap; when memory runs out it turns
 * failed and drops later writes, so the outcome can be checked once at the end. Streams and byte
 * buffers are leased from per-thread stacks and reused. A record framed in place sets aside room
 * for its length, which End fills in.
 */
#include "records/generic_record_fxns.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "foundation/kept_scratch.h"

namespace QvSystem {

QvBReturn QvBReadBody(QvPlatform::qvistream& in, uint64_t length, std::vector<unsigned char>& body) {
  try {
    // A stream that holds the whole body is read in one step into the buffer as it stands,
    // so that a reused buffer is not zero-filled again first.
    const int64_t at = in.IsSizeKnown() ? in.tell() : -1;
    // The position is compared first because the subtraction is unsigned: at 10 with 8 bytes
    // cached, it would wrap to a huge count.
    if (at >= 0 && in.GetCachedSize() >= static_cast<uint64_t>(at) &&
        in.GetCachedSize() - static_cast<uint64_t>(at) >= length) {
      body.resize(length);
      const uint64_t got = in.read(body.data(), length);
      if (got == length) return QvBReturn::Success;
      // After a short read the caller finds just the bytes that arrived.
      body.resize(got);
      return QvBReturn::IncorrectSize;
    }
    return QvBReadBytes(in, length, body) ? QvBReturn::Success : QvBReturn::IncorrectSize;
  } catch (const std::exception&) {
    return QvBReturn::CheckFailed;  // no buffer could be had
  }
}

bool QvBWriteRecord(QvPlatform::qvostream& out, const char* tag, const void* body, uint64_t size,
                    bool compress, const char* method) {
  // Lives outside the block because body points into it until the final write.
  std::string compressed;
  if (compress) {
    if (!QvPlatform::QvCompressBuffer(compressed, body, size, method)) return false;
    body = compressed.data();
    size = compressed.size();
  }
  // Lengths are framed in the 32-bit form.
  if (size > UINT32_MAX || !QvBWriteTag(out, tag)) return false;
  QvBWriteDataLength(out, static_cast<uint32_t>(size));
  out.write(body, size);
  return true;
}

// ---- Body streams ----

QvBBodyStream::~QvBBodyStream() = default;

// Takes the total size needed, not the extra. Capacity grows by at least half: from 1000, a need
// of 1001 gives 1500 and a need of 4000 gives 4000.
bool QvBBodyStream::Grow(uint64_t needed, bool failWithoutMemory) {
  if (failed_) return false;
  const uint64_t used = Size();
  if (needed <= capacity_) return true;
  const uint64_t grown = std::max<uint64_t>(needed, capacity_ + capacity_ / 2);
  std::unique_ptr<unsigned char[]> bigger;
  try {
    bigger.reset(new unsigned char[grown]);
  } catch (const std::bad_alloc&) {
    if (!failWithoutMemory) return false;
    failed_ = true;
    atEnd = true;
    end = cur;  // every later write finds no room and is dropped
    return false;
  }
  // Copied before heap_ is replaced, since start may point into the old block, which the move
  // frees.
  std::memcpy(bigger.get(), start, used);
  heap_ = std::move(bigger);
  start = heap_.get();
  cur = start + used;
  end = start + grown;
  capacity_ = grown;
  return true;
}

bool QvBBodyStream::flush() {
  if (cur != end) return !failed_;
  return Grow(Size() + 1);
}

bool QvBBodyStream::Reserve(uint64_t count) { return Grow(Size() + count); }

// Failing here leaves the stream usable, so later writes can still grow it in smaller steps.
bool QvBBodyStream::ReserveLikely(uint64_t count) { return Grow(Size() + count, false); }

void QvBBodyStream::Reset(uint64_t keep) {
  if (heap_ != nullptr && capacity_ > keep) {
    heap_.reset();
    start = buffer;
    capacity_ = BufferSize;
  }
  cur = start;
  // Recomputed from the capacity because a failed Grow pulled end back to cur.
  end = start + capacity_;
  failed_ = false;
  atEnd = false;
}

namespace {

// The calling thread's body streams; the first `used` are leased.
struct BodyStreams {
  // Held by pointer so that leased streams stay put when the vector reallocates.
  std::vector<std::unique_ptr<QvBBodyStream>> streams;
  std::size_t used = 0;
};
thread_local BodyStreams gBodyStreams;

}  // namespace

QvBBodyStreamLease::QvBBodyStreamLease() {
  BodyStreams& pool = gBodyStreams;
  if (pool.used == pool.streams.size()) pool.streams.push_back(std::make_unique<QvBBodyStream>());
  stream_ = pool.streams[pool.used++].get();
}

// Leases must end in reverse order: with two out, ending the first would leave used at 1, and the
// next lease would get the second's stream.
QvBBodyStreamLease::~QvBBodyStreamLease() {
  stream_->Reset(kQvKeptScratchBytes);
  --gBodyStreams.used;
}

namespace {

struct BodyBuffers {
  std::vector<std::unique_ptr<std::vector<unsigned char>>> buffers;
  std::size_t used = 0;
};
thread_local BodyBuffers gBodyBuffers;

}  // namespace

QvBBodyBytesLease::QvBBodyBytesLease() {
  BodyBuffers& pool = gBodyBuffers;
  if (pool.used == pool.buffers.size())
    pool.buffers.push_back(std::make_unique<std::vector<unsigned char>>());
  bytes_ = pool.buffers[pool.used++].get();
  bytes_->clear();
}

QvBBodyBytesLease::~QvBBodyBytesLease() {
  QvTrimScratch(*bytes_);
  --gBodyBuffers.used;
}

bool QvBBodyTarget::Finish() {
  if (body_->Failed()) {
    Undo();
    return false;
  }
  if (!lease_ || !Wrote()) return true;
  const uint64_t count = body_->Size() - at_;
  return out_.write(body_->Data() + at_, count) == count;
}

void QvBKeepRecord(std::string& kept, const void* data, uint64_t size) {
  const auto* bytes = static_cast<const char*>(data);
  // Reuses the string only if its slack is at most an eighth: for 800 bytes, a capacity of 800 to
  // 900.
  if (kept.capacity() >= size && kept.capacity() - size <= size / 8) {
    kept.assign(bytes, size);
  } else {
    std::string exact(bytes, size);
    kept.swap(exact);
  }
}

// ---- Records framed in place ----

namespace {
// The longest length field of the 32-bit form.
constexpr unsigned kLengthRoom = 5;
}

QvBRecordInPlace::QvBRecordInPlace(QvBBodyStream& out, const char* tag, uint64_t expected)
    : out_(out), at_(out.Size()) {
  tagWritten_ = QvBWriteTag(out, tag);
  if (tagWritten_) {
    unsigned char room[10] = {};
    // A correct expected size gives room of the final width, which spares End the move.
    room_ = expected == 0 || expected > UINT32_MAX ? kLengthRoom
                                                   : QvBEncodeDataLength(expected, room);
    out.write(room, room_);
  }
  bodyAt_ = out.Size();
}

bool QvBRecordInPlace::End() {
  const uint64_t length = out_.Size() - bodyAt_;
  // An empty body removes its tag too, and counts as success.
  if (length == 0 && !out_.Failed()) {
    out_.Truncate(at_);
    return true;
  }
  if (!tagWritten_ || length > UINT32_MAX || out_.Failed()) {
    out_.Truncate(at_);
    return false;
  }
  unsigned char field[10];
  const unsigned size = QvBEncodeDataLength(length, field);
  if (size > room_ && out_.Claim(size - room_) == nullptr) {
    out_.Truncate(at_);
    return false;
  }
  // Worked out from offsets, since growth moves the stream's bytes.
  unsigned char* lengthAt = out_.Data() + bodyAt_ - room_;
  // The body moves before the field is written, as a wider field would overwrite its start. With 5
  // bytes set aside and a field of 2, it moves down 3, and Truncate drops the 3 left over.
  if (size != room_) std::memmove(lengthAt + size, out_.Data() + bodyAt_, length);
  std::memcpy(lengthAt, field, size);
  out_.Truncate(bodyAt_ - room_ + size + length);
  return true;
}

}  // namespace QvSystem
