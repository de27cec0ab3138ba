#include "chem/structure/pdb_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using QvChem::QvPDBFields::IntField;
using QvChem::QvPDBFields::RealField;
using QvChem::QvPDBFields::FixedIntField;
using QvChem::QvPDBFields::FixedRealField;
using QvChem::QvPDBFields::SerialField;

// The C library's reading of the field's characters: strtol clamped to int, strtod as float.
int LibraryInt(const std::string& line, std::size_t column, std::size_t width) {
  if (column > line.size()) return 0;
  const long value = std::strtol(line.substr(column - 1, width).c_str(), nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

float LibraryReal(const std::string& line, std::size_t column, std::size_t width) {
  if (column > line.size()) return 0.0f;
  return static_cast<float>(std::strtod(line.substr(column - 1, width).c_str(), nullptr));
}

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// (column, width) of the number fields the reader takes from each record.
struct Fields {
  const char* record;
  std::vector<std::pair<std::size_t, std::size_t>> integers, reals;
};

const Fields kFields[] = {
    {"ATOM", {{7, 5}, {23, 4}, {79, 1}}, {{31, 8}, {39, 8}, {47, 8}, {55, 6}, {61, 7}}},
    {"HETATM", {{7, 5}, {23, 4}, {79, 1}}, {{31, 8}, {39, 8}, {47, 8}, {55, 6}, {61, 7}}},
    {"ANISOU", {{7, 5}, {23, 4}, {29, 7}, {36, 7}, {43, 7}, {50, 7}, {57, 7}, {64, 7}}, {}},
    {"CONECT", {{7, 5}, {12, 5}, {17, 5}, {22, 5}, {27, 5}, {32, 5}, {37, 5}}, {}},
    {"MODEL", {{11, 4}}, {}},
    {"HELIX", {{8, 3}, {22, 4}, {34, 4}, {39, 2}}, {}},
    {"SHEET", {{8, 3}, {23, 4}, {34, 4}, {39, 2}}, {}},
};

// The fields the reader reads with the fixed-width readers, each against the C library:
// empty when all agree, else the first column that does not.
std::string FixedWidthReads(const std::string& line, const Fields& kind) {
  const char* text = line.data();
  const std::size_t n = line.size();
  const std::string record = kind.record;
  const auto differ = [](std::size_t column) { return "column " + std::to_string(column); };
  if (record == "ATOM" || record == "HETATM") {
    for (std::size_t column : {31, 39, 47})
      if (Bits(FixedRealField<8, 3>(text, n, column)) != Bits(LibraryReal(line, column, 8)))
        return differ(column);
    if (Bits(FixedRealField<6, 2>(text, n, 55)) != Bits(LibraryReal(line, 55, 6))) return differ(55);
    if (Bits(FixedRealField<7, 2>(text, n, 61)) != Bits(LibraryReal(line, 61, 7))) return differ(61);
  }
  if (record == "ATOM" || record == "HETATM" || record == "ANISOU") {
    if (FixedIntField<5>(text, n, 7) != LibraryInt(line, 7, 5)) return differ(7);
    if (FixedIntField<4>(text, n, 23) != LibraryInt(line, 23, 4)) return differ(23);
  }
  if (record == "ANISOU")
    for (std::size_t column = 29; column <= 64; column += 7)
      if (FixedIntField<7>(text, n, column) != LibraryInt(line, column, 7)) return differ(column);
  return "";
}

// Every number field of every line of rdkit-data's PDB files, as the C library reads it.
TEST(PDBFieldsTest, EveryFieldOfTheRealFilesReadsAsTheCLibraryReadsIt) {
  namespace fs = std::filesystem;
  const fs::path dir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data";
  if (!fs::exists(dir)) GTEST_SKIP() << "no rdkit-data";
  unsigned files = 0, fields = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".pdb") continue;
    ++files;
    std::ifstream text(entry.path());
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 80) line.resize(80);
      for (const Fields& kind : kFields) {
        if (line.rfind(kind.record, 0) != 0) continue;
        for (const auto& [column, width] : kind.integers) {
          ASSERT_EQ(IntField(line.data(), line.size(), column, width),
                    LibraryInt(line, column, width))
              << entry.path() << " column " << column << ": " << line;
          ++fields;
        }
        for (const auto& [column, width] : kind.reals) {
          ASSERT_EQ(Bits(RealField(line.data(), line.size(), column, width)),
                    Bits(LibraryReal(line, column, width)))
              << entry.path() << " column " << column << ": " << line;
          ++fields;
        }
        // The readers of the writers' forms, where the reader uses them.
        ASSERT_EQ(FixedWidthReads(line, kind), "") << entry.path() << ": " << line;
      }
    }
  }
  EXPECT_EQ(files, 28u);
  EXPECT_GT(fields, 100000u);
}

