/*
 * Writes and reads one residue entry per atom, in atom order, behind two byte-order bytes. Writing
 * first looks for a scan of the molecule: bodies the scan has made are copied out as they stand,
 * otherwise QvAppendResidueEntry measures, claims and fills the entries one atom at a time.
 * Reading walks the atoms and the body in step through one cursor, so the atoms must be in the
 * molecule before the record is read. One writer and one reader serve the different versions, and
 * the version number chooses the fields.
 */
#include "chem/binary/mol_residue_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/binary/mol_body_view.h"
#include "chem/binary/mol_scan.h"
#include "chem/model/atom_base.h"
#include "chem/model/residue.h"
#include "foundation/error_handler.h"
#include "foundation/number_text.h"
#include "records/generic_record_fxns.h"
#include "records/record_decode.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;

// Fills a claimed entry.
class EntryWriter {
 public:
  // No room is checked here, so the caller must have claimed the whole entry with the size from
  // EntrySize.
  explicit EntryWriter(unsigned char* at) : at_(at) {}
  template <class T>
  void Put(T value) {
    // Fields follow texts of varying length and may lie at unaligned addresses, hence the byte
    // copy. Values keep the host's byte order, which the two bytes at the head of the body
    // declare.
    std::memcpy(at_, &value, sizeof value);
    at_ += sizeof value;
  }
  void Bytes(const void* bytes, size_t size) {
    std::memcpy(at_, bytes, size);
    at_ += size;
  }
  // A text field: int32 length, then the bytes (already cut to the readable length).
  void Text(const std::string& text, size_t size) {
    Put<int32_t>(static_cast<int32_t>(size));
    Bytes(text.data(), size);
  }

 private:
  unsigned char* at_;
};

// The length that will be written for a text, in bytes. A text of 300 bytes gives 256 and sets
// cut, one of 256 is kept whole. cut is only ever set, never cleared, so one flag can gather the
// result over many texts and atoms.
size_t TextSize(const std::string& text, bool& cut) {
  const size_t size = std::min<size_t>(text.size(), kQvMaxResidueText);
  cut = cut || size != text.size();
  return size;
}

// The size of one entry beside the parts measured apart.
size_t EntrySize(size_t nameSize, size_t chainSize, size_t subChainSize, size_t entitySize,
                 unsigned version) {
  // In PutEntry's order: the name and its zero, seven 4-byte numbers, the alternate location, the
  // sequence number, two texts with their lengths, then two flag bytes. Name "ALA", chain "A" and
  // an empty sub-chain give 3 + 1 + 28 + 1 + 4 + 5 + 4 + 2 = 48. The sum must match what PutEntry
  // writes, so change both together.
  return nameSize + 1 + 7 * 4 + 1 + 4 + 4 + chainSize + 4 + subChainSize + 2 +
         (version == 3 ? 4 + entitySize : 0);
}

// One entry; the version 3 entry is the version 2 one and the entity identifier.
void PutEntry(EntryWriter& entry, const QvResidue& residue, const char* name, size_t nameSize,
              size_t chainSize, size_t subChainSize) {
  // The extra byte is the closing zero, which is how the reader finds the end of the name; the
  // name has no stored length.
  entry.Bytes(name, nameSize + 1);
  entry.Put<float>(residue.GetOccupancy());
  entry.Put<float>(residue.GetBFactor());
  entry.Put<int32_t>(residue.GetResidueNumber());
  entry.Put<int32_t>(residue.GetSerialNumber());
  entry.Put<int32_t>(residue.GetModelNumber());
  entry.Put<int32_t>(residue.GetFragmentNumber());
  entry.Put<int32_t>(residue.GetSecondaryStructure());
  entry.Put<char>(residue.GetAlternateLocation());
  entry.Put<int32_t>(residue.GetSequenceNumber());
  entry.Text(residue.GetChainID(), chainSize);
  entry.Text(residue.GetSubChainID(), subChainSize);
  entry.Put<char>(residue.GetInsertCode());
  entry.Put<char>(residue.IsHetAtom() ? 1 : 0);
}

