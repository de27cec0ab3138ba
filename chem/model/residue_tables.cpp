#include "chem/model/residue_tables.h"

#include <algorithm>  // the name indexes are sorted at compile time and binary-searched
#include <array>
#include <cstdint>
#include <cstring>    // strnlen: names are read no further than needed

#include "chem/model/atom_base.h"
#include "chem/model/residue.h"

namespace QvChem {
namespace {

// Canonical residue names by residue-type code; codes above 128 have none.
constexpr const char* kResidueNames[] = {
    nullptr, "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU",  // 0
    "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE", "PRO",  // 8
    "SER", "THR", "TRP", "TYR", "VAL", "UNK", "ASX", "GLX",  // 16
    "ASH", "CYX", "CYH", "CYM", "GLH", "HID", "HIE", "HIP",  // 24
    "LYN", "TYM", nullptr, "  A", "  C", "  G", "  I", "  T",  // 32
    "  U", " DA", " DC", " DG", " DI", " DT", " DU", nullptr,  // 40
    nullptr, nullptr, "1MA", "2MG", "5MC", "5MU", "7MG", "H2U",  // 48
    "M2G", "OMC", "OMG", "PSU", "YG ", nullptr, nullptr, nullptr,  // 56
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "ABA", "ACE",  // 64
    "CGU", "CME", "CSD", "FOR", "HSE", "HYP", "HYL", "LYZ",  // 72
    "MEN", "MLE", "MLY", "MSE", "ORN", "PCA", "PTR", "SAR",  // 80
    "SEP", "TAU", "TPO", nullptr, nullptr, nullptr, nullptr, "LIG",  // 88
    "MOL", "UNL", nullptr, nullptr, " BR", " CL", "ADP", "AF3",  // 96
    "ALF", "ATP", "BME", "DMS", "EDO", "EOH", "FAD", "GOL",  // 104
    "HEM", "HOH", "IOD", "MOH", "NAD", "NAG", nullptr, "PER",  // 112
    "PO2", "PO4", "SO2", "SO4", " SX", "NME", "NHE", "CIP",  // 120
    "CIM",  // 128
};
constexpr unsigned kResidueNameCount = sizeof(kResidueNames) / sizeof(kResidueNames[0]);

struct Spelling {
  const char* text;
  unsigned code;
};

// Further spellings of named codes, and the codes that are only ever read (118 and the
// metal ions from 129 on).
constexpr Spelling kResidueSpellings[] = {
    {"CSS", 5},   {"TRY", 18},  {"CSX", 25},  {"CSH", 26},  {"ADE", 35},  {"CYT", 36},
    {"GUA", 37},  {"THY", 39},  {"URA", 40},  {" YG", 60},  {"D2O", 113}, {"DIS", 113},
    {"DOD", 113}, {"H2O", 113}, {"OD2", 113}, {"OH2", 113}, {"SOL", 113}, {"TIP", 113},
    {"WAT", 113}, {"PEO", 118}, {"SUL", 123}, {" RU", 129}, {" SB", 130}, {"  V", 131},
    {" MN", 132}, {"MN3", 133}, {" FE", 134}, {"FE2", 135}, {" CO", 136}, {"CO3", 137},
    {" NI", 138}, {"3NI", 139}, {"CU1", 140}, {" CU", 141}, {" Y1", 142}, {"YT3", 143},
    {"4MO", 144}, {"6MO", 145}, {" EU", 146}, {"EU3", 147}, {" AU", 148}, {"AU3", 149},
    {"PT4", 150}, {" PT", 151}, {"IR3", 152}, {" IR", 153}, {" OS", 154}, {"OS4", 155},
    {" YB", 156}, {"YB2", 157}, {"4TI", 158},
};

// One-letter codes by residue-type code, for codes 0 to 33.
const char kOneLetterCodes[] = {
    '\0', 'A', 'R', 'N', 'D', 'C', 'Q', 'E', 'G', 'H', 'I', 'L', 'K', 'M', 'F', 'P', 'S',
    'T',  'W', 'Y', 'V', 'X', 'B', 'Z', 'D', 'C', 'C', 'C', 'E', 'H', 'H', 'H', 'K', 'Y',
};
constexpr unsigned kOneLetterCount = sizeof(kOneLetterCodes);

// Canonical four-character PDB atom names by atom-name code.
constexpr const char* kPDBAtomNames[] = {
    nullptr, " N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " OG ",  // 0
    " SG ", " CG1", " OG1", " CG2", " CD ", " OD ", " SD ", " CD1",  // 8
    " ND1", " OD1", " CD2", " ND2", " OD2", "SE  ", " CE ", " NE ",  // 16
    " OE ", " CE1", " NE1", " OE1", " CE2", " NE2", " OE2", " CE3",  // 24
    " OE3", " OE4", " CZ ", " NZ ", " CZ2", " CZ3", " OH ", " CH1",  // 32
    " NH1", " CH2", " NH2", " CH3", " OXT", " H  ", " H1 ", " H2 ",  // 40
    " H3 ", nullptr, " P  ", " O1P", " O2P", " O5'", " C5'", " C4'",  // 48
    " O4'", " C3'", " O3'", " C2'", " O2'", " C2A", " C1'", " N9 ",  // 56
    " C8 ", " N7 ", " C5 ", " C6 ", " O6 ", " N6 ", " N1 ", " C2 ",  // 64
    " O2 ", " N2 ", " CM5", " N3 ", " C3 ", " C4 ", " O4 ", " N4 ",  // 72
    " CM7", " C5M", " O3P", " CM1", " CM2", " C10", " C11", " C12",  // 80
    " C13", " C14", " C15", " C16", " O17", " O18", " C19", " N20",  // 88
    " C21", " O22", " O23", " C24", nullptr, nullptr, nullptr, " HA ",  // 96
    " HA2", " HA3", " HB ", " HB1", " HB2", " HB3", " HG ", " HG1",  // 104
    " HG2", " HG3", "HG11", "HG12", "HG13", "HG21", "HG22", "HG23",  // 112
    " HD ", " HD1", " HD2", " HD3", "HD11", "HD12", "HD13", "HD21",  // 120
    "HD22", "HD23", " HE ", " HE1", " HE2", " HE3", "HE11", "HE12",  // 128
    "HE21", "HE22", " HZ ", " HZ1", " HZ2", " HZ3", " HH ", " HH2",  // 136
    "HH11", "HH12", "HH21", "HH22", "HH31", "HH32", "HH33", " HN1",  // 144
    " HN2", " H' ", " H1P", " H2P", " H3P", "NA  ", "CL  ",  // 152
};
constexpr unsigned kPDBAtomNameCount = sizeof(kPDBAtomNames) / sizeof(kPDBAtomNames[0]);

static_assert(kResidueNameCount == 129 && kPDBAtomNameCount == 159 && kOneLetterCount == 34);

// Fixed-width names packed into one integer, first character highest, so a look-up is one
// binary search over integers.
constexpr std::uint32_t Pack(const char* text, unsigned width) {
  std::uint32_t key = 0;
  for (unsigned i = 0; i < width; ++i) key = key << 8 | static_cast<unsigned char>(text[i]);
  return key;
}

struct NameEntry {
  std::uint32_t key;
  unsigned code;
  // A name spelled twice answers with its lowest code.
  constexpr bool operator<(const NameEntry& other) const {
    return key != other.key ? key < other.key : code < other.code;
  }
};

// Sorted by the compiler: an index sorted at the first look-up took a first read a heap
// block, a sort and a read of every name's text.
template <std::size_t Count>
class NameIndex {
 public:
  constexpr void Add(std::size_t& size, const char* text, unsigned width, unsigned code) {
    entries_[size++] = NameEntry{Pack(text, width), code};
  }
  constexpr void Seal() { std::sort(entries_.begin(), entries_.end()); }
  unsigned Find(std::uint32_t key) const {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), NameEntry{key, 0});
    return found != entries_.end() && found->key == key ? found->code : 0;
  }