// Forms the files do not hold, each against the C library on the same characters.
TEST(PDBFieldsTest, OddFormsReadAsTheCLibraryReadsThem) {
  const char* const texts[] = {
      "",          " ",         "-",          "+",          ".",          "-.",
      "  12.5",    "+12.5",     "-12.5",      "+-1",        "-+1",        "--1",
      ".5",        "5.",        "-0",         "-0.0",       "1e3",        "1E-3",
      "1e",        "1e+",       "2.5e+2x",    " \t7.25",    "0x1p3",      "-0X1A",
      "0x",        "inf",       "-Infinity",  "nan",        "NAN(12)",    "1e400",
      "-1e400",    "1e-400",    "1e-310",     "12 34",      "1,5",        "9999.999",
      "99999999999999999999",   "-2147483648", "2147483648", "-2147483649", "0012",
      "  -7x",     "1a",        "*****",      "A0000",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    const std::string line = std::string("X") + text;
    const std::size_t width = line.size();  // the field runs from column 2 to the end
    EXPECT_EQ(IntField(line.data(), line.size(), 2, width), LibraryInt(line, 2, width));
    const float ours = RealField(line.data(), line.size(), 2, width);
    const float library = LibraryReal(line, 2, width);
    if (library != library) {
      EXPECT_NE(ours, ours);  // NaN
    } else {
      EXPECT_EQ(Bits(ours), Bits(library));
    }
  }
  // The same texts in fields of the fixed-width readers, right-aligned and left-aligned.
  for (const char* text : texts) {
    for (const bool right : {true, false}) {
      const auto field = [&](std::size_t width) {
        std::string t = std::string(text).substr(0, width);
        const std::string pad(width - t.size(), ' ');
        return "X" + (right ? pad + t : t + pad);
      };
      SCOPED_TRACE(std::string("\"") + text + (right ? "\" right" : "\" left"));
      const auto real = [&](std::size_t width, float ours) {
        const float library = LibraryReal(field(width), 2, width);
        if (library != library) return ours != ours;
        return Bits(ours) == Bits(library);
      };
      EXPECT_TRUE(real(8, FixedRealField<8, 3>(field(8).data(), 9, 2)));
      EXPECT_TRUE(real(6, FixedRealField<6, 2>(field(6).data(), 7, 2)));
      EXPECT_TRUE(real(7, FixedRealField<7, 2>(field(7).data(), 8, 2)));
      EXPECT_EQ(FixedIntField<4>(field(4).data(), 5, 2), LibraryInt(field(4), 2, 4));
      EXPECT_EQ(FixedIntField<5>(field(5).data(), 6, 2), LibraryInt(field(5), 2, 5));
      EXPECT_EQ(FixedIntField<7>(field(7).data(), 8, 2), LibraryInt(field(7), 2, 7));
    }
  }
  // The writers' forms and their near misses, each in every column it can start at.
  const char* const fixed[] = {"1.500", "-1.500", "12.345", "-0.001", "9999.999", "-999.999",
                               ".123", "-.123", "1. 45", "1.-45", "- 1.500", "1 2.500", "--1.500",
                               "1.5 0", "+1.500", "1e1.000", "0.000", "-0.000", "12.34"};
  for (const char* text : fixed) {
    for (std::size_t at = 0; at + std::strlen(text) <= 8; ++at) {
      std::string line = "X" + std::string(8, ' ');
      line.replace(1 + at, std::strlen(text), text);
      SCOPED_TRACE("\"" + line + "\"");
      EXPECT_EQ(Bits(FixedRealField<8, 3>(line.data(), line.size(), 2)), Bits(LibraryReal(line, 2, 8)));
      EXPECT_EQ(Bits(FixedRealField<7, 2>(line.data(), 8, 2)), Bits(LibraryReal(line, 2, 7)));
    }
  }
  // A field past the end of the line reads as far as the line goes.
  EXPECT_EQ(IntField("ATOM     12", 11, 7, 5), 12);
  EXPECT_EQ(IntField("ATOM   1", 8, 7, 5), 1);
  EXPECT_EQ(IntField("ATOM", 4, 7, 5), 0);
  EXPECT_EQ(RealField("X  1.5", 6, 2, 8), 1.5f);
}

