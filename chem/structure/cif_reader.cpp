#include "chem/structure/cif_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "chem/formats/conformer_gathering.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/residue.h"
#include "chem/structure/cif_assembly.h"
#include "chem/structure/mmcif_reader.h"
#include "chem/structure/cif_writer.h"
#include "chem/structure/mmcif_writer.h"
#include "foundation/error_handler.h"
#include "foundation/string_utils.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

constexpr std::size_t kMaxBlockName = 32;

// Applied to every line in this order; key 4 is a part of key 5.
const char* const kRepairedKeys[] = {
    "_database_code_depnum_ccdc_journal", "_symmetry_space_group_name_H-M",
    "_space_group_name_H-M_alt",          "_space_group_name_Hall",
    "_symmetry_space_group_name_Hall",
};

bool OpensBlock(const std::string& line) {
  return line.rfind("data_", 0) == 0 && line.rfind("data_comp_list", 0) != 0;
}

// Block texts up to this size grow as strings do; a larger one is a large structure, held for
// as long as its molecule lives.
constexpr std::size_t kLargeBlock = std::size_t{8} << 20;
// Room beyond the rest of the file for the few bytes a block's lines may gain as read.
constexpr std::size_t kSlack = std::size_t{64} << 10;

// Room for needed bytes of a large block text in one buffer: the rest of the file when its size
// is known and within a few doublings (a large block is usually the whole file), else twice
// the room. Only the bytes written are resident.
void GrowLargeBlock(std::string& text, std::size_t needed, qvmolistream& in) {
  constexpr std::size_t kMostDoublingsSaved = 16;
  const std::size_t doubled = std::max(needed, 2 * text.capacity());
  std::size_t room = doubled;
  const uint64_t size = in.GetStream().size();
  const int64_t position = in.tell();
  if (position >= 0 && size > uint64_t(position)) {
    const uint64_t rest = text.size() + (size - uint64_t(position)) + kSlack;
    if (rest > doubled && rest <= uint64_t(kMostDoublingsSaved) * needed) room = std::size_t(rest);
  }
  try {
    text.reserve(room);
  } catch (const std::bad_alloc&) {
    // The system may refuse to map the rest of a file at once, not the doubled room.
    if (room == doubled) throw;
    text.reserve(doubled);
  }
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

std::string QvQuoteCIFTagValue(const std::string& line, const std::string& key) {
  if (line.empty() || line.find(key) == std::string::npos) return line;
  std::vector<std::string> fields;
  QvSystem::QvSplitQuoted(fields, line, " \t\n", "'\"", true);
  // A key alone (its value on a later line, or a loop header) is left as it is.
  if (fields.size() <= 2) return line;
  const std::size_t start = line.find(fields[1], fields[0].size());
  if (start == std::string::npos) return line;
  std::string value;
  const std::size_t doubleBlank = line.find("  ", start);
  if (doubleBlank == std::string::npos || start == line.size() - 1) {
    value = line.substr(start);
    if (!value.empty() && value.back() == ' ') value.pop_back();
  } else {
    value = line.substr(start, doubleBlank - start);
  }
  value = QvSystem::QvStripQuotes(value, "\"");
  value = QvSystem::QvStripQuotes(value, "'");
  return fields[0] + " '" + value + "'";
}

bool QvReadCIFDataBlock(qvmolistream& in, std::string& name, std::string& text) {
  text.clear();
  bool inBlock = false;
  bool otherText = false;  // before any block: a line that is neither blank nor a comment
  std::string line;
  for (;;) {
    const int64_t position = in.tell();
    if (!in.GetStream().getline(line)) break;
    if (!inBlock && !otherText && !OpensBlock(line)) {
      const std::size_t first = line.find_first_not_of(" \t\r");
      otherText = first != std::string::npos && line[first] != '#';
    }
    if (OpensBlock(line)) {
      if (inBlock) {
        in.seek(position);
        break;
      }
      inBlock = true;
      const std::size_t blank = line.find(' ', 5);
      name = blank == std::string::npos ? line.substr(5, kMaxBlockName) : line.substr(5, blank - 5);
      line = "data_" + name;
    }
    if (!inBlock) continue;
    // Most lines hold no key (the rows of atom tables no '_' at all): test before copying the
    // line through the repair.
    if (line.find('_') != std::string::npos)
      for (const char* key : kRepairedKeys)
        if (line.find(key) != std::string::npos) line = QvQuoteCIFTagValue(line, key);
    const std::size_t needed = text.size() + line.size() + 1;
    if (needed > text.capacity() && needed > kLargeBlock) GrowLargeBlock(text, needed, in);
    text += line;
    text += '\n';
  }
  // The rest of the file was reserved for a block that was not its last.
  if (text.capacity() > kLargeBlock && text.capacity() > 2 * text.size()) text.shrink_to_fit();
  if (text.empty()) {
    // No block was read: comments alone end the input quietly, other text is reported once.
    in.PassOverLines();
    if (otherText) {
      const std::string& file = in.GetFileName();
      in.ReportUnreadableRecord(
          (file.empty() ? std::string("The CIF input") : "\"" + file + "\"") +
          " holds no CIF data block (a line beginning \"data_\"): it is not CIF text.");
    }
  }
  return !text.empty();
}

bool QvReadCIFFile(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  if (in.GetConfTest().IsMultiConfTest()) {
    QvErrorHandler::Warning("Unable to use ConfTest comparison with CIF and MMCIF formats");
    return false;
  }
  if (in.HasQueuedMolecules()) {
    const std::unique_ptr<QvMolBase> queued = in.PopQueuedMolecule();
    if (queued == nullptr || !mol.Assign(*queued)) return false;
    // The stream runs its steps after reading on what this returns.
    QvTakeUnreadModelMark(mol);
    return true;
  }
  std::string name;
  std::string text;
  if (!QvReadCIFDataBlock(in, name, text)) return false;
  if (in.GetFormat() != QvFormat::MMCIF && !Contains(text, "pdbx_") &&
      !Contains(text, "_chem_comp"))
    return QvReadSmallMoleculeCIF(in, mol, name, text, flavour);
  in.SetFormat(QvFormat::MMCIF);
  if (Contains(text, "_atom_site"))
    return QvReadMMCIFBlock(in, mol, name, std::move(text), in.GetFlavor(QvFormat::MMCIF));
  return QvReadChemCompBlock(in, mol, name, text);
}

bool QvWriteCIFFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  if (QvHasResidues(mol) || out.GetFormat() == QvFormat::MMCIF)
    return QvWriteMMCIFFile(out, mol, flavour);
  return QvWriteSmallMoleculeCIFFile(out, mol);
}

}  // namespace QvChem
