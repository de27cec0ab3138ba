// A test-only builder of graph molecules from a small line notation that needs no parser and
// no perception: organic-subset and bracket atoms ([nH], [n+], [13CH3-], [2H]), branches, ring closure
// digits and %nn, bonds - = # $ : (aromatic atoms bond aromatically by default). Bonds get the
// integer types a reader stores; orders are left for QvKekulize, except that non-aromatic
// bonds also get their order so the builder's molecules are usable without it.

#ifndef QV_TESTS_CHEM_PERCEPTION_KEKULE_BUILDER_H
#define QV_TESTS_CHEM_PERCEPTION_KEKULE_BUILDER_H

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"

namespace QvTestBuild {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvMolBase;

// Symbols are matched with their usual capitals, so aromatic symbols must be converted before the
// lookup. An element missing from the table throws.
inline unsigned ElementNumber(const std::string& symbol) {
  static const std::map<std::string, unsigned> numbers = {
      {"H", 1},   {"B", 5},   {"C", 6},   {"N", 7},   {"O", 8},   {"F", 9},   {"Na", 11},
      {"Si", 14}, {"P", 15},  {"S", 16},  {"Cl", 17}, {"Fe", 26}, {"Ge", 32}, {"As", 33},
      {"Se", 34}, {"Br", 35}, {"Te", 52}, {"I", 53},  {"Sn", 50}, {"Zn", 30}};
  const auto found = numbers.find(symbol);
  if (found == numbers.end()) throw std::invalid_argument("unknown element " + symbol);
  return found->second;
}

// Valence an unbracketed atom is filled up to with implicit hydrogens.
inline int DefaultValence(unsigned atomicNum) {
  // Elements that fall to the default get 0, so an unbracketed atom of such an element receives no
  // implicit hydrogens.
  switch (atomicNum) {
    case 5: return 3;
    case 6: return 4;
    case 7: case 15: return 3;
    case 8: case 16: case 34: return 2;
    case 9: case 17: case 35: case 53: return 1;
    default: return 0;
  }
}

// Kept beside the molecule while the text is read: aromatic chooses the default bond type, and
// bracket marks atoms whose hydrogen count is given and must not be filled in.
struct BuiltAtom {
  QvAtomBase* atom;
  bool aromatic;
  bool bracket;
};

// Builds into mol (cleared first); throws std::invalid_argument on text it does not read.
inline void Build(QvMolBase& mol, const std::string& text) {
  mol.Clear();
  std::vector<BuiltAtom> atoms;
  // Holds the atom to return to at each closing parenthesis. In C(F)Cl the C is pushed, F becomes
  // previous, and the pop makes C previous again, so Cl bonds to C and not to F.
  std::vector<int> branchStack;
  std::map<int, std::pair<int, int>> openRings;  // digit -> atom, bond type
  int previous = -1;
  // Zero means no bond symbol was written. It is reset after each atom and ring digit, so that a
  // symbol applies to one bond only.
  int pendingType = 0;
  auto connect = [&](int a, int b, int explicitType) {
    int type = explicitType;
    // An explicit symbol wins over the aromatic default, which is how the - in c1ccccc1-c1ccccc1
    // stays a single bond between two aromatic atoms.
    if (type == 0) type = atoms[a].aromatic && atoms[b].aromatic ? 5 : 1;
    // Aromatic bonds start with order 0, meaning not yet assigned, while for types 1 to 4 the type
    // is also the order.
    QvBondBase* bond = mol.NewBond(atoms[a].atom, atoms[b].atom, type == 5 ? 0 : type);
    bond->SetIntType(type);
    if (type == 5) bond->SetAromatic(true);
  };
  for (std::size_t i = 0; i < text.size();) {
    const char ch = text[i];
    if (ch == '(') { branchStack.push_back(previous); ++i; continue; }
    if (ch == ')') {
      if (branchStack.empty()) throw std::invalid_argument("unbalanced )");
      previous = branchStack.back();
      branchStack.pop_back();
      ++i;
      continue;
    }
    const std::string bondSymbols = "-=#$:";
    if (bondSymbols.find(ch) != std::string::npos) {
      // The position in the string plus one is the integer type: - gives 1, = gives 2, # gives 3,
      // $ gives 4 and : gives 5.
      pendingType = static_cast<int>(bondSymbols.find(ch)) + 1;
      ++i;
      continue;
    }
    // Digits inside brackets do not get here, because the bracket branch consumes its whole text
    // at once.
    if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '%') {
      int digit = 0;
      if (ch == '%') {
        digit = std::atoi(text.substr(i + 1, 2).c_str());
        i += 3;
      } else {
        digit = ch - '0';
        ++i;
      }
      if (previous < 0) throw std::invalid_argument("ring digit before any atom");
      const auto open = openRings.find(digit);
      if (open == openRings.end()) {
        openRings[digit] = {previous, pendingType};
      } else {
        // A symbol at the closing digit takes precedence over one at the opening digit. The bond
        // is created only now, so in c1ccccc1 the ring bond is the sixth and last, a position that
        // the expected order strings depend on.
        connect(open->second.first, previous, pendingType ? pendingType : open->second.second);
        // Erasing the entry lets the same digit open another ring later in the text.
        openRings.erase(open);
      }
      pendingType = 0;
      continue;
    }
    BuiltAtom built{nullptr, false, false};
    unsigned isotope = 0, hydrogens = 0;
    int charge = 0;
    std::string symbol;
    if (ch == '[') {
      const std::size_t close = text.find(']', i);
      if (close == std::string::npos) throw std::invalid_argument("unclosed [");
      std::string inside = text.substr(i + 1, close - i - 1);
      i = close + 1;
      std::size_t p = 0;
      while (p < inside.size() && std::isdigit(static_cast<unsigned char>(inside[p])))
        isotope = isotope * 10 + unsigned(inside[p++] - '0');
      // A lower-case first letter means aromatic. The second letter is taken only for se and as,
      // so [nH] leaves its H to the hydrogen count below.
      if (p < inside.size() && std::islower(static_cast<unsigned char>(inside[p]))) {
        built.aromatic = true;
        symbol = std::string(1, char(std::toupper(static_cast<unsigned char>(inside[p++]))));
        if (p < inside.size() && (inside[p] == 'e' || inside[p] == 's') &&
            (symbol == "S" || symbol == "A"))
          symbol += inside[p++];
      } else {
        // The first capital is always the element, so [2H] is a hydrogen with isotope 2, whereas
        // in [CH4] the H follows the symbol and is read as a count.
        symbol = inside.substr(p, 1), ++p;
        if (p < inside.size() && std::islower(static_cast<unsigned char>(inside[p])))
          symbol += inside[p++];
      }
      // H without a digit means one hydrogen, and H0 states none. A single digit is read.
      if (p < inside.size() && inside[p] == 'H') {
        ++p;
        hydrogens = 1;
        if (p < inside.size() && std::isdigit(static_cast<unsigned char>(inside[p])))
          hydrogens = unsigned(inside[p++] - '0');
      }
      // Repeated signs and a sign with a digit add up alike: ++ and +2 both give 2.
      while (p < inside.size() && (inside[p] == '+' || inside[p] == '-')) {
        const int sign = inside[p++] == '+' ? 1 : -1;
        if (p < inside.size() && std::isdigit(static_cast<unsigned char>(inside[p])))
          charge += sign * (inside[p++] - '0');
        else
          charge += sign;
      }
      built.bracket = true;
    } else {
      if (std::islower(static_cast<unsigned char>(ch))) {
        built.aromatic = true;
        symbol = std::string(1, char(std::toupper(static_cast<unsigned char>(ch))));
        ++i;
        if (symbol == "S" && i < text.size() && text[i] == 'e') {
          symbol.push_back('e');
          ++i;
        }
      } else {
        symbol = std::string(1, ch);
        ++i;
        if ((symbol == "C" || symbol == "B") && i < text.size() &&
            (text[i] == 'l' || text[i] == 'r'))
          symbol += text[i++];
      }
    }
    built.atom = mol.NewAtom(ElementNumber(symbol));
    built.atom->SetAromatic(built.aromatic);
    built.atom->SetFormalCharge(charge);
    if (isotope) built.atom->SetIsotope(isotope);
    // Unbracketed atoms have to wait for the pass at the end, since their count depends on bonds
    // that later text may still add.
    if (built.bracket) built.atom->SetImplicitHCount(hydrogens);
    atoms.push_back(built);
    const int current = static_cast<int>(atoms.size()) - 1;
    // The first atom has no predecessor. Later ones bond to previous, which a closing parenthesis
    // may have moved back.
    if (previous >= 0) connect(previous, current, pendingType);
    pendingType = 0;
    previous = current;
  }
  if (!openRings.empty() || !branchStack.empty())
    throw std::invalid_argument("unclosed ring or branch");

