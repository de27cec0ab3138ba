#include "chem/depict/style_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "chem/depict/style_model.h"
#include "chem/model/mol_handles.h"
#include "tests/support/molecules.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvChem;
namespace Property = QvStyleProperty;
using QvSystem::QvColor;

Qv3DMolStyle WithAtomStyle(unsigned value) {
  Qv3DMolStyle style;
  style.SetNumber(Property::AtomStyle, value);
  return style;
}

std::vector<unsigned> Ids(const QvMolBase& mol) {
  std::vector<unsigned> ids;
  for (QvAtomBase* atom : QvTest::Atoms(mol)) ids.push_back(QvGetStyleID(*atom));
  return ids;
}

// Reads the text onto a fresh molecule of the SMILES; the warnings land in messages.
struct Read {
  bool ok;
  std::string messages;
  std::unique_ptr<QvGraphMolecule> mol;
};

Read ReadText(const std::string& text, const char* smiles = "CCO") {
  Read read{false, "", QvTest::MolFromSmiles(smiles)};
  read.messages = QvTest::Warnings([&] { read.ok = QvStylesFromJSON(*read.mol, text, true); });
  return read;
}

std::string StyleList(const std::string& styles) { return R"({"stylelist":[)" + styles + "]}"; }

TEST(StyleJSON, NothingIsWrittenWithoutAStyleList) {
  auto mol = QvTest::MolFromSmiles("CC");
  EXPECT_EQ(QvStyleToJSON(*mol), "");
  QvSetStyleList(*mol, {});  // an empty "stylelist" would not read back
  EXPECT_EQ(QvStyleToJSON(*mol), "");
  QvSetStyleList(*mol, {WithAtomStyle(2), WithAtomStyle(3)});
  // Every atom on the base style: no atom map.
  EXPECT_EQ(QvStyleToJSON(*mol), R"({"stylelist":[{"atomstyle":"cpk"},{"atomstyle":"wireframe"}]})");
  QvSetStyleID(*QvTest::Atoms(*mol)[1], 1);
  EXPECT_EQ(QvStyleToJSON(*mol),
            R"({"atomstylemap":[{"styleid":1,"atoms":[1]}],"stylelist":[{"atomstyle":"cpk"},)"
            R"({"atomstyle":"wireframe"}]})");
}

TEST(StyleJSON, ColourerObjectsAsDocumented) {
  auto mol = QvTest::MolFromSmiles("C");
  Qv3DMolStyle style;
  QvStyleColorer generic = QvMakeStyleColorer(2);
  generic.SetPropertyTag("charge");
  generic.AddColor(int32_t{-3}, QvColor(1, 2, 3, 4));
  generic.AddColor(std::string("a\"b"), QvColor(16, 32, 48));
  style.SetColorer(Property::LabelColorer, generic);
  style.SetColorer(Property::AtomColorer, QvMakeStyleColorer(1));
  style.SetNumber(Property::AtomInteraction, 3);
  style.SetNumber(Property::SurfaceAlpha, 50);
  style.SetText(Property::LabelText, "t");
  QvSetStyleList(*mol, {style});
  EXPECT_EQ(QvStyleToJSON(*mol),
            R"({"stylelist":[{"atominteraction":"3","surfacealpha":"50","labeltext":"t",)"
            R"("atomcolorer":{"colorscheme":"solid","defaultcolor":"#ff0080ff"},)"
            R"("labelcolorer":{"colorscheme":"genericdata","propertytag":"charge","defaultcolor":"#ff0080ff",)"
            R"("colormap":[{"valuetype":"double","value":0.0,"color":"#ff0000ff"},)"
            R"({"valuetype":"double","value":0.5,"color":"#ffffffff"},)"
            R"({"valuetype":"double","value":1.0,"color":"#0000ffff"},)"
            R"({"valuetype":"integer","value":-3,"color":"#01020304"},)"
            R"({"valuetype":"string","value":"a\"b","color":"#102030ff"}]}}]})");
}

