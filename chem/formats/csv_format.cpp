/*
 * Reads and writes molecules as comma-separated lines, with the column titles kept by the stream
 * between calls. Reading splits a line at commas, then decodes "|" inside each field back into
 * line breaks; writing applies the two encodings in the opposite order. The titles are settled by
 * the first call, from the first line when reading and from the first molecule when writing. Later
 * records are fitted to those columns.
 */
#include "chem/formats/csv_format.h"

#include <cctype>
#include <deque>
#include <memory>

#include "chem/formats/mol_writer.h"  // QvCreateSmilesOfCopy
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "foundation/number_text.h"
#include "foundation/string_utils.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// Whether the text parses as SMILES, without messages.
bool ParsesAsSmiles(const std::string& text) {
  QvGraphMolecule scratch;
  QvSmilesParserOptions options;
  // Failure is an ordinary answer here, since title lines are tested this way too.
  options.quiet = true;
  return QvParseSmiles(scratch, text, options);
}

// A value for one CSV field: its lines joined with "|", a piece quoted with apostrophes when
// it holds a "|" or begins with an apostrophe. Single-line values holding either are quoted
// too, so that every value reads back as written.
std::string PipeEncoded(const std::string& field) {
  const bool multiLine = field.find('\n') != std::string::npos;
  if (!multiLine && field.find('|') == std::string::npos && (field.empty() || field[0] != '\''))
    return field;
  std::vector<std::string> pieces;
  if (multiLine) {
    // Line ends become separators, so "a" and "b" on two lines are written as a|b. If the split
    // fails, the field goes out unencoded after a warning.
    if (!QvSystem::QvTokenize(pieces, field, "\r\n", true)) {
      QvErrorHandler::Warning("Unable to tokenize multi-line field: %s", field.c_str());
      return field;
    }
  } else {
    pieces.push_back(field);
  }
  return QvSystem::QvJoinFields(pieces.begin(), pieces.end(), '|', '\'');
}

}  // namespace

bool QvSplitCSVLine(const std::string& line, std::vector<std::string>& fields, bool pipeBlockCheck) {
  fields.clear();
  // Commas inside double quotes do not split. On success at least one field is left, so callers
  // may use fields[0] without a test.
  QvSystem::QvTokenizeQuoted(fields, line, ',', '"');
  if (fields.empty()) return false;
  if (pipeBlockCheck && fields.size() >= 2) {
    const std::string& second = fields[1];
    // The second field may still carry its opening double quote, in which case the "|" is looked
    // for one character later.
    const bool quoted = second.size() >= 2 && second[0] == '"' && second[1] == '|';
    if (second.size() >= 2 && (second[0] == '|' || quoted)) {
      std::vector<std::string> words;
      QvSystem::QvTokenizeQuoted(words, second, ' ', '\'');
      if (!words.empty() && !words[0].empty()) {
        const std::string& first = words[0];
        // For a second field of "|$R1$| name" the first word is "|$R1$|". It begins and ends with
        // "|", so those bars are not taken for line breaks.
        const char c = quoted ? (first.size() > 1 ? first[1] : '\0') : first[0];
        // A CXSMILES-style block in the second field: the line is taken as it stands.
        if (c == '|' && first.back() == '|') return true;
      }
    }
  }
  std::vector<std::string> pieces;
  for (std::string& field : fields) {
    pieces.clear();
    // A field that cannot be split keeps its text, and the line still counts as read.
    if (!QvSystem::QvTokenizeQuoted(pieces, field, '|', '\'')) {
      QvErrorHandler::Warning("Unable to tokenize pipe separated field: %s", field.c_str());
      continue;
    }
    field = QvSystem::QvJoinStrings(pieces, "\n", false);
  }
  return true;
}

bool QvReadCSVFields(qvmolistream& in, std::vector<std::string>& fields) {
  static thread_local std::string line;
  const QvSystem::QvScratchScope trim(line);
  if (!in.GetStream().getline(line)) return false;
  return QvSplitCSVLine(line, fields, in.GetFormat() == QvFormat::CSV);
}

bool QvReadCSVHeader(qvmolistream& in, std::vector<std::string>& titles, unsigned flavour) {
  std::vector<std::string> fields;
  if (!QvReadCSVFields(in, fields)) return false;
  std::vector<std::string> read;
  // Needs both the flavour bit and a first field that is not SMILES; otherwise the line counts as
  // data.
  if ((flavour & 0x1) && !ParsesAsSmiles(fields[0])) {
    read = fields;  // a title line; reading goes on after it
  } else {
    read.push_back("SMILES");
    if (fields.size() >= 2) read.push_back("TITLE");
    // Numbering starts after the first two columns: four fields give SMILES, TITLE,
    // QV_CSV_COLUMN_1 and QV_CSV_COLUMN_2.
    for (size_t i = 2; i < fields.size(); ++i)
      read.push_back("QV_CSV_COLUMN_" + QvSystem::QvUIntToString(static_cast<unsigned>(i - 1), 10));
    in.rewind();  // the line is the first molecule
  }
  titles = std::move(read);
  return !titles.empty();
}

