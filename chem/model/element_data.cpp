#include "chem/model/element_data.h"

#include <algorithm>  // isotope binary search
#include <cstring>    // systematic-name digit letters

#include "chem/model/element_tables.h"

namespace QvChem {

namespace {

bool IsTerminator(char c) { return c == '\0' || c == ' '; }

// ASCII only, so the answer never depends on the locale or on the sign of char.
int LetterIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

// The symbols by atomic number from 1, two characters each (a blank after a one-letter
// symbol), for the compiler to build the index from: built at the first look-up, it read
// every symbol's text, strings scattered over the library's read-only pages, and wrote an
// index a first read then faulted in. The element table holds the same symbols (a test
// parses every one back).
constexpr char kSymbolPairs[] =
    "H HeLiBeB C N O F NeNaMgAlSiP S ClAr"
    "K CaScTiV CrMnFeCoNiCuZnGaGeAsSeBrKr"
    "RbSrY ZrNbMoTcRuRhPdAgCdInSnSbTeI Xe"
    "CsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHf"
    "TaW ReOsIrPtAuHgTlPbBiPoAtRnFrRaAcTh"
    "PaU NpPuAmCmBkCfEsFmMdNoLrRfDbSgBhHs"
    "MtDsRgCnNhFlMcLvTsOg";
static_assert(sizeof kSymbolPairs - 1 == 2 * (kQvElementCount - 1));

// Atomic numbers by first letter and second letter (column 0: no second letter).
struct SymbolIndex {
  unsigned char numbers[26][27];

  // second is '\0' for a one-letter symbol.
  unsigned Find(char first, char second) const {
    const int firstIndex = LetterIndex(first);
    const int secondIndex = second == '\0' ? -1 : LetterIndex(second);
    if (firstIndex < 0 || (second != '\0' && secondIndex < 0)) return 0;
    return numbers[firstIndex][secondIndex + 1];
  }
};

constexpr SymbolIndex MakeSymbolIndex() {
  SymbolIndex index{};
  for (unsigned atomicNum = 1; atomicNum < kQvElementCount; ++atomicNum) {
    const char first = kSymbolPairs[2 * (atomicNum - 1)];
    const char second = kSymbolPairs[2 * (atomicNum - 1) + 1];
    index.numbers[first - 'A'][second == ' ' ? 0 : second - 'a' + 1] =
        static_cast<unsigned char>(atomicNum);
  }
  // Deuterium and tritium are hydrogen.
  index.numbers['D' - 'A'][0] = 1;
  index.numbers['T' - 'A'][0] = 1;
  return index;
}

constexpr SymbolIndex kSymbolIndex = MakeSymbolIndex();

// Systematic names U + (n 100, u 110, b 120) + last digit (n u b t q p h s o e = 0 to 9).
unsigned SystematicNumber(char second, char third) {
  unsigned hundredsAndTens;
  switch (LetterIndex(second)) {
    case 'n' - 'a': hundredsAndTens = 100; break;
    case 'u' - 'a': hundredsAndTens = 110; break;
    case 'b' - 'a': hundredsAndTens = 120; break;
    default: return 0;
  }
  static const char kDigitLetters[] = "nubtqphsoe";
  const int thirdIndex = LetterIndex(third);
  if (thirdIndex < 0) return 0;
  const char* digit = std::strchr(kDigitLetters, 'a' + thirdIndex);
  if (digit == nullptr) return 0;
  return hundredsAndTens + static_cast<unsigned>(digit - kDigitLetters);
}

const QvIsotopeRow* FindIsotope(unsigned atomicNum, unsigned massNum) {
  const QvIsotopeRow* begin = kQvIsotopeTable;
  const QvIsotopeRow* end = kQvIsotopeTable + kQvIsotopeCount;
  const QvIsotopeRow* row =
      std::lower_bound(begin, end, massNum, [atomicNum](const QvIsotopeRow& r, unsigned mass) {
        return r.massNum != mass ? r.massNum < mass : r.atomicNum < atomicNum;
      });
  if (row == end || row->massNum != massNum || row->atomicNum != atomicNum) return nullptr;
  return row;
}

}  // namespace

const char* QvGetAtomicSymbol(unsigned atomicNum) {
  return atomicNum < kQvElementCount ? kQvElementTable[atomicNum].symbol : "";
}

double QvGetAverageWeight(unsigned atomicNum) {
  return atomicNum < kQvElementCount ? kQvElementTable[atomicNum].averageWeight : 0.0;
}

unsigned QvGetDefaultMass(unsigned atomicNum) {
  return atomicNum < kQvElementCount ? kQvElementTable[atomicNum].defaultMass : 0;
}

double QvGetCovalentRadius(unsigned atomicNum) {
  return atomicNum < kQvElementCount ? kQvElementTable[atomicNum].covalentRadius : 0.0;
}

double QvGetIsotopicWeight(unsigned atomicNum, unsigned massNum) {
  if (massNum == 0) return QvGetAverageWeight(atomicNum);
  const QvIsotopeRow* row = FindIsotope(atomicNum, massNum);
  return row != nullptr ? row->exactMass : 0.0;
}

bool QvIsKnownIsotope(unsigned atomicNum, unsigned massNum) {
  return massNum != 0 && FindIsotope(atomicNum, massNum) != nullptr;
}

unsigned QvGetAtomicNumFromSymbol(const char* symbol) {
  if (symbol == nullptr) return 0;
  while (*symbol == ' ') ++symbol;
  const char first = symbol[0];
  if (IsTerminator(first)) return 0;
  const char second = symbol[1];
  if (IsTerminator(second)) return kSymbolIndex.Find(first, '\0');
  const char third = symbol[2];
  if (IsTerminator(third)) return kSymbolIndex.Find(first, second);
  if (LetterIndex(first) != 'u' - 'a' || !IsTerminator(symbol[3])) return 0;
  return SystematicNumber(second, third);
}

}  // namespace QvChem
