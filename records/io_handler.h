// The binary I/O handler: the registry of the function objects that read and write one
// kind of record each, looked up by tag and object kind, and the process-wide list of
// setup functions (default initialisers) through which subsystems fill a new handler.

#ifndef QV_RECORDS_IO_HANDLER_H
#define QV_RECORDS_IO_HANDLER_H

#include <atomic>  // the lookup index remembers resolved function objects
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/base.h"
#include "foundation/base_data.h"  // QvReadFxnBase and QvWriteFxnBase
#include "foundation/byte_stream.h"
#include "foundation/iterator.h"
#include "records/record_framing.h"

namespace QvSystem {

class QvBinaryIOHandlerBase;

// Reads the body of one record into an object of kind T. Called with the stream at the
// first body byte; must consume the body.
template <class T>
class QvReadFxn : public QvReadFxnBase {
 public:
  virtual QvBReturn Read(QvPlatform::qvistream& in, T& object, uint64_t length,
                         QvBinaryIOHandlerBase& handler) = 0;
};

// Writes one whole record of an object of kind T (tag, length, body), or nothing when
// there is nothing to write.
template <class T>
class QvWriteFxn : public QvWriteFxnBase {
 public:
  virtual bool Write(QvPlatform::qvostream& out, const T& object,
                     QvBinaryIOHandlerBase& handler) = 0;
};

// The reader used when nothing else fits: skips the body.
class QvDefaultReadFxn : public QvReadFxnBase {
 public:
  const char* GetTag() const override { return ""; }
  QvTypeId GetTypeId() const override { return 0; }
  virtual QvBReturn Read(QvPlatform::qvistream& in, uint64_t length);
};

class QvDefaultReader : public QvDefaultReadFxn {
 public:
  QvDefaultReader* CreateCopy() const override { return new QvDefaultReader(*this); }
};

// The writer used when nothing else fits: writes nothing and succeeds.
class QvDefaultWriteFxn : public QvWriteFxnBase {
 public:
  const char* GetTag() const override { return ""; }
  QvTypeId GetTypeId() const override { return 0; }
  virtual bool Write(QvPlatform::qvostream& out, QvBinaryIOHandlerBase& handler);
};

class QvDefaultWriter : public QvDefaultWriteFxn {
 public:
  QvDefaultWriter* CreateCopy() const override { return new QvDefaultWriter(*this); }
};

// Writers of single generic-data entries, for entry kinds the generic-data block has no
// built-in code for.
using QvWriteOneFxn = QvWriteFxn<QvBaseData>;

class QvBinaryIOHandlerBase : public QvBase {
 public:
  // Registration stores a copy of fxn; the caller keeps its own. With asDefault the copy
  // replaces the default reader (writer) instead of joining the list. False, after an
  // error message, for a tag of 1,024 characters or more.
  virtual bool AddReader(const QvReadFxnBase& fxn, bool asDefault = false) = 0;
  virtual bool AddWriter(const QvWriteFxnBase& fxn, bool asDefault = false) = 0;
  virtual QvReadFxnBase* GetDefaultReader() const = 0;
  virtual QvWriteFxnBase* GetDefaultWriter() const = 0;
  // Replaces the first registered function object of fxn's type id whose tag is tag (fxn's
  // own tag when tag is empty) by a copy of fxn; false, changing nothing, when none matches.
  virtual bool ReplaceReader(const QvReadFxnBase& fxn, const char* tag = "") = 0;
  virtual bool ReplaceWriter(const QvWriteFxnBase& fxn, const char* tag = "") = 0;
  // True when one of the same type id and tag is registered.
  virtual bool HasReader(const QvReadFxnBase& fxn) const = 0;
  virtual bool HasWriter(const QvWriteFxnBase& fxn) const = 0;
  // New iterators over the lists in registration order, owned by the caller. They walk the
  // live lists: registration must not happen while one is in use.
  virtual QvIterBase<QvReadFxnBase>* GetReaders() const = 0;
  virtual QvIterBase<QvWriteFxnBase>* GetWriters() const = 0;
  virtual bool AddWriteOne(const QvWriteOneFxn& fxn) = 0;
  virtual QvIterBase<QvWriteOneFxn>* GetWriteOnes() const = 0;

  // The first registered reader of kind id with the tag (the first writer of kind id) that
  // resolve accepts, as resolve gives it (the object as the caller's own function type, or
  // null to pass it over); null when none does. resolve must depend only on id, so that a
  // handler may remember its answer. This walks the lists; handlers may keep an index.
  using ReaderResolver = void* (*)(QvReadFxnBase*);
  using WriterResolver = void* (*)(QvWriteFxnBase*);
  virtual void* FindReader(QvTypeId id, const char* tag, ReaderResolver resolve) const;
  virtual void* FindWriter(QvTypeId id, WriterResolver resolve) const;

  // Changes whenever an answer of FindReader or FindWriter may change, and differs between
  // handlers, so that a caller may remember an answer while it stays the same. 0 for handlers
  // that do not keep it: their answers are asked for every time.
  uint64_t GetLookupGeneration() const { return lookupGeneration_; }

