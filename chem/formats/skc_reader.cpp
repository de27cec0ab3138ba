/*
 * Parses a binary sketch record by record and builds its atoms and bonds directly in the caller's
 * molecule. One object is current at a time: an opening record replaces it, and the property
 * records that follow act on it. A bond may name an atom that comes later, so such bonds wait in a
 * pending list until the input ends. Then their ends are resolved, repeated bonds are deleted, and
 * hydrogens, stereo and reaction roles are derived in that order, each step relying on the
 * finished bonds. A failed read removes the half-made bonds and drains the stream.
 */
#include "chem/formats/skc_reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mdl_stereo.h"   // marks to atom stereo, the mark values
#include "chem/formats/mdl_valence.h"  // default hydrogen counts
#include "chem/model/element_data.h"
#include "chem/model/tag_data.h"
#include "chem/perception/chirality.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "foundation/non_finite.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// Lies above the 16-bit range, so a failed read cannot be confused with a stored 65535.
constexpr uint32_t kNoValue = 0xFFFFFFFFu;
constexpr double kSketchUnit = 0.004166667;  // one 240th of an Angstrom

namespace Kind {
// Both are negative, so no kind byte from 0 to 255 can match them.
constexpr int NoneOpened = -1, Missing = -2;
constexpr int Atom = 0x21, Bond = 0x20, Molecule = 0x0C, Line = 4, Arrow = 14;
}  // namespace Kind

// Sketch y grows downwards and is flipped here. The sketch point (1440, 960) lands on the origin:
// 1440 units are 6.0 and 960 units are 4.0.
double SketchX(double x) { return x * kSketchUnit - 6.0; }
double SketchY(double y) { return 4.0 - y * kSketchUnit; }

// The bytes 01 02 give 513 in a little-endian sketch and 258 in a big-endian one.
uint32_t ReadSKCShort(QvPlatform::qvistream& in, bool littleEndian) {
  unsigned char b[2];
  if (in.read(b, 2) != 2) return kNoValue;
  return littleEndian ? (b[0] | (b[1] << 8)) : ((b[0] << 8) | b[1]);
}

