/*
 * Turns one little-endian CDX record into a molecule in a single forward pass. After the header,
 * CDXReader walks nested objects and properties: fragments hold nodes and bonds, and a node may
 * hold a further fragment. Maps from ids to atoms and bonds let objects refer to one another
 * whatever their order, and Finish then settles hydrogens, coordinates and stereo, which need the
 * whole graph. A refused record is read on to its closing tag so that the next one starts in the
 * right place. Separate functions copy a record's raw bytes or fetch its title without building a
 * molecule.
 */
#include "chem/formats/cdx_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chem/formats/mdl_stereo.h"   // marks to atom stereo, the mark values
#include "chem/formats/mdl_valence.h"  // default hydrogen counts
#include "chem/formats/message_text.h"
#include "chem/perception/chirality.h"
#include "chem/perception/cip.h"
#include "chem/perception/kekulize.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;
constexpr uint16_t kEnd = 0x0000;
// A tag with this bit opens an object, followed by a 4-byte id and items up to a kEnd tag. A tag
// without it is a property, followed by a length and that many bytes. Every skipping loop here
// rests on this split.
constexpr uint16_t kObjectBit = 0x8000;

namespace Tag {
constexpr uint16_t Name = 0x0008;
constexpr uint16_t Document = 0x8000, Page = 0x8001, Group = 0x8002, Fragment = 0x8003,
                   Node = 0x8004, Bond = 0x8005, Text = 0x8006;
constexpr uint16_t Position2D = 0x0200, Position3D = 0x0201, NodeType = 0x0400,
                   Element = 0x0402, ElementList = 0x0403, Isotope = 0x0420, Charge = 0x0421,
                   HCount = 0x042B, HWedge = 0x042E, HHash = 0x042F, Ignored1 = 0x0430,
                   CIP = 0x0437, AtomNumber = 0x0439, ShowQuery = 0x043A, ShowStereo = 0x043B,
                   ShowAtomNumber = 0x043C;
constexpr uint16_t Order = 0x0600, Display = 0x0601, Begin = 0x0604, EndNode = 0x0605,
                   BondShowQuery = 0x060C, BondShowStereo = 0x060D;
}  // namespace Tag

// Low byte first, independent of the host's byte order: the bytes 05 80 give 0x8005, the tag of a
// bond.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  // Each byte is widened to unsigned before its shift, since shifting a promoted int by 24 could
  // reach the sign bit. Signed values are cast by the callers.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void ReadFailed(int64_t position) {
  QvErrorHandler::Warning("Error: %s failed at position: %lld", "ReadData",
                          static_cast<long long>(position));
}

// Reads count elements of size bytes; the warning names the position before the read.
bool ReadData(QvPlatform::qvistream& in, void* buffer, unsigned size, unsigned count) {
  if (buffer == nullptr || size == 0 || count == 0) {
    QvErrorHandler::Warning("Error: ReadData failed due to 0 valued parameter");
    return false;
  }
  const int64_t position = in.tell();
  // The product is taken in 64 bits so that size times count cannot wrap.
  const uint64_t bytes = static_cast<uint64_t>(size) * count;
  if (in.read(buffer, bytes) != bytes) {
    ReadFailed(position);
    return false;
  }
  return true;
}

bool ReadU16(QvPlatform::qvistream& in, uint16_t& value) {
  unsigned char b[2];
  if (!ReadData(in, b, 2, 1)) return false;
  value = U16(b);
  return true;
}

bool ReadU32(QvPlatform::qvistream& in, uint32_t& value) {
  unsigned char b[4];
  if (!ReadData(in, b, 4, 1)) return false;
  value = U32(b);
  return true;
}

// A property length: 16 bits, or 0xFFFF and 32 bits.
bool ReadLength(QvPlatform::qvistream& in, uint32_t& length) {
  uint16_t shortLength;
  if (!ReadU16(in, shortLength)) return false;
  if (shortLength != 0xFFFF) {
    length = shortLength;
    return true;
  }
  return ReadU32(in, length);
}

