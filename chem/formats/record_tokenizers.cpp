/*
 * Cuts an input stream into the text of one record at a time and picks a title out of such a text
 * without building a molecule. QvCreateTokenizer chooses the class for a format; NextRecord is
 * then called until it returns null, which stands for failure as well as for the end of the input.
 * The line-based formats collect their lines in buffer_, with line_ as scratch, and hand the
 * result over through TakeRecord. JSON, binary and CDX records bypass that buffer and come from
 * hooks or framing helpers. GetTitle looks only at the record it is given, so it neither reads nor
 * moves the input stream.
 */
#include "chem/formats/record_tokenizers.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "chem/formats/cdx_reader.h"    // record copy and title
#include "chem/formats/format_hooks.h"  // JSON cutting, binary record titles
#include "chem/formats/mol_format.h"
#include "foundation/error_handler.h"
#include "foundation/string_utils.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr size_t kInitialBuffer = 1 << 16;

bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so short lines need no length test by the
  // caller.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The first line of text (up to CR or LF) from pos; false when no line end follows.
bool LineAt(const std::string& text, size_t pos, std::string& line) {
  const size_t end = text.find_first_of("\r\n", pos);
  if (end == std::string::npos) return false;
  line.assign(text, pos, end - pos);
  return true;
}

}  // namespace

QvTokenizerBase::QvTokenizerBase() { buffer_.reserve(kInitialBuffer); }
QvTokenizerBase::~QvTokenizerBase() = default;

// Skipping here costs as much as reading: the record is built in full and dropped.
bool QvTokenizerBase::SkipRecord(QvPlatform::qvistream& in) { return NextRecord(in) != nullptr; }

std::unique_ptr<std::string> QvTokenizerBase::TakeRecord() {
  // Collected lines carry a line feed, so even a blank line makes the buffer non-empty. Empty
  // means that nothing was collected, and null tells the caller so.
  if (buffer_.empty()) return nullptr;
  // The record is a copy, not a move, so buffer_ keeps its storage for the records that follow.
  auto record = std::make_unique<std::string>(buffer_);
  buffer_.clear();
  return record;
}

// ---- line formats

std::unique_ptr<std::string> QvSMILESTokenizer::NextRecord(QvPlatform::qvistream& in) {
  buffer_.clear();
  while (in.getline(line_)) {
    // Blank lines, lines starting with '#' and lines starting with a blank or tab have no
    // structure in front, so they are passed over and do not count as records.
    if (line_.empty() || line_[0] == '#' || line_[0] == '\t' || line_[0] == ' ') continue;
    buffer_ = line_;
    buffer_ += '\n';
    break;
  }
  return TakeRecord();
}

