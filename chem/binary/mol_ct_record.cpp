#include "chem/binary/mol_ct_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>  // the scratch structs name their containers
#include <vector>

#include "chem/binary/mol_body_view.h"
#include "chem/binary/mol_members.h"
#include "chem/binary/mol_scan.h"
#include "chem/model/element_data.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "records/generic_record_fxns.h"
#include "records/record_decode.h"
#include "records/record_framing.h"
#include "records/record_reader.h"  // the build allowance

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;

constexpr unsigned kNoPosition = ~0u;
// Above this element the symbols are not part of the token notation; such atoms are written
// by number ("[#104]"), which reads back as the same element.
constexpr unsigned kLastSymbolElement = 103;
constexpr unsigned kLastElement = 118;
// Charges are written as numbers; a run of signs longer than this is not a charge.
constexpr int kMaxRepeatedCharge = 1000;

namespace BondFlag {
enum : unsigned char { Cis = 0x10, Trans = 0x20, Aromatic = 0x40, Ring = 0x80 };
}

unsigned char OrderCode(unsigned order) {
  switch (order) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 8;
    default:
      return 0;
  }
}

unsigned OrderOfCode(unsigned char flags) {
  switch (flags & 0x0F) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 8:
      return 4;
    default:
      return 0;
  }
}

void AppendUnsigned(std::string& out, uint64_t value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out.push_back(digits[--count]);
}

void AppendLength(std::string& out, uint64_t value) {
  unsigned char code[10];
  const unsigned size = QvSystem::QvBEncodeDataLength(value, code);
  out.append(reinterpret_cast<const char*>(code), size);
}

// Whether an atom meeting no other bracket condition is written as its symbol alone.
bool PlainAllowed(unsigned z, bool aromatic, unsigned v, unsigned h) {
  switch (z) {
    case 0:
      return h == 0;
    case 1:
      return true;
    case 5:
      return v == 3 || (v > 3 && h == 0);
    case 6:
      return v == 4 || (v > 4 && h == 0);
    case 7:
    case 15:
      if (v == 3) return !aromatic || h == 0;
      if (v == 5) return h <= 1;
      return v > 5 && h == 0;
    case 8:
      return v == 2 || (v > 2 && h == 0);
    case 9:
    case 17:
    case 35:
    case 53:
      // An aromatic two-letter halogen has no plain token: its lower-cased first letter alone
      // would read back as carbon or boron.
      if (aromatic && (z == 17 || z == 35)) return false;
      return v == 1 || (v > 1 && h == 0);
    case 16:
      if (v == 2) return true;
      if (v == 4 || v == 6) return h <= 1;
      return v > 6 && h == 0;
    default:
      return false;
  }
}

// What the token of one atom needs, read from the atom once.
struct CTAtom {
  QvAtomBase* atom;
  uint32_t z;
  uint32_t isotope;
  int32_t charge;
  uint32_t mapIdx;
  uint32_t implicitH;
  uint32_t orderSum;  // over its bonds, gathered from the bond table
  uint32_t hydrogenNbrs;
  uint32_t degree;
  bool aromatic;
  bool stereo;
};

// Per-molecule scratch of the writer, kept per thread (within kQvKeptScratchBytes) so that
// writing many molecules does not allocate for each.
struct WriterScratch {
  std::vector<unsigned> position;  // by atom index
  std::vector<CTAtom> atoms;       // by position
  std::vector<unsigned> degrees;   // by position
  std::vector<QvAtomBase*> liveAtoms;
  std::vector<QvBondBase*> liveBonds;
  std::vector<std::pair<unsigned, QvAtomBase*>> sorted;
  std::vector<QvAtomBase*> nbrs;
  std::string text;
  std::string bonds;

  auto ScratchParts() const {
    return std::tie(position, atoms, degrees, liveAtoms, liveBonds, sorted, nbrs, text, bonds);
  }
};

WriterScratch& Scratch() {
  thread_local WriterScratch scratch;
  return scratch;
}

