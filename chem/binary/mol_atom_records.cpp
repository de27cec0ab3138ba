/*
 * Writes and reads per-item properties of a molecule as tagged binary records: integer types,
 * names, types, coordinates, charges, radii and generic data. An array writer gathers one value
 * per atom or bond and leaves the record out when it finds nothing but zeros or empty texts; a
 * generic-data writer makes one record per item that gives bytes, headed by its position. The
 * readers match values to existing items, so atoms, bonds and conformers must be in place first.
 * Where a scan of the molecule is found, several writers take their input from it instead of
 * iterating. Array buffers are thread-local and reused between records.
 */
#include "chem/binary/mol_atom_records.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chem/binary/mol_members.h"
#include "chem/binary/mol_scan.h"
#include "chem/model/chem_predicates.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "records/generic_data_block.h"
#include "records/generic_record_fxns.h"
#include "records/record_decode.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;
using ConfIter = std::unique_ptr<QvSystem::QvIterBase<QvConfBase>>;

// Items and Count pick the atom or bond calls by item type, so that one integer-type writer and
// one reader serve both. The iterator is owned by the returned pointer and is freed at the end of
// the caller's loop.
template <class Item>
std::unique_ptr<QvSystem::QvIterBase<Item>> Items(const QvMolBase& mol);
template <>
AtomIter Items<QvAtomBase>(const QvMolBase& mol) {
  return AtomIter(mol.GetAtoms());
}
template <>
BondIter Items<QvBondBase>(const QvMolBase& mol) {
  return BondIter(mol.GetBonds());
}

template <class Item>
unsigned Count(const QvMolBase& mol);
template <>
unsigned Count<QvAtomBase>(const QvMolBase& mol) {
  return mol.NumAtoms();
}
template <>
unsigned Count<QvBondBase>(const QvMolBase& mol) {
  return mol.NumBonds();
}

// The calling thread's value buffer of the array writers and readers, which never nest: kept
// between molecules (within kQvKeptScratchBytes) so that each record allocates nothing.
template <class Value>
std::vector<Value>& Values() {
  thread_local std::vector<Value> values;
  // Emptying keeps the capacity for the next record. It also empties any reference handed out
  // earlier on this thread for the same value type, so a caller must finish with one buffer before
  // asking for another.
  values.clear();
  return values;
}

bool IsMultiConformer(const QvMolBase& mol) {
  return dynamic_cast<const QvMCMolBase*>(&mol) != nullptr;
}

// The length counts the mark byte as well as the values: ten atoms with one float each give 40
// bytes of values and a length of 41. ReadArray takes that byte off again before it compares
// sizes.
void WriteArrayRecord(QvPlatform::qvostream& out, const char* tag, unsigned char mark,
                      const void* values, uint64_t bytes) {
  QvSystem::QvBWriteTag(out, tag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(bytes + 1));
  out.write(&mark, 1);
  out.write(values, bytes);
}

// Steps 2-4 of the array readers: the flag or mark, the size test, the values. The end of
// the stream counts as a differing flag.
template <class Value>
QvBReturn ReadArray(QvPlatform::qvistream& in, uint64_t length, unsigned char hostFlag,
                    uint64_t expectedBytes, const char* warning, std::vector<Value>& values) {
  const int flag = in.get();
  const bool swap = flag != hostFlag;
  // The length must be at least 1 here, as 0 would wrap around; the readers return on zero before
  // they call. The expected size comes from the molecule and is compared before the buffer grows,
  // so a corrupt length cannot decide how much is allocated. Five atoms with coordinates expect 60
  // bytes, hence a length of 61.
  if (((length - 1) & 0xFFFFFFFFu) != expectedBytes) {
    QvSystem::QvErrorHandler::Warning("%s", warning);
    return QvBReturn::IncorrectSize;
  }
  values.resize(expectedBytes / sizeof(Value));
  // The swap works on 32-bit units, so Value has to be a four-byte type; int32_t and float are the
  // two used here.
  if (!QvSystem::QvBReadSwapped32(in, values.data(), expectedBytes, swap))
    return QvBReturn::IncorrectSize;
  return QvBReturn::Success;
}

