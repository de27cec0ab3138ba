/*
 * Turns a molecule's conformers into one record body and back: the conformer count, the position
 * of the active conformer, a mark byte, then one block per conformer with three values per atom.
 * One template pair does the work for all three element types; the record functions at the end
 * choose the type, and the double and half-float writers first check how the molecule is stored.
 * The atoms must exist before a record is read, because they fix the block size.
 */
#include "chem/binary/mol_conf_records.h"

#include <cstring>
#include <memory>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "foundation/half_float.h"
#include "foundation/kept_scratch.h"
#include "records/record_decode.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using ConfIter = std::unique_ptr<QvSystem::QvIterBase<QvConfBase>>;

// Ties an element type to its coordinate type code and to the mark byte written before the blocks.
// Float and double share a mark, so it tells byte order but not element type; that follows from
// the record's tag.
template <class T>
struct Element;
template <>
struct Element<float> {
  static constexpr unsigned kType = QvCoordsType::Float;
  static constexpr unsigned char kMark = '?';
};
template <>
struct Element<double> {
  static constexpr unsigned kType = QvCoordsType::Double;
  static constexpr unsigned char kMark = '?';
};
template <>
struct Element<QvPlatform::QvHalfFloat> {
  static constexpr unsigned kType = QvCoordsType::HalfFloat;
  static constexpr unsigned char kMark = 1;
};

// True when each atom's index equals its place in the iteration and no index is unused, so an
// array held by atom index is already in record order. Three atoms with a maximum index of 4 fail
// at once; indices 0, 2, 1 fail in the loop.
bool DenseAtoms(const QvMCMolBase& mol) {
  if (mol.GetMaxAtomIdx() != mol.NumAtoms()) return false;
  unsigned position = 0;
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next(), ++position)
    if ((*it)->GetIdx() != position) return false;
  return true;
}

// The record holds a place among the written conformers, not an index. With indices 0, 2, 5 and 5
// active, the walk gives 2; without gaps the index itself serves. No active conformer gives 0.
uint32_t ActivePosition(const QvMCMolBase& mol) {
  const QvConfBase* active = mol.GetActive();
  if (active == nullptr) return 0;
  if (mol.NumConfs() == mol.GetMaxConfIdx()) return active->GetIdx();
  uint32_t place = 0;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next(), ++place)
    if (&**it == active) return place;
  return 0;
}

template <class T>
bool WriteCartConfs(QvPlatform::qvostream& out, const QvMCMolBase& mol, const char* tag) {
  const uint64_t atoms = mol.NumAtoms();
  const uint32_t confs = mol.NumConfs();
  if (confs == 0 || atoms == 0) return true;
  const bool dense = DenseAtoms(mol);
  const uint32_t active = ActivePosition(mol);
  const uint64_t blockBytes = 3 * atoms * sizeof(T);
  // The length goes out ahead of the body, so this sum must match every byte written below. Ten
  // atoms as floats make blocks of 3 * 10 * 4 = 120 bytes.
  const uint64_t bodyBytes = QvSystem::QvBDataLengthSize(confs) +
                             QvSystem::QvBDataLengthSize(active) + 1 + confs * blockBytes;
  QvSystem::QvBWriteTag(out, tag);
  QvSystem::QvBWriteDataLength(out, bodyBytes);
  QvSystem::QvBWriteDataLength(out, confs);
  QvSystem::QvBWriteDataLength(out, active);
  const unsigned char mark = Element<T>::kMark;
  out.write(&mark, 1);

  // Converted coordinates are laid out by atom index, so their buffer spans the whole index range,
  // not just the live atoms.
  const uint64_t slots = 3ull * mol.GetMaxAtomIdx();
  std::vector<T> converted;
  std::vector<T> gathered;
  if (!dense) gathered.resize(3 * atoms);
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next()) {
    const void* own = nullptr;
    const T* coords = nullptr;
    // Coordinates already stored as T are used in place; others are converted into the buffer
    // first.
    if ((*it)->GetCoordsPtr(own) == Element<T>::kType && own != nullptr) {
      coords = static_cast<const T*>(own);
    } else {
      converted.resize(slots);
      (*it)->GetCoords(converted.data());
      coords = converted.data();
    }
    if (dense) {
      out.write(coords, blockBytes);
      continue;
    }
    T* at = gathered.data();
    // Closes the gaps by copying in iteration order: the atom with index 5 is taken from element
    // 15 on.
    for (AtomIter atom(mol.GetAtoms()); atom && atom->IsValid(); atom->Next(), at += 3)
      std::memcpy(at, coords + 3ull * (*atom)->GetIdx(), 3 * sizeof(T));
    out.write(gathered.data(), blockBytes);
  }
  return true;
}

