#include "chem/structure/pdb_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>  // std::stoi's errors name the failed LINK numbers
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/format_hooks.h"
#include "chem/formats/mdl_reader.h"  // QvExpandTabs
#include "chem/model/graph_molecule.h"  // the usual molecule's atoms are made in one call
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_elements.h"
#include "chem/structure/pdb_fields.h"
#include "chem/structure/pdb_names.h"
#include "foundation/error_handler.h"

namespace QvChem {

using QvPDBFields::IntField;
using QvSystem::QvErrorHandler;

namespace {

constexpr unsigned kLineBuffer = 81;  // at most 80 characters of a line are seen
constexpr unsigned kSecondaryStructureFlag = 512;
// x, y and z end at column 54: an atom line cut before it has lost part of its coordinates.
constexpr std::size_t kCoordinatesEnd = 54;

bool StartsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Columns are 1-based; a field beyond the end of the line is cut there.
std::string Field(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  if (column > length) return std::string();
  return std::string(line + column - 1, std::min(width, length - column + 1));
}

char Column(const char* line, std::size_t length, std::size_t column) {
  return column <= length ? line[column - 1] : ' ';
}

// What a line is, by its record name.
enum class Record {
  Atom, Hetatm, Anisou, Conect, Compnd, End, Endmdl, Helix, Sheet, Model, Ter, Passed, Header
};

struct RecordName {
  const char* name;
  std::size_t size;
  Record record;
};

// Names compared from column 1, the end of the line read as blanks ("END" alone is "END ").
// No name is the beginning of another, so the order of the table does not matter but for
// speed: the records of most lines come first (REMARK, the usual header, among them). A new
// record type is one more entry and one more case in PDBReader::HandleLine.
constexpr RecordName kRecordNames[] = {
    {"ATOM", 4, Record::Atom},      {"ANISOU", 6, Record::Anisou}, {"HETA", 4, Record::Hetatm},
    {"REMARK", 6, Record::Header},  {"CONE", 4, Record::Conect},   {"COMPND", 6, Record::Compnd},
    {"END ", 4, Record::End},       {"ENDM", 4, Record::Endmdl},   {"HELIX ", 6, Record::Helix},
    {"SHEET ", 6, Record::Sheet},   {"MODE", 4, Record::Model},    {"TER ", 4, Record::Ter},
};

bool Names(const char* name, const RecordName& entry) {
  // The first column turns most entries away; the rest is compared as a whole.
  if (name[0] != entry.name[0]) return false;
  return entry.size == 4 ? std::memcmp(name, entry.name, 4) == 0
                         : std::memcmp(name, entry.name, 6) == 0;
}

Record RecordOf(const char* line, std::size_t length) {
  char padded[6] = {' ', ' ', ' ', ' ', ' ', ' '};
  const char* name = line;
  if (length < 6) {
    std::memcpy(padded, line, length);
    name = padded;
  }
  for (const RecordName& entry : kRecordNames)
    if (Names(name, entry)) return entry.record;
  // Other names that begin as an ending record does ("ENDXYZ", "TERM") are passed over.
  if (std::memcmp(name, "END", 3) == 0 || std::memcmp(name, "TER", 3) == 0) return Record::Passed;
  return Record::Header;
}

// The least of the n bytes at p. The columns are taken 16 at a time into 16 running minima,
// which the compiler keeps in one vector register, and reduced once at the end.
[[gnu::always_inline]] inline uint8_t LeastByte(const char* p, std::size_t n) {
  uint8_t least = 255;
  if (n < 16) {
    for (std::size_t i = 0; i < n; ++i) least = std::min(least, uint8_t(p[i]));
    return least;
  }
  // The last 16 bytes, which may overlap the last block, start the minima.
  uint8_t minima[16];
  for (std::size_t j = 0; j < 16; ++j) minima[j] = uint8_t(p[n - 16 + j]);
#pragma GCC unroll 5
  for (std::size_t i = 0; i + 16 < n; i += 16)
    for (std::size_t j = 0; j < 16; ++j) minima[j] = std::min(minima[j], uint8_t(p[i + j]));
  for (std::size_t j = 0; j < 16; ++j) least = std::min(least, minima[j]);
  return least;
}

// No byte below 32 (none that getline drops, no tab, no line end) among the n at p.
[[gnu::always_inline]] inline bool HasNoControlByte(const char* p, std::size_t n) {
  return LeastByte(p, n) >= 32;
}

std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One ANISOU record until the molecule ends, with the residue fields its line names.
struct AnisouRecord {
  int serial;
  int number;
  int model;
  int fragment;
  char residueName[3];
  char chain, insertCode, altLoc;
  int u[6];
  // The atom of the line before when the record follows it, naming its serial and residue.
  const QvAtomBase* follows;
};


int HelixKind(int helixClass) {
  switch (helixClass) {
    case 1: return 10;
    case 3: return 12;
    case 5: return 9;
    case 6: return 138;
    case 7: case 8: return 136;
    default: return 8;
  }
}

QvResidue RangeEnd(const std::string& name, char chain, int number, char insertCode, int model) {
  QvResidue residue;
  residue.SetName(name);
  residue.SetChainID(std::string(1, chain));
  residue.SetResidueNumber(number);
  residue.SetInsertCode(insertCode);
  // The range belongs to the model being read, not to model 0.
  residue.SetModelNumber(model);
  return residue;
}

// The record names of the format (columns 1-6, blank-padded), by which text that is PDB is
// told from text of another kind given the name of a PDB file.
bool IsPDBRecordName(const char* line) {
  static constexpr char kRecords[][7] = {
      "HEADER", "OBSLTE", "TITLE ", "SPLIT ", "CAVEAT", "COMPND", "SOURCE", "KEYWDS", "EXPDTA",
      "NUMMDL", "MDLTYP", "AUTHOR", "REVDAT", "SPRSDE", "JRNL  ", "REMARK", "DBREF ", "DBREF1",
      "DBREF2", "SEQADV", "SEQRES", "MODRES", "HET   ", "HETNAM", "HETSYN", "FORMUL", "HELIX ",
      "SHEET ", "SSBOND", "LINK  ", "CISPEP", "SITE  ", "CRYST1", "ORIGX1", "ORIGX2", "ORIGX3",
      "SCALE1", "SCALE2", "SCALE3", "MTRIX1", "MTRIX2", "MTRIX3", "MODEL ", "ATOM  ", "ANISOU",
      "SIGATM", "SIGUIJ", "TER   ", "HETATM", "ENDMDL", "CONECT", "MASTER", "END   ", "USER  "};
  char name[6];
  std::size_t i = 0;
  for (; i < 6 && line[i] != '\0'; ++i) name[i] = line[i];
  for (; i < 6; ++i) name[i] = ' ';
  for (const char* record : kRecords)
    if (std::memcmp(name, record, 6) == 0) return true;
  return false;
}

// The state of a graph molecule, whose atoms the reader makes in one call; null for others.
QvGraphMolState* GraphState(QvMolBase& mol) {
  static const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  return mol.GetTypeId() == kGraphMolecule ? &static_cast<QvGraphMolecule&>(mol).GetState()
                                           : nullptr;
}

class PDBReader {
 public:
  PDBReader(QvPlatform::qvistream& in, QvMolBase& mol, unsigned flavour)
      : in_(in), mol_(mol), graph_(GraphState(mol)), flavour_(flavour) {}

