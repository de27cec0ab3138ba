/*
 * Turns a molecule's groups, the generic data of those groups, and its reaction roles and map
 * indices into record bodies and back. A writer builds the whole body in a string first, because
 * the frame puts the body's size before its bytes; a reader loads the body into a buffer and
 * parses it through a bounds-checked cursor. Atoms and bonds must already be on the object when a
 * body is read, since they are named by position, and groups must be there before their data,
 * which names them by ordinal. The conformer records reuse the same bodies and block readers
 * behind a leading conformer position.
 */
#include "chem/binary/mol_group_records.h"

#include <cstring>
#include <memory>
#include <string>

#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "chem/model/group.h"
#include "foundation/error_handler.h"
#include "records/generic_data_block.h"
#include "records/generic_record_fxns.h"
#include "records/record_decode.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

// The Get... iterator calls return a raw pointer that the caller has to delete, so each one is
// wrapped in this at once.
template <class T>
using Owned = std::unique_ptr<QvSystem::QvIterBase<T>>;

void PutLength(std::string& out, uint64_t value) {
  // The encoder returns how many bytes of the buffer it filled, and only those are appended, so
  // small values take less room.
  unsigned char code[10];
  out.append(reinterpret_cast<const char*>(code), QvSystem::QvBEncodeDataLength(value, code));
}

void PutInt(std::string& out, uint32_t value) {
  // Copies the integer in this machine's own byte order. A body that uses it therefore also
  // carries the byte-order flag, from which the reader decides whether to swap.
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The record frame around a body, or the body alone without a name.
void Frame(QvPlatform::qvostream& out, const char* recordName, const std::string& body) {
  if (recordName != nullptr && recordName[0] != '\0') {
    QvSystem::QvBWriteTag(out, recordName);
    QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(body.size()));
  }
  out.write(body);
}

// Both the group writer and the group-data writer filter through this test, which keeps their
// numbering in step. With groups A, an empty one and B, the group record stores A and B, and data
// for B is filed under ordinal 1, not 2.
bool IsWritten(const QvGroupBase& group) {
  return !group.IsEmpty() && !group.IsDeleted() &&
         QvGetGroupTypeName(group.GetGroupType())[0] != '\0';
}

// The groups the writers store, in the molecule's group order.
std::vector<QvGroupBase*> WrittenGroups(const QvMolBase& object) {
  std::vector<QvGroupBase*> groups;
  if (object.NumGroups() == 0) return groups;
  for (Owned<QvGroupBase> it(object.GetGroups()); it && it->IsValid(); it->Next())
    if (IsWritten(**it)) groups.push_back(it->Target());
  return groups;
}

// Layout: group count, byte-order flag, then for each group the name length, the name, the atom
// count and positions, and the bond count and positions. A group with atoms at positions 0 and 2
// and no bonds ends in 2, 0, 2, 0, where the counts are length codes and the positions 32-bit
// integers. No written group gives an empty string, which callers take as nothing to write.
std::string GroupsBody(const QvMolBase& object, const std::vector<uint32_t>& atomPos,
                       const std::vector<uint32_t>& bondPos) {
  const std::vector<QvGroupBase*> groups = WrittenGroups(object);
  std::string body;
  if (groups.empty()) return body;
  PutLength(body, groups.size());
  body.push_back(static_cast<char>(QvSystem::QvBHostByteOrderFlag()));
  std::vector<uint32_t> members;
  for (const QvGroupBase* group : groups) {
    const char* name = QvGetGroupTypeName(group->GetGroupType());
    PutLength(body, std::strlen(name));
    body.append(name);
    members.clear();
    // Members are collected before their count is written, because an index beyond the table is
    // left out and the count must match what follows.
    for (Owned<QvAtomBase> it(group->GetAtoms()); it && it->IsValid(); it->Next())
      if ((*it)->GetIdx() < atomPos.size()) members.push_back(atomPos[(*it)->GetIdx()]);
    PutLength(body, members.size());
    for (uint32_t position : members) PutInt(body, position);
    members.clear();
    for (Owned<QvBondBase> it(group->GetBonds()); it && it->IsValid(); it->Next())
      if ((*it)->GetIdx() < bondPos.size()) members.push_back(bondPos[(*it)->GetIdx()]);
    PutLength(body, members.size());
    for (uint32_t position : members) PutInt(body, position);
  }
  return body;
}

