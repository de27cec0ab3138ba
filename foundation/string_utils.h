// Byte-string helpers used by every subsystem: printf-style formatting, number <-> text,
// text -> bool, trimming and case folding, the three tokenisers, joining and a small
// wildcard matcher. No locale, no Unicode, no state kept between calls.

#ifndef QV_FOUNDATION_STRING_UTILS_H
#define QV_FOUNDATION_STRING_UTILS_H

#include <cstdarg>   // va_list form of the formatter
#include <cstddef>
#include <cstdint>   // 64-bit unsigned number text
#include <list>      // the list form of QvTokenize
#include <string>
#include <vector>

namespace QvSystem {

// printf into a std::string. A null format gives "". Failures (a result that would pass
// 2147483647 characters, a format error, memory exhaustion) give "" after a warning.
std::string QvFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string QvFormatStringV(const char* format, va_list args);

// Formats a double with one of the conversion letters e, f, g, E, F, G. Precision 0 keeps
// printf's default precision. Any other letter gives false and leaves out untouched.
bool QvDoubleToString(double value, std::string& out, char conversion, unsigned precision);
// The same with a length-modifier text placed before the letter. Only "" and "l" are valid
// for a double argument; any other modifier gives false and leaves out untouched.
bool QvDoubleToString(double value, std::string& out, char conversion, unsigned precision,
                      const std::string& lengthModifier);

// Digits from "0123456789abcdefghijklmnopqrstuvwxyz", so letters come out lower case.
// The result replaces out. A base outside 2..36 gives false and an empty out.
bool QvIntToString(int value, std::string& out, unsigned base);
bool QvUIntToString(std::uint64_t value, std::string& out, unsigned base);

// "true" or "false".
std::string QvBoolToString(bool value);

// Whole-text integer parsers: blanks around the number, one sign ("-" or "+" for the signed
// form, only "+" for the unsigned one) directly before the digits, digits of the base (letters
// in either case above base 10). Overflow, junk and a base outside 2..36 give false and 0.
bool QvStringToInt(const std::string& text, int& value, unsigned base = 10);
bool QvStringToUInt(const std::string& text, unsigned int& value, unsigned base = 10);

// strtod forms; after the number only a run of spaces and tabs, then spaces, tabs and line
// feeds, may follow. An empty text fails. Failure gives false and 0. The float form narrows
// without a range test.
bool QvStringToFloat(const std::string& text, float& value);
bool QvStringToDouble(const std::string& text, double& value);

// "0"/"1", and case-insensitively yes/no, true/false, on/off, y/n, t/f. Other texts give
// false and leave value as it was.
bool QvStringToBool(const std::string& text, bool& value);

// Without leading and trailing spaces and tabs.
std::string QvTrimString(const std::string& text);
// Every tab becomes four spaces (no tab stops).
std::string QvExpandTabs(const std::string& text);
// Only "A" to "Z" are lowered.
std::string QvToLower(const std::string& text);
// Drops one pair of enclosing quotes when the first character is one of quoteChars and the
// last one equals it.
std::string QvStripQuotes(const std::string& text, const std::string& quoteChars);

// Splits at any of the delimiter characters. With merge, runs of delimiters separate fields
// and produce no empty ones; without it every delimiter ends a field (so "" gives one field).
bool QvTokenize(std::vector<std::string>& out, const std::string& text,
                const std::string& delimiters, bool merge);
bool QvTokenize(std::list<std::string>& out, const std::string& text,
                const std::string& delimiters, bool merge);

// Splits fields that may be quoted with one of quoteChars (a doubled quote stays inside the
// field); quotes are kept in the fields. False only for a non-empty text with no delimiters.
bool QvSplitQuoted(std::vector<std::string>& out, const std::string& text,
                   const std::string& delimiters, const std::string& quoteChars,
                   bool dropEmpty);
// One line of a comma-separated-style file: QvSplitQuoted keeping empty fields, then each
// field loses its enclosing quotes and has its doubled quotes collapsed.
bool QvTokenizeQuoted(std::vector<std::string>& out, const std::string& line, char delimiter,
                      char quote);

// Words separated by spaces, tabs, line feeds and carriage returns. With markGaps, a
// leading gap, a gap of two or more characters and a trailing gap each add one empty entry.
// maxEntries (0 = no limit) stops before a word once out holds that many entries; *stopOffset
// then gets the offset of that word, or the text's size when all of it was read.
bool QvSplitWhitespace(std::vector<std::string>& out, const std::string& line, bool markGaps,
                       std::size_t maxEntries = 0, std::size_t* stopOffset = nullptr);

// The strings with separator between them, and after the last one too when trailing is set.
std::string QvJoinStrings(const std::vector<std::string>& parts, const std::string& separator,
                          bool trailing);
// One line that QvTokenizeQuoted reads back into the same fields: a field that contains the
// separator or begins with the quote is quoted, with its quotes doubled.
std::string QvJoinFields(std::vector<std::string>::const_iterator first,
                         std::vector<std::string>::const_iterator last, char separator,
                         char quote);

// Byte-exact match with up to two "*" wildcards; more stars warn and never match.
bool QvStringMatch(const std::string& text, const std::string& pattern);

}  // namespace QvSystem

#endif