void AppendToken(std::string& text, const CTAtom& atom, unsigned chirality, unsigned v,
                 unsigned h) {
  const unsigned z = atom.z;
  const unsigned mapIdx = atom.mapIdx;
  if (z == 0 && mapIdx != 0) {
    text += "[R";
    AppendUnsigned(text, mapIdx);
    text += ']';
    return;
  }
  const char* symbol = QvGetAtomicSymbol(z);
  const bool bySymbol = symbol != nullptr && symbol[0] != '\0' && z <= kLastSymbolElement;
  const bool byNumber = z > kLastSymbolElement && symbol != nullptr && symbol[0] != '\0';
  const bool aromatic = atom.aromatic;
  const unsigned isotope = atom.isotope;
  const int charge = atom.charge;
  auto appendSymbol = [&] {
    if (byNumber) {
      text += '#';
      AppendUnsigned(text, z);
    } else if (!bySymbol) {
      text += '*';
    } else {
      text += aromatic ? static_cast<char>(symbol[0] - 'A' + 'a') : symbol[0];
      if (symbol[1] != '\0') text += symbol + 1;
    }
  };
  if (isotope == 0 && charge == 0 && chirality == 0 && mapIdx == 0 && !byNumber &&
      PlainAllowed(z, aromatic, v, h)) {
    if (!bySymbol)
      text += '*';
    else if (aromatic)
      text += static_cast<char>(symbol[0] - 'A' + 'a');
    else
      text += symbol;
    return;
  }
  text += '[';
  if (isotope != 0) AppendUnsigned(text, isotope);
  appendSymbol();
  if (chirality != 0) {
    text += '@';
    if (chirality == 2) text += '@';
  }
  const unsigned hydrogens = atom.implicitH;
  if (hydrogens != 0) {
    text += 'H';
    if (hydrogens > 1) AppendUnsigned(text, hydrogens);
  }
  if (charge != 0) {
    text += charge > 0 ? '+' : '-';
    const uint64_t magnitude =
        charge > 0 ? static_cast<uint64_t>(charge) : static_cast<uint64_t>(-(int64_t)charge);
    if (magnitude > 1) AppendUnsigned(text, magnitude);
  }
  if (mapIdx != 0) {
    text += ':';
    AppendUnsigned(text, mapIdx);
  }
  text += ']';
}

// Lowest byte first, width bytes.
void PutPosition(char* out, unsigned position, unsigned width) {
  out[0] = static_cast<char>(position & 0xFF);
  if (width >= 2) out[1] = static_cast<char>((position >> 8) & 0xFF);
  if (width == 4) {
    out[2] = static_cast<char>((position >> 16) & 0xFF);
    out[3] = static_cast<char>((position >> 24) & 0xFF);
  }
}

unsigned PositionWidth(uint64_t atomCount) {
  return atomCount <= 255 ? 1 : atomCount <= 65535 ? 2 : 4;
}

// The neighbour of one bond end, other than the far end, with the lowest rank (position when
// writing, index when reading); null when there is none.
template <class Rank>
QvAtomBase* ReferenceNeighbour(const QvAtomBase& end, const QvAtomBase* far, Rank rank) {
  QvAtomBase* best = nullptr;
  unsigned bestRank = kNoPosition;
  AtomIter nbrs(end.GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
    QvAtomBase* nbr = nbrs->Target();
    if (nbr == far) continue;
    const unsigned r = rank(nbr);
    if (best == nullptr || r < bestRank) {
      best = nbr;
      bestRank = r;
    }
  }
  return best;
}

