/*
 * Turns the named string pairs attached to a molecule or conformer into a run of tag, length and
 * value sub-records, and back. The writers build the run in memory first, because the record's
 * length goes ahead of it and an empty run must give no record. The record readers load the whole
 * body and pass it through one shared template to Store, which adds a pair or, for CIF, extends a
 * single text. Conformer records put a position before the run, so the conformers must be on the
 * molecule before their data records are read.
 */
#include "chem/binary/mol_data_records.h"

#include <cstring>
#include <memory>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "chem/model/tag_data.h"
#include "foundation/base_data.h"
#include "foundation/tag_registry.h"
#include "records/record_decode.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

// The tag is looked up on the first call and kept in a function-local static, which the language
// initialises once even when several threads call.
unsigned QvCIFBlockDataId() {
  static const unsigned id = QvSystem::QvGetTag("CIFBlockTagData");
  return id;
}

namespace {

using ConfIter = std::unique_ptr<QvSystem::QvIterBase<QvConfBase>>;
using DataIter = std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>>;

enum class Kind { SD, PDB, CIF };

unsigned DataId(Kind kind) {
  switch (kind) {
    case Kind::SD: return QvGetSDTagDataId();
    case Kind::PDB: return QvGetPDBTagDataId();
    // CIF leaves the switch and takes the return after it, so the function gives a value on every
    // path.
    case Kind::CIF: break;
  }
  return QvCIFBlockDataId();
}

// The sub-record run of the object's named string pairs of the kind.
std::string Run(const QvSystem::QvBase& object, Kind kind) {
  QvPlatform::qvosstream run;
  DataIter it(QvGetTagDataPairs(object, DataId(kind)));
  for (; it && it->IsValid(); it->Next()) {
    // The cast gives null for a pair whose value is not a std::string. Such pairs are skipped, and
    // so are those without a tag name, because the name is all the reader has to rebuild the tag
    // from.
    const auto* pair = dynamic_cast<const QvSystem::QvBaseDataT<std::string>*>(&**it);
    const char* name = QvSystem::QvGetTagName((*it)->GetTag());
    if (pair == nullptr || name == nullptr || name[0] == '\0') continue;
    // A pair whose tag cannot be written is dropped whole: a length and value with no tag before
    // them would be parsed as the next tag.
    if (!QvSystem::QvBWriteTag(run, name)) continue;
    QvSystem::QvBWriteDataLength(run, static_cast<uint64_t>(pair->GetValue().size()));
    run.write(pair->GetValue());
  }
  return run.GetString();
}

bool WriteBlock(QvPlatform::qvostream& out, const QvSystem::QvBase& object, Kind kind,
                const std::string& recordName) {
  if (!QvHasTagDataPairs(object, DataId(kind))) return true;
  const std::string run = Run(object, kind);
  // Pairs can exist and still give no bytes, when Run skipped each of them; no header is written
  // then.
  if (run.empty()) return true;
  if (!recordName.empty()) {
    QvSystem::QvBWriteTag(out, recordName.c_str());
    QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(run.size()));
  }
  out.write(run);
  return true;
}

// For CIF the name read from the sub-record is ignored and the value goes onto the end of the text
// already there: values "ab" and "cd" leave "abcd", in stream order. The other kinds turn the name
// back into a tag and add a pair.
void Store(QvSystem::QvBase& object, Kind kind, const char* tag, std::string value) {
  if (kind == Kind::CIF) {
    const unsigned id = QvCIFBlockDataId();
    QvSetTagDataValue(object, id, QvGetTagDataValue(object, id, id) + value, id);
  } else {
    QvAddTagDataPair(object, QvSystem::QvGetTag(tag), value, DataId(kind));
  }
}

// Source must offer get, peek, read and Remaining. The loop ends in success only when the source
// runs out exactly between two sub-records. Pairs stored before a failure stay on the object.
template <class Source>
QvBReturn ReadBlock(Source& in, QvSystem::QvBase& object, Kind kind) {
  char name[QvSystem::kQvBTagBufferSize];
  std::string value;
  while (in.peek() >= 0) {
    unsigned char code = 0;
    if (QvSystem::QvBDecode::Tag(in, name, code) != QvSystem::QvBDecode::TagRead::Ok ||
        name[0] == '\0')
      return QvBReturn::ReadTagFailed;
    uint64_t length = 0;
    if (!QvSystem::QvBDecode::Length(in, QvSystem::kQvBMaxRecordLength, length))
      return QvBReturn::IncorrectSize;
    // The buffer is reused between sub-records, so it is emptied first; otherwise a zero length
    // after "abc" would store "abc" again.
    value.resize(0);
    if (length != 0) {
      // Grows only with the bytes that really arrive.
      if (in.Remaining() < length) return QvBReturn::IncorrectSize;
      value.resize(length);
      in.read(value.data(), length);
    }
    Store(object, kind, name, value);
  }
  return QvBReturn::Success;
}

// A qvistream as a bounded byte source for the block reader.
class StreamSource {
 public:
  explicit StreamSource(QvPlatform::qvistream& in) : in_(in) {}
  int get() { return in_.get(); }
  int peek() { return in_.peek(); }
  uint64_t read(void* dst, uint64_t n) { return in_.read(dst, n); }
  // The bytes from the current position to the end: size 100 at position 40 gives 60. ReadBlock
  // compares a claimed length with this before it allocates.
  uint64_t Remaining() { return in_.size() - static_cast<uint64_t>(in_.tell()); }

