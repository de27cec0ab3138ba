#include "records/io_handler.h"

#include <algorithm>
#include <cstring>
#include <mutex>    // the initialiser list may be appended to from several libraries' initialisers
#include <utility>

#include "foundation/container_iterators.h"
#include "foundation/error_handler.h"

namespace QvSystem {

// ---- Default function objects ----

QvBReturn QvDefaultReadFxn::Read(QvPlatform::qvistream& in, uint64_t length) {
  in.skip(static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX)));
  return QvBReturn::Success;
}

bool QvDefaultWriteFxn::Write(QvPlatform::qvostream&, QvBinaryIOHandlerBase&) { return true; }

// ---- Handler ----

namespace {

bool TagFits(const char* tag) { return std::strlen(tag) < kQvBTagBufferSize; }

bool SameTag(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A copy of the same list kind; null when a CreateCopy gives something else.
template <class Fxn>
Fxn* CopyOf(const Fxn& fxn) {
  auto* copy = fxn.CreateCopy();
  if (auto* typed = dynamic_cast<Fxn*>(copy)) return typed;
  delete copy;
  return nullptr;
}

template <class Fxn>
bool Replace(std::vector<Fxn*>& list, const Fxn& fxn, const char* tag) {
  const char* wanted = tag != nullptr && *tag != '\0' ? tag : fxn.GetTag();
  for (Fxn*& entry : list) {
    if (entry->GetTypeId() == fxn.GetTypeId() && SameTag(entry->GetTag(), wanted)) {
      Fxn* copy = CopyOf(fxn);
      if (copy == nullptr) return false;
      delete entry;
      entry = copy;
      return true;
    }
  }
  return false;
}

template <class Fxn>
bool Has(const std::vector<Fxn*>& list, const Fxn& fxn) {
  return std::any_of(list.begin(), list.end(), [&](const Fxn* entry) {
    return entry->GetTypeId() == fxn.GetTypeId() && SameTag(entry->GetTag(), fxn.GetTag());
  });
}

template <class Fxn>
void CopyList(const std::vector<Fxn*>& from, std::vector<Fxn*>& to) {
  to.reserve(from.size());
  for (const Fxn* fxn : from) {
    if (Fxn* copy = CopyOf(*fxn)) to.push_back(copy);
  }
}

template <class Fxn>
void DeleteList(std::vector<Fxn*>& list) {
  for (Fxn* fxn : list) delete fxn;
  list.clear();
}

constexpr const char* kReaderTagTooLong =
    "Attempt to register reader function which has a tag length of > 1024 bytes";
constexpr const char* kWriterTagTooLong =
    "Attempt to register writer function which has a tag length of > 1024 bytes";

// Stores a copy in the list, or in place of the default.
template <class Fxn>
bool Register(std::vector<Fxn*>& list, Fxn*& fallback, const Fxn& fxn, bool asDefault,
              const char* tooLong) {
  if (!TagFits(fxn.GetTag())) {
    QvErrorHandler::Error("%s", tooLong);
    return false;
  }
  Fxn* copy = CopyOf(fxn);
  if (copy == nullptr) return false;
  if (asDefault) {
    delete fallback;
    fallback = copy;
  } else {
    list.push_back(copy);
  }
  return true;
}

}  // namespace

QvBinaryIOHandler::QvBinaryIOHandler()
    : defaultReader_(new QvDefaultReader), defaultWriter_(new QvDefaultWriter) {}

QvBinaryIOHandler::~QvBinaryIOHandler() {
  DeleteAll();
  delete defaultReader_;
  delete defaultWriter_;
}

void QvBinaryIOHandler::DeleteAll() {
  DeleteList(readers_);
  DeleteList(writers_);
  DeleteList(writeOnes_);
}

void QvBinaryIOHandler::Clear() {
  QvBase::Clear();
  DeleteAll();
  delete defaultReader_;
  delete defaultWriter_;
  defaultReader_ = new QvDefaultReader;
  defaultWriter_ = new QvDefaultWriter;
}

QvTypeId QvBinaryIOHandler::GetTypeId() const { return QvGetTypeId<QvBinaryIOHandler>(); }

bool QvBinaryIOHandler::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvBinaryIOHandler>() || QvBase::IsTypeId(id);
}

QvBinaryIOHandler* QvBinaryIOHandler::CreateCopy() const {
  auto* copy = new QvBinaryIOHandler;
  CopyList(readers_, copy->readers_);
  CopyList(writers_, copy->writers_);
  CopyList(writeOnes_, copy->writeOnes_);
  delete copy->defaultReader_;
  copy->defaultReader_ = defaultReader_->CreateCopy();
  delete copy->defaultWriter_;
  copy->defaultWriter_ = defaultWriter_->CreateCopy();
  return copy;
}