 private:
  std::array<NameEntry, Count> entries_{};
};

template <std::size_t Size>
constexpr std::size_t CountNamed(const char* const (&names)[Size]) {
  std::size_t count = 0;
  for (const char* name : names) count += name != nullptr;
  return count;
}

constexpr std::size_t kResidueIndexSize = CountNamed(kResidueNames) + std::size(kResidueSpellings);

constexpr NameIndex<kResidueIndexSize> MakeResidueIndex() {
  NameIndex<kResidueIndexSize> index;
  std::size_t size = 0;
  for (unsigned code = 0; code < kResidueNameCount; ++code)
    if (kResidueNames[code] != nullptr) index.Add(size, kResidueNames[code], 3, code);
  for (const Spelling& spelling : kResidueSpellings)
    index.Add(size, spelling.text, 3, spelling.code);
  index.Seal();
  return index;
}

constexpr NameIndex<CountNamed(kPDBAtomNames)> MakePDBAtomIndex() {
  NameIndex<CountNamed(kPDBAtomNames)> index;
  std::size_t size = 0;
  for (unsigned code = 0; code < kPDBAtomNameCount; ++code)
    if (kPDBAtomNames[code] != nullptr) index.Add(size, kPDBAtomNames[code], 4, code);
  index.Seal();
  return index;
}

