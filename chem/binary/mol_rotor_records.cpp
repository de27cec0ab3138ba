/*
 * Stores which bonds are rotors and turns those marks into the atom sets that a torsion moves. A
 * mark is a pair of atom indices kept as generic data on a bond; the record writer and reader
 * carry it as a bond position and an end letter, and the rotor builders walk the bonds from the
 * second atom to collect what turns. The other half handles the reference coordinates kept as
 * generic data on a multi-conformer molecule: converters view that array as conformers in any of
 * three element types, and the setters store it anew in a chosen type.
 */
#include "chem/binary/mol_rotor_records.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "chem/binary/mol_scan.h"
#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "chem/model/coord_convert.h"
#include "chem/model/geometry.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"
#include "records/record_decode.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;
using QvPlatform::QvHalfFloat;

namespace {

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;
using ConfIter = std::unique_ptr<QvSystem::QvIterBase<QvConfBase>>;
using DataIter = std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>>;
using MarkData = QvSystem::QvBaseDataT<QvRotorMark>;

// Looks only at the first entry under the rotor tag and gives null when there is none or it holds
// another type. The mark still belongs to the bond, so the pointer must not outlive that data.
const MarkData* MarkOf(const QvBondBase& bond) {
  DataIter it(bond.GetDataIter(QvRotorTag()));
  if (!it || !it->IsValid()) return nullptr;
  return dynamic_cast<const MarkData*>(&**it);
}

// Element conversions by the molecule model's rules: halves become floats first.
template <class D, class S>
void Convert(D* dst, const S* src, size_t n) {
  // Equal types are settled first, so the half-float branch only ever converts to float or double,
  // and the last branch is left with double to half.
  if constexpr (std::is_same_v<D, S>) {
    std::copy(src, src + n, dst);
  } else if constexpr (std::is_same_v<S, QvHalfFloat>) {
    for (size_t k = 0; k < n; ++k) dst[k] = static_cast<D>(static_cast<float>(src[k]));
  } else if constexpr (std::is_same_v<S, float> && std::is_same_v<D, double>) {
    QvFloatToDoubleCoords(dst, src, static_cast<unsigned>(n));
  } else if constexpr (std::is_same_v<S, float> && std::is_same_v<D, QvHalfFloat>) {
    QvFloatToHalfCoords(dst, src, static_cast<unsigned>(n));
  } else if constexpr (std::is_same_v<S, double> && std::is_same_v<D, float>) {
    QvDoubleToFloatCoords(dst, src, static_cast<unsigned>(n));
  } else {
    QvDoubleToHalfCoords(dst, src, static_cast<unsigned>(n));
  }
}

template <class T>
constexpr unsigned CoordType() {
  if constexpr (std::is_same_v<T, float>) return QvCoordsType::Float;
  if constexpr (std::is_same_v<T, double>) return QvCoordsType::Double;
  return QvCoordsType::HalfFloat;
}

template <class T>
bool SetRotorCart(QvMCMolBase& mol, const QvBaseDataConvertorBase& converter) {
  std::vector<T> values;
  // Copied out before the deletion because the converter may point into the very entry that is
  // about to be replaced. If this fails, the molecule keeps its old coordinates. After the
  // deletion such a converter must not be used again.
  if (!converter.GetAllRefCoords(values)) return false;
  mol.DeleteData(QvMCMolRotorCartTag());
  return mol.AddData(QvSystem::QvBaseDataTPtr<T*>(QvMCMolRotorCartTag(), values.data(),
                                                  static_cast<unsigned>(values.size())));
}

}  // namespace

unsigned QvRotorTag() {
  static const unsigned tag = QvSystem::QvGetTag("__rotorTag__");
  return tag;
}
unsigned QvMCMolRotorCartTag() {
  static const unsigned tag = QvSystem::QvGetTag("QvMCMolRotorCart");
  return tag;
}
unsigned QvConfTorsionTag() {
  static const unsigned tag = QvSystem::QvGetTag("QvConfTorsion");
  return tag;
}

