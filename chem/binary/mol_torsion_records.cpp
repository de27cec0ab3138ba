/*
 * Stores conformers as a reference conformer index plus one torsion offset per rotor, and rebuilds
 * their coordinates from that on reading. Writing has a plain form and a Huffman-coded form; the
 * coded one steps aside without an error when it cannot be used or would not be smaller. Reading
 * plans the rotors from the marks on the molecule's bonds, bounds the conformer count by the body
 * size, then copies each reference conformer and turns it rotor by rotor. The rotor count is not
 * in the record, so the bonds, their rotor marks and the reference conformers must be on the
 * molecule before a record is read. Scratch arrays are kept per thread and set up again for each
 * record.
 */
#include "chem/binary/mol_torsion_records.h"

#include <cinttypes>  // PRIu32 in the encoding warning
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>  // the scratch structs name their containers
#include <type_traits>

#include "chem/binary/mol_conf_records.h"
#include "chem/binary/mol_rotor_records.h"
#include "chem/binary/torsion_compression.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "foundation/error_handler.h"
#include "foundation/half_float.h"
#include "foundation/kept_scratch.h"
#include "records/record_decode.h"
#include "records/record_framing.h"
#include "records/record_reader.h"  // the build allowance

namespace QvChem {

using QvPlatform::QvHalfFloat;
using QvSystem::QvBReturn;

// One shared constant object, built on first use, so callers may hold the reference for the life
// of the program.
const QvConfTorsion& QvConfTorsion::Empty() {
  static const QvConfTorsion empty;
  return empty;
}

namespace {

using ConfIter = std::unique_ptr<QvSystem::QvIterBase<QvConfBase>>;

// What the shared reader and writer templates need to know of a stored number type: the first byte
// of its plain record, the conversions to and from double, and the decimals shown in warnings.
// There is no general definition, so another type fails to compile until it gets its own
// specialisation.
template <class T>
struct Value;
template <>
struct Value<float> {
  static constexpr unsigned char kMark = '?';
  static float From(double v) { return static_cast<float>(v); }
  static double ToDouble(float v) { return v; }
  static int Decimals() { return 6; }
};
template <>
struct Value<double> {
  static constexpr unsigned char kMark = '?';
  static double From(double v) { return v; }
  static double ToDouble(double v) { return v; }
  static int Decimals() { return 12; }
};
template <>
struct Value<QvHalfFloat> {
  static constexpr unsigned char kMark = 1;  // byte-order flag: little-endian
  static QvHalfFloat From(double v) { return QvHalfFloat(v); }
  static double ToDouble(QvHalfFloat v) { return static_cast<float>(v); }
  static int Decimals() { return 3; }
};

// Which torsion writers apply to which coordinate storage: double and half float only to
// their own, float to any.
template <class T>
bool WritesFor(const QvMCMolBase& mol) {
  const unsigned type = QvGetMolCoordType(mol);
  if constexpr (std::is_same_v<T, double>)
    return type == QvCoordsType::Double || type == QvCoordsType::LongDouble;
  if constexpr (std::is_same_v<T, QvHalfFloat>) return type == QvCoordsType::HalfFloat;
  return true;
}

const QvConfTorsion& TorsionOf(const QvConfBase& conf) {
  // A mismatched entry warns and reads as the empty value.
  return conf.GetData<QvConfTorsion>(QvConfTorsionTag());
}

// The place in iteration order, not the conformer's index. It is 0 both when the first conformer
// is active and when no active one is found, which is why the writers can leave a 0 out of the
// record.
uint32_t ActivePosition(const QvMCMolBase& mol) {
  const QvConfBase* active = mol.GetActive();
  uint32_t place = 0;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next(), ++place)
    if (&**it == active) return place;
  return 0;
}

void PutLength(std::string& body, uint64_t value) {
  unsigned char code[10];
  body.append(reinterpret_cast<const char*>(code), QvSystem::QvBEncodeDataLength(value, code));
}

// The length goes ahead of the body, so the body has to be complete before this is called; a
// writer that gives up earlier has put nothing into the stream.
bool WriteRecord(QvPlatform::qvostream& out, const char* tag, const std::string& body) {
  QvSystem::QvBWriteTag(out, tag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(body.size()));
  out.write(body);
  return true;
}

void WarnInconsistent() {
  QvSystem::QvErrorHandler::Warning(
      "Corrupted QvConfTorsion data, number of torsions should be consistent");
}

template <class T>
bool WritePlain(QvPlatform::qvostream& out, const QvMCMolBase& mol, const char* tag) {
  if (!WritesFor<T>(mol) || mol.NumConfs() == 0) return true;
  // One conformer without torsion data is enough to leave the record out, since the record has no
  // way to say that a conformer lacks offsets. This is a success, not a failure.
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next())
    if (!(*it)->HasData(QvConfTorsionTag())) return true;
  // The reader needs the same converter to get at the reference conformers and refuses the record
  // without it, so a record that could not be read back is not written.
  if (!IsValid(QvMakeRotorCartConverter(mol).first)) return false;