// Layout: entry count, then for each entry the group's ordinal, the byte size and the generic
// data. There is no byte-order flag at this level, since it stores only length codes and the bytes
// the generic-data writer produced.
std::string GroupDataBody(const QvMolBase& object, QvSystem::QvBinaryIOHandlerBase& handler) {
  const std::vector<QvGroupBase*> groups = WrittenGroups(object);
  // Entries gather in their own string because the count goes in front of them and is known only
  // after the loop.
  std::string entries;
  uint64_t count = 0;
  for (size_t ordinal = 0; ordinal < groups.size(); ++ordinal) {
    QvPlatform::qvosstream data;
    QvSystem::QvBWriteGenericData(data, *groups[ordinal], "", handler);
    const std::string& bytes = data.GetString();
    // A group without data gets no entry but still uses up its ordinal. If only the third of three
    // written groups has data, the body holds count 1 and one entry with ordinal 2.
    if (bytes.empty()) continue;
    PutLength(entries, ordinal);
    PutLength(entries, bytes.size());
    entries += bytes;
    ++count;
  }
  if (count == 0) return std::string();
  std::string body;
  PutLength(body, count);
  return body + entries;
}

// Stores one role and one map index per atom, in atom order, as two separate arrays. An array that
// is zero throughout is replaced by length 0. For five atoms with some role set and no map index,
// the stored lengths are 20 and 0.
std::string RxnBody(const QvMolBase& object) {
  std::string roles, maps;
  bool anyRole = false, anyMap = false;
  for (Owned<QvAtomBase> it(object.GetAtoms()); it && it->IsValid(); it->Next()) {
    const uint32_t role = (*it)->GetRxnRole(), map = (*it)->GetMapIdx();
    anyRole = anyRole || role != 0;
    anyMap = anyMap || map != 0;
    PutInt(roles, role);
    PutInt(maps, map);
  }
  std::string body;
  // The leading 1 is what the reader takes as the version; it rejects 0.
  PutLength(body, 1);
  body.push_back(static_cast<char>(QvSystem::QvBHostByteOrderFlag()));
  // These lengths count bytes, not atoms, and the reader checks them against four times its atom
  // count.
  PutLength(body, anyRole ? roles.size() : 0);
  if (anyRole) body += roles;
  PutLength(body, anyMap ? maps.size() : 0);
  if (anyMap) body += maps;
  return body;
}

// ---- reading

class BodyReader {
 public:
  // Parses one body from front to back. Reading calls consume what they return, so they have to be
  // made in the order in which the writer stored the fields.
  BodyReader(const unsigned char* data, uint64_t size)
      : cursor_(data, static_cast<size_t>(size)) {}

  bool Length(uint64_t maximum, uint64_t& value) {
    return QvSystem::QvBDecode::Length(cursor_, maximum, value);
  }
  // The byte-order flag; a missing byte counts as 255.
  void OrderFlag() {
    // Has to run before the first Ints call, which applies the swap; until then integers are taken
    // as they stand.
    const int flag = cursor_.get();
    swap_ = QvSystem::QvBByteOrderDiffers(static_cast<unsigned char>(flag < 0 ? 255 : flag));
  }
  // count 32-bit integers, bounded by what the body holds.
  bool Ints(uint64_t count, std::vector<uint32_t>& values) {
    // Dividing the remaining bytes, rather than multiplying the count, cannot overflow, and it
    // rejects a corrupt count before any memory is reserved for it. With 10 bytes left, 2 integers
    // pass and 3 fail.
    if (count > cursor_.Remaining() / 4) return false;
    values.resize(static_cast<size_t>(count));
    // The resize has already emptied the vector, so a caller that reuses it does not see the
    // previous group's positions.
    if (count == 0) return true;
    cursor_.read(values.data(), count * 4);
    if (swap_) QvSystem::QvBSwapElements(values.data(), count * 4, 4);
    return true;
  }
  bool Text(uint64_t length, std::string& text) {
    // Tested before the assignment, which would otherwise copy from beyond the end of the body.
    if (length > cursor_.Remaining()) return false;
    text.assign(reinterpret_cast<const char*>(cursor_.Position()), static_cast<size_t>(length));
    cursor_.skip(length);
    return true;
  }
  const unsigned char* Position() const { return cursor_.Position(); }
  bool Skip(uint64_t n) { return cursor_.skip(n); }
  bool AtEnd() const { return cursor_.AtEnd(); }

