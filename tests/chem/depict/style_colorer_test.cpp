#include "chem/depict/style_colorer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "chem/depict/style_keywords.h"

namespace {

using QvChem::QvMakeStyleColorer;
using QvChem::QvStyleColorer;
using QvSystem::QvColor;

TEST(StyleColorer, SchemesHaveTheirTablesKindsAndDefaultColours) {
  struct Case {
    const char* keyword;
    unsigned doubles, integers, texts, kinds;
    QvColor defaultColour;
  };
  const QvColor pink(255, 0, 128);
  const Case cases[] = {
      {"solid", 0, 0, 0, 0, pink},
      {"genericdata", 3, 0, 0, 7, pink},
      {"amino", 0, 20, 0, 1, pink},
      {"bfactor", 6, 0, 0, 2, pink},
      {"chain", 0, 0, 15, 4, pink},
      {"element", 0, 51, 0, 1, pink},
      {"residue", 0, 25, 0, 1, QvColor(255, 0, 255)},
      {"shapely", 0, 20, 0, 1, pink},
      {"altlocation", 0, 0, 6, 4, pink},
      {"secondarystructure", 0, 3, 0, 1, pink},
      {"proteinsequence", 4, 0, 0, 2, pink},
      {"electrostatic", 3, 0, 0, 2, pink},
      {"hbondpotential", 0, 0, 0, 1, pink},
      {"atomcolor", 0, 0, 0, 0, pink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    const unsigned scheme = QvChem::QvGetStyleKeywords().SchemeNumber(c.keyword);
    const QvStyleColorer colorer = QvMakeStyleColorer(scheme);
    EXPECT_EQ(colorer.GetScheme(), scheme);
    EXPECT_EQ(colorer.GetDoubleTable().size(), c.doubles);
    EXPECT_EQ(colorer.GetIntegerTable().size(), c.integers);
    EXPECT_EQ(colorer.GetTextTable().size(), c.texts);
    EXPECT_EQ(colorer.GetValueKinds(), c.kinds);
    EXPECT_EQ(colorer.GetDefaultColor(), c.defaultColour);
  }
  // A scheme without a row accepts doubles and has no table.
  const QvStyleColorer unknown = QvMakeStyleColorer(50);
  EXPECT_EQ(unknown.GetValueKinds(), 2u);
  EXPECT_TRUE(unknown.GetDoubleTable().empty());
}

TEST(StyleColorer, DefaultTablesHoldTheDocumentedColours) {
  const QvStyleColorer element = QvMakeStyleColorer(6);
  EXPECT_EQ(element.GetIntegerTable().at(19), QvColor(0, 255, 255));  // potassium
  EXPECT_EQ(element.GetIntegerTable().at(26), QvColor(170, 0, 255));  // iron
  EXPECT_EQ(element.GetIntegerTable().at(8), QvColor(255, 0, 0));
  EXPECT_EQ(element.GetIntegerTable().count(44), 0u);
  const QvStyleColorer residue = QvMakeStyleColorer(11);
  EXPECT_EQ(residue.GetIntegerTable().at(20), QvColor(255, 140, 255));  // from shapely
  EXPECT_EQ(residue.GetIntegerTable().at(36), QvColor(255, 140, 75));
  EXPECT_EQ(QvMakeStyleColorer(5).GetTextTable().at(" "), QvColor(0, 255, 255));
  EXPECT_EQ(QvMakeStyleColorer(15).GetDoubleTable().at(2.5), QvColor(100, 50, 0));
  const QvStyleColorer plain;
  EXPECT_EQ(plain.GetScheme(), 0xFFFFFFFFu);
  EXPECT_EQ(plain.GetDefaultColor(), QvColor(0, 0, 0, 255));
  EXPECT_EQ(plain.GetValueKinds(), 7u);
}

TEST(StyleColorer, AddColorTakesOnlyAcceptedKindsAndOrderedKeys) {
  QvStyleColorer bfactor = QvMakeStyleColorer(4);
  EXPECT_FALSE(bfactor.AddColor(int32_t{5}, QvColor(1, 2, 3)));
  EXPECT_FALSE(bfactor.AddColor(std::string("A"), QvColor(1, 2, 3)));
  EXPECT_TRUE(bfactor.GetIntegerTable().empty());
  EXPECT_TRUE(bfactor.AddColor(15.0, QvColor(1, 2, 3)));  // overwrites
  EXPECT_EQ(bfactor.GetDoubleTable().size(), 6u);
  EXPECT_EQ(bfactor.GetDoubleTable().at(15.0), QvColor(1, 2, 3));
  // NaN equals every key in an ordered table and would overwrite an arbitrary entry.
  EXPECT_FALSE(bfactor.AddColor(std::nan(""), QvColor(9, 9, 9)));
  EXPECT_EQ(bfactor.GetDoubleTable().size(), 6u);
  EXPECT_TRUE(bfactor.AddColor(std::numeric_limits<double>::infinity(), QvColor(9, 9, 9)));
  QvStyleColorer solid = QvMakeStyleColorer(1);
  EXPECT_FALSE(solid.AddColor(1.0, QvColor()));
  EXPECT_FALSE(solid.AddColor(int32_t{1}, QvColor()));
  EXPECT_FALSE(solid.AddColor(std::string("x"), QvColor()));
}

TEST(StyleColorer, OrderingAndEquality) {
  const QvStyleColorer element = QvMakeStyleColorer(6);
  QvStyleColorer recoloured = element;
  EXPECT_TRUE(recoloured == element);
  recoloured.AddColor(int32_t{6}, QvColor(1, 1, 1));
  EXPECT_FALSE(recoloured == element);
  EXPECT_TRUE(recoloured < element || element < recoloured);

  // Fewer entries sort first whatever the keys.
  QvStyleColorer few, many;
  few.AddColor(int32_t{1000}, QvColor());
  many.AddColor(int32_t{1}, QvColor());
  many.AddColor(int32_t{2}, QvColor());
  EXPECT_TRUE(few < many);
  EXPECT_FALSE(many < few);
  // The scheme decides before anything else.
  EXPECT_TRUE(QvMakeStyleColorer(4) < QvMakeStyleColorer(5));
  QvStyleColorer tagged = QvMakeStyleColorer(2);
  tagged.SetPropertyTag("charge");
  EXPECT_FALSE(tagged == QvMakeStyleColorer(2));
}

TEST(StyleColorer, PlainMatchNeedsAnEmptyTableHere) {
  const QvStyleColorer plain;
  EXPECT_TRUE(plain.IsPlainMatch(QvStyleColorer()));
  for (const QvChem::QvStyleSchemeInfo& scheme : QvChem::QvGetStyleSchemes()) {
    SCOPED_TRACE(scheme.keyword);
    EXPECT_FALSE(plain.IsPlainMatch(QvMakeStyleColorer(scheme.number)));
  }
  // Only this side's tables count.
  const QvStyleColorer solid = QvMakeStyleColorer(1);
  QvStyleColorer element = QvMakeStyleColorer(6);
  EXPECT_TRUE(solid.IsPlainMatch(QvMakeStyleColorer(1)));
  EXPECT_FALSE(element.IsPlainMatch(QvMakeStyleColorer(6)));
  QvStyleColorer bare;
  bare.AddColor(1.0, QvColor());
  EXPECT_TRUE(plain.IsPlainMatch(bare));
  EXPECT_FALSE(bare.IsPlainMatch(plain));
}

TEST(StyleKeywords, KeywordsBothWays) {
  const QvChem::QvStyleKeywords& keywords = QvChem::QvGetStyleKeywords();
  EXPECT_EQ(keywords.SchemeNumber("atomcolor"), 200u);  // named under 108 and 200
  EXPECT_EQ(*keywords.SchemeName(108), "atomcolor");
  EXPECT_EQ(keywords.SchemeNumber("Element"), QvChem::kQvStyleNoKeyword);
  EXPECT_EQ(keywords.PropertyNumber("labelcolorer"), 68u);
  EXPECT_EQ(*keywords.PropertyName(33), "labeldatatag");
  EXPECT_EQ(keywords.PropertyName(11), nullptr);
  EXPECT_EQ(keywords.ValueNumber(7, "moltitle"), 28u);
  EXPECT_EQ(keywords.ValueNumber(1, "bumps"), 8u);
  EXPECT_EQ(keywords.ValueName(1, 3), nullptr);
  EXPECT_EQ(keywords.ValueName(6, 0), nullptr);  // surfacealpha has no value keywords
  EXPECT_EQ(*keywords.ValueName(9, 0), "hidden");
}

}  // namespace
