/*
 * Turns one molecule into PDB text, built whole in a string before a stream sees it. QvPDBText has
 * NameFitter check the names first; if some must be shortened, a copy is renamed and its CIF
 * metadata refreshed, and the copy is written instead. PDBWriter keeps a fixed order, since the
 * header pass leaves record counts, and the atom pass serials and hetero flags, for the CONECT and
 * MASTER steps. The Append helpers hold numbers to their columns and count clamped ones in
 * Overflows for warnings at the end. A static initialiser installs the writer as a format hook.
 */
#include "chem/structure/pdb_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "chem/formats/format_hooks.h"
#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/cif_metadata.h"
#include "chem/structure/cif_options.h"
#include "chem/structure/pdb_names.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

namespace Bit {
enum : unsigned {
  AllConect = 0x001,
  // Repeats a neighbour's serial two to four times for bond orders 2 to 4; on its own it lists no
  // single bonds.
  BondOrders = 0x002,
  // Without this bit a bond is listed once, under the atom with the lower serial.
  BothEnds = 0x004,
  PartialCharges = 0x008,
  Radii = 0x010,
  ClosingTer = 0x020,
  Element = 0x040,
  // Also turns on the element columns, so Element need not be set with it.
  ElementAndCharge = 0x080,
  // Lists a bond when at least one of its ends has a residue marked as hetero.
  HeteroConect = 0x100,
  Rename = 0x200,
};
}

// Takes over a raw iterator returned by the molecule, so early returns from the loops still
// release it.
template <class T>
std::unique_ptr<QvSystem::QvIterBase<T>> Own(QvSystem::QvIterBase<T>* iter) {
  return std::unique_ptr<QvSystem::QvIterBase<T>>(iter);
}

// A character of a one-character column: a zero byte would end the line early.
char Column(char c) { return c == '\0' ? ' ' : c; }

// Using the first character alone loses nothing: longer identifiers were refused by Check or
// replaced by Apply.
char ChainChar(const QvResidue& r) { return r.GetChainID().empty() ? ' ' : r.GetChainID()[0]; }

// Fields that did not fit their columns, counted per field for one warning each.
class Overflows {
 public:
  void Count(const char* field) { ++counts_[field]; }
  void Report(const QvMolBase& mol) const {
    const char* title = mol.GetTitle() != nullptr ? mol.GetTitle() : "";
    for (const auto& [field, count] : counts_)
      QvErrorHandler::Warning(
          "PDB output of %s: %u %s values do not fit their columns and are written as the "
          "nearest value that does",
          title, count, field.c_str());
  }

 private:
  // Keyed by the field label, so "serial" values from atom, TER and CONECT lines add up in one
  // count.
  std::map<std::string, unsigned> counts_;
};

// Right-aligned in width columns, as printf pads; to_chars, unlike snprintf, ignores the C
// locale.
void AppendPadded(std::string& line, const char* text, const char* end, int width) {
  const int length = static_cast<int>(end - text);
  // Text longer than width is appended whole, so callers must shorten it first.
  if (length < width) line.append(static_cast<std::size_t>(width - length), ' ');
  line.append(text, end);
}

// Appends value as "%<width>d" would, or the widest value of its sign when it needs more.
void AppendInt(std::string& line, long long value, int width, const char* field,
               Overflows& overflows) {
  // Indexed by width, which therefore must not exceed 9.
  static constexpr long long kHighest[] = {0,      9,       99,       999,       9999,
                                           99999,  999999,  9999999,  99999999,  999999999};
  const long long highest = kHighest[width];
  // The minus sign takes one column: width 5 allows 99999 down to -9999, width 4 allows 9999 down
  // to -999.
  const long long lowest = -(highest / 10);
  if (value > highest || value < lowest) {
    overflows.Count(field);
    value = value > highest ? highest : lowest;
  }
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  AppendPadded(line, text, result.ptr, width);
}

