/*
 * Keeps the read and write function objects of a handler and finds the right one for a type and
 * tag. Registration stores copies that the handler owns in plain lists; beside them an index of
 * raw pointers groups candidates, by type and tag for readers and by type alone for writers. A
 * look-up tries the calling thread's last entry, then the index, and remembers which candidate the
 * resolver accepted. Every change to the index draws a new generation number, which retires the
 * threads' remembered entries. Registration takes no lock, so it must not overlap look-ups on the
 * same handler. A separate process-wide list, guarded by a mutex, holds ranked setup functions
 * that fill a handler.
 */
#include "records/io_handler.h"

#include <algorithm>
#include <cstring>
#include <mutex>    // the initialiser list may be appended to from several libraries' initialisers
#include <utility>

#include "foundation/container_iterators.h"
#include "foundation/error_handler.h"

namespace QvSystem {

namespace {
uint64_t NextGeneration();
}

// ---- Default function objects ----

QvBReturn QvDefaultReadFxn::Read(QvPlatform::qvistream& in, uint64_t length) {
  // The skip count is signed, so the length is capped first; a larger one would turn negative in
  // the cast.
  in.skip(static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX)));
  return QvBReturn::Success;
}

bool QvDefaultWriteFxn::Write(QvPlatform::qvostream&, QvBinaryIOHandlerBase&) { return true; }

// ---- Lookup without an index ----

void* QvBinaryIOHandlerBase::FindReader(QvTypeId id, const char* tag,
                                        ReaderResolver resolve) const {
  // The iterator is allocated by GetReaders and owned here. The scan goes in list order, and a
  // match that the resolver turns down does not end it, so a later function with the same type and
  // tag can still be chosen.
  std::unique_ptr<QvIterBase<QvReadFxnBase>> it(GetReaders());
  for (; it && it->IsValid(); it->Next()) {
    QvReadFxnBase* fxn = it->Target();
    if (fxn->GetTypeId() != id || std::strcmp(fxn->GetTag(), tag) != 0) continue;
    if (void* found = resolve(fxn)) return found;
  }
  return nullptr;
}

void* QvBinaryIOHandlerBase::FindWriter(QvTypeId id, WriterResolver resolve) const {
  std::unique_ptr<QvIterBase<QvWriteFxnBase>> it(GetWriters());
  for (; it && it->IsValid(); it->Next()) {
    QvWriteFxnBase* fxn = it->Target();
    if (fxn->GetTypeId() != id) continue;
    if (void* found = resolve(fxn)) return found;
  }
  return nullptr;
}

// ---- Handler ----

namespace {

// Strictly less, which leaves one byte of the buffer for the closing zero.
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
  // A given tag names the entry to replace, even when the new function carries another tag; null
  // or empty means the function's own tag.
  const char* wanted = tag != nullptr && *tag != '\0' ? tag : fxn.GetTag();
  for (Fxn*& entry : list) {
    if (entry->GetTypeId() == fxn.GetTypeId() && SameTag(entry->GetTag(), wanted)) {
      // The copy is made before the old entry is deleted, so a failed copy leaves the list
      // untouched. Only the first match is replaced, and it keeps its place. The index still
      // points at the deleted function afterwards, so the caller must rebuild it.
      Fxn* copy = CopyOf(fxn);
      if (copy == nullptr) return false;
      delete entry;
      entry = copy;
      return true;
    }
  }
  return false;
}

// Registration does not ask this: adding the same type and tag twice stores both, and a caller
// that wants no duplicates has to check first.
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
    // A function that cannot be copied is left out, so the new list may be shorter than the old
    // one.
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
  // A default takes the place of the previous one and never enters the list. That is why the
  // callers index list.back() only when asDefault is false: otherwise the last element would be
  // some older function, or there would be none.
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

// The index goes before the lists because it holds bare pointers to the functions the lists own.
// The new generation keeps a thread from following its remembered entry into the freed index. The
// defaults are left alone, for the destructor and Clear to deal with.
void QvBinaryIOHandler::DeleteAll() {
  lookupGeneration_ = NextGeneration();
  readerIndex_.clear();
  writerIndex_.clear();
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
  // The constructor has already made defaults for the copy, so they are freed before being
  // replaced.
  delete copy->defaultReader_;
  copy->defaultReader_ = defaultReader_->CreateCopy();
  delete copy->defaultWriter_;
  copy->defaultWriter_ = defaultWriter_->CreateCopy();
  // The lists were filled directly, without AddReader or AddWriter, so nothing is indexed until
  // now.
  copy->RebuildIndex();
  return copy;
}

