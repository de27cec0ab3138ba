#include "chem/model/element_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

using namespace QvChem;

TEST(ElementData, SymbolsAndPerElementValues) {
  struct Case {
    unsigned atomicNum;
    const char* symbol;
    unsigned defaultMass;
    double averageWeight;
    double covalentRadius;
  };
  const Case cases[] = {
      {0, "", 0, 0.0, 0.0},  // no element
      {1, "H", 1, 1.00794, 0.23},
      {2, "He", 4, 4.002602, 0.0},  // no radius given
      {6, "C", 12, 12.0107, 0.68},
      {29, "Cu", 63, 63.546, 1.52},
      {43, "Tc", 97, 98.0, 1.35},  // no standard weight: a whole number
      {95, "Am", 243, 243.0, 1.51},  // last element with a radius
      {96, "Cm", 247, 247.0, 0.0},
      {111, "Rg", 272, 280.0, 0.0},
      {112, "Cn", 0, 285.0, 0.0},  // no default mass from here on
      {113, "Nh", 0, 284.0, 0.0},
      {117, "Ts", 0, 0.0, 0.0},  // no weight either
      {118, "Og", 0, 294.0, 0.0},
      {119, "", 0, 0.0, 0.0},  // past the table
      {UINT_MAX, "", 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atomicNum);
    EXPECT_STREQ(QvGetAtomicSymbol(c.atomicNum), c.symbol);
    EXPECT_EQ(QvGetDefaultMass(c.atomicNum), c.defaultMass);
    EXPECT_EQ(QvGetAverageWeight(c.atomicNum), c.averageWeight);
    EXPECT_EQ(QvGetCovalentRadius(c.atomicNum), c.covalentRadius);
  }
}

TEST(ElementData, IsotopeLookups) {
  struct Case {
    unsigned atomicNum;
    unsigned massNum;
    double weight;
    bool known;
  };
  const Case cases[] = {
      {0, 1, 1.008664923, true},  // the neutron
      {1, 1, 1.007825032, true},
      {1, 2, 2.014101778, true},
      {1, 3, 3.016049268, true},
      {6, 12, 12.0, true},  // exactly, by definition of the unit
      {6, 13, 13.003354838, true},
      {7, 14, 14.00307401, true},
      {8, 16, 15.99491462, true},
      {9, 19, 18.9984032, true},
      {15, 31, 30.97376151, true},
      {16, 32, 31.97207069, true},
      {17, 35, 34.96885271, true},
      {17, 37, 36.9659026, true},
      {35, 79, 78.91833765, true},
      {53, 127, 126.9044684, true},
      {92, 238, 238.0507826, true},
      {110, 273, 273.149245, true},  // the heaviest row
      {111, 272, 272.15348, true},  // the only isotope of 111
      {111, 273, 0.0, false},
      {6, 7, 0.0, false},
      {0, 2, 0.0, false},
      {6, 0, 12.0107, false},  // mass number 0: the average weight, but no isotope
      {1, 0, 1.00794, false},
      {200, 0, 0.0, false},
      {200, 1, 0.0, false},
      {UINT_MAX, UINT_MAX, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.atomicNum) + "/" + std::to_string(c.massNum));
    EXPECT_EQ(QvGetIsotopicWeight(c.atomicNum, c.massNum), c.weight);
    EXPECT_EQ(QvIsKnownIsotope(c.atomicNum, c.massNum), c.known);
  }
}