void WarnCut() {
  QvSystem::QvErrorHandler::Warning("residue text longer than %d characters written cut to %d",
                                    kQvMaxResidueText, kQvMaxResidueText);
}

// Written into the output where it stands: the body of a large molecule is neither built
// apart nor copied. With the molecule's scan, the bodies it made are written as they are.
bool WriteResidues(QvPlatform::qvostream& out, const QvMolBase& mol, const char* tag,
                   unsigned version) {
  const QvMolScan* scan = QvFindMolScan(mol);
  // Having no residues is not a failure: nothing is written, not even a tag, and the result is
  // true.
  if (!mol.IsValid() || !(scan ? scan->anyResidue : QvHasResidues(mol))) return true;
  if (scan != nullptr && scan->residuesMade) {
    const QvSystem::QvBBodyStream& made = version == 3 ? *scan->residueV3 : *scan->residueV2;
    // Tested before the tag goes out, so a refused body leaves no started record behind.
    if (made.Size() > UINT32_MAX) return false;
    if (scan->residueCut || (version == 3 && scan->entityCut)) WarnCut();
    QvSystem::QvBWriteTag(out, tag);
    QvSystem::QvBWriteDataLength(out, made.Size());
    out.write(made.Data(), made.Size());
    return true;
  }
  QvSystem::QvBBodyTarget target(out);
  QvSystem::QvBBodyStream& body = target.Get();
  QvSystem::QvBRecordInPlace record(body, tag);
  // An entry is 44 bytes (48 in version 3) beside its texts: room for 3-letter names and
  // 1-letter chains up front, so a large molecule's body does not move as it grows.
  body.Reserve(2 + static_cast<uint64_t>(mol.NumAtoms()) * (version == 3 ? 52 : 48));
  QvStartResidueBody(body);
  bool cut = false, entityCut = false;
  // Just one of the two body pointers is set, so each atom gives one entry in the wanted version.
  // A failed append only ends the loop; the result is then taken from End and Finish below.
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next())
    if (!QvAppendResidueEntry(QvAtomGetResidue(**it), version == 3 ? &body : nullptr,
                              version == 2 ? &body : nullptr, cut, entityCut))
      break;
  // The flags are gathered over all atoms, so a record gives at most one warning however many
  // texts were cut.
  if (cut || entityCut) WarnCut();
  return record.End() && target.Finish();
}

// Takes typed fields from the caller's cursor, in the order the calls are made. Each getter
// returns false when the body has too few bytes left or, for a text, when its length is refused.
// Integers and floats have their own swap flags because the body declares the two orders
// separately.
class Entry {
 public:
  Entry(QvSystem::QvBByteCursor& cursor, bool swapInts, bool swapFloats)
      : cursor_(cursor), swapInts_(swapInts), swapFloats_(swapFloats) {}

  bool Int(int32_t& value) { return Number(value, swapInts_); }
  bool Float(float& value) { return Number(value, swapFloats_); }
  bool Byte(char& value) {
    // Kept as an int until tested, so that the end of the body, a negative result, is not mistaken
    // for a byte value such as 255.
    const int byte = cursor_.get();
    value = static_cast<char>(byte);
    return byte >= 0;
  }
  // A length without byte-order correction, as the format has always stored it; negative
  // and overlong lengths are refused.
  bool Text(std::string& text) {
    int32_t length = 0;
    if (!Number(length, false) || length < 0 || length > kQvMaxResidueText ||
        cursor_.Remaining() < static_cast<uint64_t>(length))
      return false;
    text.assign(reinterpret_cast<const char*>(cursor_.Position()), static_cast<size_t>(length));
    cursor_.skip(static_cast<uint64_t>(length));
    return true;
  }