// CDX text of a property of length bytes: style runs skipped, the rest is the text. The
// text is gathered as it arrives, so a false length costs no more than the input holds. A
// property too short for its run count and runs is refused: read on, its end would fall
// inside the items after it. *passedOver tells that the property was then passed over whole.
bool ReadCDXString(QvPlatform::qvistream& in, uint32_t length, std::string& text,
                   bool* passedOver = nullptr) {
  text.clear();
  const int64_t position = in.tell();
  uint16_t runs = 0;
  // The test for a length below 2 comes first, so such a property has no byte consumed by the run
  // count. Each style run takes 10 bytes: a length of 27 with 2 runs leaves 27 - 2 - 20 = 5
  // characters, while a length of 20 with 2 runs is refused because 22 bytes would be needed.
  if (length < 2 || !ReadU16(in, runs) || 2 + 10ull * runs > length) {
    QvErrorHandler::Warning("CDX text at position %lld is longer than its property of %u bytes",
                            static_cast<long long>(position), length);
    // What remains to be passed over depends on whether the two bytes of the run count were part
    // of the property.
    const uint32_t rest = length < 2 ? length : length - 2;
    if (passedOver && in.skip(rest)) *passedOver = true;
    return false;
  }
  const uint64_t styles = 10ull * runs;
  if (!in.skip(static_cast<int64_t>(styles))) return false;
  // A property that ends with its runs is a valid empty text, and no read of zero bytes is
  // attempted.
  if (2 + styles == length) return true;
  const uint64_t characters = length - 2 - styles;
  return in.read(text, characters) == characters;
}

// Skips an object whose tag was just read: its id, its items and its closing tag.
bool SkipCDXObject(QvPlatform::qvistream& in) {
  // The 4-byte id comes right after the tag, so a caller must not have read the id already.
  if (!in.skip(4)) return false;
  // Nesting is counted rather than recursed into, so an object of any depth uses constant stack.
  // This is what lets Enter pass over objects beyond its limit.
  uint64_t depth = 1;
  while (depth > 0) {
    uint16_t tag;
    if (!ReadU16(in, tag)) return false;
    if (tag == kEnd) {
      --depth;
    } else if (tag & kObjectBit) {
      if (!in.skip(4)) return false;
      ++depth;
    } else {
      uint32_t length;
      if (!ReadLength(in, length)) return false;
      if (!in.skip(length)) return false;
    }
  }
  return true;
}

bool SkipProperty(QvPlatform::qvistream& in, uint32_t length) { return in.skip(length); }

// Ends and bond gathered under one bond id. The record outlives its object, so a later object with
// the same id can supply a missing end or change the type of the bond already made.
struct BondRecord {
  QvAtomBase* bgn = nullptr;
  QvAtomBase* end = nullptr;
  QvBondBase* bond = nullptr;
};

// The per-record state of the tree walk.
class CDXReader {
 public:
  CDXReader(qvmolistream& in, QvMolBase& mol, unsigned flavour)
      : in_(in), s_(in.GetStream()), mol_(mol), expand_((flavour & 0x1) != 0) {}

  bool Read();

 private:
  bool ReadCDXObject();
  bool ReadCDXFragment();
  bool ReadCDXNode();
  bool ReadCDXBond();
  bool Enter();
  void Leave() { --depth_; }
  bool ReadFixedProperty(unsigned tag, uint32_t length, unsigned char* value, unsigned width);
  bool ReadText(uint32_t length, std::string& text);
  // Passes over the remainder of a refused record. It relies on depth_ and inBond_ still
  // describing the objects that were open at the refusal, which is why the failing paths return
  // without resetting them.
  void SkipToRecordEnd();
  // The atom that a bond naming this node id should end on, or null when the node's connection
  // point has no neighbour.
  QvAtomBase* NodeAtom(uint32_t id);
  QvAtomBase* MakeAtom(uint32_t id);
  void AddMarkedHydrogen(QvAtomBase& atom, unsigned mark);
  void MakeBond(BondRecord& record, int type, unsigned display, bool bothEnds,
                int showQuery, int showStereo);
  bool Finish();

  qvmolistream& in_;
  QvPlatform::qvistream& s_;
  QvMolBase& mol_;
  const bool expand_;
  // Stays 0 until a node gives a position. A 2D position raises 0 to 2 and a 3D position sets 3,
  // so one 3D position makes the molecule 3D whatever the order of the nodes.
  unsigned dimension_ = 0;
  // Objects entered and not yet left. On failure it is deliberately left standing for
  // SkipToRecordEnd.
  unsigned depth_ = 0;
  // Bonds do not pass through Enter, so an open bond is counted by this flag instead of depth_.
  bool inBond_ = false;
  // Set when a record is refused with its framing intact: the rest of it is passed over, so
  // that the next record is read from its start.
  bool refused_ = false;
  // Node ids to atoms, shared by all fragments of the record. It also holds atoms made for ids
  // that a bond named first.
  std::unordered_map<uint32_t, QvAtomBase*> nodes_;
  std::unordered_map<uint32_t, BondRecord> bonds_;
  std::unordered_map<QvAtomBase*, QvAtomBase*> connectionPoints_;  // node to its point
  // Stack of the atoms whose inner fragment is being read, innermost last. It is filled only when
  // expand_ is set, so without that no connection point is recorded.
  std::vector<QvAtomBase*> enclosing_;
  // Ids that bonds named before any node of the id was read.
  std::unordered_set<uint32_t> awaited_;
};