// "%<width>.<precision>f"; a value that needs more characters (or is not finite) becomes the
// widest of its sign: 9999.999 or -999.999 for coordinates.
void AppendFixed(std::string& line, double value, int width, int precision, const char* field,
                 Overflows& overflows) {
  // Room for the longest value let through below: about 300 digits, a sign, the point and the
  // decimals.
  char text[400];
  // Starting at the buffer's end makes the length 400, so a value that is not formatted falls into
  // the overflow branch.
  const char* end = text + sizeof text;
  if (std::isfinite(value) && std::fabs(value) < 1e300) {
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    end = result.ec == std::errc() ? result.ptr : end;
  }
  // The length is tested after rounding: 9999.9996 at width 8 and precision 3 becomes 10000.000,
  // nine characters, and is written as 9999.999.
  if (end - text > width) {
    overflows.Count(field);
    const bool positive = std::isfinite(value) && value > 0;
    // Width 6 with precision 2 leaves three places before the point, giving 999.99, or -99.99 once
    // the sign replaces the first nine.
    std::string widest(static_cast<std::size_t>(width - precision - 1), '9');
    if (!positive) widest[0] = '-';
    widest += '.';
    widest.append(static_cast<std::size_t>(precision), '9');
    line += widest;
    return;
  }
  AppendPadded(line, text, end, width);
}

// Left-aligned and cut to width, so a long name cannot push later columns to the right; unlike the
// numeric helpers it counts nothing.
void AppendText(std::string& line, const std::string& text, std::size_t width) {
  line.append(text, 0, std::min(width, text.size()));
  if (text.size() < width) line.append(width - text.size(), ' ');
}

// The residue-name and chain maps of the preparation, applied to a copy of the molecule.
class NameFitter {
 public:
  explicit NameFitter(unsigned flavour) : rename_((flavour & Bit::Rename) != 0) {}

  // First pass: false when a name does not fit and may not be replaced.
  bool Check(const QvMolBase& mol, bool& needed) {
    needed = false;
    for (auto it = Own(mol.GetAtoms()); it->IsValid(); it->Next()) {
      const QvResidue& r = QvAtomGetResidue(*it->Target());
      if (r.GetName().size() <= 3) {
        // Short names map to themselves, so that Apply can see which names are taken before it
        // makes up a new one.
        if (rename_) names_.emplace(r.GetName(), r.GetName());
      } else if (rename_) {
        // The scan goes on, because short names met later must also be known before a replacement
        // is picked.
        needed = true;
      } else {
        QvErrorHandler::Warning("Could not write PDB file for molecule with residue name %s",
                                r.GetName().c_str());
        return false;
      }
      if (r.GetChainID().size() <= 1) {
        if (rename_) chains_.emplace(r.GetChainID(), r.GetChainID());
      } else if (rename_) {
        needed = true;
      } else {
        QvErrorHandler::Warning("Could not write PDB file for molecule with chain ID %s",
                                r.GetChainID().c_str());
        return false;
      }
    }
    return true;
  }

  // Second pass, on the copy.
  bool Apply(QvMolBase& copy) {
    for (auto it = Own(copy.GetAtoms()); it->IsValid(); it->Next()) {
      QvAtomBase& atom = *it->Target();
      if (!QvHasResidue(atom)) continue;
      // A copy of the record: changes reach the atom only through QvAtomSetResidue below.
      QvResidue r = QvAtomGetResidue(atom);
      bool changed = false;
      if (r.GetName().size() > 3) {
        std::string written;
        if (!ResidueName(r.GetName(), written)) {
          QvErrorHandler::Warning("Could not write PDB file for molecule. Residue naming failure.");
          return false;
        }
        r.SetName(written);
        changed = true;
      }
      if (r.GetChainID().size() > 1) {
        std::string written;
        if (!ChainName(r.GetChainID(), written)) {
          QvErrorHandler::Warning("Could not write PDB file for molecule. Chain ID naming failure.");
          return false;
        }
        r.SetChainID(written);
        changed = true;
      }
      if (changed) QvAtomSetResidue(atom, r);
    }
    for (const auto& [stored, written] : names_)
      if (stored.size() > 3)
        QvErrorHandler::Debug("Mapped residue name %s to %s to be PDB format compliant",
                              stored.c_str(), written.c_str());
    for (const auto& [stored, written] : chains_)
      if (stored.size() > 1)
        QvErrorHandler::Debug("Mapped chain ID %s to %s to be PDB format compliant",
                              stored.c_str(), written.c_str());
    return true;
  }

