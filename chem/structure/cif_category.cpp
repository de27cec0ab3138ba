/*
 * Stores one CIF category as a list of attribute names and a flat list of cells, row after row,
 * and converts cell text to and from its CIF form. A cell lies at row * number of attributes +
 * column, so adding or removing a column shifts cells throughout the list, while a row is simply
 * appended. Text passes through QvFormatCIFValue() when it is set and through QvPlainCIFValues()
 * when a column is read, unless raw text is asked for. IsConsistent() tells after an edit whether
 * names and cells still fit together.
 */
#include "chem/structure/cif_category.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "foundation/error_handler.h"
#include "foundation/string_utils.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

std::vector<std::string> PeriodPieces(const std::string& text) {
  std::vector<std::string> pieces;
  QvSystem::QvTokenize(pieces, text, ".", true);
  return pieces;
}

bool StartsAndEndsWith(const std::string& text, char c) {
  return !text.empty() && text.front() == c && text.back() == c;
}

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// Double quotes are used only when the text holds a single one, so a b becomes 'a b' and it's so
// becomes "it's so". The flags are taken anew because the caller tests them afterwards.
void Quote(std::string& value, bool& single, bool& dbl) {
  const char quote = Contains(value, '\'') ? '"' : '\'';
  value.insert(value.begin(), quote);
  value.push_back(quote);
  single = StartsAndEndsWith(value, '\'');
  dbl = StartsAndEndsWith(value, '"');
}

// Step 12 of the formatting: strip ';' runs and trailing line feeds that leave something
// before them, then wrap as a text field.
void MakeTextField(std::string& value) {
  // Semicolons go before line feeds, so one that stands in front of a trailing feed survives:
  // ;;ab;\n becomes ab;\n and then ab;. Text made of semicolons alone is left whole.
  const std::size_t lead = value.find_first_not_of(';');
  if (lead != std::string::npos && lead > 0) value.erase(0, lead);
  const std::size_t lastNonSemicolon = value.find_last_not_of(';');
  if (lastNonSemicolon != std::string::npos) value.erase(lastNonSemicolon + 1);
  const std::size_t lastNonFeed = value.find_last_not_of('\n');
  if (lastNonFeed != std::string::npos) value.erase(lastNonFeed + 1);
  value = ";" + value + "\n;";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only the value is lowered, so the word has to be given in lower case.
bool StartsWithWord(const std::string& value, const char* word) {
  const std::size_t n = std::strlen(word);
  if (value.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != word[i]) return false;
  return true;
}

// Whether a CIF parser reads the text as exactly one value.
bool IsOneToken(const std::string& v) {
  if (v.empty()) return false;
  // A text field ends at the first line that starts with ';', so the first \n; must also be the
  // last two characters.
  if (v.front() == ';')
    return v.size() >= 3 && v.compare(v.size() - 2, 2, "\n;") == 0 && v.find("\n;") == v.size() - 2;
  if (v.front() == '\'' || v.front() == '"') {
    if (v.size() < 2 || v.back() != v.front() || v.find_first_of("\n\r") != std::string::npos)
      return false;
    // A quote closes the value only before a blank or '#': 'it's' is one token, 'a' b' is not.
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
      if (v[i] == v.front() && (IsBlank(v[i + 1]) || v[i + 1] == '#')) return false;
    return true;
  }
  if (std::strchr("_#$[];", v.front()) != nullptr) return false;
  if (std::any_of(v.begin(), v.end(), IsBlank)) return false;
  // These two are reserved as prefixes, the three below only as whole words: data_x is refused,
  // loop_x is accepted.
  if (StartsWithWord(v, "data_") || StartsWithWord(v, "save_")) return false;
  const std::string lower = QvSystem::QvToLower(v);
  return lower != "loop_" && lower != "global_" && lower != "stop_";
}

}  // namespace

bool QvIsCIFAttributeName(const std::string& name) { return PeriodPieces(name).size() <= 1; }

bool QvIsCIFCategoryName(const std::string& name) {
  if (!name.empty() && name.front() == '_' && name.back() == '.') return true;
  QvErrorHandler::Debug(
      "Category name is formatted incorrectly. Must start with underscore and end with a peroid.");
  return false;
}

// For example, _cell.length_a gives _cell. and length_a. With fewer than two pieces both outputs
// keep what they held before.
void QvSplitCIFTag(const std::string& tag, std::string& category, std::string& attribute) {
  const std::vector<std::string> pieces = PeriodPieces(tag);
  if (pieces.size() < 2) {
    QvErrorHandler::Debug("Data item is in incorrect format: %s. Category name may be missing.",
                          tag.c_str());
    return;
  }
  category = pieces[0] + ".";
  // A category without the leading underscore is emptied, yet the attribute is still filled in.
  if (!QvIsCIFCategoryName(category)) category.clear();
  attribute = pieces[1];
}