// The body is the number of marked bonds, then for each its position and the letter 'b' or 'e' for
// the bond end that is the mark's first atom. It is built apart from the output, so a mark that
// fits neither end gives false with nothing written.
bool QvMolRotorWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                               QvSystem::QvBinaryIOHandlerBase&) {
  std::string body;
  unsigned char code[10];
  uint32_t marked = 0;
  // Marks are generic data: a molecule whose bonds hold none has no rotors.
  if (const QvMolScan* scan = QvFindMolScan(mol); scan != nullptr && !scan->anyBondData)
    return true;
  for (BondIter it(mol.GetBonds()); it && it->IsValid(); it->Next())
    marked += (*it)->HasData(QvRotorTag()) ? 1 : 0;
  if (marked == 0) return true;
  body.append(reinterpret_cast<char*>(code), QvSystem::QvBEncodeDataLength(marked, code));
  uint32_t position = 0;
  // position counts unmarked bonds too, which is why it advances in the loop header, where
  // continue cannot skip it. The reader looks this number up as a bond index.
  for (BondIter it(mol.GetBonds()); it && it->IsValid(); it->Next(), ++position) {
    const QvBondBase& bond = **it;
    if (!bond.HasData(QvRotorTag())) continue;
    const MarkData* mark = MarkOf(bond);
    char end = 0;
    // Only the first atom is compared, as the reader takes the second from the bond's other end. A
    // bond from 5 to 9 marked (9, 5) is written as 'e' and read back as (9, 5).
    if (mark != nullptr && bond.GetBgnIdx() == mark->GetValue().first) {
      end = 'b';
    } else if (mark != nullptr && bond.GetEndIdx() == mark->GetValue().first) {
      end = 'e';
    } else {
      QvSystem::QvErrorHandler::Warning("Corrupted rotor data");
      return false;
    }
    body.append(reinterpret_cast<char*>(code), QvSystem::QvBEncodeDataLength(position, code));
    body.push_back(end);
  }
  QvSystem::QvBWriteTag(out, kTag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(body.size()));
  out.write(body);
  return true;
}

// Marks are set as the entries are read, so those made before an error stay on their bonds. Bytes
// after the last counted entry are ignored.
QvBReturn QvMolRotorReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                  QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  uint64_t count = 0;
  if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, count)) return QvBReturn::IncorrectSize;
  if (count == 0) return QvBReturn::Success;
  uint64_t done = 0;
  // A body that ends early leaves the loop with done below count, which the last line turns into
  // IncorrectSize.
  while (done < count && cursor.Remaining() != 0) {
    uint64_t position = 0;
    if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, position)) break;
    if (cursor.Remaining() == 0) break;
    const int end = cursor.get();
    if (end != 'b' && end != 'e') return QvBReturn::CheckFailed;
    // Counted before the bond is looked up: a position without a bond gives a warning but does not
    // make the record fail.
    ++done;
    QvBondBase* bond = mol.GetBond(QvHasIdx<QvBondBase>(static_cast<unsigned>(position)));
    if (bond == nullptr || position > 0xFFFFFFFFull) {
      QvSystem::QvErrorHandler::Warning("rotor bond not found");
      continue;
    }
    const unsigned bgn = bond->GetBgnIdx(), fin = bond->GetEndIdx();
    bond->SetData<QvRotorMark>(QvRotorTag(), end == 'b' ? QvRotorMark(bgn, fin)
                                                        : QvRotorMark(fin, bgn));
  }
  return done == count ? QvBReturn::Success : QvBReturn::IncorrectSize;
}