  bool Read() {
    mol_.SetDimension(3);
    ReserveForFile();
    while (NextLine()) {
      if (HandleLine()) {
        if (refused_) return false;
        Finish();
        return true;
      }
    }
    if (!atomRead_ || refused_) return false;
    Finish();
    return true;
  }

  // The read met lines, and no atom or other PDB record among them.
  bool MetOnlyOtherText() const { return !atomRead_ && !recordMet_ && textMet_; }
  // A record of the molecule was refused, so the molecule is.
  bool Refused() const { return refused_; }

 private:
  // The next line, read where it lies in the stream's buffer when the buffer holds it whole
  // with its line end, and it has none of the bytes getline drops or a tab; otherwise copied
  // by getline into text_. Either way at most kLineBuffer - 1 characters.
  bool NextLine() {
    if (in_.peek() < 0) return false;
    const char* first = reinterpret_cast<const char*>(in_.Buffered());
    const uint64_t available = in_.Available();
    // Most lines have the format's 80 columns: with none of the bytes below 32, the line end
    // right after them is the first one.
    constexpr std::size_t kColumns = kLineBuffer - 1;
    if (available > kColumns && first[kColumns] == '\n' && HasNoControlByte(first, kColumns)) {
      TakeInPlace(first, kColumns, kColumns + 1);
      return true;
    }
    const std::size_t searched = std::min<uint64_t>(available, kLineBuffer + 1);
    if (const void* found = std::memchr(first, '\n', searched)) {
      const std::size_t through = std::size_t(static_cast<const char*>(found) - first) + 1;
      // A "\r\n" line end is the same line without its '\r'.
      std::size_t length = through - 1;
      if (length > 0 && first[length - 1] == '\r') --length;
      if (length < kLineBuffer && HasNoControlByte(first, length)) {
        TakeInPlace(first, length, through);
        return true;
      }
    }
    if (!in_.getline(text_, kLineBuffer)) return false;
    line_ = text_;
    length_ = in_.GetLastCount();
    hasTab_ = std::memchr(text_, '\t', length_) != nullptr;
    return true;
  }

  void TakeInPlace(const char* line, std::size_t length, std::size_t through) {
    line_ = line;
    length_ = length;
    hasTab_ = false;
    in_.Consume(through);
  }

  // The line as text that ends with a terminator, in text_.
  char* Text() {
    if (line_ != text_) {
      std::memcpy(text_, line_, length_);
      text_[length_] = '\0';
      line_ = text_;
    }
    return text_;
  }

  // Tabs are expanded for the records read by column. A line with a tab is in text_.
  void ExpandTabs() {
    if (!hasTab_) return;
    QvExpandTabs(text_);
    length_ = std::strlen(text_);
    hasTab_ = false;
  }

  // A COMPND title ends at column 72, and so does the header line stored after it.
  void CutAt72() {
    Text();
    if (length_ <= 72) return;
    text_[72] = '\0';
    length_ = 72;
  }

  // True when the line ends the molecule. Inlined into the loop over the lines, which then
  // keeps the reader's state in registers from one line to the next.
  [[gnu::always_inline]] bool HandleLine() {
    const Record record = RecordOf(line_, length_);
    if (!recordMet_) NoteLineKind(Text());
    // A refused molecule is read on to its ending record, and nothing else is taken from it.
    if (refused_ && record != Record::End && record != Record::Endmdl && record != Record::Ter)
      return false;
    switch (record) {
      case Record::Atom:
      case Record::Hetatm:
        ExpandTabs();
        ReadAtom(record == Record::Hetatm);
        return false;
      case Record::Anisou:
        ExpandTabs();
        ReadAnisou();
        return false;
      case Record::Conect:
        ExpandTabs();
        ReadConect();
        return false;
      case Record::Compnd:
        ExpandTabs();
        ReadTitle();
        StoreHeader();
        return false;
      case Record::End:
        return EndRecord(QvPDBReadFlavor::EndEnds, false);
      case Record::Endmdl:
        return EndRecord(QvPDBReadFlavor::EndmdlEnds, false);
      case Record::Ter:
        return EndRecord(QvPDBReadFlavor::TerEnds, true);
      case Record::Helix:
      case Record::Sheet:
        secondaryLines_.emplace_back(line_, length_);
        StoreHeader();
        return false;
      case Record::Model:
        ExpandTabs();
        model_ = length_ >= 14 ? IntField(line_, length_, 11, 4) : 0;
        residueValid_ = false;
        return false;
      case Record::Passed:
        return false;
      case Record::Header:
        StoreHeader();
        return false;
    }
    return false;
  }

  void NoteLineKind(const char* line) {
    recordMet_ = IsPDBRecordName(line);
    for (const char* p = line; !textMet_ && *p != '\0'; ++p)
      textMet_ = *p != ' ' && *p != '\t' && *p != '\r';
  }

  bool EndRecord(unsigned bit, bool ter) {
    if (flavour_ & bit) {
      if (!atomRead_) return false;
      endedByTer_ = ter;
      return true;
    }
    ++fragment_;
    residueValid_ = false;
    return false;
  }

  void StoreHeader() {
    const char* line = line_;
    const std::size_t length = length_;
    if (!(flavour_ & QvPDBReadFlavor::Headers) && !(length >= 6 && std::memcmp(line, "CRYST1", 6) == 0))
      return;
    // The strings keep their room from line to line.
    std::string& tag = headerTag_;
    std::string& value = headerValue_;
    tag.assign(line, std::min<std::size_t>(6, length));
    value.clear();
    if (length > 6) {
      std::size_t last = length;
      // Header lines are mostly blank padding: eight columns at a time while they last.
      while (last >= 14 && std::memcmp(line + last - 8, "        ", 8) == 0) last -= 8;
      while (last > 6 && line[last - 1] == ' ') --last;
      value.assign(line + 6, last - 6);
    }
    QvAddPDBData(mol_, tag, value);
  }