void QvGetCIFLoopCategory(const std::string& tag, std::string& category) {
  std::string attribute;
  QvSplitCIFTag(tag, category, attribute);
}

void QvFormatCIFValue(std::string& value, std::size_t width) {
  // Nothing or a single blank becomes ?, while a longer run of blanks ends as . further down.
  if (value.empty() || value == " ") {
    value.assign(1, '?');
    return;
  }
  // These flags describe the text as it came in, so a step that changes the text must update those
  // that later tests still read.
  bool single = StartsAndEndsWith(value, '\'');
  bool dbl = StartsAndEndsWith(value, '"');
  const char first = value.front();
  bool feeds = Contains(value, '\n');
  // A tab separates tokens as a blank does.
  const bool blanks = Contains(value, ' ') || Contains(value, '\t');
  bool tail = value.size() >= 4 && value[value.size() - 2] == '\n';
  bool field = StartsAndEndsWith(value, ';');

  if (value.front() == '\n' || value.back() == '\n') {
    const std::size_t begin = value.find_first_not_of('\n');
    // A value made of line feeds alone is not trimmed, as nothing would remain.
    if (begin != std::string::npos) {
      value = value.substr(begin, value.find_last_not_of('\n') - begin + 1);
      feeds = Contains(value, '\n');
    }
  }

  // Holds the text before quotes or feeds are added; the last check builds its text field from
  // this copy.
  const std::string plain = value;
  bool quoteStep = false;  // continue at step 6, else at step 7
  if (value.size() > width) {
    if (single || dbl) {
      // The quotes stay inside the field. Setting tail and field keeps MakeTextField() from
      // wrapping it a second time.
      value = ";" + value + "\n;";
      feeds = tail = field = true;
    }
    if (blanks) {
      // A long value with blanks but no feeds is quoted in one piece and not broken at the width.
      quoteStep = true;
    } else if (!feeds) {
      // Feeds go in from the right so that the remaining offsets stay valid: width 4 turns
      // abcdefghij into abcd\nefgh\nij. The width divides here and must not be 0.
      for (std::size_t at = value.size() / width * width; at >= width; at -= width)
        value.insert(at, 1, '\n');
      feeds = true;
    }
  } else {
    quoteStep = blanks;
  }

  if (quoteStep && !feeds && !single && !dbl)
    Quote(value, single, dbl);
  else if (first == '_')
    Quote(value, single, dbl);

  // Nothing but blanks between the quotes: three blanks were quoted just above and become . here.
  if (blanks && (single || dbl) && value.size() >= 2 &&
      value.find_first_not_of(' ', 1) == value.size() - 1)
    value = ".";
  // A value that came in as a field, such as ;ab\n;, is not wrapped again.
  if (feeds && !(value.size() < 4 || (tail && field))) MakeTextField(value);
  // Quotes inside that end the quoting, a leading '#', '$' or ';', reserved words: the rules
  // above leave these unreadable, and the stored text would then fail to parse as a whole.
  // A text field holds them, unless a line of the value starts with ';'.
  if (!IsOneToken(value) && plain.find("\n;") == std::string::npos) value = ";" + plain + "\n;";
}

// Undoes the formatting from the outside in: ;'ab c'\n; loses its semicolons, then the feed, then
// the quotes, which leaves ab c. Both ? and . become empty. Removing feeds rejoins values broken
// at the width, and it also joins the lines of a multi-line text without a blank.
void QvPlainCIFValues(std::vector<std::string>& values) {
  for (std::string& value : values) {
    if (value == "?" || value == "." || value == ";" || value.empty()) {
      value.clear();
      continue;
    }
    if (value.front() == ';') value.erase(0, 1);
    if (!value.empty() && value.back() == ';') value.pop_back();
    value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
    if (!value.empty() && (value.front() == '\'' || value.front() == '"')) value.erase(0, 1);
    if (!value.empty() && (value.back() == '\'' || value.back() == '"')) value.pop_back();
    if (!value.empty()) value = QvSystem::QvTrimString(value);
  }
}

QvCIFCategory::QvCIFCategory(const std::string& name, const std::string& tag,
                             const std::string& value)
    : name_(name) {
  const std::string attribute = StripPrefix(tag);
  std::string formatted = value;
  QvFormatCIFValue(formatted);
  attributes_.push_back(attribute);
  values_.push_back(std::move(formatted));
  if (!QvIsCIFAttributeName(attribute) || !IsConsistent()) {
    QvErrorHandler::Warning("Invalid content for CIF metadata for %s, skipping", name.c_str());
    // The name goes too, so a rejected item leaves an entirely empty category.
    Clear();
  }
}