// Builds the rotor of a single bond. Without a mark the rotor comes back as constructed; if one of
// the two atoms is missing, a and b are set but moving stays empty. In a chain 0-1-2-3-4 marked
// (1, 2), moving becomes 3, 4: the axis atoms are never listed.
QvTorsionRotor QvMakeTorsionRotor(const QvMolBase& mol, const QvBondBase& bond) {
  QvTorsionRotor rotor;
  const MarkData* mark = MarkOf(bond);
  if (mark == nullptr) return rotor;
  rotor.a = mark->GetValue().first;
  rotor.b = mark->GetValue().second;
  const QvAtomBase* a = mol.GetAtom(QvHasIdx<QvAtomBase>(rotor.a));
  QvAtomBase* b = mol.GetAtom(QvHasIdx<QvAtomBase>(rotor.b));
  if (a == nullptr || b == nullptr) return rotor;
  // Breadth first from B, never stepping onto A.
  std::vector<bool> seen(mol.GetMaxAtomIdx(), false);
  seen[rotor.a] = seen[rotor.b] = true;
  std::vector<QvAtomBase*> queue{b};
  // Indexed rather than iterated, because the queue grows inside the loop and may move in memory.
  for (size_t head = 0; head < queue.size(); ++head) {
    AtomIter nbrs(queue[head]->GetAtoms());
    for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
      const unsigned idx = (*nbrs)->GetIdx();
      if (idx >= seen.size() || seen[idx]) continue;
      seen[idx] = true;
      rotor.moving.push_back(idx);
      queue.push_back(&**nbrs);
    }
  }
  return rotor;
}

// Turns the moving atoms about the line through b and a as the coordinates now stand. coords is
// indexed by atom index, so atom 4 has values 12 to 14, and the array must reach the highest index
// used. A zero or NaN angle, or a failed matrix, leaves the coordinates unchanged.
void QvTorsionRotor::Rotate(double* coords, double angle) const {
  if (angle == 0.0 || std::isnan(angle)) return;
  double matrix[9], shift[3];
  if (!QvMakeAxisRotation(matrix, shift, coords + 3ull * b, coords + 3ull * a, angle)) return;
  for (unsigned idx : moving) {
    double* p = coords + 3ull * idx;
    // All three are read before any is overwritten, since each new value depends on all the old
    // ones.
    const double x = p[0], y = p[1], z = p[2];
    p[0] = matrix[0] * x + matrix[1] * y + matrix[2] * z + shift[0];
    p[1] = matrix[3] * x + matrix[4] * y + matrix[5] * z + shift[1];
    p[2] = matrix[6] * x + matrix[7] * y + matrix[8] * z + shift[2];
  }
}

// Appends to rotors and returns its whole size, including entries that were there before the call.
// Marks whose atoms are missing are passed over, so there may be fewer new rotors than marks.
size_t QvGetTorsionRotors(std::vector<QvTorsionRotor>& rotors, const QvMolBase& mol) {
  // One pass over the bonds gives the neighbour lists (index ranges into one array) and the
  // marks; each rotor is then a breadth-first walk from B that never steps onto A.
  const unsigned slots = mol.GetMaxAtomIdx();
  std::vector<unsigned> start(slots + 1, 0);
  std::vector<std::pair<unsigned, unsigned>> ends;
  std::vector<QvRotorMark> marks;
  for (BondIter it(mol.GetBonds()); it && it->IsValid(); it->Next()) {
    const unsigned bgn = (*it)->GetBgnIdx(), end = (*it)->GetEndIdx();
    if (bgn >= slots || end >= slots) continue;
    ends.emplace_back(bgn, end);
    // Counted one slot up so that the running sum turns counts into range starts. Bonds 0-1 and
    // 1-2 over three slots count as 0, 1, 2, 1 and sum to 0, 1, 3, 4, so atom 1 has its neighbours
    // at places 1 and 2.
    ++start[bgn + 1];
    ++start[end + 1];
    if (const MarkData* mark = MarkOf(**it)) marks.push_back(mark->GetValue());
  }
  if (marks.empty()) return rotors.size();
  for (unsigned i = 0; i < slots; ++i) start[i + 1] += start[i];
  std::vector<unsigned> nbrs(start[slots]);
  // A copy of the range starts that moves on as neighbours are placed; start itself must stay
  // intact for the walks.
  std::vector<unsigned> fill(start.begin(), start.end() - 1);
  for (const auto& [bgn, end] : ends) {
    nbrs[fill[bgn]++] = end;
    nbrs[fill[end]++] = bgn;
  }
  // Holds the number of the last walk that reached each atom. Raising stamp makes all earlier
  // entries stale, so nothing is cleared between rotors; it is raised before first use because 0
  // means not reached.
  std::vector<unsigned> seen(slots, 0);
  unsigned stamp = 0;
  for (const QvRotorMark& mark : marks) {
    if (mol.GetAtom(QvHasIdx<QvAtomBase>(mark.first)) == nullptr ||
        mol.GetAtom(QvHasIdx<QvAtomBase>(mark.second)) == nullptr)
      continue;
    QvTorsionRotor& rotor = rotors.emplace_back();
    rotor.a = mark.first;
    rotor.b = mark.second;
    ++stamp;
    seen[rotor.a] = seen[rotor.b] = stamp;
    size_t head = rotor.moving.size();
    // moving is result and queue in one, with head the next atom to expand. For the chain
    // 0-1-2-3-4 marked (1, 2), atom 2 adds 3, 3 adds 4, 4 adds nothing, and head meets the size at
    // 2.
    for (unsigned from = rotor.b;; from = rotor.moving[head++]) {
      for (unsigned k = start[from]; k < start[from + 1]; ++k) {
        const unsigned idx = nbrs[k];
        if (seen[idx] == stamp) continue;
        seen[idx] = stamp;
        rotor.moving.push_back(idx);
      }
      if (head == rotor.moving.size()) break;
    }
  }
  return rotors.size();
}

