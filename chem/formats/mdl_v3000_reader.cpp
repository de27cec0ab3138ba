/*
 * Reads a V3000 connection table from a stream into a molecule. QvReadV3000ConnectionTable drives
 * it: the counts line, the atom block, the bond block, QvFinishMDLTable, then the remaining
 * blocks, of which the stereo collections are kept and several others skipped. QvReadV3000Line
 * joins continued lines; the field parsers take the fixed fields from the front and leave the
 * offset at which the properties begin. QvV3000IdMap, filled by the atom block, translates the ids
 * in the file to positions in the atom table, so bonds and collections can be read only after the
 * atoms.
 */
#include "chem/formats/mdl_v3000_reader.h"

#include <strings.h>  // strncasecmp: atom lists may be written "not["

#include <cctype>
#include <cstdio>
#include <cstring>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_stereo_groups.h"
#include "chem/model/element_data.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "foundation/non_finite.h"
#include "foundation/string_utils.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// The size given to getline for the caller's line buffer, which must therefore hold at least 81
// characters.
constexpr size_t kLineSize = 81;
constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;
constexpr size_t kPrefixLength = 7;  // "M  V30 "

bool StartsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

bool StartsWith(const std::string& line, const char* prefix) {
  // compare clips the range to the line, so a line shorter than the prefix is simply unequal.
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(const std::string& text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

// A field ends at a blank outside double quotes: the CTfile format quotes a value that holds
// blanks ("NOT [N,O]"). A quote with no partner is an ordinary character.
size_t FieldEnd(const std::string& text, size_t pos) {
  // In NOT"[N, O]" x the quoted part is jumped over and the field ends at the blank before x. In
  // A"b c the quote has no partner, so the field is A"b.
  while (pos < text.size() && !IsBlank(text[pos])) {
    const size_t close = text[pos] == '"' ? text.find('"', pos + 1) : std::string::npos;
    pos = close != std::string::npos ? close + 1 : pos + 1;
  }
  return pos;
}

// The text of a field written in double quotes, a doubled quote standing for one; other
// fields as they are.
std::string Unquoted(const std::string& field) {
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
  std::string text;
  text.reserve(field.size() - 2);
  // The bounds leave out the outer quotes. For "a""b" the loop adds a, then one quote while
  // skipping its twin, then b.
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    text += field[i];
    if (field[i] == '"' && field[i + 1] == '"') ++i;
  }
  return text;
}

// "[C,N]", "NOT[C,N]" or, with blanks that a quoted field may hold, "NOT [C,N]".
bool IsAtomList(const std::string& symbol) {
  if (symbol.size() >= 2 && symbol[0] == '[') return true;
  // Five characters is the shortest form let through, such as NOT[C; the comparison ignores case.
  if (symbol.size() < 5 || strncasecmp(symbol.c_str(), "NOT", 3) != 0) return false;
  size_t open = 3;
  SkipBlanks(symbol, open);
  return open < symbol.size() && symbol[open] == '[';
}

// A field of digits with at most one "-", which makes it negative.
bool IntegerField(const std::string& text, size_t& pos, int& value) {
  // On failure value is untouched and pos rests at the start of the field, past the blanks, so a
  // caller can step over it with FieldEnd. Both -5 and 5- give -5; +5 and 5.0 are refused.
  SkipBlanks(text, pos);
  const size_t end = FieldEnd(text, pos);
  if (end == pos) return false;
  long long number = 0;
  bool negative = false, digit = false;
  for (size_t i = pos; i < end; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      if (number < 1000000000) number = number * 10 + (c - '0');
    } else if (c == '-' && !negative) {
      negative = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  value = static_cast<int>(negative ? -number : number);
  pos = end;
  return true;
}

// Splits at the separators, runs counting once and leading ones skipped.
std::vector<std::string> SplitAt(const std::string& text, const char* separators) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < text.size()) {
    pos = text.find_first_not_of(separators, pos);
    if (pos == std::string::npos) break;
    // At the last part find_first_of gives npos, which min turns into the end of the text.
    const size_t end = std::min(text.find_first_of(separators, pos), text.size());
    parts.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return parts;
}

// The (key, value) of a property; false when it does not split into exactly two parts.
bool KeyValue(const std::string& property, std::string& key, std::string& value) {
  // CFG=1 gives CFG and 1. A run of = signs counts as one, so CFG==1 gives the same; CFG, CFG= and
  // CFG=1=2 are refused.
  const size_t first = property.find_first_not_of('=');
  if (first == std::string::npos) return false;
  const size_t equals = property.find('=', first);
  if (equals == std::string::npos) return false;
  const size_t valueStart = property.find_first_not_of('=', equals);
  if (valueStart == std::string::npos) return false;
  // A second run of "=" makes a third part.
  if (property.find('=', valueStart) != std::string::npos) return false;
  key = property.substr(first, equals - first);
  value = property.substr(valueStart);
  return true;
}

// Query, lone-pair and pseudo-atom symbols that name no element and are no damage.
bool IsKnownPseudoSymbol(const std::string& name) {
  static const char* const kKnown[] = {"A", "Q", "L", "LP", "Lp", "M", "AH", "QH", "XH", "MH",
                                       "Pol", "Mod", "H+"};
  // The comparison respects case, so lp is not known although LP and Lp are.
  for (const char* known : kKnown)
    if (name == known) return true;
  return false;
}

// The atom symbol of a V3000 line: element, isotope of D and T, R-group label or name.
// False for a symbol that cannot be one (digits or signs: the fields have shifted).
bool ApplySymbol(QvAtomBase& atom, const std::string& symbol, const std::string& line) {
  // The element lookup comes first, so a symbol that names an element is not taken for a label,
  // list or name. Symbols it does not know leave the atomic number 0 the atom was created with.
  const unsigned z = QvGetAtomicNumFromSymbol(symbol.c_str());
  if (z == 1) {
    atom.SetAtomicNum(1);
    if (symbol == "D") atom.SetIsotope(2);
    else if (symbol == "T") atom.SetIsotope(3);
    return true;
  }
  if (z > 1) {
    atom.SetAtomicNum(z);
    return true;
  }
  // These stay unnamed atoms of number 0; for R# a label can still come from the RGROUPS property.
  if (symbol == "R#" || symbol == "*" || symbol == "X") return true;
  unsigned label = 0;
  // symbol may be empty here; symbol[0] is then the null character, so the label parser is not
  // called.
  if (symbol[0] == 'R' && QvParseRGroupLabel(symbol.c_str(), label)) {
    atom.SetMapIdx(label);
    return true;
  }
  if (symbol.empty()) {
    QvErrorHandler::Warning("Unrecognized atom symbol in line: %s", line.c_str());
    return true;
  }
  if (IsAtomList(symbol)) {
    // The elements of the list are not kept, only the fact that there was one.
    atom.SetName("L");
    return true;
  }
  std::string name = symbol.substr(0, 7);
  // A quoted symbol may hold blanks, so the cut at 7 characters can end in one. A name of blanks
  // alone becomes empty, as npos + 1 is 0.
  name.erase(name.find_last_not_of(" \t") + 1);
  atom.SetName(name);
  if (IsKnownPseudoSymbol(name)) return true;
  QvErrorHandler::Warning("Unrecognized atom symbol in line: %s", line.c_str());
  // H+ was accepted above, before this test. An unknown word such as Foo is kept with a warning,
  // while 1.25 in the symbol's place makes the atom block fail.
  for (char c : name)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

void ApplyRGroups(QvMDLAtomInfo& info, const std::string& value, const std::string& line) {
  // (1 3) gives count 1 and label 3. (2 1 3) gives label 1, and the second label is dropped with a
  // warning. A zero or unreadable count or label leaves the atom as it was.
  const std::vector<std::string> items = SplitAt(value, " ()");
  unsigned count = 0, label = 0;
  if (items.size() < 2 || !QvSystem::QvStringToUInt(items[0], count) || count == 0 ||
      !QvSystem::QvStringToUInt(items[1], label) || label == 0) {
    QvErrorHandler::Warning("Problem parsing Rgroup labels at line: %s", line.c_str());
    return;
  }
  info.atom->SetAtomicNum(0);
  // Properties are applied after the symbol and the mapping field, so this label replaces a map
  // index set by either.
  info.atom->SetMapIdx(label);
  info.rgroup = label;
  if (items.size() > 2)
    QvErrorHandler::Warning("Ignored unsupported multiple Rgroup labels at line: %s",
                            line.c_str());
}

// Applies the KEY=VALUE properties of an atom line. A number out of range is ignored silently,
// whereas a property that cannot be split ends the work on this line; the properties before it
// stay applied and the atom is kept.
void ApplyAtomProperties(QvMDLAtomInfo& info, const std::string& line, size_t offset,
                         bool& parities) {
  if (offset == std::string::npos) return;
  QvAtomBase& atom = *info.atom;
  const std::vector<std::string> tokens = QvSplitV3000Properties(line, offset);
  std::string property, key, value;
  for (size_t at = 0; at < tokens.size(); ++at) {
    // QvGetV3000Property returns how many tokens beyond this one it used, so at lands on the last
    // of them and the loop step moves on to the next property.
    at += QvGetV3000Property(at, tokens, property);
    if (!KeyValue(property, key, value)) {
      QvErrorHandler::Warning("Problem parsing atom properties at line: %s", line.c_str());
      return;
    }
    int number = 0;
    unsigned unsignedNumber = 0;
    if (key == "CHG") {
      if (QvSystem::QvStringToInt(value, number) && number >= -15 && number <= 15)
        atom.SetFormalCharge(number);
    } else if (key == "CFG") {
      if (QvSystem::QvStringToUInt(value, unsignedNumber) && unsignedNumber <= 3 &&
          unsignedNumber > 0) {
        atom.SetData<unsigned>(QvMDLAtomParityTag(), unsignedNumber);
        // Parity 3, either, is stored too but does not raise parities, since it gives no
        // configuration.
        parities |= unsignedNumber == 1 || unsignedNumber == 2;
      }
    } else if (key == "MASS" && atom.GetAtomicNum() != 0) {
      // An atom of number 0 does not get here: its MASS ends at the unrecognized property warning
      // below.
      if (QvSystem::QvStringToInt(value, number) && number >= 1 && number <= 273)
        atom.SetIsotope(static_cast<unsigned>(number));
    } else if (key == "VAL") {
      if (QvSystem::QvStringToInt(value, number) && number >= -1 && number <= 14) {
        // VAL=-1 is stored as code 15 and VAL=3 as 3; VAL=0 leaves the code as it was.
        if (number == -1) info.valence_code = 15;
        else if (number > 0) info.valence_code = static_cast<uint8_t>(number);
      }
    } else if (key == "RAD") {
      if (QvSystem::QvStringToUInt(value, unsignedNumber) && unsignedNumber >= 1 &&
          unsignedNumber <= 3)
        info.radical = static_cast<uint8_t>(unsignedNumber);
    } else if (key == "RGROUPS" && !value.empty() && value[0] == '(') {
      // A value without the opening parenthesis falls to the next branch and is ignored.
      ApplyRGroups(info, value, line);
    } else if (key == "ATTCHPT" || key == "ATTCHORD" || key == "INVRET" || key == "EXACHG" ||
               key == "CLASS" || key == "SEQID" || key == "RGROUPS") {
      // Query and template features this reader does not keep.
    } else {
      QvErrorHandler::Warning("Unrecognized atom property in line: %s", line.c_str());
    }
  }
}

// Turns the CFG of a bond line into the marks of mdl_stereo.h. The bond must already have its
// order, which decides what a CFG value means, and a double bond its entry in mask.
void ApplyBondProperties(QvBondBase& bond, const std::string& line, size_t offset,
                         std::vector<unsigned char>& mask, bool& marks) {
  if (offset == std::string::npos) return;
  QvMolBase* mol = bond.GetParent();
  const char* title = mol ? mol->GetTitle() : "";
  const int number = static_cast<int>(bond.GetIdx() + 1);
  const std::vector<std::string> tokens = QvSplitV3000Properties(line, offset);
  std::string property, key, value;
  for (size_t at = 0; at < tokens.size(); ++at) {
    at += QvGetV3000Property(at, tokens, property);
    if (!KeyValue(property, key, value)) {
      QvErrorHandler::Warning("Problem parsing bond properties at line: %s", line.c_str());
      return;
    }
    if (key == "CFG") {
      unsigned cfg = 0;
      if (!QvSystem::QvStringToUInt(value, cfg) || cfg < 1 || cfg > 3) continue;
      const unsigned order = bond.GetOrder();
      if (order == 3) {
        QvErrorHandler::Warning("Invalid bond stereomark ignored on bond number %d of %s", number,
                                title);
      } else if (order == 1) {
        // The file numbers the marks differently from the molecule: CFG 1 becomes Wedge (2), CFG 3
        // becomes Hash (1) and CFG 2 becomes Either (5).
        const unsigned mark =
            cfg == 1 ? QvMDLBondMark::Wedge : cfg == 3 ? QvMDLBondMark::Hash : QvMDLBondMark::Either;
        bond.SetData<unsigned>(kBondStereoTag, mark);
        // An either mark fixes no configuration, so on its own it does not raise marks.
        marks |= cfg != 2;
      } else if (order == 2) {
        if (cfg == 2) {
          bond.SetData<unsigned>(kBondStereoTag, QvMDLBondMark::EitherDouble);
          // Takes back the 1 that QvReadV3000BondBlock set for this double bond.
          if (bond.GetIdx() < mask.size()) mask[bond.GetIdx()] = 0;
        } else {
          QvErrorHandler::Warning(
              "Invalid double bond stereomark ignored on bond number %d of %s", number, title);
        }
      }
    } else if (key == "RXCTR" || key == "ENDPTS" || key == "ATTACH") {
      QvErrorHandler::Warning("The %s bond property is ignored in line %s", key.c_str(),
                              line.c_str());
    } else {
      QvErrorHandler::Warning("Unrecognized bond property in line: %s", line.c_str());
    }
  }
}

// Logical lines without their prefix until one that begins with (or, exactly, is) end.
bool SkipBlock(QvPlatform::qvistream& in, const char* end, bool exact) {
  std::string logical;
  for (;;) {
    // When the input ends or a line lacks the V3000 prefix the skip fails, so a block without its
    // end line does not swallow what follows the table.
    if (!QvReadV3000Line(in, logical, false)) return false;
    if (exact ? logical == end : StartsWith(logical, end)) return true;
  }
}

// Enters the index of an atom or bond line; false, with the message, for an index below 1,
// a repeated one or one the map refuses.
bool RecordIndex(QvV3000IdMap& ids, int index, uint32_t position, const char* what) {
  // The duplicate test comes before Add so that a repeated index gets its own message. The texts
  // are format strings that take what and then index, in that order.
  const char* message = nullptr;
  if (index < 1) message = "Invalid V3000 %s index, %d!";
  else if (ids.Contains(static_cast<uint32_t>(index))) message = "Invalid V3000 duplicate %s index, %d!";
  else if (!ids.Add(static_cast<uint32_t>(index), position)) message = "Error recording %s index, %d!";
  if (message == nullptr) return true;
  QvErrorHandler::Warning(message, what, index);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Id map

void QvV3000IdMap::Clear() {
  // last_ below 0 marks an empty map. dense_ means that the ids so far are 1, 2, 3 and so on in
  // step with their positions and need no table.
  last_ = -1;
  dense_ = true;
  search_.clear();
}

bool QvV3000IdMap::Add(uint32_t id, uint32_t position) {
  // Positions are expected as 0, 1, 2 and so on. While each id is its position plus 1, only last_
  // changes. Ids 1, 2, 7 leave this mode at 7, whose position is 2: 1 and 2 are copied to the
  // table as positions 0 and 1, then 7 is entered as 2. Only Clear brings the dense mode back.
  if (id == 0) return false;
  if (dense_) {
    if (id == position + 1) {
      last_ = id;
      return true;
    }
    dense_ = false;
    if (last_ > 0) {
      search_.reserve(static_cast<size_t>(last_) * 2);
      for (uint32_t known = 1; known <= static_cast<uint32_t>(last_); ++known)
        search_.emplace(known, known - 1);
    }
  }
  // emplace refuses an id already present and keeps its first position.
  if (!search_.emplace(id, position).second) return false;
  last_ = id;
  return true;
}

bool QvV3000IdMap::Contains(uint32_t id) const {
  if (id == 0 || last_ < 0) return false;
  if (dense_) return id <= static_cast<uint32_t>(last_);
  return search_.count(id) != 0;
}

uint32_t QvV3000IdMap::Lookup(uint32_t id) const {
  // No range check is made here: an id beyond a dense map gives a position past the end, and 0
  // wraps round to the largest value. Callers ask Contains first and compare the position with the
  // size of the atom table.
  if (dense_) return id - 1;
  const auto found = search_.find(id);
  return found == search_.end() ? UINT32_MAX : found->second;
}

// ---------------------------------------------------------------------------------------
// Lines and fields

bool QvReadV3000Line(QvPlatform::qvistream& in, std::string& out, bool keepPrefix) {
  // Joins physical lines that end in - into one logical line: "1 C 0 0 -" followed by "1.5 0"
  // gives "1 C 0 0 1.5 0". With keepPrefix the first prefix stays, which the atom and bond field
  // parsers count on; those of continuation lines are dropped in either case.
  out.clear();
  static thread_local std::string physical;
  const QvSystem::QvScratchScope trim(physical);
  bool first = true;
  for (;;) {
    if (!in.getline(physical)) return false;
    if (!StartsWith(physical, "M  V30 ")) {
      // A line without the prefix is handed back only if it came first; after a continuation out
      // keeps what was joined so far. The result is false both times.
      if (first) out = physical;
      return false;
    }
    if (first && keepPrefix) out = physical;
    else out.append(physical, kPrefixLength, std::string::npos);
    first = false;
    // The prefix test guarantees at least 7 characters, so back is valid even on a line that holds
    // nothing more.
    if (physical.back() != '-') return true;
    out.pop_back();
  }
}

bool QvParseV3000Number(const std::string& text, size_t& pos, float& value) {
  // Works on a copy of the position, so pos and value change only on success and the caller can
  // try another parser from the same place.
  size_t at = pos;
  SkipBlanks(text, at);
  if (at >= text.size()) return false;
  bool negative = false;
  if (text[at] == '-') {
    negative = true;
    ++at;
  }
  float whole = 0, fraction = 0, scale = 1;
  bool point = false, digit = false;
  unsigned decimals = 0;
  for (; at < text.size() && !IsBlank(text[at]); ++at) {
    const char c = text[at];
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      if (!point) {
        whole = whole * 10 + static_cast<float>(c - '0');
      } else {
        // With at most 7 decimals fraction stays below 10000000 and scale does not exceed it,
        // whole numbers that a float holds exactly. Longer fractions are left to the fallback in
        // QvParseV3000AtomFields.
        if (++decimals > 7) return false;
        fraction = fraction * 10 + static_cast<float>(c - '0');
        scale *= 10;
      }
    } else {
      return false;
    }
  }
  if (!digit) return false;
  // For -1.25 this is 1 + 25 / 100, and the next line negates it.
  value = whole + fraction / scale;
  if (negative) value = -value;
  pos = at;
  return true;
}

bool QvParseV3000AtomFields(const std::string& line, QvV3000AtomFields& out) {
  out = QvV3000AtomFields();
  // The line still has its prefix. Position 6 is the blank that ends it, from which SkipBlanks
  // reaches the index field; min covers a shorter line.
  size_t pos = std::min<size_t>(6, line.size());
  SkipBlanks(line, pos);
  if (!IntegerField(line, pos, out.index)) {
    QvErrorHandler::Warning("Problem parsing atom index field: %s", line.c_str() + pos);
    out.index = 0;
    return false;
  }
  SkipBlanks(line, pos);
  const size_t symbolEnd = FieldEnd(line, pos);
  out.symbol = Unquoted(line.substr(pos, symbolEnd - pos));
  pos = symbolEnd;
  size_t at = pos;
  // The numbers are read with at, while pos stays behind the symbol, so the fallback can start
  // again from there when one of them is refused.
  if (QvParseV3000Number(line, at, out.x) && QvParseV3000Number(line, at, out.y) &&
      QvParseV3000Number(line, at, out.z)) {
    SkipBlanks(line, at);
    const size_t mapStart = at;
    // Once the coordinates are read, a bad mapping field is final; the fallback is not tried for
    // it.
    if (!IntegerField(line, at, out.map)) {
      QvErrorHandler::Warning("Problem parsing atom mapping field: %s", line.c_str() + mapStart);
      return false;
    }
    pos = at;
  } else {
    // Exponents and other forms the fixed reader refuses.
    std::string words[4];
    size_t count = 0;
    at = pos;
    // The fourth word is the mapping number, which this route has to read as well before the
    // properties can start.
    while (count < 4) {
      SkipBlanks(line, at);
      if (at >= line.size()) break;
      const size_t end = FieldEnd(line, at);
      words[count++] = line.substr(at, end - at);
      at = end;
    }
    const char* rest = line.c_str() + std::min(pos + 1, line.size());
    if (count < 3 || !QvSystem::QvStringToFloat(words[0], out.x) ||
        !QvSystem::QvStringToFloat(words[1], out.y) ||
        !QvSystem::QvStringToFloat(words[2], out.z)) {
      QvErrorHandler::Warning("Problem parsing xyz coordinates: %s", rest);
      return false;
    }
    if (count < 4 || !QvSystem::QvStringToInt(words[3], out.map)) {
      QvErrorHandler::Warning("Problem parsing aamap value: %s", rest);
      return false;
    }
    pos = at;
  }
  SkipBlanks(line, pos);
  // npos tells ApplyAtomProperties that the line has no properties.
  out.propertyOffset = pos < line.size() ? pos : std::string::npos;
  return true;
}

bool QvParseV3000BondFields(const std::string& line, QvV3000BondFields& out) {
  out = QvV3000BondFields();
  static const char* const kMessages[] = {
      "Problem parsing bond index field: %s", "Problem parsing bond type field: %s",
      "Problem parsing atom1 endpoint field: %s", "Problem parsing atom2 endpoint field: %s"};
  int* fields[] = {&out.index, &out.type, &out.first, &out.second};
  size_t pos = std::min<size_t>(6, line.size());
  bool ok = true;
  // Goes through the four fields even after a bad one, which is set to 0 and stepped over, but
  // reports only the first. "1 x 3 4" gives index 1, type 0, endpoints 3 and 4, and a false
  // result.
  for (int i = 0; i < 4; ++i) {
    SkipBlanks(line, pos);
    const size_t start = pos;
    if (IntegerField(line, pos, *fields[i])) continue;
    if (ok) QvErrorHandler::Warning(kMessages[i], line.c_str() + start);
    ok = false;
    *fields[i] = 0;
    pos = FieldEnd(line, start);
  }
  SkipBlanks(line, pos);
  out.propertyOffset = pos < line.size() ? pos : std::string::npos;
  return ok;
}

// ---------------------------------------------------------------------------------------
// Properties

bool QvRegroupV3000Tokens(std::vector<std::string>& tokens) {
  // Brings parenthesised lists to one shape. KEY=(2 1 3), which the blanks cut into KEY=(2, 1 and
  // 3), becomes KEY, =(, 2, 1, 3 and ). QvGetV3000Property and the collection reader look for
  // exactly these tokens.
  std::vector<std::string> result;
  result.reserve(tokens.size() + 4);
  bool changed = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    const size_t special = token.find_first_of("=()");
    const size_t equals = token.find('=');
    // A plain CFG=1 has its = in the middle with no parenthesis after it, so it stays one token. A
    // token that starts with a quote is left alone whatever it holds.
    const bool takesPart =
        !token.empty() && token[0] != '"' && special != std::string::npos &&
        (special == 0 || special == token.size() - 1 ||
         (equals != std::string::npos && equals + 1 < token.size() && token[equals + 1] == '('));
    if (!takesPart) {
      result.push_back(token);
      continue;
    }
    auto splitOpen = [&result](const std::string& text, size_t open) {
      // open is where =( starts. The text before it is the key and the text after it the first
      // item; either may be missing, and no empty token is made for it.
      if (open > 0) result.push_back(text.substr(0, open));
      result.push_back("=(");
      if (open + 2 < text.size()) result.push_back(text.substr(open + 2));
    };
    if (token.back() == ')') {
      // "KEY=(1)" opens and closes in one token.
      const std::string inner = token.substr(0, token.size() - 1);
      if (const size_t open = inner.find("=("); open != std::string::npos) splitOpen(inner, open);
      else if (!inner.empty()) result.push_back(inner);
      result.push_back(")");
      changed = true;
    } else if (token.back() == '=') {
      changed = true;
      // KEY= and (2 written apart also give KEY, =( and 2; the second token is used up here.
      if (i + 1 < tokens.size() && !tokens[i + 1].empty() && tokens[i + 1][0] == '(') {
        if (token.size() > 1) result.push_back(token.substr(0, token.size() - 1));
        result.push_back("=(");
        if (tokens[i + 1].size() > 1) result.push_back(tokens[i + 1].substr(1));
        ++i;
      }
    } else if (const size_t open = token.find("=("); open != std::string::npos) {
      splitOpen(token, open);
      changed = true;
    } else {
      result.push_back(token);
    }
  }
  tokens.swap(result);
  return changed;
}

size_t QvGetV3000Property(size_t at, const std::vector<std::string>& tokens,
                          std::string& property) {
  // Joins a property back into one string and returns the number of extra tokens used. RGROUPS,
  // =(, 1, 3 and ) give "RGROUPS=(1 3)" and 4; CFG=1 followed by MASS=13 gives "CFG=1" and 0. at
  // must be a valid position.
  property = tokens[at];
  if (at + 1 >= tokens.size()) return 0;
  const std::string& next = tokens[at + 1];
  if (next == "=(") {
    property += "=(";
    size_t used = 1;
    bool firstItem = true;
    for (size_t k = at + 2; k < tokens.size(); ++k) {
      ++used;
      if (tokens[k] == ")") break;
      if (!firstItem) property += ' ';
      property += tokens[k];
      firstItem = false;
    }
    // The closing parenthesis is added even when the tokens ran out before one was found.
    property += ')';
    return used;
  }
  if (!next.empty() && next[0] == '=') {
    property += next;
    if (at + 2 < tokens.size()) {
      property += tokens[at + 2];
      return 2;
    }
    return 1;
  }
  return 0;
}

std::vector<std::string> QvSplitV3000Properties(const std::string& text, size_t offset) {
  std::vector<std::string> tokens;
  // An offset at or past the end gives no tokens.
  size_t pos = offset;
  while (pos < text.size()) {
    SkipBlanks(text, pos);
    if (pos >= text.size()) break;
    const size_t end = FieldEnd(text, pos);
    tokens.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  QvRegroupV3000Tokens(tokens);
  return tokens;
}

// ---------------------------------------------------------------------------------------
// Blocks

bool QvReadV3000AtomBlock(qvmolistream& in, QvMolBase& mol, unsigned atomCount,
                          QvV3000IdMap& atomIds, std::vector<QvMDLAtomInfo>& atoms,
                          bool& parities) {
  QvPlatform::qvistream& stream = in.GetStream();
  atomIds.Clear();
  static thread_local std::string line;
  const QvSystem::QvScratchScope trim(line);
  if (!stream.getline(line) || !StartsWith(line, "M  V30 BEGIN ATOM")) {
    QvErrorHandler::Warning("Invalid V3000 atom block format! %s", mol.GetTitle());
    return false;
  }
  QvV3000AtomFields fields;
  for (unsigned i = 0; i < atomCount; ++i) {
    if (!QvReadV3000Line(stream, line, true)) return false;
    if (!QvParseV3000AtomFields(line, fields)) {
      QvErrorHandler::Warning("Invalid V3000 atom block format at line: %s", line.c_str());
      return false;
    }
    // The position recorded is the one the atom is about to take in atoms, so this must come
    // before push_back. With ids 1, 2, 3 and a table that starts empty the map stays dense.
    if (!RecordIndex(atomIds, fields.index, static_cast<uint32_t>(atoms.size()), "atom"))
      return false;
    QvMDLAtomInfo info;
    info.atom = mol.NewAtom(0u);
    // The table gets a copy of info, so the properties further down must go to atoms.back() and
    // not to the local one.
    atoms.push_back(info);
    QvAtomBase& atom = *info.atom;
    if (!ApplySymbol(atom, fields.symbol, line)) {
      QvErrorHandler::Warning("Invalid V3000 atom block format at line: %s", line.c_str());
      return false;
    }
    if (QvSystem::QvIsNonFinite(fields.x) || QvSystem::QvIsNonFinite(fields.y) ||
        QvSystem::QvIsNonFinite(fields.z))
      return QvRefuseNonFiniteCoordinate(mol, static_cast<unsigned>(atoms.size()), "V3000");
    mol.SetCoords(&atom, fields.x, fields.y, fields.z);
    // A positive mapping number replaces the label that a symbol such as R3 stored as map index,
    // so this has to follow ApplySymbol. A negative one is reported and ignored.
    if (fields.map < 0)
      QvErrorHandler::Warning("Problem parsing atom-atom mapping in line: %s", line.c_str());
    else if (fields.map > 0)
      atom.SetMapIdx(static_cast<unsigned>(fields.map));
    ApplyAtomProperties(atoms.back(), line, fields.propertyOffset, parities);
  }
  // The end line must come straight after the declared number of atoms; surplus atom lines make
  // the read fail.
  return stream.getline(line) && StartsWith(line, "M  V30 END ATOM");
}

bool QvReadV3000BondBlock(qvmolistream& in, QvMolBase& mol, const QvV3000IdMap& atomIds,
                          std::vector<QvMDLAtomInfo>& atoms, unsigned bondCount,
                          QvV3000IdMap& bondIds, std::vector<unsigned char>& mask,
                          bool& marks, bool& aromatic) {
  QvPlatform::qvistream& stream = in.GetStream();
  static thread_local std::string line;
  const QvSystem::QvScratchScope trim(line);
  if (!stream.getline(line) || !StartsWith(line, "M  V30 BEGIN BOND")) {
    QvErrorHandler::Warning("Invalid V3000 bond block begin format!");
    return false;
  }
  bondIds.Clear();
  QvV3000BondFields fields;
  auto atomOf = [&](int id) -> QvAtomBase* {
    // Gives null for an id the atom block did not define. The cast needs an id that is not
    // negative, which the endpoint tests below make sure of before the first call.
    if (!atomIds.Contains(static_cast<uint32_t>(id))) return nullptr;
    const uint32_t position = atomIds.Lookup(static_cast<uint32_t>(id));
    return position < atoms.size() ? atoms[position].atom : nullptr;
  };
  for (unsigned i = 0; i < bondCount; ++i) {
    if (!QvReadV3000Line(stream, line, true)) return false;
    if (!QvParseV3000BondFields(line, fields)) {
      QvErrorHandler::Warning("Invalid V3000 bond block format at line: %s", line.c_str());
      return false;
    }
    if (!RecordIndex(bondIds, fields.index, i, "bond")) return false;
    if (fields.type < 0) {
      QvErrorHandler::Warning("Invalid V3000 bond type at line: %s", line.c_str());
      // A negative type is reported but not fatal: as 0 it becomes a single bond below.
      fields.type = 0;
    }
    if (fields.first < 0 || fields.second < 0) {
      QvErrorHandler::Warning("Invalid V3000 atom endpoint(s) at line: %s", line.c_str());
      return false;
    }
    if (fields.first == 0 || fields.second == 0 || fields.first == fields.second) {
      QvErrorHandler::Warning("Illegal bond specification for \"%s\": \"%s\"", mol.GetTitle(),
                              line.c_str());
      return false;
    }
    QvAtomBase* first = atomOf(fields.first);
    QvAtomBase* second = atomOf(fields.second);
    if (first != nullptr && second != nullptr && mol.GetBond(first, second) != nullptr) {
      QvErrorHandler::Warning("Invalid V3000 bond block, duplicate bond endpoints %d-%d",
                              fields.first, fields.second);
      // Clearing one endpoint leads to the common failure below, so no second bond is made between
      // the two atoms.
      first = nullptr;
    }
    QvBondBase* bond = nullptr;
    if (first != nullptr && second != nullptr) {
      // Types 1 to 3 are the order itself; other types are made with order 1. Of those, type 4 is
      // told apart by its int type and by the aromatic flag.
      const unsigned order = fields.type >= 1 && fields.type <= 3 ? fields.type : 1;
      bond = mol.NewBond(first, second, order);
    }
    if (bond == nullptr) {
      QvErrorHandler::Warning("Invalid V3000 bond block format or unable to create bond!");
      return false;
    }
    if (fields.type >= 1 && fields.type <= 3) {
      bond->SetIntType(fields.type);
    } else if (fields.type == 4) {
      bond->SetIntType(5);
      aromatic = true;
    } else {
      bond->SetIntType(1);
    }
    if (bond->GetOrder() == 2) {
      // mask is indexed by bond index and grows only at double bonds, so it can end up shorter
      // than the bond count; the gaps are filled with 0.
      if (mask.size() <= bond->GetIdx()) mask.resize(bond->GetIdx() + 1, 0);
      mask[bond->GetIdx()] = 1;
    }
    // Runs last, since CFG depends on the order and may clear the mask entry just set.
    ApplyBondProperties(*bond, line, fields.propertyOffset, mask, marks);
  }
  return stream.getline(line) && StartsWith(line, "M  V30 END BOND");
}

bool QvReadV3000ConnectionTable(qvmolistream& in, char* line, QvMolBase& mol) {
  QvPlatform::qvistream& stream = in.GetStream();
  if (!stream.getline(line, kLineSize) || !StartsWith(line, "M  V30 BEGIN CTAB")) {
    QvErrorHandler::Warning("Invalid V3000 connection table format!");
    return false;
  }
  unsigned atomCount = 0, bondCount = 0, sgroups = 0, constraints = 0, chiral = 0;
  // The 13 skips "M  V30 COUNTS". "5 4 0 0 1" stands for 5 atoms, 4 bonds and a set chiral flag; a
  // line with fewer than five numbers is refused.
  if (!stream.getline(line, kLineSize) || !StartsWith(line, "M  V30 COUNTS") ||
      std::sscanf(line + 13, "%u %u %u %u %u", &atomCount, &bondCount, &sgroups, &constraints,
                  &chiral) != 5) {
    QvErrorHandler::Warning("Invalid V3000 connection table count line!");
    return false;
  }
  QvSetMDLParity(mol, chiral != 0);

  // Tables grow with the lines actually read, never ahead of the input.
  static thread_local std::vector<QvMDLAtomInfo> atoms;
  static thread_local std::vector<unsigned char> mask;
  const QvSystem::QvScratchScope trim(atoms, mask);
  // The tables are static and may still hold entries of an earlier molecule. atoms has to start
  // empty, because its size gives the position recorded for the next atom.
  atoms.clear();
  mask.clear();
  QvV3000IdMap atomIds, bondIds;
  QvMDLTableFlags flags;
  if (atomCount > 0 && !QvReadV3000AtomBlock(in, mol, atomCount, atomIds, atoms, flags.parities))
    return false;
  if (bondCount > 0 && !QvReadV3000BondBlock(in, mol, atomIds, atoms, bondCount, bondIds, mask,
                                             flags.marks, flags.aromatic))
    return false;
  // Comes after both blocks, as its flags tell whether they held parities, marks or aromatic
  // bonds.
  QvFinishMDLTable(in, mol, atoms, mask, flags, true);

  bool sgroupWarned = false, rgroupWarned = false;
  // V3000 lines that match none of the branches, the end of the table among them, are passed over,
  // while a line without the prefix fails. Input that simply ends is treated like M  END.
  while (stream.getline(line, kLineSize)) {
    if (StartsWith(line, "M  END")) break;
    if (StartsWith(line, "M  V30 LINKNODE")) continue;
    if (StartsWith(line, "M  V30 BEGIN COLLECTION")) {
      // Collections name their atoms by the same ids as the bond endpoints, hence the atom map and
      // table.
      if (!QvReadV3000Collection(in, mol, atomIds, atoms)) return false;
    } else if (StartsWith(line, "M  V30 BEGIN TEMPLATE")) {
      QvErrorHandler::Warning("Unsupported SCSR Template information ignored");
      if (!SkipBlock(stream, "END TEMPLATE", true)) return false;
    } else if (std::strcmp(line, "M  V30 BEGIN SGROUP") == 0) {
      // The flag keeps this to one warning per table, however many such blocks follow.
      if (!sgroupWarned) QvErrorHandler::Warning("Unsupported Sgroup information ignored");
      sgroupWarned = true;
      if (!SkipBlock(stream, "END SGROUP", false)) return false;
    } else if (StartsWith(line, "M  V30 BEGIN RGROUP")) {
      if (!rgroupWarned) QvErrorHandler::Warning("Unsupported Rgroup definitions ignored");
      rgroupWarned = true;
      if (!SkipBlock(stream, "END RGROUP", false)) return false;
    } else if (!StartsWith(line, "M  V30 ")) {
      return false;
    }
  }
  // Unless flavor bit 0x2 is set, the stereo atoms that no collection took go into one group:
  // absolute when the counts line had the chiral flag, else racemic. This has to come last, once
  // the collections have made their groups.
  if ((in.GetFlavor(in.GetFormat()) & 0x2) == 0) QvCreateMDLStereoGroup(mol, false);
  return true;
}

}  // namespace QvChem
