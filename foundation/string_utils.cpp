/*
 * Converts numbers and truth values to and from text, formats printf-style, and splits, joins and
 * wildcard-matches strings. The integer parsers differ in the limits and signs they allow but
 * share one digit loop, and float and double share one strtod wrapper. The splitters find field
 * bounds and pass them to a sink that writes the caller's container; the vector sink sets the
 * final length only when it is destroyed. Quoted lines take two passes: fields are cut with their
 * quotes still on, then unquoted. Failures come back as false or an empty string.
 */
#include "foundation/string_utils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "foundation/error_handler.h"

namespace QvSystem {

namespace {

constexpr std::size_t kFirstFormatSize = 8192;
// The largest int, and so the longest result vsnprintf can report.
constexpr std::size_t kMaxFormatSize = 2147483647;
constexpr char kDigitAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Unlike IsBlank this also takes line ends, so QvSplitWhitespace skips a trailing CR or LF while
// the integer parsers refuse one.
bool IsLineWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsValidBase(unsigned base) { return base >= 2 && base <= 36; }

// The value of c as a digit of base, or -1.
int DigitValue(char c, unsigned base) {
  int digit;
  if (c >= '0' && c <= '9')
    digit = c - '0';
  else if (c >= 'a' && c <= 'z')
    digit = 10 + (c - 'a');
  else if (c >= 'A' && c <= 'Z')
    digit = 10 + (c - 'A');
  else
    return -1;
  // A digit too large for the base counts as no digit: 8 in base 8 gives -1 and ends the number
  // there.
  return digit < static_cast<int>(base) ? digit : -1;
}

// Writes the digits of magnitude right to left into the end of buffer; returns the start.
char* WriteDigits(std::uint64_t magnitude, unsigned base, char* end) {
  char* p = end;
  // The body runs at least once, so 0 still gives one digit. 255 in base 16 writes f, then another
  // f before it.
  do {
    *--p = kDigitAlphabet[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  return p;
}

// Shared body of the integer parsers; limit is the largest magnitude allowed.
bool ParseInteger(const std::string& text, unsigned base, bool allowMinus,
                  std::uint64_t positiveLimit, std::uint64_t negativeLimit,
                  std::uint64_t& magnitude, bool& negative) {
  magnitude = 0;
  negative = false;
  if (!IsValidBase(base)) return false;
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size && IsBlank(text[pos])) ++pos;
  // Where minus is not allowed the sign stays unread, is then no digit, and the text fails for
  // having no digits; even -0 is refused.
  if (pos < size && (text[pos] == '+' || (allowMinus && text[pos] == '-'))) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::uint64_t limit = negative ? negativeLimit : positiveLimit;
  const std::size_t firstDigit = pos;
  std::uint64_t accumulator = 0;
  for (; pos < size; ++pos) {
    const int digit = DigitValue(text[pos], base);
    if (digit < 0) break;
    // limit is below 2^33, so the product cannot wrap in 64 bits.
    accumulator = accumulator * base + static_cast<unsigned>(digit);
    // Testing after each digit keeps the accumulator within the limit before the next
    // multiplication. For int, 2147483648 passes only behind a minus.
    if (accumulator > limit) return false;
  }
  // Empty text, blanks alone or a sign alone hold no number.
  if (pos == firstDigit) return false;
  while (pos < size && IsBlank(text[pos])) ++pos;
  // Only blanks may follow the digits, so 12a in base 10 and 1 2 are both refused.
  if (pos != size) return false;
  magnitude = accumulator;
  return true;
}

bool ParseReal(const std::string& text, double& value) {
  // Set before any return, because QvStringToFloat converts the result even when parsing fails.
  value = 0;
  if (text.empty()) return false;
  const char* start = text.c_str();
  char* stop = nullptr;
  const double parsed = std::strtod(start, &stop);
  const char* end = start + text.size();
  if (stop != end) {
    // An embedded NUL stops strtod before the end of the text and is not a blank.
    if (!IsBlank(*stop)) return false;
    for (const char* p = stop; p != end; ++p)
      if (!IsBlank(*p) && *p != '\n') return false;
  }
  value = parsed;
  return true;
}

// A byte set built once per call, so that scans test one table entry per character.
class CharSet {
 public:
  explicit CharSet(const std::string& chars) {
    // The cast matters where char is signed: a byte above 127 would otherwise index before the
    // table.
    for (char c : chars) member_[static_cast<unsigned char>(c)] = true;
  }
  bool Has(char c) const { return member_[static_cast<unsigned char>(c)]; }
  // A start equal to the text's size is allowed and finds nothing; TokenizeInto relies on that
  // after a delimiter in last place.
  std::size_t FindIn(const std::string& text, std::size_t from) const {
    for (std::size_t i = from; i < text.size(); ++i)
      if (Has(text[i])) return i;
    return std::string::npos;
  }
  std::size_t FindNotIn(const std::string& text, std::size_t from) const {
    for (std::size_t i = from; i < text.size(); ++i)
      if (!Has(text[i])) return i;
    return std::string::npos;
  }

 private:
  bool member_[256] = {};
};

// Fills a vector through its existing elements, so that a reader splitting line after line
// into the same vector reuses the field buffers instead of allocating them again.
class FieldSink {
 public:
  explicit FieldSink(std::vector<std::string>& out) : out_(out) {}
  // Cuts off fields left from an earlier, longer line, on every way out of the splitter. Until
  // this has run, the vector may still hold old entries behind the new ones.
  ~FieldSink() { out_.resize(count_); }
  FieldSink(const FieldSink&) = delete;
  FieldSink& operator=(const FieldSink&) = delete;

  // The text must not be an element of the vector being filled, since this overwrites elements
  // while the text is still being scanned.
  void Add(const std::string& text, std::size_t start, std::size_t length) {
    if (count_ < out_.size())
      out_[count_].assign(text, start, length);
    else
      out_.emplace_back(text, start, length);
    ++count_;
  }
  void AddEmpty(std::size_t fields) {
    for (std::size_t i = 0; i < fields; ++i) {
      // Clearing an existing string instead of replacing it lets it keep its buffer for a later
      // line.
      if (count_ < out_.size())
        out_[count_].clear();
      else
        out_.emplace_back();
      ++count_;
    }
  }
  std::size_t Count() const { return count_; }

 private:
  std::vector<std::string>& out_;
  std::size_t count_ = 0;
};

// Gives lists the same Add as FieldSink, but empties the list first, so its nodes are not reused.
class ListSink {
 public:
  explicit ListSink(std::list<std::string>& out) : out_(out) { out_.clear(); }
  void Add(const std::string& text, std::size_t start, std::size_t length) {
    out_.emplace_back(text, start, length);
  }

 private:
  std::list<std::string>& out_;
};

template <class Sink>
void TokenizeInto(Sink& sink, const std::string& text, const std::string& delimiters,
                  bool merge) {
  const CharSet delimiterSet(delimiters);
  // Merging treats a run of delimiters as one and gives no empty fields at either end: with a
  // comma, ",a,,b," gives a and b. Empty text gives no field.
  if (merge) {
    std::size_t start = delimiterSet.FindNotIn(text, 0);
    while (start != std::string::npos) {
      const std::size_t stop = delimiterSet.FindIn(text, start);
      sink.Add(text, start, stop == std::string::npos ? text.size() - start : stop - start);
      if (stop == std::string::npos) break;
      start = delimiterSet.FindNotIn(text, stop);
    }
    return;
  }
  // Without merging each delimiter ends a field, so "a,,b" gives three fields and "a," gives a and
  // an empty one. Empty text gives one empty field.
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = delimiterSet.FindIn(text, start);
    if (stop == std::string::npos) {
      sink.Add(text, start, text.size() - start);
      return;
    }
    sink.Add(text, start, stop - start);
    start = stop + 1;
  }
}

// Where a field that opens with a quote ends: at the first delimiter at or after the
// closing quote, or at the end of the text when the quote is never closed.
std::size_t QuotedFieldEnd(const std::string& text, std::size_t start,
                           const CharSet& delimiters) {
  const char quote = text[start];
  std::size_t search = start + 1;
  while (search < text.size()) {
    const std::size_t found = text.find(quote, search);
    if (found == std::string::npos) break;
    // Two quotes in a row are a quote inside the field, so both are skipped. In "a""b",c the pair
    // at 2 and 3 is passed over, the quote at 5 closes, and the comma at 6 is returned.
    if (found + 1 < text.size() && text[found + 1] == quote) {
      search = found + 2;
      continue;
    }
    return delimiters.FindIn(text, found);
  }
  return std::string::npos;
}

// Collapses doubled quotes between the first and last character, then drops the enclosing
// quotes; fields not wrapped in the quote are left alone.
void UnquoteField(std::string& field, char quote) {
  const std::size_t size = field.size();
  // Shorter fields have no room for a doubled quote between the enclosing ones and go straight to
  // the strip below.
  if (size > 3 && field.front() == quote && field.back() == quote) {
    std::size_t write = 1;
    for (std::size_t read = 1; read + 1 < size; ++read) {
      field[write++] = field[read];
      // The write position never passes the read position, so the character tested here is still
      // the original. The bound keeps the closing quote from being taken as the second of a pair.
      // A field of four quotes shrinks to three here and to one after the strip.
      if (field[read] == quote && read + 2 < size && field[read + 1] == quote) ++read;
    }
    field[write++] = quote;
    field.resize(write);
  }
  // The size test keeps a lone quote, which is both first and last character, from being stripped
  // twice.
  if (field.size() >= 2 && field.front() == quote && field.back() == quote) {
    field.pop_back();
    field.erase(0, 1);
  }
}

}  // namespace

std::string QvFormatString(const char* format, ...) {
  if (format == nullptr) return std::string();
  va_list args;
  va_start(args, format);
  std::string result = QvFormatStringV(format, args);
  va_end(args);
  return result;
}

std::string QvFormatStringV(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  // Ordinary messages fit the first buffer and need one pass and no heap buffer.
  char firstBuffer[kFirstFormatSize];
  va_list firstArgs;
  // vsnprintf uses up the list it is given, so each pass gets its own copy and args stays usable
  // for the second.
  va_copy(firstArgs, args);
  // Cleared so that EOVERFLOW below can only stem from this call.
  errno = 0;
  const int needed = std::vsnprintf(firstBuffer, sizeof firstBuffer, format, firstArgs);
  va_end(firstArgs);
  if (needed < 0) {
    // glibc reports a result longer than INT_MAX this way; other negatives are format errors.
    if (errno == EOVERFLOW)
      QvErrorHandler::Warning("Unable to resize string memory: %lu (%lu)",
                              static_cast<unsigned long>(kMaxFormatSize),
                              static_cast<unsigned long>(kMaxFormatSize));
    return std::string();
  }
  const std::size_t length = static_cast<std::size_t>(needed);
  // The length leaves out the terminating zero, so 8191 characters still fit the buffer and 8192
  // do not.
  if (length < kFirstFormatSize) return std::string(firstBuffer, length);

  // vsnprintf has told us the length; grow by doubling as far as needed, then format once.
  std::size_t size = kFirstFormatSize;
  // A length of 20000 takes the size from 8192 over 16384 to 32768; the string is cut back to
  // 20000 after formatting.
  while (size <= length) {
    // Reached only for a length of exactly 2147483647, where the terminating zero no longer fits.
    if (size >= kMaxFormatSize) {
      QvErrorHandler::Warning("Unable to resize string memory: %lu (%lu)",
                              static_cast<unsigned long>(size),
                              static_cast<unsigned long>(kMaxFormatSize));
      return std::string();
    }
    size = size * 2 > kMaxFormatSize ? kMaxFormatSize : size * 2;
  }
  std::string result;
  // A failed allocation becomes a warning and an empty string. The specific exceptions must be
  // caught before std::exception, their base, or their own messages would never appear.
  try {
    result.resize(size - 1);  // the string keeps room for the terminating zero itself
  } catch (const std::bad_alloc&) {
    QvErrorHandler::Warning("Unable to allocate string memory (%lu)",
                            static_cast<unsigned long>(size));
    return std::string();
  } catch (const std::length_error&) {
    QvErrorHandler::Warning("Unable to resize string memory error (%lu)",
                            static_cast<unsigned long>(size));
    return std::string();
  } catch (const std::exception&) {
    QvErrorHandler::Warning("Unable to resize string memory error exception (%lu)",
                            static_cast<unsigned long>(size));
    return std::string();
  }
  va_list secondArgs;
  va_copy(secondArgs, args);
  const int written = std::vsnprintf(result.data(), size, format, secondArgs);
  va_end(secondArgs);
  // Both passes must agree on the length; otherwise the caller gets an empty string rather than a
  // partly valid one.
  if (written < 0 || static_cast<std::size_t>(written) != length) return std::string();
  result.resize(length);
  return result;
}

bool QvDoubleToString(double value, std::string& out, char conversion, unsigned precision) {
  return QvDoubleToString(value, out, conversion, precision, std::string());
}

bool QvDoubleToString(double value, std::string& out, char conversion, unsigned precision,
                      const std::string& lengthModifier) {
  // strchr also finds the terminating zero of its string, so a zero conversion has to be ruled out
  // first. A refused call leaves out unchanged.
  if (conversion == '\0' || std::strchr("efgEFG", conversion) == nullptr) return false;
  // Any other modifier would make printf read the double as a different type.
  if (!lengthModifier.empty() && lengthModifier != "l") return false;
  std::string format = "%";
  // Precision 0 means none given, which leaves printf its default of six. Precision 3 with f
  // builds %0.3f, where the 0 has no effect because no width follows.
  if (precision != 0) {
    std::string digits;
    QvUIntToString(precision, digits, 10);
    format += "0.";
    format += digits;
  }
  format += lengthModifier;
  format += conversion;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  out = QvFormatString(format.c_str(), value);
#pragma GCC diagnostic pop
  return true;
}

bool QvIntToString(int value, std::string& out, unsigned base) {
  out.clear();
  if (!IsValidBase(base)) return false;
  // Widening before negating keeps -2147483648 from overflowing.
  const std::int64_t wide = value;
  const std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
  // The longest result is -2147483648 in base 2: 32 digits and a sign, 33 characters.
  char buffer[40];
  char* end = buffer + sizeof buffer;
  char* start = WriteDigits(magnitude, base, end);
  if (value < 0) *--start = '-';
  out.assign(start, end);
  return true;
}

bool QvUIntToString(std::uint64_t value, std::string& out, unsigned base) {
  out.clear();
  if (!IsValidBase(base)) return false;
  // Base 2 needs up to 64 digits.
  char buffer[72];
  char* end = buffer + sizeof buffer;
  out.assign(WriteDigits(value, base, end), end);
  return true;
}

std::string QvBoolToString(bool value) { return value ? "true" : "false"; }

bool QvStringToInt(const std::string& text, int& value, unsigned base) {
  std::uint64_t magnitude;
  bool negative;
  // The negative limit is one higher, since int reaches -2147483648 but only 2147483647.
  if (!ParseInteger(text, base, true, 2147483647u, 2147483648u, magnitude, negative)) {
    value = 0;
    return false;
  }
  // Negating in 64 bits keeps the magnitude 2147483648 in range until it becomes the smallest int.
  const std::int64_t wide = static_cast<std::int64_t>(magnitude);
  value = static_cast<int>(negative ? -wide : wide);
  return true;
}

bool QvStringToUInt(const std::string& text, unsigned int& value, unsigned base) {
  std::uint64_t magnitude;
  bool negative;
  if (!ParseInteger(text, base, false, 4294967295u, 4294967295u, magnitude, negative)) {
    value = 0;
    return false;
  }
  value = static_cast<unsigned int>(magnitude);
  return true;
}

bool QvStringToFloat(const std::string& text, float& value) {
  double wide;
  const bool ok = ParseReal(text, wide);
  value = static_cast<float>(wide);
  return ok;
}

bool QvStringToDouble(const std::string& text, double& value) { return ParseReal(text, value); }

bool QvStringToBool(const std::string& text, bool& value) {
  // Unlike the number parsers, a failure here leaves value as it was, so a caller can preset a
  // default. Blanks are not trimmed: yes with a space before it is refused.
  if (text.empty()) return false;
  if (text == "0" || text == "1") {
    value = text == "1";
    return true;
  }
  struct Word {
    const char* text;
    bool value;
  };
  static const Word words[] = {
      {"yes", true}, {"no", false}, {"true", true}, {"false", false}, {"on", true},
      {"off", false}, {"y", true},  {"n", false},   {"t", true},      {"f", false},
  };
  const std::string lowered = QvToLower(text);
  for (const Word& word : words) {
    if (lowered == word.text) {
      value = word.value;
      return true;
    }
  }
  return false;
}

std::string QvTrimString(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  // Text made of blanks alone brings first up to last and gives an empty string. Line ends are not
  // blanks here and stay.
  return text.substr(first, last - first);
}

std::string QvExpandTabs(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '\t')
      result.append(4, ' ');
    else
      result.push_back(c);
  }
  return result;
}