// Collects the values in iteration order and notes on the way whether one differs from zero.
// Writing no record is a success, not a failure. The early test looks at atoms for bonds too: a
// molecule with atoms but no bonds passes it, collects nothing and still writes no record.
template <class Item, class Get>
bool WriteIntTypes(QvPlatform::qvostream& out, const QvMolBase& mol, const char* tag, Get get) {
  if (mol.NumAtoms() == 0) return true;
  std::vector<int32_t>& values = Values<int32_t>();
  const QvSystem::QvScratchScope trim(values);
  values.reserve(Count<Item>(mol));
  bool any = false;
  for (auto it = Items<Item>(mol); it && it->IsValid(); it->Next()) {
    values.push_back(get(**it));
    any |= values.back() != 0;
  }
  if (any)
    WriteArrayRecord(out, tag, QvSystem::QvBHostByteOrderFlag(), values.data(), values.size() * 4);
  return true;
}

// The whole array is read and checked before the first item is set, so a bad record changes no
// item. Values go out in iteration order, the order in which WriteIntTypes gathered them.
template <class Item, class Set>
QvBReturn ReadIntTypes(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length, Set set) {
  if (length == 0) return QvBReturn::Success;
  std::vector<int32_t>& values = Values<int32_t>();
  const QvSystem::QvScratchScope trim(values);
  const QvBReturn read =
      ReadArray(in, length, QvSystem::QvBHostByteOrderFlag(), 4ull * Count<Item>(mol),
                "size of integer type array appears to be corrupt", values);
  if (read != QvBReturn::Success) return read;
  size_t k = 0;
  // The array was sized from the item count, not from this iteration; the test on k keeps the
  // index in range should the iteration give more items.
  for (auto it = Items<Item>(mol); it && it->IsValid() && k < values.size(); it->Next())
    set(**it, values[k++]);
  return QvBReturn::Success;
}

// Partial charges and radii: floats per atom, NaN counting as zero. From the molecule's scan
// (whose field is given) when there is one.
template <class Get>
bool WriteAtomFloats(QvPlatform::qvostream& out, const QvMolBase& mol, const char* tag, Get get,
                     double QvMolScanAtom::*field, bool QvMolScan::*anyField) {
  if (mol.NumAtoms() == 0) return true;
  std::vector<float>& values = Values<float>();
  const QvSystem::QvScratchScope trim(values);
  if (const QvMolScan* scan = QvFindMolScan(mol)) {
    // The scan's flag stands in for the test on each value below, so it must belong to the same
    // property as field; a mismatched pair would drop a record or write one full of zeros.
    if (!(scan->*anyField)) return true;
    values.reserve(scan->atoms.size());
    for (const QvMolScanAtom& atom : scan->atoms) values.push_back(static_cast<float>(atom.*field));
    WriteArrayRecord(out, tag, QvSystem::QvBHostFloatOrderMark(), values.data(), values.size() * 4);
    return true;
  }
  values.reserve(mol.NumAtoms());
  bool any = false;
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) {
    const double value = get(**it);
    // A NaN does not cause a record, but it is still stored when another value does. Charges 0,
    // NaN, 0 write nothing; 0, NaN, 0.5 write three floats with the NaN in second place.
    any |= value != 0.0 && !std::isnan(value);
    values.push_back(static_cast<float>(value));
  }
  if (any)
    WriteArrayRecord(out, tag, QvSystem::QvBHostFloatOrderMark(), values.data(), values.size() * 4);
  return true;
}

// Expects one four-byte float per atom after the mark, so three atoms need a length of 13. As with
// the integer types, no atom is touched unless the complete array was read.
template <class Set>
QvBReturn ReadAtomFloats(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                         const char* warning, Set set) {
  if (length == 0) return QvBReturn::Success;
  std::vector<float>& values = Values<float>();
  const QvSystem::QvScratchScope trim(values);
  const QvBReturn read = ReadArray(in, length, QvSystem::QvBHostFloatOrderMark(),
                                   4ull * mol.NumAtoms(), warning, values);
  if (read != QvBReturn::Success) return read;
  size_t k = 0;
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid() && k < values.size(); it->Next())
    set(**it, values[k++]);
  return QvBReturn::Success;
}

// Each atom takes a slot even without a text, because the reader finds texts by counting zero
// bytes. The texts CA, none and N become C A 0 0 N 0, six bytes. Null and empty look the same in
// the record.
void AppendText(std::string& body, const char* text) {
  if (text != nullptr && *text != 0) body += text;
  body.push_back(0);
}