// count is the number of single values, not of atoms or conformers. The molecule is only pointed
// to and must outlive the converter.
template <class T>
QvBaseDataConverter<T>::QvBaseDataConverter(const QvMCMolBase& mol, unsigned count)
    : mol_(&mol), count_(count) {}

// Accepts the array only if it divides into whole conformers: with 10 atom slots a conformer takes
// 30 values, so 90 make three conformers and 100 are refused. The values are not copied, so they
// must stay alive, and the molecule's highest atom index must not change while the converter is in
// use.
template <class T>
bool QvBaseDataConverter<T>::SetArray(const T* values) {
  const uint64_t perConf = 3ull * mol_->GetMaxAtomIdx();
  if (perConf == 0) {
    QvSystem::QvErrorHandler::Warning(
        "No atoms found for rotor offset compressed molecule, something is very broken.");
    return false;
  }
  if (count_ == 0 || count_ % perConf != 0) {
    QvSystem::QvErrorHandler::Warning(
        "Incorrect number of reference coordinates (%i), a rotor offset compressed molecule "
        "was probably improperly altered.",
        static_cast<int>(count_));
    return false;
  }
  if (values == nullptr) {
    QvSystem::QvErrorHandler::Warning("NULL pointer encountered for reference coordinates while");
    return false;
  }
  values_ = values;
  return true;
}

template <class T>
unsigned QvBaseDataConverter<T>::GetCoordType() const {
  return CoordType<T>();
}

template <class T>
uint64_t QvBaseDataConverter<T>::NumRefConfs() const {
  const uint64_t perConf = 3ull * mol_->GetMaxAtomIdx();
  return perConf == 0 ? 0 : count_ / perConf;
}

template <class T>
template <class D>
bool QvBaseDataConverter<T>::RefConf(D* out, uint64_t k) const {
  // In 64 bits: a stored k times the conformer size must not wrap past the check.
  const uint64_t perConf = 3ull * mol_->GetMaxAtomIdx();
  if (values_ == nullptr || perConf == 0 || k >= NumRefConfs()) {
    QvSystem::QvErrorHandler::Warning("Attempting to read a reference conformer that doesn't exist");
    return false;
  }
  Convert(out, values_ + perConf * k, perConf);
  return true;
}

template <class T>
template <class D>
bool QvBaseDataConverter<T>::RefCoords(std::vector<D>& out,
                                       const std::vector<unsigned>& sel) const {
  if (count_ == 0 || values_ == nullptr) return false;
  const uint64_t perConf = 3ull * mol_->GetMaxAtomIdx();
  const uint64_t confs = NumRefConfs();
  out.resize(3 * sel.size() * confs);
  D* at = out.data();
  for (uint64_t c = 0; c < confs; ++c)
    for (unsigned idx : sel) {
      Convert(at, values_ + c * perConf + 3ull * idx, 3);
      at += 3;
    }
  return true;
}

