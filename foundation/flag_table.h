// Printable names for the integer constants of one option family, read back from text:
// plain enumerations (one name per value) and bit-flag sets written as names joined by
// "|", such as "AtmNum|Arom|HvyDeg". Owners build a table once and only read it after.

#ifndef QV_FOUNDATION_FLAG_TABLE_H
#define QV_FOUNDATION_FLAG_TABLE_H

#include <initializer_list>
#include <string>
#include <vector>

namespace QvSystem {

class QvFlagNameTable {
 public:
  // The kind of family; every kind other than Constants is read as a flag set.
  enum Kind : unsigned { Constants = 1, Flags = 2 };

  struct Entry {
    std::string name;         // matched byte for byte, case included
    int value;                // in a flag table usually one bit
    std::string description;  // documentation only
  };

  // tableName appears only in warnings.
  QvFlagNameTable(std::string tableName, unsigned kind);
  QvFlagNameTable(std::string tableName, unsigned kind, std::initializer_list<Entry> entries);

  // Entries keep the order of adding, which is the order of names in a printed combination.
  void Add(const std::string& name, int value, const std::string& description);

  const std::vector<Entry>& GetEntries() const { return entries_; }
  const std::string& GetTableName() const { return tableName_; }
  unsigned GetKind() const { return kind_; }

  // The name of value, or in a flag table the names of every non-zero entry wholly set in
  // it (uncovered bits are ignored). Otherwise a warning and defaultText.
  std::string GetName(int value, const std::string& defaultText) const;
  // The value of the name, or in a flag table the OR of the "|"-separated names (empty
  // parts are skipped, blanks belong to the names). Otherwise a warning and defaultValue.
  int Parse(const std::string& text, int defaultValue) const;
  // Whether Parse would succeed, with the same warning when not.
  bool IsValid(const std::string& text) const;

 private:
  bool IsConstants() const { return kind_ == Constants; }
  const Entry* Find(const std::string& name) const;
  // ORs the entries named by the "|"-separated parts; at the first part that names no
  // entry, warns and gives false.
  bool CombineParts(const std::string& text, int& combined) const;

  std::vector<Entry> entries_;
  unsigned kind_;
  std::string tableName_;
};

}  // namespace QvSystem

#endif