// Names and types: texts per atom, each ended by a zero byte. From the molecule's scan (whose
// field is given) when there is one.
template <class Get>
bool WriteTexts(QvPlatform::qvostream& out, const QvMolBase& mol, const char* tag, Get get,
                const char* QvMolScanAtom::*field, bool QvMolScan::*anyField) {
  if (mol.NumAtoms() == 0) return true;
  thread_local std::string body;
  const QvSystem::QvScratchScope trim(body);
  // The buffer outlives the call and still holds the texts of the previous molecule, so it has to
  // be emptied before the first append.
  body.clear();
  bool any = false;
  if (const QvMolScan* scan = QvFindMolScan(mol)) {
    if (!(scan->*anyField)) return true;
    any = true;
    for (const QvMolScanAtom& atom : scan->atoms) AppendText(body, atom.*field);
  } else {
    for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) {
      const char* text = get(**it);
      any |= text != nullptr && *text != 0;
      AppendText(body, text);
    }
  }
  if (!any) return true;
  QvSystem::QvBWriteTag(out, tag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(body.size()));
  out.write(body);
  return true;
}

// Texts need no byte-order mark, so the body starts directly with the first one. Atoms left over
// when the body runs out keep what they had, and texts beyond the last atom are ignored.
template <class Set>
QvBReturn ReadTexts(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length, Set set) {
  if (length == 0) return QvBReturn::Success;
  QvSystem::QvBBodyBytesLease lease;
  std::vector<unsigned char>& body = lease.Get();
  if (QvSystem::QvBReadBody(in, length, body) != QvBReturn::Success)
    return QvBReturn::IncorrectSize;
  size_t at = 0;
  std::string text;
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid() && at < body.size(); it->Next()) {
    const void* zero = std::memchr(body.data() + at, 0, body.size() - at);
    // For the body C A 0 0 N 0 the start moves 0, 3, 4, 6: CA, an empty text, N, then the end. A
    // last text without its zero byte runs to the end of the body, and the step past it stops the
    // loop.
    const size_t end = zero ? static_cast<const unsigned char*>(zero) - body.data() : body.size();
    text.assign(reinterpret_cast<const char*>(body.data()) + at, end - at);
    set(**it, text);
    at = end + 1;
  }
  return QvBReturn::Success;
}

// Appends the record of the item at position p when its generic data gives any bytes, framed
// where it is written; target is set up at the first such item. False when the data or the
// frame could not be written.
bool WriteItemRecord(QvPlatform::qvostream& out, std::optional<QvSystem::QvBBodyTarget>& target,
                     uint32_t p, const QvSystem::QvBase& item, const char* tag,
                     QvSystem::QvBinaryIOHandlerBase& handler) {
  // The target is created once and shared by the records that follow; the caller has to finish it
  // after the last item.
  if (!target) target.emplace(out);
  QvSystem::QvBBodyStream& body = target->Get();
  QvSystem::QvBRecordInPlace record(body, tag);
  unsigned char position[10];
  body.write(position, QvSystem::QvBEncodeDataLength(p, position));
  // Taken after the position has been written, so that an unchanged size means the block itself is
  // empty. The record is then dropped together with its position, but a failure reported by the
  // block writer is still returned.
  const uint64_t blockAt = body.Size();
  bool ok = QvSystem::QvBWriteGenericData(body, item, "", handler);
  if (body.Size() == blockAt)
    record.Drop();
  else if (!record.End())
    ok = false;
  return ok;
}

// One record per item whose generic data gives any bytes.
template <class Iter>
bool WriteItemData(QvPlatform::qvostream& out, Iter it, const char* tag,
                   QvSystem::QvBinaryIOHandlerBase& handler) {
  // Most items carry no data: nothing is set up before the first that does.
  std::optional<QvSystem::QvBBodyTarget> target;
  bool ok = true;
  // The counter also advances over items that are skipped: with data on the first and fourth items
  // only, the records carry positions 0 and 3.
  for (uint32_t p = 0; it && it->IsValid(); it->Next(), ++p) {
    const QvSystem::QvBaseImpl* data = (*it)->GetImpl();
    if (data == nullptr || data->GetEntries().empty()) continue;
    // A failure is remembered rather than ending the loop, so the remaining items still get their
    // records.
    ok &= WriteItemRecord(out, target, p, **it, tag, handler);
  }
  // Finish stands first in the condition so that it also runs after an item has failed; with the
  // operands exchanged, a failure would skip it.
  return (!target || target->Finish()) && ok;
}