TEST(StyleJSON, NumericValuesByKeywordOrNumber) {
  const Read keyword = ReadText(StyleList(R"({"atomstyle":"wireframe"})"));
  const Read number = ReadText(StyleList(R"({"atomstyle":"3"})"));
  ASSERT_TRUE(keyword.ok && number.ok);
  EXPECT_TRUE(QvGetStyleList(*keyword.mol) == QvGetStyleList(*number.mol));
  EXPECT_EQ(QvGetStyleList(*number.mol)[0].GetNumber(Property::AtomStyle), 3u);

  const Read bits = ReadText(StyleList(R"({"atominteraction":"3","labeltype":"moltitle"})"));
  ASSERT_TRUE(bits.ok);
  EXPECT_EQ(QvGetStyleList(*bits.mol)[0].GetNumber(Property::AtomInteraction), 3u);
  EXPECT_EQ(QvStyleToJSON(*bits.mol), StyleList(R"({"atominteraction":"3","labeltype":"moltitle"})"));

  struct Case {
    const char* style;
    const char* message;
  };
  const Case bad[] = {
      {R"({"atomstyle":"Wireframe"})", "stylelist.atomstyle has an invalid value"},
      {R"({"surfacealpha":"4294967295"})", "stylelist.surfacealpha has an invalid value"},
      {R"({"hydrogenvis":"-1"})", "stylelist.hydrogenvis has an invalid value"},
      {R"({"atomstyle":3})", "JSON: expects type of: string, key: atomstyle"},
      {R"({"atomcolorer":"element"})", "JSON: must be an object type, key: atomcolorer"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.style);
    const Read read = ReadText(StyleList(c.style));
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.messages.find(c.message), std::string::npos) << read.messages;
    EXPECT_NE(read.messages.find("no styles were defined"), std::string::npos);
    EXPECT_FALSE(QvHasStyleList(*read.mol));
  }
}

