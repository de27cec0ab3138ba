// The keyword vocabulary of depiction styles: scheme keywords of the colourers, property
// keywords, and the value keywords of the numeric properties, both ways. One process-wide
// table, built on first use.

#ifndef QV_CHEM_DEPICT_STYLE_KEYWORDS_H
#define QV_CHEM_DEPICT_STYLE_KEYWORDS_H

#include <map>
#include <string>

namespace QvChem {

// What lookups give for a keyword that is not in a table.
constexpr unsigned kQvStyleNoKeyword = 0xFFFFFFFF;

class QvStyleKeywords {
 public:
  QvStyleKeywords();

  // The keyword of a number, or null when it has none.
  const std::string* SchemeName(unsigned scheme) const;
  const std::string* PropertyName(unsigned property) const;
  const std::string* ValueName(unsigned property, unsigned value) const;
  // The number of a keyword (exact, case-sensitive), or kQvStyleNoKeyword.
  unsigned SchemeNumber(const std::string& keyword) const;
  unsigned PropertyNumber(const std::string& keyword) const;
  unsigned ValueNumber(unsigned property, const std::string& keyword) const;

 private:
  struct Pair {
    std::map<unsigned, std::string> names;
    std::map<std::string, unsigned> numbers;
    void Add(unsigned number, const std::string& keyword) { names.emplace(number, keyword); }
    // Walked in ascending number, so a keyword under two numbers keeps the higher one.
    void Index() {
      for (const auto& [number, keyword] : names) numbers[keyword] = number;
    }
  };

  Pair schemes_;
  Pair properties_;
  std::map<unsigned, Pair> values_;
};

const QvStyleKeywords& QvGetStyleKeywords();

}  // namespace QvChem

#endif