  void ReadTitle() {
    char* line = Text();
    const std::size_t length = length_;
    const bool oldStyle = length >= 10 && std::strncmp(line + 6, "    ", 4) == 0 &&
                          std::strncmp(line + 10, "MOL_ID:", 7) != 0;
    std::string title;
    if (oldStyle) {
      CutAt72();
      title = TrimBlanks(line + 10);
    } else if (!titleSet_ && length >= 20 && std::strncmp(line + 10, " MOLECULE:", 10) == 0) {
      CutAt72();
      title = TrimBlanks(line + 20);
      if (!title.empty() && title.back() == ';') title.pop_back();
    } else {
      return;
    }
    if (!title.empty()) {
      mol_.SetTitle(title);
      titleSet_ = true;
    }
  }

  bool SkippedAtom(const char* line, std::size_t length) const {
    if (flavour_ & QvPDBReadFlavor::AllAtoms) return false;
    if (length < 17) return true;
    const char altLoc = line[16];
    if (altLoc != ' ' && altLoc != 'A' && altLoc != '1') return true;
    if (line[12] == ' ' && line[13] == 'Q') return true;
    // The lengths tested hold the columns compared, so they contain no terminator.
    if (length >= 20 && line[17] == 'D' && std::memcmp(line + 17, "DUM", 3) == 0) return true;
    return length >= 54 && line[30] == '9' &&
           std::memcmp(line + 30, "9999.0009999.0009999.000", 24) == 0;
  }

  void ReadAtom(bool hetero) {
    atomRead_ = true;
    const char* line = line_;
    const std::size_t length = length_;
    // Every atom line counts for a "*****" serial, skipped or not.
    const int serial = AtomSerial(line, length);
    if (SkippedAtom(line, length)) return;
    if (length < kCoordinatesEnd) {
      // A cut line (the last of a truncated file) would give an atom at wrong coordinates.
      refused_ = true;
      QvErrorHandler::Warning(
          "PDB atom line ends at column %u, before the end of its coordinates (column 54): "
          "\"%s\"; record refused",
          unsigned(length), Text());
      return;
    }
    // The writers' forms first: "%8.3f" coordinates, "%6.2f" occupancy and B factor.
    const float x = QvPDBFields::FixedRealField<8, 3>(line, length, 31);
    const float y = QvPDBFields::FixedRealField<8, 3>(line, length, 39);
    const float z = QvPDBFields::FixedRealField<8, 3>(line, length, 47);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      refused_ = true;
      QvRefuseNonFiniteCoordinate(mol_, mol_.NumAtoms() + 1, "PDB");
      return;
    }
    const Element element = PerceivedElement(line, length);
    const std::string_view name(line + 12, 4);
    QvResidue& residue = CurrentResidue(line);
    residue.SetOccupancy(1.0f);
    residue.SetBFactor(20.0f);
    const float occupancy = length >= 60 ? QvPDBFields::FixedRealField<6, 2>(line, length, 55) : 0.0f;
    const float bFactor = length >= 66 ? QvPDBFields::FixedRealField<7, 2>(line, length, 61) : 0.0f;
    if (length >= 60 && !(flavour_ & QvPDBReadFlavor::OccupancyToRadius))
      residue.SetOccupancy(occupancy);
    if (length >= 66 && !(flavour_ & QvPDBReadFlavor::BFactorToCharge)) residue.SetBFactor(bFactor);
    residue.SetSerialNumber(serial);
    residue.SetAlternateLocation(line[16]);
    residue.SetHetAtom(hetero);

    QvAtomBase* atom;
    unsigned atomicNum;
    if (graph_ != nullptr &&
        !(flavour_ & (QvPDBReadFlavor::OccupancyToRadius | QvPDBReadFlavor::BFactorToCharge))) {
      atom = graph_->NewResidueAtom(element.atomicNum, element.isotope, x, y, z, name, residue);
      atomicNum = element.atomicNum;
    } else {
      // Through the molecule's interface, with the radius and charge entries of the flavours
      // before the residue's, as they have always come.
      atom = mol_.NewAtom(0u);
      if (atom == nullptr) return;
      atom->SetAtomicNum(element.atomicNum);
      if (element.isotope != 0) atom->SetIsotope(element.isotope);
      mol_.SetCoords(atom, x, y, z);
      atom->SetName(std::string(name));
      if (length >= 60 && (flavour_ & QvPDBReadFlavor::OccupancyToRadius)) atom->SetRadius(occupancy);
      if (length >= 66 && (flavour_ & QvPDBReadFlavor::BFactorToCharge))
        atom->SetPartialCharge(bFactor);
      QvAtomSetResidue(*atom, residue);
      atomicNum = atom->GetAtomicNum();
    }
    QvAtomBase*& slot = SerialSlot(serial);
    if (slot == nullptr || atomicNum != 1) slot = atom;
    lastAtom_ = atom;
    lastAtomSerial_ = serial;
    if ((flavour_ & QvPDBReadFlavor::FormalCharges) && length >= 79) {
      const char digit = line[78];
      int charge = digit >= '0' && digit <= '9' ? digit - '0' : 0;
      if (length >= 80 && line[79] == '-') charge = -charge;
      atom->SetFormalCharge(charge);
    }
  }

  // The serial of columns 7-11; "*****", which writers put where the serial outgrew its
  // columns, follows the atom line before it.
  int AtomSerial(const char* line, std::size_t length) {
    const QvPDBFields::Serial serial = QvPDBFields::SerialField(line, length, 7);
    lastSerial_ = serial.unknown ? lastSerial_ + 1 : serial.value;
    return lastSerial_;
  }

  // The record of the line's residue (columns 18-27, model, fragment), made again only when
  // these differ from the previous atom's, so that the atoms of a residue share the work; the
  // caller sets the atom's own fields. A new model or fragment makes the record invalid. The
  // line holds the columns: it reaches the coordinates.
  QvResidue& CurrentResidue(const char* line) {
    // Compared as eight columns and two, sizes the compiler compares without a call.
    if (residueValid_ && std::memcmp(line + 17, residueColumns_, 8) == 0 &&
        std::memcmp(line + 25, residueColumns_ + 8, 2) == 0)
      return residue_;
    std::memcpy(residueColumns_, line + 17, kResidueColumns);
    residueValid_ = true;
    // Name and chain are held texts: a record made once for each name and chain met is
    // copied, rather than the texts looked up for every residue.
    const uint32_t key = uint32_t(uint8_t(line[17])) | uint32_t(uint8_t(line[18])) << 8 |
                         uint32_t(uint8_t(line[19])) << 16 | uint32_t(uint8_t(line[21])) << 24;
    NamedResidue& named = namedResidues_[(key * 0x9E3779B1u) >> (32 - kNamedResidueBits)];
    if (!named.used || named.key != key) {
      named.residue.SetName(std::string_view(line + 17, 3));
      named.residue.SetChainID(std::string_view(line + 21, 1));
      named.residue.SetSubChainID(std::string_view(line + 21, 1));
      named.key = key;
      named.used = true;
    }
    residue_ = named.residue;
    const int number = QvPDBFields::FixedIntField<4>(line, kCoordinatesEnd, 23);
    residue_.SetResidueNumber(number);
    residue_.SetSequenceNumber(number);
    residue_.SetModelNumber(model_);
    residue_.SetFragmentNumber(fragment_);
    residue_.SetInsertCode(line[26]);
    NoteResidue();
    return residue_;
  }