bool QvBinaryIOHandler::AddReader(const QvReadFxnBase& fxn, bool asDefault) {
  if (!Register(readers_, defaultReader_, fxn, asDefault, kReaderTagTooLong)) return false;
  if (!asDefault) IndexReader(readers_.back());
  return true;
}

bool QvBinaryIOHandler::AddWriter(const QvWriteFxnBase& fxn, bool asDefault) {
  if (!Register(writers_, defaultWriter_, fxn, asDefault, kWriterTagTooLong)) return false;
  if (!asDefault) IndexWriter(writers_.back());
  return true;
}

bool QvBinaryIOHandler::AddWriteOne(const QvWriteOneFxn& fxn) {
  if (!TagFits(fxn.GetTag())) {
    QvErrorHandler::Error("%s", kWriterTagTooLong);
    return false;
  }
  // These functions have no index; they are reached by iterating GetWriteOnes, so no new
  // generation is needed.
  QvWriteOneFxn* copy = CopyOf(fxn);
  if (copy == nullptr) return false;
  writeOnes_.push_back(copy);
  return true;
}

bool QvBinaryIOHandler::ReplaceReader(const QvReadFxnBase& fxn, const char* tag) {
  if (!Replace(readers_, fxn, tag)) return false;
  // A full rebuild, since the old pointer is gone and the new function may belong under another
  // tag.
  RebuildIndex();
  return true;
}

bool QvBinaryIOHandler::ReplaceWriter(const QvWriteFxnBase& fxn, const char* tag) {
  if (!Replace(writers_, fxn, tag)) return false;
  RebuildIndex();
  return true;
}

bool QvBinaryIOHandler::HasReader(const QvReadFxnBase& fxn) const { return Has(readers_, fxn); }

bool QvBinaryIOHandler::HasWriter(const QvWriteFxnBase& fxn) const { return Has(writers_, fxn); }

// The caller owns the returned iterator, as the base class look-up shows by holding it in a
// unique_ptr.
QvIterBase<QvReadFxnBase>* QvBinaryIOHandler::GetReaders() const {
  return new QvVectorPtrIter<QvReadFxnBase>(readers_);
}

QvIterBase<QvWriteFxnBase>* QvBinaryIOHandler::GetWriters() const {
  return new QvVectorPtrIter<QvWriteFxnBase>(writers_);
}

QvIterBase<QvWriteOneFxn>* QvBinaryIOHandler::GetWriteOnes() const {
  return new QvVectorPtrIter<QvWriteOneFxn>(writeOnes_);
}

// ---- Index ----

