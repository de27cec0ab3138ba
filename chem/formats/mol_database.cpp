#include "chem/formats/mol_database.h"

#include <stdlib.h>    // mkstemp
#include <sys/stat.h>  // fstat: the file's size now
#include <unistd.h>

#include <cstring>
#include <filesystem>  // the temporary folder
#include <new>
#include <stdexcept>

#include "chem/formats/message_text.h"
#include "foundation/error_handler.h"
#include "foundation/gzip_stream.h"
#include "foundation/kept_scratch.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// ReadAt passes its count as a signed 32-bit number.
constexpr int64_t kMaxRecordSize = int64_t{1} << 31;
constexpr size_t kScanBlock = size_t{1} << 20;

bool IsSmilesLineFormat(unsigned format) {
  return format == QvFormat::SMI || format == QvFormat::USM || format == QvFormat::ISM ||
         format == QvFormat::CAN;
}

bool IsSDFormat(unsigned format) { return format == QvFormat::SDF || format == QvFormat::MDL; }

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Finds the record starts of a whole file in one pass of large blocks. An SD record ends
// after its "$$$$" line; a SMILES record is a non-blank line. A tail without content (blank
// lines after the last "$$$$") is no record.
bool ScanRecords(QvMolDatabaseFile& file, bool sd, std::vector<uint64_t>& offsets,
                 uint64_t& endOfData) {
  std::vector<unsigned char> block(kScanBlock);
  uint64_t position = 0;
  uint64_t recordStart = 0;   // SD: where the current record began
  uint64_t lineStart = 0;
  unsigned headLength = 0;    // the first bytes of the current line, up to 4
  char head[4];
  bool lineHasContent = false;
  bool recordHasContent = false;
  offsets.clear();
  auto endLine = [&](uint64_t next) {
    if (sd) {
      if (headLength == 4 && std::memcmp(head, "$$$$", 4) == 0) {
        offsets.push_back(recordStart);
        recordStart = next;
        recordHasContent = false;
      }
    } else if (lineHasContent) {
      offsets.push_back(lineStart);
    }
    lineStart = next;
    headLength = 0;
    lineHasContent = false;
  };
  for (;;) {
    const int64_t got = file.ReadAt(block.data(), static_cast<int32_t>(block.size()), position);
    if (got < 0) return false;
    if (got == 0) break;
    for (int64_t k = 0; k < got; ++k) {
      const unsigned char c = block[k];
      if (c == '\n') {
        endLine(position + k + 1);
        continue;
      }
      if (headLength < 4) head[headLength++] = static_cast<char>(c);
      if (!IsBlank(c)) lineHasContent = recordHasContent = true;
    }
    position += static_cast<uint64_t>(got);
  }
  if (position > lineStart) endLine(position);
  if (sd) {
    if (recordHasContent) {
      offsets.push_back(recordStart);
      endOfData = position;
    } else {
      endOfData = recordStart;
    }
  } else {
    endOfData = position;
  }
  return true;
}

// A thread's record bytes, grown as needed and never filled.
struct RecordBuffer {
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  void Reserve(size_t size) {
    if (size <= capacity) return;
    data.reset();
    capacity = 0;
    data = std::make_unique_for_overwrite<char[]>(size);
    capacity = size;
  }
};

// Unpacks a gzipped file into a new temporary file; its name, or empty after a warning.
std::string Unpack(const std::string& name) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "qvmoldb-XXXXXX").string();
  if (error) pattern = "/tmp/qvmoldb-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    QvErrorHandler::Warning("QvMolDatabase could not make a temporary file for %s",
                            QvMessageText(name).c_str());
    return "";
  }
  ::close(fd);
  auto packed = std::make_unique<QvPlatform::qvifstream>();
  auto output = std::make_unique<QvPlatform::qviofstream>();
  bool ok = packed->open(name.c_str()) && output->open(pattern.c_str());
  if (ok) {
    QvPlatform::qvigzstream unpacking;
    // The layer attaches only to a stream that has shown a byte.
    ok = packed->peek() >= 0 && unpacking.Wrap(packed.get(), false);
    std::vector<unsigned char> chunk(kScanBlock);
    for (uint64_t got; (got = unpacking.read(chunk.data(), chunk.size())) != 0;)
      output->write(chunk.data(), got);
    ok = ok && !unpacking.IsDamaged();
  }
  output->FlushAndClose();
  if (!ok) {
    QvErrorHandler::Warning("QvMolDatabase could not unpack %s", QvMessageText(name).c_str());
    QvPlatform::QvRemoveFile(pattern);
    return "";
  }
  return pattern;
}

}  // namespace