bool QvBinaryIOHandler::AddReader(const QvReadFxnBase& fxn, bool asDefault) {
  return Register(readers_, defaultReader_, fxn, asDefault, kReaderTagTooLong);
}

bool QvBinaryIOHandler::AddWriter(const QvWriteFxnBase& fxn, bool asDefault) {
  return Register(writers_, defaultWriter_, fxn, asDefault, kWriterTagTooLong);
}

bool QvBinaryIOHandler::AddWriteOne(const QvWriteOneFxn& fxn) {
  if (!TagFits(fxn.GetTag())) {
    QvErrorHandler::Error("%s", kWriterTagTooLong);
    return false;
  }
  QvWriteOneFxn* copy = CopyOf(fxn);
  if (copy == nullptr) return false;
  writeOnes_.push_back(copy);
  return true;
}

bool QvBinaryIOHandler::ReplaceReader(const QvReadFxnBase& fxn, const char* tag) {
  return Replace(readers_, fxn, tag);
}

bool QvBinaryIOHandler::ReplaceWriter(const QvWriteFxnBase& fxn, const char* tag) {
  return Replace(writers_, fxn, tag);
}

bool QvBinaryIOHandler::HasReader(const QvReadFxnBase& fxn) const { return Has(readers_, fxn); }

bool QvBinaryIOHandler::HasWriter(const QvWriteFxnBase& fxn) const { return Has(writers_, fxn); }

QvIterBase<QvReadFxnBase>* QvBinaryIOHandler::GetReaders() const {
  return new QvVectorPtrIter<QvReadFxnBase>(readers_);
}

QvIterBase<QvWriteFxnBase>* QvBinaryIOHandler::GetWriters() const {
  return new QvVectorPtrIter<QvWriteFxnBase>(writers_);
}

QvIterBase<QvWriteOneFxn>* QvBinaryIOHandler::GetWriteOnes() const {
  return new QvVectorPtrIter<QvWriteOneFxn>(writeOnes_);
}

// ---- Default initialisers ----

namespace {

struct RankedInitializer {
  QvDefaultInitializer fn;
  unsigned rank;
};

struct InitializerList {
  std::mutex mutex;
  std::vector<RankedInitializer> entries;
};

// Made on first use: setup functions are added from static initialisers of other
// libraries, which may run before this file's.
InitializerList& Initializers() {
  static InitializerList* list = [] {
    auto* made = new InitializerList;  // lives until the process ends, like its users
    made->entries.reserve(1024);
    return made;
  }();
  return *list;
}

}  // namespace

void QvAddDefaultInitializer(QvDefaultInitializer fn, unsigned rank) {
  if (fn == nullptr) return;
  InitializerList& list = Initializers();
  std::lock_guard<std::mutex> lock(list.mutex);
  auto after = std::upper_bound(
      list.entries.begin(), list.entries.end(), rank,
      [](unsigned wanted, const RankedInitializer& entry) { return wanted < entry.rank; });
  list.entries.insert(after, RankedInitializer{fn, rank});
}

unsigned QvNumDefaultInitializers() {
  InitializerList& list = Initializers();
  std::lock_guard<std::mutex> lock(list.mutex);
  return static_cast<unsigned>(list.entries.size());
}

std::vector<QvDefaultInitializer> QvGetDefaultInitializers() {
  InitializerList& list = Initializers();
  std::lock_guard<std::mutex> lock(list.mutex);
  std::vector<QvDefaultInitializer> functions;
  functions.reserve(list.entries.size());
  for (const RankedInitializer& entry : list.entries) functions.push_back(entry.fn);
  return functions;
}

void QvRunDefaultInitializers(QvBinaryIOHandlerBase& handler) {
  // Run without the lock held: a setup function may itself look at the list.
  const std::vector<QvDefaultInitializer> functions = QvGetDefaultInitializers();
  std::vector<QvDefaultInitializer> failed;
  for (QvDefaultInitializer fn : functions) {
    if (!fn(handler)) failed.push_back(fn);
  }
  // A second pass lets a setup function rely on registrations of one that ran after it.
  for (QvDefaultInitializer fn : failed) {
    if (!fn(handler)) QvErrorHandler::Warning("Default Initializer failed during setup.");
  }
}

}  // namespace QvSystem