// Counts one more open object, and must be called after its tag and before its id. The 64th level
// is accepted. At the 65th the whole object is skipped and the count taken back, so depth_ again
// covers just the parents, whose closing tags are still to come.
bool CDXReader::Enter() {
  if (++depth_ <= QvCDX::kMaxDepth) return true;
  QvErrorHandler::Warning("CDX objects nested deeper than %u levels at position: %lld",
                          QvCDX::kMaxDepth, static_cast<long long>(s_.tell()));
  --depth_;
  // Framing is intact only if the skip reached the object's closing tag. If the input ended first,
  // refused_ stays false and no further skipping is tried.
  refused_ = SkipCDXObject(s_);
  return false;
}

// The value of a property of fixed width from its first bytes, the rest of the property
// passed over: a longer property (a charge written in 4 bytes) then leaves the items after it
// in place. One shorter than its value is refused, as its value would run into them.
bool CDXReader::ReadFixedProperty(unsigned tag, uint32_t length, unsigned char* value,
                                  unsigned width) {
  if (length < width) {
    QvErrorHandler::Warning(
        "CDX property 0x%04X at position %lld holds %u bytes, fewer than its %u-byte value", tag,
        static_cast<long long>(s_.tell()), length, width);
    refused_ = SkipProperty(s_, length);
    return false;
  }
  // A width of 0 serves properties whose mere presence is the information: nothing is stored in
  // value, and all of their bytes are passed over.
  if (width != 0 && !ReadData(s_, value, width, 1)) return false;
  return length == width || SkipProperty(s_, length - width);
}

bool CDXReader::ReadText(uint32_t length, std::string& text) {
  return ReadCDXString(s_, length, text, &refused_);
}

// Every object still open, then the record's closing tag.
void CDXReader::SkipToRecordEnd() {
  // One closing tag for each entered object, one for an open bond and one for the record itself. A
  // refusal in a bond inside a fragment inside a page gives 2 + 1 + 1 = 4.
  uint64_t open = depth_ + (inBond_ ? 1 : 0) + 1;
  while (open > 0) {
    uint16_t tag;
    if (!ReadU16(s_, tag)) return;
    if (tag == kEnd) {
      --open;
    } else if (tag & kObjectBit) {
      if (!s_.skip(4)) return;
      ++open;
    } else {
      uint32_t length;
      if (!ReadLength(s_, length) || !SkipProperty(s_, length)) return;
    }
  }
}

QvAtomBase* CDXReader::MakeAtom(uint32_t id) {
  // Starts as carbon, atomic number 6, which stands unless a node type or element property changes
  // it.
  QvAtomBase* atom = mol_.NewAtom(6u);
  nodes_[id] = atom;
  return atom;
}

QvAtomBase* CDXReader::NodeAtom(uint32_t id) {
  const auto found = nodes_.find(id);
  QvAtomBase* atom = nullptr;
  if (found != nodes_.end()) {
    atom = found->second;
  } else {
    // A node read later with this id fills the atom in; without one the record is refused.
    atom = MakeAtom(id);
    awaited_.insert(id);
  }
  // A bond to an expanded node must reach into the fragment. If node R holds a point P bonded to
  // carbon C, a bond naming R is given C, since Finish deletes both R and P. This works from what
  // has been read so far: the inner fragment and its bonds must precede the outer bond.
  const auto point = connectionPoints_.find(atom);
  if (point == connectionPoints_.end()) return atom;
  QvSystem::QvOwnedIter<QvAtomBase> nbrs(point->second->GetAtoms());
  return nbrs->IsValid() ? nbrs->Target() : nullptr;
}

bool CDXReader::Read() {
  bool trailing = false;
  if (!ReadCDXHeader(s_, &trailing)) {
    // The remaining bytes cannot begin a document, so they are passed over rather than tried as
    // another record.
    if (trailing) in_.PassOverLines();
    return false;
  }
  // Only a refusal that left the stream at an item boundary can be followed to the record's end.
  // After a failed read the position means nothing, so nothing more is skipped.
  const auto refuse = [this] {
    if (refused_) SkipToRecordEnd();
    return false;
  };
  for (;;) {
    uint16_t tag;
    // Input that ends where a tag is due counts as the closing tag, so a record lacking its last
    // tag is still finished.
    if (!ReadU16(s_, tag)) tag = kEnd;
    if (tag == kEnd) return Finish();
    if (tag == Tag::Document) {
      uint32_t id;
      if (!ReadU32(s_, id)) return false;
      continue;
    }
    if (tag & kObjectBit) {
      if (!ReadCDXObject()) return refuse();
      continue;
    }
    uint32_t length;
    if (!ReadLength(s_, length)) return false;
    if (tag == Tag::Name) {
      std::string title;
      if (!ReadText(length, title)) return refuse();
      mol_.SetTitle(title);
    } else if (!SkipProperty(s_, length)) {
      QvErrorHandler::Warning("Error: ReadCDX failed at position: %lld",
                              static_cast<long long>(in_.tell()));
      return false;
    }
  }
}