  std::string body;
  // Body layout: the mark byte, the conformer count, then for each conformer its reference index
  // and its raw offsets, and last the active position if it is not 0. With 3 float rotors a
  // conformer takes its index code plus 12 bytes.
  body.push_back(static_cast<char>(Value<T>::kMark));
  PutLength(body, mol.NumConfs());
  size_t rotors = 0;
  bool first = true;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next()) {
    const QvConfTorsion& torsion = TorsionOf(**it);
    if (first) rotors = torsion.offsets.size();
    first = false;
    // The record does not state how many offsets a conformer has. The reader steps through the
    // body by the molecule's rotor count, so one conformer of another length would shift all that
    // follow it.
    if (torsion.offsets.size() != rotors) {
      WarnInconsistent();
      return false;
    }
    PutLength(body, torsion.reference);
    for (double offset : torsion.offsets) {
      const T value = Value<T>::From(offset);
      // The bytes go out in the machine's own order; the reader compares the mark byte with its
      // own and swaps the elements when they differ.
      body.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
  }
  if (const uint32_t active = ActivePosition(mol); active != 0) PutLength(body, active);
  return WriteRecord(out, tag, body);
}

// Works in two passes: the first checks the conformers and counts how often each value occurs, the
// second encodes the values in the same order. Returning true without output leaves the molecule
// to another record form, while false reports bad data or a failed encoding.
template <class T>
bool WriteCompressed(QvPlatform::qvostream& out, const QvMCMolBase& mol, const char* tag) {
  if (!WritesFor<T>(mol) || mol.NumConfs() == 0) return true;
  QvFrequencyTable<T> table;
  uint64_t occurrences = 0;
  size_t rotors = 0;
  bool seen = false;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next()) {
    const QvConfTorsion& torsion = TorsionOf(**it);
    if (torsion.reference == QvConfTorsion::kNoReference) return true;
    if (torsion.offsets.empty()) {
      QvSystem::QvErrorHandler::Warning(
          "Corrupted QvConfTorsion data, number of torsions should be greater than zero");
      return false;
    }
    if (seen && torsion.offsets.size() != rotors) {
      WarnInconsistent();
      return false;
    }
    rotors = torsion.offsets.size();
    seen = true;
    if (torsion.reference > kQvMaxCompressedReference) return true;
    // The reference index is coded as a value of T in the same table as the offsets, so reference
    // 0 and an offset of 0.0 count as one symbol.
    ++table[Value<T>::From(static_cast<double>(torsion.reference))];
    for (double offset : torsion.offsets) {
      // NaN has no place in an ordered symbol table; the plain record keeps it.
      if (std::isnan(offset)) return true;
      ++table[Value<T>::From(offset)];
    }
    // One reference and one value per rotor: 4 conformers with 3 rotors give 16 occurrences, so as
    // floats the coded form must come out below 64 bytes to be written.
    occurrences += 1 + rotors;
  }
  // Reached when the molecule reports conformers but the iterator gave none, so there is nothing
  // to build a code from.
  if (!seen) {
    WarnInconsistent();
    return false;
  }
  if (!IsValid(QvMakeRotorCartConverter(mol).first)) return false;

  QvPlatform::qvosstream body;
  unsigned char code[10];
  // The conformer count stands uncoded ahead of everything the encoder writes, because the reader
  // needs it for its size check before it sets up a decoder.
  body.write(code, QvSystem::QvBEncodeDataLength(mol.NumConfs(), code));
  QvHuffmanEncoder<T> encoder(body, table);
  // A code the encoder could not build leaves the plain record to the next writer.
  if (!encoder.IsValid()) return true;
  if (encoder.CompressedSize(table) >= occurrences * sizeof(T)) return true;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next()) {
    const QvConfTorsion& torsion = TorsionOf(**it);
    // The reference goes first, then the offsets in rotor order. The decoder gets no other
    // separator between conformers, so this order must match the loop in ReadBody.
    if (!encoder.Write(Value<T>::From(static_cast<double>(torsion.reference)))) {
      char text[16];
      std::snprintf(text, sizeof text, "%" PRIu32, torsion.reference);
      QvSystem::QvErrorHandler::Warning("Failed to encode reference conformer index: %s", text);
      return false;
    }
    for (double offset : torsion.offsets) {
      const T value = Value<T>::From(offset);
      if (!encoder.Write(value)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", Value<T>::Decimals(),
                      Value<T>::ToDouble(value));
        QvSystem::QvErrorHandler::Warning("Failed to encode torsion value: %s", text);
        return false;
      }
    }
  }
  // Pending codes must be out before the active position is appended, since that is a plain length
  // code which the reader takes from the stream after ending the coded part.
  encoder.Flush();
  if (const uint32_t active = ActivePosition(mol); active != 0) {
    body.write(code, QvSystem::QvBEncodeDataLength(active, code));
  }
  return WriteRecord(out, tag, body.GetString());
}