template <class T>
QvBReturn ReadCartConfs(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length) {
  if (mol.NumAtoms() == 0) return QvBReturn::NoParentClass;
  // Kept per thread: a file of many records would otherwise fault in fresh pages for each.
  thread_local std::vector<unsigned char> body;
  const QvSystem::QvScratchScope trim(body);
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  uint64_t count = 0, active = 0;
  // The body and its header are checked before the existing conformers are deleted, so a failure
  // up to here leaves the molecule as it was.
  if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, count) ||
      !QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, active))
    return QvBReturn::IncorrectSize;
  const int mark = cursor.get();
  if (mark < 0) return QvBReturn::IncorrectSize;
  const bool swap = mark != Element<T>::kMark;

  mol.DeleteConfs();
  // Blocks are sized by the index range while the writer packs live atoms only, so the two agree
  // only if the molecule being filled has no index gaps.
  const uint64_t blockBytes = 3ull * mol.GetMaxAtomIdx() * sizeof(T);
  std::vector<T> block(3ull * mol.GetMaxAtomIdx());
  QvBReturn result = QvBReturn::Success;
  uint64_t blocks = 0;
  while (cursor.Remaining() != 0) {
    ++blocks;
    // A partial last block ends the reading with an error, but the conformers made before it stay.
    if (cursor.Remaining() < blockBytes) {
      result = QvBReturn::IncorrectSize;
      break;
    }
    cursor.read(block.data(), blockBytes);
    if (swap) QvSystem::QvBSwapElements(block.data(), blockBytes, sizeof(T));
    if (QvConfBase* conf = mol.NewConf(block.data())) conf->SetDimension(3);
  }
  if (mol.NumConfs() != 0) {
    // A wrong count is reported without dropping what was read, and an active position out of
    // range falls back to 0, as 7 does with three conformers.
    if (blocks != count) result = QvBReturn::IncorrectSize;
    const unsigned index = active < mol.NumConfs() ? static_cast<unsigned>(active) : 0u;
    if (QvConfBase* conf = mol.GetConf(QvHasIdx<QvConfBase>(index))) mol.SetActive(conf);
  } else {
    // Nothing usable was read: an empty conformer keeps the molecule from being left without one.
    mol.NewConf();
    result = QvBReturn::IncorrectSize;
  }
  return result;
}

}  // namespace

unsigned QvGetMolCoordType(const QvMCMolBase& mol) {
  const QvConfBase* conf = mol.GetActive();
  if (conf == nullptr) {
    ConfIter it(mol.GetConfs());
    if (!it || !it->IsValid()) return 0;
    conf = &**it;
  }
  const void* coords = nullptr;
  return conf->GetCoordsPtr(coords);
}

// Has no type check and converts whatever is stored, so in a group where the first writer to write
// wins, it has to come after the other two.
bool QvMCMolCartConfWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                    QvSystem::QvBinaryIOHandlerBase&) {
  return WriteCartConfs<float>(out, mol, kTag);
}

bool QvMCMolCartConfDoubleWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                          QvSystem::QvBinaryIOHandlerBase&) {
  const unsigned type = QvGetMolCoordType(mol);
  // Long double coordinates are narrowed to double here. For other types, true with nothing
  // written means the record does not apply, not that writing failed.
  if (type != QvCoordsType::Double && type != QvCoordsType::LongDouble) return true;
  return WriteCartConfs<double>(out, mol, kTag);
}

bool QvMCMolCartConfHalfFloatWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                             QvSystem::QvBinaryIOHandlerBase&) {
  if (QvGetMolCoordType(mol) != QvCoordsType::HalfFloat) return true;
  return WriteCartConfs<QvPlatform::QvHalfFloat>(out, mol, kTag);
}

QvBReturn QvMCMolCartConfReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                       uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadCartConfs<float>(in, mol, length);
}

QvBReturn QvMCMolCartConfDoubleReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                             uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadCartConfs<double>(in, mol, length);
}

QvBReturn QvMCMolCartConfHalfFloatReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                                uint64_t length,
                                                QvSystem::QvBinaryIOHandlerBase&) {
  return ReadCartConfs<QvPlatform::QvHalfFloat>(in, mol, length);
}

}  // namespace QvChem