// The atom tokens into scratch.text and the bond table into scratch.bonds; the bond count,
// or nothing for a molecule without atoms. One pass over the atoms reads what the tokens
// need, one over the bonds writes the table and sums each atom's bond orders and hydrogen
// neighbours, and the tokens are written from what was read.
std::optional<uint32_t> BuildCT(const QvMolBase& mol, WriterScratch& scratch) {
  const QvMolScan* scan = QvFindMolScan(mol);
  const std::vector<QvAtomBase*>& atoms =
      scan != nullptr ? scratch.liveAtoms : QvLiveAtoms(mol, scratch.liveAtoms);
  const size_t liveCount = scan != nullptr ? scan->atoms.size() : atoms.size();
  if (liveCount == 0) return std::nullopt;
  std::vector<unsigned>& position = scratch.position;
  position.assign(mol.GetMaxAtomIdx(), kNoPosition);
  std::vector<CTAtom>& read = scratch.atoms;
  read.resize(liveCount);
  // The degree each atom reports, against which the sums from the bond table are checked.
  std::vector<unsigned>& degrees = scratch.degrees;
  degrees.resize(liveCount);
  const auto atomCount = static_cast<unsigned>(liveCount);
  if (scan != nullptr) {
    // Read already, with the other per-atom records' fields.
    for (unsigned k = 0; k < atomCount; ++k) {
      const QvMolScanAtom& atom = scan->atoms[k];
      if (atom.idx < position.size()) position[atom.idx] = k;
      read[k] = CTAtom{const_cast<QvAtomBase*>(atom.atom),
                       atom.atomicNum,
                       atom.isotope,
                       atom.formalCharge,
                       atom.mapIdx,
                       atom.implicitH,
                       0,
                       0,
                       0,
                       atom.aromatic,
                       atom.stereo};
      degrees[k] = atom.degree;
    }
  } else {
    for (unsigned k = 0; k < atomCount; ++k) {
      QvAtomBase* atom = atoms[k];
      const unsigned idx = atom->GetIdx();
      if (idx < position.size()) position[idx] = k;
      CTAtom& entry = read[k];
      entry.atom = atom;
      entry.z = atom->GetAtomicNum();
      entry.isotope = atom->GetIsotope();
      entry.charge = atom->GetFormalCharge();
      entry.mapIdx = atom->GetMapIdx();
      entry.implicitH = atom->GetImplicitHCount();
      entry.orderSum = entry.hydrogenNbrs = entry.degree = 0;
      entry.aromatic = atom->IsAromatic();
      entry.stereo = atom->HasStereoSpecified(QvAtomStereo::Any);
      degrees[k] = entry.stereo ? 0 : atom->GetExplicitDegree();
    }
  }

  auto positionOf = [&](const QvAtomBase* atom) {
    const unsigned idx = atom->GetIdx();
    return idx < position.size() ? position[idx] : kNoPosition;
  };
  // Adds a bond of the given order to the atom at a position, whose other end is nbr.
  auto count = [&](unsigned at, const QvAtomBase* nbr, unsigned nbrAt, unsigned order) {
    if (at == kNoPosition) return;
    CTAtom& entry = read[at];
    entry.orderSum += order;
    ++entry.degree;
    if (nbr != nullptr && (nbrAt != kNoPosition ? read[nbrAt].z : nbr->GetAtomicNum()) == 1)
      ++entry.hydrogenNbrs;
  };

  const std::vector<QvBondBase*>& bonds =
      scan != nullptr ? *scan->bonds : QvLiveBonds(mol, scratch.liveBonds);
  const unsigned width = PositionWidth(atomCount);
  std::string& table = scratch.bonds;
  // Filled through a cursor: an entry is 2 * width + 1 bytes.
  const size_t entrySize = 2 * width + 1;
  table.resize(bonds.size() * entrySize + 1);
  size_t used = 0;
  if (width == 4) table[used++] = 1;
  for (const QvBondBase* bond : bonds) {
    const QvAtomBase* bgn = bond->GetBgn();
    const QvAtomBase* end = bond->GetEnd();
    const unsigned bgnAt = bgn ? positionOf(bgn) : kNoPosition;
    const unsigned endAt = end ? positionOf(end) : kNoPosition;
    char* at = table.data() + used;
    PutPosition(at, bgn ? bgnAt : 0, width);
    PutPosition(at + width, end ? endAt : 0, width);
    const unsigned order = bond->GetOrder();
    count(bgnAt, end, endAt, order);
    count(endAt, bgn, bgnAt, order);
    unsigned char flags = OrderCode(order);
    if (bond->IsAromatic()) flags |= BondFlag::Aromatic;
    if (bond->IsInRing()) flags |= BondFlag::Ring;
    if (bgn != nullptr && end != nullptr && bond->HasStereoSpecified(QvBondStereo::Any)) {
      QvAtomBase* refBgn = ReferenceNeighbour(*bgn, end, positionOf);
      QvAtomBase* refEnd = ReferenceNeighbour(*end, bgn, positionOf);
      if (refBgn != nullptr && refEnd != nullptr) {
        scratch.nbrs.assign({refBgn, refEnd});
        const unsigned value = bond->GetStereo(scratch.nbrs, QvBondStereo::CisTrans);
        if (value == QvBondStereo::Cis)
          flags |= BondFlag::Cis;
        else if (value == QvBondStereo::Trans)
          flags |= BondFlag::Trans;
      }
    }
    at[2 * width] = static_cast<char>(flags);
    used += entrySize;
  }
  table.resize(used);
  if (width == 2) table.push_back(1);

  std::string& text = scratch.text;
  text.clear();
  text.reserve(2 * static_cast<size_t>(atomCount));
  for (unsigned k = 0; k < atomCount; ++k) {
    CTAtom& entry = read[k];
    const QvAtomBase* atom = entry.atom;
    unsigned chirality = 0;
    if (!entry.stereo) {
      // The bond table is the atoms' own bond lists read the other way round; an atom whose
      // list it does not match is asked for its sums.
      if (entry.degree != degrees[k]) {
        entry.orderSum = atom->GetExplicitValence();
        entry.hydrogenNbrs = atom->GetExplicitHCount();
      }
    } else {
      entry.orderSum = entry.hydrogenNbrs = 0;
      unsigned degree = 0;
      scratch.sorted.clear();
      BondIter around(atom->GetBonds());
      for (; around && around->IsValid(); around->Next()) {
        const QvBondBase* bond = around->Target();
        QvAtomBase* nbr = bond->GetNbr(atom);
        entry.orderSum += bond->GetOrder();
        ++degree;
        if (nbr != nullptr && nbr->GetAtomicNum() == 1) ++entry.hydrogenNbrs;
        if (nbr != nullptr) scratch.sorted.emplace_back(positionOf(nbr), nbr);
      }
      if (degree >= 3) {
        std::sort(scratch.sorted.begin(), scratch.sorted.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        scratch.nbrs.clear();
        for (const auto& sorted : scratch.sorted) scratch.nbrs.push_back(sorted.second);
        chirality = atom->GetStereo(scratch.nbrs, QvAtomStereo::Tetra);
      }
    }
    AppendToken(text, entry, chirality, entry.implicitH + entry.orderSum,
                entry.implicitH + entry.hydrogenNbrs);
  }
  return static_cast<uint32_t>(bonds.size());
}

}  // namespace

