/*
 * Decides which element a PDB atom line names, weighing the element columns against the spelling
 * of the atom name. QvPerceivePDBElement first reads the columns, then works out a second answer
 * from the name, using residue tables where a spelling is ambiguous, and finally lets valid
 * columns override the name outside the standard residues. Zero means "no element" throughout, so
 * each failed lookup leads on to the next guess. The character an answer was read from is carried
 * along, because it alone separates deuterium and tritium from ordinary hydrogen.
 * QvPDBElementFromName applies the result to an atom.
 */
#include "chem/structure/pdb_elements.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "chem/model/element_data.h"

namespace QvChem {

namespace {

// Residue names are three characters exactly as they stand in columns 18-20.
constexpr uint32_t NameKey(const char* name) {
  // Packs three bytes into one integer, the first highest: "ALA" becomes 0x414C41. The uint8_t
  // casts keep characters above 127 from spreading sign bits over the others. No terminator is
  // read, so a bare three-character array will do.
  return (uint32_t(uint8_t(name[0])) << 16) | (uint32_t(uint8_t(name[1])) << 8) |
         uint32_t(uint8_t(name[2]));
}

// The keys of a table of names, sorted when the library is compiled, so that no read has
// to build or sort a table.
template <std::size_t N>
struct ResidueSet {
  // Must be in ascending order, as the binary search in Contains relies on it.
  std::array<uint32_t, N> keys;
  bool Contains(const char* residue) const {
    return std::binary_search(keys.begin(), keys.end(), NameKey(residue));
  }
};

// The names may be listed in any order, since the keys are sorted here; N follows from the list,
// so adding a name needs no other change.
template <std::size_t N>
constexpr ResidueSet<N> MakeResidueSet(const char* const (&names)[N]) {
  ResidueSet<N> set{};
  for (std::size_t i = 0; i < N; ++i) set.keys[i] = NameKey(names[i]);
  std::sort(set.keys.begin(), set.keys.end());
  return set;
}

constexpr const char* kNamesAminoAcids[] = {
    "ACE", "ALA", "ARG", "ASN", "ASP", "ASX", "CSH", "CSS", "CYH", "CYS", "CYX",
    "DIL", "DLE", "DTH", "DVA", "GLN", "GLU", "GLX", "GLY", "HID", "HIE", "HIP",
    "HIS", "HYP", "ILE", "LEU", "LYS", "MET", "NHE", "NME", "PCA", "PHE", "PRO",
    "PTR", "SER", "THR", "TRP", "TRY", "TYR", "UNK", "VAL"};

// Blanks are part of a name: "  A" and " DA" match only when the residue stands in those exact
// columns.
constexpr const char* kNamesNucleotides[] = {
    "  A", "  C", "  G", "  T", "  U", " +U", " DA", " DC", " DG", " DT", " DU", " YG",
    "1MA", "1MG", "2MG", "5MC", "5MU", "7MG", "H2U", "M2G", "OMC", "OMG", "PSU"};

// Residues whose atom names decide the element even where element columns are present.
constexpr const char* kNamesStandard[] = {
    "  A", "  C", "  G", "  U", " CA", " CL", " DA", " DC", " DG", " FE", " O ", " ZN",
    "123", "3AA", "5MU", "669", "A3D", "ALA", "APR", "ARG", "ARM", "ASN", "ASP", "ASX",
    "C8E", "CBP", "CMA", "CMO", "COA", "CRI", "CS8", "CSD", "CYS", "FAD", "FTT", "GLN",
    "GLU", "GLY", "HEM", "HIS", "HOH", "ILE", "IUM", "LEU", "LYS", "MET", "MMT", "MSE",
    "MVA", "NAD", "NAG", "NAH", "NAP", "NDP", "NHM", "NLN", "NMX", "PHE", "PRO", "PTR",
    "SER", "SNG", "SO4", "SSG", "TER", "THR", "TNK", "TRP", "TYR", "UD2", "UMP", "UMQ",
    "UNK", "UNX", "UQ6", "VAL"};

// In these residues a name with H in column 13 is hydrogen, not the start of a two-letter symbol.
constexpr const char* kNamesHydrogenNames[] = {"ACO", "BAP", "BMY", "CBP", "CBR", "CEH", "HDM", "HEH",
                                      "MN6", "NBP", "NGR", "SAD", "SAE", "VAN", "VAX"};

// Being listed matters even without a rule in SpecialTable2. Residue "783" has none, yet its name
// "CD1 " reads as carbon from the first letter, because this path never tries the two-letter
// symbol that would give cadmium.
constexpr const char* kNamesSpecialNames[] = {
    "0Z6", "176", "177", "178", "23S", "32S", "32T", "783", "785", "ACO", "AGF", "AIZ", "BAP",
    "BPS", "BPY", "CGU", "CNF", "COT", "D05", "EOV", "FVF", "GLI", "GM2", "HC4", "HEH", "IHN",
    "LCX", "MAL", "MFC", "MON", "NCS", "OBP", "P5P", "PII", "ROM", "SAD", "SAE", "TGF", "ZED"};

// Residues whose element names start in column 13 even for one-letter elements.
constexpr const char* kNamesLeftAligned[] = {
    " BC", "101", "12A", "13P", "1AR", "2AS", "2GL", "2MC", "3AA", "3AT", "3DR", "3HC", "3PO",
    "4CA", "4CO", "6FA", "6HA", "6HC", "6HG", "6HT", "A26", "A3D", "AA6", "ABD", "AC1", "ACR",
    "ADJ", "ADR", "AFC", "AFP", "AHG", "AHM", "AIR", "ALC", "ALO", "AMP", "AMU", "AMX", "ANP",
    "AP0", "AP5", "APC", "APG", "APH", "APU", "AXP", "B1P", "B2V", "B3X", "B4P", "B9A", "BBA",
    "BCA", "BDA", "BLB", "BLM", "BNA", "BNR", "BU1", "C90", "CAA", "CAO", "CBS", "CCG", "CCI",
    "CCQ", "CGP", "CGS", "CH4", "CHD", "CHF", "CIC", "CMC", "CMX", "CNA", "CND", "CO6", "CO8",
    "COA", "COF", "COK", "COS", "COZ", "CPA", "CPC", "CRO", "CS8", "CSP", "D1P", "DBI", "DBP",
    "DCA", "DCZ", "DGD", "DGN", "DIV", "DMP", "EPE", "EQP", "FA9", "FAA", "FAB", "FAD", "FAE",
    "FAG", "FAM", "FAS", "FBP", "FCG", "FCX", "FDA", "FMN", "FRE", "FSM", "G0B", "G25", "G5P",
    "G6D", "GAC", "GAP", "GCP", "GDP", "GNP", "GP3", "GPC", "GPG", "GTP", "GTT", "HAV", "HAX",
    "HDC", "IB2", "IGL", "IIL", "LOV", "MDE", "MRR", "MRS", "MVA", "NA7", "NAC", "NAD", "NAH",
    "NAI", "NAJ", "NAL", "NAP", "NAX", "NBD", "NCG", "NDA", "NDE", "NDO", "NDP", "NHD", "NIX",
    "NMX", "NMY", "NZQ", "ODP", "P12", "P14", "PAD", "PAR", "PDI", "PMZ", "PTR", "RBF", "RFC",
    "RIM", "S2A", "SEP", "SFC", "SND", "SPF", "T5A", "TAD", "TAP", "THO", "TPO", "TRE", "TUX",
    "UP5", "UR2", "XR2", "YE1", "ZAF", "ZID"};

constexpr auto kAminoAcids = MakeResidueSet(kNamesAminoAcids);
constexpr auto kNucleotides = MakeResidueSet(kNamesNucleotides);
constexpr auto kStandard = MakeResidueSet(kNamesStandard);
constexpr auto kHydrogenNames = MakeResidueSet(kNamesHydrogenNames);
constexpr auto kSpecialNames = MakeResidueSet(kNamesSpecialNames);
constexpr auto kLeftAligned = MakeResidueSet(kNamesLeftAligned);

// The symbol lookup takes a terminated string, so the character is copied into one. Callers treat
// a result of 0 as "not an element" and try something else.
unsigned Lookup1(char c) {
  const char symbol[2] = {c, '\0'};
  return QvGetAtomicNumFromSymbol(symbol);
}

unsigned Lookup2(char a, char b) {
  const char symbol[3] = {a, b, '\0'};
  return QvGetAtomicNumFromSymbol(symbol);
}

// Compares exactly three bytes, since the residue array carries no terminator.
bool Is(const char* residue, const char* name) { return std::memcmp(residue, name, 3) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Residue-specific names that start in column 14 (N1 blank); 0 when none applies.
unsigned SpecialTable1(const char* r, const char* n) {
  // All four characters count, blanks included: " CL " does not match " CL1".
  auto name = [n](const char* text) { return std::memcmp(n, text, 4) == 0; };
  // Ignores the fourth character, so in the residues that use it " CL1" and " CL2" are both
  // chlorine.
  const bool n23Cl = n[1] == 'C' && n[2] == 'L';
  if ((Is(r, " CL") || Is(r, "CDY") || Is(r, "EFZ")) && name(" CL ")) return 17;
  if (Is(r, " MG") && name(" MG ")) return 12;
  if (Is(r, " NI") && name(" NI ")) return 28;
  if (Is(r, "3AA") && name(" NP ")) return 15;
  if ((Is(r, "679") || Is(r, "6CP") || Is(r, "SN2")) && n23Cl) return 17;
  if ((Is(r, "DDH") || Is(r, "FES") || Is(r, "HEM")) && name(" FE ")) return 26;
  if (Is(r, "FS4") && n[1] == 'F' && n[2] == 'E') return 26;
  // Here a leading N is a prefix and the next letter gives the element: " NC2" is carbon. Other
  // letters fall through to 0, and the caller then reads the N itself.
  if (Is(r, "NAD") && n[1] == 'N') {
    if (n[2] == 'C') return 6;
    if (n[2] == 'O') return 8;
    if (n[2] == 'P') return 15;
  }
  if (Is(r, "SNG") && name(" SE ")) return 34;
  if (Is(r, "T1A") && name(" AS ")) return 33;
  if (Is(r, "UNL") && name(" 01 ")) return 8;
  if (Is(r, "ZD6") && name(" BR ")) return 35;
  return 0;
}

// Residue-specific names that start in column 13 (N1 not blank); 0 when none applies.
unsigned SpecialTable2(const char* r, const char* n) {
  auto name = [n](const char* text) { return std::memcmp(n, text, 4) == 0; };
  auto first2 = [n](const char* text) { return n[0] == text[0] && n[1] == text[1]; };
  if ((Is(r, "176") || Is(r, "177") || Is(r, "ROM")) && first2("CL")) return 17;
  if (Is(r, "23S")) {
    if (first2("SE")) return 34;
    if (n[0] == 'C') return 6;
    if (n[0] == 'N') return 7;
    if (n[0] == 'O') return 8;
    return 0;
  }
  if (Is(r, "32S")) return first2("SE") ? 34 : 0;
  // Cobalt is tested first; otherwise a leading P is a prefix to the element letter, so "PN1 " is
  // nitrogen. With no match, as in "PA  ", the caller falls back to the P and gets phosphorus.
  if (Is(r, "ACO")) {
    if (first2("CO")) return 27;
    if (n[0] == 'P') {
      switch (n[1]) {
        case 'C': return 6;
        case 'O': return 8;
        case 'N': return 7;
        case 'S': return 16;
        default: break;
      }
    }
    return 0;
  }
  // "8CL2" needs its own test because the digit moves the symbol to column 14.
  if (Is(r, "AIZ")) return first2("CL") || name("8CL2") ? 17 : 0;
  if (Is(r, "CNF")) {
    if (first2("FE")) return 26;
    return n[0] == 'O' ? 8 : 0;
  }
  if (Is(r, "D05")) return first2("CL") || (n[1] == 'C' && n[2] == 'L') ? 17 : 0;
  if (Is(r, "MON")) return first2("CL") || name("3CL3") ? 17 : 0;
  if (Is(r, "SAD") || Is(r, "SAE")) {
    // The three selenium spellings must come before the N prefix rule. "SEN1" and "SE1N" would
    // otherwise reach the caller as 0 and be read as sulfur from their first letter.
    if (name("NSE1") || name("SEN1") || name("SE1N")) return 34;
    if (n[0] == 'N') {
      if (n[1] == 'C') return 6;
      if (n[1] == 'O') return 8;
      if (n[1] == 'P') return 15;
    }
  }
  return 0;
}

// Columns count from 1, as in the PDB format. Any column past the end reads as blank, so short
// lines behave as if padded.
char Column(const char* line, std::size_t length, std::size_t column) {
  return column <= length ? line[column - 1] : ' ';
}

}  // namespace

// Three steps in fixed order: element columns, atom name, then the choice between them. The name
// is worked out even when the columns are valid, because standard residues keep its answer.
unsigned QvPerceivePDBElement(const char* line, unsigned& isotope) {
  const std::size_t length = std::strlen(line);
  char n[4], r[3];
  for (int i = 0; i < 4; ++i) n[i] = Column(line, length, 13 + i);
  for (int i = 0; i < 3; ++i) r[i] = Column(line, length, 18 + i);

  // A. The element columns 77-78, with column 79 to tell "CL"/"CA"/"SE"/"FE" written one
  // column too far right from their one-letter readings.
  bool columnValid = false;
  unsigned columnValue = 0;
  if (length >= 78) {
    const char e1 = line[76], e2 = line[77], e3 = Column(line, length, 79);
    // A one-letter symbol must stand in column 78; a letter in column 77 followed by a blank is
    // not accepted. If columns 77-79 hold " CL", the columns are ignored altogether, not read as
    // carbon, and the name decides.
    if (e1 == ' ') {
      if (e2 == 'X') {
        // X is a valid entry whose value stays 0, so outside the standard residues it makes the
        // atom elementless whatever its name says.
        columnValid = true;
      } else if (!((e2 == 'C' && (e3 == 'L' || e3 == 'A')) ||
                   ((e2 == 'S' || e2 == 'F') && e3 == 'E'))) {
        columnValue = Lookup1(e2);
        columnValid = columnValue != 0;
      }
    } else if (e2 != ' ') {
      columnValue = Lookup2(e1, e2);
      columnValid = columnValue != 0;
    }
  }

  // B. The atom name.
  unsigned z = 0;
  // The character the element was read from, needed at the end for the isotope. It stays blank on
  // paths that do not set it.
  char marker = ' ';
  // A blank column 13 normally means a one-letter element in column 14: " CA " is a carbon, while
  // "CA  " can reach the two-letter lookup and be calcium.
  if (n[0] == ' ') {
    if (std::memcmp(n + 1, "UNK", 3) == 0 || std::memcmp(n + 1, "UNX", 3) == 0) {
      z = 0;
    } else if (n[1] == ' ' && n[2] == ' ') {
      // Only column 16 is filled, or the name is all blank, so this is the one character left to
      // read.
      z = Lookup1(n[3]);
      marker = n[3];
    } else if (n[2] >= 'a' && n[2] <= 'z') {
      // A lower-case second letter marks a two-letter symbol, as in " Cl1", and is taken before
      // the residue table. There is no one-letter fallback.
      z = Lookup2(n[1], n[2]);
    } else if (unsigned special = SpecialTable1(r, n)) {
      z = special;
    } else {
      z = Lookup1(n[1]);
      marker = n[1];
      // The first character is no element, often a digit, so the next one is tried against a short
      // list: " 1HB" gives hydrogen.
      if (z == 0) {
        switch (n[2]) {
          case 'C': z = 6; break;
          case 'H': z = 1; break;
          case 'N': z = 7; break;
          case 'O': z = 8; break;
          case 'P': z = 15; break;
          case 'S': z = 16; break;
          default: z = 0; break;
        }
        marker = n[2];
      }
    }
  } else if (std::memcmp(n, "UNK ", 4) == 0) {
    z = 0;
  } else if (n[0] == 'H') {
    // "HG11" in valine must be hydrogen, not mercury, so the listed residues and an element column
    // saying hydrogen settle it before the two-letter lookup. Elsewhere "HG  " is mercury, and a
    // pair that is no symbol, such as "HB", falls back to hydrogen.
    if ((columnValid && columnValue == 1) || kAminoAcids.Contains(r) ||
        kNucleotides.Contains(r) || kHydrogenNames.Contains(r) ||
        kLeftAligned.Contains(r)) {
      z = 1;
    } else {
      z = Lookup2('H', n[1]);
      if (z == 0) z = 1;
    }
    marker = 'H';
  } else if (n[0] == 'D') {
    // The same reasoning for deuterium: outside the listed residues "DY  " is dysprosium, and a
    // pair that is no symbol becomes hydrogen with marker D, hence isotope 2.
    if (kAminoAcids.Contains(r) || kNucleotides.Contains(r)) {
      z = 1;
    } else if (Is(r, "DGD") && (n[1] == 'C' || n[1] == 'O')) {
      // DGD is also in the left-aligned table, but this branch is reached first for names starting
      // with D, so the prefix has to be dropped here.
      z = n[1] == 'C' ? 6 : 8;
    } else {
      z = Lookup2('D', n[1]);
      if (z == 0) z = 1;
    }
    marker = 'D';
  } else if (kLeftAligned.Contains(r)) {
    // The second character is tried before the first. In FAD "AO5B" gives oxygen from its second
    // letter, while "C4  " has a digit there and falls back to carbon.
    z = Lookup1(n[1]);
    marker = n[1];
    if (z == 0) {
      z = Lookup1(n[0]);
      marker = n[0];
    }
  } else if (kSpecialNames.Contains(r)) {
    z = SpecialTable2(r, n);
    marker = n[0];
    if (z == 0) z = Lookup1(n[0]);
    if (z == 0) {
      z = Lookup1(n[1]);
      marker = n[1];
    }
  } else if (IsDigit(n[0])) {
    // A leading digit only numbers the atom: "1HB " is hydrogen.
    z = Lookup1(n[1]);
    marker = n[1];
  } else if (IsDigit(n[1])) {
    // A digit in second place rules out a two-letter symbol: "C12 " is carbon.
    z = Lookup1(n[0]);
    marker = n[0];
  } else {
    // The full symbol goes first, so "FE  " is iron. If the pair is no element the second letter
    // is used, as in "AO1 ", which gives oxygen.
    z = Lookup2(n[0], n[1]);
    marker = n[0];
    if (z == 0) {
      z = Lookup1(n[1]);
      marker = n[1];
    }
    // "ND1" of histidine reads as neodymium otherwise.
    if (z == 60 && kAminoAcids.Contains(r)) z = 7;
  }

  // C. Outside the standard residues valid element columns win.
  if (columnValid && !kStandard.Contains(r)) {
    // For a residue in none of the tables, name "CA  " with columns " C" changes from calcium to
    // carbon here.
    z = columnValue;
    // The marker must move along with the value: a name "D1  " with columns " H" then ends as
    // plain hydrogen, with isotope 0.
    marker = line[77];
  }

  // Written on every call, so the caller need not clear it. The marker counts only when the
  // element is hydrogen, which keeps dysprosium from becoming deuterium.
  isotope = 0;
  if (z == 1) {
    if (marker == 'D' || marker == 'd') isotope = 2;
    else if (marker == 'T' || marker == 't') isotope = 3;
  }
  return z;
}

void QvPDBElementFromName(const char* line, QvAtomBase& atom) {
  unsigned isotope = 0;
  atom.SetAtomicNum(QvPerceivePDBElement(line, isotope));
  // With no isotope found, the setter is not called, so one already on the atom is left alone.
  if (isotope != 0) atom.SetIsotope(isotope);
}

}  // namespace QvChem