  // The residue records of the read, noted with their first atoms when a HELIX or SHEET line
  // came before the first atom of an empty graph molecule: the chains' runs are then made
  // from these records rather than from every atom's own (ChainRuns).
  void NoteResidue() {
    if (!residueNotesDecided_) {
      residueNotesDecided_ = true;
      constexpr unsigned kAtomsByInterface =
          QvPDBReadFlavor::OccupancyToRadius | QvPDBReadFlavor::BFactorToCharge;
      noteResidues_ = graph_ != nullptr && !(flavour_ & kAtomsByInterface) &&
                      mol_.NumAtoms() == 0 && !secondaryLines_.empty();
    }
    if (noteResidues_) notedResidues_.push_back(NotedResidue{mol_.NumAtoms(), residue_});
  }

  struct Element {
    unsigned atomicNum, isotope;
  };

  // Element perception by atom name, residue name and element columns, remembered for the
  // combinations met: a protein has a few hundred. The key holds every column the perception
  // reads and whether the line reaches the element columns.
  Element PerceivedElement(const char* line, std::size_t length) {
    const auto byte = [line](std::size_t column) { return uint64_t(uint8_t(line[column - 1])); };
    // Columns 13-16 (the atom name), 18-20 (the residue name) and 77.
    const uint64_t key = byte(13) << 56 | byte(14) << 48 | byte(15) << 40 | byte(16) << 32 |
                         byte(18) << 24 | byte(19) << 16 | byte(20) << 8 |
                         uint8_t(Column(line, length, 77));
    // Columns 78-79, and whether the line reaches column 78; the top bit marks a used slot.
    const uint32_t tail = uint32_t(uint8_t(Column(line, length, 78))) << 16 |
                          uint32_t(uint8_t(Column(line, length, 79))) << 8 |
                          (length >= 78 ? 1u : 0u) | kUsedSlot;
    ElementTable& table = elements_;
    constexpr std::size_t kMask = (std::size_t{1} << kElementBits) - 1;
    const auto home = [&] {
      return std::size_t((key ^ tail) * 0x9E3779B97F4A7C15ull >> (64 - kElementBits));
    };
    std::size_t at = home();
    std::vector<ElementSlot>& slots = table.slots;
    while (slots[at].tail != 0 && (slots[at].key != key || slots[at].tail != tail))
      at = (at + 1) & kMask;
    if (slots[at].tail == 0) {
      // Open addressing keeps every combination met; a table three quarters full (a file of
      // a great many) starts again empty.
      if (table.count == kElementSlots / 4 * 3) {
        std::fill(slots.begin(), slots.end(), ElementSlot{});
        table.count = 0;
        at = home();
      }
      ElementSlot& fresh = slots[at];
      unsigned isotope = 0;
      fresh.atomicNum = uint8_t(QvPerceivePDBElement(Text(), isotope));
      fresh.isotope = uint16_t(isotope);
      fresh.key = key;
      fresh.tail = tail;
      ++table.count;
    }
    return Element{slots[at].atomicNum, slots[at].isotope};
  }

  // Room for as many atoms as the file can hold, when a read starts at the beginning of a file
  // of known size: a line with coordinates takes at least 55 bytes. The molecule's arrays then
  // never regrow; room not used is never touched. Later molecules of the file take no hint,
  // which would make room for the whole rest each time.
  void ReserveForFile() {
    if (in_.tell() != 0) return;
    const uint64_t size = in_.IsSizeKnown() ? in_.GetCachedSize() : in_.size();
    constexpr uint64_t kLeastAtomLine = 55, kMostReserved = uint64_t{1} << 22;
    const unsigned atoms = unsigned(std::min(size / kLeastAtomLine, kMostReserved));
    if (atoms < 64) return;
    mol_.ReserveAtoms(mol_.NumAtoms() + atoms);
    directSerials_.reserve(std::min<std::size_t>(std::size_t(atoms) + 1, kDirectSerials));
  }

  // Serials index a plain array while they stay below a bound that grows with the atoms read,
  // as files number their atoms one by one; others, which only hand-made files have, go to a
  // map. An entry is in one of the two: the array takes over the map's entries it reaches.
  static constexpr std::size_t kDirectSerials = 100000;

  std::size_t DirectBound() const { return kDirectSerials + 4 * std::size_t(mol_.NumAtoms()); }

  void GrowDirectSerials(std::size_t wanted) {
    // Within the room reserved, a few pages past the serial are filled at a time.
    const std::size_t room = directSerials_.capacity();
    directSerials_.resize(wanted <= room ? std::min(room, (wanted + 1023) & ~std::size_t{1023})
                                         : std::max(wanted, 2 * directSerials_.size()),
                          nullptr);
    for (auto it = serials_.begin(); it != serials_.end();) {
      if (it->first >= 0 && std::size_t(it->first) < directSerials_.size()) {
        directSerials_[std::size_t(it->first)] = it->second;
        it = serials_.erase(it);
      } else {
        ++it;
      }
    }
  }

  QvAtomBase*& SerialSlot(int serial) {
    if (serial >= 0 && std::size_t(serial) >= directSerials_.size() &&
        std::size_t(serial) < DirectBound())
      GrowDirectSerials(std::size_t(serial) + 1);
    if (serial >= 0 && std::size_t(serial) < directSerials_.size())
      return directSerials_[std::size_t(serial)];
    return serials_[serial];
  }

  QvAtomBase* SerialAtom(int serial) const {
    if (serial >= 0 && std::size_t(serial) < directSerials_.size())
      return directSerials_[std::size_t(serial)];
    auto found = serials_.find(serial);
    return found == serials_.end() ? nullptr : found->second;
  }