// Walks a container such as a page or group, looking for fragments at any level below it. Its own
// properties and objects of other kinds are passed over, and each return of false leaves depth_
// raised for SkipToRecordEnd.
bool CDXReader::ReadCDXObject() {
  if (!Enter()) return false;
  uint32_t id;
  if (!ReadU32(s_, id)) return false;
  for (;;) {
    uint16_t tag;
    if (!ReadU16(s_, tag)) return false;
    if (tag == kEnd) break;
    bool ok;
    if (tag == Tag::Document || tag == Tag::Page || tag == Tag::Group) {
      ok = ReadCDXObject();
    } else if (tag == Tag::Fragment) {
      ok = ReadCDXFragment();
    } else if (tag & kObjectBit) {
      ok = SkipCDXObject(s_);
    } else {
      uint32_t length;
      ok = ReadLength(s_, length) && SkipProperty(s_, length);
    }
    if (!ok) return false;
  }
  Leave();
  return true;
}

// Reads nodes and bonds into the shared maps, so a bond may name a node of another fragment.
// ReadCDXNode calls back into this for inner fragments, a recursion bounded by the Enter in each
// of them.
bool CDXReader::ReadCDXFragment() {
  if (!Enter()) return false;
  uint32_t id;
  if (!ReadU32(s_, id)) return false;
  for (;;) {
    uint16_t tag;
    if (!ReadU16(s_, tag)) return false;
    if (tag == kEnd) break;
    bool ok;
    if (tag == Tag::Node) {
      ok = ReadCDXNode();
    } else if (tag == Tag::Bond) {
      ok = ReadCDXBond();
    } else if (tag & kObjectBit) {
      ok = SkipCDXObject(s_);
    } else {
      uint32_t length;
      ok = ReadLength(s_, length) && SkipProperty(s_, length);
    }
    if (!ok) return false;
  }
  Leave();
  return true;
}

// Adds an explicit hydrogen to carry the mark, because stereo marks belong to bonds. The marked
// atom is passed first, so the bond begins at it.
void CDXReader::AddMarkedHydrogen(QvAtomBase& atom, unsigned mark) {
  QvAtomBase* hydrogen = mol_.NewAtom(1u);
  QvBondBase* bond = mol_.NewBond(&atom, hydrogen, 1);
  bond->SetIntType(1);
  bond->SetData<unsigned>(kBondStereoTag, mark);
}