 private:
  // Tries the first three characters, then a numbered name. With no other names in the way, LIG01
  // becomes LIG, and LIG02, finding LIG used, becomes a space and 01. A long name met again gets
  // its first answer, so residues that shared a name still share one.
  bool ResidueName(const std::string& name, std::string& written) {
    if (const auto found = names_.find(name); found != names_.end()) {
      written = found->second;
      return true;
    }
    const std::string prefix = name.substr(0, 3);
    // Names present in the molecule are keys of names_, while prefixes already handed out are only
    // values there, hence the second list.
    if (names_.count(prefix) == 0 &&
        std::find(used_.begin(), used_.end(), prefix) == used_.end()) {
      written = prefix;
    } else {
      for (;;) {
        // Two digits end at 99; a further name that needs a number fails the write.
        if (nextName_ >= 99) return false;
        char candidate[8];
        // The counter never goes back, so a number is not offered twice; one already stored as a
        // residue name is skipped.
        std::snprintf(candidate, sizeof candidate, " %02u", ++nextName_);
        if (names_.count(candidate) == 0) {
          written = candidate;
          break;
        }
      }
    }
    names_.emplace(name, written);
    used_.push_back(written);
    return true;
  }

  // Picks the next letter or digit that is not an identifier in the molecule. With chains A and B
  // present, the first long identifier becomes C and the next D. Once the 62 candidates are used
  // up, the write fails.
  bool ChainName(const std::string& chain, std::string& written) {
    if (const auto found = chains_.find(chain); found != chains_.end()) {
      written = found->second;
      return true;
    }
    static const char kCandidates[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    while (nextChain_ < sizeof kCandidates - 1) {
      const std::string candidate(1, kCandidates[nextChain_++]);
      if (chains_.count(candidate) == 0) {
        written = candidate;
        chains_.emplace(chain, written);
        return true;
      }
    }
    return false;
  }

  bool rename_;
  std::map<std::string, std::string> names_;
  std::map<std::string, std::string> chains_;
  std::vector<std::string> used_;
  unsigned nextName_ = 0;
  std::size_t nextChain_ = 0;
};

// Meant for one Write call: the record counters are not reset. It holds references to the molecule
// and the text, which must outlive it.
class PDBWriter {
 public:
  PDBWriter(const QvMolBase& mol, unsigned flavour, std::string& text)
      : mol_(mol), flavour_(flavour), text_(text) {}

  void Write() {
    Header();
    Atoms();
    if (flavour_ & (Bit::AllConect | Bit::BondOrders | Bit::HeteroConect)) Conect();
    if (flavour_ & Bit::ClosingTer) {
      text_ += "TER\n";
      // Counted before Master so that its total includes the closing TER; this ending has no END
      // line.
      ++terCount_;
      Master();
    } else {
      Master();
      text_ += "END\n";
    }
    overflows_.Report(mol_);
  }