constexpr auto kResidueIndex = MakeResidueIndex();
constexpr auto kPDBAtomIndex = MakePDBAtomIndex();

unsigned FindAtomName(const char (&name)[4]) { return kPDBAtomIndex.Find(Pack(name, 4)); }

unsigned FindAtomNameIn(const char (&name)[4], unsigned first, unsigned last) {
  const unsigned code = FindAtomName(name);
  return code >= first && code <= last ? code : 0;
}

// Sugar atoms, which older files write with '*' for the prime.
bool IsPrimedAtom(unsigned code) { return (code >= 53 && code <= 60) || code == 62; }

// Old hydrogen names with a counting digit in the first column ("2HB ", "1HG2").
unsigned DigitFirstHydrogen(const char (&name)[4]) {
  if (name[0] < '1' || name[0] > '3') return 0;
  const unsigned digit = static_cast<unsigned>(name[0] - '0');
  // Four-character names move their final digit to the first column: "2HG1" is "HG12".
  const char moved[4] = {'H', name[2], name[3], name[0]};
  switch (name[2]) {
    case ' ': return 45 + digit;
    case 'A': return digit <= 2 ? 103 + digit : 0;
    case 'B': return 106 + digit;
    case 'Z': return 138 + digit;
    case 'N': return digit <= 2 ? 150 + digit : 0;
    case 'G': return name[3] == ' ' ? 110 + digit : FindAtomNameIn(moved, 114, 119);
    case 'D': return name[3] == ' ' ? 120 + digit : FindAtomNameIn(moved, 124, 129);
    case 'E': return name[3] == ' ' ? 130 + digit : FindAtomNameIn(moved, 134, 137);
    case 'H':
      if (name[3] == ' ') return digit == 2 ? 143 : 0;
      return FindAtomNameIn(moved, 144, 150);
    default: return 0;
  }
}