bool CDXReader::ReadCDXNode() {
  if (!Enter()) return false;
  uint32_t id;
  if (!ReadU32(s_, id)) return false;
  QvAtomBase* atom;
  const auto found = nodes_.find(id);
  if (found != nodes_.end()) {
    atom = found->second;
    // The first node of an id a bond named earlier: its hydrogens come from the node alone.
    if (awaited_.erase(id) != 0) atom->SetIntType(-1);
  } else {
    atom = MakeAtom(id);
    // -1 means that no hydrogen count has been read. If it is still there in Finish, the atom gets
    // the default count for its valence.
    atom->SetIntType(-1);
    // An atom inside an expanded node starts at that node's place, which remains its position if
    // it has none of its own.
    if (!enclosing_.empty()) {
      float x, y, z;
      mol_.GetCoords(enclosing_.back(), x, y, z);
      mol_.SetCoords(atom, x, y, z);
    }
  }
  bool positioned = false;
  unsigned char b[12];
  for (;;) {
    uint16_t tag;
    if (!ReadU16(s_, tag)) return false;
    if (tag == kEnd) break;
    if (tag & kObjectBit) {
      bool ok;
      if (tag == Tag::Fragment) {
        // The push and pop surround the read whether it succeeds or not, keeping the stack
        // balanced.
        if (expand_) enclosing_.push_back(atom);
        ok = ReadCDXFragment();
        if (expand_) enclosing_.pop_back();
      } else if (tag == Tag::Text) {
        // A text object has the same framing as a fragment, so the same loop walks it and passes
        // over its properties.
        ok = ReadCDXFragment();
      } else {
        ok = SkipCDXObject(s_);
      }
      if (!ok) return false;
      continue;
    }
    uint32_t length;
    if (!ReadLength(s_, length)) return false;
    switch (tag) {
      case Tag::Position2D:
      case Tag::Position3D: {
        // The first position of a node wins, and any later one, 2D or 3D, is skipped.
        if (positioned) {
          if (!SkipProperty(s_, length)) return false;
          break;
        }
        positioned = true;
        if (tag == Tag::Position2D) {
          if (!ReadFixedProperty(tag, length, b, 8)) return false;
          // The 2D form stores y before x, both as signed 32-bit integers. A raw 983040 (15
          // points) becomes 0.77 Angstrom. The 3D form below is in the order x, y, z.
          const double y = static_cast<int32_t>(U32(b)) * QvCDX::kRead2DScale;
          const double x = static_cast<int32_t>(U32(b + 4)) * QvCDX::kRead2DScale;
          mol_.SetCoords(atom, x, y, 0.0);
          if (dimension_ == 0) dimension_ = 2;
        } else {
          if (!ReadFixedProperty(tag, length, b, 12)) return false;
          mol_.SetCoords(atom, static_cast<int32_t>(U32(b)) * QvCDX::kRead3DScale,
                         static_cast<int32_t>(U32(b + 4)) * QvCDX::kRead3DScale,
                         static_cast<int32_t>(U32(b + 8)) * QvCDX::kRead3DScale);
          dimension_ = 3;
        }
        break;
      }
      case Tag::NodeType: {
        if (!ReadFixedProperty(tag, length, b, 2)) return false;
        const int16_t type = static_cast<int16_t>(U16(b));
        // Type 12 marks the place where the fragment joins the outside. The innermost enclosing
        // node is remembered with it, for NodeAtom to redirect bonds and for Finish to delete
        // both.
        if (type == 12 && !enclosing_.empty()) connectionPoints_[enclosing_.back()] = atom;
        // Other types than 1 are not plain elements and get atomic number 0. An element property
        // that follows in the same node still overrides this.
        if (type != 1) atom->SetAtomicNum(0);
        break;
      }
      case Tag::Element: {
        if (!ReadFixedProperty(tag, length, b, 2)) return false;
        const int16_t element = static_cast<int16_t>(U16(b));
        if (element >= 0) atom->SetAtomicNum(static_cast<unsigned>(element));
        break;
      }
      case Tag::ElementList: {
        // Only the 2-byte count is taken here. The length is capped at 2 so that the helper does
        // not skip the elements, whose extent is checked next.
        if (!ReadFixedProperty(tag, std::min<uint32_t>(length, 2), b, 2)) return false;
        const int16_t n = static_cast<int16_t>(U16(b));
        // A negative count has its size in its absolute value: -3 means three 2-byte elements, so
        // the property needs at least 2 + 2 * 3 = 8 bytes. The elements themselves are not stored.
        const uint32_t count = static_cast<uint32_t>(n < 0 ? -n : n);
        const int64_t at = s_.tell();
        if (length < 2 + 2 * count) {
          QvErrorHandler::Warning(
              "CDX property 0x%04X at position %lld holds %u bytes, fewer than its %u elements",
              tag, static_cast<long long>(at), length, count);
          refused_ = SkipProperty(s_, length - 2);
          return false;
        }
        if (!s_.skip(length - 2)) {
          ReadFailed(at);
          return false;
        }
        break;
      }
      case Tag::Isotope: {
        if (!ReadFixedProperty(tag, length, b, 2)) return false;
        const int16_t isotope = static_cast<int16_t>(U16(b));
        atom->SetIsotope(isotope > 0 ? static_cast<unsigned>(isotope) : 0u);
        break;
      }
      case Tag::Charge: {
        if (!ReadFixedProperty(tag, length, b, 1)) return false;
        // The first byte is the lowest one, so a charge of -1 written in 4 bytes as FF FF FF FF
        // still gives -1 here.
        atom->SetFormalCharge(static_cast<int8_t>(b[0]));
        break;
      }
      case Tag::HCount: {
        if (!ReadFixedProperty(tag, length, b, 2)) return false;
        const uint16_t n = U16(b);
        if (n != 0) {
          atom->SetImplicitHCount(n);
          atom->SetData<uint16_t>("CDXAtomNumHydrogens", n);
        }
        // Done for zero as well: an explicit count of 0 replaces the -1, and Finish then adds no
        // default hydrogens.
        atom->SetIntType(n);
        break;
      }
      case Tag::HWedge:
      case Tag::HHash:
        if (!ReadFixedProperty(tag, length, b, 0)) return false;
        AddMarkedHydrogen(*atom, tag == Tag::HWedge ? QvMDLBondMark::Wedge : QvMDLBondMark::Hash);
        break;
      case Tag::Ignored1:
        if (!ReadFixedProperty(tag, length, b, 1)) return false;
        break;
      case Tag::CIP: {
        if (!ReadFixedProperty(tag, length, b, 1)) return false;
        // Kept under a temporary tag until Finish, because a CIP label can be turned into stereo
        // only once all neighbours are known. Stored 2 stays 2 and stored 3 becomes 1, while other
        // values leave no label.
        if (b[0] == 2) atom->SetData<unsigned>("CDX_CIP_Stereo", 2u);
        else if (b[0] == 3) atom->SetData<unsigned>("CDX_CIP_Stereo", 1u);
        break;
      }
      case Tag::AtomNumber: {
        std::string text;
        if (!ReadText(length, text)) return false;
        atom->SetData<std::string>("CDX Atom Number", text);
        break;
      }
      case Tag::ShowQuery:
      case Tag::ShowStereo:
      case Tag::ShowAtomNumber: {
        if (!ReadFixedProperty(tag, length, b, 1)) return false;
        const char* name = tag == Tag::ShowQuery    ? "CDX Show Query"
                           : tag == Tag::ShowStereo ? "CDX Show Stereo"
                                                    : "CDX Show Atom Number";
        atom->SetData<bool>(name, b[0] != 0);
        break;
      }
      default:
        if (!SkipProperty(s_, length)) return false;
        break;
    }
  }
  Leave();
  return true;
}