 private:
  // Prefers stored PDB records and falls back on ones made from CIF data. The title becomes a
  // COMPND line only when the first record written is neither HEADER nor COMPND, or when there is
  // none to write.
  void Header() {
    std::vector<QvSDDataPair> pairs = Pairs(mol_);
    if (pairs.empty() && QvHasCIFBlockData(mol_)) {
      // Made on a scratch molecule: the caller's PDB data stay as they are.
      QvGraphMolecule scratch;
      scratch.SetTitle(mol_.GetTitle() != nullptr ? mol_.GetTitle() : "");
      QvCopyCIFBlockData(scratch, mol_);
      if (!QvExtractPDBHeaderFromCIF(scratch))
        QvErrorHandler::Warning("Failed to extract PDB HEADER from MMCIF data");
      pairs = Pairs(scratch);
    }
    bool written = false;
    for (const QvSDDataPair& pair : pairs) {
      // The stored counts describe the source records; Master computes those of this output.
      if (pair.tag == "MASTER") continue;
      if (!written && pair.tag != "HEADER" && pair.tag != "COMPND") TitleLine();
      text_ += pair.tag;
      text_ += pair.value;
      text_ += '\n';
      written = true;
      ++pairCounts_[pair.tag];
    }
    if (!written) TitleLine();
  }

  static std::vector<QvSDDataPair> Pairs(const QvMolBase& mol) {
    std::vector<QvSDDataPair> pairs;
    if (!QvHasPDBData(mol)) return pairs;
    for (auto it = Own(QvGetPDBDataPairList(mol)); it->IsValid(); it->Next())
      pairs.push_back(*it->Target());
    return pairs;
  }

  void TitleLine() {
    const char* title = mol_.GetTitle();
    if (title == nullptr || *title == '\0') return;
    text_ += "COMPND    ";
    text_ += title;
    text_ += '\n';
  }

  // Closes a fragment after its last atom, using the next serial: 1203 gives TER 1204. The
  // addition is made in long long so that it cannot overflow an int.
  void Ter(const QvResidue& r) {
    line_ = "TER   ";
    AppendInt(line_, static_cast<long long>(r.GetSerialNumber()) + 1, 5, "serial", overflows_);
    line_ += "      ";
    AppendText(line_, r.GetName(), 3);
    line_ += ' ';
    line_ += ChainChar(r);
    AppendInt(line_, r.GetResidueNumber(), 4, "residue number", overflows_);
    line_ += Column(r.GetInsertCode());
    text_ += line_;
    text_ += '\n';
    ++terCount_;
  }

  void Model(int number) {
    line_ = "MODEL     ";
    AppendInt(line_, number, 4, "model number", overflows_);
    text_ += line_;
    text_ += '\n';
  }

  // Columns 7-30 of an atom or ANISOU line from the residue record.
  void ResidueColumns(std::string& line, const QvResidue& r, const char* name) {
    AppendInt(line, r.GetSerialNumber(), 5, "serial", overflows_);
    line += ' ';
    AppendText(line, name, 4);
    line += Column(r.GetAlternateLocation());
    AppendText(line, r.GetName(), 3);
    line += ' ';
    line += ChainChar(r);
    AppendInt(line, r.GetResidueNumber(), 4, "residue number", overflows_);
    line += Column(r.GetInsertCode());
  }

  void Coordinates(std::string& line, const QvAtomBase& atom) {
    double xyz[3] = {0, 0, 0};
    mol_.GetCoords(&atom, xyz[0], xyz[1], xyz[2]);
    for (double v : xyz) AppendFixed(line, v, 8, 3, "coordinate", overflows_);
  }

  // The symbol goes to columns 77-78 and the charge to 79-80, digit before sign: +2 is written 2+.
  // A zero charge, or one beyond 9 either way, adds no charge columns.
  void ElementColumns(std::string& line, const std::array<char, 2>& element, int charge) {
    if (!(flavour_ & (Bit::Element | Bit::ElementAndCharge))) return;
    // Pads the shorter atom line and trims the ANISOU line, which is built 78 characters long, so
    // the symbol starts at column 77 in both.
    line.resize(76, ' ');
    line += element[0];
    line += element[1];
    if ((flavour_ & Bit::ElementAndCharge) && charge != 0 && charge >= -9 && charge <= 9) {
      line += static_cast<char>('0' + std::abs(charge));
      line += charge > 0 ? '+' : '-';
    }
  }