 private:
  template <class T>
  bool Number(T& value, bool swap) {
    if (cursor_.read(&value, sizeof value) != sizeof value) return false;
    if (swap) QvSystem::QvBSwapElements(&value, sizeof value, sizeof value);
    return true;
  }
  // A reference, since ReadResidues takes the names from the same cursor between calls and both
  // must advance one position.
  QvSystem::QvBByteCursor& cursor_;
  bool swapInts_, swapFloats_;
};

QvBReturn ReadResidues(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                       unsigned version) {
  if (length == 0) return QvBReturn::Success;
  // Declared outside the view call because the body pointer may refer to the leased bytes for the
  // whole of the loop.
  QvSystem::QvBBodyBytesLease lease;
  QvBReturn read = QvBReturn::Success;
  const unsigned char* body = QvViewBody(in, length, lease.Get(), read);
  if (body == nullptr || length < 2) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body, length);
  const bool swapInts = QvSystem::QvBByteOrderDiffers(static_cast<unsigned char>(cursor.get()));
  const bool swapFloats = QvSystem::QvBFloatOrderDiffers(static_cast<unsigned char>(cursor.get()));
  // A body holding only the two order bytes is refused, even for a molecule without atoms.
  if (cursor.AtEnd()) return QvBReturn::IncorrectSize;
  Entry entry(cursor, swapInts, swapFloats);
  // Reused for every atom. Fields that the version does not store are never set and keep their
  // default values; all stored ones are overwritten on each turn.
  QvResidue residue;
  std::string name, text;
  // The atoms drive the loop: bytes left after the last atom's entry are ignored, while a body
  // that ends early gives IncorrectSize and the atoms already handled keep their residues.
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) {
    if (QvHasResidue(**it)) return QvBReturn::Success;
    // The name runs to its zero byte; a byte beyond the char range before it is refused.
    const unsigned char* at = cursor.Position();
    const auto* zero = static_cast<const unsigned char*>(std::memchr(at, 0, cursor.Remaining()));
    // Without a zero byte the whole rest of the body is checked as the name, so a byte of 128 or
    // more gives CheckFailed before the missing zero can give IncorrectSize.
    const size_t nameSize = zero ? static_cast<size_t>(zero - at) : cursor.Remaining();
    for (size_t k = 0; k < nameSize; ++k) {
      if (at[k] < 128) continue;
      std::string message;
      QvSystem::QvCheckRange<char>(at[k], message);
      QvSystem::QvErrorHandler::Warning("Error reading residue name from QvB: %s",
                                        message.c_str());
      return QvBReturn::CheckFailed;
    }
    if (zero == nullptr) return QvBReturn::IncorrectSize;
    name.assign(reinterpret_cast<const char*>(at), nameSize);
    cursor.skip(nameSize + 1);
    if (cursor.AtEnd()) return QvBReturn::IncorrectSize;
    residue.SetName(name);
    float occupancy = 0, bFactor = 0;
    int32_t number = 0, serial = 0, model = 0, fragment = 0, structure = 0;
    char altLoc = 0, insertCode = 0, het = 0;
    if (!entry.Float(occupancy) || !entry.Float(bFactor) || !entry.Int(number) ||
        !entry.Int(serial) || !entry.Int(model) || !entry.Int(fragment) ||
        !entry.Int(structure) || !entry.Byte(altLoc))
      return QvBReturn::IncorrectSize;
    residue.SetOccupancy(occupancy);
    residue.SetBFactor(bFactor);
    residue.SetResidueNumber(number);
    residue.SetSerialNumber(serial);
    residue.SetModelNumber(model);
    residue.SetFragmentNumber(fragment);
    residue.SetSecondaryStructure(structure);
    residue.SetAlternateLocation(altLoc);
    if (version == 1) {
      char chain = 0;
      if (!entry.Byte(chain)) return QvBReturn::IncorrectSize;
      // The one chain byte always becomes a text of length one, even when that byte is zero.
      residue.SetChainID(std::string(1, chain));
    } else {
      int32_t sequence = 0;
      if (!entry.Int(sequence) || !entry.Text(text)) return QvBReturn::IncorrectSize;
      residue.SetSequenceNumber(sequence);
      residue.SetChainID(text);
      if (!entry.Text(text)) return QvBReturn::IncorrectSize;
      residue.SetSubChainID(text);
    }
    if (!entry.Byte(insertCode) || !entry.Byte(het)) return QvBReturn::IncorrectSize;
    residue.SetInsertCode(insertCode);
    residue.SetHetAtom(het != 0);
    if (version == 3) {
      if (!entry.Text(text)) return QvBReturn::IncorrectSize;
      residue.SetEntityID(text);
    }
    // Set only once the whole entry has been read, so an atom never receives a half-filled
    // residue.
    QvAtomSetResidue(**it, residue);
  }
  return QvBReturn::Success;
}

}  // namespace

