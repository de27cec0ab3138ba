#include "chem/formats/inchi_reader.h"

#include <inchi_api.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/inchi_writer.h"  // QvGetInChILock
#include "chem/formats/mdl_stereo.h"
#include "chem/model/element_data.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/hydrogens.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

using QvSystem::QvOwnedIter;

// Mass numbers that relative isotope codes (10000 + shift) are counted from, by atomic number.
constexpr unsigned short kReferenceMass[] = {
    0,   1,   4,   7,   9,   11,  12,  14,  16,  19,  20,  23,  24,  27,  28,  31,  32,  35,
    40,  39,  40,  45,  48,  51,  52,  55,  56,  59,  59,  64,  65,  70,  73,  75,  79,  80,
    84,  85,  88,  89,  91,  93,  96,  98,  101, 103, 106, 108, 112, 115, 119, 122, 128, 127,
    131, 133, 137, 139, 140, 141, 144, 145, 150, 152, 157, 159, 163, 165, 167, 169, 173, 175,
    178, 181, 184, 186, 190, 192, 195, 197, 201, 204, 207, 209, 209, 210, 222, 223, 226, 227,
    232, 231, 238, 237, 244, 243, 247, 247, 251, 252, 257, 258, 259, 260, 261, 270, 269, 270,
    270, 278, 281, 281, 285, 278, 289, 289, 293, 297, 294};

// What the library gave, copied out so that the lock is held only for the call.
struct LibraryStructure {
  std::vector<inchi_Atom> atoms;
  std::vector<inchi_Stereo0D> stereo;
};

int Structure(const std::string& inchi, LibraryStructure& out, std::string& message,
              std::string& log) {
  std::string text = inchi;
  char noOptions[] = "";
  inchi_InputINCHI input;
  input.szInChI = text.data();
  input.szOptions = noOptions;
  inchi_OutputStruct output;
  std::memset(&output, 0, sizeof output);
  std::lock_guard<std::mutex> lock(QvGetInChILock());
  const int code = GetStructFromINCHI(&input, &output);
  if (output.szMessage) message = output.szMessage;
  if (output.szLog) log = output.szLog;
  if (output.atom != nullptr && output.num_atoms > 0)
    out.atoms.assign(output.atom, output.atom + output.num_atoms);
  if (output.stereo0D != nullptr && output.num_stereo0D > 0)
    out.stereo.assign(output.stereo0D, output.stereo0D + output.num_stereo0D);
  FreeStructFromINCHI(&output);
  return code;
}

unsigned IsotopeOf(const inchi_Atom& record, unsigned z) {
  const int m = record.isotopic_mass;
  const bool deuterium = std::strcmp(record.elname, "D") == 0;
  const bool tritium = std::strcmp(record.elname, "T") == 0;
  if (m == 0) return deuterium ? 2 : tritium ? 3 : 0;
  if (m < ISOTOPIC_SHIFT_FLAG - ISOTOPIC_SHIFT_MAX || m > ISOTOPIC_SHIFT_FLAG + ISOTOPIC_SHIFT_MAX)
    return m > 0 ? static_cast<unsigned>(m) : 0;
  int reference = z >= 1 && z < std::size(kReferenceMass) ? kReferenceMass[z] : 0;
  if (deuterium) reference = 2;
  else if (tritium) reference = 3;
  const int isotope = reference + m - ISOTOPIC_SHIFT_FLAG;
  return isotope > 0 ? static_cast<unsigned>(isotope) : 0;
}

// The parity (0 even, 1 odd) of the permutation taking list a to list b (the same items).
int PermutationParity(std::vector<const QvAtomBase*> a, const std::vector<const QvAtomBase*>& b) {
  int swaps = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const size_t j = static_cast<size_t>(std::find(a.begin() + i, a.end(), b[i]) - a.begin());
    if (j == a.size()) return -1;
    std::swap(a[i], a[j]);
    ++swaps;
  }
  return swaps % 2;
}

