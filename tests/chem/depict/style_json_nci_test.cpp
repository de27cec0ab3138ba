// Style documents written for NCI molecules with random styles (every property, scheme and
// entry kind, atom maps over all atoms), checked by independent readers: Python's json module
// parses them all, jq those free of non-finite numbers, and style_json_reference.py, a reader
// written from the documented layout, finds the same values, colours and atom ids as ours.
// Reading and writing again gives the same bytes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chem/depict/style_json.h"
#include "chem/depict/style_keywords.h"
#include "chem/depict/style_model.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "tests/support/molecules.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

using namespace QvChem;
namespace Property = QvStyleProperty;
using QvSystem::QvColor;

constexpr unsigned kMolecules = 2000;
constexpr unsigned kProperties[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 32, 33, 64, 65, 66, 67, 68};

// Random styles; infinite keys are rare, and noted, so that jq gets most documents.
class StyleMaker {
 public:
  explicit StyleMaker(unsigned seed) : random_(seed) {}

  bool nonFinite = false;

  QvStyleList List(unsigned count) {
    QvStyleList list(count);
    for (Qv3DMolStyle& style : list)
      for (unsigned property : kProperties)
        if (Chance(0.4)) Set(style, property);
    // One bare style is no style list at all.
    if (!list.front().HasAnyProperty()) Set(list.front(), Property::AtomStyle);
    return list;
  }