// Must come before the first entry. The integer order comes first and the float order second, as
// ReadResidues takes them.
void QvStartResidueBody(QvSystem::QvBBodyStream& body) {
  const unsigned char head[2] = {QvSystem::QvBHostByteOrderFlag(),
                                 QvSystem::QvBHostFloatOrderMark()};
  body.write(head, sizeof head);
}

// Measures the texts once, then claims the exact size in each body asked for. If the version 2
// claim fails, the version 3 entry is already in place, so after false the two bodies may no
// longer hold the same number of entries.
bool QvAppendResidueEntry(const QvResidue& residue, QvSystem::QvBBodyStream* v3,
                          QvSystem::QvBBodyStream* v2, bool& cut, bool& entityCut) {
  const char* name = residue.GetName().c_str();
  // Measured up to the first zero byte, since a zero inside the name would end it early for the
  // reader.
  const size_t nameSize = std::strlen(name);
  const size_t chainSize = TextSize(residue.GetChainID(), cut);
  const size_t subChainSize = TextSize(residue.GetSubChainID(), cut);
  const size_t entitySize = v3 != nullptr ? TextSize(residue.GetEntityID(), entityCut) : 0;
  const size_t v2Size = EntrySize(nameSize, chainSize, subChainSize, 0, 2);
  unsigned char* at = nullptr;
  if (v3 != nullptr) {
    // at keeps the start of the entry, because EntryWriter advances its own copy of the pointer;
    // the version 2 copy below relies on that.
    at = v3->Claim(EntrySize(nameSize, chainSize, subChainSize, entitySize, 3));
    if (at == nullptr) return false;
    EntryWriter entry(at);
    PutEntry(entry, residue, name, nameSize, chainSize, subChainSize);
    entry.Text(residue.GetEntityID(), entitySize);
  }
  if (v2 != nullptr) {
    unsigned char* to = v2->Claim(v2Size);
    if (to == nullptr) return false;
    if (at != nullptr) {
      // The version 2 entry is the first bytes of the version 3 one.
      std::memcpy(to, at, v2Size);
    } else {
      EntryWriter entry(to);
      PutEntry(entry, residue, name, nameSize, chainSize, subChainSize);
    }
  }
  return true;
}

bool QvMolResidueWriteFxnV2::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                   QvSystem::QvBinaryIOHandlerBase&) {
  return WriteResidues(out, mol, kTag, 2);
}
bool QvMolResidueWriteFxnV3::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                   QvSystem::QvBinaryIOHandlerBase&) {
  return WriteResidues(out, mol, kTag, 3);
}
// A version 1 entry goes from the alternate location straight to a one-byte chain, without a
// sequence number, sub-chain or entity identifier.
QvBReturn QvMolResidueReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                    QvSystem::QvBinaryIOHandlerBase&) {
  return ReadResidues(in, mol, length, 1);
}
QvBReturn QvMolResidueReadFxnV2::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                      uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadResidues(in, mol, length, 2);
}
QvBReturn QvMolResidueReadFxnV3::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                      uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadResidues(in, mol, length, 3);
}

}  // namespace QvChem