bool QvReadCSVFile(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  std::vector<std::string>& titles = in.GetCSVHeader();
  const int64_t start = in.tell();
  bool titlesJustRead = false;
  if (titles.empty()) {
    // Titles come only from the first line, so a stream standing further on is rewound for them
    // and then put back where it was.
    if (start != 0) in.rewind();
    std::vector<std::string> read;
    const bool ok = QvReadCSVHeader(in, read, flavour);
    if (start != 0) in.seek(start);
    if (!ok) {
      // The placeholder makes the list non-empty, so later calls do not try the header again.
      titles.assign(1, "INVALID_FIELD_NAME");
      return false;
    }
    titles = std::move(read);
    titlesJustRead = true;
  }
  std::vector<std::string> fields;
  // A file of titles alone holds no record to fail.
  if (!QvReadCSVFields(in, fields)) {
    if (titlesJustRead) in.PassOverLines();
    return false;
  }
  // Only a first line read again with the titles already known can be the title line; a
  // data line that does not parse is a failed record, not a title.
  if (start == 0 && !titlesJustRead && (flavour & 0x1) && !ParsesAsSmiles(fields[0])) {
    if (!QvReadCSVFields(in, fields)) {
      in.PassOverLines();
      return false;
    }
  }
  bool result = true;
  const std::string& smiles = fields[0];
  size_t space = 0;
  while (space < smiles.size() && !std::isspace(static_cast<unsigned char>(smiles[space]))) ++space;
  size_t after = space;
  while (after < smiles.size() && std::isspace(static_cast<unsigned char>(smiles[after]))) ++after;
  // True only if text follows the blanks: "CCO ethanol" is reported, while "CCO" with trailing
  // blanks is not. The molecule is still filled, but the call returns false.
  if (space < smiles.size() && after < smiles.size()) {
    QvErrorHandler::Warning("SMILES field in CSV file format contains a title that will be lost:");
    QvErrorHandler::Warning("'%s'", smiles.c_str());
    result = false;
  }
  if (!QvSmilesToMol(mol, smiles)) return false;
  if (fields.size() >= 2 && !mol.SetTitle(fields[1])) return false;
  // Stops at the shorter list, so fields without a title and titles without a field are passed
  // over.
  for (size_t i = 2; i < titles.size() && i < fields.size(); ++i)
    if (!QvAddSDData(mol, titles[i], fields[i])) return false;
  return result;
}

void QvMakeCSVHeader(std::vector<std::string>& titles, const QvMolBase& mol) {
  titles.assign({"SMILES", "TITLE"});
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> pairs(QvGetSDDataPairList(mol));
  for (; pairs && pairs->IsValid(); pairs->Next()) titles.push_back(pairs->Target()->tag);
}

void QvWriteCSVRow(qvmolostream& out, std::vector<std::string> row) {
  // Must precede the join, because the reader undoes the comma quoting first and the "|" encoding
  // second.
  for (std::string& field : row) field = PipeEncoded(field);
  const std::string line = QvSystem::QvJoinFields(row.begin(), row.end(), ',', '"');
  out.GetStream().write(line);
  out << std::endl;
}

void QvWriteCSVHeader(qvmolostream& out, const std::vector<std::string>& titles, unsigned flavour) {
  if (flavour & 0x1) QvWriteCSVRow(out, titles);
}

bool QvWriteCSVFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour, const char* caller) {
  std::vector<std::string>& titles = out.GetCSVHeader();
  if (titles.empty()) {
    QvMakeCSVHeader(titles, mol);
    // The titles are kept even if the flavour bit stops them from being printed, so the columns
    // stay the same for the following rows.
    QvWriteCSVHeader(out, titles, flavour);
  }
  // Columns for which the molecule has no value stay empty; values whose tag is not among the
  // titles are not written.
  std::vector<std::string> row(titles.size());
  QvCreateSmilesOfCopy(row[0], mol, caller);
  row[1] = mol.GetTitle();
  std::deque<QvSDDataPair> pairs;
  {
    std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> it(QvGetSDDataPairList(mol));
    for (; it && it->IsValid(); it->Next()) pairs.push_back(*it->Target());
  }
  for (size_t i = 2; i < titles.size(); ++i) {
    // Each pair is used once. Two pairs with the same tag fill two columns of that name in order,
    // instead of the first value appearing twice.
    for (auto pair = pairs.begin(); pair != pairs.end(); ++pair) {
      if (pair->tag != titles[i]) continue;
      row[i] = std::move(pair->value);
      pairs.erase(pair);
      // The erase invalidates the iterator, so the loop has to end here.
      break;
    }
  }
  QvWriteCSVRow(out, std::move(row));
  return out.IsValid();
}

}  // namespace QvChem