// The same for the bonds of a scan: item(p) is the bond at position p when it has data, else
// null.
template <class Item>
bool WriteScannedData(QvPlatform::qvostream& out, size_t count, Item item, const char* tag,
                      QvSystem::QvBinaryIOHandlerBase& handler) {
  std::optional<QvSystem::QvBBodyTarget> target;
  bool ok = true;
  // Null items advance the position too, so a record names the bond's place in the scan's list and
  // not its place among the bonds with data.
  for (uint32_t p = 0; p < count; ++p) {
    if (const QvSystem::QvBase* object = item(p))
      ok &= WriteItemRecord(out, target, p, *object, tag, handler);
  }
  return (!target || target->Finish()) && ok;
}

// The whole body and the position at its start; the block follows at the returned offset.
QvBReturn ReadItemHead(QvPlatform::qvistream& in, uint64_t length,
                       std::vector<unsigned char>& body, uint64_t& position, size_t& offset) {
  // The body is taken from the stream in full before anything is decoded. A reader that then finds
  // no matching item has already consumed the record.
  if (QvSystem::QvBReadBody(in, length, body) != QvBReturn::Success)
    return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  // The limit is the largest 32-bit value, which matches the later casts of the position to
  // unsigned.
  if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, position))
    return QvBReturn::IncorrectSize;
  // An offset instead of a pointer, counted from the start of the body: if the position took one
  // byte of a 20-byte body, the offset is 1 and the block has 19 bytes.
  offset = cursor.Position() - body.data();
  return QvBReturn::Success;
}

// A null handler selects the overload without one, as the atom and bond readers do; the conformer
// reader passes its own. The size given is what remains after the position, not the length of the
// record.
QvBReturn ReadItemBlock(const std::vector<unsigned char>& body, size_t offset,
                        QvSystem::QvBase& target,
                        QvSystem::QvBinaryIOHandlerBase* handler) {
  QvPlatform::qvisstream block;
  block.openstring(body.data() + offset, body.size() - offset, false);
  const uint64_t size = body.size() - offset;
  return handler ? QvSystem::QvBReadGenericData(block, target, size, *handler)
                 : QvSystem::QvBReadGenericData(block, target, size);
}

// Steps p places along the iteration; the item there, or null.
template <class Iter>
auto ItemAt(Iter it, uint64_t position) -> decltype(&**it) {
  // The iterator is destroyed on return while the pointer stays in use, so the item must belong to
  // the molecule and not to the iterator.
  for (uint64_t k = 0; it && it->IsValid(); it->Next(), ++k)
    if (k == position) return &**it;
  return nullptr;
}

// The element type of scratch selects the overload, which lets ItemAtPosition use one name for
// atoms and bonds.
const std::vector<QvAtomBase*>& LiveItems(const QvMolBase& mol, std::vector<QvAtomBase*>& scratch) {
  return QvLiveAtoms(mol, scratch);
}
const std::vector<QvBondBase*>& LiveItems(const QvMolBase& mol, std::vector<QvBondBase*>& scratch) {
  return QvLiveBonds(mol, scratch);
}

// The atom or bond at position in the molecule's iteration order, or null. By position in the
// molecule's own vector where it has one: walking to each record's position would make a
// molecule whose items all carry data quadratic to read.
template <class Item>
Item* ItemAtPosition(const QvMolBase& mol, uint64_t position) {
  if (!QvIsGraphKindMolecule(mol)) return ItemAt(Items<Item>(mol), position);
  thread_local std::vector<Item*> scratch;
  const QvSystem::QvScratchScope trim(scratch);
  const std::vector<Item*>& items = LiveItems(mol, scratch);
  // The item pointer is copied out before trim ends its scope. A position past the end gives null,
  // which the callers turn into an error code.
  return position < items.size() ? items[position] : nullptr;
}

}  // namespace