  void ReadConect() {
    const char* line = line_;
    const std::size_t length = length_;
    if (length < 16) return;
    // "*****" names an atom that cannot be found.
    const QvPDBFields::Serial first = QvPDBFields::SerialField(line, length, 7);
    const int a = first.unknown ? 0 : first.value;
    QvAtomBase* atom = a != 0 ? SerialAtom(a) : nullptr;
    if (atom == nullptr) return;
    QvBondBase* previousBond = nullptr;
    int previousPartner = 0;
    unsigned repeats = 0;
    for (std::size_t j = 0; j < 6 && length >= 16 + 5 * j; ++j) {
      const QvPDBFields::Serial field = QvPDBFields::SerialField(line, length, 12 + 5 * j);
      if (field.unknown) continue;
      const int d = field.value;
      if (d == 0) break;
      if (d == a) continue;
      if (previousBond != nullptr && d == previousPartner) {
        // A repeated serial raises the bond order, up to 4.
        if (repeats < 4) {
          ++repeats;
          previousBond->SetOrder(repeats);
        }
        continue;
      }
      QvAtomBase* partner = SerialAtom(d);
      if (partner == nullptr) continue;
      QvBondBase* bond = atom->GetBond(partner);
      if (bond != nullptr) {
        bond->SetOrder(1);
      } else if ((!atom->IsMetal() && !partner->IsMetal()) ||
                 QvSameResidue(QvAtomGetResidue(*atom), QvAtomGetResidue(*partner))) {
        bond = mol_.NewBond(atom, partner, 0);
        if (bond != nullptr) bond->SetOrder(1);
      }
      previousBond = bond;
      previousPartner = d;
      repeats = 1;
    }
  }

  void ReadAnisou() {
    const char* line = line_;
    const std::size_t length = length_;
    if (!(flavour_ & QvPDBReadFlavor::Headers) || length < 70) return;
    if (anisouCount_ % kAnisouChunk == 0)
      anisouChunks_.push_back(std::make_unique_for_overwrite<AnisouRecord[]>(kAnisouChunk));
    AnisouRecord& record = anisouChunks_.back()[anisouCount_ % kAnisouChunk];
    // "*****": the record follows its atom's line.
    const QvPDBFields::Serial serial = QvPDBFields::SerialField(line, length, 7);
    record.serial = serial.unknown ? lastSerial_ : serial.value;
    record.number = QvPDBFields::FixedIntField<4>(line, length, 23);
    record.model = model_;
    record.fragment = fragment_;
    std::memcpy(record.residueName, line + 17, 3);
    record.altLoc = line[16];
    record.chain = line[21];
    record.insertCode = line[26];
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) record.u[k] = QvPDBFields::FixedIntField<7>(line, length, 29 + 7 * k);
    // Its residue columns those of the last atom's record, which no later line has replaced.
    const bool follows = lastAtom_ != nullptr && record.serial == lastAtomSerial_ &&
                         residueValid_ &&
                         std::memcmp(line + 17, residueColumns_, kResidueColumns) == 0;
    record.follows = follows ? lastAtom_ : nullptr;
    if (anisouCount_ > 0 && record.serial < lastAnisouSerial_) anisouAscending_ = false;
    lastAnisouSerial_ = record.serial;
    ++anisouCount_;
  }

  const AnisouRecord& Anisou(uint32_t k) const {
    return anisouChunks_[k / kAnisouChunk][k % kAnisouChunk];
  }