  void Atoms() {
    // Indexed by atom index rather than loop position, so the tables span the largest index;
    // entries that are not filled stay 0.
    serials_.assign(mol_.GetMaxAtomIdx(), 0);
    het_.assign(mol_.GetMaxAtomIdx(), 0);
    // The last residue seen; TER, ENDMDL and MODEL lines are decided by comparing the next one
    // with it.
    QvResidue previous;
    bool previousHadResidue = false;
    bool first = true;
    // Numbers the atoms without a residue, independently of the serials stored in residues.
    long long plainSerial = 1;
    for (auto it = Own(mol_.GetAtoms()); it->IsValid(); it->Next()) {
      const QvAtomBase& atom = *it->Target();
      char name[5] = {' ', 'X', ' ', ' ', 0};
      std::array<char, 2> element = {' ', 'X'};
      const char* symbol = QvGetAtomicSymbol(atom.GetAtomicNum());
      if (symbol == nullptr || *symbol == '\0' || atom.GetAtomicNum() == 0) {
        std::memcpy(name, " UNK", 4);
      } else if (symbol[1] != '\0') {
        // Two-letter symbols start in the first name column, one-letter symbols in the second: Cl
        // gives CL, C gives a space and C.
        name[0] = symbol[0];
        name[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[1])));
        element = {name[0], name[1]};
      } else {
        name[1] = symbol[0];
        element = {' ', symbol[0]};
      }
      const char* own = atom.GetName();
      // A stored name wins over the one made from the element, and is cut to four characters.
      std::string atomName = own != nullptr && *own != '\0' ? std::string(own).substr(0, 4)
                                                            : std::string(name);
      line_.clear();
      anisou_.clear();
      const unsigned index = atom.GetIdx();
      if (QvHasResidue(atom)) {
        const QvResidue& r = QvAtomGetResidue(atom);
        // TER comes before the ENDMDL and MODEL lines, as the finished fragment belongs to the
        // model being closed.
        if (previousHadResidue && r.GetFragmentNumber() != previous.GetFragmentNumber())
          Ter(previous);
        if (r.GetModelNumber() != previous.GetModelNumber()) {
          // Model number 0 stands for no model and gets neither MODEL nor ENDMDL.
          if (!first && previous.GetModelNumber() != 0) text_ += "ENDMDL\n";
          if (r.GetModelNumber() != 0) Model(r.GetModelNumber());
        }
        previous = r;
        previousHadResidue = true;
        line_ = r.IsHetAtom() ? "HETATM" : "ATOM  ";
        ResidueColumns(line_, r, atomName.c_str());
        line_ += "   ";
        Coordinates(line_, atom);
        AppendFixed(line_, (flavour_ & Bit::Radii) ? atom.GetRadius() : r.GetOccupancy(), 6, 2,
                    "occupancy", overflows_);
        if (flavour_ & Bit::PartialCharges) {
          // Seven columns here, six and a space in the other branch, so the line has the same
          // length either way.
          AppendFixed(line_, atom.GetPartialCharge(), 7, 3, "partial charge", overflows_);
        } else {
          AppendFixed(line_, r.GetBFactor(), 6, 2, "B-factor", overflows_);
          line_ += ' ';
        }
        if (index < serials_.size()) {
          // The stored serial, not the clamped one, so Conect can still tell atoms above 99999
          // apart when it compares bond ends.
          serials_[index] = r.GetSerialNumber();
          het_[index] = r.IsHetAtom();
        }
        QvAnisouRecord u;
        // Built while the residue is at hand, but appended after the atom line it belongs to.
        if (QvGetAnisou(u, &atom)) {
          anisou_ = "ANISOU";
          ResidueColumns(anisou_, r, atomName.c_str());
          anisou_ += ' ';
          for (int value : {u.u11, u.u22, u.u33, u.u12, u.u13, u.u23})
            AppendInt(anisou_, value, 7, "ANISOU", overflows_);
          anisou_ += "        ";
        }
      } else {
        if (previousHadResidue) {
          Ter(previous);
          if (previous.GetModelNumber() != 0) text_ += "ENDMDL\n";
        }
        previousHadResidue = false;
        line_ = "ATOM  ";
        AppendInt(line_, plainSerial, 5, "serial", overflows_);
        line_ += ' ';
        AppendText(line_, atomName, 4);
        // Fixed residue UNL, number 1, filling columns 17 to 30 so that the coordinates start at
        // 31 as on residue lines.
        line_ += " UNL     1    ";
        Coordinates(line_, atom);
        if (flavour_ & Bit::Radii)
          AppendFixed(line_, atom.GetRadius(), 6, 2, "radius", overflows_);
        else
          line_ += "  0.00";
        if (flavour_ & Bit::PartialCharges)
          AppendFixed(line_, atom.GetPartialCharge(), 7, 3, "partial charge", overflows_);
        else
          line_ += "  0.00 ";
        if (index < serials_.size())
          serials_[index] = static_cast<int>(std::min<long long>(plainSerial, INT32_MAX));
        ++plainSerial;
      }
      first = false;
      ElementColumns(line_, element, atom.GetFormalCharge());
      text_ += line_;
      text_ += '\n';
      if (!anisou_.empty()) {
        ElementColumns(anisou_, element, atom.GetFormalCharge());
        text_ += anisou_;
        text_ += '\n';
      }
    }
    // Inside the loop a fragment is closed by the atom after it, so the last one is closed here.
    if (previousHadResidue) {
      Ter(previous);
      if (previous.GetModelNumber() != 0) text_ += "ENDMDL\n";
    }
  }

  // Needs the tables filled by Atoms. For each atom it gathers neighbour serials with a repeat
  // count, sorts them and writes at most four per line.
  void Conect() {
    std::vector<std::pair<int, unsigned>> entries;
    for (auto it = Own(mol_.GetAtoms()); it->IsValid(); it->Next()) {
      const QvAtomBase& atom = *it->Target();
      const int s = atom.GetIdx() < serials_.size() ? serials_[atom.GetIdx()] : 0;
      const bool het = IsHet(atom);
      entries.clear();
      for (auto b = Own(atom.GetBonds()); b->IsValid(); b->Next()) {
        const QvBondBase& bond = *b->Target();
        const QvAtomBase* nbr = bond.GetNbr(&atom);
        if (nbr == nullptr) continue;
        const int t = nbr->GetIdx() < serials_.size() ? serials_[nbr->GetIdx()] : 0;
        if (t == s) continue;
        // Compared as unsigned, so negative serials rank above positive ones. A bond between
        // serials 3 and 7 appears under 3 alone unless BothEnds is set.
        if (static_cast<unsigned>(t) < static_cast<unsigned>(s) && !(flavour_ & Bit::BothEnds))
          continue;
        const unsigned order = bond.GetOrder();
        // Other orders fall through to the next test, which enters the bond once if a listing bit
        // asks for it.
        if ((flavour_ & Bit::BondOrders) && order >= 2 && order <= 4) {
          entries.emplace_back(t, order);
        } else if ((flavour_ & Bit::AllConect) ||
                   ((flavour_ & Bit::HeteroConect) &&
                    (het || IsHet(*nbr)))) {
          entries.emplace_back(t, 1u);
        }
      }
      if (entries.empty()) continue;
      std::stable_sort(entries.begin(), entries.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      unsigned fields = 0;
      for (const auto& [serial, count] : entries) {
        // Repeats of one neighbour stay on one line. Serial 5 twice, 8 once and 9 twice give 5 5 8
        // on the first line and 9 9 on the second, as 3 + 2 exceeds 4.
        if (fields > 0 && fields + count > 4) {
          text_ += '\n';
          fields = 0;
        }
        if (fields == 0) {
          text_ += "CONECT";
          AppendInt(text_, s, 5, "serial", overflows_);
        }
        for (unsigned i = 0; i < count; ++i) AppendInt(text_, serial, 5, "serial", overflows_);
        fields += count;
      }
      text_ += '\n';
      ++conectCount_;
    }
  }

  // Atoms without a residue were left at 0 by Atoms and so count as not hetero.
  bool IsHet(const QvAtomBase& atom) const {
    return atom.GetIdx() < het_.size() && het_[atom.GetIdx()] != 0;
  }

  unsigned PairCount(const char* tag) const {
    const auto found = pairCounts_.find(tag);
    return found != pairCounts_.end() ? found->second : 0;
  }

  void Master() {
    unsigned transforms = 0;
    // Numbered tags are matched by prefix: ORIGX1 to ORIGX3 and SCALE1 to SCALE3, once each, make
    // 6.
    for (const auto& [tag, count] : pairCounts_)
      if (tag.rfind("ORIG", 0) == 0 || tag.rfind("SCALE", 0) == 0 || tag.rfind("MTRIX", 0) == 0)
        transforms += count;
    // Tags are looked up with their padding to six characters, as the header pass counted them;
    // the second total is a constant 0.
    const long long fields[12] = {PairCount("REMARK"), 0, PairCount("HET   "),
                                  PairCount("HELIX "), PairCount("SHEET "), PairCount("TURN  "),
                                  PairCount("SITE  "), transforms, mol_.NumAtoms(), terCount_,
                                  conectCount_,        PairCount("SEQRES")};
    line_ = "MASTER";
    // The first field is nine wide because it takes in the four blank columns after the record
    // name.
    for (int i = 0; i < 12; ++i) AppendInt(line_, fields[i], i == 0 ? 9 : 5, "MASTER", overflows_);
    text_ += line_;
    text_ += '\n';
  }

  const QvMolBase& mol_;
  unsigned flavour_;
  std::string& text_;
  std::string line_;
  std::string anisou_;
  std::vector<int> serials_;
  std::vector<char> het_;
  std::map<std::string, unsigned> pairCounts_;
  unsigned terCount_ = 0;
  unsigned conectCount_ = 0;
  Overflows overflows_;
};

}  // namespace