std::string QvToLower(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string QvStripQuotes(const std::string& text, const std::string& quoteChars) {
  // Removes one pair only, and only when both ends are the same character. Doubled quotes inside
  // stay doubled, unlike in UnquoteField.
  if (text.size() >= 2 && quoteChars.find(text.front()) != std::string::npos &&
      text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

bool QvTokenize(std::vector<std::string>& out, const std::string& text,
                const std::string& delimiters, bool merge) {
  FieldSink sink(out);
  TokenizeInto(sink, text, delimiters, merge);
  return true;
}

bool QvTokenize(std::list<std::string>& out, const std::string& text,
                const std::string& delimiters, bool merge) {
  ListSink sink(out);
  TokenizeInto(sink, text, delimiters, merge);
  return true;
}

bool QvSplitQuoted(std::vector<std::string>& out, const std::string& text,
                   const std::string& delimiters, const std::string& quoteChars,
                   bool dropEmpty) {
  // Made before the early returns so that they too leave out without entries of an earlier call.
  FieldSink sink(out);
  if (text.empty()) return true;
  if (delimiters.empty()) return false;
  const CharSet delimiterSet(delimiters);
  const CharSet quoteSet(quoteChars);
  std::size_t start = delimiterSet.FindNotIn(text, 0);
  if (start == std::string::npos) {
    // Text of n delimiters and nothing else separates n + 1 empty fields: two commas give three.
    if (!dropEmpty) sink.AddEmpty(text.size() + 1);
    return true;
  }
  if (!dropEmpty) sink.AddEmpty(start);
  for (;;) {
    std::size_t stop;
    // A quote as the very last character opens nothing and is taken as ordinary text.
    if (quoteSet.Has(text[start]) && start + 1 < text.size())
      stop = QuotedFieldEnd(text, start, delimiterSet);
    else
      stop = delimiterSet.FindIn(text, start);
    if (stop == std::string::npos) {
      sink.Add(text, start, text.size() - start);
      return true;
    }
    sink.Add(text, start, stop - start);
    const std::size_t next = delimiterSet.FindNotIn(text, stop);
    if (next == std::string::npos) {
      // Every trailing delimiter is followed by one empty field: in "a,," stop is 1 and the size
      // 3, which adds two.
      if (!dropEmpty) sink.AddEmpty(text.size() - stop);
      return true;
    }
    // The first delimiter only ends the field before it; each further one adds an empty field. In
    // "a,,b" stop is 1 and next is 3, which adds one.
    if (!dropEmpty) sink.AddEmpty(next - stop - 1);
    start = next;
  }
}

bool QvTokenizeQuoted(std::vector<std::string>& out, const std::string& line, char delimiter,
                      char quote) {
  const bool ok = QvSplitQuoted(out, line, std::string(1, delimiter), std::string(1, quote),
                                false);
  // Runs after QvSplitQuoted has returned, when the vector has its final length and the quotes
  // have done their work of shielding delimiters.
  for (std::string& field : out) UnquoteField(field, quote);
  return ok;
}

bool QvSplitWhitespace(std::vector<std::string>& out, const std::string& line, bool markGaps,
                       std::size_t maxEntries, std::size_t* stopOffset) {
  FieldSink sink(out);
  const std::size_t size = line.size();
  std::size_t pos = 0;
  // Leading whitespace of any length gives a single empty entry. It is skipped here so that the
  // loop does not count it as a gap again.
  if (markGaps && size > 0 && IsLineWhitespace(line[0])) {
    sink.AddEmpty(1);
    while (pos < size && IsLineWhitespace(line[pos])) ++pos;
  }
  while (pos < size) {
    const std::size_t gapStart = pos;
    while (pos < size && IsLineWhitespace(line[pos])) ++pos;
    // A gap of two or more characters, or any whitespace at the end of the line, adds one empty
    // entry. With marking on, two spaces between a and b give a, an empty entry and b; one space
    // gives just a and b.
    if (markGaps && (pos == size || pos - gapStart >= 2)) sink.AddEmpty(1);
    if (pos == size) break;
    // At or past the limit (a gap entry may have just passed it) no further word is read.
    if (maxEntries != 0 && sink.Count() >= maxEntries) break;
    const std::size_t wordStart = pos;
    while (pos < size && !IsLineWhitespace(line[pos])) ++pos;
    sink.Add(line, wordStart, pos - wordStart);
  }
  // Either the start of the first word not read or the line's size, so a caller can take the rest
  // of the line from there.
  if (stopOffset != nullptr) *stopOffset = pos;
  return true;
}

std::string QvJoinStrings(const std::vector<std::string>& parts, const std::string& separator,
                          bool trailing) {
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) result += separator;
    result += parts[i];
  }
  // An empty list gives an empty string even when a trailing separator is asked for.
  if (trailing && !parts.empty()) result += separator;
  return result;
}

std::string QvJoinFields(std::vector<std::string>::const_iterator first,
                         std::vector<std::string>::const_iterator last, char separator,
                         char quote) {
  std::string line;
  for (auto it = first; it != last; ++it) {
    if (it != first) line.push_back(separator);
    const std::string& field = *it;
    // A quote further inside a field needs no quoting, because QvSplitQuoted heeds a quote only
    // where it opens a field.
    const bool needsQuotes =
        field.find(separator) != std::string::npos || (!field.empty() && field[0] == quote);
    if (!needsQuotes) {
      line += field;
      continue;
    }
    line.push_back(quote);
    for (char c : field) {
      line.push_back(c);
      // Doubles inner quotes, the form UnquoteField collapses: with a comma and a double quote,
      // x,"y is written as "x,""y".
      if (c == quote) line.push_back(quote);
    }
    line.push_back(quote);
  }
  return line;
}

bool QvStringMatch(const std::string& text, const std::string& pattern) {
  if (text == pattern) return true;
  const std::size_t firstStar = pattern.find('*');
  if (firstStar == std::string::npos) return false;
  const std::size_t lastStar = pattern.rfind('*');
  const std::size_t prefixSize = firstStar;
  const std::size_t suffixSize = pattern.size() - lastStar - 1;
  // Without this the subtraction for the suffix comparison below would wrap.
  if (text.size() < prefixSize || text.size() < suffixSize) return false;
  if (text.compare(0, prefixSize, pattern, 0, prefixSize) != 0) return false;
  if (text.compare(text.size() - suffixSize, suffixSize, pattern, lastStar + 1, suffixSize) != 0)
    return false;
  const std::size_t middleStart = firstStar + 1;
  // For a*b*c the stars are at 1 and 3, so the middle starts at 2 and has one character. A single
  // star leaves no middle.
  const std::size_t middleSize = lastStar > firstStar ? lastStar - middleStart : 0;
  if (std::string::npos != pattern.find('*', middleStart) &&
      pattern.find('*', middleStart) != lastStar) {
    QvErrorHandler::Warning(
        "QvStringMatch doesn't support more than two wildcards, *'s, in a pattern");
    return false;
  }
  // A prefix and a suffix that would share characters of the text do not match.
  if (text.size() < prefixSize + suffixSize) return false;
  // One star, or two side by side with nothing between them, accepts whatever lies between prefix
  // and suffix.
  if (lastStar == firstStar || lastStar == middleStart) return true;
  if (text.size() < prefixSize + suffixSize + 1) return false;
  // The earliest occurrence after the prefix is enough: if it runs into the suffix, a later one
  // would too. For abc against a*b*c, b is found at 1 and ends at 2, where the suffix starts, so
  // it matches.
  const std::size_t found = text.find(pattern.c_str() + middleStart, prefixSize, middleSize);
  return found != std::string::npos && found + middleSize <= text.size() - suffixSize;
}

}  // namespace QvSystem