template <class T>
template <class D>
bool QvBaseDataConverter<T>::AllRefCoords(std::vector<D>& out) const {
  if (count_ == 0 || values_ == nullptr) return false;
  out.resize(count_);
  Convert(out.data(), values_, count_);
  return true;
}

// The member definitions are in this .cpp, so other sources can link only the element types
// instantiated here.
template class QvBaseDataConverter<float>;
template class QvBaseDataConverter<double>;
template class QvBaseDataConverter<QvHalfFloat>;

// Gives the converter and the data entry it reads. With no entry, several entries or an unsuitable
// type both are null; an entry of a suitable type whose array is refused comes back without a
// converter, so callers must test first. The converter points into the molecule's data and must be
// dropped before that data is deleted or replaced.
std::pair<std::unique_ptr<QvBaseDataConvertorBase>, const QvSystem::QvBaseData*>
QvMakeRotorCartConverter(const QvMCMolBase& mol) {
  std::pair<std::unique_ptr<QvBaseDataConvertorBase>, const QvSystem::QvBaseData*> result{
      nullptr, nullptr};
  DataIter it(mol.GetDataIter(QvMCMolRotorCartTag()));
  if (!it || !it->IsValid()) {
    QvSystem::QvErrorHandler::Warning("No reference coordinates for rotor offset compression.");
    return result;
  }
  const QvSystem::QvBaseData* entry = &**it;
  it->Next();
  if (it->IsValid()) {
    QvSystem::QvErrorHandler::Warning(
        "Multiple sets of reference coordinates for rotor offset compression.");
    return result;
  }
  auto make = [&](auto* typed) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(typed->GetArray())>>;
    auto converter = std::make_unique<QvBaseDataConverter<T>>(mol, typed->GetCount());
    if (converter->SetArray(typed->GetArray())) result.first = std::move(converter);
    result.second = entry;
  };
  if (const auto* f = dynamic_cast<const QvSystem::QvBaseDataTPtr<float*>*>(entry)) {
    make(f);
  } else if (const auto* d = dynamic_cast<const QvSystem::QvBaseDataTPtr<double*>*>(entry)) {
    make(d);
  } else if (const auto* h = dynamic_cast<const QvSystem::QvBaseDataTPtr<QvHalfFloat*>*>(entry)) {
    make(h);
  } else {
    QvSystem::QvErrorHandler::Warning(
        "Reference coordinates are the improper type for rotor offset compression.");
  }
  return result;
}

// Removes the conformer torsions, the reference coordinates and the bond marks together, as they
// describe one compressed state. Converters made from this molecule's coordinates must not be used
// afterwards.
bool QvClearRotorOffsetData(QvMCMolBase& mol) {
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next())
    (*it)->DeleteData(QvConfTorsionTag());
  mol.DeleteData(QvMCMolRotorCartTag());
  for (BondIter it(mol.GetBonds()); it && it->IsValid(); it->Next())
    (*it)->DeleteData(QvRotorTag());
  return true;
}

bool QvHasRotorCart(const QvMolBase& mol) { return mol.HasData(QvMCMolRotorCartTag()); }

// The three setters differ only in the stored element type, which later decides the branch
// QvMakeRotorCartConverter takes.
bool QvSetRotorCartFloat(QvMCMolBase& mol, const QvBaseDataConvertorBase& converter) {
  return SetRotorCart<float>(mol, converter);
}
bool QvSetRotorCartDouble(QvMCMolBase& mol, const QvBaseDataConvertorBase& converter) {
  return SetRotorCart<double>(mol, converter);
}
bool QvSetRotorCartHalf(QvMCMolBase& mol, const QvBaseDataConvertorBase& converter) {
  return SetRotorCart<QvHalfFloat>(mol, converter);
}

}  // namespace QvChem
