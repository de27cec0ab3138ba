/*
 * Turns a molecule's stored crystallographic tags and Cartesian coordinates into the text of one
 * CIF data block and writes it to a stream. The tags are first gathered into an entry, and output
 * goes ahead only when that entry is marked valid. Coordinates are then made fractional with the
 * entry's cell, and each value that could break a token passes through the quoting helpers. The
 * whole text is built before the stream is touched, so a molecule without a usable header writes
 * nothing. Block names already used are held by the stream, which lets several molecules share one
 * output without a name clash.
 */
#include "chem/structure/cif_writer.h"

#include <charconv>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>

#include "chem/formats/mol_format.h"
#include "chem/model/element_data.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

// ReadVector appends "VecSize" or "VecElement " and an index to these prefixes, so the first
// operator is looked up under "VecOfSymmopStrings::VecElement 0". The spelling is part of the
// lookup key.
const char* const kSymopPrefix = "VecOfSymmopStrings::";
const char* const kExtraPrefix = "ExtraCifFields::";

// %g with six significant digits in the C locale; "?" for what is not a number.
std::string General(double value) {
  if (!std::isfinite(value)) return "?";
  char text[64];
  // std::to_chars ignores the locale, so the decimal sign stays a point. Six digits with sign and
  // exponent fit easily in 64 characters, which is why the error code is not examined: 0.123456789
  // gives 0.123457.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The match is on the prefix and ignores letter case, so "Data_1" counts while "loop" without its
// underscore does not. Only the text is lowered, hence the keywords must be kept in lower case.
bool StartsWithKeyword(const std::string& text) {
  static const char* const kKeywords[] = {"data_", "loop_", "save_", "global_", "stop_"};
  for (const char* keyword : kKeywords) {
    const std::size_t n = std::char_traits<char>::length(keyword);
    if (text.size() < n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i)
      same = std::tolower(static_cast<unsigned char>(text[i])) == keyword[i];
    if (same) return true;
  }
  return false;
}

// A quoted value is closed by its quote before a blank; a text field by a line starting ';'.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The leading line feed is needed because a semicolon opens a text field only in the first column.
std::string TextField(const std::string& value) { return "\n;" + value + "\n;"; }

// value as one CIF token between the given quotes when they can hold it, else as a text field.
std::string Quoted(const std::string& value) {
  if (value.find_first_of("\n\r") == std::string::npos) {
    // An apostrophe inside the value does no harm unless a blank follows it: 5'-end becomes
    // '5'-end'. One at the very end is refused too, so O5' goes between double quotes. An empty
    // value passes and becomes a pair of apostrophes.
    const bool apostropheSafe = !Contains(value, "' ") && !Contains(value, "'\t") &&
                                (value.empty() || value.back() != '\'');
    if (apostropheSafe) return "'" + value + "'";
    const bool doubleSafe = !Contains(value, "\" ") && !Contains(value, "\"\t") &&
                            (value.empty() || value.back() != '"');
    if (doubleSafe) return "\"" + value + "\"";
  }
  return TextField(value);
}

// A label or other loop value: bare when CIF reads it back as the same text, else quoted.
std::string Token(const std::string& value) {
  // Bare "?" and "." mean unknown and inapplicable in CIF, and the listed first characters start
  // tags, comments, quotes or other syntax, so such values must be quoted to remain plain text.
  bool bare = !value.empty() && !StartsWithKeyword(value) && value != "?" && value != "." &&
              std::string("_#$'\";[]").find(value.front()) == std::string::npos;
  for (char c : value) bare = bare && !IsBlank(c) && static_cast<unsigned char>(c) >= 0x20;
  return bare ? value : Quoted(value);
}

// The name rule: "?" as it is, a value already written as one quoted token as it is, anything
// else between apostrophes (or the quoting that can hold it).
std::string NameValue(const std::string& value) {
  // Between quotes this would read as a literal question mark instead of an unknown value.
  if (value == "?") return value;
  if (value.find('\'') != std::string::npos) {
    // The value must open and close with the same quote and hold no such quote before a space in
    // between. 'P 21/c' with its apostrophes passes unchanged, whereas 'P 1' 'x' would read as two
    // tokens and goes on to Quoted.
    const bool oneToken = value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
                          value.back() == value.front() &&
                          value.find_first_of("\n\r") == std::string::npos &&
                          !Contains(value.substr(1, value.size() - 2), std::string(1, value.front()) + " ");
    if (oneToken) return value;
  }
  return Quoted(value);
}

// A block name is one run of printable characters without blanks.
std::string BlockName(const std::string& title) {
  std::string name;
  // Each unsuitable character is replaced one for one, so "my mol" becomes "my_mol". Different
  // titles can therefore end up with the same name, which QvMakeCIFBlockNameUnique sorts out
  // later.
  for (char c : title) name += IsBlank(c) || static_cast<unsigned char>(c) < 0x21 ? '_' : c;
  return name.empty() ? "untitled" : name;
}

// When the tag is absent, out keeps its former value, so callers pass a string that is already
// empty.
bool StringData(const QvMolBase& mol, const std::string& tag, std::string& out) {
  if (!mol.HasData(tag)) return false;
  out = mol.GetData<std::string>(QvSystem::QvGetTag(tag));
  return true;
}

// A counted vector of strings: false after the "missing" warning when an element is absent.
bool ReadVector(const QvMolBase& mol, const std::string& prefix, std::vector<std::string>& out,
                bool required) {
  const std::string sizeTag = prefix + "VecSize";
  // A missing count means an empty list for an optional vector. Once a count exists, a missing
  // element is a failure even for an optional one, and the elements read before it stay in out.
  if (!mol.HasData(sizeTag)) {
    if (!required) return true;
    QvErrorHandler::Warning("QvCifFileEntry: %s missing from mol!", sizeTag.c_str());
    return false;
  }
  const unsigned count = mol.GetData<unsigned>(QvSystem::QvGetTag(sizeTag));
  for (unsigned i = 0; i < count; ++i) {
    const std::string tag = prefix + "VecElement " + std::to_string(i);
    std::string value;
    if (!StringData(mol, tag, value)) {
      QvErrorHandler::Warning("QvCifFileEntry: %s missing from mol!", tag.c_str());
      return false;
    }
    out.push_back(std::move(value));
  }
  return true;
}

}  // namespace