// The bits are put together by shifts, so the result does not depend on the byte order of the
// host; swap means that the sketch is big-endian. On a short read value is left untouched.
bool ReadSKCFloat(QvPlatform::qvistream& in, float& value, bool swap) {
  unsigned char b[4];
  if (in.read(b, 4) != 4) return false;
  const uint32_t bits = swap ? (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]
                             : (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

// The two ends given by object number; -1 for an end already set.
struct PendingBond {
  QvBondBase* bond;
  // Absolute indexes into objects_ with mark_ already added, since mark_ may have moved on by the
  // time they are resolved.
  int64_t bgn, end;
};

// Good for one sketch only, as no state is reset between reads. The atom and bond pointers it
// holds belong to the molecule, so a bond deleted there must not be used through pending_
// afterwards.
class SKCReader {
 public:
  SKCReader(qvmolistream& in, QvMolBase& mol) : stream_(in), in_(in.GetStream()), mol_(mol) {}
  bool Read();
  // After a failure: the molecule keeps its atoms and complete bonds only.
  void RemoveIncompleteBonds();

 private:
  bool ReadRecord(unsigned type, unsigned length);
  bool ReadCountedString(unsigned length, std::string& text);
  bool ReadByte(unsigned length, unsigned& value);
  bool CreateBond();
  void OpenObject();
  void CloseObject();
  bool Finish();
  void AssignImplicitHydrogens();
  void PerceiveSKCStereo();
  bool AssignSKCReactionRoles(double tailX, double tailY, double headX, double headY);
  bool DuplicatesABond(const QvBondBase& bond) const;
  // A record's length counts its own two bytes, so a length of 2 has no payload to skip.
  bool Skip(unsigned length) { return length <= 2 || in_.skip(length - 2); }

  qvmolistream& stream_;
  QvPlatform::qvistream& in_;
  QvMolBase& mol_;
  bool little_ = true;
  // One slot for each atom or bond in the order of opening. Bonds take a slot too, holding null,
  // because bond ends are numbered over both kinds.
  std::vector<QvAtomBase*> objects_;
  // Size of objects_ at the last molecule marker; bond ends are counted from here.
  size_t mark_ = 0;
  int kind_ = Kind::NoneOpened;
  QvAtomBase* atom_ = nullptr;
  QvBondBase* bond_ = nullptr;
  bool bondDropped_ = false;  // the current bond object repeated a pair and was not made
  std::vector<PendingBond> pending_;
  // Changed by records 0x13 (deeper) and 0x14 (back up).
  int depth_ = 0;
  // The graphic object being read and the one arrow found (state 0 none, 1 one, -1 several).
  bool hasPoints_ = false, complete_ = false, qualified_ = true;
  unsigned direction_ = 1;
  double points_[4] = {0, 0, 0, 0};
  int arrowState_ = 0;
  double arrow_[4] = {0, 0, 0, 0};
  unsigned arrowDirection_ = 1;
};

// Returns true only through Finish, which is reached when the input ends between records; an end
// inside a record is a failure, apart from the lone byte noted below.
bool SKCReader::Read() {
  unsigned char header[4];
  if (in_.read(header, 4) != 4 || header[0] != 1) return false;
  // Bytes 1 and 2 hold the number 3 as a 16-bit value, and the place of the 3 tells the byte order
  // of everything that follows. The fourth byte is not examined.
  if (header[1] == 3 && header[2] == 0) little_ = true;
  else if (header[1] == 0 && header[2] == 3) little_ = false;
  else return false;
  mol_.SetDimension(2);
  for (;;) {
    if (stream_.IsAtEnd()) return Finish();
    int type = in_.get();
    if (type < 0 || stream_.IsAtEnd()) return Finish();  // a lone last byte is dropped
    // 0xFF announces a second type byte, so FF 05 is type 260. ReadRecord has no case from 255
    // upwards and skips these by their length.
    if (type == 0xFF) {
      const int extended = in_.get();
      if (extended < 0) return false;
      type = 255 + extended;
    }
    const uint32_t length = ReadSKCShort(in_, little_);
    if (length == kNoValue || length < 2) return false;
    // Below the first nesting level only the level changes are counted and the rest is skipped, so
    // nested objects add nothing to the molecule. Reading resumes once the depth is back at 0 or
    // 1.
    if (depth_ > 1 || depth_ < 0) {
      if (type == 0x13) ++depth_;
      else if (type == 0x14) --depth_;
      if (!Skip(length)) return false;
      continue;
    }
    if (!ReadRecord(static_cast<unsigned>(type), length)) return false;
  }
}

// Length 3 is the two length bytes and one byte of payload. It is checked before anything is read.
bool SKCReader::ReadByte(unsigned length, unsigned& value) {
  if (length != 3) return false;
  const int c = in_.get();
  if (c < 0) return false;
  value = static_cast<unsigned>(c);
  return true;
}

// The count byte must agree with the record length: three characters need a length of 6, made of
// two length bytes, the count and the text.
bool SKCReader::ReadCountedString(unsigned length, std::string& text) {
  const int n = in_.get();
  if (n < 0 || length != static_cast<unsigned>(n) + 3) return false;
  return in_.read(text, static_cast<uint64_t>(n)) == static_cast<uint64_t>(n);
}

// False ends the whole read. Atom and bond properties fail when the wrong kind of object is open,
// while records of graphics are merely skipped outside a line or arrow. A case that reads its
// payload checks the length as well, so that the stream stays on a record boundary.
bool SKCReader::ReadRecord(unsigned type, unsigned length) {
  const bool onAtom = kind_ == Kind::Atom && atom_ != nullptr;
  const bool onGraphic = kind_ == Kind::Line || kind_ == Kind::Arrow;
  unsigned byte = 0;
  switch (type) {
    case 0x03:
      if (length != 3) return false;
      OpenObject();
      return true;
    case 0x0D: {
      if (!onGraphic) return Skip(length);
      if (length != 10) return false;
      uint32_t v[4];
      for (uint32_t& value : v)
        if ((value = ReadSKCShort(in_, little_)) == kNoValue) return false;
      // Points that arrive after the object was ruled out as an arrow are read but not kept.
      if (qualified_) {
        for (int i = 0; i < 4; ++i) points_[i] = v[i];
        hasPoints_ = true;
      }
      return true;
    }
    case 0x13: case 0x14:
      if (length != 2) return false;
      depth_ += type == 0x13 ? 1 : -1;
      return true;
    case 0x16: {
      float x, y;
      if (!onAtom || length != 10 || !ReadSKCFloat(in_, x, !little_) || !ReadSKCFloat(in_, y, !little_))
        return false;
      // Tested before the conversion, so that an infinity or NaN never reaches the stored
      // coordinates.
      if (QvSystem::QvIsNonFinite(x) || QvSystem::QvIsNonFinite(y))
        return QvRefuseNonFiniteCoordinate(mol_, atom_->GetIdx() + 1, "SKC");
      mol_.SetCoords(atom_, SketchX(x), SketchY(y), 0.0);
      return true;
    }
    // Two forms share this type. Length 4 carries an element number; length 8 carries three
    // shorts, of which the first two must be 0x0113 and 1 and the third becomes the map index of
    // an atom with atomic number 0.
    case 0x17: {
      if (!onAtom) return false;
      if (length == 4) {
        // A file cut inside the record is no element 0.
        const uint32_t e = ReadSKCShort(in_, little_);
        if (e == kNoValue) return false;
        // Numbers above 103 are stored as 0.
        atom_->SetAtomicNum(e <= 103 ? e : 0);
        return true;
      }
      if (length != 8) return false;
      const uint32_t tag = ReadSKCShort(in_, little_), one = ReadSKCShort(in_, little_);
      const uint32_t map = ReadSKCShort(in_, little_);
      if (tag != 0x0113 || one != 1 || map == kNoValue) return false;
      atom_->SetAtomicNum(0);
      atom_->SetMapIdx(map);
      return true;
    }
    case 0x19: {
      std::string text;
      if (!onAtom || !ReadCountedString(length, text)) return false;
      QvSetAtomComment(atom_, text);
      return true;
    }
    case 0x1B:
      if (!onAtom || !ReadByte(length, byte)) return false;
      // The charge is stored with 16 added: 17 is +1 and 15 is -1.
      if (byte != 16) atom_->SetFormalCharge(static_cast<int>(byte) - 16);
      return true;
    case 0x1C:
      if (!onAtom || !ReadByte(length, byte)) return false;
      // The atom's integer type serves as a scratch value until AssignImplicitHydrogens. A
      // negative one is the number of hydrogens to take off the default count; record 0x1E uses
      // the same field, so the later of the two wins.
      if (byte == 2) atom_->SetIntType(-1);
      else if (byte == 1 || byte == 3) atom_->SetIntType(-2);
      return true;
    case 0x1D: {
      if (!onAtom || !ReadByte(length, byte)) return false;
      // The byte is an offset from the default mass with 19 added: for carbon 20 gives 12 + 20 -
      // 19 = 13. The element must be known by now, since a new atom counts as carbon until record
      // 0x17 changes it.
      const int mass = static_cast<int>(QvGetDefaultMass(atom_->GetAtomicNum())) + static_cast<int>(byte) - 19;
      atom_->SetIsotope(mass > 0 ? static_cast<unsigned>(mass) : 0u);
      return true;
    }
    case 0x1E:
      if (!onAtom || !ReadByte(length, byte)) return false;
      // A positive value is the total valence; 15 and 0 have their own meaning in
      // AssignImplicitHydrogens.
      atom_->SetIntType(static_cast<int>(byte));
      return true;
    case 0x27:
      if (kind_ != Kind::Bond || length != 6) return false;
      return CreateBond();
    case 0x28:
      // A dropped bond still accepts its property records, otherwise a repeated bond would make
      // the whole read fail.
      if (kind_ != Kind::Bond || (bond_ == nullptr && !bondDropped_) || !ReadByte(length, byte))
        return false;
      // Other values leave the order of 1 that CreateBond gave.
      if (bond_ != nullptr && (byte == 2 || byte == 3)) bond_->SetOrder(byte);
      return true;
    case 0x29:
      if (kind_ != Kind::Bond || (bond_ == nullptr && !bondDropped_) || !ReadByte(length, byte))
        return false;
      // Kept on the bond until PerceiveSKCStereo turns it into a stereo mark.
      if (bond_ != nullptr) bond_->SetIntType(static_cast<int>(byte));
      return true;
    case 0x38:
      if (!onGraphic) return Skip(length);
      if (!ReadByte(length, byte)) return false;
      direction_ = byte;
      if (byte != 1 && byte != 2) qualified_ = false;
      return true;
    case 0x39:
      if (!onGraphic) return Skip(length);
      if (!ReadByte(length, byte)) return false;
      if (byte != 4) qualified_ = false;
      // An object without this record never counts as the arrow, even when its points are known.
      complete_ = true;
      return true;
    case 0x40: case 0x41: {
      std::string text;
      // Title and comment are accepted only before the first object is opened.
      if (kind_ != Kind::NoneOpened || !ReadCountedString(length, text)) return false;
      if (type == 0x40) mol_.SetTitle(text);
      else QvSetMolComment(mol_, text);
      return true;
    }
    case 0x5C:
      if (kind_ != Kind::Molecule || !ReadByte(length, byte)) return false;
      if (byte != 0) mol_.SetDimension(3);
      return true;
    case 0x60: {
      if (!onAtom || length != 4) return false;
      const uint32_t map = ReadSKCShort(in_, little_);
      if (map == kNoValue) return false;
      atom_->SetMapIdx(map);
      return true;
    }
    case 0xDF: {
      float xyz[3];
      if (!onAtom || length != 14) return false;
      // Three floats are read in full before they are tested. Unlike those of record 0x16 they are
      // stored without scaling or offset.
      for (float& v : xyz)
        if (!ReadSKCFloat(in_, v, !little_)) return false;
      for (float v : xyz)
        if (QvSystem::QvIsNonFinite(v))
          return QvRefuseNonFiniteCoordinate(mol_, atom_->GetIdx() + 1, "SKC");
      mol_.SetCoords(atom_, xyz[0], xyz[1], xyz[2]);
      mol_.SetDimension(3);
      return true;
    }
    case 0xE8: {
      if (!onAtom) return Skip(length);
      std::string text;
      if (!ReadCountedString(length, text)) return false;
      // Kept only for atomic number 0, so the text has to follow the element record; before it the
      // atom still counts as carbon.
      if (atom_->GetAtomicNum() == 0) atom_->SetName(text);
      return true;
    }
    default:
      return Skip(length);
  }
}

// Runs when the next object opens and once more from Finish, so the last object is judged too. A
// second qualifying arrow sets the state to -1, which no later one can undo.
void SKCReader::CloseObject() {
  if (!hasPoints_ || !complete_ || !qualified_) return;
  if (arrowState_ == 0) {
    std::memcpy(arrow_, points_, sizeof arrow_);
    arrowDirection_ = direction_;
    arrowState_ = 1;
  } else {
    arrowState_ = -1;
  }
}

void SKCReader::OpenObject() {
  // The finished object has to be judged before its fields are reset below.
  CloseObject();
  atom_ = nullptr;
  bond_ = nullptr;
  bondDropped_ = false;
  hasPoints_ = complete_ = false;
  qualified_ = true;
  direction_ = 1;
  const int c = in_.get();
  kind_ = c < 0 ? Kind::Missing : c;
  switch (kind_) {
    case Kind::Atom:
      // Starts as carbon, which it remains if no element record follows.
      atom_ = mol_.NewAtom(6u);
      objects_.push_back(atom_);
      break;
    case Kind::Bond:
      objects_.push_back(nullptr);
      break;
    case Kind::Molecule:
      mark_ = objects_.size();
      break;
    default:
      // A further arrow object makes the reaction ambiguous at once, whether or not its own
      // records would qualify.
      if (kind_ == Kind::Arrow && arrowState_ == 1) arrowState_ = -1;
      objects_.clear();
      break;
  }
}

bool SKCReader::CreateBond() {
  const uint32_t a = ReadSKCShort(in_, little_);
  const uint32_t b = ReadSKCShort(in_, little_);
  if (a == kNoValue || b == kNoValue) return false;
  // Equal numbers fail the read, whereas a repeated pair of atoms is only dropped.
  if (a == b) {
    QvErrorHandler::Warning("SKC file contains a bond to the same atom index!");
    return false;
  }
  const int64_t ia = static_cast<int64_t>(mark_) + a, ib = static_cast<int64_t>(mark_) + b;
  // Null stands both for a slot not yet read and for a slot held by a bond. The first can still be
  // filled before Finish; the second makes Finish fail.
  auto lookup = [&](int64_t i) -> QvAtomBase* {
    return i < static_cast<int64_t>(objects_.size()) ? objects_[static_cast<size_t>(i)] : nullptr;
  };
  QvAtomBase* bgn = lookup(ia);
  QvAtomBase* end = lookup(ib);
  // Can be tested here only when both ends are known; bonds with a late end are tested in Finish.
  if (bgn != nullptr && end != nullptr && mol_.GetBond(bgn, end) != nullptr) {
    QvErrorHandler::Warning("SKC bond between atoms %u and %u dropped: the atoms are already bonded",
                            bgn->GetIdx() + 1, end->GetIdx() + 1);
    bondDropped_ = true;
    return true;
  }
  // The bond is made even with a missing end, so that its order and type records have something to
  // act on.
  bond_ = mol_.NewBond(bgn, end, 1);
  if (bgn == nullptr || end == nullptr)
    pending_.push_back({bond_, bgn == nullptr ? ia : -1, end == nullptr ? ib : -1});
  return true;
}

// Both ends must be set. The bond is compared by address, so it does not count as its own
// duplicate.
bool SKCReader::DuplicatesABond(const QvBondBase& bond) const {
  QvSystem::QvOwnedIter<QvBondBase> it(bond.GetBgn()->GetBonds());
  for (; it->IsValid(); it->Next())
    if (it->Target() != &bond && it->Target()->GetNbr(bond.GetBgn()) == bond.GetEnd()) return true;
  return false;
}

// Pending bonds that Finish completed before it failed stay in the molecule.
void SKCReader::RemoveIncompleteBonds() {
  for (const PendingBond& p : pending_)
    if (p.bond->GetBgn() == nullptr || p.bond->GetEnd() == nullptr) mol_.DeleteBond(p.bond);
  pending_.clear();
}

bool SKCReader::Finish() {
  CloseObject();
  // Every end is resolved before the duplicate test, which reads both ends and the neighbours of
  // an atom.
  for (const PendingBond& p : pending_) {
    for (const int64_t index : {p.bgn, p.end}) {
      if (index < 0) continue;
      if (index >= static_cast<int64_t>(objects_.size()) || objects_[static_cast<size_t>(index)] == nullptr)
        return false;
      // CreateBond refuses equal numbers, so two pending indexes of one bond differ and this
      // comparison finds the right end.
      if (index == p.bgn) p.bond->SetBgn(objects_[static_cast<size_t>(index)]);
      else p.bond->SetEnd(objects_[static_cast<size_t>(index)]);
    }
  }
  // Of two pending bonds between the same atoms the first is deleted; the second then repeats
  // nothing and stays.
  for (const PendingBond& p : pending_) {
    if (p.bond->GetBgn() != p.bond->GetEnd() && !DuplicatesABond(*p.bond)) continue;
    QvErrorHandler::Warning("SKC bond between atoms %u and %u dropped: %s", p.bond->GetBgn()->GetIdx() + 1,
                            p.bond->GetEnd()->GetIdx() + 1,
                            p.bond->GetBgn() == p.bond->GetEnd() ? "both ends are the same atom"
                                                                 : "the atoms are already bonded");
    mol_.DeleteBond(p.bond);
  }
  pending_.clear();
  AssignImplicitHydrogens();
  if (mol_.NumAtoms() != 0) PerceiveSKCStereo();
  if (arrowState_ == 1) {
    // Direction 2 means that the arrow points from its second point to its first.
    const bool reversed = arrowDirection_ == 2;
    const double* tail = reversed ? arrow_ + 2 : arrow_;
    const double* head = reversed ? arrow_ : arrow_ + 2;
    // The result is ignored on purpose of the flow: when the arrow cannot split the atoms, the
    // sketch is still a valid plain molecule.
    AssignSKCReactionRoles(SketchX(tail[0]), SketchY(tail[1]), SketchX(head[0]), SketchY(head[1]));
  }
  return true;
}

void SKCReader::AssignImplicitHydrogens() {
  QvSystem::QvOwnedIter<QvAtomBase> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    QvAtomBase& atom = *it->Target();
    const int t = atom.GetIntType();
    if (t == 15) continue;
    // With a valence of 3 and one single bond, 3 - 1 = 2 hydrogens are set. With a type of -1 a
    // default of 3 becomes 2, and type 0 keeps the default. A result of 0 or less sets nothing.
    const int h = t > 0 ? t - static_cast<int>(atom.GetExplicitValence())
                        : static_cast<int>(QvGetMDLImplicitHCount(atom)) + t;
    if (h > 0) atom.SetImplicitHCount(static_cast<unsigned>(h));
  }
}

void SKCReader::PerceiveSKCStereo() {
  std::vector<unsigned char> mask(mol_.GetMaxBondIdx(), 0);
  {
    QvSystem::QvOwnedIter<QvBondBase> it(mol_.GetBonds());
    for (; it->IsValid(); it->Next()) {
      QvBondBase& bond = *it->Target();
      const int t = bond.GetIntType();
      if (t == 1) bond.SetData<unsigned>(QvSystem::QvFixedTag::BondStereo, QvMDLBondMark::Wedge);
      else if (t == 6) bond.SetData<unsigned>(QvSystem::QvFixedTag::BondStereo, QvMDLBondMark::Hash);
      // Marks the double bonds whose geometry is to be taken from the coordinates; type 3 leaves a
      // bond out.
      if (bond.GetOrder() == 2 && t != 3) mask[bond.GetIdx()] = 1;
    }
  }
  // The stereo marks set above must be in place before the next call converts them to atom stereo.
  QvPerceiveRings(mol_);
  QvMDLStereoFromBondStereo(mol_, false);
  if (!mask.empty()) Qv3DToBondStereo(mol_, mask.data());
}

bool SKCReader::AssignSKCReactionRoles(double tailX, double tailY, double headX, double headY) {
  std::vector<unsigned> roles(mol_.GetMaxAtomIdx(), 0);
  QvSystem::QvOwnedIter<QvAtomBase> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvAtomBase* atom = it->Target();
    double x, y, z;
    mol_.GetCoords(atom, x, y, z);
    // Squared distances suffice for a comparison. With the tail at x = -1 and the head at x = 1,
    // an atom at x = -2 has 9 against 1 and gets role 1, while one at x = 2 gets role 3. A tie
    // gives role 1.
    const double toHead = (x - headX) * (x - headX) + (y - headY) * (y - headY);
    const double toTail = (x - tailX) * (x - tailX) + (y - tailY) * (y - tailY);
    roles[atom->GetIdx()] = toHead >= toTail ? 1 : 3;
  }
  // A bond between the two sides means that the arrow does not separate whole molecules. This is
  // tested before anything is written, so a refusal leaves the molecule unchanged.
  QvSystem::QvOwnedIter<QvBondBase> bonds(mol_.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (roles[bonds->Target()->GetBgnIdx()] != roles[bonds->Target()->GetEndIdx()]) return false;
  mol_.SetRxn(true);
  QvSystem::QvOwnedIter<QvAtomBase> again(mol_.GetAtoms());
  for (; again->IsValid(); again->Next()) again->Target()->SetRxnRole(roles[again->Target()->GetIdx()]);
  return true;
}

}  // namespace

bool QvReadSKCFile(qvmolistream& in, QvMolBase& mol) {
  SKCReader reader(in, mol);
  if (reader.Read()) return true;
  reader.RemoveIncompleteBonds();
  // The sketch is the whole input: what is left of it is no record of its own, and read as
  // one it would fail again and again.
  QvPlatform::qvistream& s = in.GetStream();
  char rest[4096];
  // The read itself does the work; a short block marks the end of the input.
  while (s.read(rest, sizeof rest) == sizeof rest) {
  }
  return false;
}

}  // namespace QvChem