 private:
  QvSystem::QvBByteCursor cursor_;
  bool swap_ = false;
};

// Takes over the iterator and lists what it visits, so that a stored position becomes a plain
// vector index. This relies on the iteration order being the one in which QvBFillPositionTables
// numbered the atoms and bonds.
template <class T, class Iter>
std::vector<T*> Members(Iter* iter) {
  std::vector<T*> members;
  for (Owned<T> it(iter); it && it->IsValid(); it->Next()) members.push_back(it->Target());
  return members;
}

using BlockReader = QvBReturn (*)(const unsigned char*, uint64_t, QvMolBase&);

QvBReturn ReadMolRecord(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                        BlockReader read) {
  // A record of length zero is valid and leaves the molecule as it was.
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  // A stream that ends before the announced length is an error, and the block reader is not
  // called.
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  return read(body.data(), body.size(), mol);
}

// The announced length covers the conformer position as well as the body, so the position is
// decoded from the loaded bytes and the block reader gets only what remains.
QvBReturn ReadConfRecord(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length,
                         BlockReader read) {
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  uint64_t index = 0;
  if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, index)) return QvBReturn::IncorrectSize;
  // The stored value is the writer's running count of conformers, but here it is looked up as a
  // conformer index. The two agree when the conformers already on the molecule are numbered from 0
  // without gaps.
  QvConfBase* conf = mol.GetConf(QvHasIdx<QvConfBase>(static_cast<unsigned>(index)));
  if (conf == nullptr) return QvBReturn::NoParentClass;
  return read(cursor.Position(), cursor.Remaining(), *conf);
}

// One record per live conformer whose body is not empty, framed with its position.
template <class Body>
bool WriteConfRecords(QvPlatform::qvostream& out, const QvMCMolBase& mol, const char* tag,
                      Body body) {
  // The position advances for conformers without data too, as the loop step also runs after
  // continue. If only the third conformer has data, its record starts with position 2.
  uint32_t position = 0;
  for (Owned<QvConfBase> it(mol.GetConfs()); it && it->IsValid(); it->Next(), ++position) {
    std::string bytes;
    // Stops at the first failure; records of earlier conformers have already gone to the stream by
    // then.
    if (!body(**it, bytes)) return false;
    if (bytes.empty()) continue;
    QvSystem::QvBWriteTag(out, tag);
    // The record length includes the encoded position itself. A body of 40 bytes behind a position
    // that encodes in one byte is announced as 41.
    QvSystem::QvBWriteDataLength(
        out, static_cast<uint64_t>(bytes.size()) + QvSystem::QvBDataLengthSize(position));
    QvSystem::QvBWriteDataLength(out, position);
    out.write(bytes);
  }
  return true;
}

}  // namespace

void QvBFillPositionTables(const QvMolBase& object, unsigned maxAtomIdx, unsigned maxBondIdx,
                           std::vector<uint32_t>& atomPos, std::vector<uint32_t>& bondPos) {
  // Starts from zeroed tables, whatever the vectors held before. With live atoms at indices 0, 2
  // and 5, atomPos[2] becomes 1 and atomPos[5] becomes 2; the slots between keep 0, which is also
  // a real position, so they must not be looked up.
  atomPos.assign(maxAtomIdx, 0);
  bondPos.assign(maxBondIdx, 0);
  uint32_t position = 0;
  // The position moves on even for an atom whose index does not fit the table, so the numbering
  // still follows the full atom order.
  for (Owned<QvAtomBase> it(object.GetAtoms()); it && it->IsValid(); it->Next(), ++position)
    if ((*it)->GetIdx() < maxAtomIdx) atomPos[(*it)->GetIdx()] = position;
  position = 0;
  for (Owned<QvBondBase> it(object.GetBonds()); it && it->IsValid(); it->Next(), ++position)
    if ((*it)->GetIdx() < maxBondIdx) bondPos[(*it)->GetIdx()] = position;
}