// The MDL parity (1 or 2) of a centre from the library's parity for its neighbour list, in
// which the centre itself stands for an implicit hydrogen or lone pair; 0 when the lists do
// not fit the centre.
unsigned MDLParityOf(const QvAtomBase& centre, const std::vector<const QvAtomBase*>& listed,
                     int libraryParity) {
  std::vector<const QvAtomBase*> nbrs;
  QvOwnedIter<QvAtomBase> it(centre.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  std::sort(nbrs.begin(), nbrs.end(), [](const QvAtomBase* a, const QvAtomBase* b) {
    const bool ha = a->GetAtomicNum() == 1, hb = b->GetAtomicNum() == 1;
    if (ha != hb) return hb;
    return a->GetIdx() < b->GetIdx();
  });
  // The implicit place comes last in the parity order.
  if (nbrs.size() == 3) nbrs.push_back(&centre);
  if (nbrs.size() != 4 || listed.size() != 4) return 0;
  const int odd = PermutationParity(listed, nbrs);
  if (odd < 0) return 0;
  // Even library parity is stereo value 2 for the library's list, as the writer gives it.
  const bool valueTwo = (libraryParity == INCHI_PARITY_EVEN) != (odd == 1);
  return valueTwo ? 1 : 2;
}

// The substituent of end other than its partner and other than a hydrogen, or null.
QvAtomBase* HeavySubstituent(const QvAtomBase& end, const QvAtomBase* partner,
                             const QvAtomBase* excluded) {
  QvOwnedIter<QvAtomBase> it(end.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    QvAtomBase* nbr = it->Target();
    if (nbr != partner && nbr != excluded && nbr->GetAtomicNum() != 1) return nbr;
  }
  return nullptr;
}

// The library (1.03) writes and reads out of bounds on some malformed texts: atom numbers far
// beyond the formula, connection layers that leave atoms of a component out. Texts are
// checked first: the prefix, the characters, a formula, a connection layer that names every
// atom of each component with two or more heavy atoms and no other, and every atom number
// of the hydrogen, double-bond and tetrahedral layers within the formula's atom count.
class InChIScreen {
 public:
  bool Accepts(const std::string& text) {
    size_t pos;
    if (text.compare(0, 9, "InChI=1S/") == 0) pos = 9;
    else if (text.compare(0, 8, "InChI=1/") == 0) pos = 8;
    else return false;
    for (size_t i = pos; i < text.size(); ++i)
      if (!std::isalnum(static_cast<unsigned char>(text[i])) &&
          std::strchr("/,;.()*+-?", text[i]) == nullptr)
        return false;
    // Layers: the formula, then layers named by their first letter; "/r" and "/f" layers
    // may bring a formula of their own, after which the main layers are over.
    std::vector<size_t> heavy;  // heavy atoms of each main component, repeats expanded
    bool formula = true, main = true, connections = false;
    size_t atoms = 0;
    for (size_t start = pos; start <= text.size();) {
      size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      const std::string layer = text.substr(start, end - start);
      if (formula) {
        size_t count = 0;
        if (!FormulaAtoms(layer, count, &heavy)) return false;
        atoms = count;
        formula = false;
      } else if (!layer.empty()) {
        const char name = layer[0];
        const std::string body = layer.substr(1);
        if ((name == 'r' || name == 'f') && !body.empty() && std::isupper(static_cast<unsigned char>(body[0]))) {
          size_t count = 0;
          if (!FormulaAtoms(body, count, nullptr)) return false;
          atoms = std::max(atoms, count);
          main = false;
        } else if (name == 'c' && main) {
          if (!ConnectionsCover(body, heavy)) return false;
          connections = true;
        } else if (!NumbersWithin(body, name, atoms)) {
          return false;
        } else if (main && (name == 'h' || name == 'b' || name == 't') && !PartsWithin(body, heavy)) {
          return false;
        }
      }
      start = end + 1;
    }
    if (!connections)
      for (size_t h : heavy)
        if (h > 1) return false;
    return atoms > 0;
  }

 private:
  static constexpr size_t kMaxNumber = 32767;  // the library's atom numbers are 16-bit

  // Atoms of a formula layer, hydrogens included (they are numbered in hydrogen-only
  // components): components joined by ".", each with an optional count. heavy, when given,
  // gets the heavy atoms of each component, a component of count n listed n times.
  static bool FormulaAtoms(const std::string& layer, size_t& atoms, std::vector<size_t>* heavy) {
    atoms = 0;
    size_t i = 0;
    while (i <= layer.size()) {
      size_t multiplier = 0;
      if (!ReadNumber(layer, i, multiplier)) multiplier = 1;
      size_t component = 0, heavyAtoms = 0;
      while (i < layer.size() && layer[i] != '.') {
        if (!std::isupper(static_cast<unsigned char>(layer[i]))) return false;
        const bool hydrogen = layer[i] == 'H' &&
                              (i + 1 >= layer.size() || !std::islower(static_cast<unsigned char>(layer[i + 1])));
        ++i;
        while (i < layer.size() && std::islower(static_cast<unsigned char>(layer[i]))) ++i;
        size_t count = 1;
        ReadNumber(layer, i, count);
        component += count;
        if (!hydrogen) heavyAtoms += count;
        if (component > kMaxNumber) return false;
      }
      // An empty component ("O.7") is no formula.
      if (multiplier == 0 || multiplier > kMaxNumber || component == 0) return false;
      atoms += multiplier * component;
      if (atoms > kMaxNumber) return false;
      if (heavy) heavy->insert(heavy->end(), multiplier, heavyAtoms);
      if (i >= layer.size()) break;
      ++i;  // the "."
    }
    return true;
  }

  static bool ReadNumber(const std::string& text, size_t& i, size_t& value) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value = value * 10 + static_cast<size_t>(text[i] - '0');
      if (value > kMaxNumber) value = kMaxNumber + 1;
      ++i;
    }
    return true;
  }

  // One part per component (";" between them, "n*" for n equal components): each names
  // every atom of its component and no number beyond them.
  static bool ConnectionsCover(const std::string& body, const std::vector<size_t>& heavy) {
    size_t component = 0;
    std::vector<bool> seen;
    for (size_t start = 0; start <= body.size();) {
      size_t end = body.find(';', start);
      if (end == std::string::npos) end = body.size();
      std::string part = body.substr(start, end - start);
      size_t repeat = 1, i = 0;
      if (ReadNumber(part, i, repeat) && i < part.size() && part[i] == '*') {
        part = part.substr(i + 1);
      } else {
        repeat = 1;
      }
      if (repeat == 0 || component + repeat > heavy.size()) return false;
      const size_t n = heavy[component];
      for (size_t k = 1; k < repeat; ++k)
        if (heavy[component + k] != n) return false;
      seen.assign(n + 1, false);
      if (!BondsAreSound(part, n, seen)) return false;
      if (n > 1)
        for (size_t a = 1; a <= n; ++a)
          if (!seen[a]) return false;
      component += repeat;
      start = end + 1;
    }
    // Components the layer does not reach have one heavy atom at most.
    for (; component < heavy.size(); ++component)
      if (heavy[component] > 1) return false;
    return true;
  }

  // The bonds of one component's connection part: "a-b" bonds a to b, "a(b,c)d" bonds b, c and
  // d to a. No atom beyond n, no bond of an atom to itself, no bond twice, no atom with more
  // bonds than the library holds.
  static bool BondsAreSound(const std::string& part, size_t n, std::vector<bool>& seen) {
    std::vector<size_t> origins;  // the atoms that open branches
    std::vector<std::pair<size_t, size_t>> bonds;
    std::vector<unsigned> degree(n + 1, 0);
    size_t current = 0;
    bool bondNext = false;
    for (size_t j = 0; j < part.size();) {
      const char c = part[j];
      size_t value = 0;
      if (ReadNumber(part, j, value)) {
        if (value == 0 || value > n) return false;
        seen[value] = true;
        if (bondNext) {
          if (value == current) return false;
          const auto bond = std::make_pair(std::min(value, current), std::max(value, current));
          if (std::find(bonds.begin(), bonds.end(), bond) != bonds.end()) return false;
          bonds.push_back(bond);
          if (++degree[value] > MAXVAL || ++degree[current] > MAXVAL) return false;
        }
        current = value;
        bondNext = false;
        continue;
      }
      ++j;
      if (c == '-') {
        if (current == 0) return false;
        bondNext = true;
      } else if (c == '(') {
        if (current == 0) return false;
        origins.push_back(current);
        bondNext = true;
      } else if (c == ',') {
        if (origins.empty()) return false;
        current = origins.back();
        bondNext = true;
      } else if (c == ')') {
        if (origins.empty()) return false;
        current = origins.back();
        origins.pop_back();
        bondNext = true;
      } else {
        return false;
      }
    }
    return origins.empty() && !bondNext;
  }

  // The parts of a hydrogen, double-bond or tetrahedral layer, one per component (";" between,
  // "n*" for n equal ones, fewer parts than components allowed), name atoms of their component
  // only; a component without heavy atoms numbers its hydrogens.
  static bool PartsWithin(const std::string& body, const std::vector<size_t>& heavy) {
    size_t component = 0;
    for (size_t start = 0; start <= body.size() && component <= heavy.size();) {
      size_t end = body.find(';', start);
      if (end == std::string::npos) end = body.size();
      const std::string part = body.substr(start, end - start);
      size_t repeat = 1, i = 0;
      size_t from = 0;
      if (ReadNumber(part, i, repeat) && i < part.size() && part[i] == '*') from = i + 1;
      else repeat = 1;
      if (repeat == 0 || component + repeat > heavy.size()) return part.empty() && end == body.size();
      size_t limit = heavy[component];
      for (size_t k = 1; k < repeat; ++k) limit = std::max(limit, heavy[component + k]);
      if (limit == 0) limit = kMaxNumber;
      for (size_t j = from; j < part.size();) {
        const bool count = j > 0 && part[j - 1] == 'H';
        size_t value = 0;
        if (!ReadNumber(part, j, value)) {
          ++j;
          continue;
        }
        if (!count && (value == 0 || value > limit)) return false;
      }
      component += repeat;
      start = end + 1;
    }
    return true;
  }

  // Every number at most kMaxNumber; in the atom-numbered layers, atom numbers at most atoms
  // (hydrogen counts, the numbers right after "H", are not atom numbers). The "/m" layer is
  // a string of one digit per component, not a number.
  static bool NumbersWithin(const std::string& body, char layer, size_t atoms) {
    if (layer == 'm') return true;
    const bool atomNumbers = layer == 'c' || layer == 'h' || layer == 'b' || layer == 't';
    for (size_t i = 0; i < body.size();) {
      const bool count = i > 0 && body[i - 1] == 'H';
      size_t value = 0;
      if (!ReadNumber(body, i, value)) {
        ++i;
        continue;
      }
      if (value > kMaxNumber) return false;
      // "2*" multiplies a component in the connection and hydrogen layers.
      const bool multiplier = i < body.size() && body[i] == '*';
      if (atomNumbers && !count && !multiplier && value > atoms) return false;
    }
    return true;
  }
};

}  // namespace

