// One CIF category held in memory (its attributes and row-major cells) with the operations that
// keep it consistent, the formatting of a value into a CIF token and the cleaning of stored
// tokens back into plain text, and the split of a full tag into category and attribute.

#ifndef QV_CHEM_STRUCTURE_CIF_CATEGORY_H
#define QV_CHEM_STRUCTURE_CIF_CATEGORY_H

#include <cstddef>
#include <string>
#include <vector>

namespace QvChem {

// The line width every CIF value is formatted for.
inline constexpr std::size_t QvCIFValueWidth = 80;

// At most one piece between periods: "id" and "" pass, "a.b" does not.
bool QvIsCIFAttributeName(const std::string& name);
// Not empty, starts with '_' and ends with '.'; a failing name is reported at debug level.
bool QvIsCIFCategoryName(const std::string& name);
// "_entity.id" gives "_entity." and "id". A tag without a period leaves both outputs alone.
void QvSplitCIFTag(const std::string& tag, std::string& category, std::string& attribute);
void QvGetCIFLoopCategory(const std::string& tag, std::string& category);

// Makes value a CIF token in place: "?" for nothing, quotes around blanks or a leading '_',
// "." for a quoted run of blanks, a text field for line feeds or words longer than width.
// Values that already are quoted tokens or text fields stay as they are.
void QvFormatCIFValue(std::string& value, std::size_t width = QvCIFValueWidth);
// Turns stored tokens back into plain text in place: nulls become empty, text-field lines are
// joined, one quote is dropped at either end, blanks and tabs are trimmed.
void QvPlainCIFValues(std::vector<std::string>& values);

class QvCIFCategory {
 public:
  QvCIFCategory() = default;
  // One attribute (the tag with the category name stripped) and one formatted value; an
  // invalid attribute empties the category with a warning.
  QvCIFCategory(const std::string& name, const std::string& tag, const std::string& value);

  // Cells taken as they are (already CIF tokens), row after row; not checked.
  static QvCIFCategory FromColumns(std::string name, std::vector<std::string> attributes,
                                   std::vector<std::string> values);

  const std::string& GetName() const { return name_; }
  const std::vector<std::string>& GetAttributes() const { return attributes_; }
  const std::vector<std::string>& GetValues() const { return values_; }
  std::size_t NumRows() const { return attributes_.empty() ? 0 : values_.size() / attributes_.size(); }
  bool IsLoop() const { return NumRows() >= 2; }

  // A pair category gains one attribute; a loop gains a column holding value in every row.
  bool AddItem(const std::string& attribute, const std::string& value);
  // Needs one new value per row (a surplus below the number of attributes is dropped).
  bool AddColumn(const std::string& attribute, std::vector<std::string> values);
  bool AddRow(std::vector<std::string> values);
  bool AddRow(const std::string& value);
  bool RemoveAttribute(const std::string& attribute);
  // Changes nothing for an absent attribute or a row beyond the category.
  void SetCell(const std::string& attribute, std::size_t row, const std::string& value);
  // Pair categories only: loops refuse with a warning.
  bool SetItem(const std::string& attribute, const std::string& value);
  // Adds the attribute (filled with fill) and rows of fill as needed, then sets the cell.
  bool SetLoopCell(const std::string& attribute, std::size_t row, const std::string& value,
                   const std::string& fill);
  // The column from the first row down, cleaned unless raw; empty for an absent attribute.
  std::vector<std::string> GetColumn(const std::string& attribute, bool raw = false) const;
  std::vector<std::string> GetTags() const;
  bool HasAttribute(const std::string& attribute) const;
  bool HasValidAttributes() const;
  bool IsConsistent() const;
  // Orders the rows by the number at the start of the attribute's cells; cells without one
  // sort last in row order. Rewritten cells are cleaned and formatted again.
  void SortRowsByNumber(const std::string& attribute);

 private:
  std::string StripPrefix(const std::string& attribute) const;
  std::ptrdiff_t Column(const std::string& attribute) const;
  void Clear();

  std::string name_;
  std::vector<std::string> attributes_;
  std::vector<std::string> values_;
};

}  // namespace QvChem

#endif
