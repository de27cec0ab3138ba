// Random access by index to the molecule records of one file. The database keeps the byte
// offset where each record starts; reading record i takes its bytes with one positional read
// and lets the format's reader parse them through the calling thread's own molecule stream,
// so many threads can read one database at once. Open, Clear, copying and destruction take no
// lock: the caller keeps them apart from reads in flight.
//
// Open indexes an SD file (a record ends with its "$$$$" line) or a SMILES file (one record
// per non-blank line); a gzipped file is unpacked into a temporary file first, which the
// database deletes again on Clear.

#ifndef QV_CHEM_FORMATS_MOL_DATABASE_H
#define QV_CHEM_FORMATS_MOL_DATABASE_H

#include <atomic>
#include <cstdint>
#include <memory>  // the input file is shared with copies
#include <string>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "foundation/base.h"
#include "foundation/bit_vector.h"
#include "foundation/file_stream.h"
#include "foundation/thread_local.h"

namespace QvChem {

// A file input stream that also reads at absolute offsets, from any number of threads at once.
class QvMolDatabaseFile : public QvPlatform::qvifstream {
 public:
  bool open(const char* name) override {
    ForgetSize();
    return qvifstream::open(name);
  }
  // The count read (short at the end of the file) or -1.
  int64_t ReadAt(void* dst, int32_t n, uint64_t fileOffset);
  // The file's size now (it may have changed since it was indexed), or -1.
  int64_t CurrentSize() const;
  // A size the file has had, at least end when the file is now that large, or -1: a record
  // inside the size last seen costs no call to ask again. A short read asks again next time.
  int64_t SizeCovering(uint64_t end);
  void ForgetSize() { knownSize_.store(-1, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> knownSize_{-1};
};

class QvMolDatabase;

// The state of a database. Offset i is where record i starts; bit 63 is free for the index
// step and ignored by reading. Record i ends where record i+1 starts, the last at endOfData.
struct QvMolDatabaseImpl {
  static constexpr uint64_t kOffsetMask = ~(uint64_t{1} << 63);

  QvMolDatabase* owner = nullptr;
  // Unique in the process, never reused: names this state in a thread's last-stream cache.
  uint64_t id = 0;
  // Shared with copies, so a copy stays readable after its source is cleared or destroyed.
  std::shared_ptr<QvMolDatabaseFile> input;
  bool ownsInput = false;
  uint64_t endOfData = 0;
  QvPlatform::QvThreadLocal<qvmolistream> threadStreams;
  unsigned format = 0;
  unsigned flavour = 0;
  std::vector<std::string> csvTitles;
  // Set only for a file this database made itself (an unpacked gzip input); Clear deletes it.
  std::string temporaryFile;
  // Bit i set: record i is skipped (reads of it fail without a message).
  QvSystem::QvBitVector skip;
  std::vector<uint64_t> offsets;
};

class QvMolDatabase : public QvSystem::QvBase {
 public:
  // No records; format QVB at its default flavour.
  QvMolDatabase();
  QvMolDatabase(const QvMolDatabase&) = delete;
  QvMolDatabase& operator=(const QvMolDatabase&) = delete;
  ~QvMolDatabase() override;

  // Deletes the generic data and empties the database: no records, format and flavour 0, the
  // owned input closed, the temporary file deleted.
  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  // True only for the database's own id.
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // Reads the same records as this one, through its own per-thread streams; owned by the caller.
  QvMolDatabase* CreateCopy() const override;

  // Reads record index into mol and stores the index on it (tag 68), also when the format's
  // reader fails. False, with a warning, for an index out of range, a corrupt or short record.
  bool GetMolecule(QvMolBase& mol, uint32_t index);
  // The calling thread's molecule stream for this database, made on its first use.
  qvmolistream& GetThreadStream();

  // Indexes the named file (see above), replacing what the database held. False, with a
  // warning, when the file cannot be read or its format is neither SD nor SMILES.
  bool Open(const std::string& name);
  uint32_t NumMolecules() const { return static_cast<uint32_t>(impl_->offsets.size()); }
  unsigned GetFormat() const { return impl_->format; }
  unsigned GetFlavor() const { return impl_->flavour; }

  // The state, for index steps of other record layouts.
  QvMolDatabaseImpl& GetState() { return *impl_; }
  const QvMolDatabaseImpl& GetState() const { return *impl_; }

 private:
  bool ReadRecord(QvMolBase& mol, uint32_t index);
  void CloseState();

  std::unique_ptr<QvMolDatabaseImpl> impl_;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvMolDatabase)

#endif
