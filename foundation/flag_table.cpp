/*
 * Translates between integers and names by scanning one entry list in order, so with duplicates
 * the earliest added wins. Both directions try a whole match first; only tables not of kind
 * Constants then go on to split a value into bits or a text into parts. Parsing and validation
 * share the same lookups, which keeps their answers and warnings alike.
 */
#include "foundation/flag_table.h"

#include <utility>  // std::move of the table name

#include "foundation/error_handler.h"  // warnings for unknown values and names
#include "foundation/string_utils.h"   // QvTokenize

namespace QvSystem {

QvFlagNameTable::QvFlagNameTable(std::string tableName, unsigned kind)
    : kind_(kind), tableName_(std::move(tableName)) {}

QvFlagNameTable::QvFlagNameTable(std::string tableName, unsigned kind,
                                 std::initializer_list<Entry> entries)
    : entries_(entries), kind_(kind), tableName_(std::move(tableName)) {}

void QvFlagNameTable::Add(const std::string& name, int value, const std::string& description) {
  entries_.push_back({name, value, description});
}

// The pointer refers into entries_, so a later Add may invalidate it.
const QvFlagNameTable::Entry* QvFlagNameTable::Find(const std::string& name) const {
  for (const Entry& entry : entries_)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::string QvFlagNameTable::GetName(int value, const std::string& defaultText) const {
  // An exact match comes first, so a zero entry or a named combination prints under its own name.
  for (const Entry& entry : entries_)
    if (entry.value == value) return entry.name;

  if (IsConstants()) {
    QvErrorHandler::Warning("%i is not a valid %s constant!", value, tableName_.c_str());
    return defaultText;
  }
  std::string joined;
  for (const Entry& entry : entries_) {
    const int common = value & entry.value;
    // Skips zero entries and partial overlaps: for value 5, an entry of 4 is printed, while one of
    // 6 shares only bit 4 and is left out.
    if (common == 0 || common != entry.value) continue;
    if (!joined.empty()) joined += '|';
    joined += entry.name;
  }
  if (!joined.empty()) return joined;
  QvErrorHandler::Warning("%i is not a valid %s value!", value, tableName_.c_str());
  return defaultText;
}

bool QvFlagNameTable::CombineParts(const std::string& text, int& combined) const {
  std::vector<std::string> parts;
  QvTokenize(parts, text, "|", true);
  // Text without any parts succeeds with 0; after a failure, combined may hold the earlier parts,
  // so Parse then discards it.
  combined = 0;
  for (const std::string& part : parts) {
    const Entry* entry = Find(part);
    if (entry == nullptr) {
      QvErrorHandler::Warning("%s is not a valid %s expression primitive!", part.c_str(),
                              tableName_.c_str());
      return false;
    }
    combined |= entry->value;
  }
  return true;
}

int QvFlagNameTable::Parse(const std::string& text, int defaultValue) const {
  if (const Entry* entry = Find(text)) return entry->value;
  if (IsConstants()) {
    QvErrorHandler::Warning("%s is not a valid %s expression primitive!", text.c_str(),
                            tableName_.c_str());
    return defaultValue;
  }
  int combined = 0;
  return CombineParts(text, combined) ? combined : defaultValue;
}

bool QvFlagNameTable::IsValid(const std::string& text) const {
  if (Find(text) != nullptr) return true;
  if (IsConstants()) {
    QvErrorHandler::Warning("%s is not a valid %s expression primitive!", text.c_str(),
                            tableName_.c_str());
    return false;
  }
  int combined = 0;
  return CombineParts(text, combined);
}

}  // namespace QvSystem