void QvMolCTBody(const QvMolBase& mol, std::string& body) {
  body.clear();
  WriterScratch& scratch = Scratch();
  const QvSystem::QvScratchScope trim(scratch);
  const std::optional<uint32_t> bondCount = BuildCT(mol, scratch);
  if (!bondCount) return;
  body.reserve(scratch.text.size() + scratch.bonds.size() + 16);
  AppendLength(body, scratch.text.size());
  body += scratch.text;
  AppendLength(body, *bondCount);
  body += scratch.bonds;
}

// The pieces go to the output as they are, without a body assembled apart.
bool QvMolCTWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                            QvSystem::QvBinaryIOHandlerBase&) {
  WriterScratch& scratch = Scratch();
  const QvSystem::QvScratchScope trim(scratch);
  const std::optional<uint32_t> bondCount = BuildCT(mol, scratch);
  if (!bondCount) return true;
  unsigned char textLength[10], bondLength[10];
  const unsigned textLengthSize = QvSystem::QvBEncodeDataLength(scratch.text.size(), textLength);
  const unsigned bondLengthSize = QvSystem::QvBEncodeDataLength(*bondCount, bondLength);
  const uint64_t size =
      textLengthSize + scratch.text.size() + bondLengthSize + scratch.bonds.size();
  if (size > QvSystem::kQvBMaxRecordLength) return false;
  unsigned char head[12];
  head[0] = QvSystem::QvBTagCode("QvMolCT", 7);
  const unsigned lengthSize = QvSystem::QvBEncodeDataLength(size, head + 1);
  out.write(head, 1 + lengthSize);
  out.write(textLength, textLengthSize);
  out.write(scratch.text.data(), scratch.text.size());
  out.write(bondLength, bondLengthSize);
  out.write(scratch.bonds.data(), scratch.bonds.size());
  return true;
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

// The token values of one atom, applied when its token is complete.
struct AtomToken {
  unsigned isotope = 0;
  int charge = 0;
  unsigned mapIdx = 0;
  unsigned hydrogens = 0;
  unsigned chirality = 0;
  bool aromatic = false;
};

// Symbols of elements 1 to 103 by their two letters (second letter 0 for one-letter symbols).
class SymbolTable {
 public:
  SymbolTable() {
    for (unsigned z = 1; z <= kLastSymbolElement; ++z) {
      const char* symbol = QvGetAtomicSymbol(z);
      if (symbol == nullptr || symbol[0] < 'A' || symbol[0] > 'Z') continue;
      const unsigned second = symbol[1] == '\0' ? 0 : static_cast<unsigned char>(symbol[1]);
      if (second != 0 && (second < 'a' || second > 'z')) continue;
      table_[Key(symbol[0], second)] = static_cast<unsigned char>(z);
    }
  }
  // The element of an upper-case first letter and a lower-case (or no) second letter; 0 when
  // none.
  unsigned Find(char first, unsigned second) const { return table_[Key(first, second)]; }

 private:
  static unsigned Key(char first, unsigned second) {
    return static_cast<unsigned>(first - 'A') * 27 + (second == 0 ? 0 : second - 'a' + 1);
  }
  std::array<unsigned char, 26 * 27> table_{};
};

const SymbolTable& Symbols() {
  static const SymbolTable table;
  return table;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }

// Reads decimal digits at text[i]; false when the number does not fit 32 bits.
bool ReadNumber(const unsigned char* text, uint64_t size, uint64_t& i, uint64_t& value) {
  value = 0;
  while (i < size && IsDigit(text[i])) {
    value = value * 10 + (text[i] - '0');
    if (value > 0xFFFFFFFFull) return false;
    ++i;
  }
  return true;
}

bool AromaticBracketSymbol(char first, unsigned second) {
  if (second == 0)
    return first == 'c' || first == 'n' || first == 'o' || first == 'p' || first == 's';
  return (first == 'a' && second == 's') || (first == 's' && second == 'e') ||
         (first == 't' && second == 'e');
}

// Reading state of one call, over arrays kept per thread (within kQvKeptScratchBytes) so that
// reading many molecules does not allocate for each.
struct ReaderArrays {
  std::vector<QvAtomBase*> atoms;        // by position
  std::vector<unsigned char> plain;      // by position: 1 when from a plain token
  std::vector<unsigned char> chirality;  // by position: 0, 2 or 3
  std::vector<unsigned> orderSum;        // by position
  std::vector<unsigned char> ringAtom;   // by position
  std::vector<std::pair<QvBondBase*, unsigned char>> stereoBonds;
  std::vector<QvAtomBase*> nbrs;

  auto ScratchParts() const {
    return std::tie(atoms, plain, chirality, orderSum, ringAtom, stereoBonds, nbrs);
  }
};

// Roughly what an atom and a bond of a molecule read from this record take in memory,
// charged against the build allowance of a packed record, in which a byte of text or a few
// bytes of bond table stand for one. Every byte of atom text is charged as an atom, before
// any is made: a token takes at least one, and plain one-byte tokens are the common case.
constexpr uint64_t kAtomBuildBytes = 160;
constexpr uint64_t kBondBuildBytes = 80;

struct CTReader {
  explicit CTReader(QvMolBase& m) : mol(m), arrays(Arrays()) {
    atoms.clear();
    plain.clear();
    chirality.clear();
  }
  static ReaderArrays& Arrays() {
    thread_local ReaderArrays arrays;
    return arrays;
  }
  QvMolBase& mol;
  ReaderArrays& arrays;
  std::vector<QvAtomBase*>& atoms = arrays.atoms;
  std::vector<unsigned char>& plain = arrays.plain;
  std::vector<unsigned char>& chirality = arrays.chirality;
  std::vector<unsigned>& orderSum = arrays.orderSum;
};

// Parses one bracket token starting after "["; i ends after "]". False for a malformed token
// or an atom the molecule refuses: parsing stops there.
bool ReadBracketAtom(const unsigned char* text, uint64_t size, uint64_t& i, CTReader& reader) {
  AtomToken token;
  uint64_t number = 0;
  if (!ReadNumber(text, size, i, number)) return false;
  token.isotope = static_cast<unsigned>(number);
  if (i >= size) return false;
  unsigned z = 0;
  const char c = static_cast<char>(text[i]);
  const int next = i + 1 < size ? text[i + 1] : -1;
  if (c == '#') {
    ++i;
    if (i >= size || !IsDigit(text[i]) || !ReadNumber(text, size, i, number)) return false;
    // No element beyond the table has a symbol to be written back with.
    if (number > kLastElement) return false;
    z = static_cast<unsigned>(number);
  } else if (c == '*') {
    ++i;
  } else if ((c == 'R' || c == 'r') && next >= '1' && next <= '9') {
    ++i;
    if (!ReadNumber(text, size, i, number)) return false;
    token.mapIdx = static_cast<unsigned>(number);
  } else if ((c == 'D' || c == 'd') && next != 'y') {
    ++i;
    z = 1;
    token.isotope = 2;
  } else {
    const bool lower = IsLower(c);
    const char upper = lower ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper < 'A' || upper > 'Z') return false;
    unsigned found = IsLower(next) ? Symbols().Find(upper, static_cast<unsigned>(next)) : 0;
    unsigned second = 0;
    if (found != 0) {
      second = static_cast<unsigned>(next);
      i += 2;
    } else {
      found = Symbols().Find(upper, 0);
      if (found == 0) return false;
      i += 1;
    }
    z = found;
    token.aromatic = lower && AromaticBracketSymbol(c, second);
  }
  QvAtomBase* atom = reader.mol.NewAtom(z);
  if (atom == nullptr) return false;
  reader.atoms.push_back(atom);
  reader.plain.push_back(0);
  reader.chirality.push_back(0);

  bool haveCharge = false, haveChirality = false, haveHydrogens = false;
  for (;;) {
    if (i >= size) return false;
    const char m = static_cast<char>(text[i]);
    if (m == ']') {
      ++i;
      break;
    }
    if (m == '+' || m == '-') {
      if (haveCharge) return false;
      haveCharge = true;
      const int sign = m == '+' ? 1 : -1;
      ++i;
      if (i < size && IsDigit(text[i])) {
        if (!ReadNumber(text, size, i, number) || number > 0x7FFFFFFF) return false;
        token.charge = sign * static_cast<int>(number);
      } else {
        int count = 1;
        while (i < size && text[i] == static_cast<unsigned char>(m)) {
          if (++count > kMaxRepeatedCharge) return false;
          ++i;
        }
        token.charge = sign * count;
      }
    } else if (m == ':') {
      ++i;
      if (i >= size || !IsDigit(text[i]) || !ReadNumber(text, size, i, number)) return false;
      if (i >= size || text[i] != ']') return false;
      token.mapIdx = static_cast<unsigned>(number);
    } else if (m == '@') {
      if (haveChirality) return false;
      haveChirality = true;
      ++i;
      token.chirality = 3;
      if (i < size && text[i] == '@') {
        token.chirality = 2;
        ++i;
      }
    } else if (m == 'H') {
      if (haveHydrogens) return false;
      haveHydrogens = true;
      ++i;
      token.hydrogens = 1;
      if (i < size && IsDigit(text[i])) {
        if (!ReadNumber(text, size, i, number)) return false;
        token.hydrogens = static_cast<unsigned>(number);
      }
    } else {
      return false;
    }
  }
  if (token.charge != 0) atom->SetFormalCharge(token.charge);
  if (token.aromatic) atom->SetAromatic(true);
  if (token.isotope != 0) atom->SetIsotope(token.isotope);
  if (token.mapIdx != 0) atom->SetMapIdx(token.mapIdx);
  if (token.hydrogens != 0) atom->SetImplicitHCount(token.hydrogens);
  reader.chirality.back() = static_cast<unsigned char>(token.chirality);
  return true;
}

