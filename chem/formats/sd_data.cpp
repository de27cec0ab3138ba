/*
 * Reads the data items that follow a connection table, stores them on the molecule as tag and
 * value, and finds where a record ends. QvReadMDLRecordEnd drives this by peeking at the next line
 * and passing each header to ReadSDDataItem. An item may itself consume the "$$$$" line, so it
 * reports that through a flag and the caller must stop at once, or it would read into the next
 * record. The remaining functions skip text: the rest of a record, or the dollar lines at the
 * current position.
 */
#include "chem/formats/sd_data.h"

#include <cstring>

#include "chem/model/tag_data.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// A line shorter than the prefix does not match, so "$$$" is no terminator, while "$$$$" with text
// after it is.
bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Reads a "$RGP" block up to "$END RGP" (false: "$$$$" or the end came first).
bool SkipRGroupBlock(QvPlatform::qvistream& in, std::string& line, bool& recordEnd) {
  while (in.getline(line)) {
    if (StartsWith(line, "$END RGP")) return true;
    if (StartsWith(line, "$$$$")) {
      recordEnd = true;
      return false;
    }
  }
  return false;
}

// A value line beginning "$$$$" ends the item and the whole record, blank line or not, so a
// value written straight against the terminator cannot swallow the next record.
bool ReadSDDataItem(qvmolistream& in, const std::string& header, QvMolBase& mol,
                    bool isSDFile, bool& recordEnded) {
  QvPlatform::qvistream& stream = in.GetStream();
  recordEnded = false;
  std::string value;  // handed to the molecule, so not reused
  if (!stream.getline(value)) {
    QvErrorHandler::Warning("SD data item \"%s\" of \"%s\" ended with the input and was dropped",
                            header.c_str(), mol.GetTitle());
    return false;
  }
  // The terminator stands where the value should be: the item is still stored, with an empty
  // value.
  if (StartsWith(value, "$$$$")) {
    value.clear();
    recordEnded = true;
  }
  bool sawBlank = false;
  static thread_local std::string line;
  const QvSystem::QvScratchScope trim(line);
  // Value only grows inside the loop, so this test matters just on entry: an empty first line
  // means an empty value and nothing more is read.
  while (!value.empty()) {
    const int next = stream.peek();
    if (next < 0) {
      // No terminating blank line or "$$$$": the value may be cut, so it is not kept.
      QvErrorHandler::Warning(
          "SD data item \"%s\" of \"%s\" ended with the input and was dropped", header.c_str(),
          mol.GetTitle());
      return false;
    }
    if (IsLineEnd(next)) {
      // Outside SD files a blank line ends the item and stays unread. In SD files it ends the item
      // only if '>' or '$' follows: the lines a, blank, b, blank, "> <X>" give the value a and b
      // joined by one LF, the blank between them dropped.
      if (!isSDFile) break;
      while (IsLineEnd(stream.peek())) stream.skipline();
      const int after = stream.peek();
      if (after < 0) {
        QvErrorHandler::Warning(
            "SD data item \"%s\" of \"%s\" ended with the input and was dropped",
            header.c_str(), mol.GetTitle());
        return false;
      }
      sawBlank = true;
      if (after == '>' || after == '$') break;
      continue;
    }
    // Before the first blank line, a line starting with '>' or '$' is still value text; only
    // "$$$$" ends the item there.
    if (sawBlank && (next == '>' || next == '$')) break;
    if (!stream.getline(line)) return false;
    if (next == '$' && StartsWith(line, "$$$$")) {
      recordEnded = true;
      break;
    }
    if (!line.empty()) {
      value += '\n';
      value += line;
    }
  }
  // First '<' to last '>', so "> 25 <MW>" gives MW. A header without such a pair loses its item
  // but still returns true, as its lines are consumed and reading can go on.
  const size_t open = header.find('<');
  const size_t close = header.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close <= open) {
    QvErrorHandler::Warning("SD data header without a <tag> ignored in \"%s\": %s",
                            mol.GetTitle(), header.c_str());
    return true;
  }
  QvAddSDData(mol, header.substr(open + 1, close - open - 1), value);
  return true;
}

}  // namespace