// All outputs are cleared first, but a false return can leave some of them filled.
// QvCifFileEntryFromMol therefore copies nothing from a failed read.
bool QvGetCifFileEntryFromMol(const QvMolBase& mol, std::string& title, std::string& cellSetting,
                              std::string& nameHM, std::string& nameHall, int& number,
                              std::vector<double>& cell, std::vector<std::string>& symops,
                              QvCifExtraFields& extraFields) {
  title.clear();
  cellSetting.clear();
  nameHM.clear();
  nameHall.clear();
  number = 0;
  cell.clear();
  symops.clear();
  extraFields.clear();
  title = mol.GetTitle() != nullptr ? mol.GetTitle() : "";
  // The cell setting decides whether the molecule has a header at all; without it the function
  // ends with no warning of its own. The two space-group names after it are optional and stay
  // empty when absent.
  if (!StringData(mol, "SymmetryCellSetting", cellSetting)) return false;
  StringData(mol, "SpaceGroupNameHM", nameHM);
  StringData(mol, "SpaceGroupNameHall", nameHall);
  if (mol.HasData("SpaceGroupNumber"))
    number = static_cast<int>(mol.GetData<unsigned>(QvSystem::QvGetTag("SpaceGroupNumber")));
  if (!mol.HasData("ABCAlphaBetaGamma")) {
    QvErrorHandler::Warning("QvGetUnitCellInfoFromMol: ABCAlphaBetaGamma missing from mol!");
    return false;
  }
  cell = mol.GetData<std::vector<double>>(QvSystem::QvGetTag("ABCAlphaBetaGamma"));
  if (!QvIsValidCifCell(cell)) return false;
  if (!ReadVector(mol, kSymopPrefix, symops, true)) return false;
  std::vector<std::string> fields;
  if (!ReadVector(mol, kExtraPrefix, fields, false)) return false;
  for (const std::string& field : fields) {
    // The first "::" separates key and value, so a value may contain further ones: "_key::a::b"
    // gives "_key" and "a::b". Fields without a separator are dropped.
    const std::size_t split = field.find("::");
    if (field.size() > 1 && split != std::string::npos)
      extraFields.emplace_back(field.substr(0, split), field.substr(split + 2));
  }
  return true;
}

