/*
 * Holds fixed tables that pair style numbers with keywords and answers lookups in both directions.
 * The constructor loads the scheme list supplied by the colourer code and the property and value
 * tables below into number-to-keyword maps, then derives the reverse maps from them. Name lookups
 * return null on a miss, number lookups return kQvStyleNoKeyword. Values are looked up per
 * property, because the same word can carry different numbers.
 */
#include "chem/depict/style_keywords.h"

#include <span>

#include "chem/depict/style_colorer.h"

namespace QvChem {

namespace {

struct Keyword {
  unsigned number;
  const char* keyword;
};

// The numbers are those of QvStyleProperty, so a new property needs an entry in both places; the
// gaps separate numeric, text and colourer properties.
constexpr Keyword kProperties[] = {
    {0, "atomstyle"},       {1, "atominteraction"}, {2, "hydrogenvis"},   {3, "proteinstyle"},
    {4, "surfacetype"},     {5, "surfacestyle"},    {6, "surfacealpha"},  {7, "labeltype"},
    {8, "gridtype"},        {9, "contourstyle"},    {10, "labelprecision"}, {32, "labeltext"},
    {33, "labeldatatag"},   {64, "atomcolorer"},    {65, "proteincolorer"}, {66, "surfacecolorer"},
    {67, "contourcolorer"}, {68, "labelcolorer"},
};

constexpr Keyword kAtomStyle[] = {{1, "ballandstick"}, {2, "cpk"},   {3, "wireframe"},
                                  {4, "stick"},        {5, "stars"}, {6, "hidden"}};
// The nonzero values are separate bits, but lookups match whole numbers only: 1 gives
// "interhbonds", while 3 (1 + 2) has no entry and gives null.
constexpr Keyword kAtomInteraction[] = {
    {0, "off"}, {1, "interhbonds"}, {2, "intrahbonds"}, {4, "unsathbonds"}, {8, "bumps"}};
constexpr Keyword kHydrogenVis[] = {{0, "off"}, {1, "polar"}, {2, "all"}};
constexpr Keyword kProteinStyle[] = {{0, "off"}, {1, "ribbons"}, {2, "calpha"}, {3, "backbone"}};
constexpr Keyword kSurfaceType[] = {{0, "off"}, {1, "molecular"}, {2, "accessible"}, {3, "vdw"}};
constexpr Keyword kSurfaceStyle[] = {{1, "solid"}, {2, "mesh"}, {3, "points"}};
constexpr Keyword kLabelType[] = {
    {0, "off"},          {1, "index"},          {2, "element"},        {3, "isotope"},
    {4, "type"},         {5, "integertype"},    {6, "mmfftype"},       {7, "implicithcount"},
    {8, "mapidx"},       {9, "partialcharge"},  {10, "formalcharge"},  {11, "radius"},
    {12, "residueinfo"}, {13, "residueinfoca"}, {14, "altlocation"},   {15, "bfactor"},
    {16, "occupancy"},   {17, "degree"},        {18, "chiral"},        {19, "chirality"},
    {20, "hybridization"}, {21, "symmetry"},    {22, "stereo"},        {23, "ring"},
    {24, "qvchemidx"},   {25, "genericdata"},   {26, "user"},          {27, "name"},
    {28, "moltitle"}};
constexpr Keyword kGridType[] = {{1, "electrostatic"}};
constexpr Keyword kContourStyle[] = {{0, "hidden"}, {1, "solid"}, {2, "mesh"}, {3, "cloud"}};

// The result points into the map itself, so it stays valid only as long as the map keeps that
// entry.
template <class Map, class Key>
const std::string* Find(const Map& names, const Key& key) {
  const auto found = names.find(key);
  return found == names.end() ? nullptr : &found->second;
}

}  // namespace

QvStyleKeywords::QvStyleKeywords() {
  for (const QvStyleSchemeInfo& scheme : QvGetStyleSchemes()) schemes_.Add(scheme.number, scheme.keyword);
  for (const Keyword& property : kProperties) properties_.Add(property.number, property.keyword);
  const auto addValues = [this](unsigned property, std::span<const Keyword> table) {
    for (const Keyword& value : table) values_[property].Add(value.number, value.keyword);
  };
  // Properties 6 and 10 are numeric but get no value table, so their value lookups always miss.
  addValues(0, kAtomStyle);
  addValues(1, kAtomInteraction);
  addValues(2, kHydrogenVis);
  addValues(3, kProteinStyle);
  addValues(4, kSurfaceType);
  addValues(5, kSurfaceStyle);
  addValues(7, kLabelType);
  addValues(8, kGridType);
  addValues(9, kContourStyle);
  // Indexing must follow every Add, since a keyword added later would be missing from the reverse
  // map.
  schemes_.Index();
  properties_.Index();
  for (auto& [property, table] : values_) table.Index();
}

const std::string* QvStyleKeywords::SchemeName(unsigned scheme) const {
  return Find(schemes_.names, scheme);
}
const std::string* QvStyleKeywords::PropertyName(unsigned property) const {
  return Find(properties_.names, property);
}
const std::string* QvStyleKeywords::ValueName(unsigned property, unsigned value) const {
  const auto table = values_.find(property);
  return table == values_.end() ? nullptr : Find(table->second.names, value);
}

namespace {
unsigned NumberOf(const std::map<std::string, unsigned>& numbers, const std::string& keyword) {
  const auto found = numbers.find(keyword);
  return found == numbers.end() ? kQvStyleNoKeyword : found->second;
}
}  // namespace

unsigned QvStyleKeywords::SchemeNumber(const std::string& keyword) const {
  return NumberOf(schemes_.numbers, keyword);
}
unsigned QvStyleKeywords::PropertyNumber(const std::string& keyword) const {
  return NumberOf(properties_.numbers, keyword);
}
// "hidden" gives 6 for property 0 but 0 for property 9. A miss returns 0xFFFFFFFF, which
// Qv3DMolStyle::SetNumber rejects, whereas 0 is a real value here and could not signal a miss.
unsigned QvStyleKeywords::ValueNumber(unsigned property, const std::string& keyword) const {
  const auto table = values_.find(property);
  return table == values_.end() ? kQvStyleNoKeyword : NumberOf(table->second.numbers, keyword);
}

// The local static is constructed once even when threads race to the first call, and callers get
// it const, so returned keyword pointers last until program exit.
const QvStyleKeywords& QvGetStyleKeywords() {
  static const QvStyleKeywords keywords;
  return keywords;
}

}  // namespace QvChem