// Takes the cells row by row and stores them as given, without formatting or checking them.
QvCIFCategory QvCIFCategory::FromColumns(std::string name, std::vector<std::string> attributes,
                                         std::vector<std::string> values) {
  QvCIFCategory category;
  category.name_ = std::move(name);
  category.attributes_ = std::move(attributes);
  category.values_ = std::move(values);
  return category;
}

std::string QvCIFCategory::StripPrefix(const std::string& attribute) const {
  // The text must be longer than the prefix, so a bare category name comes back unchanged instead
  // of as an empty attribute.
  if (attribute.size() > name_.size() && attribute.compare(0, name_.size(), name_) == 0)
    return attribute.substr(name_.size());
  return attribute;
}

std::ptrdiff_t QvCIFCategory::Column(const std::string& attribute) const {
  const auto it = std::find(attributes_.begin(), attributes_.end(), attribute);
  return it == attributes_.end() ? -1 : it - attributes_.begin();
}

void QvCIFCategory::Clear() {
  name_.clear();
  attributes_.clear();
  values_.clear();
}

bool QvCIFCategory::IsConsistent() const {
  // With 3 attributes and at least two rows, 6 cells pass and 7 do not. Otherwise the counts must
  // be equal, which lets two empty lists pass without a division.
  if (NumRows() >= 2) return values_.size() % attributes_.size() == 0;
  return values_.size() == attributes_.size();
}

bool QvCIFCategory::HasAttribute(const std::string& attribute) const {
  return Column(attribute) >= 0;
}

bool QvCIFCategory::HasValidAttributes() const {
  return std::all_of(attributes_.begin(), attributes_.end(), QvIsCIFAttributeName);
}

bool QvCIFCategory::AddItem(const std::string& attribute, const std::string& value) {
  // In a loop the new attribute needs a cell in each row, so the value is repeated. Outside a loop
  // it can go to the end of the list.
  if (IsLoop()) return AddColumn(attribute, std::vector<std::string>(NumRows(), value));
  const std::string stripped = StripPrefix(attribute);
  if (!QvIsCIFAttributeName(stripped) || HasAttribute(stripped)) return false;
  std::string formatted = value;
  QvFormatCIFValue(formatted);
  attributes_.push_back(stripped);
  values_.push_back(std::move(formatted));
  return IsConsistent();
}

bool QvCIFCategory::AddColumn(const std::string& attribute, std::vector<std::string> values) {
  // Without an attribute there are no rows to line the values up with.
  if (attributes_.empty()) return false;
  for (std::string& value : values) QvFormatCIFValue(value);
  const std::string stripped = StripPrefix(attribute);
  if (!QvIsCIFAttributeName(stripped) || HasAttribute(stripped)) return false;
  const std::size_t rows = NumRows();
  // Two attributes with 6 cells make 3 rows: 3 new values give 9 / 3 = 3 and fit, 2 give 8 / 3 = 2
  // and are refused.
  if (rows != (values_.size() + values.size()) / (attributes_.size() + 1)) {
    QvErrorHandler::Warning(
        "When adding data item %s, number of input values does not match the size of the "
        "existing data.",
        attribute.c_str());
    return false;
  }
  const std::size_t width = attributes_.size();
  std::vector<std::string> merged;
  merged.reserve(values_.size() + rows);
  for (std::size_t row = 0; row < rows; ++row) {
    // Cells a1 b1 a2 b2 with the new values c1 c2 become a1 b1 c1 a2 b2 c2.
    for (std::size_t col = 0; col < width; ++col) merged.push_back(std::move(values_[row * width + col]));
    merged.push_back(std::move(values[row]));
  }
  // Cells past the last whole row stay at the end.
  for (std::size_t i = rows * width; i < values_.size(); ++i) merged.push_back(std::move(values_[i]));
  values_ = std::move(merged);
  attributes_.push_back(stripped);
  return IsConsistent();
}

bool QvCIFCategory::AddRow(std::vector<std::string> values) {
  for (std::string& value : values) QvFormatCIFValue(value);
  // Tested before anything is appended, so a refused row leaves the cells as they were.
  if (values.size() != attributes_.size()) {
    QvErrorHandler::Warning("Number of row values do not match number of attributes (%i).",
                            static_cast<int>(attributes_.size()));
    return false;
  }
  for (std::string& value : values) values_.push_back(std::move(value));
  return IsConsistent();
}

bool QvCIFCategory::AddRow(const std::string& value) {
  return AddRow(std::vector<std::string>(attributes_.size(), value));
}