namespace {

// Numbers are shared by all handlers, so an entry remembered for one handler cannot match another,
// even one later built at the same address. The first number given is 1, which leaves 0 to mean
// that nothing is remembered. Relaxed order is enough because only uniqueness counts.
uint64_t NextGeneration() {
  static std::atomic<uint64_t> generation{0};
  return generation.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The calling thread's last look-up of each kind: records mostly come in runs of one tag.
struct LastLookup {
  uint64_t generation = 0;
  QvTypeId id = 0;
  const void* entry = nullptr;
};
thread_local LastLookup gLastReader;
thread_local LastLookup gLastWriter;

}  // namespace

void QvBinaryIOHandler::IndexReader(QvReadFxnBase* fxn) {
  lookupGeneration_ = NextGeneration();
  const char* tag = fxn->GetTag();
  auto found = readerIndex_.find(ReaderKey{fxn->GetTypeId(), tag});
  if (found == readerIndex_.end()) {
    auto entry = std::make_unique<ReaderEntry>();
    // The key is made from the entry's own copy of the tag, so it does not depend on memory held
    // by the function. The entry is allocated separately and keeps its address when the map grows,
    // which the threads' remembered pointers need.
    entry->tag = tag;
    const ReaderKey key{fxn->GetTypeId(), entry->tag};
    found = readerIndex_.emplace(key, std::move(entry)).first;
  }
  found->second->candidates.fxns.push_back(fxn);
  // The remembered answer may be null or come from a shorter list, so it is dropped whenever a
  // candidate is added.
  found->second->candidates.resolved.store(false, std::memory_order_relaxed);
}

void QvBinaryIOHandler::IndexWriter(QvWriteFxnBase* fxn) {
  lookupGeneration_ = NextGeneration();
  auto& entry = writerIndex_[fxn->GetTypeId()];
  if (!entry) entry = std::make_unique<Candidates<QvWriteFxnBase>>();
  entry->fxns.push_back(fxn);
  entry->resolved.store(false, std::memory_order_relaxed);
}

void QvBinaryIOHandler::RebuildIndex() {
  lookupGeneration_ = NextGeneration();
  readerIndex_.clear();
  writerIndex_.clear();
  // Going through the lists in order keeps the candidates in order of registration, and so keeps
  // which one wins.
  for (QvReadFxnBase* fxn : readers_) IndexReader(fxn);
  for (QvWriteFxnBase* fxn : writers_) IndexWriter(fxn);
}

namespace {

// The first candidate the resolver accepts, remembered: threads that race here compute the
// same answer, so whichever store lands is right.
template <class Fxn, class Resolver>
void* Resolve(const std::vector<Fxn*>& fxns, std::atomic<bool>& resolved,
              std::atomic<void*>& found, Resolver resolve) {
  // The acquire here pairs with the release below: a thread that sees the flag set also sees the
  // answer stored before it. A null answer is remembered too. Once set, resolve is no longer
  // called, so all look-ups of one entry must pass resolvers that would choose alike.
  if (resolved.load(std::memory_order_acquire)) return found.load(std::memory_order_relaxed);
  void* answer = nullptr;
  for (Fxn* fxn : fxns) {
    if ((answer = resolve(fxn)) != nullptr) break;
  }
  found.store(answer, std::memory_order_relaxed);
  resolved.store(true, std::memory_order_release);
  return answer;
}

}  // namespace

void* QvBinaryIOHandler::FindReader(QvTypeId id, const char* tag, ReaderResolver resolve) const {
  LastLookup& last = gLastReader;
  const ReaderEntry* entry = nullptr;
  // The generation is compared first, because last.entry may be followed only when it belongs to
  // the present index. In a run of five records with one type and tag, the first searches the map
  // and the other four cost one string comparison each. A failed search returns without touching
  // what was remembered.
  if (last.generation == lookupGeneration_ && last.id == id && lookupGeneration_ != 0 &&
      std::strcmp(static_cast<const ReaderEntry*>(last.entry)->tag.c_str(), tag) == 0) {
    entry = static_cast<const ReaderEntry*>(last.entry);
  } else {
    const auto found = readerIndex_.find(ReaderKey{id, tag});
    if (found == readerIndex_.end()) return nullptr;
    entry = found->second.get();
    last = LastLookup{lookupGeneration_, id, entry};
  }
  const Candidates<QvReadFxnBase>& candidates = entry->candidates;
  return Resolve(candidates.fxns, candidates.resolved, candidates.found, resolve);
}

void* QvBinaryIOHandler::FindWriter(QvTypeId id, WriterResolver resolve) const {
  LastLookup& last = gLastWriter;
  const Candidates<QvWriteFxnBase>* entry = nullptr;
  // No tag is compared here, since writers are grouped by type alone.
  if (last.generation == lookupGeneration_ && last.id == id && lookupGeneration_ != 0) {
    entry = static_cast<const Candidates<QvWriteFxnBase>*>(last.entry);
  } else {
    const auto found = writerIndex_.find(id);
    if (found == writerIndex_.end()) return nullptr;
    entry = found->second.get();
    last = LastLookup{lookupGeneration_, id, entry};
  }
  return Resolve(entry->fxns, entry->resolved, entry->found, resolve);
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
  // Finds the place after all entries of equal rank, so those run in the order they were added.
  // With ranks 1, 2, 2, 3, a new 2 goes between the last 2 and the 3.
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
    // If A needs something B registers and A comes first, A fails, B succeeds, and A is called
    // again below. Whatever A registered before failing is still in the handler then, so a setup
    // function must cope with a second call.
    if (!fn(handler)) failed.push_back(fn);
  }
  // A second pass lets a setup function rely on registrations of one that ran after it.
  for (QvDefaultInitializer fn : failed) {
    // A second failure only warns; the remaining functions still get their turn, and the caller is
    // not told.
    if (!fn(handler)) QvErrorHandler::Warning("Default Initializer failed during setup.");
  }
}

}  // namespace QvSystem