// Maps a bond display to a mark. Displays that point the other way share the mark and set swap, so
// that the caller reverses the bond: 6 gives a wedge as it stands, 7 a wedge with its ends
// swapped. Display 8 counts only on types 2 and 5, so on a single bond it yields 0, no mark.
unsigned MarkOfDisplay(unsigned display, int type, bool& swap) {
  swap = false;
  switch (display) {
    case 2: case 3: return QvMDLBondMark::Hash;
    case 4: swap = true; return QvMDLBondMark::Hash;
    case 6: case 9: case 11: return QvMDLBondMark::Wedge;
    case 7: case 10: case 12: swap = true; return QvMDLBondMark::Wedge;
    case 8: return type == 2 || type == 5 ? unsigned{QvMDLBondMark::EitherDouble} : 0u;
    default: return 0;
  }
}

void CDXReader::MakeBond(BondRecord& record, int type, unsigned display, bool bothEnds,
                         int showQuery, int showStereo) {
  QvBondBase* bond = record.bond;
  if (bond == nullptr) {
    // With an end missing no bond is made, but the record keeps the end it has for a later object
    // of the same id.
    if (record.bgn == nullptr || record.end == nullptr) return;
    // A bond onto its own atom or a second bond between two atoms would break the graph.
    if (record.bgn == record.end || mol_.GetBond(record.bgn, record.end) != nullptr) {
      QvErrorHandler::Warning("CDX bond between atoms %u and %u dropped: %s",
                              record.bgn->GetIdx(), record.end->GetIdx(),
                              record.bgn == record.end ? "both ends are the same atom"
                                                       : "the atoms are already bonded");
      return;
    }
    bond = record.bond = mol_.NewBond(record.bgn, record.end, 1);
  }
  // The type read goes into the integer type, while the bond order of a new bond starts at 1.
  bond->SetIntType(type);
  if (showQuery >= 0) bond->SetData<bool>("CDX Show Query", showQuery != 0);
  if (showStereo >= 0) bond->SetData<bool>("CDX Show Stereo", showStereo != 0);
  // A mark has a direction, so it is used only when this object itself named both ends.
  if (!bothEnds) return;
  bool swap;
  const unsigned mark = MarkOfDisplay(display, type, swap);
  if (mark == 0) return;
  // The mark is read from the bond's begin atom, so a reversed display is expressed by exchanging
  // the ends.
  if (swap) bond->SwapEnds();
  bond->SetData<unsigned>(kBondStereoTag, mark);
}

bool CDXReader::ReadCDXBond() {
  uint32_t id;
  if (!ReadU32(s_, id)) return false;
  // Cleared only when the closing tag has been read, so a refusal in between leaves it set for
  // SkipToRecordEnd.
  inBond_ = true;
  BondRecord& record = bonds_[id];
  // A repeated id starts from the type it already has, so an object without an order property does
  // not reset it to 1.
  int type = record.bond != nullptr ? record.bond->GetIntType() : 1;
  unsigned display = 0;
  bool setBegin = false, setEnd = false;
  // -1 means that the property is absent, which is different from a stored false.
  int showQuery = -1, showStereo = -1;
  unsigned char b[4];
  for (;;) {
    uint16_t tag;
    if (!ReadU16(s_, tag)) return false;
    if (tag == kEnd) break;
    if (tag & kObjectBit) {
      if (!SkipCDXObject(s_)) return false;
      continue;
    }
    uint32_t length;
    if (!ReadLength(s_, length)) return false;
    switch (tag) {
      case Tag::Begin:
      case Tag::EndNode: {
        if (!ReadFixedProperty(tag, length, b, 4)) return false;
        QvAtomBase* atom = NodeAtom(U32(b));
        if (atom == nullptr) break;
        if (tag == Tag::Begin) {
          record.bgn = atom;
          setBegin = true;
        } else {
          record.end = atom;
          setEnd = true;
        }
        break;
      }
      case Tag::Order: {
        if (!ReadFixedProperty(tag, length, b, 2)) return false;
        const uint16_t bits = U16(b);
        // The highest matching test wins: 0x0082 gives type 5 although the bit for 2 is set, and a
        // value with none of these bits gives 1.
        type = (bits & 0x0180) ? 5 : (bits & 0x8) ? 4 : (bits & 0x4) ? 3 : (bits & 0x2) ? 2 : 1;
        break;
      }
      case Tag::Display:
        if (!ReadFixedProperty(tag, length, b, 2)) return false;
        display = U16(b);
        break;
      case Tag::BondShowQuery:
      case Tag::BondShowStereo:
        if (!ReadFixedProperty(tag, length, b, 1)) return false;
        (tag == Tag::BondShowQuery ? showQuery : showStereo) = b[0] != 0;
        break;
      default:
        if (!SkipProperty(s_, length)) return false;
        break;
    }
  }
  inBond_ = false;
  // Made after the closing tag, since ends, order and display may come in any sequence within the
  // object.
  MakeBond(record, type, display, setBegin && setEnd, showQuery, showStereo);
  return true;
}