// Makes the active position (or the first conformer) active; a position past the
// conformers counts as 0.
void Activate(QvMCMolBase& mol, uint64_t position) {
  if (position >= mol.GetMaxConfIdx()) position = 0;
  if (QvConfBase* conf = mol.GetConf(QvHasIdx<QvConfBase>(static_cast<unsigned>(position))))
    mol.SetActive(conf);
}

// The rotors of a molecule as flat arrays, the same rotors in the same order as
// QvGetTorsionRotors gives, with the scratch of their making: kept per thread, so that
// reading a record allocates nothing for them once the arrays have grown.
struct RotorPlan {
  std::vector<unsigned> a, b;      // rotor r turns about the axis from A to B
  std::vector<unsigned> begin;     // rotor r moves moving[begin[r]] .. moving[begin[r + 1] - 1]
  std::vector<unsigned> moving;
  // start and nbrs are a flat neighbour list: the neighbours of atom i are nbrs[start[i]] up to
  // nbrs[start[i + 1] - 1]. fill holds the next free place per atom while the list is built, and
  // seen the number of the last rotor whose walk reached the atom.
  std::vector<unsigned> start, nbrs, fill, seen;
  std::vector<std::pair<unsigned, unsigned>> ends;
  std::vector<QvRotorMark> marks;

  size_t Count() const { return a.size(); }
  // Names the containers for the scratch scope in ReadBody; a container added to the plan belongs
  // in this list too.
  auto ScratchParts() const {
    return std::tie(a, b, begin, moving, start, nbrs, fill, seen, ends, marks);
  }
};

// The type is compared before the cast, so an entry of another type under the rotor tag counts as
// no mark. The pointer leads into the bond's own data; PlanRotors copies the mark at once.
const QvRotorMark* MarkOf(const QvBondBase& bond) {
  const QvSystem::QvBaseImpl* impl = bond.GetImpl();
  const QvSystem::QvBaseData* entry = impl ? impl->FindData(QvRotorTag()) : nullptr;
  if (entry == nullptr || entry->GetTypeId() != QvSystem::QvGetTypeId<QvRotorMark>())
    return nullptr;
  return &static_cast<const QvSystem::QvBaseDataT<QvRotorMark>*>(entry)->GetValue();
}