// The remaining variants of backbone, amide and primed hydrogens.
unsigned LenientHydrogen(const char (&name)[4]) {
  if (name[0] == ' ' && name[1] == 'H') {
    if (name[2] == ' ') return 45;
    if (name[2] == 'N' && name[3] == ' ') return 45;
    if (name[2] == 'Z' && name[3] != ' ' && name[3] != '2' && name[3] != '3') return 139;
  }
  switch (name[0]) {
    case '\0': case 'B': case 'D': case 'H': case 'R': case 'T': return 0;
    default: break;
  }
  if (name[1] != 'H') return 0;
  if (name[2] == 'N' && name[3] == '1') return 151;
  if (name[2] == 'N' && name[3] == '2') return 152;
  if (name[2] == '\'') return 153;
  return 0;
}

}  // namespace

unsigned QvGetResidueIndexByName(const char* name) {
  if (name == nullptr) return 0;
  const size_t length = strnlen(name, 4);
  if (length < 3) return 0;
  if (length == 4 && name[3] != ' ') return 0;
  return kResidueIndex.Find(Pack(name, 3));
}

unsigned QvGetResidueIndex(const QvResidue& residue) {
  return QvGetResidueIndexByName(residue.GetName().c_str());
}

unsigned QvGetResidueIndex(const QvAtomBase& atom) {
  return QvGetResidueIndex(QvAtomGetResidue(atom));
}

const char* QvGetResidueName(unsigned code) {
  return code < kResidueNameCount ? kResidueNames[code] : nullptr;
}

char QvGetAminoAcidCode(unsigned code) {
  return code < kOneLetterCount ? kOneLetterCodes[code] : '\0';
}

bool QvIsAminoAcidIndex(unsigned code) {
  return (code >= 1 && code <= 20) || (code >= 22 && code <= 31);
}

bool QvIsAminoAcid(const QvResidue& residue) {
  return QvIsAminoAcidIndex(QvGetResidueIndex(residue));
}

namespace {

unsigned PDBAtomIndexOf(const char (&name)[4]);

}  // namespace

unsigned QvGetPDBAtomIndexByName(const char* text) {
  if (text == nullptr) return 0;
  // Short names read as padded with NULs, which match no examined character.
  char name[4] = {'\0', '\0', '\0', '\0'};
  for (unsigned i = 0; i < 4 && text[i] != '\0'; ++i) name[i] = text[i];
  // The code depends on these four characters alone, and a structure has a few dozen
  // distinct names asked for again and again: each thread keeps recent answers.
  struct Memo {
    std::uint32_t key;
    std::uint16_t code;
    bool valid;
  };
  thread_local Memo memo[256];
  const std::uint32_t key = Pack(name, 4);
  Memo& slot = memo[(key * 2654435761u) >> 24];
  if (slot.valid && slot.key == key) return slot.code;
  const unsigned code = PDBAtomIndexOf(name);
  slot = Memo{key, static_cast<std::uint16_t>(code), true};
  return code;
}

namespace {

unsigned PDBAtomIndexOf(const char (&name)[4]) {
  // Ions: only the first two columns count.
  if (name[0] == 'N' && name[1] == 'A') return 157;
  if (name[0] == 'C' && name[1] == 'L') return 158;
  if (unsigned code = FindAtomName(name)) return code;
  if (name[3] == '*') {
    const char primed[4] = {name[0], name[1], name[2], '\''};
    const unsigned code = FindAtomName(primed);
    if (IsPrimedAtom(code)) return code;
  }
  if (unsigned code = DigitFirstHydrogen(name)) return code;
  if (name[0] == 'D' && name[1] == 'H') {
    // The H group also takes a deuterium-style 'D' in the first column ("DH11").
    const char asHydrogen[4] = {'H', name[1], name[2], name[3]};
    if (unsigned code = FindAtomNameIn(asHydrogen, 144, 150)) return code;
  }
  return LenientHydrogen(name);
}

}  // namespace

unsigned QvGetPDBAtomIndex(const QvAtomBase& atom) {
  return QvGetPDBAtomIndexByName(atom.GetName());
}

const char* QvGetPDBAtomName(unsigned code) {
  return code < kPDBAtomNameCount ? kPDBAtomNames[code] : nullptr;
}

}  // namespace QvChem