  // Implicit hydrogens of unbracketed atoms fill the default valence; an aromatic atom keeps
  // one unit for its double bond.
  for (const BuiltAtom& built : atoms) {
    if (built.bracket) continue;
    // A benzene carbon uses 1 + 1 + 1 = 3 of 4 and gets one hydrogen; a fusion carbon with three
    // aromatic bonds uses all 4 and gets none.
    int used = built.aromatic ? 1 : 0;
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(built.atom->GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      used += bonds->Target()->GetIntType() == 5 ? 1 : bonds->Target()->GetIntType();
    // Signed on purpose: a furan oxygen has 2 - 3 = -1, which must become 0 hydrogens rather than
    // wrap to a huge count.
    const int free = DefaultValence(built.atom->GetAtomicNum()) - used;
    built.atom->SetImplicitHCount(free > 0 ? unsigned(free) : 0u);
  }
}

// The caller owns the molecule and must keep it alive while using pointers obtained from Atoms or
// Bonds.
inline std::unique_ptr<QvChem::QvGraphMolecule> Make(const std::string& text) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  Build(*mol, text);
  return mol;
}

inline std::vector<QvAtomBase*> Atoms(const QvMolBase& mol) {
  // A snapshot of non-owning pointers: atoms added or removed later do not show up in a list
  // already taken.
  std::vector<QvAtomBase*> list;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) list.push_back(it->Target());
  return list;
}

inline std::vector<QvBondBase*> Bonds(const QvMolBase& mol) {
  std::vector<QvBondBase*> list;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) list.push_back(it->Target());
  return list;
}

// Bond orders in bond order as one string of digits, e.g. "212121".
inline std::string Orders(const QvMolBase& mol) {
  // One character per bond, so a position in the string is a position in Bonds. An order not yet
  // assigned appears as 0.
  std::string digits;
  for (const QvBondBase* bond : Bonds(mol)) digits += char('0' + bond->GetOrder());
  return digits;
}

}  // namespace QvTestBuild

#endif