// This and the following array methods only join a tag with a getter or setter; the shared
// templates do the work. The handler goes unused, since plain values contain no nested data.
bool QvMolAtomIntTypeWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                     QvSystem::QvBinaryIOHandlerBase&) {
  return WriteIntTypes<QvAtomBase>(out, mol, kTag,
                                   [](const QvAtomBase& atom) { return atom.GetIntType(); });
}

QvBReturn QvMolAtomIntTypeReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                        uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadIntTypes<QvAtomBase>(in, mol, length,
                                  [](QvAtomBase& atom, int32_t v) { atom.SetIntType(v); });
}

bool QvMolBondIntTypeWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                     QvSystem::QvBinaryIOHandlerBase&) {
  return WriteIntTypes<QvBondBase>(out, mol, kTag,
                                   [](const QvBondBase& bond) { return bond.GetIntType(); });
}

// The expected size follows the number of bonds, so the bonds must have been built already: six
// bonds need a length of 25.
QvBReturn QvMolBondIntTypeReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                        uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadIntTypes<QvBondBase>(in, mol, length,
                                  [](QvBondBase& bond, int32_t v) { bond.SetIntType(v); });
}

bool QvMolAtomNamesWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                   QvSystem::QvBinaryIOHandlerBase&) {
  // The text field and its flag are passed as a pair and must name the same property, because the
  // flag alone decides whether the scan path writes a record.
  return WriteTexts(
      out, mol, kTag, [](const QvAtomBase& atom) { return atom.GetName(); }, &QvMolScanAtom::name,
      &QvMolScan::anyName);
}

QvBReturn QvMolAtomNamesReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                      QvSystem::QvBinaryIOHandlerBase&) {
  // An empty slot still calls SetName, with an empty text, and so replaces a name the atom had
  // before.
  return ReadTexts(in, mol, length,
                   [](QvAtomBase& atom, const std::string& text) { atom.SetName(text); });
}

bool QvMolAtomTypesWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                   QvSystem::QvBinaryIOHandlerBase&) {
  return WriteTexts(
      out, mol, kTag, [](const QvAtomBase& atom) { return atom.GetType(); }, &QvMolScanAtom::type,
      &QvMolScan::anyType);
}

QvBReturn QvMolAtomTypesReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                      QvSystem::QvBinaryIOHandlerBase&) {
  return ReadTexts(in, mol, length,
                   [](QvAtomBase& atom, const std::string& text) { atom.SetType(text); });
}

bool QvMolFloatCoordWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                    QvSystem::QvBinaryIOHandlerBase&) {
  // A multi-conformer molecule that is not of the graph kind gets no coordinate record from this
  // method, and that counts as success.
  if (mol.NumAtoms() == 0 || (!QvIsGraphKindMolecule(mol) && IsMultiConformer(mol))) return true;
  thread_local std::vector<float> all;
  std::vector<float>& values = Values<float>();
  const QvSystem::QvScratchScope trim(all, values);
  // Sized by the index bound and not by the number of atoms: the array is addressed by atom index,
  // and indices can have gaps. The slots start at zero.
  all.assign(3ull * mol.GetMaxAtomIdx(), 0.0f);
  mol.GetCoords(all.data());
  const float* written = values.data();
  bool any = false;
  // Tests the bits and not the values, so -0.0 and NaN count as non-zero here, unlike in the
  // charge and radius writers. A molecule with all bits zero writes no record.
  auto nonZero = [](const float* xyz) {
    uint32_t bits[3];
    std::memcpy(bits, xyz, sizeof bits);
    return (bits[0] | bits[1] | bits[2]) != 0;
  };
  const QvMolScan* scan = QvFindMolScan(mol);
  bool inIndexOrder = scan != nullptr;
  // The direct path needs each scanned atom to have its own position as index. Indices 0, 1, 2
  // qualify; with 0, 2, 3 the second atom already fails and the coordinates are packed instead,
  // its floats 6 to 8 moving to places 3 to 5.
  if (scan != nullptr)
    for (size_t k = 0; k < scan->atoms.size() && inIndexOrder; ++k)
      inIndexOrder = scan->atoms[k].idx == k;
  size_t count = 0;
  if (inIndexOrder) {
    // Atom k has index k: the array by index is the record's array.
    count = 3 * scan->atoms.size();
    written = all.data();
    for (size_t k = 0; k < count && !any; k += 3) any = nonZero(written + k);
  } else {
    values.resize(3ull * mol.NumAtoms());
    auto add = [&](unsigned idx) {
      const float* xyz = all.data() + 3ull * idx;
      any |= nonZero(xyz);
      // The buffer was sized from the atom count; it grows if the scan or the iteration gives more
      // atoms. Should they give fewer, count keeps the unused tail out of the record.
      if (count + 3 > values.size()) values.resize(count + 3);
      std::memcpy(values.data() + count, xyz, 3 * sizeof(float));
      count += 3;
    };
    if (scan != nullptr) {
      for (const QvMolScanAtom& atom : scan->atoms) add(atom.idx);
    } else {
      for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) add((*it)->GetIdx());
    }
    // Taken only after the last add, because a resize there may have moved the buffer.
    written = values.data();
  }
  if (any) WriteArrayRecord(out, kTag, QvSystem::QvBHostFloatOrderMark(), written, count * 4);
  return true;
}