int64_t QvMolDatabaseFile::ReadAt(void* dst, int32_t n, uint64_t fileOffset) {
  return QvPlatform::QvReadAtOffset(fd, dst, n, fileOffset);
}

int64_t QvMolDatabaseFile::CurrentSize() const {
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int64_t QvMolDatabaseFile::SizeCovering(uint64_t end) {
  const int64_t known = knownSize_.load(std::memory_order_relaxed);
  if (known >= 0 && end <= static_cast<uint64_t>(known)) return known;
  const int64_t now = CurrentSize();
  knownSize_.store(now, std::memory_order_relaxed);
  return now;
}

QvMolDatabase::QvMolDatabase() : impl_(std::make_unique<QvMolDatabaseImpl>()) {
  static std::atomic<uint64_t> lastId{0};
  impl_->owner = this;
  impl_->id = lastId.fetch_add(1, std::memory_order_relaxed) + 1;
  impl_->format = QvFormat::QVB;
  impl_->flavour = QvGetDefaultIFlavor(QvFormat::QVB);
}

QvMolDatabase::~QvMolDatabase() { CloseState(); }

void QvMolDatabase::CloseState() {
  QvMolDatabaseImpl& state = *impl_;
  // The file closes with its last holder; a copy may still read it.
  if (state.input && state.ownsInput) state.input.reset();
  state.ownsInput = false;
  state.endOfData = 0;
  state.format = 0;
  state.flavour = 0;
  if (!state.temporaryFile.empty()) {
    QvPlatform::QvRemoveFile(state.temporaryFile);
    state.temporaryFile.clear();
  }
  state.skip.SetSize(0);
  state.offsets.clear();
}

void QvMolDatabase::Clear() {
  QvBase::Clear();
  CloseState();
}

QvSystem::QvTypeId QvMolDatabase::GetTypeId() const { return QvSystem::QvGetTypeId<QvMolDatabase>(); }

bool QvMolDatabase::IsTypeId(QvSystem::QvTypeId id) const { return id == GetTypeId(); }

QvMolDatabase* QvMolDatabase::CreateCopy() const {
  auto* copy = new QvMolDatabase;
  static_cast<QvSystem::QvBase&>(*copy) = *this;
  QvMolDatabaseImpl& to = *copy->impl_;
  const QvMolDatabaseImpl& from = *impl_;
  to.input = from.input;
  to.ownsInput = false;
  to.endOfData = from.endOfData;
  to.format = from.format;
  to.flavour = from.flavour;
  to.csvTitles = from.csvTitles;
  to.skip = from.skip;
  to.offsets = from.offsets;
  return copy;
}

qvmolistream& QvMolDatabase::GetThreadStream() {
  // The thread's stream of the database it read last, found without the holder's lookup
  // (which touches counts all threads share). It lives as long as this database and thread.
  struct LastStream {
    uint64_t id = 0;
    qvmolistream* stream = nullptr;
  };
  thread_local LastStream last;
  if (last.id != impl_->id) {
    last.stream = &impl_->threadStreams.Get();
    last.id = impl_->id;
  }
  return *last.stream;
}

bool QvMolDatabase::GetMolecule(QvMolBase& mol, uint32_t index) {
  try {
    return ReadRecord(mol, index);
  } catch (const std::bad_alloc&) {
    QvErrorHandler::Warning("Not enough memory for QvMolDatabase::GetMolecule to retrieve index %u",
                            index);
  } catch (const std::exception& error) {
    QvErrorHandler::Warning("QvMolDatabase::GetMolecule(): %s", error.what());
  }
  return false;
}

bool QvMolDatabase::ReadRecord(QvMolBase& mol, uint32_t index) {
  const QvMolDatabaseImpl& state = *impl_;
  const size_t count = state.offsets.size();
  if (index >= count) {
    QvErrorHandler::Warning("Molecule index out of range (%u), should be less than (%zu)", index,
                            count);
    return false;
  }
  if (state.skip.IsBitOn(index)) return false;
  const uint64_t start = state.offsets[index] & QvMolDatabaseImpl::kOffsetMask;
  const uint64_t end = index + 1 == count ? state.endOfData
                                          : state.offsets[index + 1] & QvMolDatabaseImpl::kOffsetMask;
  const int64_t size = static_cast<int64_t>(end - start);
  if (size < 0) {
    QvErrorHandler::Warning("Molecule (%u) size is corrupted (%lld)", index,
                            static_cast<long long>(size));
    return false;
  }
  if (size >= kMaxRecordSize) {
    QvErrorHandler::Warning("Molecule (%u) size is too large (%lld), records must be below 2 GiB",
                            index, static_cast<long long>(size));
    return false;
  }
  // The bytes are checked to be in the file (as large as it was last seen) before a buffer is
  // sized for them. The buffer is the thread's, reused without clearing: every byte the
  // stream takes was just read.
  thread_local RecordBuffer buffer;
  if (size > 0) {
    QvMolDatabaseFile* file = state.input.get();
    const int64_t fileSize = file ? file->SizeCovering(end) : -1;
    int64_t got = -1;
    if (fileSize >= 0 && end <= static_cast<uint64_t>(fileSize)) {
      buffer.Reserve(static_cast<size_t>(size));
      got = file->ReadAt(buffer.data.get(), static_cast<int32_t>(size), start);
      if (got != size) file->ForgetSize();
    }
    if (got != size) {
      QvErrorHandler::Warning(
          "QvMolDatabase failed to read all the data for index (%u), stale file handle?", index);
      return false;
    }
  }
  const char* bytes = size > 0 ? buffer.data.get() : "";
  qvmolistream& stream = GetThreadStream();
  if (!stream.openstring(bytes, static_cast<uint64_t>(size))) {
    QvErrorHandler::Warning("Unable to qvmolistream::openstring on: %s",
                            QvMessageText(std::string(bytes, static_cast<size_t>(size))).c_str());
    return false;
  }
  // The stream holds its own copy: a buffer grown by a large record is not kept.
  if (buffer.capacity > QvSystem::kQvKeptScratchBytes) buffer = RecordBuffer();
  if (state.format == QvFormat::CSV) stream.GetCSVHeader() = state.csvTitles;
  stream.SetFormat(state.format);
  stream.SetFlavor(state.format, state.flavour);
  const bool read = stream.ReadOneMolecule(mol);
  // Nor is the stream's copy of a large record.
  if (static_cast<uint64_t>(size) > QvSystem::kQvKeptScratchBytes) stream.close();
  mol.SetData<unsigned int>(QvSystem::QvFixedTag::DatabaseIndex, index);
  return read;
}

bool QvMolDatabase::Open(const std::string& name) {
  CloseState();
  QvMolDatabaseImpl& state = *impl_;
  const char* extension = QvGetFileExtension(name.c_str());
  const unsigned format = extension ? QvGetFileFormat(extension) : 0;
  if (!IsSDFormat(format) && !IsSmilesLineFormat(format)) {
    QvErrorHandler::Warning("QvMolDatabase indexes only SD and SMILES files, not %s",
                            QvMessageText(name).c_str());
    return false;
  }
  std::string path = name;
  if (QvIsGzipFileName(name.c_str())) {
    path = Unpack(name);
    if (path.empty()) return false;
    state.temporaryFile = path;
  }
  auto file = std::make_shared<QvMolDatabaseFile>();
  std::vector<uint64_t> offsets;
  uint64_t endOfData = 0;
  if (!file->open(path.c_str()) || !ScanRecords(*file, IsSDFormat(format), offsets, endOfData)) {
    QvErrorHandler::Warning("QvMolDatabase could not read %s", QvMessageText(name).c_str());
    CloseState();
    return false;
  }
  if (offsets.size() > UINT32_MAX) {
    QvErrorHandler::Warning("QvMolDatabase holds at most %u records: %s", UINT32_MAX,
                            QvMessageText(name).c_str());
    CloseState();
    return false;
  }
  state.input = std::move(file);
  state.ownsInput = true;
  state.offsets = std::move(offsets);
  state.endOfData = endOfData;
  state.format = format;
  state.flavour = QvGetDefaultIFlavor(format);
  return true;
}

}  // namespace QvChem