// Every text of the characters the writers' forms are made of, with a stray one, in every
// fixed-width field the reader uses: blanks and signs anywhere, missing and extra digits,
// points out of place, fields full to the edge. Each reads as the C library reads it.
TEST(PDBFieldsTest, EveryNearMissOfTheWritersFormsReadsAsTheCLibraryReadsIt) {
  const char alphabet[] = {' ', '-', '.', '0', '7', '+'};
  constexpr std::size_t kLetters = sizeof alphabet;
  // Each text of the field's width, after a column that is not part of it.
  const auto forEachText = [&](std::size_t width, auto&& check) {
    std::string line(1 + width, 'X');
    std::size_t count = 1;
    for (std::size_t i = 0; i < width; ++i) count *= kLetters;
    for (std::size_t n = 0; n < count; ++n) {
      for (std::size_t i = 0, rest = n; i < width; ++i, rest /= kLetters)
        line[1 + i] = alphabet[rest % kLetters];
      check(line);
    }
  };
  unsigned differences = 0;
  const auto real = [&]<std::size_t W, std::size_t K>() {
    forEachText(W, [&](const std::string& line) {
      const float ours = FixedRealField<W, K>(line.data(), line.size(), 2);
      if (Bits(ours) != Bits(LibraryReal(line, 2, W)) && ++differences < 10)
        ADD_FAILURE() << "\"" << line.substr(1) << "\" as %" << W << "." << K << "f";
    });
  };
  const auto integer = [&]<std::size_t W>() {
    forEachText(W, [&](const std::string& line) {
      const int ours = FixedIntField<W>(line.data(), line.size(), 2);
      if (ours != LibraryInt(line, 2, W) && ++differences < 10)
        ADD_FAILURE() << "\"" << line.substr(1) << "\" as %" << W << "d";
    });
  };
  real.operator()<8, 3>();
  real.operator()<7, 3>();
  real.operator()<6, 2>();
  real.operator()<7, 2>();
  integer.operator()<4>();
  integer.operator()<5>();
  integer.operator()<7>();
  EXPECT_EQ(differences, 0u);
}

TEST(PDBFieldsTest, SerialsReadHybrid36AndMarkStars) {
  struct Case {
    const char* columns;
    int value;
    bool unknown;
  };
  const Case cases[] = {
      {"    1", 1, false},         {"99999", 99999, false},     {"A0000", 100000, false},
      {"A0009", 100009, false},    {"A000A", 100010, false},    {"A0010", 100036, false},
      {"ZZZZZ", 43770015, false},  {"a0000", 43770016, false},  {"zzzzz", 87440031, false},
      {"*****", 0, true},          {"Ab000", 0, false},         {"A-000", 0, false},
      {"  -12", -12, false},       {"     ", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string line = std::string("ATOM  ") + c.columns + " CA ";
    const QvChem::QvPDBFields::Serial serial = SerialField(line.data(), line.size(), 7);
    EXPECT_EQ(serial.value, c.value);
    EXPECT_EQ(serial.unknown, c.unknown);
  }
  // Cut by the end of the line, a field is read as the digits it holds.
  EXPECT_EQ(SerialField("ATOM  A000", 10, 7).value, 0);
  EXPECT_EQ(SerialField("ATOM    12", 10, 7).value, 12);
}

}  // namespace