bool QvBWriteGroups(QvPlatform::qvostream& out, const QvMolBase& object,
                    const std::vector<uint32_t>& atomPos, const std::vector<uint32_t>& bondPos,
                    const char* recordName) {
  if (object.NumAtoms() == 0) return true;
  const std::string body = GroupsBody(object, atomPos, bondPos);
  if (!body.empty()) Frame(out, recordName, body);
  return true;
}

bool QvBWriteGroupData(QvPlatform::qvostream& out, const QvMolBase& object,
                       const char* recordName, QvSystem::QvBinaryIOHandlerBase& handler) {
  if (object.NumAtoms() == 0) return true;
  const std::string body = GroupDataBody(object, handler);
  if (!body.empty()) Frame(out, recordName, body);
  return true;
}

bool QvBWriteRxnComponent(QvPlatform::qvostream& out, const QvMolBase& object,
                          const char* recordName) {
  // A reaction gets a record even if all roles and map indices are zero, because the presence of
  // the record is what makes the reader mark the object as a reaction.
  if (!object.IsRxn()) return true;
  Frame(out, recordName, RxnBody(object));
  return true;
}

// Creates each group as soon as it has been parsed, so a failure part-way leaves the earlier
// groups on the object. Callers should treat the object as incomplete on any result other than
// Success.
QvBReturn QvBReadGroups(const unsigned char* data, uint64_t size, QvMolBase& object) {
  BodyReader in(data, size);
  uint64_t count = 0;
  if (!in.Length(0xFFFFFFFFull, count)) return QvBReturn::IncorrectSize;
  in.OrderFlag();
  if (count == 0) return QvBReturn::Success;
  const std::vector<QvAtomBase*> atoms = Members<QvAtomBase>(object.GetAtoms());
  const std::vector<QvBondBase*> bonds = Members<QvBondBase>(object.GetBonds());
  std::string name;
  std::vector<uint32_t> positions;
  std::vector<QvAtomBase*> groupAtoms;
  std::vector<QvBondBase*> groupBonds;
  for (uint64_t g = 0; g < count; ++g) {
    uint64_t length = 0;
    // A count larger than the data supports fails here at the first missing group.
    if (in.AtEnd() || !in.Length(0xFFFFFFFFull, length) || !in.Text(length, name))
      return QvBReturn::IncorrectSize;
    // Type 0 means the name is not a known group type, and the whole record is refused rather than
    // that one group skipped.
    const unsigned type = QvGetGroupTypeFromName(name);
    if (type == 0) return QvBReturn::IncorrectSize;

    uint64_t n = 0;
    // The count is held to the object's atom index range here and to the bytes left in the body by
    // Ints.
    if (!in.Length(0xFFFFFFFFull, n) || n > object.GetMaxAtomIdx() || !in.Ints(n, positions))
      return QvBReturn::IncorrectSize;
    groupAtoms.clear();
    for (uint32_t position : positions) {
      // The list holds the atoms visited by the iterator, which may be fewer than the index
      // maximum tested above. With 5 atoms listed, positions 0 to 4 are valid.
      if (position >= atoms.size()) return QvBReturn::IncorrectSize;
      groupAtoms.push_back(atoms[position]);
    }
    if (!in.Length(0xFFFFFFFFull, n) || n > object.GetMaxBondIdx() || !in.Ints(n, positions))
      return QvBReturn::IncorrectSize;
    groupBonds.clear();
    for (uint32_t position : positions) {
      if (position >= bonds.size()) return QvBReturn::IncorrectSize;
      groupBonds.push_back(bonds[position]);
    }
    // A stored group with neither atoms nor bonds creates nothing and is not an error.
    if (groupAtoms.empty() && groupBonds.empty()) continue;
    if (object.NewGroup(type, groupAtoms, groupBonds) == nullptr) return QvBReturn::IncorrectSize;
  }
  return QvBReturn::Success;
}