  unsigned Below(unsigned limit) { return std::uniform_int_distribution<unsigned>(0, limit - 1)(random_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

 private:
  void Set(Qv3DMolStyle& style, unsigned property) {
    if (Property::IsNumber(property)) {
      static constexpr unsigned kLargest[] = {6, 15, 2, 3, 3, 3, 100, 28, 1, 3, 9};
      const unsigned value = Chance(0.7) ? Below(kLargest[property] + 1)
                                         : std::uniform_int_distribution<unsigned>(0, 0xFFFFFFFE)(random_);
      style.SetNumber(property, value);
    } else if (Property::IsText(property)) {
      style.SetText(property, Text());
    } else {
      style.SetColorer(property, Colorer());
    }
  }

  std::string Text() {
    static const char* kPieces[] = {"a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\xc3\xa9",
                                    "\xe6\xbc\xa2", "\xf0\x9f\x98\x80", "<b>", "{}", "[1]", "\x7f"};
    std::string text;
    const unsigned length = Below(8);
    for (unsigned k = 0; k < length; ++k) text += kPieces[Below(std::size(kPieces))];
    if (Chance(0.05)) text.push_back('\0');
    return text;
  }

  QvColor Colour() { return QvColor(Below(256), Below(256), Below(256), Below(256)); }

  double Real() {
    switch (Below(8)) {
      case 0: return -0.0;
      case 1: return std::numeric_limits<double>::denorm_min();
      case 2: return 0.1 + 0.2;
      case 3: return -1.7976931348623157e308;
      case 4:
        if (Chance(0.3)) {
          nonFinite = true;
          return Chance(0.5) ? std::numeric_limits<double>::infinity()
                             : -std::numeric_limits<double>::infinity();
        }
        return 1e-300;
      default: return std::normal_distribution<double>(0, 50)(random_);
    }
  }

  QvStyleColorer Colorer() {
    std::vector<unsigned> schemes;
    for (const QvStyleSchemeInfo& scheme : QvGetStyleSchemes())
      if (scheme.number != 108) schemes.push_back(scheme.number);  // its keyword reads as 200
    QvStyleColorer colorer = QvMakeStyleColorer(schemes[Below(schemes.size())]);
    if (colorer.GetScheme() == QvStyleScheme::GenericData) colorer.SetPropertyTag(Text());
    if (Chance(0.5)) colorer.SetDefaultColor(Colour());
    const unsigned extra = Below(5);
    for (unsigned k = 0; k < extra; ++k) {
      switch (Below(3)) {
        case 0: colorer.AddColor(Real(), Colour()); break;
        case 1: colorer.AddColor(static_cast<int32_t>(random_()), Colour()); break;
        default: colorer.AddColor(Text(), Colour()); break;
      }
    }
    return colorer;
  }

  std::mt19937 random_;
};

std::string Hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string ColourHex(const QvColor& colour) { return colour.GetText(true).substr(1); }

// The summary style_json_reference.py writes, from what our reader stored.
std::string Summary(const QvMolBase& mol) {
  std::ostringstream out;
  out << "atoms:";
  bool first = true;
  for (QvAtomBase* atom : QvTest::Atoms(mol)) {
    if (!atom->HasData(QvGetStyleAtomIDTag())) continue;
    out << (first ? "" : ";") << atom->GetIdx() << "=" << QvGetStyleID(*atom);
    first = false;
  }
  const QvStyleList& list = QvGetStyleList(mol);
  for (std::size_t k = 0; k < list.size(); ++k) {
    out << "|s" << k << ":";
    bool firstField = true;
    for (unsigned property : kProperties) {
      if (!list[k].IsSet(property)) continue;
      out << (firstField ? "" : ",") << property << "=";
      firstField = false;
      if (Property::IsNumber(property)) {
        out << list[k].GetNumber(property);
      } else if (Property::IsText(property)) {
        out << "t" << Hex(list[k].GetText(property));
      } else {
        const QvStyleColorer& colorer = list[k].GetColorer(property);
        out << "c" << colorer.GetScheme() << "/" << Hex(colorer.GetPropertyTag()) << "/"
            << ColourHex(colorer.GetDefaultColor()) << "/";
        bool firstEntry = true;
        const auto separator = [&] {
          if (!firstEntry) out << "+";
          firstEntry = false;
        };
        for (const auto& [key, colour] : colorer.GetDoubleTable()) {
          uint64_t bits;
          std::memcpy(&bits, &key, sizeof bits);
          char text[17];
          std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
          separator();
          out << "d" << text << ":" << ColourHex(colour);
        }
        for (const auto& [key, colour] : colorer.GetIntegerTable()) {
          separator();
          out << "i" << key << ":" << ColourHex(colour);
        }
        for (const auto& [key, colour] : colorer.GetTextTable()) {
          separator();
          out << "s" << Hex(key) << ":" << ColourHex(colour);
        }
      }
    }
  }
  return out.str();
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StyleJSONNci, IndependentReadersAgree) {
  if (!std::filesystem::exists(QvTest::kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kNciFile);
  if (!QvTest::HaveCommand("jq")) GTEST_SKIP() << "jq is not installed";
  const QvTest::TempFile allPath("styles_all.jsonl"), finitePath("styles_finite.jsonl"),
      peerPath("styles_peer.txt");
  std::ofstream all(allPath.Path()), finite(finitePath.Path());

  StyleMaker maker(65);
  std::vector<std::string> ours;
  unsigned molecules = 0, finiteCount = 0, readBack = 0, sameBytes = 0, sameLists = 0;
  std::ifstream nci(QvTest::kNciFile);
  for (std::string line; molecules < kMolecules && std::getline(nci, line);) {
    const std::string smiles = line.substr(0, line.find(' '));
    QvGraphMolecule mol;
    if (!QvParseSmiles(mol, smiles)) continue;
    ++molecules;
    maker.nonFinite = false;
    QvSetStyleList(mol, maker.List(1 + maker.Below(5)));
    const unsigned styles = static_cast<unsigned>(QvGetStyleList(mol).size());
    for (QvAtomBase* atom : QvTest::Atoms(mol))
      if (maker.Chance(0.7)) QvSetStyleID(*atom, maker.Below(styles));
    const std::string text = QvStyleToJSON(mol);
    all << text << "\n";
    if (!maker.nonFinite) {
      finite << text << "\n";
      ++finiteCount;
    }

    QvGraphMolecule again;
    QvParseSmiles(again, smiles);
    if (QvStylesFromJSON(again, text, true)) ++readBack;
    if (QvStyleToJSON(again) == text) ++sameBytes;
    if (QvGetStyleList(again) == QvGetStyleList(mol)) ++sameLists;
    ours.push_back(Summary(again));
  }
  all.close();
  finite.close();
  ASSERT_EQ(molecules, kMolecules);

  const std::string script = (QvTest::TestSourceFolder(__FILE__) / "style_json_reference.py").string();
  ASSERT_EQ(QvTest::RunShell(std::string(QvTest::kPython) + " " + QvTest::Quoted(script) + " " +
                             QvTest::Quoted(allPath.Path()) + " " +
                             QvTest::Quoted(peerPath.Path()) + " > /dev/null"),
            0);
  const std::vector<std::string> peer = Lines(peerPath.Path());
  const QvTest::TempFile jqCount("styles_jq_count.txt");
  const int jq = QvTest::RunShell("jq -e -s length " + QvTest::Quoted(finitePath.Path()) + " > " +
                                  QvTest::Quoted(jqCount.Path()));
  const std::vector<std::string> jqLines = Lines(jqCount.Path());
  unsigned agree = 0;
  for (std::size_t k = 0; k < ours.size() && k < peer.size(); ++k) {
    if (ours[k] == peer[k]) {
      ++agree;
    } else if (agree + 3 > k) {
      ADD_FAILURE() << "document " << k << "\nours: " << ours[k].substr(0, 600) << "\npeer: " << peer[k].substr(0, 600);
    }
  }
  std::printf("style documents: %u written, %zu parsed by Python json, %u finite ones parsed by jq "
              "(%s), %u read back, %u rewritten byte-identical, %u equal lists, %u agree with the "
              "reference reader\n",
              molecules, peer.size(), finiteCount, jqLines.empty() ? "no count" : jqLines[0].c_str(),
              readBack, sameBytes, sameLists, agree);
  EXPECT_EQ(peer.size(), molecules);
  EXPECT_EQ(jq, 0);
  ASSERT_FALSE(jqLines.empty());
  EXPECT_EQ(jqLines[0], std::to_string(finiteCount));
  EXPECT_LT(finiteCount, molecules);  // some documents do carry infinities
  EXPECT_EQ(readBack, molecules);
  EXPECT_EQ(sameBytes, molecules);
  EXPECT_EQ(sameLists, molecules);
  EXPECT_EQ(agree, molecules);
}

}  // namespace