// Expects twelve bytes per atom, so three atoms need a length of 37. Nothing in the molecule
// changes, the dimension included, until the whole array has been read.
QvBReturn QvMolFloatCoordReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                       QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0) return QvBReturn::Success;
  std::vector<float>& values = Values<float>();
  const QvSystem::QvScratchScope trim(values);
  const QvBReturn read =
      ReadArray(in, length, QvSystem::QvBHostFloatOrderMark(), 12ull * mol.NumAtoms(),
                "size of coordinate array appears to be corrupt", values);
  if (read != QvBReturn::Success) return read;
  // By index: element k belongs to the atom with index k.
  const unsigned maxIdx = mol.GetMaxAtomIdx();
  // The whole-array call is used when there are three floats for each index below the bound. With
  // gaps in the indices the array is shorter than that, so atoms are set one by one, and an atom
  // whose values would lie past the end keeps its coordinates.
  if (values.size() >= 3ull * maxIdx) {
    mol.SetCoords(values.data());
  } else {
    for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) {
      const uint64_t k = (*it)->GetIdx();
      if (3 * k + 2 < values.size())
        mol.SetCoords(&**it, values[3 * k], values[3 * k + 1], values[3 * k + 2]);
    }
  }
  mol.SetDimension(3);
  return QvBReturn::Success;
}

bool QvMolPartialChargeWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                       QvSystem::QvBinaryIOHandlerBase&) {
  return WriteAtomFloats(
      out, mol, kTag, [](const QvAtomBase& atom) { return atom.GetPartialCharge(); },
      &QvMolScanAtom::charge, &QvMolScan::anyCharge);
}

QvBReturn QvMolPartialChargeReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                          uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadAtomFloats(in, mol, length, "size of partial charge array appears to be corrupt",
                        [](QvAtomBase& atom, float v) { atom.SetPartialCharge(v); });
}

bool QvMolRadiiWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                               QvSystem::QvBinaryIOHandlerBase&) {
  return WriteAtomFloats(
      out, mol, kTag, [](const QvAtomBase& atom) { return atom.GetRadius(); },
      &QvMolScanAtom::radius, &QvMolScan::anyRadius);
}

QvBReturn QvMolRadiiReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                  QvSystem::QvBinaryIOHandlerBase&) {
  return ReadAtomFloats(in, mol, length, "size of radii array appears to be corrupt",
                        [](QvAtomBase& atom, float v) { atom.SetRadius(static_cast<double>(v)); });
}

bool QvMolAtomPODWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                 QvSystem::QvBinaryIOHandlerBase& handler) {
  if (const QvMolScan* scan = QvFindMolScan(mol)) {
    // The blocks were written with the scan: each goes in its record.
    if (!scan->anyAtomData) return true;
    QvSystem::QvBBodyTarget target(out);
    QvSystem::QvBBodyStream& body = target.Get();
    unsigned char position[10];
    // Starts from the result kept with the scan, so a block that failed when the scan was made is
    // reported by this write.
    bool ok = scan->atomDataOk;
    for (const QvMolScan::Block& block : scan->atomBlocks) {
      const unsigned positionSize = QvSystem::QvBEncodeDataLength(block.position, position);
      // The block size is already known here, so the frame is given its full body size at once: a
      // one-byte position and a 30-byte block make 31. WriteItemRecord cannot do this, as it
      // learns the size only by writing.
      QvSystem::QvBRecordInPlace record(body, kTag, positionSize + block.size);
      body.write(position, positionSize);
      body.write(scan->atomData->Data() + block.offset, block.size);
      if (!record.End()) ok = false;
    }
    return target.Finish() && ok;
  }
  return WriteItemData(out, AtomIter(mol.GetAtoms()), kTag, handler);
}