// The steps depend on their order: placeholder atoms go first, bond orders are settled before
// default hydrogens are counted, and the coordinates are mirrored before marks are turned into
// stereo.
bool CDXReader::Finish() {
  if (!awaited_.empty()) {
    QvErrorHandler::Warning(
        "CDX record \"%s\": a bond ends on node %u, which the record does "
        "not hold; record refused",
        QvMessageText(mol_.GetTitle()).c_str(),
        *std::min_element(awaited_.begin(), awaited_.end()));
    return false;
  }
  for (const auto& [node, point] : connectionPoints_) {
    mol_.DeleteAtom(node);
    // A node can be its own point when an id repeats inside its own fragment, and must not be
    // deleted twice.
    if (point != node) mol_.DeleteAtom(point);
  }
  mol_.Sweep();
  QvKekulize(mol_);
  {
    QvSystem::QvOwnedIter<QvAtomBase> it(mol_.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      QvAtomBase& atom = *it->Target();
      if (atom.GetIntType() != -1) continue;
      const unsigned h = QvGetMDLImplicitHCount(atom);
      if (h != 0) atom.SetImplicitHCount(h);
    }
  }
  // Must precede MirrorCDXYCoords, which does nothing unless the dimension is 2.
  mol_.SetDimension(dimension_);
  QvPerceiveRings(mol_);
  // Must precede the reading of the marks: mirroring a drawing while keeping its wedges turns each
  // centre into its opposite.
  MirrorCDXYCoords(mol_);
  QvMDLStereoFromBondStereo(mol_, false);
  // One byte per bond index, 1 by default. Bonds explicitly drawn as either way are set to 0, so
  // that their geometry is not taken for a real configuration.
  std::vector<unsigned char> mask(mol_.GetMaxBondIdx(), 1);
  {
    QvSystem::QvOwnedIter<QvBondBase> it(mol_.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const QvBondBase& bond = *it->Target();
      if (bond.HasData(kBondStereoTag) &&
          bond.GetData<unsigned>(kBondStereoTag) == QvMDLBondMark::EitherDouble)
        mask[bond.GetIdx()] = 0;
    }
  }
  const unsigned cipTag = QvSystem::QvGetTag("CDX_CIP_Stereo");
  bool cipApplied = false;
  QvSystem::QvOwnedIter<QvAtomBase> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    QvAtomBase& atom = *it->Target();
    if (!atom.HasData(cipTag)) continue;
    const unsigned value = atom.GetData<unsigned>(cipTag);
    if (value != 0) {
      QvSetCIPStereo(mol_, atom, value);
      cipApplied = true;
    }
    // The temporary label is removed so that it does not remain on the finished molecule.
    atom.DeleteData(cipTag);
  }
  // The test for an empty mask covers a molecule without bonds, where data() may be null.
  if (!cipApplied && !mask.empty()) Qv3DToBondStereo(mol_, mask.data());
  return true;
}

}  // namespace

bool ReadCDXHeader(QvPlatform::qvistream& in, bool* trailing) {
  if (trailing) *trailing = false;
  // Writers pad after a document with zero bytes, which no header begins with.
  bool padded = false;
  while (in.peek() == 0) {
    in.get();
    padded = true;
  }
  unsigned char header[QvCDX::kHeaderSize];
  const uint64_t got = in.read(header, sizeof header);
  if (got < sizeof header) {
    if (got == 0 && in.IsEndOfData()) {
      if (trailing) *trailing = padded;
      return false;
    }
    // Bytes left after the last document that cannot begin another one end the input.
    if (std::memcmp(header, "VjCD", got < 4 ? got : 4) != 0 && in.IsEndOfData()) {
      if (trailing) *trailing = true;
      return false;
    }
    QvErrorHandler::Warning("CDX file header truncated!");
    return false;
  }
  if (std::memcmp(header, "VjCD", 4) != 0) {
    QvErrorHandler::Warning("Incorrect CDX file magic number");
    return false;
  }
  // Another version is worth a warning but does not stop the reading.
  if (std::memcmp(header + 4, "0100", 4) != 0)
    QvErrorHandler::Warning("Unrecognized CDX file version number\n");
  return true;
}