  void ApplyAnisou() {
    if (anisouCount_ == 0) return;
    // Ascending serials; of several records for one serial the last one counts. Files list
    // them in ascending order nearly always, which needs no sort and no order array.
    std::vector<uint32_t> order;
    if (!anisouAscending_) {
      order.resize(anisouCount_);
      std::iota(order.begin(), order.end(), 0u);
      std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        return Anisou(a).serial < Anisou(b).serial;
      });
    }
    const auto sorted = [&](uint32_t i) -> const AnisouRecord& {
      return Anisou(order.empty() ? i : order[i]);
    };
    // Held texts: the blank entity is the default record's.
    const std::string* blankEntity = &QvGetDefaultResidue().GetEntityID();
    for (uint32_t i = 0; i < anisouCount_; ++i) {
      const AnisouRecord& record = sorted(i);
      if (i + 1 < anisouCount_ && sorted(i + 1).serial == record.serial) continue;
      QvAtomBase* atom = SerialAtom(record.serial);
      if (atom != nullptr && (atom == record.follows ||
                              NamesResidueOf(record, QvAtomGetResidue(*atom), blankEntity)))
        QvSetAnisou(atom, record.u[0], record.u[1], record.u[2], record.u[3], record.u[4],
                    record.u[5]);
    }
    // Given back now, not when the reader ends: the perception's arrays take their room.
    anisouChunks_.clear();
    anisouCount_ = 0;
    anisouAscending_ = true;
  }

  // QvSameResidue of the atom's record and the one the ANISOU line names (no entity, the
  // chain one character), field by field rather than through a record made for it.
  static bool NamesResidueOf(const AnisouRecord& record, const QvResidue& residue,
                             const std::string* blankEntity) {
    const int fragment = residue.GetFragmentNumber();
    if (residue.GetModelNumber() != record.model || residue.GetResidueNumber() != record.number ||
        residue.GetInsertCode() != record.insertCode ||
        (fragment != record.fragment && fragment > 0 && record.fragment > 0))
      return false;
    if (&residue.GetEntityID() != blankEntity) return false;
    const std::string& chain = residue.GetChainID();
    const std::string& name = residue.GetName();
    // The three columns of the record's name hold no terminator: a line holds no byte below 32.
    return chain.size() == 1 && chain[0] == record.chain && name.size() == 3 &&
           std::memcmp(name.data(), record.residueName, 3) == 0;
  }

  void Finish() {
    ApplyAnisou();
    if (endedByTer_) return;
    ApplySecondaryStructure();
    ApplyLinks();
  }

  // Runs of consecutive atoms of one residue, per chain of the current model, so that a
  // range tests each residue once and only in its chain: the residue order puts every other
  // model and chain outside it.
  struct ResidueRun {
    QvResidue first;  // the record of the run's first atom
    int number;  // its residue number and entity, which nearly every range looks at
    const std::string* entity;
    uint32_t begin, end;  // its atoms in runAtoms_: a run's atoms are consecutive there
  };
  struct ChainRunList {
    std::vector<ResidueRun> runs;
    // One entity and residue numbers that never go down, as files number a chain: the runs
    // a range can take are then one stretch of the list.
    bool numbered = true;
  };

  // Every atom in the molecule's order: a graph molecule without deleted atoms in its list,
  // without an iterator's calls.
  template <class Visit>
  void ForEachAtom(Visit&& visit) {
    if (graph_ != nullptr && graph_->NumAtoms() == graph_->GetAtomVector().size()) {
      for (QvAtomBase* atom : graph_->GetAtomVector()) visit(atom);
      return;
    }
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol_.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) visit(atoms->Target());
  }

  const ChainRunList* ChainRuns(const std::string& chain) {
    if (!chainsBuilt_) {
      chainsBuilt_ = true;
      runAtoms_.reserve(mol_.NumAtoms());
      ChainRunList* last = nullptr;
      const std::string* lastChain = nullptr;  // held texts: equal when the same object
      const QvResidue* lastResidue = nullptr;
      // Atoms of one residue record, in the molecule's order.
      const auto add = [&](const QvResidue& residue, QvAtomBase* const* atoms, std::size_t count) {
        if (count == 0 || residue.GetModelNumber() != model_) return;
        const std::string& chain = residue.GetChainID();
        ChainRunList& list = &chain == lastChain ? *last : chains_[chain];
        lastChain = &chain;
        std::vector<ResidueRun>& runs = list.runs;
        const uint32_t at = static_cast<uint32_t>(runAtoms_.size());
        if (&list != last || lastResidue == nullptr || !QvSameResidue(*lastResidue, residue)) {
          const ResidueRun run{residue, residue.GetResidueNumber(), &residue.GetEntityID(), at, at};
          if (!runs.empty() &&
              (run.entity != runs.back().entity || run.number < runs.back().number))
            list.numbered = false;
          runs.push_back(run);
        }
        runAtoms_.insert(runAtoms_.end(), atoms, atoms + count);
        runs.back().end = at + uint32_t(count);
        last = &list;
        lastResidue = &residue;
      };
      if (noteResidues_ && graph_->NumAtoms() == graph_->GetAtomVector().size()) {
        const std::vector<QvAtomBase*>& atoms = graph_->GetAtomVector();
        for (std::size_t i = 0; i < notedResidues_.size(); ++i) {
          const uint32_t first = notedResidues_[i].firstAtom;
          const std::size_t end = i + 1 < notedResidues_.size() ? notedResidues_[i + 1].firstAtom
                                                                 : atoms.size();
          add(notedResidues_[i].residue, atoms.data() + first, end - first);
        }
      } else {
        ForEachAtom([&](QvAtomBase* atom) { add(QvAtomGetResidue(*atom), &atom, 1); });
      }
    }
    auto found = chains_.find(chain);
    return found == chains_.end() ? nullptr : &found->second;
  }

  void MarkRange(const QvResidue& start, const QvResidue& end, int word) {
    const ChainRunList* list = ChainRuns(start.GetChainID());
    if (list == nullptr) return;
    // Inside one chain of one model, with the entities equal, the residue number decides
    // the order unless it equals a bound's; only then are the records compared in full.
    // Held texts are equal exactly when they are the same object.
    const std::string* entity = &start.GetEntityID();
    const bool byNumber = entity == &end.GetEntityID();
    const int startNumber = start.GetResidueNumber(), endNumber = end.GetResidueNumber();
    auto from = list->runs.begin(), to = list->runs.end();
    if (list->numbered && byNumber && from != to && from->entity == entity) {
      // Runs numbered below the start or above the end fail the test below by number alone.
      from = std::partition_point(from, to, [&](const ResidueRun& run) {
        return run.number < startNumber;
      });
      to = std::partition_point(from, to, [&](const ResidueRun& run) {
        return run.number <= endNumber;
      });
    }
    for (auto at = from; at != to; ++at) {
      const ResidueRun& run = *at;
      const QvResidue& first = run.first;
      const int number = run.number;
      if (byNumber && run.entity == entity && number != startNumber && number != endNumber) {
        if (number < startNumber || number > endNumber) continue;
      } else if (QvResidueLess(first, start) || QvResidueLess(end, first)) {
        continue;
      }
      for (uint32_t k = run.begin; k < run.end; ++k) {
        QvAtomBase* atom = runAtoms_[k];
        // Atoms of one run share the residue fields the order looks at.
        if (QvResidue* own = QvAtomFindResidue(*atom)) {
          own->SetSecondaryStructure(word);
          continue;
        }
        QvResidue marked = QvAtomGetResidue(*atom);
        marked.SetSecondaryStructure(word);
        QvAtomSetResidue(*atom, marked);
      }
      marked_ = true;
    }
  }

  void ApplyHelix(const std::string& text) {
    const char* line = text.c_str();
    const std::size_t length = text.size();
    if (length <= 40) return;
    const int serial = IntField(line, length, 8, 3);
    const QvResidue start = RangeEnd(Field(line, length, 16, 3), Column(line, length, 20),
                                     IntField(line, length, 22, 4), Column(line, length, 26), model_);
    const QvResidue end = RangeEnd(Field(line, length, 28, 3), Column(line, length, 32),
                                   IntField(line, length, 34, 4), Column(line, length, 38), model_);
    if (start.GetChainID() != end.GetChainID()) return;
    const int kind = HelixKind(IntField(line, length, 39, 2));
    MarkRange(start, end, int(QvResidueKey(unsigned(kind), serial, 0)));
  }

  void ApplySheet(const std::string& text, int sheet) {
    const char* line = text.c_str();
    const std::size_t length = text.size();
    if (length <= 40) return;
    const int strand = IntField(line, length, 8, 3);
    const QvResidue start =
        RangeEnd(Field(line, length, 18, 3), Column(line, length, 22),
                 IntField(line, length, 23, 4), Column(line, length, 27), model_);
    const QvResidue end = RangeEnd(Field(line, length, 29, 3), Column(line, length, 33),
                                   IntField(line, length, 34, 4), Column(line, length, 38), model_);
    if (start.GetChainID() != end.GetChainID()) return;
    const int kind = IntField(line, length, 39, 2) < 0 ? 32 : 96;
    MarkRange(start, end, int(QvResidueKey(unsigned(kind), sheet, unsigned(strand))));
  }

  void ApplySecondaryStructure() {
    std::vector<std::string> sheetIds;
    for (const std::string& text : secondaryLines_) {
      if (text.size() <= 13) {
        QvErrorHandler::Warning("Skipping invalid secondary structure record: %s", text.c_str());
        continue;
      }
      if (StartsWith(text.c_str(), "SHEET ")) {
        const std::string id = text.substr(11, 3);
        auto known = std::find(sheetIds.begin(), sheetIds.end(), id);
        const int number = int(known - sheetIds.begin()) + 1;
        if (known == sheetIds.end()) sheetIds.push_back(id);
        ApplySheet(text, number);
      } else {
        ApplyHelix(text);
      }
    }
    if (marked_) mol_.SetPerceived(kSecondaryStructureFlag, true);
  }

  struct LinkPartner {
    std::string name;  // four characters
    std::string residueName;
    char altLoc, chain, insertCode;
    int number;
  };

  // The fields a LINK partner names, packed into 128 bits: chain, alternate location and
  // insert code, the three characters of the residue name, the four of the atom name and the
  // residue number. A record whose names have other lengths cannot match and gives no key.
  struct PartnerKey {
    uint64_t high = 0, low = 0;
    auto operator<=>(const PartnerKey&) const = default;
  };
  static bool MakeKey(char chain, char altLoc, char insertCode, std::string_view residueName,
                      std::string_view name, int number, PartnerKey& key) {
    if (residueName.size() != 3 || name.size() != 4) return false;
    key.high = uint64_t(uint8_t(chain)) << 56 | uint64_t(uint8_t(altLoc)) << 48 |
               uint64_t(uint8_t(insertCode)) << 40 | uint64_t(uint8_t(residueName[0])) << 32 |
               uint64_t(uint8_t(residueName[1])) << 24 | uint64_t(uint8_t(residueName[2])) << 16;
    key.low = uint64_t(uint8_t(name[0])) << 56 | uint64_t(uint8_t(name[1])) << 48 |
              uint64_t(uint8_t(name[2])) << 40 | uint64_t(uint8_t(name[3])) << 32 |
              uint64_t(uint32_t(number));
    return true;
  }
  static bool MakeKey(const LinkPartner& partner, PartnerKey& key) {
    return MakeKey(partner.chain, partner.altLoc, partner.insertCode, partner.residueName,
                   partner.name, partner.number, key);
  }

  // Columns are those of the line; the value starts at column 7.
  static LinkPartner Partner(const std::string& value, std::size_t nameColumn, int number) {
    auto at = [&value](std::size_t column) {
      return column - 7 < value.size() ? value[column - 7] : ' ';
    };
    LinkPartner partner;
    for (std::size_t c = 0; c < 4; ++c) partner.name.push_back(at(nameColumn + c));
    partner.altLoc = at(nameColumn + 4);
    for (std::size_t c = 5; c < 8; ++c) partner.residueName.push_back(at(nameColumn + c));
    partner.chain = at(nameColumn + 9);
    partner.insertCode = at(nameColumn + 14);
    partner.number = number;
    return partner;
  }

  // The low bits index the table: the products' high bits, where the chain and the names
  // end up, are folded down, or keys that differ only there would share a slot.
  struct PartnerKeyHash {
    std::size_t operator()(const PartnerKey& key) const {
      uint64_t h = (key.high * 0x9E3779B97F4A7C15ull) ^ (key.low * 0xC2B2AE3D27D4EB4Full);
      h ^= h >> 33;
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 33;
      return std::size_t(h);
    }
  };
  static constexpr uint32_t kNoMatch = ~0u;
  struct Link {
    const std::string* value;
    PartnerKey first, second;
    bool firstValid, secondValid;
  };

  void ApplyLinks() {
    // Only the LINK values are copied, not every header pair as a snapshot would.
    // A molecule that holds no data has no header pairs: asking for them would make the tag
    // registry, which a read of a file without headers otherwise never needs.
    if (mol_.GetImpl() == nullptr) return;
    std::vector<std::string> values;
    {
      const unsigned linkTag = QvSystem::QvGetTag("LINK  ");
      std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> pairs(QvGetPDBDataPairs(mol_));
      for (; pairs && pairs->IsValid(); pairs->Next()) {
        const QvSystem::QvBaseData* pair = pairs->Target();
        if (pair == nullptr || pair->GetTag() != linkTag) continue;
        const auto* text = dynamic_cast<const QvSystem::QvBaseDataT<std::string>*>(pair);
        values.push_back(text ? text->GetValue() : std::string());
      }
    }
    std::vector<Link> links;
    for (const std::string& value : values) {
      if (value.size() < 50) continue;
      int numbers[2];
      try {
        numbers[0] = std::stoi(value.substr(16, 5));
        numbers[1] = std::stoi(value.substr(46, 5));
      } catch (const std::exception& error) {
        QvErrorHandler::Warning("Invalid residue number read from LINK record: %s", error.what());
        QvErrorHandler::Warning("  Skipping invalid LINK record: %s", value.c_str());
        continue;
      }
      Link link{&value, {}, {}, false, false};
      link.firstValid = MakeKey(Partner(value, 13, numbers[0]), link.first);
      link.secondValid = MakeKey(Partner(value, 43, numbers[1]), link.second) &&
                         !(link.firstValid && link.first == link.second);
      links.push_back(link);
    }
    if (links.empty()) return;
    // The atoms of every partner named, in atom order, from one walk over the atoms: an open
    // table of the keys, each holding a list of its matches in flat arrays.
    struct Slot {
      PartnerKey key;
      uint32_t first = kNoMatch, last = kNoMatch;
      bool used = false;
    };
    std::size_t capacity = 16;
    while (capacity < 4 * links.size()) capacity *= 2;
    std::vector<Slot> table(capacity);
    const auto slotOf = [&](const PartnerKey& key, bool insert) -> Slot* {
      for (std::size_t i = PartnerKeyHash{}(key) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
        Slot& slot = table[i];
        if (slot.used && slot.key == key) return &slot;
        if (!slot.used) {
          if (!insert) return nullptr;
          slot.used = true;
          slot.key = key;
          return &slot;
        }
      }
    };
    // Atom names the links name, as bits of a small table that stays in cache: most atoms
    // are turned away by their name before their residue is looked at.
    std::vector<uint64_t> names(1024);
    const auto nameBit = [](uint32_t name) { return (name * 0x9E3779B1u) >> 16; };
    for (const Link& link : links) {
      for (const auto& [valid, key] : {std::pair(link.firstValid, link.first),
                                       std::pair(link.secondValid, link.second)}) {
        if (!valid) continue;
        slotOf(key, true);
        const uint32_t bit = nameBit(uint32_t(key.low >> 32));
        names[bit >> 6] |= uint64_t(1) << (bit & 63);
      }
    }
    std::vector<QvAtomBase*> matchAtoms;
    std::vector<uint32_t> matchPositions, matchNext;
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol_.GetAtoms());
    for (uint32_t position = 0; it->IsValid(); it->Next(), ++position) {
      QvAtomBase* atom = it->Target();
      const std::string_view name(atom->GetName());
      if (name.size() != 4) continue;
      const uint32_t bit = nameBit(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                                   uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
      if ((names[bit >> 6] >> (bit & 63) & 1) == 0) continue;
      const QvResidue& residue = QvAtomGetResidue(*atom);
      const std::string& chain = residue.GetChainID();
      PartnerKey key;
      if (chain.size() != 1 ||
          !MakeKey(chain[0], residue.GetAlternateLocation(), residue.GetInsertCode(),
                   residue.GetName(), name, residue.GetResidueNumber(), key))
        continue;
      Slot* slot = slotOf(key, false);
      if (slot == nullptr) continue;
      const uint32_t match = static_cast<uint32_t>(matchAtoms.size());
      matchAtoms.push_back(atom);
      matchPositions.push_back(position);
      matchNext.push_back(kNoMatch);
      if (slot->first == kNoMatch) slot->first = match;
      else matchNext[slot->last] = match;
      slot->last = match;
    }
    it.reset();
    for (const Link& link : links) {
      const Slot* firsts = link.firstValid ? slotOf(link.first, false) : nullptr;
      const Slot* seconds = link.secondValid ? slotOf(link.second, false) : nullptr;
      // As a walk over the atoms in order that stops once both are found: the second atom is
      // the first match of the second partner; the first atom is the last match of the first
      // partner before it, or else the first match after it.
      QvAtomBase* p = nullptr;
      QvAtomBase* q = nullptr;
      if (firsts != nullptr && firsts->first != kNoMatch && seconds != nullptr &&
          seconds->first != kNoMatch) {
        q = matchAtoms[seconds->first];
        const uint32_t second = matchPositions[seconds->first];
        uint32_t chosen = firsts->first;
        for (uint32_t m = firsts->first; m != kNoMatch && matchPositions[m] < second; m = matchNext[m])
          chosen = m;
        p = matchAtoms[chosen];
      }
      if (p && q) QvFormLinkBond(p, q, mol_);
      else QvErrorHandler::Debug("Failed to find atoms matching LINK %s", link.value->c_str());
    }
  }

  QvPlatform::qvistream& in_;
  QvMolBase& mol_;
  QvGraphMolState* const graph_;  // the graph molecule's atoms are made in one call each
  unsigned flavour_;
  char text_[kLineBuffer] = {};
  const char* line_ = text_;
  std::size_t length_ = 0;
  bool hasTab_ = false;
  std::string headerTag_, headerValue_;
  int model_ = 0;
  int fragment_ = 1;
  bool atomRead_ = false;
  bool titleSet_ = false;
  bool endedByTer_ = false;
  bool refused_ = false;  // an atom line was cut inside its coordinates or had one not a number
  static constexpr std::size_t kResidueColumns = 10;  // columns 18-27
  char residueColumns_[kResidueColumns] = {};
  bool residueValid_ = false;
  int lastSerial_ = 0;  // of the last atom line
  const QvAtomBase* lastAtom_ = nullptr;  // the last atom made, and its serial
  int lastAtomSerial_ = 0;
  QvResidue residue_;
  // Records that carry only a residue name and chain (the rest default), by those columns.
  struct NamedResidue {
    uint32_t key = 0;
    bool used = false;
    QvResidue residue;
  };
  static constexpr unsigned kNamedResidueBits = 6;
  NamedResidue namedResidues_[1u << kNamedResidueBits];
  // 16 bytes, so that the table of a protein's few hundred combinations stays in cache.
  struct ElementSlot {
    uint64_t key = 0;
    uint32_t tail = 0;  // 0: unused
    uint16_t isotope = 0;
    uint8_t atomicNum = 0;
  };
  static constexpr uint32_t kUsedSlot = uint32_t{1} << 31;
  static constexpr unsigned kElementBits = 10;
  static constexpr std::size_t kElementSlots = std::size_t{1} << kElementBits;
  struct ElementTable {
    std::vector<ElementSlot> slots = std::vector<ElementSlot>(kElementSlots);
    std::size_t count = 0;
  };
  // The decision depends on the key's columns alone, so the table serves every read of the
  // thread.
  static ElementTable& ThreadElements() {
    static thread_local ElementTable elements;
    return elements;
  }
  ElementTable& elements_ = ThreadElements();
  bool marked_ = false;
  std::vector<QvAtomBase*> directSerials_;
  std::unordered_map<int, QvAtomBase*> serials_;
  // In chunks, so that a file of many ANISOU records copies none of them as they grow.
  static constexpr uint32_t kAnisouChunk = 1024;
  std::vector<std::unique_ptr<AnisouRecord[]>> anisouChunks_;
  uint32_t anisouCount_ = 0;
  bool anisouAscending_ = true;  // the records' serials, as read
  int lastAnisouSerial_ = 0;
  std::vector<std::string> secondaryLines_;
  struct NotedResidue {
    uint32_t firstAtom;
    QvResidue residue;
  };
  bool residueNotesDecided_ = false, noteResidues_ = false;
  std::vector<NotedResidue> notedResidues_;
  bool recordMet_ = false;  // a line that is a PDB record, atoms aside
  bool textMet_ = false;    // a line that is not blank
  bool chainsBuilt_ = false;
  std::map<std::string, ChainRunList> chains_;
  std::vector<QvAtomBase*> runAtoms_;  // the runs' atoms, one flat list rather than one each
};