// Creates the atoms of the atom text, in order, until it ends or a token fails.
void ReadAtomText(const unsigned char* text, uint64_t size, CTReader& reader) {
  uint64_t i = 0;
  while (i < size) {
    const char c = static_cast<char>(text[i]);
    if (c == '\0' || c == '\t') return;
    if (c == '[') {
      ++i;
      if (!ReadBracketAtom(text, size, i, reader)) return;
      continue;
    }
    const int next = i + 1 < size ? text[i + 1] : -1;
    unsigned z = ~0u;
    unsigned isotope = 0;
    bool aromatic = false;
    unsigned length = 1;
    switch (c) {
      case '*':
        z = 0;
        break;
      case 'B':
      case 'b':
        if (next == 'r' || next == 'R') {
          z = 35;
          length = 2;
        } else {
          z = 5;
        }
        break;
      case 'C':
        if (next == 'l' || next == 'L') {
          z = 17;
          length = 2;
        } else {
          z = 6;
        }
        break;
      case 'N':
        z = 7;
        break;
      case 'O':
        z = 8;
        break;
      case 'S':
        z = 16;
        break;
      case 'F':
        z = 9;
        break;
      case 'P':
        z = 15;
        break;
      case 'I':
        z = 53;
        break;
      case 'H':
        z = 1;
        break;
      case 'D':
        z = 1;
        isotope = 2;
        break;
      case 'T':
        z = 1;
        isotope = 3;
        break;
      case 'c':
        z = 6;
        aromatic = true;
        break;
      case 'n':
        z = 7;
        aromatic = true;
        break;
      case 'o':
        z = 8;
        aromatic = true;
        break;
      case 'p':
        z = 15;
        aromatic = true;
        break;
      case 's':
        z = 16;
        aromatic = true;
        break;
      default:
        break;
    }
    i += length;
    if (z == ~0u) continue;
    QvAtomBase* atom = reader.mol.NewAtom(z);
    if (atom == nullptr) return;
    if (aromatic) atom->SetAromatic(true);
    if (isotope != 0) atom->SetIsotope(isotope);
    reader.atoms.push_back(atom);
    reader.plain.push_back(1);
    reader.chirality.push_back(0);
  }
}

