// The top-level molecule records: "QvMolBase" (a graph molecule), "QvMCMolBase" with its gzip
// and zstd forms "zQvMCMolBase" and "zstdQvMCMolBase" (a multi-conformer molecule whose body
// starts with its embedded "QvMolBase" record) and "QvQMolBase" (a query molecule). Each body
// is a run of complete sub-records; the writers here assemble the bodies from their members
// and the readers take them apart again.

#ifndef QV_CHEM_BINARY_MOL_RECORDS_H
#define QV_CHEM_BINARY_MOL_RECORDS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "records/generic_record_fxns.h"
#include "records/io_handler.h"
#include "records/record_reader.h"

namespace QvSystem {

// Writes the object as kind U with the handler's first writer of that kind.
template <class T, class U>
class QvTransmogWriteFxn : public QvWriteFxn<T> {
 public:
  const char* GetTag() const override { return ""; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvTransmogWriteFxn* CreateCopy() const override { return new QvTransmogWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const T& object, QvBinaryIOHandlerBase& handler) override {
    return QvBWriteTypedRecord<U>(out, static_cast<const U&>(object), handler);
  }
};

// Writes the record of the first candidate that writes anything, unchanged; a candidate that
// fails ends the write with false. Copies share the candidates.
template <class T>
class QvFirstRecordWriteFxn : public QvWriteFxn<T> {
 public:
  const char* GetTag() const override { return "This tag should never end up in a file"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvFirstRecordWriteFxn* CreateCopy() const override { return new QvFirstRecordWriteFxn(*this); }

  // Appends a copy of the candidate.
  void AddCandidate(const QvWriteFxn<T>& candidate) {
    std::unique_ptr<QvWriteFxnBase> copy(candidate.CreateCopy());
    if (auto* typed = dynamic_cast<QvWriteFxn<T>*>(copy.get())) {
      copy.release();
      candidates_.emplace_back(typed);
    }
  }
  size_t NumCandidates() const { return candidates_.size(); }

  bool Write(QvPlatform::qvostream& out, const T& object, QvBinaryIOHandlerBase& handler) override {
    if (candidates_.empty()) return true;
    QvBBodyTarget target(out);
    for (const auto& candidate : candidates_) {
      if (!candidate->Write(target.Get(), object, handler)) {
        target.Undo();
        return false;
      }
      if (target.Wrote()) break;
    }
    return target.Finish();
  }

 private:
  std::vector<std::shared_ptr<QvWriteFxn<T>>> candidates_;
};

}  // namespace QvSystem

namespace QvChem {

// "QvMolBase" into a graph molecule: dimension 3 unless a sub-record says otherwise, then the
// sub-records of the body.
class QvMolBaseReadFxn : public QvSystem::QvReadFxn<QvMolBase> {
 public:
  const char* GetTag() const override { return "QvMolBase"; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<QvMolBase>(); }
  QvMolBaseReadFxn* CreateCopy() const override { return new QvMolBaseReadFxn(*this); }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// The "QvMolBase" record embedded in a multi-conformer body, read by the graph-molecule
// readers. A molecule left without conformers gets one empty conformer and the result 7.
class QvMCMolBaseGroupReadFxn : public QvSystem::QvReadFxn<QvMCMolBase> {
 public:
  const char* GetTag() const override { return "QvMolBase"; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<QvMCMolBase>(); }
  QvMCMolBaseGroupReadFxn* CreateCopy() const override {
    return new QvMCMolBaseGroupReadFxn(*this);
  }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// A multi-conformer record under its name: "QvMCMolBase" plain, "zQvMCMolBase" gzip,
// "zstdQvMCMolBase" zstd. A compressed body that does not decompress, decompresses to nothing
// or would grow beyond kQvMaxMolRecordExpansion times its size (and 4 GiB) gives 7.
class QvMCMolBaseReadFxn : public QvSystem::QvReadFxn<QvMCMolBase> {
 public:
  explicit QvMCMolBaseReadFxn(const char* tag) : tag_(tag) {}
  const char* GetTag() const override { return tag_; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<QvMCMolBase>(); }
  QvMCMolBaseReadFxn* CreateCopy() const override { return new QvMCMolBaseReadFxn(*this); }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase& handler) override;

 private:
  const char* tag_;
};

// Compressed molecule bodies may expand to at most this many times their size (or 64 MiB,
// whichever is more), so a small record cannot claim gigabytes.
constexpr uint64_t kQvMaxMolRecordExpansion = 1024;
constexpr uint64_t kQvMinMolRecordExpansionCap = 64ull << 20;

// What the records read from packedBytes of compressed input may build (atoms, bonds,
// conformers: see QvSystem::QvBBuildAllowance): 4 bytes per byte they may unpack to, so at
// most 256 MiB from a record of up to 64 KiB.
uint64_t QvMolBuildAllowance(uint64_t packedBytes);

// Collecting writers of the three molecule kinds with the members built so far: the graph
// molecule ("QvMolBase"), the multi-conformer molecule (gzip or zstd body when asked) and
// the query molecule ("QvQMolBase"). The caller owns the result.
QvSystem::QvCollectWriteFxn<QvMolBase>* QvCreateMolCollectWriter(bool atomIntTypes = false,
                                                                 bool bondIntTypes = false);
QvSystem::QvCollectWriteFxn<QvMCMolBase>* QvCreateMCMolCollectWriter(bool gzip, bool zstd,
                                                                     bool compressFloatTorsions);
QvSystem::QvCollectWriteFxn<QvQMolBase>* QvCreateQMolCollectWriter();

}  // namespace QvChem

#endif
