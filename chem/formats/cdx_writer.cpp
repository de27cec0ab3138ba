/*
 * Turns one molecule into a binary record in memory and sends it to the stream in a single write.
 * The low-level writers append little-endian numbers to a shared byte string, and the property and
 * object helpers build on them. Object ids come from one running counter, and the id given to each
 * atom is remembered, so nodes must be written before the bonds that refer to them. Atoms and
 * bonds are taken from a working copy, because 2D coordinates are mirrored before output.
 */
#include "chem/formats/cdx_writer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include "chem/formats/cdx_reader.h"   // units, the y mirror
#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mdl_stereo.h"   // mark values
#include "chem/formats/mdl_valence.h"  // default hydrogen counts
#include "chem/model/mol_handles.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;

// The record is built in memory and written at once; the stream's state after the write
// tells whether it arrived.
class CDXWriter {
 public:
  explicit CDXWriter(std::string& bytes) : b_(bytes) {}

  void U8(unsigned v) { b_ += static_cast<char>(v & 0xFF); }
  // Low byte first; U32 does the same with its halves, so 0x8004 goes out as 04 80 whatever the
  // byte order of the machine.
  void U16(unsigned v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // Takes the next id and advances the counter. The page gets 0, the fragment 1 and the first atom
  // 2. Each call needs its own WriteCDXObjectEnd, since objects nest.
  void WriteCDXObjectBegin(unsigned tag) {
    U16(tag);
    U32(ids_++);
  }
  void WriteCDXObjectEnd() { U16(0); }
  void WriteCDXPropertyLength(uint64_t length) {
    // 0xFFFF marks the long form, so a length of exactly 65535 must take it as well: the marker,
    // then the length in 32 bits.
    if (length < 0xFFFF) {
      U16(static_cast<unsigned>(length));
    } else {
      U16(0xFFFF);
      U32(static_cast<uint32_t>(length));
    }
  }
  void WriteCDXPropertyString(unsigned tag, const std::string& text) {
    U16(tag);
    // The two extra bytes are the style run count written next. "QvChem" has six characters and
    // gets length 8.
    WriteCDXPropertyLength(text.size() + 2);
    U16(0);  // no style runs
    b_ += text;
  }
  void Property16(unsigned tag, unsigned value) {
    U16(tag);
    U16(2);
    U16(value);
  }
  void Property8(unsigned tag, unsigned value) {
    U16(tag);
    U16(1);
    U8(value);
  }
  uint32_t NextId() const { return ids_; }

  void WriteCDXFragment(const QvMolBase& mol);

 private:
  void WriteCDXNode(const QvMolBase& mol, const QvAtomBase& atom, bool threeD);
  void WriteCDXBond(const QvBondBase& bond);

  std::string& b_;
  uint32_t ids_ = 0;
  // Keyed by the atoms of the working copy, not by those of the caller's molecule.
  std::unordered_map<const QvAtomBase*, uint32_t> atomIds_;
};

// Coordinates beyond the 32-bit range are pinned to its ends instead of overflowing.
uint32_t Fixed(double value, double scale) {
  // Truncates toward zero: -1.5 at a scale of 2 gives -3, stored as 0xFFFFFFFD.
  double scaled = std::trunc(value * scale);
  // Only NaN differs from itself. It has to go before the range tests, which are both false for
  // NaN and would let it reach the integer cast.
  if (!(scaled == scaled)) scaled = 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  if (scaled > kMax) scaled = kMax;
  if (scaled < kMin) scaled = kMin;
  // The step through int32_t gives negative values their two's complement bits; casting a negative
  // double straight to an unsigned type is undefined.
  return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

bool BoolData(const QvSystem::QvBase& object, const char* name) {
  const unsigned tag = QvSystem::QvGetTag(name);
  return object.HasData(tag) && object.GetData<bool>(tag);
}

// The stored count as the reader left it; 0 when the item holds another type.
unsigned StoredHydrogens(const QvAtomBase& atom, unsigned tag) {
  QvSystem::QvOwnedIter<QvSystem::QvBaseData> it(atom.GetDataIter(tag));
  if (!it->IsValid()) return 0;
  const auto* typed = dynamic_cast<const QvSystem::QvBaseDataT<uint16_t>*>(it->Target());
  return typed != nullptr ? typed->GetValue() : 0;
}

void CDXWriter::WriteCDXNode(const QvMolBase& mol, const QvAtomBase& atom, bool threeD) {
  // Must come before WriteCDXObjectBegin, which advances ids_; afterwards the map would hold the
  // id of the next object.
  atomIds_[&atom] = ids_;
  WriteCDXObjectBegin(0x8004);
  float x = 0, y = 0, z = 0;
  mol.GetCoords(&atom, x, y, z);
  if (!threeD) {
    // The 2D point is stored with y before x, while the 3D point below runs x, y, z. The lengths 8
    // and 12 count two and three 32-bit values.
    U16(0x0200);
    U16(8);
    U32(Fixed(y, QvCDX::kWrite2DScale));
    U32(Fixed(x, QvCDX::kWrite2DScale));
  } else {
    U16(0x0201);
    U16(12);
    U32(Fixed(x, QvCDX::kWrite3DScale));
    U32(Fixed(y, QvCDX::kWrite3DScale));
    U32(Fixed(z, QvCDX::kWrite3DScale));
  }
  const unsigned element = atom.GetAtomicNum();
  // Carbon is left out as the default element, as are a zero charge and a zero isotope below.
  if (element != 6) Property16(0x0402, element);
  const int charge = atom.GetFormalCharge();
  // The charge has one signed byte, so it is pinned to -128..127 first; U8 then keeps the low
  // byte, and -1 becomes 0xFF.
  if (charge != 0) Property8(0x0421, static_cast<unsigned>(charge < -128 ? -128 : charge > 127 ? 127 : charge));
  if (atom.GetIsotope() != 0) Property16(0x0420, atom.GetIsotope());
  const unsigned hTag = QvSystem::QvGetTag("CDXAtomNumHydrogens");
  // A stored count is written as it stands, even when it equals the default; the comparison below
  // is only for atoms without one.
  if (atom.HasData(hTag)) {
    Property16(0x042B, StoredHydrogens(atom, hTag));
  } else {
    const unsigned n = atom.GetImplicitHCount();
    const unsigned d = QvGetMDLImplicitHCount(atom);
    // The count may be left out only if the default rule gives the same number. Aromatic atoms
    // with hydrogens are stricter: only a neutral carbon qualifies, so an aromatic nitrogen with
    // one hydrogen has its count written even if the default is also one.
    const bool implied =
        n == d && (!atom.IsAromatic() || n == 0 || (element == 6 && charge == 0));
    if (!implied) Property16(0x042B, n);
  }
  const unsigned numberTag = QvSystem::QvGetTag("CDX Atom Number");
  if (atom.HasData(numberTag))
    WriteCDXPropertyString(0x0439, atom.GetData<std::string>(numberTag));
  if (BoolData(atom, "CDX Show Query")) Property8(0x043A, 1);
  if (BoolData(atom, "CDX Show Stereo")) Property8(0x043B, 1);
  if (BoolData(atom, "CDX Show Atom Number")) Property8(0x043C, 1);
  WriteCDXObjectEnd();
}

// Each order has a bit of its own, and aromatic single and double bonds get separate bits, which
// keeps the Kekulé order. An order outside 1 to 6 is written as single.
unsigned OrderBits(const QvBondBase& bond) {
  switch (bond.GetOrder()) {
    case 1: return bond.IsAromatic() ? 0x0080 : 0x0001;
    case 2: return bond.IsAromatic() ? 0x0100 : 0x0002;
    case 3: return 0x0004;
    case 4: return 0x0008;
    case 5: return 0x0010;
    case 6: return 0x0020;
    default: return 0x0001;
  }
}

void CDXWriter::WriteCDXBond(const QvBondBase& bond) {
  WriteCDXObjectBegin(0x8005);
  // Relies on WriteCDXFragment having written every node of the same copy already.
  auto idOf = [&](const QvAtomBase* atom) { return atomIds_[atom]; };
  U16(0x0604);
  U16(4);
  U32(idOf(bond.GetBgn()));
  U16(0x0605);
  U16(4);
  U32(idOf(bond.GetEnd()));
  Property16(0x0600, OrderBits(bond));
  // A drawn mark takes precedence: hash gives 3, wedge 6 and any other mark 0. Only an unmarked
  // double bond that is chiral but has no stereo specified reaches the value 8.
  if (bond.HasData(kBondStereoTag)) {
    const unsigned mark = bond.GetData<unsigned>(kBondStereoTag);
    Property16(0x0601, mark == QvMDLBondMark::Hash ? 3 : mark == QvMDLBondMark::Wedge ? 6 : 0);
  } else if (bond.GetOrder() == 2 && bond.IsChiral() &&
             !bond.HasStereoSpecified(QvBondStereo::Any)) {
    Property16(0x0601, 8);
  }
  if (BoolData(bond, "CDX Show Query")) Property8(0x060C, 1);
  if (BoolData(bond, "CDX Show Stereo")) Property8(0x060D, 1);
  WriteCDXObjectEnd();
}

void CDXWriter::WriteCDXFragment(const QvMolBase& mol) {
  WriteCDXObjectBegin(0x8003);
  // The mirror changes coordinates in place and mol is const, so a copy is mirrored instead.
  QvGraphMol copy(mol);
  QvMolBase& work = copy.Get();
  // Any dimension other than 2 is written with three coordinates and is not mirrored.
  const bool twoD = work.GetDimension() == 2;
  if (twoD) MirrorCDXYCoords(work);
  {
    QvSystem::QvOwnedIter<QvAtomBase> it(work.GetAtoms());
    for (; it->IsValid(); it->Next()) WriteCDXNode(work, *it->Target(), !twoD);
  }
  QvSystem::QvOwnedIter<QvBondBase> it(work.GetBonds());
  for (; it->IsValid(); it->Next()) WriteCDXBond(*it->Target());
  WriteCDXObjectEnd();
}

}  // namespace

bool QvWriteCDXFile(qvmolostream& out, const QvMolBase& mol) {
  if (mol.NumAtoms() == 0) {
    QvErrorHandler::Warning("QvWriteCDXFile: molecule not written because noatoms were found");
    return false;
  }
  // Runs before any byte is built, so a refused molecule leaves the stream untouched.
  if (!QvCheckCoordinatesForWriting(mol, "CDX")) return false;
  static thread_local std::string bytes;
  const QvSystem::QvScratchScope trim(bytes);
  // The buffer outlives the call, and CDXWriter only appends, so it has to start empty.
  bytes.clear();
  CDXWriter w(bytes);
  bytes.append("VjCD0100\x04\x03\x02\x01", 12);
  bytes.append(16, '\0');
  w.WriteCDXPropertyString(0x0003, "QvChem");
  const char* title = mol.GetTitle();
  if (title != nullptr && *title) w.WriteCDXPropertyString(0x0008, title);
  w.U16(0x0805);
  w.U16(4);
  w.U32(0x001E0000);
  w.WriteCDXObjectBegin(0x8001);
  w.WriteCDXFragment(mol);
  // The fragment has closed itself. This end closes the page, and the next one ends the enclosing
  // record, which has no WriteCDXObjectBegin of its own.
  w.WriteCDXObjectEnd();
  w.WriteCDXObjectEnd();
  QvPlatform::qvostream& stream = out.GetStream();
  // Taken before the write, so that the warning gives the place where the record starts.
  const int64_t position = stream.tell();
  stream.write(bytes.data(), bytes.size());
  if (!out.IsValid()) {
    QvErrorHandler::Warning("Error: %s failed at position: %lld", "WriteData",
                            static_cast<long long>(position));
    return false;
  }
  return true;
}

}  // namespace QvChem