// The valence a plain atom is completed to with implicit hydrogens.
unsigned TargetValence(const QvAtomBase& atom, unsigned s) {
  switch (atom.GetAtomicNum()) {
    case 5:
      return 3;
    case 6:
      return 4;
    case 7:
    case 15:
      if (atom.IsAromatic()) return 0;
      return s <= 3 ? 3 : 5;
    case 8:
      return 2;
    case 16:
      if (atom.IsAromatic() || s <= 2) return 2;
      return s <= 4 ? 4 : 6;
    case 9:
    case 17:
    case 35:
    case 53:
      return 1;
    default:
      return 0;
  }
}

// A position of width bytes, lowest first unless swapped.
unsigned PositionAt(const unsigned char* at, unsigned width, bool swap) {
  unsigned value = 0;
  for (unsigned k = 0; k < width; ++k)
    value |= static_cast<unsigned>(at[swap ? width - 1 - k : k]) << (8 * k);
  return value;
}

QvBReturn RefuseBuild() {
  QvSystem::QvErrorHandler::Warning(
      "QvMolCT data would build more atoms and bonds than its packed record allows");
  return QvBReturn::IncorrectSize;
}

}  // namespace

QvBReturn QvReadMolCTBody(const unsigned char* body, uint64_t size, QvMolBase& mol) {
  if (size == 0) return QvBReturn::Success;
  if (mol.GetMaxAtomIdx() != 0) return QvBReturn::IncorrectHandlerType;
  QvSystem::QvBByteCursor cursor(body, size);
  uint64_t textLength = 0;
  if (!QvSystem::QvBDecode::Length(cursor, QvSystem::kQvBMaxRecordLength, textLength) ||
      textLength == 0 || textLength > cursor.Remaining()) {
    return QvBReturn::IncorrectSize;
  }
  if (!QvSystem::QvBBuildAllowance::Take(textLength, kAtomBuildBytes)) return RefuseBuild();
  CTReader reader(mol);
  const QvSystem::QvScratchScope trim(reader.arrays);
  // Every atom takes at least one byte of text, so the text bounds what is reserved.
  const size_t atomGuess = static_cast<size_t>(std::min<uint64_t>(textLength, size));
  reader.atoms.reserve(atomGuess);
  reader.plain.reserve(atomGuess);
  reader.chirality.reserve(atomGuess);
  ReadAtomText(cursor.Position(), textLength, reader);
  cursor.skip(textLength);

  const size_t atomCount = reader.atoms.size();
  reader.orderSum.assign(atomCount, 0);
  const unsigned atomSpace = mol.GetMaxAtomIdx();

  QvBReturn result = QvBReturn::Success;
  uint64_t bondCount = 0;
  if (!QvSystem::QvBDecode::Length(cursor, QvSystem::kQvBMaxRecordLength, bondCount)) {
    result = QvBReturn::IncorrectSize;
  }
  const unsigned width = PositionWidth(atomCount);
  bool swap = false;
  if (result == QvBReturn::Success && width == 4) {
    const int flag = cursor.get();
    if (flag < 0) result = QvBReturn::IncorrectSize;
    swap = flag != 1;
  } else if (result == QvBReturn::Success && width == 2) {
    const uint64_t ahead = 5 * bondCount;
    if (ahead < cursor.Remaining()) {
      const unsigned char flag = cursor.Position()[ahead];
      if (flag & 0x80) result = QvBReturn::IncorrectSize;
      swap = flag != 1;
    }
  }

  std::vector<std::pair<QvBondBase*, unsigned char>>& stereoBonds = reader.arrays.stereoBonds;
  stereoBonds.clear();
  // Entries take 2 * width + 1 bytes each: a count beyond the body reserves nothing more.
  const uint64_t entrySize = 2 * width + 1;
  if (result == QvBReturn::Success &&
      !QvSystem::QvBBuildAllowance::Take(std::min(bondCount, cursor.Remaining() / entrySize),
                                         kBondBuildBytes)) {
    return RefuseBuild();
  }
  if (result == QvBReturn::Success) {
    std::vector<unsigned char>& ringAtom = reader.arrays.ringAtom;
    ringAtom.assign(atomCount, 0);
    for (uint64_t entry = 0; entry < bondCount; ++entry) {
      if (cursor.Remaining() < entrySize) {
        result = QvBReturn::IncorrectSize;
        break;
      }
      // The whole entry is there: read in place.
      const unsigned char* at = cursor.Position();
      const unsigned bgn = PositionAt(at, width, swap);
      const unsigned end = PositionAt(at + width, width, swap);
      const int flagByte = at[2 * width];
      cursor.skip(entrySize);
      if (bgn >= atomSpace || end >= atomSpace || bgn >= atomCount || end >= atomCount) {
        result = QvBReturn::IncorrectSize;
        break;
      }
      const unsigned char flags = static_cast<unsigned char>(flagByte);
      const unsigned order = OrderOfCode(flags);
      reader.orderSum[bgn] += order;
      reader.orderSum[end] += order;
      if (bgn == end) {
        result = QvBReturn::CheckFailed;
        break;
      }
      QvBondBase* bond = mol.NewBond(reader.atoms[bgn], reader.atoms[end], order);
      if (bond == nullptr) {
        result = QvBReturn::CheckFailed;
        break;
      }
      const unsigned stereo = (flags & BondFlag::Trans) ? unsigned{QvBondStereo::Trans}
                              : (flags & BondFlag::Cis) ? unsigned{QvBondStereo::Cis}
                                                        : 0u;
      if (stereo != 0) stereoBonds.emplace_back(bond, static_cast<unsigned char>(stereo));
      if (bond->GetIdx() >= bondCount) {
        result = QvBReturn::IncorrectSize;
        break;
      }
      if (flags & BondFlag::Aromatic) bond->SetAromatic(true);
      if (flags & BondFlag::Ring) {
        bond->SetInRing(true);
        for (unsigned p : {bgn, end}) {
          if (ringAtom[p]) continue;
          ringAtom[p] = 1;
          reader.atoms[p]->SetInRing(true);
        }
      }
    }
  }

  // Completion runs on whatever was read, also after an error.
  for (size_t p = 0; p < atomCount; ++p) {
    if (!reader.plain[p]) continue;
    QvAtomBase& atom = *reader.atoms[p];
    const unsigned target = TargetValence(atom, reader.orderSum[p]);
    if (reader.orderSum[p] < target) atom.SetImplicitHCount(target - reader.orderSum[p]);
  }
  std::vector<QvAtomBase*>& nbrs = reader.arrays.nbrs;
  for (size_t p = 0; p < atomCount; ++p) {
    if (reader.chirality[p] == 0) continue;
    QvAtomBase& atom = *reader.atoms[p];
    nbrs.clear();
    AtomIter it(atom.GetAtoms());
    for (; it && it->IsValid(); it->Next()) nbrs.push_back(it->Target());
    if (nbrs.size() < 3) continue;
    std::sort(nbrs.begin(), nbrs.end(),
              [](const QvAtomBase* a, const QvAtomBase* b) { return a->GetIdx() < b->GetIdx(); });
    atom.SetStereo(nbrs, QvAtomStereo::Tetra, reader.chirality[p]);
  }
  auto indexOf = [](const QvAtomBase* atom) { return atom->GetIdx(); };
  for (const auto& [bond, value] : stereoBonds) {
    QvAtomBase* bgn = bond->GetBgn();
    QvAtomBase* end = bond->GetEnd();
    QvAtomBase* refBgn = ReferenceNeighbour(*bgn, end, indexOf);
    QvAtomBase* refEnd = ReferenceNeighbour(*end, bgn, indexOf);
    if (refBgn == nullptr || refEnd == nullptr) continue;
    nbrs.assign({refBgn, refEnd});
    bond->SetStereo(nbrs, QvBondStereo::CisTrans, value);
  }
  return result;
}

QvBReturn QvMolCTReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                               QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0) return QvBReturn::Success;
  thread_local std::vector<unsigned char> copy;
  const QvSystem::QvScratchScope trim(copy);
  QvBReturn read = QvBReturn::Success;
  const unsigned char* body = QvViewBody(in, length, copy, read);
  if (body == nullptr) return QvBReturn::IncorrectSize;
  return QvReadMolCTBody(body, length, mol);
}

}  // namespace QvChem