// Attaches stored data to groups that are already on the object, so the group record has to be
// read first. Entries read before a failure stay attached.
QvBReturn QvBReadGroupData(const unsigned char* data, uint64_t size, QvMolBase& object) {
  BodyReader in(data, size);
  uint64_t count = 0;
  if (!in.Length(0xFFFFFFFFull, count)) return QvBReturn::IncorrectSize;
  if (count == 0) return QvBReturn::Success;
  // Ordinals index every group the object has now, while the writer counted only the groups it
  // wrote. The match relies on these groups having come from the corresponding group record.
  const std::vector<QvGroupBase*> groups = Members<QvGroupBase>(object.GetGroups());
  for (uint64_t e = 0; e < count; ++e) {
    uint64_t ordinal = 0, length = 0;
    if (in.AtEnd() || !in.Length(0xFFFFFFFFull, ordinal)) return QvBReturn::IncorrectSize;
    if (ordinal >= groups.size()) return QvBReturn::IncorrectSize;
    QvGroupBase& group = *groups[static_cast<size_t>(ordinal)];
    if (QvGetGroupTypeName(group.GetGroupType())[0] == '\0') return QvBReturn::NoParentClass;
    if (!in.Length(QvSystem::kQvBMaxRecordLength, length)) return QvBReturn::IncorrectSize;
    // The start of the entry is noted before Skip, which both checks that the entry fits in the
    // body and moves on to the next one.
    const unsigned char* bytes = in.Position();
    if (!in.Skip(length)) return QvBReturn::IncorrectSize;
    QvPlatform::qvisstream entry;
    entry.openstring(bytes, static_cast<size_t>(length), false);
    // The entry is read through its own stream, so however many bytes this call consumes, the next
    // entry still starts where the stored size says.
    const QvBReturn read = QvSystem::QvBReadGenericData(entry, group, length);
    if (read != QvBReturn::Success) return read;
  }
  return QvBReturn::Success;
}

QvBReturn QvBReadRxnComponent(const unsigned char* data, uint64_t size, QvMolBase& object) {
  BodyReader in(data, size);
  uint64_t version = 0;
  if (!in.Length(0xFFFFFFFFull, version) || version == 0) return QvBReturn::IncorrectSize;
  in.OrderFlag();
  // Set before the arrays are read, so a record with two empty arrays still marks a reaction. The
  // mark also stays if an array then turns out to be wrong.
  object.SetRxn(true);
  const std::vector<QvAtomBase*> atoms = Members<QvAtomBase>(object.GetAtoms());
  std::vector<uint32_t> values;
  // Two passes in the order of writing: roles first, then map indices.
  for (const bool roles : {true, false}) {
    uint64_t length = 0;
    if (!in.Length(QvSystem::kQvBMaxRecordLength, length)) return QvBReturn::IncorrectSize;
    // Length 0 stands for an array that was zero throughout; the atoms keep the values they
    // already have.
    if (length == 0) continue;
    // Each array must hold exactly one 32-bit value per atom. For 3 atoms, 12 is the only accepted
    // length besides 0.
    if (length != 4 * static_cast<uint64_t>(atoms.size())) {
      QvSystem::QvErrorHandler::Warning(roles ? "size of atom role array appears to be corrupt"
                                              : "size of atom aamap array appears to be corrupt");
      return QvBReturn::IncorrectSize;
    }
    if (!in.Ints(atoms.size(), values)) return QvBReturn::IncorrectSize;
    for (size_t i = 0; i < atoms.size(); ++i) {
      if (roles)
        atoms[i]->SetRxnRole(values[i]);
      else
        atoms[i]->SetMapIdx(values[i]);
    }
  }
  return QvBReturn::Success;
}

// ---- graph-molecule records

bool QvMolQvGroupBaseWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                     QvSystem::QvBinaryIOHandlerBase&) {
  // A multi-conformer molecule is passed over here with success; its groups are written per
  // conformer by QvMCMolQvGroupBaseWriteFxn.
  if (mol.IsTypeId(QvSystem::QvGetTypeId<QvMCMolBase>()) || mol.NumAtoms() == 0 ||
      mol.NumGroups() == 0)
    return true;
  std::vector<uint32_t> atomPos, bondPos;
  QvBFillPositionTables(mol, mol.GetMaxAtomIdx(), mol.GetMaxBondIdx(), atomPos, bondPos);
  return QvBWriteGroups(out, mol, atomPos, bondPos, kTag);
}