bool QvCIFCategory::RemoveAttribute(const std::string& attribute) {
  if (!QvIsCIFAttributeName(attribute)) return false;
  const std::ptrdiff_t col = Column(attribute);
  if (col < 0) return false;
  const std::size_t width = attributes_.size();
  // Runs from the last row to the first because each erase shifts the cells behind it. With 2
  // attributes and 4 cells, removing column 1 erases index 3 and then index 1.
  for (std::size_t row = values_.size() / width; row-- > 0;) {
    const std::size_t at = row * width + static_cast<std::size_t>(col);
    if (at < values_.size()) values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  attributes_.erase(attributes_.begin() + col);
  return IsConsistent();
}

void QvCIFCategory::SetCell(const std::string& attribute, std::size_t row,
                            const std::string& value) {
  const std::ptrdiff_t col = Column(attribute);
  // An unknown attribute or a row past the end is ignored without a warning.
  if (col < 0 || row >= NumRows()) return;
  std::string formatted = value;
  QvFormatCIFValue(formatted);
  values_[row * attributes_.size() + static_cast<std::size_t>(col)] = std::move(formatted);
}

bool QvCIFCategory::SetItem(const std::string& attribute, const std::string& value) {
  // An attribute of a loop has a cell in each row, so an edit without a row number would be
  // ambiguous.
  if (IsLoop()) {
    const std::string tag = name_ + attribute;
    QvErrorHandler::Warning("Edit to Loop data for %s without row value.", tag.c_str());
    return false;
  }
  if (!HasAttribute(attribute)) {
    AddItem(attribute, value);
    return true;
  }
  SetCell(attribute, 0, value);
  return IsConsistent();
}

bool QvCIFCategory::SetLoopCell(const std::string& attribute, std::size_t row,
                                const std::string& value, const std::string& fill) {
  const std::string stripped = StripPrefix(attribute);
  if (!HasAttribute(stripped)) AddItem(stripped, fill);
  // AddItem() can refuse the name. Passing this test also means there is at least one attribute,
  // without which AddRow() would add no cells.
  if (!HasAttribute(stripped)) return false;
  // Missing rows are filled up first: with 1 row present, writing to row 3 adds three.
  while (NumRows() < row + 1)
    if (!AddRow(fill)) return false;
  SetCell(stripped, row, value);
  return IsConsistent();
}

std::vector<std::string> QvCIFCategory::GetColumn(const std::string& attribute, bool raw) const {
  std::vector<std::string> column;
  const std::ptrdiff_t col = QvIsCIFAttributeName(attribute) ? Column(attribute) : -1;
  if (col < 0) {
    QvErrorHandler::Debug("Attribute %s formatted incorrectly or does not exist.",
                          attribute.c_str());
    return column;
  }
  // Steps by whole rows, so column 1 of 3 reads cells 1, 4, 7 and so on.
  for (std::size_t i = static_cast<std::size_t>(col); i < values_.size(); i += attributes_.size())
    column.push_back(values_[i]);
  if (!raw) QvPlainCIFValues(column);
  return column;
}

std::vector<std::string> QvCIFCategory::GetTags() const {
  std::vector<std::string> tags;
  tags.reserve(attributes_.size());
  for (const std::string& attribute : attributes_) tags.push_back(name_ + attribute);
  return tags;
}

void QvCIFCategory::SortRowsByNumber(const std::string& attribute) {
  const std::size_t rows = NumRows();
  // Cells without a number get keys from the row count + 1 upwards, so they follow numbers up to
  // the row count and keep their own order. Cells 3, ?, 1 get the keys 3, 4, 1 and end as 1, 3, ?.
  float next = static_cast<float>(rows + 1);
  const std::vector<std::string> column = GetColumn(attribute, false);
  std::vector<float> keys;
  keys.reserve(column.size());
  bool anyNumber = false;
  for (const std::string& cell : column) {
    // strtof() does not clear errno, so a stale ERANGE would make a good number look unusable.
    errno = 0;
    char* end = nullptr;
    const float key = std::strtof(cell.c_str(), &end);
    if (end == cell.c_str() || errno == ERANGE) {
      keys.push_back(next);
      next += 1;
    } else {
      keys.push_back(key);
      anyNumber = true;
    }
  }
  // Returning here leaves the stored text untouched, whereas the rewrite below strips and formats
  // the cells again.
  if (!anyNumber || std::is_sorted(keys.begin(), keys.end())) return;
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so rows with equal keys keep their order. The same order is applied to each column,
  // which keeps rows together.
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  const std::vector<std::string> attributes = attributes_;
  for (const std::string& name : attributes) {
    // A copy of the whole column, so writing a cell cannot destroy one that is still to be read.
    const std::vector<std::string> cells = GetColumn(name, false);
    for (std::size_t i = 0; i < order.size() && i < cells.size(); ++i)
      SetCell(name, i, cells[order[i]]);
  }
}

}  // namespace QvChem