// Builds the neighbour list from the bonds, then walks outwards from the far atom of each mark to
// find what that rotor moves. Rotors come out in bond order, which is the order the stored offsets
// follow.
void PlanRotors(const QvMolBase& mol, RotorPlan& plan) {
  plan.a.clear();
  plan.b.clear();
  plan.moving.clear();
  plan.ends.clear();
  plan.marks.clear();
  // The leading 0 lets rotor r always end at begin[r + 1]. Two rotors that move 3 and 2 atoms give
  // 0, 3, 5.
  plan.begin.assign(1, 0);
  const unsigned slots = mol.GetMaxAtomIdx();
  plan.start.assign(slots + 1, 0);
  for (std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds()); it && it->IsValid();
       it->Next()) {
    const unsigned bgn = (*it)->GetBgnIdx(), end = (*it)->GetEndIdx();
    if (bgn >= slots || end >= slots) continue;
    plan.ends.emplace_back(bgn, end);
    // Counts are put one place ahead so that the running sum below turns them into start
    // positions. Bonds 0-1 and 1-2 on three atoms give counts 0, 1, 2, 1 and then starts 0, 1, 3,
    // 4.
    ++plan.start[bgn + 1];
    ++plan.start[end + 1];
    if (const QvRotorMark* mark = MarkOf(**it)) plan.marks.push_back(*mark);
  }
  // Without marks there are no rotors, so the neighbour list is left unfinished; nothing reads it
  // when Count() is 0.
  if (plan.marks.empty()) return;
  for (unsigned i = 0; i < slots; ++i) plan.start[i + 1] += plan.start[i];
  plan.nbrs.resize(plan.start[slots]);
  plan.fill.assign(plan.start.begin(), plan.start.end() - 1);
  for (const auto& [bgn, end] : plan.ends) {
    plan.nbrs[plan.fill[bgn]++] = end;
    plan.nbrs[plan.fill[end]++] = bgn;
  }
  // Each rotor has its own stamp, starting at 1, so the array is cleared once per molecule and not
  // once per rotor.
  plan.seen.assign(slots, 0);
  unsigned stamp = 0;
  for (const QvRotorMark& mark : plan.marks) {
    if (mark.first >= slots || mark.second >= slots ||
        mol.GetAtom(QvHasIdx<QvAtomBase>(mark.first)) == nullptr ||
        mol.GetAtom(QvHasIdx<QvAtomBase>(mark.second)) == nullptr)
      continue;
    plan.a.push_back(mark.first);
    plan.b.push_back(mark.second);
    ++stamp;
    // Stamping both axis atoms keeps the walk from stepping straight back over the axis to A, and
    // keeps A and B out of the moving atoms.
    plan.seen[mark.first] = plan.seen[mark.second] = stamp;
    size_t head = plan.moving.size();
    // A breadth-first walk that uses the tail of moving as its queue, with head as the next atom
    // to expand. In the chain 0-1-2-3-4 with a mark from 1 to 2, atom 2 adds 3, atom 3 adds 4,
    // atom 4 adds none and the walk ends.
    for (unsigned from = mark.second;; from = plan.moving[head++]) {
      for (unsigned k = plan.start[from]; k < plan.start[from + 1]; ++k) {
        const unsigned idx = plan.nbrs[k];
        if (plan.seen[idx] == stamp) continue;
        plan.seen[idx] = stamp;
        plan.moving.push_back(idx);
      }
      if (head == plan.moving.size()) break;
    }
    plan.begin.push_back(static_cast<unsigned>(plan.moving.size()));
  }
}

// QvTorsionRotor::Rotate for rotor r of the plan, with the same arithmetic in the same order
// (so the same coordinates), inlined into the rebuild loop.
// The cosine and sine of a torsion.
struct Turning {
  double c = 1.0, s = 0.0;
  bool still = true;  // 0 or NaN: nothing moves
};

// The angle is in radians. Zero is common enough to skip outright, and a NaN would otherwise
// spread into the coordinates of all atoms the rotor moves.
Turning TurningOf(double angle) {
  if (angle == 0.0 || std::isnan(angle)) return {};
  return {std::cos(angle), std::sin(angle), false};
}