 protected:
  uint64_t lookupGeneration_ = 0;
};

// Used by one thread at a time while registering; once set up it may be read from many
// threads (its lookup index is filled only at registration, its remembered answers are atomic).
// Every change of the index takes a new lookup generation.
class QvBinaryIOHandler : public QvBinaryIOHandlerBase {
 public:
  // Empty: the default initialisers are not run (QvRunDefaultInitializers does that).
  QvBinaryIOHandler();
  QvBinaryIOHandler(const QvBinaryIOHandler&) = delete;
  QvBinaryIOHandler& operator=(const QvBinaryIOHandler&) = delete;
  ~QvBinaryIOHandler() override;

  // Deletes every registered function object and restores fresh defaults.
  void Clear() override;
  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  // A handler holding copies of every function object, in order, without generic data.
  QvBinaryIOHandler* CreateCopy() const override;

  bool AddReader(const QvReadFxnBase& fxn, bool asDefault = false) override;
  bool AddWriter(const QvWriteFxnBase& fxn, bool asDefault = false) override;
  QvReadFxnBase* GetDefaultReader() const override { return defaultReader_; }
  QvWriteFxnBase* GetDefaultWriter() const override { return defaultWriter_; }
  bool ReplaceReader(const QvReadFxnBase& fxn, const char* tag = "") override;
  bool ReplaceWriter(const QvWriteFxnBase& fxn, const char* tag = "") override;
  bool HasReader(const QvReadFxnBase& fxn) const override;
  bool HasWriter(const QvWriteFxnBase& fxn) const override;
  QvIterBase<QvReadFxnBase>* GetReaders() const override;
  QvIterBase<QvWriteFxnBase>* GetWriters() const override;
  bool AddWriteOne(const QvWriteOneFxn& fxn) override;
  QvIterBase<QvWriteOneFxn>* GetWriteOnes() const override;
  // Through the index: one hash look-up per record instead of a walk over every reader.
  void* FindReader(QvTypeId id, const char* tag, ReaderResolver resolve) const override;
  void* FindWriter(QvTypeId id, WriterResolver resolve) const override;

 private:
  // The function objects sharing one kind (and tag, for readers), in registration order,
  // with the first one the caller's resolver accepted once it has been asked.
  template <class Fxn>
  struct Candidates {
    std::vector<Fxn*> fxns;
    mutable std::atomic<bool> resolved{false};
    mutable std::atomic<void*> found{nullptr};
  };
  struct ReaderKey {
    QvTypeId id;
    std::string_view tag;
  };
  struct ReaderKeyHash {
    using is_transparent = void;
    std::size_t operator()(const ReaderKey& key) const {
      return std::hash<std::string_view>()(key.tag) ^ (key.id * 0x9E3779B97F4A7C15ull);
    }
  };
  struct ReaderKeyEqual {
    using is_transparent = void;
    bool operator()(const ReaderKey& a, const ReaderKey& b) const {
      return a.id == b.id && a.tag == b.tag;
    }
  };
  // Keys view the tag text the entry owns.
  struct ReaderEntry {
    std::string tag;
    Candidates<QvReadFxnBase> candidates;
  };

  void DeleteAll();
  void IndexReader(QvReadFxnBase* fxn);
  void IndexWriter(QvWriteFxnBase* fxn);
  void RebuildIndex();

  std::vector<QvReadFxnBase*> readers_;
  std::vector<QvWriteFxnBase*> writers_;
  QvReadFxnBase* defaultReader_;
  QvWriteFxnBase* defaultWriter_;
  std::vector<QvWriteOneFxn*> writeOnes_;
  std::unordered_map<ReaderKey, std::unique_ptr<ReaderEntry>, ReaderKeyHash, ReaderKeyEqual>
      readerIndex_;
  std::unordered_map<QvTypeId, std::unique_ptr<Candidates<QvWriteFxnBase>>> writerIndex_;
};

// ---- Default initialisers ----

// A setup function that registers one subsystem's function objects; true on success.
using QvDefaultInitializer = bool (*)(QvBinaryIOHandlerBase& handler);

// Where a setup function stands in the list. The record-owning subsystems take fixed
// places, so the order does not depend on the order in which libraries are linked or
// initialised; other setup functions follow them in the order they were added.
namespace QvDefaultInitializerRank {
enum : unsigned {
  ClassicFingerprints = 1,
  Grids = 2,
  Molecules = 3,  // with the annotation records
  Layout = 4,
  Other = 100,
};
}

// Adds fn to the process-wide list, after every entry of the same or a lower rank.
void QvAddDefaultInitializer(QvDefaultInitializer fn,
                             unsigned rank = QvDefaultInitializerRank::Other);
unsigned QvNumDefaultInitializers();
// The list in the order QvRunDefaultInitializers calls it.
std::vector<QvDefaultInitializer> QvGetDefaultInitializers();
// Calls every setup function on the handler, then once more each one that failed; a
// second failure is reported as a warning. What was registered stays registered.
void QvRunDefaultInitializers(QvBinaryIOHandlerBase& handler);

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvBinaryIOHandlerBase)
QV_CLASS_TYPE_NAME(QvSystem::QvBinaryIOHandler)

#endif