bool QvMolQvGroupPODWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                    QvSystem::QvBinaryIOHandlerBase& handler) {
  if (mol.IsTypeId(QvSystem::QvGetTypeId<QvMCMolBase>()) || mol.NumAtoms() == 0 ||
      mol.NumGroups() == 0)
    return true;
  return QvBWriteGroupData(out, mol, kTag, handler);
}

bool QvMolRxnComponentWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                      QvSystem::QvBinaryIOHandlerBase&) {
  if (mol.NumAtoms() == 0 || mol.IsTypeId(QvSystem::QvGetTypeId<QvMCMolBase>())) return true;
  return QvBWriteRxnComponent(out, mol, kTag);
}

QvBReturn QvMolQvGroupBaseReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                        uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadMolRecord(in, mol, length, &QvBReadGroups);
}

QvBReturn QvMolQvGroupPODReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                       uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadMolRecord(in, mol, length, &QvBReadGroupData);
}

QvBReturn QvMolRxnComponentReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                         uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadMolRecord(in, mol, length, &QvBReadRxnComponent);
}

// ---- multi-conformer records

bool QvMCMolQvGroupBaseWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                       QvSystem::QvBinaryIOHandlerBase&) {
  // Every conformer is asked, not only the active one, so that groups of the others are kept.
  if (mol.NumConfs() == 0 || mol.NumAtoms() == 0) return true;
  // The tables are built once from the molecule and shared by all conformers, so a conformer's
  // atom and bond indices must mean the same as the molecule's.
  const unsigned maxAtom = mol.GetMaxAtomIdx(), maxBond = mol.GetMaxBondIdx();
  std::vector<uint32_t> atomPos, bondPos;
  QvBFillPositionTables(mol, maxAtom, maxBond, atomPos, bondPos);
  return WriteConfRecords(out, mol, kTag, [&](const QvConfBase& conf, std::string& bytes) {
    if (conf.NumGroups() == 0) return true;
    // Without this test, GroupsBody would silently leave out members whose index lies beyond the
    // shared tables. Conformers without groups have already returned, so their size does not
    // matter.
    if (conf.GetMaxAtomIdx() > maxAtom || conf.GetMaxBondIdx() > maxBond) return false;
    bytes = GroupsBody(conf, atomPos, bondPos);
    return true;
  });
}

bool QvMCMolQvGroupPODWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                      QvSystem::QvBinaryIOHandlerBase& handler) {
  if (mol.NumConfs() == 0 || mol.NumAtoms() == 0) return true;
  // No position tables are needed, as this body names groups by ordinal and holds no atom or bond
  // positions.
  return WriteConfRecords(out, mol, kTag, [&](const QvConfBase& conf, std::string& bytes) {
    if (conf.NumGroups() != 0) bytes = GroupDataBody(conf, handler);
    return true;
  });
}

bool QvMCMolRxnComponentWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                        QvSystem::QvBinaryIOHandlerBase&) {
  if (mol.NumConfs() == 0 || mol.NumAtoms() == 0) return true;
  return WriteConfRecords(out, mol, kTag, [&](const QvConfBase& conf, std::string& bytes) {
    // RxnBody is never empty, so every reaction conformer gets a record; the others leave the
    // bytes empty and are skipped.
    if (conf.IsRxn()) bytes = RxnBody(conf);
    return true;
  });
}

QvBReturn QvMCMolQvGroupBaseReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                          uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  // The conformer itself takes the role of the object, so stored positions are resolved in its own
  // atom and bond order.
  return ReadConfRecord(in, mol, length, &QvBReadGroups);
}

QvBReturn QvMCMolQvGroupPODReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                         uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadConfRecord(in, mol, length, &QvBReadGroupData);
}

QvBReturn QvMCMolRxnComponentReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                           uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadConfRecord(in, mol, length, &QvBReadRxnComponent);
}

}  // namespace QvChem