bool DetermineConnectivityStep(QvMolBase& mol, bool altLocs) {
  QvDetermineConnectivity(mol, altLocs);
  return true;
}

bool ReadPDBStep(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  return QvReadPDBFile(in, mol, flavour);
}

const bool kHooksInstalled = [] {
  QvFormatHooks hooks;
  hooks.readPDB = &ReadPDBStep;
  hooks.determineConnectivity = &DetermineConnectivityStep;
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

bool QvReadPDBFile(QvPlatform::qvistream& in, QvMolBase& mol, unsigned flavour) {
  PDBReader reader(in, mol, flavour & 0xFF);
  return reader.Read();
}

bool QvReadPDBFile(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  PDBReader reader(in.GetStream(), mol, flavour & 0xFF);
  if (reader.Read()) return true;
  // The stream counts a failed read that leaves input or atoms behind; a refused molecule
  // counts also when neither is left (a one-atom file cut in its last line).
  if (reader.Refused() && !mol.IsValid() && in.IsAtEnd()) {
    in.ReportUnreadableRecord("Error reading molecule \"" + std::string(mol.GetTitle()) +
                              "\" in PDB format.");
    return false;
  }
  if (reader.MetOnlyOtherText()) {
    const std::string& name = in.GetFileName();
    in.ReportUnreadableRecord(
        (name.empty() ? std::string("The PDB input") : "\"" + name + "\"") +
        " holds no PDB record (ATOM, HETATM, HEADER, REMARK, ...): it is not PDB text.");
  }
  return false;
}

}  // namespace QvChem
