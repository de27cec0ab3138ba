/*
 * Holds the colour rule of a depiction style: a scheme number, a default colour and three ordered
 * maps from real, integer or text keys to colours. The constant tables feed the default entries,
 * and the scheme table says which key kinds a scheme takes. QvMakeStyleColorer sets the scheme
 * number, from which SetDefaultTable then picks a table and SetValueKinds derives the accepted
 * kinds. Entries reach the maps through the AddColor overloads, each testing the accepted kinds
 * first. Ordering compares the whole state, and equality is built on that ordering.
 */
#include "chem/depict/style_colorer.h"

#include <cmath>  // std::isnan: NaN keys are refused

namespace QvChem {

using QvSystem::QvColor;

namespace {

namespace Kind = QvStyleValueKind;

// SetValueKinds searches these rows by number. A kinds value of 0 makes every AddColor overload
// refuse, so such a scheme has only its default colour. A keyword may repeat under different
// numbers, but a repeated number would let the later row win. Rows stay in ascending number, as
// the header promises to callers of QvGetStyleSchemes.
constexpr QvStyleSchemeInfo kSchemes[] = {
    {1, "solid", 0},
    {2, "genericdata", Kind::All},
    {3, "amino", Kind::Integer},
    {4, "bfactor", Kind::Double},
    {5, "chain", Kind::Text},
    {6, "element", Kind::Integer},
    {7, "formalcharge", Kind::Double},
    {8, "occupancy", Kind::Double},
    {9, "partialcharge", Kind::Double},
    {10, "proteinsequence", Kind::Double},
    {11, "residue", Kind::Integer},
    {12, "shapely", Kind::Integer},
    {13, "altlocation", Kind::Text},
    {14, "secondarystructure", Kind::Integer},
    {15, "residuehydrophobicity", Kind::Double},
    {100, "concavity", Kind::Double},
    {101, "curvature", Kind::Double},
    {102, "distance", Kind::Double},
    {103, "electrostatic", Kind::Double},
    {104, "grid", Kind::Double},
    {105, "hbondpotential", Kind::Integer},
    {106, "hydrophobicity", Kind::Double},
    {107, "surfacepotential", Kind::Double},
    {108, "atomcolor", 0},
    {200, "atomcolor", 0},
};

// Default tables: one row a key, opaque colours.
struct RealEntry {
  double key;
  unsigned char red, green, blue;
};
struct IntEntry {
  int key;
  unsigned char red, green, blue;
};
// The key is a plain pointer so that the tables can be constexpr; SetDefaultTable turns it into a
// std::string when adding the entry.
struct TextEntry {
  const char* key;
  unsigned char red, green, blue;
};

constexpr RealEntry kGenericData[] = {{0, 255, 0, 0}, {0.5, 255, 255, 255}, {1, 0, 0, 255}};
constexpr RealEntry kBFactor[] = {{0, 0, 0, 255},    {15, 0, 255, 255}, {30, 255, 255, 255},
                                  {35, 255, 255, 0}, {40, 255, 0, 0},   {50, 255, 0, 255}};
constexpr RealEntry kFormalCharge[] = {{-4, 0, 0, 255}, {0, 255, 255, 255}, {4, 255, 0, 0}};
constexpr RealEntry kOccupancy[] = {{0, 255, 255, 255}, {1, 0, 0, 255}};
constexpr RealEntry kPartialCharge[] = {{-1, 255, 0, 0}, {0, 255, 255, 255}, {1, 0, 0, 255}};
constexpr RealEntry kProteinSequence[] = {
    {0, 0, 0, 255}, {0.33, 0, 255, 0}, {0.5, 255, 255, 0}, {1, 255, 0, 0}};
constexpr RealEntry kResidueHydrophobicity[] = {
    {-2.5, 0, 0, 255}, {0, 255, 255, 255}, {2.5, 100, 50, 0}};
constexpr RealEntry kElectrostatic[] = {{-7, 255, 0, 0}, {0, 255, 255, 255}, {10, 0, 0, 255}};

constexpr IntEntry kAmino[] = {
    {1, 200, 200, 200}, {2, 20, 90, 255},   {3, 0, 220, 200},   {4, 230, 10, 10},
    {5, 230, 230, 0},   {6, 0, 220, 200},   {7, 230, 10, 10},   {8, 235, 235, 235},
    {9, 130, 130, 210}, {10, 15, 130, 15},  {11, 15, 130, 15},  {12, 20, 90, 255},
    {13, 230, 230, 0},  {14, 50, 50, 170},  {15, 220, 150, 130}, {16, 250, 150, 0},
    {17, 250, 150, 0},  {18, 180, 90, 180}, {19, 50, 50, 170},  {20, 15, 130, 15}};
constexpr IntEntry kShapely[] = {
    {1, 140, 255, 140}, {2, 0, 0, 128},     {3, 255, 124, 112}, {4, 160, 0, 66},
    {5, 255, 255, 112}, {6, 255, 76, 76},   {7, 102, 0, 0},     {8, 255, 255, 255},
    {9, 112, 112, 255}, {10, 0, 128, 0},    {11, 69, 94, 69},   {12, 71, 71, 184},
    {13, 184, 160, 66}, {14, 83, 76, 66},   {15, 64, 64, 64},   {16, 255, 112, 66},
    {17, 170, 85, 0},   {18, 79, 70, 0},    {19, 140, 112, 76}, {20, 255, 140, 255}};
// Nucleotides, on top of the shapely table.
constexpr IntEntry kResidueExtra[] = {
    {35, 160, 160, 255}, {36, 255, 140, 75}, {37, 255, 112, 112}, {39, 160, 255, 160},
    {40, 160, 255, 160}};
constexpr IntEntry kSecondaryStructure[] = {{8, 255, 0, 0}, {16, 160, 160, 255}, {32, 255, 255, 0}};
// Rows are grouped by family rather than by key, which is harmless because the map sorts them on
// insertion. Keys must stay unique across the groups: AddColor overwrites, so a repeated key would
// silently take the colour of its last row.
constexpr IntEntry kElement[] = {
    {0, 255, 140, 255},  {1, 255, 255, 255},  {5, 0, 128, 128},    {6, 180, 180, 180},
    {7, 0, 0, 255},      {8, 255, 0, 0},      {9, 0, 255, 0},      {15, 192, 0, 192},
    {16, 255, 255, 0},   {17, 170, 255, 0},   {35, 170, 0, 0},
    // Alkali metals.
    {3, 0, 255, 255},    {11, 0, 255, 255},   {19, 0, 255, 255},   {37, 0, 255, 255},
    {55, 0, 255, 255},   {87, 0, 255, 255},
    // Alkaline earth metals.
    {4, 160, 160, 255},  {12, 160, 160, 255}, {20, 160, 160, 255}, {38, 160, 160, 255},
    {56, 160, 160, 255}, {88, 160, 160, 255},
    // Metalloids and post-transition metals.
    {13, 160, 0, 66},    {14, 160, 0, 66},    {31, 160, 0, 66},    {32, 160, 0, 66},
    {33, 160, 0, 66},    {49, 160, 0, 66},    {50, 160, 0, 66},    {51, 160, 0, 66},
    {52, 160, 0, 66},    {81, 160, 0, 66},    {82, 160, 0, 66},    {83, 160, 0, 66},
    {84, 160, 0, 66},
    // First and second transition series.
    {21, 170, 0, 255},   {22, 170, 0, 255},   {23, 170, 0, 255},   {24, 170, 0, 255},
    {25, 170, 0, 255},   {26, 170, 0, 255},   {27, 170, 0, 255},   {28, 170, 0, 255},
    {29, 170, 0, 255},   {30, 170, 0, 255},   {39, 170, 0, 255},   {40, 170, 0, 255},
    {41, 170, 0, 255},   {42, 170, 0, 255},   {43, 170, 0, 255}};

constexpr TextEntry kChain[] = {
    {"A", 183, 227, 192}, {"B", 248, 240, 135}, {"C", 104, 208, 221}, {"D", 219, 186, 229},
    {"E", 230, 136, 115}, {"F", 217, 191, 138}, {"G", 196, 137, 140}, {"H", 140, 116, 134},
    {"I", 101, 106, 120}, {"J", 198, 217, 159}, {"K", 222, 185, 146}, {"L", 217, 214, 158},
    {"M", 164, 189, 157}, {"N", 136, 179, 161}, {" ", 0, 255, 255}};
constexpr TextEntry kAltLocation[] = {{"A", 255, 0, 0},   {"B", 0, 255, 0},   {"C", 0, 0, 255},
                                      {"D", 255, 255, 0}, {"E", 192, 0, 192}, {"F", 0, 255, 255}};

// Works for the three entry types alike, as it relies only on the members red, green and blue.
template <class Entry>
QvColor ColourOf(const Entry& entry) {
  return QvColor(entry.red, entry.green, entry.blue);
}

// Orders colours by their packed value, only to give the comparisons a fixed order; it says
// nothing about brightness or hue.
bool Less(const QvColor& a, const QvColor& b) { return a.GetPacked() < b.GetPacked(); }

// Lexicographic comparison of two tables: entry count first, then keys and colours in order.
// Returns -1, 0 or 1.
template <class Map, class KeyLess>
int CompareTables(const Map& a, const Map& b, KeyLess keyLess) {
  // Equal counts are also what lets the loop test only the left iterator: the right one cannot run
  // past its end. A table with keys {1, 2} therefore sorts after one with the single key {9},
  // since 2 entries beat 1 before a key is looked at.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
    // Both directions are tested because keyLess only tells "less"; when neither holds, the keys
    // are equal and the colours decide.
    if (keyLess(left->first, right->first)) return -1;
    if (keyLess(right->first, left->first)) return 1;
    if (Less(left->second, right->second)) return -1;
    if (Less(right->second, left->second)) return 1;
  }
  return 0;
}

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run.
std::span<const QvStyleSchemeInfo> QvGetStyleSchemes() { return kSchemes; }

// Everything a colourer knows. A new field must also be added to operator<, or two colourers that
// differ only in it compare equal, and to IsPlainMatch, which lists the fields separately.
struct QvStyleColorer::State {
  unsigned scheme = QvStyleScheme::None;
  std::string propertyTag;
  QvColor defaultColour{0, 0, 0, 255};
  unsigned valueKinds = QvStyleValueKind::All;
  std::map<double, QvColor> doubles;
  std::map<int32_t, QvColor> integers;
  std::map<std::string, QvColor> texts;
};

// state_ is set by every constructor and never reset, so the other methods dereference it without
// a test. Declaring the copy operations suppresses the implicit moves, so even std::move on a
// colourer copies and leaves the source usable.
QvStyleColorer::QvStyleColorer() : state_(std::make_unique<State>()) {}
QvStyleColorer::QvStyleColorer(const QvStyleColorer& other)
    : state_(std::make_unique<State>(*other.state_)) {}
// Assigns into the existing State instead of replacing it, so references handed out earlier by the
// getters stay bound to this colourer and show the new values.
QvStyleColorer& QvStyleColorer::operator=(const QvStyleColorer& other) {
  if (this != &other) *state_ = *other.state_;
  return *this;
}
// Defined here because std::unique_ptr needs the complete State type to delete it, and the header
// only declares that type.
QvStyleColorer::~QvStyleColorer() = default;

unsigned QvStyleColorer::GetScheme() const { return state_->scheme; }
const std::string& QvStyleColorer::GetPropertyTag() const { return state_->propertyTag; }
void QvStyleColorer::SetPropertyTag(const std::string& tag) { state_->propertyTag = tag; }
const QvColor& QvStyleColorer::GetDefaultColor() const { return state_->defaultColour; }
void QvStyleColorer::SetDefaultColor(const QvColor& colour) { state_->defaultColour = colour; }
unsigned QvStyleColorer::GetValueKinds() const { return state_->valueKinds; }

// Changes only what later AddColor calls accept; entries already stored under another kind remain
// in their maps. For scheme 5 the kinds become Text (4), so integer and real keys are refused from
// then on.
void QvStyleColorer::SetValueKinds() {
  state_->valueKinds = QvStyleValueKind::Double;
  for (const QvStyleSchemeInfo& scheme : kSchemes)
    if (scheme.number == state_->scheme) state_->valueKinds = scheme.valueKinds;
}

// Adds to the tables without clearing them: existing entries whose keys are not in the default
// table survive. The entries pass through AddColor and its result is dropped, so the current value
// kinds must accept the table's key kind for it to arrive.
void QvStyleColorer::SetDefaultTable() {
  state_->defaultColour = QvColor(255, 0, 128);
  const auto addReals = [this](std::span<const RealEntry> entries) {
    for (const RealEntry& entry : entries) AddColor(entry.key, ColourOf(entry));
  };
  const auto addIntegers = [this](std::span<const IntEntry> entries) {
    for (const IntEntry& entry : entries) AddColor(int32_t{entry.key}, ColourOf(entry));
  };
  const auto addTexts = [this](std::span<const TextEntry> entries) {
    for (const TextEntry& entry : entries) AddColor(std::string(entry.key), ColourOf(entry));
  };
  switch (state_->scheme) {
    case 2: addReals(kGenericData); break;
    case 3: addIntegers(kAmino); break;
    case 4: addReals(kBFactor); break;
    case 5: addTexts(kChain); break;
    case 6: addIntegers(kElement); break;
    case 7: addReals(kFormalCharge); break;
    case 8: addReals(kOccupancy); break;
    case 9: addReals(kPartialCharge); break;
    case 10: addReals(kProteinSequence); break;
    // The extra keys (35 to 40) do not overlap the shapely keys (1 to 20), so a fresh colourer
    // ends with 20 + 5 = 25 entries. The default colour set at the top is replaced here.
    case 11:
      addIntegers(kShapely);
      addIntegers(kResidueExtra);
      state_->defaultColour = QvColor(255, 0, 255);
      break;
    case 12: addIntegers(kShapely); break;
    case 13: addTexts(kAltLocation); break;
    case 14: addIntegers(kSecondaryStructure); break;
    case 15: addReals(kResidueHydrophobicity); break;
    case 103: addReals(kElectrostatic); break;
    // Schemes without a table, such as 1 or 100, get the default colour and no entries.
    default: break;
  }
}

// NaN compares neither less nor greater than any number, so the map would take it as equivalent to
// whatever key it met and lose its order. Keys 0.0 and -0.0 compare equal and share one entry.
bool QvStyleColorer::AddColor(double key, const QvColor& colour) {
  if ((state_->valueKinds & QvStyleValueKind::Double) == 0 || std::isnan(key)) return false;
  state_->doubles[key] = colour;
  return true;
}

bool QvStyleColorer::AddColor(int32_t key, const QvColor& colour) {
  if ((state_->valueKinds & QvStyleValueKind::Integer) == 0) return false;
  state_->integers[key] = colour;
  return true;
}

// Keys match exactly, case and blanks included: "A" and "a" are two entries.
bool QvStyleColorer::AddColor(const std::string& key, const QvColor& colour) {
  if ((state_->valueKinds & QvStyleValueKind::Text) == 0) return false;
  state_->texts[key] = colour;
  return true;
}

const std::map<double, QvColor>& QvStyleColorer::GetDoubleTable() const { return state_->doubles; }
const std::map<int32_t, QvColor>& QvStyleColorer::GetIntegerTable() const {
  return state_->integers;
}
const std::map<std::string, QvColor>& QvStyleColorer::GetTextTable() const { return state_->texts; }

// Gives a strict order over the whole state, so colourers can serve as keys in ordered containers.
// With all earlier fields equal, a colourer with 2 integer entries sorts before one with 3,
// whatever their real or text tables hold.
bool QvStyleColorer::operator<(const QvStyleColorer& other) const {
  const State& a = *state_;
  const State& b = *other.state_;
  if (a.scheme != b.scheme) return a.scheme < b.scheme;
  if (a.propertyTag != b.propertyTag) return a.propertyTag < b.propertyTag;
  if (a.defaultColour != b.defaultColour) return Less(a.defaultColour, b.defaultColour);
  const auto byValue = [](const auto& x, const auto& y) { return x < y; };
  // CompareTables returns 0 for equal tables, which skips the return and passes the decision to
  // the next table.
  if (const int order = CompareTables(a.integers, b.integers, byValue)) return order < 0;
  if (const int order = CompareTables(a.doubles, b.doubles, byValue)) return order < 0;
  if (const int order = CompareTables(a.texts, b.texts, byValue)) return order < 0;
  return a.valueKinds < b.valueKinds;
}

// Equal means that neither sorts before the other, so this stays in step with operator< by itself,
// at the price of up to two full comparisons.
bool QvStyleColorer::operator==(const QvStyleColorer& other) const {
  return !(*this < other) && !(other < *this);
}

// Not symmetric: only this colourer's tables must be empty, while those of other are not
// consulted. Swapping the two can change the answer.
bool QvStyleColorer::IsPlainMatch(const QvStyleColorer& other) const {
  const State& a = *state_;
  const State& b = *other.state_;
  return a.scheme == b.scheme && a.propertyTag == b.propertyTag &&
         a.defaultColour == b.defaultColour && a.valueKinds == b.valueKinds &&
         a.doubles.empty() && a.integers.empty() && a.texts.empty();
}

// The scheme must be set first, since both following calls choose by it. The default table is
// added while the new colourer still accepts all kinds, and SetValueKinds then narrows them.
// Scheme 5 ends with 15 text entries and kinds 4; an unlisted number such as 500 ends with empty
// tables, default colour (255, 0, 128) and kinds 2.
QvStyleColorer QvMakeStyleColorer(unsigned scheme) {
  QvStyleColorer colorer;
  colorer.state_->scheme = scheme;
  colorer.SetDefaultTable();
  colorer.state_->propertyTag.clear();
  colorer.SetValueKinds();
  return colorer;
}

}  // namespace QvChem