QvCifFileEntry QvCifFileEntryFromMol(const QvMolBase& mol) {
  QvCifFileEntry entry;
  std::string title, cellSetting, nameHM, nameHall;
  int number = 0;
  std::vector<double> cell;
  std::vector<std::string> symops;
  QvCifExtraFields fields;
  if (!QvGetCifFileEntryFromMol(mol, title, cellSetting, nameHM, nameHall, number, cell, symops,
                                fields))
    return entry;
  entry.title = title;
  entry.cellSetting = QvGetCrystalSystem(cellSetting, number);
  entry.spaceGroupNameHM = nameHM;
  entry.spaceGroupNameHall = nameHall;
  // There are 230 space groups; a number outside 1 to 230 becomes 0, for which the writer leaves
  // out the table number line.
  entry.spaceGroupNumber = number >= 1 && number <= 230 ? number : 0;
  entry.extraFields = fields;
  // A stored operator count of zero gets through ReadVector, so the empty list has to be refused
  // here.
  if (QvIsValidCifCell(cell) && !symops.empty()) {
    entry.cell = cell;
    entry.symops = symops;
    entry.valid = true;
  }
  return entry;
}

bool QvGetFractionalCoords(const QvCifFileEntry& entry, const std::vector<double>& cartesian,
                           std::vector<double>& out) {
  out.clear();
  if (!entry.valid || entry.cell.size() != 6 || cartesian.empty() || cartesian.size() % 3 != 0)
    return false;
  const double a = entry.cell[0], b = entry.cell[1], c = entry.cell[2];
  const double ca = std::cos(entry.cell[3]), cb = std::cos(entry.cell[4]),
               cg = std::cos(entry.cell[5]), sg = std::sin(entry.cell[5]);
  // This is the squared volume of a cell with unit edges and these angles, which are in radians.
  // Zero or less means that no such cell exists, and the negated test below also rejects NaN. The
  // sine limit keeps a nearly flat gamma out of the divisors.
  const double d = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(d > 0) || std::fabs(sg) < 0.01) return false;
  const double root = std::sqrt(d);
  // The inverse of the cell matrix with a along x and b in the xy plane. With right angles only
  // the diagonal remains, up to rounding: for a = 10, x = 2.5 gives 0.25.
  const double inv[9] = {1 / a, -cg / (a * sg),    (ca * cg - cb) / (a * sg * root),
                         0,     1 / (b * sg),      (cb * cg - ca) / (b * sg * root),
                         0,     0,                 sg / (c * root)};
  out.reserve(cartesian.size());
  // Results are not wrapped into the range 0 to 1; an atom at x = -1 in a right-angled cell with a
  // = 10 gets -0.1.
  for (std::size_t i = 0; i < cartesian.size(); i += 3)
    for (int row = 0; row < 3; ++row)
      out.push_back(inv[3 * row] * cartesian[i] + inv[3 * row + 1] * cartesian[i + 1] +
                    inv[3 * row + 2] * cartesian[i + 2]);
  return true;
}

bool QvGetCifAtomSites(const QvCifFileEntry& entry, const QvMolBase& mol,
                       std::vector<QvCifFileAtomSite>& out) {
  out.clear();
  if (!entry.valid) return false;
  // Sized by the largest atom index and not by the number of atoms, because the loop below reads
  // each atom's place at three times its index. With no atoms the array is empty, and
  // QvGetFractionalCoords then returns false.
  std::vector<double> cartesian(3 * static_cast<std::size_t>(mol.GetMaxAtomIdx()));
  if (!cartesian.empty() && !mol.GetCoords(cartesian.data())) return false;
  std::vector<double> fractional;
  if (!QvGetFractionalCoords(entry, cartesian, fractional)) return false;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvAtomBase* atom = it->Target();
    const std::size_t k = 3 * static_cast<std::size_t>(atom->GetIdx());
    out.emplace_back(atom->GetName() != nullptr ? atom->GetName() : "",
                     static_cast<int>(atom->GetAtomicNum()), fractional[k], fractional[k + 1],
                     fractional[k + 2]);
  }
  return true;
}