// The isotope table as the look-ups see it, walked over every plausible isotope.
TEST(ElementData, IsotopeTableShape) {
  std::map<unsigned, unsigned> isotopesPerElement;
  unsigned rows = 0, lowestMass = UINT_MAX, highestMass = 0;
  for (unsigned atomicNum = 0; atomicNum <= 130; ++atomicNum) {
    for (unsigned massNum = 0; massNum <= 400; ++massNum) {
      const double weight = QvGetIsotopicWeight(atomicNum, massNum);
      if (!QvIsKnownIsotope(atomicNum, massNum)) {
        if (massNum != 0) {
          EXPECT_EQ(weight, 0.0) << atomicNum << "/" << massNum;
        }
        continue;
      }
      ++rows;
      ++isotopesPerElement[atomicNum];
      lowestMass = std::min(lowestMass, massNum);
      highestMass = std::max(highestMass, massNum);
      // Binding energies keep every exact mass within a few tenths of its mass number; a
      // larger gap means a shifted row.
      EXPECT_LT(std::fabs(weight - massNum), 0.3) << atomicNum << "/" << massNum;
    }
  }
  EXPECT_EQ(rows, 2931u);
  EXPECT_EQ(lowestMass, 1u);
  EXPECT_EQ(highestMass, 273u);
  ASSERT_EQ(isotopesPerElement.size(), 112u);
  EXPECT_EQ(isotopesPerElement.begin()->first, 0u);
  EXPECT_EQ(isotopesPerElement.rbegin()->first, 111u);
  EXPECT_EQ(isotopesPerElement[0], 1u);
  EXPECT_EQ(isotopesPerElement[111], 1u);
  EXPECT_EQ(isotopesPerElement[55], 40u);
  EXPECT_EQ(isotopesPerElement[56], 40u);
  for (const auto& [atomicNum, count] : isotopesPerElement) {
    EXPECT_LE(count, 40u) << atomicNum;
  }

  for (unsigned atomicNum = 1; atomicNum <= 118; ++atomicNum) {
    const unsigned defaultMass = QvGetDefaultMass(atomicNum);
    if (defaultMass != 0) {
      EXPECT_TRUE(QvIsKnownIsotope(atomicNum, defaultMass)) << atomicNum;
    }
  }
}

TEST(ElementData, SymbolParser) {
  struct Case {
    const char* text;
    unsigned atomicNum;
    const char* why;
  };
  const Case cases[] = {
      {"Cl", 17, "plain"},
      {"cl", 17, "case is ignored"},
      {"CL", 17, "case is ignored"},
      {"cL", 17, "case is ignored"},
      {"  Cl", 17, "leading blanks skipped"},
      {"Cl x", 17, "a blank ends the symbol"},
      {"Cl ", 17, "a blank ends the symbol"},
      {"C", 6, "one letter"},
      {"c", 6, "one letter, lower case"},
      {"C ", 6, "one letter, blank"},
      {"U", 92, "U alone is uranium"},
      {"Og", 118, "newest names"},
      {"Nh", 113, "newest names"},
      {"D", 1, "deuterium is hydrogen"},
      {"d", 1, "deuterium is hydrogen"},
      {"T", 1, "tritium is hydrogen"},
      {"Dd", 0, "D only alone"},
      {"Cla", 0, "three letters but not systematic"},
      {"C1", 0, "digit"},
      {"C\t", 0, "only the space is a terminator"},
      {"\tC", 0, "only the space is skipped"},
      {"X", 0, "not a symbol"},
      {"Xx", 0, "not a symbol"},
      {"1", 0, "not a letter"},
      {"\xC3\x89", 0, "bytes beyond ASCII"},
      {"", 0, "empty"},
      {"   ", 0, "blanks only"},
      {"Uun", 110, "systematic"},
      {"Uuo", 118, "systematic"},
      {"uUO", 118, "systematic, any case"},
      {"Unq", 104, "systematic"},
      {"Unn", 100, "systematic, digit 0"},
      {"Ube", 129, "systematic, beyond the table"},
      {"Uuo x", 118, "systematic, blank terminator"},
      {" Uut", 113, "systematic after a blank"},
      {"Uuu1", 0, "fourth character not a terminator"},
      {"Uua", 0, "not a digit letter"},
      {"Uxn", 0, "not a tens letter"},
      {"Utn", 0, "t is not a tens letter"},
      {"Xuo", 0, "systematic names start with U"},
      {"Un", 0, "two letters, not a symbol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " (" + c.why + ")");
    EXPECT_EQ(QvGetAtomicNumFromSymbol(c.text), c.atomicNum);
  }
  EXPECT_EQ(QvGetAtomicNumFromSymbol(nullptr), 0u);
}

TEST(ElementData, EverySymbolParsesBack) {
  for (unsigned atomicNum = 1; atomicNum <= 118; ++atomicNum) {
    const std::string symbol = QvGetAtomicSymbol(atomicNum);
    SCOPED_TRACE(symbol);
    std::string upper = symbol, lower = symbol;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& text : {symbol, upper, lower, " " + symbol + " rest"}) {
      EXPECT_EQ(QvGetAtomicNumFromSymbol(text.c_str()), atomicNum) << text;
    }
  }
}