// The title is everything after the first run of blanks, inner blanks included: "CCO ethyl
// alcohol" has its gap at 3, starts at 4 and gives "ethyl alcohol". A structure alone, or one
// followed only by blanks, has no title.
std::string QvSMILESTokenizer::GetTitle(const std::string& record) {
  if (record.find_first_not_of(" \t\r\n") == std::string::npos) return "";
  const size_t gap = record.find_first_of(" \t");
  if (gap == std::string::npos) return "";
  const size_t start = record.find_first_not_of(" \t\r\n", gap);
  if (start == std::string::npos) return "";
  const size_t end = record.find_first_of("\r\n", start);
  return record.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::unique_ptr<std::string> QvINCHITokenizer::NextRecord(QvPlatform::qvistream& in) {
  buffer_.clear();
  while (in.getline(line_)) {
    // Other lines between the identifiers are dropped without a warning and do not become part of
    // a record.
    if (!StartsWith(line_, "InChI=")) continue;
    buffer_ = line_;
    buffer_ += '\n';
    break;
  }
  return TakeRecord();
}

std::unique_ptr<std::string> QvCSVTokenizer::NextRecord(QvPlatform::qvistream& in) {
  buffer_.clear();
  // Each line is a record, a blank one too, since its line feed keeps the buffer from being empty.
  if (in.getline(line_)) {
    buffer_ = line_;
    buffer_ += '\n';
  }
  return TakeRecord();
}

std::string QvCSVTokenizer::GetTitle(const std::string& record) {
  // The line end comes off first, or it would be part of the title when the second field is the
  // last. A line with fewer than two fields has no title.
  std::string line = record;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::vector<std::string> fields;
  if (!QvSystem::QvTokenizeQuoted(fields, line, ',', '"') || fields.size() < 2) return "";
  return fields[1];
}

// ---- SD

std::unique_ptr<std::string> QvSDFTokenizer::NextRecord(QvPlatform::qvistream& in) {
  buffer_.clear();
  while (in.getline(line_)) {
    buffer_ += line_;
    buffer_ += '\n';
    // The delimiter line is already in the buffer, so it stays part of the record it closes.
    if (StartsWith(line_, "$$$$")) break;
    if (StartsWith(line_, "M  END")) {
      // After the end of the connection table, '>' announces data items and '$' the delimiter, and
      // both still belong to this record. Anything else, the end of the input included, closes it
      // here, so molecules that follow each other without "$$$$" are still separated. Peeking
      // leaves the byte for the next read.
      const int next = in.peek();
      if (next != '$' && next != '>') break;
    }
  }
  return TakeRecord();
}

std::string QvSDFTokenizer::GetTitle(const std::string& record) {
  std::string line;
  // A record whose first line has no line end gives an empty title.
  return LineAt(record, 0, line) ? line : "";
}

// ---- XYZ

namespace {

// The unsigned decimal count a line begins with after blanks; false when it begins otherwise.
bool LeadingCount(const std::string& line, size_t from, uint64_t& count) {
  while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
  // Only digits may follow the blanks, so a sign makes the call fail, while text after the digits
  // is ignored: "12 atoms" gives 12.
  if (from >= line.size() || !std::isdigit(static_cast<unsigned char>(line[from]))) return false;
  count = 0;
  for (size_t i = from; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
    // Up to this bound count * 10 + 9 still fits in 64 bits, so the next step cannot wrap. On this
    // failure count holds the digits read so far, and callers must not use it.
    if (count > (UINT64_MAX - 9) / 10) return false;
    count = count * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  return true;
}

}  // namespace

std::unique_ptr<std::string> QvXYZTokenizer::NextRecord(QvPlatform::qvistream& in) {
  buffer_.clear();
  if (!in.getline(line_)) return nullptr;
  uint64_t count;
  // A first line without a count, a blank one included, gives null although the line has been
  // consumed.
  if (!LeadingCount(line_, 0, count)) return nullptr;
  buffer_ = line_;
  buffer_ += '\n';
  // The bound is inclusive because a title line precedes the atoms: a count of 3 takes 4 more
  // lines, making 5 with the count line. If the input ends early, the lines found so far are still
  // returned as a record.
  for (uint64_t i = 0; i <= count && in.getline(line_); ++i) {
    buffer_ += line_;
    buffer_ += '\n';
  }
  return TakeRecord();
}

std::string QvXYZTokenizer::GetTitle(const std::string& record) {
  // The title is the second line, right after the count, and it needs a line end of its own to be
  // found.
  const size_t first = record.find('\n');
  std::string line;
  if (first == std::string::npos || !LineAt(record, first + 1, line)) return "";
  return line;
}

// ---- MacroModel

std::unique_ptr<std::string> QvMMODTokenizer::NextRecord(QvPlatform::qvistream& in) {
  constexpr size_t kLineLimit = 4095;  // the line buffer's capacity
  buffer_.clear();
  if (!in.getline(line_)) return nullptr;
  if (line_.size() > kLineLimit) line_.resize(kLineLimit);
  uint64_t count = 0;
  // The search starts at the second character, so whatever stands in the first does not matter.
  // The reset is needed because a count that overflows leaves a partial value behind.
  if (!LeadingCount(line_, 1, count)) count = 0;
  buffer_ = line_;
  buffer_ += '\n';
  if (count > 0) {
    for (uint64_t i = 0; i < count; ++i) {
      // With a count the record is all or nothing: if the input ends or a line has fewer than 4
      // characters before count lines are read, the part collected is thrown away.
      if (!in.getline(line_) || line_.size() < 4) {
        buffer_.clear();
        return nullptr;
      }
      if (line_.size() > kLineLimit) line_.resize(kLineLimit);
      buffer_ += line_;
      buffer_ += '\n';
    }
  } else {
    // Without a usable count the atoms run on to the first line of fewer than 4 characters or to
    // the end of the input. That short line is kept, but without a line feed.
    while (in.getline(line_)) {
      if (line_.size() > kLineLimit) line_.resize(kLineLimit);
      if (line_.size() < 4) {
        buffer_ += line_;
        break;
      }
      buffer_ += line_;
      buffer_ += '\n';
    }
  }
  return TakeRecord();
}

std::string QvMMODTokenizer::GetTitle(const std::string& record) {
  if (record.size() <= 8) return "";
  // The title is sought from the ninth character of the header line on. Reaching the line end
  // first means that there is none, and the test below keeps the search from going on into the
  // atom lines.
  const size_t start = record.find_first_not_of(" \t", 8);
  if (start == std::string::npos || record[start] == '\n' || record[start] == '\r') return "";
  const size_t end = record.find_first_of("\r\n", start);
  return QvSystem::QvTrimString(
      record.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// ---- MOL2

namespace {

void NonASCII(int byte) {
  const std::string detail =
      "value " + std::to_string(byte) + " is greater than the maximum 127";
  QvErrorHandler::Warning("Non ASCII character encountered in MOL2 tokenizer %s", detail.c_str());
}

}  // namespace

// A record ends where the next molecule's header begins, but that is known only after 11 bytes of
// it have been consumed. They are not put back: the next call finds the rest of the line, starting
// with "LECULE", and puts the missing part in front again. Successive calls must therefore read
// the same stream without a gap.
std::unique_ptr<std::string> QvMOL2Tokenizer::NextRecord(QvPlatform::qvistream& in) {
  static const char kHeader[] = "@<TRIPOS>MO";
  constexpr size_t kLook = 11;
  buffer_.clear();
  bool firstLine = true;
  for (;;) {
    const int next = in.peek();
    if (next < 0) break;
    if (next >= 128) {
      // The byte is consumed before the record is closed; if it were left, the next call would
      // stop at it again. Only the byte that starts a line is tested here.
      in.get();
      NonASCII(next);
      break;
    }
    // The buffer test lets the record's own header through; without it, a header as the first line
    // would end the record before it began.
    if (!buffer_.empty() && next == '@') {
      char look[kLook];
      size_t got = 0;
      bool ended = false, foreign = false;
      for (; got < kLook; ++got) {
        const int c = in.get();
        if (c < 0) {
          ended = true;
          break;
        }
        if (c >= 128) {
          NonASCII(c);
          foreign = true;
          break;
        }
        look[got] = static_cast<char>(c);
      }
      // Bytes cut by the end of input are part of this record's last line.
      if (ended) {
        buffer_.append(look, got);
        buffer_ += '\n';
        break;
      }
      if (foreign || std::memcmp(look, kHeader, kLook) == 0) break;
      // The 11 bytes belong to another section of the same molecule, so the rest of the line is
      // read and joined to them: "@<TRIPOS>AT" and "OM" make "@<TRIPOS>ATOM" again.
      in.getline(line_);
      buffer_.append(look, kLook);
      buffer_ += line_;
      buffer_ += '\n';
      continue;
    }
    if (!in.getline(line_)) break;
    // Restores the header bytes consumed when the previous record ended. Only the first line
    // qualifies, so a later line that happens to start this way is left alone.
    if (firstLine && StartsWith(line_, "LECULE")) buffer_ += kHeader;
    firstLine = false;
    buffer_ += line_;
    buffer_ += '\n';
  }
  return TakeRecord();
}

std::string QvMOL2Tokenizer::GetTitle(const std::string& record) {
  std::string line;
  const size_t header = record.find("@<TRIPOS>MOLECULE");
  // The name is the line after the header; a record without a header is taken to start with the
  // name itself.
  size_t from = 0;
  if (header != std::string::npos) {
    const size_t end = record.find('\n', header);
    if (end == std::string::npos) return "";
    from = end + 1;
  }
  if (!LineAt(record, from, line)) return "";
  // A line starting with five asterisks stands for a missing name and gives an empty title.
  return StartsWith(line, "*****") ? "" : line;
}

// ---- PDB

std::unique_ptr<std::string> QvPDBTokenizer::NextRecord(QvPlatform::qvistream& in) {
  buffer_.clear();
  while (in.getline(line_)) {
    // The line is added before the tests, so a closing line belongs to the record it ends. With
    // none of the three flags set, the whole input becomes one record.
    buffer_ += line_;
    buffer_ += '\n';
    // This prefix also matches "ENDMDL", so 0x2 cuts at the end of a model too. With 0x4 alone, a
    // plain "END" does not end the record.
    if ((flags_ & 0x2) && StartsWith(line_, "END")) break;
    if ((flags_ & 0x4) && StartsWith(line_, "ENDM")) break;
    // The fourth character must be a blank or missing, so that longer words starting with "TER" do
    // not match.
    if ((flags_ & 0x1) && StartsWith(line_, "TER") && (line_.size() == 3 || line_[3] == ' ')) break;
  }
  return TakeRecord();
}

std::string QvPDBTokenizer::GetTitle(const std::string& record) {
  // Tabs are expanded first because the tests below rely on fixed offsets from "COMPND".
  const std::string text = QvSystem::QvExpandTabs(record);
  // A record may end right after "COMPND": positions past the end compare unequal.
  const auto at = [&text](size_t pos, std::string_view expected) {
    return pos <= text.size() && text.compare(pos, expected.size(), expected) == 0;
  };
  size_t h = text.find("COMPND");
  for (; h != std::string::npos; h = text.find("COMPND", h + 6)) {
    // An entry that holds only the molecule's number has no name; the search goes on to the next
    // "COMPND".
    if (at(h + 10, "MOL_ID:")) continue;
    size_t start = h + 6;
    bool molecule = false;
    if (at(h + 6, "    ")) {
      start = h + 10;
    } else if (at(h + 10, " MOLECULE:")) {
      // On a numbered continuation line such as "COMPND   2 MOLECULE: LYSOZYME;" the keyword
      // starts at offset 10 with its blank, so the name begins after offset 20. The final ';' is
      // removed below, leaving "LYSOZYME".
      start = h + 20;
      molecule = true;
    }
    const size_t lineStart = text.rfind('\n', h) == std::string::npos ? 0 : text.rfind('\n', h) + 1;
    const size_t lineEnd = text.find_first_of("\r\n", h);
    if (lineEnd == std::string::npos) continue;
    // The title ends with the line or after its 72nd column, whichever comes first; later columns
    // are not part of it. An entry with nothing but blanks up to there is passed over.
    const size_t limit = std::min(lineEnd, lineStart + 72);
    if (start >= limit) continue;
    const size_t first = text.find_first_not_of(" \t", start);
    if (first == std::string::npos || first >= limit) continue;
    std::string title = QvSystem::QvTrimString(text.substr(first, limit - first));
    if (molecule && !title.empty() && title.back() == ';') title.pop_back();
    return QvSystem::QvTrimString(title);
  }
  return "";
}

// ---- CIF

std::unique_ptr<std::string> QvCIFTokenizer::NextRecord(QvPlatform::qvistream& in) {
  buffer_.clear();
  bool first = true;
  // A line that the previous call read but could not give back opens this record. As it counts as
  // the first line, the next "data_" line ends the record.
  if (!pendingLine_.empty()) {
    buffer_ = pendingLine_;
    buffer_ += '\n';
    pendingLine_.clear();
    first = false;
  }
  for (;;) {
    // The position is taken before each line, since a "data_" line is recognised only once it has
    // been read.
    const int64_t start = in.tell();
    if (!in.getline(line_)) break;
    if (!first && StartsWith(line_, "data_")) {
      // The next block starts here: back to its first byte when the buffer still holds it.
      if (!in.SeekInBuffer(start)) pendingLine_ = line_;
      break;
    }
    first = false;
    buffer_ += line_;
    buffer_ += '\n';
  }
  return TakeRecord();
}

std::string QvCIFTokenizer::GetTitle(const std::string& record) {
  const std::string text = QvSystem::QvExpandTabs(record);
  for (size_t d = text.find("data_"); d != std::string::npos; d = text.find("data_", d + 5)) {
    const size_t end = text.find_first_of("\r\n", d);
    if (end == std::string::npos) continue;
    // At most 73 characters follow the 5 of "data_". A bare "data_" gives a length of 0 and so an
    // empty title, and the search does not go on to a later block.
    const size_t stop = std::min(end, d + 78);
    return QvSystem::QvTrimString(text.substr(d + 5, stop > d + 5 ? stop - d - 5 : 0));
  }
  return "";
}

// ---- JSON

std::unique_ptr<std::string> QvJSONRecordTokenizer::NextRecord(QvPlatform::qvistream& in) {
  const QvFormatHooks hooks = QvGetFormatHooks();
  // Without the hook the caller gets null, as at the end of the input; only the warning tells the
  // two apart.
  if (hooks.nextJSONRecord == nullptr) {
    QvErrorHandler::Warning("Reading the %s format is not available in this build.",
                            QvGetFormatDescription(QvFormat::JSON));
    return nullptr;
  }
  return hooks.nextJSONRecord(in);
}

// Counts braces to find a "title" key of the outermost object. In
// {"atoms":[{"title":"x"}],"title":"A"} the first key lies at depth 2 and is passed over, so the
// result is "A".
std::string QvJSONRecordTokenizer::GetTitle(const std::string& record) {
  int depth = 0;
  bool escaped = false;
  for (size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (c == '"') {
      // A string: find its end, then see whether it is the top-level key "title".
      size_t j = i + 1;
      for (escaped = false; j < record.size(); ++j) {
        if (escaped) escaped = false;
        else if (record[j] == '\\') escaped = true;
        else if (record[j] == '"') break;
      }
      // The closing quote must lie 6 characters after the opening one, which is exactly the length
      // of the key.
      const bool isTitle = depth == 1 && record.compare(i, 7, "\"title\"") == 0 && j == i + 6;
      // Jumping to the closing quote keeps braces inside strings out of the depth count.
      i = j;
      if (!isTitle) continue;
      size_t k = record.find_first_not_of(" \t\r\n", j + 1);
      if (k == std::string::npos || record[k] != ':') return "";
      k = record.find_first_not_of(" \t\r\n", k + 1);
      // Only a string can be a title; a number, null or object as the value gives an empty one.
      if (k == std::string::npos || record[k] != '"') return "";
      const size_t close = record.find('"', k + 1);
      return record.substr(k + 1, close == std::string::npos ? std::string::npos : close - k - 1);
    }
  }
  return "";
}

// ---- binary records

std::unique_ptr<std::string> QvQvBTokenizer::NextRecord(QvPlatform::qvistream& in) {
  if (QvSystem::QvBAtEnd(in)) return nullptr;
  auto fail = [&](const char* message) -> std::unique_ptr<std::string> {
    // The warning is given only while input remains, so a record cut off by the end of the input
    // gives null quietly.
    if (!QvSystem::QvBAtEnd(in)) QvErrorHandler::Warning("%s", message);
    return nullptr;
  };
  char name[QvSystem::kQvBTagBufferSize];
  unsigned char code = 0;
  if (!QvSystem::QvBReadTagAndCode(in, name, code)) return fail("QvBReadTag failed in QvQvBTokenizer");
  // The record is put together anew: tag and code, then the length, then the body. The string is
  // thus a complete framed record that can be read like a stream, as GetTitle does.
  QvPlatform::qvosstream out;
  if (!QvSystem::QvBWriteTagAndCode(out, name, code))
    return fail("QvBWriteTag failed in QvQvBTokenizer");
  uint64_t length = 0;
  if (!QvSystem::QvBReadDataLength(in, UINT64_MAX, length))
    return fail("QvBReadDataLength failed in QvQvBTokenizer");
  // A length of zero gives null without a warning, so the caller sees the same result as at the
  // end of the input.
  if (length == 0) return nullptr;
  if (!QvSystem::QvBWriteDataLength64(out, length))
    return fail("QvBWriteDataLength failed in QvQvBTokenizer");
  // The body grows with what arrives, so a false length costs no more than the input holds.
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return fail("Failed to read the required number of bytes");
  if (out.write(body.data(), body.size()) != body.size())
    return fail("Failed to write the required number of bytes");
  return std::make_unique<std::string>(out.TakeString());
}

std::string QvQvBTokenizer::GetTitle(const std::string& record) {
  const QvFormatHooks hooks = QvGetFormatHooks();
  // The title can be read only through the hook; without it the title is empty and no warning is
  // given.
  if (hooks.readRecordTitle == nullptr) return "";
  QvPlatform::qvisstream in;
  if (!in.openstring(record.data(), record.size(), false)) return "";
  return hooks.readRecordTitle(in);
}

// ---- CDX

std::unique_ptr<std::string> QvCDXTokenizer::NextRecord(QvPlatform::qvistream& in) {
  return ReadCDXRecord(in);
}

std::string QvCDXTokenizer::GetTitle(const std::string& record) {
  QvPlatform::qvisstream in;
  std::string title;
  // A record that cannot be opened and one whose title cannot be read both give an empty title.
  if (!in.openstring(record.data(), record.size(), false) || !ReadCDXTitle(in, title)) return "";
  return title;
}

std::unique_ptr<QvTokenizerBase> QvCreateTokenizer(unsigned format, uint32_t pdbFlags) {
  // Null means that the format cannot be read or has no tokenizer, so callers must test the
  // result. pdbFlags matters for PDB only, where its bits choose which lines end a record.
  if (!QvIsReadableFormat(format)) return nullptr;
  switch (format) {
    case QvFormat::SMI: case QvFormat::USM: case QvFormat::ISM: case QvFormat::CAN:
    case QvFormat::CXSMILES:
      return std::make_unique<QvSMILESTokenizer>();
    case QvFormat::PDB: return std::make_unique<QvPDBTokenizer>(pdbFlags);
    case QvFormat::MOL2: case QvFormat::MOL2H: return std::make_unique<QvMOL2Tokenizer>();
    case QvFormat::SDF: return std::make_unique<QvSDFTokenizer>();
    case QvFormat::XYZ: return std::make_unique<QvXYZTokenizer>();
    case QvFormat::QVB: case QvFormat::QVZ: return std::make_unique<QvQvBTokenizer>();
    case QvFormat::MMOD: return std::make_unique<QvMMODTokenizer>();
    case QvFormat::CDX: return std::make_unique<QvCDXTokenizer>();
    case QvFormat::INCHI: return std::make_unique<QvINCHITokenizer>();
    case QvFormat::CSV: return std::make_unique<QvCSVTokenizer>();
    case QvFormat::JSON: return std::make_unique<QvJSONRecordTokenizer>();
    case QvFormat::CIF: case QvFormat::MMCIF: return std::make_unique<QvCIFTokenizer>();
    default: return nullptr;
  }
}

}  // namespace QvChem