 private:
  QvPlatform::qvistream& in_;
};

QvBReturn ReadMolRecord(QvPlatform::qvistream& in, QvSystem::QvBase& object, uint64_t length,
                        Kind kind) {
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  // ReadBlock runs until its source ends, so it gets a cursor over this body alone and cannot run
  // on into the next record.
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  return ReadBlock(cursor, object, kind);
}

QvBReturn ReadConfRecord(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length,
                         Kind kind) {
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  uint64_t index = 0;
  // The cap keeps the index within 32 bits, so the cast to unsigned below loses nothing.
  if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, index)) return QvBReturn::IncorrectSize;
  QvConfBase* conf = mol.GetConf(QvHasIdx<QvConfBase>(static_cast<unsigned>(index)));
  if (conf == nullptr) return QvBReturn::NoParentClass;
  return ReadBlock(cursor, *conf, kind);
}

bool WriteConfRecords(QvPlatform::qvostream& out, const QvMCMolBase& mol, Kind kind,
                      const char* tag) {
  // Counts every conformer, also those that write nothing: if only the third of three has data,
  // its record carries 2. The reader looks this up as a conformer index, so iteration order and
  // indices have to agree.
  uint32_t position = 0;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next(), ++position) {
    if (!QvHasTagDataPairs(**it, DataId(kind))) continue;
    const std::string run = Run(**it, kind);
    if (run.empty()) continue;
    QvSystem::QvBWriteTag(out, tag);
    // The length covers the encoded position as well as the run: a run of 40 bytes behind a
    // position that takes n bytes is declared as 40 + n.
    QvSystem::QvBWriteDataLength(out,
                                 static_cast<uint64_t>(run.size()) +
                                     QvSystem::QvBDataLengthSize(position));
    QvSystem::QvBWriteDataLength(out, position);
    out.write(run);
  }
  return true;
}

}  // namespace

bool QvBWriteSDData(QvPlatform::qvostream& out, const QvSystem::QvBase& object,
                    const std::string& recordName) {
  return WriteBlock(out, object, Kind::SD, recordName);
}
bool QvBWritePDBData(QvPlatform::qvostream& out, const QvSystem::QvBase& object,
                     const std::string& recordName) {
  return WriteBlock(out, object, Kind::PDB, recordName);
}
bool QvBWriteCIFBlockData(QvPlatform::qvostream& out, const QvSystem::QvBase& object,
                          const std::string& recordName) {
  return WriteBlock(out, object, Kind::CIF, recordName);
}

QvBReturn QvBReadSDData(QvPlatform::qvistream& in, QvSystem::QvBase& object) {
  // No length is given here, so all that is left in the stream is taken as sub-records.
  StreamSource source(in);
  return ReadBlock(source, object, Kind::SD);
}
QvBReturn QvBReadPDBData(QvPlatform::qvistream& in, QvSystem::QvBase& object) {
  StreamSource source(in);
  return ReadBlock(source, object, Kind::PDB);
}
QvBReturn QvBReadCIFBlockData(QvPlatform::qvistream& in, QvSystem::QvBase& object) {
  StreamSource source(in);
  return ReadBlock(source, object, Kind::CIF);
}

// Defines Write and Read for a class pair declared in the header. The record name comes from each
// class's kTag, not from the prefix. The handler stays unnamed because these bodies hold no typed
// records.
#define QV_MOL_DATA_FXNS(PREFIX, KIND)                                                    \
  bool PREFIX##WriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,         \
                               QvSystem::QvBinaryIOHandlerBase&) {                       \
    return WriteBlock(out, mol, KIND, kTag);                                             \
  }                                                                                      \
  QvBReturn PREFIX##ReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,             \
                                  uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {   \
    return ReadMolRecord(in, mol, length, KIND);                                         \
  }
// The same for conformer data, where kTag names one record per conformer instead of one for the
// molecule.
#define QV_CONF_DATA_FXNS(PREFIX, KIND)                                                   \
  bool PREFIX##WriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,       \
                               QvSystem::QvBinaryIOHandlerBase&) {                       \
    return WriteConfRecords(out, mol, KIND, kTag);                                       \
  }                                                                                      \
  QvBReturn PREFIX##ReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,           \
                                  uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {   \
    return ReadConfRecord(in, mol, length, KIND);                                        \
  }

QV_MOL_DATA_FXNS(QvMolSDData, Kind::SD)
QV_MOL_DATA_FXNS(QvMolPDBData, Kind::PDB)
QV_MOL_DATA_FXNS(QvMolCIFBlock, Kind::CIF)
QV_CONF_DATA_FXNS(QvMCMolConfSDData, Kind::SD)
QV_CONF_DATA_FXNS(QvMCMolConfPDBData, Kind::PDB)
QV_CONF_DATA_FXNS(QvMCMolConfCIFBlock, Kind::CIF)

#undef QV_MOL_DATA_FXNS
#undef QV_CONF_DATA_FXNS

}  // namespace QvChem