bool QvPDBText(const QvMolBase& mol, unsigned flavour, std::string& text) {
  // Cleared first, so a caller that gets false finds the text empty.
  text.clear();
  NameFitter fitter(flavour);
  bool renaming = false;
  if (!fitter.Check(mol, renaming)) return false;
  if (!renaming) {
    PDBWriter(mol, flavour, text).Write();
    return true;
  }
  // Renamed residues and the refreshed metadata live on a copy only.
  const std::unique_ptr<QvMolBase> copy(QvNewMolBase(mol));
  // This must be the fitter that ran Check, since it holds the names already present.
  if (!copy || !fitter.Apply(*copy)) return false;
  QvCIFOptions options;
  options.Set(QvCIFOptions::PerceiveEntity, true);
  options.Set(QvCIFOptions::PerceiveChemComp, true);
  // Comes after the renaming and before the writer, whose header may be made from the copy's CIF
  // data.
  QvRefreshCIFMetadata(*copy, options);
  PDBWriter(*copy, flavour, text).Write();
  return true;
}

bool QvWritePDBFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  std::string text;
  if (!QvPDBText(mol, flavour, text)) return false;
  out.GetStream().write(text);
  return true;
}

namespace {

bool WritePDBStep(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  return QvWritePDBFile(out, mol, flavour);
}

// Runs during static initialisation; the constant exists only to trigger the installation.
const bool kHooksInstalled = [] {
  QvFormatHooks hooks;
  hooks.writePDB = &WritePDBStep;
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

}  // namespace QvChem
