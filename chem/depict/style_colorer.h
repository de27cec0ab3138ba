// The colour rule inside a depiction style: a scheme (what is coloured by), a default colour
// and colour tables keyed by real numbers, integers or texts, with each scheme's keyword,
// accepted key kinds and default table.

#ifndef QV_CHEM_DEPICT_STYLE_COLORER_H
#define QV_CHEM_DEPICT_STYLE_COLORER_H

#include <cstdint>
#include <map>
#include <memory>  // the state is owned and deep-copied
#include <span>    // the scheme table is handed out as constant data
#include <string>

#include "foundation/colour.h"

namespace QvChem {

// Flags of the key kinds a colourer accepts.
namespace QvStyleValueKind {
constexpr unsigned Integer = 1;
constexpr unsigned Double = 2;
constexpr unsigned Text = 4;
constexpr unsigned All = 7;
}  // namespace QvStyleValueKind

// Scheme numbers that have a meaning of their own to the code.
namespace QvStyleScheme {
constexpr unsigned None = 0xFFFFFFFF;
constexpr unsigned Solid = 1;
constexpr unsigned GenericData = 2;
constexpr unsigned BFactor = 4;
constexpr unsigned Chain = 5;
constexpr unsigned Element = 6;
constexpr unsigned Residue = 11;
}  // namespace QvStyleScheme

// One row of the scheme table: number, keyword and the key kinds the scheme accepts.
struct QvStyleSchemeInfo {
  unsigned number;
  const char* keyword;
  unsigned valueKinds;
};

// Every scheme with a keyword, in ascending number ("atomcolor" is both 108 and 200).
std::span<const QvStyleSchemeInfo> QvGetStyleSchemes();

class QvStyleColorer {
 public:
  // No scheme, empty property tag, opaque black, every key kind accepted, empty tables.
  QvStyleColorer();
  QvStyleColorer(const QvStyleColorer& other);
  QvStyleColorer& operator=(const QvStyleColorer& other);
  ~QvStyleColorer();

  unsigned GetScheme() const;
  const std::string& GetPropertyTag() const;
  void SetPropertyTag(const std::string& tag);
  const QvSystem::QvColor& GetDefaultColor() const;
  void SetDefaultColor(const QvSystem::QvColor& colour);
  unsigned GetValueKinds() const;
  // The key kinds of the scheme (2 for a scheme without a table row).
  void SetValueKinds();
  // Default colour (255, 0, 128) and the scheme's default table ("residue": default colour
  // (255, 0, 255)).
  void SetDefaultTable();

  // Creates or overwrites the entry when the colourer accepts the key's kind; false and no
  // change otherwise. A NaN key is refused as well: it has no place in an ordered table.
  bool AddColor(double key, const QvSystem::QvColor& colour);
  bool AddColor(int32_t key, const QvSystem::QvColor& colour);
  bool AddColor(const std::string& key, const QvSystem::QvColor& colour);

  const std::map<double, QvSystem::QvColor>& GetDoubleTable() const;
  const std::map<int32_t, QvSystem::QvColor>& GetIntegerTable() const;
  const std::map<std::string, QvSystem::QvColor>& GetTextTable() const;

  // Scheme, property tag, default colour, the three tables (count first) and value kinds,
  // the first difference deciding.
  bool operator<(const QvStyleColorer& other) const;
  bool operator==(const QvStyleColorer& other) const;
  // Same scheme, property tag, default colour and value kinds, and no entries here.
  bool IsPlainMatch(const QvStyleColorer& other) const;

 private:
  friend QvStyleColorer QvMakeStyleColorer(unsigned scheme);
  struct State;
  std::unique_ptr<State> state_;
};

// The colourer of a scheme: its default table and default colour, then its key kinds.
QvStyleColorer QvMakeStyleColorer(unsigned scheme);

}  // namespace QvChem

#endif