void Turn(const RotorPlan& plan, size_t r, double* coords, const Turning& turning) {
  if (turning.still) return;
  const double* pa = coords + 3ull * plan.b[r];  // the axis runs through B ...
  const double* pb = coords + 3ull * plan.a[r];  // ... towards A, and is turned about reversed
  const double ax = pb[0] - pa[0], ay = pb[1] - pa[1], az = pb[2] - pa[2];
  const double length2 = ax * ax + ay * ay + az * az;
  // Two axis atoms at the same point give no direction, and dividing by the length would fill the
  // coordinates with NaN, so the rotor is left unturned.
  if (length2 == 0.0) return;
  const double inv = 1.0 / std::sqrt(length2);
  const double ux = ax * inv, uy = ay * inv, uz = az * inv;
  const double c = turning.c, s = turning.s, k = 1.0 - c;
  double m[9];
  // The rotation matrix about the unit vector from B to A, with the signs of the sine terms set
  // for the reverse sense. With B at the origin, that vector along z and a quarter turn (c = 0, s
  // = 1), the point (1, 0, 0) goes to (0, -1, 0).
  m[0] = k * ux * ux + c, m[1] = k * ux * uy + s * uz, m[2] = k * ux * uz - s * uy;
  m[3] = k * ux * uy - s * uz, m[4] = k * uy * uy + c, m[5] = k * uy * uz + s * ux;
  m[6] = k * ux * uz + s * uy, m[7] = k * uy * uz - s * ux, m[8] = k * uz * uz + c;
  const double x0 = pa[0], y0 = pa[1], z0 = pa[2];
  // The shift that keeps B in place: B minus the rotated B. Without it the atoms would turn about
  // the origin and not about the bond.
  const double t0 = x0 - (m[0] * x0 + m[1] * y0 + m[2] * z0);
  const double t1 = y0 - (m[3] * x0 + m[4] * y0 + m[5] * z0);
  const double t2 = z0 - (m[6] * x0 + m[7] * y0 + m[8] * z0);
  for (unsigned k2 = plan.begin[r]; k2 < plan.begin[r + 1]; ++k2) {
    double* p = coords + 3ull * plan.moving[k2];
    const double x = p[0], y = p[1], z = p[2];
    p[0] = m[0] * x + m[1] * y + m[2] * z + t0;
    p[1] = m[3] * x + m[4] * y + m[5] * z + t1;
    p[2] = m[6] * x + m[7] * y + m[8] * z + t2;
  }
}

// The reference conformers as doubles, each converted the first time a conformer names it;
// kept per thread like the rotor plan.
class ReferenceCache {
 public:
  // Must run before the first Copy of a record. Clearing done_ makes older values unusable, so
  // values_ only has to grow and may keep stale numbers.
  void Reset(const QvBaseDataConvertorBase& converter, uint64_t perConf) {
    converter_ = &converter;
    perConf_ = perConf;
    const uint64_t refs = converter.NumRefConfs();
    done_.assign(refs, 0);
    if (values_.size() < refs * perConf) values_.resize(refs * perConf);
  }
  // False, after the converter's warning, when there is no such reference conformer.
  bool Copy(double* out, uint64_t k) {
    if (k >= done_.size()) return converter_->GetRefConf(out, k);
    // With 10 atom slots a conformer takes 30 doubles, so reference 2 lies at 60 to 89.
    double* cached = values_.data() + k * perConf_;
    if (!done_[k]) {
      if (!converter_->GetRefConf(cached, k)) return false;
      done_[k] = 1;
    }
    // The caller gets a copy because it turns the coordinates in place; the cached conformer must
    // stay as it was for the next one that names it.
    std::copy(cached, cached + perConf_, out);
    return true;
  }
  auto ScratchParts() const { return std::tie(done_, values_); }

 private:
  // Not owned: it points to the converter local to ReadBody and is good only during that call.
  const QvBaseDataConvertorBase* converter_ = nullptr;
  uint64_t perConf_ = 0;
  std::vector<unsigned char> done_;
  std::vector<double> values_;
};