TEST(StyleJSON, ColourerReading) {
  const Read rainbow = ReadText(StyleList(R"({"atomcolorer":{"colorscheme":"rainbow"}})"));
  ASSERT_TRUE(rainbow.ok);
  EXPECT_NE(rainbow.messages.find("atomcolorer.colorscheme has incorrect value rainbow, setting to "
                                  "atomcolorer.element"),
            std::string::npos);
  EXPECT_TRUE(QvGetStyleList(*rainbow.mol)[0].GetColorer(Property::AtomColorer) == QvMakeStyleColorer(6));

  struct Colour {
    const char* text;
    QvColor expected;
  };
  const Colour colours[] = {
      {"#ff0000", QvColor(255, 0, 0)},
      {"#ff000080", QvColor(255, 0, 0, 128)},
      {"ff00000", QvColor(255, 255, 255)},  // passes the length check, refused by SetText
  };
  for (const Colour& c : colours) {
    SCOPED_TRACE(c.text);
    const Read read = ReadText(StyleList(std::string(R"({"atomcolorer":{"colorscheme":"solid","defaultcolor":")") +
                                         c.text + "\"}}"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(QvGetStyleList(*read.mol)[0].GetColorer(Property::AtomColorer).GetDefaultColor(), c.expected);
  }

  const char* entry = R"({"valuetype":"integer","value":26,"color":"#010203"})";
  const Read iron = ReadText(StyleList(std::string(R"({"atomcolorer":{"colorscheme":"element","colormap":[)") +
                                       entry + "]}}"));
  ASSERT_TRUE(iron.ok);
  const QvStyleColorer& element = QvGetStyleList(*iron.mol)[0].GetColorer(Property::AtomColorer);
  EXPECT_EQ(element.GetIntegerTable().at(26), QvColor(1, 2, 3));
  EXPECT_EQ(element.GetIntegerTable().size(), 51u);  // added to the default table
  const Read ignored = ReadText(StyleList(std::string(R"({"atomcolorer":{"colorscheme":"bfactor","colormap":[)") +
                                          entry + "]}}"));
  ASSERT_TRUE(ignored.ok);
  EXPECT_TRUE(QvGetStyleList(*ignored.mol)[0].GetColorer(Property::AtomColorer) == QvMakeStyleColorer(4));

  struct Bad {
    const char* colorer;
    const char* message;
  };
  const Bad bad[] = {
      {R"({"colorscheme":"solid","defaultcolor":"#ff00"})", "atomcolorer.defaultcolor invalid html hexadecimal color"},
      {R"({"colorscheme":"solid","defaultcolor":"#ff00zz"})", "atomcolorer.defaultcolor invalid html hexadecimal color"},
      {R"({"colorscheme":"solid","colormap":[]})", "atomcolorer.colormap must have at least one entry"},
      {R"({"colorscheme":"genericdata"})", "JSON: missing required attribute, key: propertytag"},
      {R"({"defaultcolor":"#ffffff"})", "JSON: missing required attribute, key: colorscheme"},
      {R"({"colorscheme":"bfactor","colormap":[{"valuetype":"double","color":"#ffffff"}]})",
       "JSON: missing required attribute, key: value"},
      {R"({"colorscheme":"bfactor","colormap":[{"valuetype":"double","value":"1","color":"#ffffff"}]})",
       "JSON: expects type of: Double, key: value"},
      {R"({"colorscheme":"element","colormap":[{"valuetype":"integer","value":1.5,"color":"#ffffff"}]})",
       "JSON: expects type of: unsigned, key: value"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.colorer);
    // The failed style keeps its place: the second style stays style 1.
    const Read read = ReadText(StyleList(std::string(R"({"atomcolorer":)") + c.colorer + R"(},{"atomstyle":"cpk"})"));
    EXPECT_TRUE(read.ok);
    EXPECT_NE(read.messages.find(c.message), std::string::npos) << read.messages;
    ASSERT_EQ(QvGetStyleList(*read.mol).size(), 2u);
    EXPECT_FALSE(QvGetStyleList(*read.mol)[0].HasAnyProperty());
    EXPECT_EQ(QvGetStyleList(*read.mol)[1].GetNumber(Property::AtomStyle), 2u);
  }
}

TEST(StyleJSON, AFailedStyleKeepsItsIndexForTheAtomMap) {
  const Read read = ReadText(
      R"({"atomstylemap":[{"styleid":2,"atoms":[0,2]},{"styleid":1,"atoms":[2]}],)"
      R"("stylelist":[{"atomstyle":"stick"},{"atomstyle":"bad"},{"atomstyle":"cpk"}]})");
  ASSERT_TRUE(read.ok);
  const QvStyleList& list = QvGetStyleList(*read.mol);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[1].HasAnyProperty());
  EXPECT_EQ(list[2].GetNumber(Property::AtomStyle), 2u);
  EXPECT_EQ(Ids(*read.mol), (std::vector<unsigned>{2, 0, 1}));  // a later entry wins
}

TEST(StyleJSON, AtomListsReadAlikeWhateverTheirSpelling) {
  // Lists of plain numbers, lists the parser builds element by element (spaces, "-0", a
  // position beyond the atoms), and a list longer than a byte of styles counts.
  struct Case {
    std::string atomMap;
    std::size_t styleCount;
    std::vector<unsigned> ids;
  };
  const Case cases[] = {
      {R"([{"styleid":1,"atoms":[0,2]},{"styleid":2,"atoms":[1]}])", 3, {1, 2, 1}},
      {R"([{"styleid":1,"atoms":[ 0 , 2 ]},{"styleid":2,"atoms":[1,-0,7]}])", 3, {2, 2, 1}},
      {R"([{"styleid":299,"atoms":[2,1]},{"styleid":255,"atoms":[0]}])", 300, {255, 299, 299}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atomMap);
    std::string styles;
    for (std::size_t k = 0; k < c.styleCount; ++k)
      styles += std::string(k ? "," : "") + R"({"atomstyle":")" + std::to_string(k % 3 + 1) + "\"}";
    const Read read =
        ReadText(R"({"atomstylemap":)" + c.atomMap + R"(,"stylelist":[)" + styles + "]}");
    ASSERT_TRUE(read.ok) << read.messages;
    EXPECT_EQ(Ids(*read.mol), c.ids);
  }
}

TEST(StyleJSON, DocumentLevelFailures) {
  struct Case {
    std::string text;
    const char* message;
    bool parses = true;
  };
  const Case cases[] = {
      {"{}", "JSON: missing required attribute, key: stylelist"},
      {"[1]", "JSON: Top level document must be an object"},
      {R"({"stylelist":{}})", "JSON: must be an array type, key: stylelist"},
      {R"({"stylelist":[]})", "no styles were defined"},
      {R"({"stylelist":[{"atomstyle":"x"},{"labeltext":1}]})", "no styles were defined"},
      {R"({"stylelist":[{},{},{}],"atomstylemap":[{"styleid":5,"atoms":[0]}]})",
       "JSON: atomstylemap styleid 5 is beyond the 3 styles read"},
      {R"({"stylelist":[{},{}],"atomstylemap":[{"styleid":1,"atoms":[0,-1]}]})",
       "JSON: atomstylemap.atoms must hold unsigned integers"},
      {R"({"stylelist":[{},{}],"atomstylemap":[{"atoms":[0]}]})", "JSON: missing required attribute, key: styleid"},
      {R"({"stylelist":[{},{}],"atomstylemap":{}})", "JSON: must be an array type, key: atomstylemap"},
      {R"({"stylelist":[{}],)", "JSON parse error offset 18: Missing a name for object member.", false},
      {std::string(100000, '[') + std::string(100000, ']'), "JSON: document nested more than 512 levels deep", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    Read read{false, "", QvTest::MolFromSmiles("CCO")};
    QvSetStyleList(*read.mol, {WithAtomStyle(1), WithAtomStyle(2)});
    QvSetStyleID(*QvTest::Atoms(*read.mol)[1], 1);
    read.messages = QvTest::Warnings([&] { read.ok = QvStylesFromJSON(*read.mol, c.text, false); });
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.messages.find(c.message), std::string::npos) << read.messages;
    // A text that does not parse changes nothing; a failed read removes the style data.
    EXPECT_EQ(QvHasStyleList(*read.mol), !c.parses);
    EXPECT_EQ(Ids(*read.mol)[1], c.parses ? 0u : 1u);
  }
}

TEST(StyleJSON, EverythingWrittenReadsBack) {
  auto mol = QvTest::MolFromSmiles("CCOCN");
  Qv3DMolStyle base = WithAtomStyle(1);
  QvStyleColorer charge = QvMakeStyleColorer(9);
  charge.AddColor(-std::numeric_limits<double>::infinity(), QvColor(1, 1, 1));
  charge.AddColor(std::numeric_limits<double>::denorm_min(), QvColor(2, 2, 2));
  charge.AddColor(0.1 + 0.2, QvColor(3, 3, 3));
  base.SetColorer(Property::SurfaceColorer, charge);
  Qv3DMolStyle negative;
  QvStyleColorer element = QvMakeStyleColorer(6);
  element.AddColor(int32_t{-7}, QvColor(4, 4, 4));
  element.AddColor(std::numeric_limits<int32_t>::min(), QvColor(5, 5, 5));
  negative.SetColorer(Property::AtomColorer, element);
  negative.SetText(Property::LabelDataTag, std::string("nul\0byte \xc3\xa9", 11));
  Qv3DMolStyle chain;
  chain.SetColorer(Property::ProteinColorer, QvMakeStyleColorer(5));
  QvSetStyleList(*mol, {base, negative, chain});
  const std::vector<QvAtomBase*> atoms = QvTest::Atoms(*mol);
  QvSetStyleID(*atoms[4], 1);
  QvSetStyleID(*atoms[0], 2);
  QvSetStyleID(*atoms[2], 1);
  QvSetStyleID(*atoms[3], 7);  // points at no style: written as the base style

  const std::string text = QvStyleToJSON(*mol);
  EXPECT_NE(text.find(R"("atomstylemap":[{"styleid":1,"atoms":[2,4]},{"styleid":2,"atoms":[0]}])"),
            std::string::npos);
  EXPECT_NE(text.find(R"("value":-Infinity)"), std::string::npos);
  const Read read = ReadText(text, "CCOCN");
  ASSERT_TRUE(read.ok) << read.messages;
  EXPECT_TRUE(QvGetStyleList(*read.mol) == QvGetStyleList(*mol));
  EXPECT_EQ(Ids(*read.mol), (std::vector<unsigned>{2, 0, 1, 0, 1}));
  EXPECT_EQ(QvStyleToJSON(*read.mol), text);
}

TEST(StyleJSON, ConformerStylesRoundTrip) {
  QvMol mc(*QvTest::MolFromSmiles("CO"));
  mc->NewConf(mc->GetActive());
  mc->NewConf(mc->GetActive());
  QvSetStyleList(mc.Get(), {Qv3DMolStyle(), WithAtomStyle(2), WithAtomStyle(6)});
  std::vector<QvConfBase*> confs;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> iter(mc->GetConfs());
  for (; iter->IsValid(); iter->Next()) confs.push_back(iter->Target());
  ASSERT_EQ(confs.size(), 3u);
  QvSetStyleID(*confs[2], 2);
  QvSetStyleID(*confs[0], 1);
  const std::string text = QvStyleToJSON(mc.Get());
  EXPECT_NE(text.find(R"("confstylemap":[{"styleid":1,"conformers":[0]},{"styleid":2,"conformers":[2]}])"),
            std::string::npos);

  QvMol again(*QvTest::MolFromSmiles("CO"));
  again->NewConf(again->GetActive());
  again->NewConf(again->GetActive());
  ASSERT_TRUE(QvStylesFromJSON(again.Get(), text, true));
  EXPECT_EQ(QvStyleToJSON(again.Get()), text);

  // A conformer beyond the molecule's fails the read.
  QvMol one(*QvTest::MolFromSmiles("CO"));
  std::string messages = QvTest::Warnings([&] { EXPECT_FALSE(QvStylesFromJSON(one.Get(), text, true)); });
  EXPECT_NE(messages.find("JSON: confstylemap.conformers names 2 of 1"), std::string::npos) << messages;
}

}  // namespace

namespace {

// Reading onto a styled molecule: with clearing, atoms the map leaves out lose their old index
// (the index entry itself goes, as QvRemoveStyles does); without, they keep it.
TEST(StyleJSON, ClearingReadRemovesIndicesTheMapLeavesOut) {
  const std::string text =
      R"({"atomstylemap":[{"styleid":1,"atoms":[2]}],"stylelist":[{"atomstyle":"cpk"},{"atomstyle":"wireframe"}]})";
  struct Case {
    bool clearFirst;
    std::vector<unsigned> ids;
    std::vector<bool> hasIndex;
  };
  const Case cases[] = {
      {true, {0, 0, 1, 0}, {false, false, true, false}},
      {false, {0, 1, 1, 3}, {true, true, true, true}},
  };
  const unsigned idTag = QvGetStyleAtomIDTag();
  for (const Case& c : cases) {
    auto mol = QvTest::MolFromSmiles("CCOC");
    QvSetStyleList(*mol, {WithAtomStyle(1), WithAtomStyle(2), WithAtomStyle(3), WithAtomStyle(4)});
    const std::vector<QvAtomBase*> atoms = QvTest::Atoms(*mol);
    for (unsigned k = 0; k < atoms.size(); ++k) QvSetStyleID(*atoms[k], k);
    ASSERT_TRUE(QvStylesFromJSON(*mol, text, c.clearFirst));
    EXPECT_EQ(Ids(*mol), c.ids) << c.clearFirst;
    std::vector<bool> hasIndex;
    for (QvAtomBase* atom : atoms) hasIndex.push_back(atom->HasData(idTag));
    EXPECT_EQ(hasIndex, c.hasIndex) << c.clearFirst;
  }
}

}  // namespace

namespace {

// The atom map lists each style's atoms in the order the molecule walks them, whichever way
// the writer groups them: by an index table (few styles, atoms in index order) or by walking
// the atoms (reordered atoms, more styles than a byte holds).
TEST(StyleJSON, AtomMapKeepsTheAtomsWalkOrder) {
  struct Case {
    bool reversed;
    unsigned styleCount;
    const char* map;
  };
  const Case cases[] = {
      {false, 3, R"({"atomstylemap":[{"styleid":1,"atoms":[0,1,3]},{"styleid":2,"atoms":[2]}],)"},
      {true, 3, R"({"atomstylemap":[{"styleid":1,"atoms":[3,1,0]},{"styleid":2,"atoms":[2]}],)"},
      {false, 300, R"({"atomstylemap":[{"styleid":1,"atoms":[0,1,3]},{"styleid":2,"atoms":[2]}],)"},
      {true, 300, R"({"atomstylemap":[{"styleid":1,"atoms":[3,1,0]},{"styleid":2,"atoms":[2]}],)"},
  };
  for (const Case& c : cases) {
    auto mol = QvTest::MolFromSmiles("CCOC");
    QvStyleList list;
    for (unsigned k = 0; k < c.styleCount; ++k) list.push_back(WithAtomStyle(1 + k % 4));
    QvSetStyleList(*mol, list);
    std::vector<QvAtomBase*> atoms = QvTest::Atoms(*mol);
    const unsigned ids[] = {1, 1, 2, 1};
    for (unsigned k = 0; k < atoms.size(); ++k) QvSetStyleID(*atoms[k], ids[k]);
    if (c.reversed) {
      std::reverse(atoms.begin(), atoms.end());
      ASSERT_TRUE(mol->OrderAtoms(atoms));
      ASSERT_EQ(QvTest::Atoms(*mol).front()->GetIdx(), 3u);
    }
    const std::string text = QvStyleToJSON(*mol);
    EXPECT_EQ(text.substr(0, std::string(c.map).size()), c.map) << c.reversed << " " << c.styleCount;
  }
}

TEST(StyleJSON, AtomMapListsEachStylesAtomsAtTheirPositions) {
  // Few styles in use and many, atoms named by index and by their stored positions.
  for (const unsigned used : {5u, 20u}) {
    for (const bool renumbered : {false, true}) {
      SCOPED_TRACE(std::to_string(used) + (renumbered ? " renumbered" : ""));
      auto mol = QvTest::MolFromSmiles("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC");
      QvStyleList list;
      for (unsigned k = 0; k <= used; ++k) list.push_back(WithAtomStyle(1 + k % 4));
      QvSetStyleList(*mol, list);
      const std::vector<QvAtomBase*> atoms = QvTest::Atoms(*mol);
      std::vector<uint32_t> positions;
      for (unsigned k = 0; k < atoms.size(); ++k) {
        QvSetStyleID(*atoms[k], (k * 11) % (used + 1));  // some atoms keep the base style
        positions.push_back(static_cast<uint32_t>(atoms.size() - 1 - k));
      }
      positions.pop_back();  // the last atom keeps its index
      std::string expected;
      for (unsigned id = 1; id <= used; ++id) {
        std::string members;
        for (unsigned k = 0; k < atoms.size(); ++k) {
          if ((k * 11) % (used + 1) != id) continue;
          const unsigned at = renumbered && k < positions.size() ? positions[k] : k;
          members += (members.empty() ? "" : ",") + std::to_string(at);
        }
        if (members.empty()) continue;
        expected += std::string(expected.empty() ? "" : ",") + R"({"styleid":)" +
                    std::to_string(id) + R"(,"atoms":[)" + members + "]}";
      }
      expected = R"({"atomstylemap":[)" + expected + "],";
      const std::string text = QvStyleToJSON(*mol, renumbered ? &positions : nullptr);
      EXPECT_EQ(text.substr(0, expected.size()), expected);
    }
  }
}

}  // namespace