bool QvReadSDDataItem(qvmolistream& in, const std::string& header, QvMolBase& mol,
                      bool isSDFile) {
  bool recordEnded = false;
  return ReadSDDataItem(in, header, mol, isSDFile, recordEnded);
}

// True only once a "$$$$" line has been consumed, which leaves the stream at the next record.
bool QvReadMDLRecordEnd(qvmolistream& in, QvMolBase& mol, bool isSDFile) {
  QvPlatform::qvistream& stream = in.GetStream();
  if (!isSDFile) {
    const int next = stream.peek();
    if (next != '$' && next != '>') return false;
  }
  // Not shared with the data item reader, which reads its own lines while this one is held.
  std::string line;
  for (;;) {
    const int next = stream.peek();
    if (next < 0) return false;
    if (IsLineEnd(next)) {
      if (!stream.skipline()) return false;
      continue;
    }
    // Decided by peeking, so a line that belongs to something else stays in the stream for the
    // caller.
    if (next != '$' && next != '>') return false;
    if (!stream.getline(line) || line.empty()) return false;
    if (StartsWith(line, "$$$$")) return true;
    if (line[0] == '>') {
      bool recordEnded = false;
      if (!ReadSDDataItem(in, line, mol, isSDFile, recordEnded)) return false;
      if (recordEnded) return true;
      continue;
    }
    if (!StartsWith(line, "$END CTAB")) return false;
    // R-group section of an RG file: its definitions are not read.
    for (;;) {
      if (stream.peek() != '$') {
        // Here line can hold a data header only from the read after "$END MOL"; its value is still
        // in the stream, and the outer loop resumes after the item.
        if (!line.empty() && line[0] == '>') {
          bool recordEnded = false;
          if (!ReadSDDataItem(in, line, mol, isSDFile, recordEnded)) return false;
          if (recordEnded) return true;
          break;
        }
        return false;
      }
      if (!stream.getline(line)) return false;
      if (StartsWith(line, "$$$$")) return true;
      if (StartsWith(line, "$RGP")) {
        QvErrorHandler::Warning("Unsupported Rgroup definitions ignored");
        bool ended = false;
        while (stream.getline(line)) {
          if (StartsWith(line, "$$$$")) return true;
          if (StartsWith(line, "$END MOL")) {
            ended = true;
            break;
          }
        }
        if (!ended || !stream.getline(line)) return false;
      }
    }
  }
}

// Leaves the stream just past the terminator, ready for the next record; false at the end of the
// input or, with nothing read, for other formats.
bool QvSkipToSDRecordEnd(qvmolistream& in) {
  if (in.GetFormat() != QvFormat::SDF) return false;
  std::string line;
  while (in.GetStream().getline(line))
    if (StartsWith(line, "$$$$")) return true;
  return false;
}

// Consumes lines while they begin with '$' and tells whether a known one was among them. An
// unknown line is consumed too but does not count, so false does not mean the stream stayed put.
bool QvSkipMDLDollarLines(QvPlatform::qvistream& in) {
  static const char* const kKnown[] = {"$$$$", "$DATM", "$RFMT", "$MFMT", "$DTYPE", "$DATUM",
                                       "$RDFILE"};
  bool recognised = false;
  bool warned = false;
  std::string line;
  while (in.peek() == '$') {
    if (!in.getline(line)) return false;
    if (StartsWith(line, "$END CTAB")) continue;
    if (StartsWith(line, "$RGP")) {
      if (!warned) QvErrorHandler::Warning("Unsupported Rgroup definitions ignored");
      warned = true;
      bool recordEnd = false;
      if (SkipRGroupBlock(in, line, recordEnd)) {
        recognised = true;
        continue;
      }
      // The block was cut short: true if "$$$$" ended it, false if the input did.
      return recordEnd;
    }
    // Returns at once, with this line consumed and what follows it unread.
    if (StartsWith(line, "$RXN")) return true;
    for (const char* known : kKnown)
      if (StartsWith(line, known)) recognised = true;
  }
  return recognised;
}

}  // namespace QvChem