// One conformer from its reference conformer and offsets (with their turnings); 7 when the
// reference conformer does not exist.
QvBReturn Rebuild(QvMCMolBase& mol, ReferenceCache& references, const RotorPlan& rotors,
                  uint64_t reference, const std::vector<double>& offsets,
                  const std::vector<Turning>& turnings, std::vector<double>& coords, bool keep) {
  if (!references.Copy(coords.data(), reference)) return QvBReturn::CorruptHeader;
  // The rotors act one after another on the same coordinates, so a later axis may already have
  // been moved by an earlier rotor. Another order could give other coordinates.
  for (size_t r = 0; r < rotors.Count(); ++r) Turn(rotors, r, coords.data(), turnings[r]);
  QvConfBase* conf = mol.NewConf(coords.data());
  if (conf == nullptr) return QvBReturn::CorruptHeader;
  conf->SetDimension(3);
  if (keep) {
    QvConfTorsion torsion;
    torsion.offsets = offsets;
    // The cast loses nothing: both readers keep an index within 32 bits, and the marker for no
    // index has failed at the copy above.
    torsion.reference = static_cast<uint32_t>(reference);
    conf->SetData<QvConfTorsion>(QvConfTorsionTag(), torsion);
  }
  return QvBReturn::Success;
}

// The conformer index of a decoded reference symbol, truncated toward zero; values that
// name no index map past every reference conformer.
template <class T>
uint64_t ReferenceOf(const T& symbol) {
  // 2.7 gives 2 and -0.5 gives 0, while -1 and NaN fail the test below. The range is checked
  // before the cast because casting a double that does not fit is undefined.
  const double value = std::trunc(static_cast<double>(static_cast<float>(symbol)));
  if (!(value >= 0.0) || value > 4294967295.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

// At least what one conformer of a molecule holds besides its coordinates.
constexpr uint64_t kConformerBytes = 64;

// Checks come first and changes after: until the conformers are deleted, a failure returns with
// the molecule's conformers as they were. After that, a failure keeps the conformers built so far.
template <class T, bool Compressed>
QvBReturn ReadBody(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length, bool keep) {
  // Kept per thread (within kQvKeptScratchBytes), as is the stream over the codes (a stream
  // holds a 64 KiB buffer): a file of many small records would otherwise fault in fresh pages
  // for each.
  thread_local RotorPlan rotors;
  thread_local std::vector<unsigned char> body;
  thread_local ReferenceCache references;
  thread_local std::vector<double> coords, offsets;
  thread_local std::vector<Turning> turnings, symbolTurnings;
  thread_local std::vector<unsigned char> known;
  const QvSystem::QvScratchScope trim(rotors, body, references, coords, offsets, turnings,
                                      symbolTurnings, known);
  PlanRotors(mol, rotors);
  const uint64_t rotorCount = rotors.Count();

  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  bool swap = false;
  if constexpr (!Compressed) {
    const int mark = cursor.get();
    // A missing mark byte counts as 255, which matches none of the marks; such a body then fails
    // at the count.
    swap = (mark < 0 ? 255 : mark) != Value<T>::kMark;
  }
  uint64_t count = 0;
  if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, count) || count == 0)
    return QvBReturn::IncorrectSize;
  // The count is bounded by the body before anything is made: a plain conformer takes at
  // least one index byte and its values, a coded one at least one bit per symbol.
  const uint64_t remaining = cursor.Remaining();
  if constexpr (Compressed) {
    // Coded conformers always have rotors (the writer refuses them otherwise); without, a
    // byte of one-bit codes would stand for eight conformers.
    if (rotorCount == 0 || count > remaining * 8 / (rotorCount + 1))
      return QvBReturn::IncorrectSize;
  } else {
    // With 3 float rotors a conformer takes at least 13 bytes, so 30 remaining bytes allow 2.
    if (count > remaining / (1 + rotorCount * sizeof(T))) return QvBReturn::IncorrectSize;
  }
  const std::unique_ptr<QvBaseDataConvertorBase> converter = QvMakeRotorCartConverter(mol).first;
  if (!IsValid(converter)) return QvBReturn::IncorrectSize;
  // A few bytes of torsions are a whole conformer: inside an unpacked body, what they build
  // must fit what the packed bytes allow.
  if (!QvSystem::QvBBuildAllowance::Take(count, kConformerBytes + 3ull * sizeof(float) *
                                                                     mol.GetMaxAtomIdx())) {
    QvSystem::QvErrorHandler::Warning(
        "QvConfTorsion data would build more conformers than its packed record allows");
    return QvBReturn::IncorrectSize;
  }

  // From here on the old conformers are gone, so the paths below run on to the end, where an empty
  // molecule gets a conformer again.
  mol.DeleteConfs();
  references.Reset(*converter, 3ull * mol.GetMaxAtomIdx());
  coords.assign(3ull * mol.GetMaxAtomIdx(), 0.0);
  offsets.assign(rotorCount, 0.0);
  turnings.assign(rotorCount, Turning());
  QvBReturn result = QvBReturn::Success;
  uint64_t active = 0;
  if constexpr (Compressed) {
    thread_local auto codes = std::make_unique<QvPlatform::qvisstream>();
    codes->openstring(cursor.Position(), remaining, false);
    QvHuffmanDecoder<T> decoder(*codes, remaining);
    // A coded record has few distinct values: each one's turning is worked out once.
    known.assign(decoder.GetDictionary().size(), 0);
    symbolTurnings.resize(known.size());
    for (uint64_t c = 0; c < count && result == QvBReturn::Success; ++c) {
      T symbol{};
      std::size_t index = 0;
      if (!decoder.Decode(symbol)) {
        result = QvBReturn::EndOfFile;
        break;
      }
      const uint64_t reference = ReferenceOf(symbol);
      for (uint64_t r = 0; r < rotorCount; ++r) {
        if (!decoder.Decode(symbol, index)) {
          result = QvBReturn::EndOfFile;
          // This leaves only the rotor loop; the check after it keeps a conformer with missing
          // offsets from being built.
          break;
        }
        offsets[r] = Value<T>::ToDouble(symbol);
        if (!known[index]) {
          symbolTurnings[index] = TurningOf(offsets[r]);
          known[index] = 1;
        }
        turnings[r] = symbolTurnings[index];
      }
      if (result == QvBReturn::Success)
        result = Rebuild(mol, references, rotors, reference, offsets, turnings, coords, keep);
    }
    if (result == QvBReturn::Success && decoder.EndCodes() && !QvSystem::QvBAtEnd(*codes))
      QvSystem::QvBDecode::Length(*codes, 0xFFFFFFFFull, active);
  } else {
    std::vector<T> values(rotorCount);
    for (uint64_t c = 0; c < count && result == QvBReturn::Success; ++c) {
      uint64_t reference = 0;
      if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, reference)) reference = 0;
      const uint64_t bytes = rotorCount * sizeof(T);
      // Checked before the read so that a short body ends the record and does not leave old values
      // in the buffer to be used as offsets.
      if (cursor.Remaining() < bytes) {
        result = QvBReturn::IncorrectSize;
        break;
      }
      cursor.read(values.data(), bytes);
      if (swap) QvSystem::QvBSwapElements(values.data(), bytes, sizeof(T));
      for (uint64_t r = 0; r < rotorCount; ++r) {
        offsets[r] = Value<T>::ToDouble(values[r]);
        turnings[r] = TurningOf(offsets[r]);
      }
      result = Rebuild(mol, references, rotors, reference, offsets, turnings, coords, keep);
    }
    if (result == QvBReturn::Success && !cursor.AtEnd())
      QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, active);
  }
  // The molecule does not leave here without a conformer, even if the first rebuild failed. The
  // active position is applied only after a full read, since it could name a conformer that was
  // not built.
  if (mol.NumConfs() == 0) {
    mol.NewConf();
  } else if (result == QvBReturn::Success) {
    Activate(mol, active);
  }
  return result;
}