void QvSetDefaultBondStereo(QvBondBase& bond, unsigned stereoClass, unsigned value) {
  QvAtomBase* bgn = bond.GetBgn();
  QvAtomBase* end = bond.GetEnd();
  QvAtomBase* p = bgn ? QvGetOtherNbr(*bgn, end) : nullptr;
  QvAtomBase* q = end ? QvGetOtherNbr(*end, bgn) : nullptr;
  if (p != nullptr && q != nullptr) bond.SetStereo({p, q}, stereoClass, value);
}

namespace {

// Element counts of a formula layer, hydrogen under 1, with the charge layer's protons
// added; false when the layer is no Hill formula as InChI writes it (a count of 1 or 0
// written out, an unknown symbol).
bool FormulaLayerCounts(const std::string& inchi, std::map<unsigned, long>& counts) {
  const size_t start = inchi.find('/') + 1;
  size_t end = inchi.find('/', start);
  if (end == std::string::npos) end = inchi.size();
  const std::string layer = inchi.substr(start, end - start);
  size_t i = 0;
  while (i < layer.size()) {
    long multiplier = 1;
    if (std::isdigit(static_cast<unsigned char>(layer[i]))) {
      multiplier = 0;
      while (i < layer.size() && std::isdigit(static_cast<unsigned char>(layer[i])))
        multiplier = multiplier * 10 + (layer[i++] - '0');
      if (multiplier < 2) return false;
    }
    while (i < layer.size() && layer[i] != '.') {
      std::string symbol(1, layer[i++]);
      while (i < layer.size() && std::islower(static_cast<unsigned char>(layer[i]))) symbol += layer[i++];
      long count = 1;
      if (i < layer.size() && std::isdigit(static_cast<unsigned char>(layer[i]))) {
        count = 0;
        while (i < layer.size() && std::isdigit(static_cast<unsigned char>(layer[i])))
          count = count * 10 + (layer[i++] - '0');
        if (count < 2) return false;
      }
      const unsigned z = QvGetAtomicNumFromSymbol(symbol.c_str());
      if (z == 0) return false;
      counts[z] += multiplier * count;
    }
    if (i < layer.size()) ++i;  // the "."
  }
  // "/p+1": protons added to (or taken from) the formula's hydrogens.
  if (const size_t p = inchi.find("/p", end); p != std::string::npos) {
    const char* text = inchi.c_str() + p + 2;
    char* stop = nullptr;
    counts[1] += std::strtol(text, &stop, 10);
  }
  return true;
}

// True when the molecule read has exactly the atoms of the formula layer. Layers of a
// reconnected or fixed-hydrogen structure bring formulas of their own and are not compared.
bool MatchesFormulaLayer(const QvMolBase& mol, const std::string& inchi, std::string& found) {
  if (inchi.find("/r") != std::string::npos || inchi.find("/f") != std::string::npos) return true;
  std::map<unsigned, long> expected, actual;
  if (!FormulaLayerCounts(inchi, expected)) {
    found = "no Hill formula";
    return false;
  }
  QvOwnedIter<QvAtomBase> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvAtomBase& atom = *atoms->Target();
    ++actual[atom.GetAtomicNum()];
    if (atom.GetImplicitHCount() != 0) actual[1] += atom.GetImplicitHCount();
  }
  for (auto it = expected.begin(); it != expected.end();)
    it = it->second == 0 ? expected.erase(it) : std::next(it);
  if (actual == expected) return true;
  for (const auto& [z, n] : actual) {
    char element[4] = {};
    std::snprintf(element, sizeof element, "%s", QvGetAtomicSymbol(z));
    found += element + (n > 1 ? std::to_string(n) : std::string());
  }
  return false;
}

}  // namespace