bool ReadCDX(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  CDXReader reader(in, mol, flavour);
  return reader.Read();
}

bool QvReadCDXFile(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  if (in.IsAtEnd() && !in.HasQueuedMolecules()) return false;
  return ReadCDX(in, mol, flavour);
}

void MirrorCDXYCoords(QvMolBase& mol) {
  // The check for atoms also keeps the mean below from dividing by zero.
  if (mol.GetDimension() != 2 || mol.NumAtoms() == 0) return;
  double sum = 0;
  unsigned count = 0;
  {
    QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      float x, y, z;
      mol.GetCoords(it->Target(), x, y, z);
      sum += y;
      ++count;
    }
  }
  // Reflecting about the mean keeps the drawing where it is: heights 0, 1 and 5 have mean 2 and
  // become 4, 3 and -1, whose mean is again 2.
  const float twiceMean = static_cast<float>(2 * (sum / count));
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    float x, y, z;
    mol.GetCoords(it->Target(), x, y, z);
    mol.SetCoords(it->Target(), x, twiceMean - y, z);
  }
}

namespace {

// Appends exactly n bytes, in pieces, so that a false length is stopped by the input.
bool CopyBytes(QvPlatform::qvistream& in, uint64_t n, std::string& out) {
  constexpr uint64_t kChunk = 1 << 16;
  std::string piece;
  while (n > 0) {
    // With pieces of 65536 bytes, a length of 150000 is read as 65536, 65536 and 18928.
    const uint64_t want = n < kChunk ? n : kChunk;
    if (in.read(piece, want) != want) return false;
    out += piece;
    n -= want;
  }
  return true;
}

}  // namespace

std::unique_ptr<std::string> ReadCDXRecord(QvPlatform::qvistream& in) {
  while (in.peek() == 0) in.get();  // padding after the previous document
  auto record = std::make_unique<std::string>();
  if (!CopyBytes(in, QvCDX::kHeaderSize, *record)) return nullptr;
  // Starts at 1 for the record itself, whose closing tag has no opening tag after the header.
  uint64_t depth = 1;
  while (depth > 0) {
    // An offset rather than a pointer, because appending may move the string's buffer.
    const size_t tagAt = record->size();
    if (!CopyBytes(in, 2, *record)) {
      // Input that ends between top-level items completes the record, as it does in Read, and the
      // resize drops a half-read tag. An end inside a nested object gives null.
      if (depth == 1) {
        record->resize(tagAt);
        return record;
      }
      return nullptr;
    }
    const uint16_t tag = U16(reinterpret_cast<const unsigned char*>(record->data() + tagAt));
    if (tag == kEnd) {
      --depth;
    } else if (tag & kObjectBit) {
      if (!CopyBytes(in, 4, *record)) return nullptr;
      ++depth;
    } else {
      const size_t lengthAt = record->size();
      if (!CopyBytes(in, 2, *record)) return nullptr;
      uint64_t length = U16(reinterpret_cast<const unsigned char*>(record->data() + lengthAt));
      // The long form keeps both the 0xFFFF marker and the 32-bit length in the copy, so the real
      // length begins 2 bytes after lengthAt.
      if (length == 0xFFFF) {
        if (!CopyBytes(in, 4, *record)) return nullptr;
        length = U32(reinterpret_cast<const unsigned char*>(record->data() + lengthAt + 2));
      }
      if (!CopyBytes(in, length, *record)) return nullptr;
    }
  }
  return record;
}

bool ReadCDXTitle(QvPlatform::qvistream& in, std::string& title) {
  if (!ReadCDXHeader(in)) return false;
  for (;;) {
    uint16_t tag;
    if (!ReadU16(in, tag)) tag = kEnd;
    // Reading goes on past the title to the closing tag, which leaves the stream after the record.
    // A later title replaces an earlier one, and without any the caller's string is unchanged
    // although the result is true.
    if (tag == kEnd) return true;
    if (tag == Tag::Document) {
      uint32_t id;
      if (!ReadU32(in, id)) return false;
    } else if (tag & kObjectBit) {
      if (!SkipCDXObject(in)) return false;
    } else {
      uint32_t length;
      if (!ReadLength(in, length)) return false;
      if (tag == Tag::Name) {
        if (!ReadCDXString(in, length, title)) return false;
      } else if (!SkipProperty(in, length)) {
        return true;
      }
    }
  }
}

}  // namespace QvChem