template <class T, bool Compressed>
QvBReturn Read(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length, bool keep) {
  const QvBReturn result = ReadBody<T, Compressed>(in, mol, length, keep);
  // Runs whatever the result, so a failed read does not skip the clearing.
  if (!keep) QvClearRotorOffsetData(mol);
  return result;
}

}  // namespace

// The call is qualified with QvChem because a plain Read inside the member would find the member
// itself and not the template.
#define QV_TORSION_READ(CLASS, T, COMPRESSED, KEEP)                                     \
  QvBReturn CLASS::Read(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length, \
                        QvSystem::QvBinaryIOHandlerBase&) {                           \
    return QvChem::Read<T, COMPRESSED>(in, mol, length, KEEP);                        \
  }
// kTag is the tag of the class being defined, which lets one template serve several record names.
#define QV_TORSION_WRITE(CLASS, T, WRITE)                                                \
  bool CLASS::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,                \
                    QvSystem::QvBinaryIOHandlerBase&) {                                \
    return WRITE<T>(out, mol, kTag);                                                   \
  }

// The last argument is the only difference between a Default reader and its namesake: both rebuild
// the same coordinates, but only the others attach the offsets and the reference to each
// conformer.
QV_TORSION_READ(QvMCMolConfTorsionsReadFxn, float, false, true)
QV_TORSION_READ(QvMCMolConfTorsionsDoubleReadFxn, double, false, true)
QV_TORSION_READ(QvMCMolConfTorsionsHalfFloatReadFxn, QvHalfFloat, false, true)
QV_TORSION_READ(QvMCMolConfTorsionsCompressedReadFxn, float, true, true)
QV_TORSION_READ(QvMCMolConfTorsionsDoubleCompressedReadFxn, double, true, true)
QV_TORSION_READ(QvMCMolConfTorsionsHalfFloatCompressedReadFxn, QvHalfFloat, true, true)
QV_TORSION_READ(QvMCMolConfTorsionsDefaultReadFxn, float, false, false)
QV_TORSION_READ(QvMCMolConfTorsionsDoubleDefaultReadFxn, double, false, false)
QV_TORSION_READ(QvMCMolConfTorsionsHalfFloatDefaultReadFxn, QvHalfFloat, false, false)
QV_TORSION_READ(QvMCMolConfTorsionsDefaultCompressedReadFxn, float, true, false)
QV_TORSION_READ(QvMCMolConfTorsionsDoubleDefaultCompressedReadFxn, double, true, false)
QV_TORSION_READ(QvMCMolConfTorsionsHalfFloatDefaultCompressedReadFxn, QvHalfFloat, true, false)