bool QvParseInChI(QvMolBase& mol, const std::string& text) {
  static const unsigned auxTag = QvSystem::QvGetTag("InChIAuxInfo");
  std::string inchi = text;
  if (const size_t aux = text.find("AuxInfo"); text.size() >= 7 && aux != std::string::npos) {
    mol.SetData<std::string>(auxTag, text.substr(aux));
    // The character before "AuxInfo" separates it; at the very start there is no InChI.
    inchi = aux > 0 ? text.substr(0, aux - 1) : std::string();
  }
  if (const size_t blank = inchi.find_first_of(" \t\v"); blank != std::string::npos) {
    const size_t end = inchi.find_first_of("\r\n", blank + 1);
    mol.SetTitle(inchi.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1));
    inchi.resize(blank);
  }
  // A line end closes the InChI as a blank does.
  if (const size_t end = inchi.find_first_of("\r\n"); end != std::string::npos) inchi.resize(end);
  const bool relative = inchi.find("/s2") != std::string::npos;
  const bool racemic = inchi.find("/s3") != std::string::npos;

  LibraryStructure structure;
  std::string message, log;
  const int code = !InChIScreen().Accepts(inchi) ? inchi_Ret_ERROR
                                                 : Structure(inchi, structure, message, log);
  if (code >= inchi_Ret_ERROR || code < 0 || structure.atoms.empty()) {
    QvErrorHandler::Warning("QvParseInChI failed on '%s'", inchi.c_str());
    if (!message.empty()) QvErrorHandler::Warning("LibInChI: %s", message.c_str());
    if (!log.empty()) QvErrorHandler::Warning("LibInChI: %s", log.c_str());
    return false;
  }

  const size_t count = structure.atoms.size();
  std::vector<QvAtomBase*> atoms(count, nullptr);
  for (size_t i = 0; i < count; ++i) {
    const inchi_Atom& record = structure.atoms[i];
    char element[ATOM_EL_LEN + 1] = {};
    std::memcpy(element, record.elname, ATOM_EL_LEN);
    const unsigned z = QvGetAtomicNumFromSymbol(element);
    QvAtomBase* atom = mol.NewAtom(z);
    atoms[i] = atom;
    atom->SetIsotope(IsotopeOf(record, z));
    atom->SetFormalCharge(record.charge);
    atom->SetImplicitHCount(record.num_iso_H[0] > 0 ? static_cast<unsigned>(record.num_iso_H[0]) : 0);
    for (unsigned isotope = 1; isotope <= NUM_H_ISOTOPES; ++isotope) {
      for (int k = 0; k < record.num_iso_H[isotope]; ++k) {
        QvAtomBase* h = mol.NewAtom(1u);
        h->SetIsotope(isotope);
        mol.NewBond(atom, h, 1);
      }
    }
  }
  // Each bond is listed on both atoms; the first listing decides its type.
  std::map<std::pair<unsigned, unsigned>, unsigned> bonds;
  for (size_t i = 0; i < count; ++i) {
    const inchi_Atom& record = structure.atoms[i];
    const int listed = std::min<int>(std::max<int>(record.num_bonds, 0), MAXVAL);
    for (int k = 0; k < listed; ++k) {
      const int j = record.neighbor[k];
      if (j < 0 || static_cast<size_t>(j) >= count || static_cast<size_t>(j) == i) continue;
      const unsigned a = static_cast<unsigned>(i), b = static_cast<unsigned>(j);
      bonds.emplace(std::make_pair(std::min(a, b), std::max(a, b)),
                    static_cast<unsigned>(std::max<int>(record.bond_type[k], 0)));
    }
  }
  for (const auto& [key, type] : bonds) mol.NewBond(atoms[key.first], atoms[key.second], type);

  auto atomAt = [&](int index) -> QvAtomBase* {
    return index >= 0 && static_cast<size_t>(index) < count ? atoms[index] : nullptr;
  };
  bool unsupported = false;
  std::vector<QvAtomBase*> grouped;
  for (const inchi_Stereo0D& record : structure.stereo) {
    if (record.type == INCHI_StereoType_DoubleBond) {
      QvAtomBase* k[4] = {atomAt(record.neighbor[0]), atomAt(record.neighbor[1]),
                          atomAt(record.neighbor[2]), atomAt(record.neighbor[3])};
      if (!k[0] || !k[1] || !k[2] || !k[3]) continue;
      QvBondBase* bond = nullptr;
      QvOwnedIter<QvBondBase> it(k[1]->GetBonds());
      for (; it->IsValid() && bond == nullptr; it->Next())
        if (it->Target()->GetOrder() == 2 && !it->Target()->HasStereoSpecified(QvBondStereo::CisTrans))
          bond = it->Target();
      if (bond == nullptr) continue;
      if (record.parity == INCHI_PARITY_UNDEFINED) {
        QvSetDefaultBondStereo(*bond, QvBondStereo::CisTrans, 0);
        continue;
      }
      if (record.parity != INCHI_PARITY_EVEN && record.parity != INCHI_PARITY_ODD) continue;
      // Even parity is trans for the listed ends, as the writer gives it. Listed hydrogens
      // are folded away below, so the other substituent of that end is taken (the other side).
      bool trans = record.parity == INCHI_PARITY_EVEN;
      QvAtomBase* p = k[0];
      QvAtomBase* q = k[3];
      if (p->GetAtomicNum() == 1) {
        if (QvAtomBase* other = HeavySubstituent(*k[1], k[2], p)) {
          p = other;
          trans = !trans;
        }
      }
      if (q->GetAtomicNum() == 1) {
        if (QvAtomBase* other = HeavySubstituent(*k[2], k[1], q)) {
          q = other;
          trans = !trans;
        }
      }
      if (!p->IsConnected(k[1]) || !q->IsConnected(k[2])) continue;
      bond->SetStereo({p, q}, QvBondStereo::CisTrans, trans ? QvBondStereo::Trans : QvBondStereo::Cis);
    } else if (record.type == INCHI_StereoType_Tetrahedral) {
      QvAtomBase* centre = atomAt(record.central_atom);
      if (centre == nullptr) continue;
      std::vector<const QvAtomBase*> listed;
      for (int i = 0; i < 4; ++i)
        if (const QvAtomBase* nbr = atomAt(record.neighbor[i])) listed.push_back(nbr);
      if (record.parity != INCHI_PARITY_EVEN && record.parity != INCHI_PARITY_ODD) continue;
      const unsigned parity = MDLParityOf(*centre, listed, record.parity);
      if (parity == 0) continue;
      QvSetMDLAtomParity(centre, parity);
      grouped.push_back(centre);
    } else if (record.parity != INCHI_PARITY_UNDEFINED) {
      unsupported = true;
    }
  }
  if (unsupported) QvErrorHandler::Warning("Ignoring unsupported allene and cumulene stereochemistry");
  if (relative && racemic) {
    QvErrorHandler::Warning("Ambiguous rel/rac stereochemistry detected");
  } else if ((relative || racemic) && !grouped.empty()) {
    if (mol.NewGroup(relative ? 2 : 3, grouped) == nullptr)
      QvErrorHandler::Warning("Unable to create stereogroup");
  }
  QvSuppressHydrogens(mol, false, false, true);
  std::string found;
  if (!MatchesFormulaLayer(mol, inchi, found)) {
    // A cut text can still give a structure, one that contradicts its own formula.
    QvErrorHandler::Warning("QvParseInChI failed on '%s'", inchi.c_str());
    QvErrorHandler::Warning("The structure read (%s) does not match the formula layer",
                            found.c_str());
    const std::string title = mol.GetTitle();
    mol.Clear();
    mol.SetTitle(title);
    return false;
  }
  QvMDLStereoFromAtomParity(mol);
  return !unsupported;
}

}  // namespace QvChem