namespace {

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string QvUniqueCIFBlockName(qvmolostream& out, const std::string& name) {
  std::map<std::string, unsigned>& written = out.GetCIFBlockNames();
  const std::string key = LowerCase(name);
  const auto [found, added] = written.try_emplace(key, 1u);
  if (added) return name;
  // Each name remembers the last number tried, so n blocks of one title cost n lookups.
  for (unsigned& last = found->second;;) {
    // The second "abc" becomes abc_2 and the third abc_3; a candidate already taken by another
    // block's own title is passed over. The reference to the counter stays valid during these
    // insertions because std::map never moves its nodes.
    const std::string candidate = name + "_" + std::to_string(++last);
    if (written.try_emplace(LowerCase(candidate), 1u).second) return candidate;
  }
}

void QvMakeCIFBlockNameUnique(qvmolostream& out, std::string& text) {
  if (text.compare(0, 5, "data_") != 0) return;
  // Without a line feed, find returns the largest possible value, so the minimum makes the name
  // run to the end of the text.
  const std::size_t end = std::min(text.find('\n'), text.size());
  const std::string name = text.substr(5, end - 5);
  const std::string unique = QvUniqueCIFBlockName(out, name);
  if (unique != name) text.replace(5, end - 5, unique);
}

bool QvSmallMoleculeCIFText(const QvMolBase& mol, std::string& text) {
  text.clear();
  const QvCifFileEntry entry = QvCifFileEntryFromMol(mol);
  if (!entry.valid) {
    const char* title = mol.GetTitle();
    QvErrorHandler::Warning("Unable to write %s to a %s", title != nullptr ? title : "",
                            QvGetFormatDescription(QvFormat::CIF));
    return false;
  }
  text += "data_" + BlockName(entry.title) + "\n\n";
  text += "_symmetry_cell_setting            " + entry.cellSetting + "\n";
  text += "_symmetry_space_group_name_H-M    " + NameValue(entry.spaceGroupNameHM) + "\n";
  text += "_space_group_name_Hall   " + NameValue(entry.spaceGroupNameHall) + "\n";
  if (entry.spaceGroupNumber != 0)
    text += "_symmetry_Int_Tables_number       " + std::to_string(entry.spaceGroupNumber) + "\n";
  if (!entry.symops.empty()) {
    text += "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n";
    // From ten operators on, the first nine numbers get a leading space so that they line up with
    // the two-digit ones.
    const bool wide = entry.symops.size() >= 10;
    for (std::size_t i = 0; i < entry.symops.size(); ++i) {
      if (wide && i < 9) text += ' ';
      const std::string& op = entry.symops[i];
      text += std::to_string(i + 1) + ' ' +
              (op.find_first_of("'\n\r") == std::string::npos ? "'" + op + "'" : Quoted(op)) + "\n";
    }
  }
  text += "\n";
  if (entry.cell.size() == 6) {
    static const char* const kTags[] = {
        "_cell_length_a                    ", "_cell_length_b                    ",
        "_cell_length_c                    ", "_cell_angle_alpha                 ",
        "_cell_angle_beta                  ", "_cell_angle_gamma                 "};
    // The entry holds its angles in radians and the file takes degrees, so 1.5707963 is written as
    // 90; the three lengths go out unscaled.
    for (int i = 0; i < 6; ++i)
      text += std::string(kTags[i]) +
              General(i < 3 ? entry.cell[static_cast<std::size_t>(i)]
                            : entry.cell[static_cast<std::size_t>(i)] * 57.29577951308232) +
              "\n";
  }
  text += "\n";
  std::vector<QvCifFileAtomSite> sites;
  // Atoms are optional: when the sites cannot be worked out or there are none, the block is still
  // complete with symmetry and cell, and the function returns true.
  if (QvGetCifAtomSites(entry, mol, sites) && !sites.empty()) {
    text += "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
            "_atom_site_fract_y\n_atom_site_fract_z\n";
    for (std::size_t i = 0; i < sites.size(); ++i) {
      const QvCifFileAtomSite& site = sites[i];
      // The table is asked only for atomic numbers 1 to 118; other atoms get "?" as their type,
      // and "X" with the row number if they are unnamed as well.
      const char* symbol = site.atomicNumber > 0 && site.atomicNumber <= 118
                               ? QvGetAtomicSymbol(static_cast<unsigned>(site.atomicNumber))
                               : "";
      const std::string element = symbol != nullptr && *symbol != '\0' ? symbol : "?";
      // A row needs a label: an unnamed atom is named by its element and position.
      const std::string label =
          site.label.empty() ? (element == "?" ? "X" : element) + std::to_string(i + 1) : site.label;
      text += Token(label) + ' ' + element + ' ' + General(site.fractional[0]) + ' ' +
              General(site.fractional[1]) + ' ' + General(site.fractional[2]) + "\n";
    }
  }
  return true;
}

bool QvWriteSmallMoleculeCIFFile(qvmolostream& out, const QvMolBase& mol) {
  std::string text;
  if (!QvSmallMoleculeCIFText(mol, text)) return false;
  // The name is claimed only after the text has been built, so a molecule that cannot be written
  // uses up no name on the stream.
  QvMakeCIFBlockNameUnique(out, text);
  out.GetStream().write(text);
  // Checked after the write, since this is where a failed output shows; the block name stays
  // claimed in that case.
  if (!out.IsValid()) {
    const char* title = mol.GetTitle();
    QvErrorHandler::Warning("Unable to write %s to a %s", title != nullptr ? title : "",
                            QvGetFormatDescription(out.GetFormat()));
    return false;
  }
  return true;
}

}  // namespace QvChem