QV_TORSION_WRITE(QvMCMolConfTorsionsWriteFxn, float, WritePlain)
QV_TORSION_WRITE(QvMCMolConfTorsionsDoubleWriteFxn, double, WritePlain)
QV_TORSION_WRITE(QvMCMolConfTorsionsHalfFloatWriteFxn, QvHalfFloat, WritePlain)
QV_TORSION_WRITE(QvMCMolConfTorsionsCompressedWriteFxn, float, WriteCompressed)
QV_TORSION_WRITE(QvMCMolConfTorsionsDoubleCompressedWriteFxn, double, WriteCompressed)
QV_TORSION_WRITE(QvMCMolConfTorsionsHalfFloatCompressedWriteFxn, QvHalfFloat, WriteCompressed)

#undef QV_TORSION_READ
#undef QV_TORSION_WRITE

void QvAddTorsionReaders(QvSystem::QvBinaryIOHandlerBase& handler, bool keepTorsions) {
  // Either branch adds six readers, plain and coded for each of the three number types. A handler
  // gets one set or the other, so the choice holds for all torsion records it reads.
  if (keepTorsions) {
    handler.AddReader(QvMCMolConfTorsionsCompressedReadFxn());
    handler.AddReader(QvMCMolConfTorsionsHalfFloatCompressedReadFxn());
    handler.AddReader(QvMCMolConfTorsionsDoubleCompressedReadFxn());
    handler.AddReader(QvMCMolConfTorsionsReadFxn());
    handler.AddReader(QvMCMolConfTorsionsHalfFloatReadFxn());
    handler.AddReader(QvMCMolConfTorsionsDoubleReadFxn());
  } else {
    handler.AddReader(QvMCMolConfTorsionsDefaultCompressedReadFxn());
    handler.AddReader(QvMCMolConfTorsionsHalfFloatDefaultCompressedReadFxn());
    handler.AddReader(QvMCMolConfTorsionsDoubleDefaultCompressedReadFxn());
    handler.AddReader(QvMCMolConfTorsionsDefaultReadFxn());
    handler.AddReader(QvMCMolConfTorsionsHalfFloatDefaultReadFxn());
    handler.AddReader(QvMCMolConfTorsionsDoubleDefaultReadFxn());
  }
}

}  // namespace QvChem