bool QvMolBondPODWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                 QvSystem::QvBinaryIOHandlerBase& handler) {
  if (const QvMolScan* scan = QvFindMolScan(mol)) {
    if (!scan->anyBondData) return true;
    // Unlike for atoms, the scan holds no finished blocks for bonds, just a mark and a pointer per
    // bond; the data is written now, through the handler.
    return WriteScannedData(
        out, scan->bondData.size(),
        [&](uint32_t p) -> const QvSystem::QvBase* {
          return scan->bondData[p] ? (*scan->bonds)[p] : nullptr;
        },
        kTag, handler);
  }
  return WriteItemData(out, BondIter(mol.GetBonds()), kTag, handler);
}

// Conformers are iterated directly, without looking for a scan. The running count is stored as the
// position, and the reader looks it up as a conformer index.
bool QvMCMolConfPODWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                   QvSystem::QvBinaryIOHandlerBase& handler) {
  return WriteItemData(out, ConfIter(mol.GetConfs()), kTag, handler);
}

QvBReturn QvMolAtomPODReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                    QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0) return QvBReturn::Success;
  // The lease has to stay alive until the block has been read, since body refers to the buffer it
  // provides.
  QvSystem::QvBBodyBytesLease lease;
  std::vector<unsigned char>& body = lease.Get();
  uint64_t position = 0;
  size_t offset = 0;
  if (QvBReturn head = ReadItemHead(in, length, body, position, offset); head != QvBReturn::Success)
    return head;
  QvAtomBase* atom = ItemAtPosition<QvAtomBase>(mol, position);
  if (atom == nullptr) return QvBReturn::IncorrectSize;
  // The item at the position is a shortcut, kept when its index equals the number in the record;
  // otherwise the atom with that index is searched for. With indices 0, 2, 3 the number 2 first
  // meets index 3 and then finds index 2, while the number 1 finds no atom and gives
  // NoParentClass.
  if (atom->GetIdx() != position)
    atom = mol.GetAtom(QvHasIdx<QvAtomBase>(static_cast<unsigned>(position)));
  if (atom == nullptr) return QvBReturn::NoParentClass;
  return ReadItemBlock(body, offset, *atom, nullptr);
}

QvBReturn QvMolBondPODReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                    QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0) return QvBReturn::Success;
  QvSystem::QvBBodyBytesLease lease;
  std::vector<unsigned char>& body = lease.Get();
  uint64_t position = 0;
  size_t offset = 0;
  if (QvBReturn head = ReadItemHead(in, length, body, position, offset); head != QvBReturn::Success)
    return head;
  QvBondBase* bond = ItemAtPosition<QvBondBase>(mol, position);
  // A position past the last bond leaves bond null and ends in NoParentClass; the atom reader
  // answers IncorrectSize in that case.
  if (bond != nullptr && bond->GetIdx() != position)
    bond = mol.GetBond(QvHasIdx<QvBondBase>(static_cast<unsigned>(position)));
  if (bond == nullptr) return QvBReturn::NoParentClass;
  return ReadItemBlock(body, offset, *bond, nullptr);
}

QvBReturn QvMCMolConfPODReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                      uint64_t length, QvSystem::QvBinaryIOHandlerBase& handler) {
  if (length == 0) return QvBReturn::Success;
  QvSystem::QvBBodyBytesLease lease;
  std::vector<unsigned char>& body = lease.Get();
  uint64_t position = 0;
  size_t offset = 0;
  if (QvBReturn head = ReadItemHead(in, length, body, position, offset); head != QvBReturn::Success)
    return head;
  // Looked up by index alone, with no shortcut by position, so the conformers must exist before
  // their data records are read.
  QvConfBase* conf = mol.GetConf(QvHasIdx<QvConfBase>(static_cast<unsigned>(position)));
  if (conf == nullptr) return QvBReturn::NoParentClass;
  return ReadItemBlock(body, offset, *conf, &handler);
}

}  // namespace QvChem