// Cross-check against the NIST tables of python3-periodictable.
//
// Known, explained differences:
// - Average weights of the elements in kRevisedWeights: our standard weights are the later
//   revision (2005-2009); the package has the 1999/2001 values. They agree within 0.05%.
// - Elements 104 and up have no standard weight; the whole number each source gives is a
//   choice of isotope and differs for most. Not compared.
// - Isotopes in kPinnedMasses carry the toolkit's reference masses, which differ from the
//   evaluation beyond rounding (the neutron from a later CODATA value; 79Br, 127I and 273Ds
//   from another evaluation). Every other isotope is the package's mass to ten digits.
const char kPeriodicTableDump[] =
    "/usr/bin/python3 -c '\n"
    "import periodictable as pt\n"
    "for el in pt.elements:\n"
    "    abundant = [(el[a].abundance, a) for a in el.isotopes if el[a].abundance]\n"
    "    print(\"E\", el.number, el.symbol, repr(el.mass), max(abundant)[1] if abundant else 0)\n"
    "    for a in el.isotopes:\n"
    "        if el[a].mass: print(\"I\", el.number, a, repr(el[a].mass))\n"
    "' 2>/dev/null";

const std::set<unsigned> kRevisedWeights = {11, 13, 15, 21, 25, 27, 30, 42, 55, 57,
                                            60, 65, 70, 71, 73, 78, 79, 83, 90};
const std::set<std::pair<unsigned, unsigned>> kPinnedMasses = {
    {0, 1}, {35, 79}, {53, 127}, {110, 273}};

struct ReferenceElement {
  std::string symbol;
  double mass = 0.0;
  unsigned mostAbundant = 0;
};

struct Reference {
  std::map<unsigned, ReferenceElement> elements;
  std::map<std::pair<unsigned, unsigned>, double> isotopes;
};

Reference ReadPeriodicTable() {
  Reference reference;
  FILE* pipe = popen(kPeriodicTableDump, "r");
  if (pipe == nullptr) return reference;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    unsigned atomicNum = 0, number = 0;
    double mass = 0.0;
    char symbol[8];
    if (std::sscanf(line, "E %u %7s %lf %u", &atomicNum, symbol, &mass, &number) == 4)
      reference.elements[atomicNum] = {symbol, mass, number};
    else if (std::sscanf(line, "I %u %u %lf", &atomicNum, &number, &mass) == 3)
      reference.isotopes[{atomicNum, number}] = mass;
  }
  pclose(pipe);
  return reference;
}

TEST(ElementData, AgreesWithPeriodicTablePackage) {
  const Reference reference = ReadPeriodicTable();
  if (reference.elements.size() < 119 || reference.isotopes.empty())
    GTEST_SKIP() << "python3-periodictable is not installed";

  for (unsigned atomicNum = 1; atomicNum <= 118; ++atomicNum) {
    SCOPED_TRACE(atomicNum);
    const ReferenceElement& element = reference.elements.at(atomicNum);
    EXPECT_EQ(QvGetAtomicSymbol(atomicNum), element.symbol);
    if (element.mostAbundant != 0) {
      EXPECT_EQ(QvGetDefaultMass(atomicNum), element.mostAbundant);
    }
    if (atomicNum <= 103) {
      const double tolerance = kRevisedWeights.count(atomicNum) ? 5e-4 : 1e-7;
      EXPECT_NEAR(QvGetAverageWeight(atomicNum), element.mass, tolerance * element.mass);
    }
  }

  for (const auto& [isotope, mass] : reference.isotopes) {
    SCOPED_TRACE(std::to_string(isotope.first) + "/" + std::to_string(isotope.second));
    ASSERT_TRUE(QvIsKnownIsotope(isotope.first, isotope.second));
    // Ten significant digits, then the package's own float rounding.
    const double tolerance = kPinnedMasses.count(isotope) ? 1e-5 : 6e-10;
    EXPECT_NEAR(QvGetIsotopicWeight(isotope.first, isotope.second), mass, tolerance * mass);
  }
  // Same count and every package isotope found: the two sets are the same.
  EXPECT_EQ(reference.isotopes.size(), 2931u);
}

}  // namespace
