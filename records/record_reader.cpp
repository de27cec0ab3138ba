/*
 * Backs the typed record templates with the parts that need no template, much of it state kept per
 * thread. Look-ups ask the handler and store the answer with its lookup generation, which the
 * inline callers compare before reusing it. Records without a reader are held as raw bytes among
 * the object's generic data and written back by kind. Build allowances and nested streams both
 * work as stacks, so their scopes must end in reverse order of their start.
 */
#include "records/record_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/error_handler.h"
#include "records/record_decode.h"

namespace QvSystem {

QvUnknownQvBData::QvUnknownQvBData(QvPlatform::qvistream& in, QvTypeId typeId, uint64_t length,
                                   const char* tagName, unsigned char code)
    : typeId_(typeId), tagName_(tagName ? tagName : ""), code_(code) {
  try {
    // A partial body is discarded, so a truncated record is never written back as if it were
    // whole.
    if (!QvBReadBytes(in, length, bytes_)) bytes_.clear();
  } catch (const std::exception&) {
    bytes_.clear();
  }
  // clear() keeps the capacity, and this asks for it to be released.
  if (bytes_.empty()) bytes_.shrink_to_fit();
}

QvUnknownQvBData::QvUnknownQvBData(std::vector<unsigned char> bytes, QvTypeId typeId,
                                   std::string tagName, unsigned char code)
    : bytes_(std::move(bytes)), typeId_(typeId), tagName_(std::move(tagName)), code_(code) {}

bool QvUnknownQvBData::Write(QvPlatform::qvostream& out) const {
  if (!QvBWriteTag(out, tagName_.c_str(), code_)) return false;
  QvBWriteDataLength(out, static_cast<uint64_t>(bytes_.size()));
  return out.write(bytes_.data(), bytes_.size()) == bytes_.size();
}

const char* QvUnknownQvBDataTagName() { return "QvUnknownQvBData"; }

unsigned QvUnknownQvBDataTag() {
  static const unsigned tag = QvGetTag(QvUnknownQvBDataTagName());
  return tag;
}

bool QvAddUnknownQvBData(const QvUnknownQvBData& holder, QvBase& object) {
  object.GetOrCreateImpl().Append(new QvBaseDataT<QvUnknownQvBData>(QvUnknownQvBDataTag(), holder));
  return true;
}

bool QvBWriteUnknownRecords(QvPlatform::qvostream& out, const QvBase& object, QvTypeId typeId) {
  const QvBaseImpl* impl = object.GetImpl();
  if (impl == nullptr) return true;
  const unsigned tag = QvUnknownQvBDataTag();
  for (const QvBaseData* entry : impl->GetEntries()) {
    // Entries under other tags are passed over. The cast then guards against a different value
    // type stored under this tag, and the type check leaves records read for another kind to that
    // kind's writer.
    if (entry->GetTag() != tag) continue;
    const auto* held = dynamic_cast<const QvBaseDataT<QvUnknownQvBData>*>(entry);
    if (held == nullptr || held->GetValue().GetTypeId() != typeId) continue;
    if (!held->GetValue().Write(out)) return false;
  }
  return true;
}

// ---- Nesting ----

namespace detail {

thread_local constinit ThreadRecordState gThreadRecordState{};
constinit std::atomic<unsigned> gGuardsAtNestingLimit{0};

void* FindAndRememberReader(const QvBinaryIOHandlerBase& handler, QvTypeId id,
                            const QvBDecode::HeadView& head,
                            QvBinaryIOHandlerBase::ReaderResolver resolve) {
  char name[kQvBTagBufferSize];
  // The head's text is not zero-terminated, but FindReader takes a C string.
  QvBDecode::CopyTagName(head.code, head.text, head.textSize, head.text + head.textSize, name);
  void* found = handler.FindReader(id, name, resolve);
  ThreadRecordState& state = gThreadRecordState;
  // Long tags are asked for every time.
  if (head.tagSize > ThreadRecordState::kMaxTagField) {
    // Generation 0 marks the reader slot as empty, so the inline look-ups skip it; a longer field
    // would not fit into readerTag.
    state.readerGeneration = 0;
    return found;
  }
  state.readerGeneration = handler.GetLookupGeneration();
  state.readerId = id;
  // A null answer is stored too, so FindReaderFor can repeat "no reader" without asking the
  // handler again.
  state.reader = found;
  state.readerTagSize = head.tagSize;
  std::memcpy(state.readerTag, head.tag, head.tagSize);
  return found;
}

void* FindAndRememberWriter(const QvBinaryIOHandlerBase& handler, QvTypeId id,
                            QvBinaryIOHandlerBase::WriterResolver resolve) {
  void* found = handler.FindWriter(id, resolve);
  ThreadRecordState& state = gThreadRecordState;
  // Writers depend only on the kind, so no tag is part of this key.
  state.writerGeneration = handler.GetLookupGeneration();
  state.writerId = id;
  state.writer = found;
  return found;
}

}  // namespace detail

bool& QvBNestingRefused() {
  thread_local bool refused = false;
  return refused;
}

bool QvBNestingGuard::Refuse() {
  QvBNestingRefused() = true;
  QvErrorHandler::Warning("records nested more than %u levels deep in QVBinary data",
                          kQvBMaxRecordNesting);
  return true;
}

// ---- Build allowances ----

namespace {
struct Allowance {
  bool set = false;
  uint64_t left = 0;
};
thread_local Allowance gAllowance;
}  // namespace

QvBBuildAllowance::QvBBuildAllowance(uint64_t bytes)
    : outerSet_(gAllowance.set), outerLeft_(gAllowance.left) {
  // With 100 left outside, a request for 150 is granted 100. If 30 of it is taken, the destructor
  // leaves the outer allowance at 70.
  granted_ = outerSet_ ? std::min(bytes, outerLeft_) : bytes;
  gAllowance.set = true;
  gAllowance.left = granted_;
}

QvBBuildAllowance::~QvBBuildAllowance() {
  // What the inner records took is gone from the outer allowance too.
  const uint64_t taken = granted_ - gAllowance.left;
  gAllowance.set = outerSet_;
  gAllowance.left = outerSet_ ? outerLeft_ - taken : 0;
}

bool QvBBuildAllowance::Take(uint64_t count, uint64_t each) {
  Allowance& allowance = gAllowance;
  if (!allowance.set) return true;
  // Dividing avoids an overflow in count * each. With 100 left and 30 each, the quotient is 3, so
  // a count of 4 is refused and 3 leaves 10.
  if (each != 0 && count > allowance.left / each) return false;
  allowance.left -= count * each;
  return true;
}

// ---- Streams over nested records ----

namespace {
// The first used streams are leased and the rest wait for reuse. Holding them by pointer keeps a
// leased stream's address valid when the vector grows.
struct NestedStreams {
  std::vector<std::unique_ptr<QvPlatform::qvisstream>> streams;
  size_t used = 0;
};
thread_local NestedStreams gNestedStreams;
}  // namespace

QvBNestedStream::QvBNestedStream(const void* data, uint64_t size) {
  NestedStreams& pool = gNestedStreams;
  if (pool.used == pool.streams.size())
    pool.streams.push_back(std::make_unique<QvPlatform::qvisstream>());
  stream_ = pool.streams[pool.used++].get();
  open_ = stream_->openstring(data, size, false);
}

QvBNestedStream::~QvBNestedStream() {
  stream_->Reset();
  // This frees the most recently leased slot, whichever lease ends, so ending out of order would
  // hand out a stream still in use.
  --gNestedStreams.used;
}

// ---- Record heads ----

namespace detail {

bool SameTag(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

QvBReturn ReadHead(QvPlatform::qvistream& in, char* name, unsigned char& code, uint64_t& length) {
  // Code 0 with an empty name is a named tag without text and is refused; a nonzero code without a
  // name passes, so its record can still be kept.
  if (QvBDecode::Tag(in, name, code) != QvBDecode::TagRead::Ok || (name[0] == '\0' && code == 0)) {
    return QvBReturn::ReadTagFailed;
  }
  // A broken length reads as 0.
  QvBDecode::Length(in, kQvBMaxRecordLength, length);
  if (length == 0) return QvBAtEnd(in) ? QvBReturn::EndOfFile : QvBReturn::ReadLengthFailed;
  return QvBReturn::Success;
}

}  // namespace detail

}  // namespace QvSystem
