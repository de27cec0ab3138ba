// The molecule JSON reader: validates while it builds, stops at the first error (keeping what
// it built) and warns about values it clamps or skips.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/binary/mol_json.h"
#include "chem/binary/mol_json_document.h"
#include "chem/depict/style_json.h"
#include "chem/formats/mdl_reader.h"  // the stereo-care tag name
#include "chem/model/group.h"
#include "chem/model/tag_data.h"
#include "chem/perception/chirality.h"
#include "chem/model/residue.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/base_data.h"
#include "foundation/error_handler.h"
#include "records/json_helpers.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;
using QvSystem::QvJSONValue;
using QvSystem::QvJSONGetArray;
using QvSystem::QvJSONGetBool;
using QvSystem::QvJSONGetDouble;
using QvSystem::QvJSONGetInt;
using QvSystem::QvJSONGetObject;
using QvSystem::QvJSONGetString;
using QvSystem::QvJSONGetUnsigned;

template <class T>
using Iter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// Reads an optional member into value (kept when absent); false on a getter error.
template <class Getter, class T>
bool Member(Getter getter, QvJSONValue object, const char* key, T& value, bool* found = nullptr) {
  // The false argument makes the member optional: absence is no error and value keeps its default.
  // ReadBond passes true for "atoms", the one bond member that must be there.
  const auto result = getter(object, key, false);
  // Set before the error test, so a caller's flag is defined after every call that was made.
  // Callers that chain several calls with || may leave later flags unset, but they return before
  // using them.
  if (found) *found = result.found;
  if (result.error) return false;
  if (result.found) value = static_cast<T>(result.value);
  return true;
}

bool Unsigned(QvJSONValue o, const char* key, unsigned& v, bool* found = nullptr) {
  return Member(QvJSONGetUnsigned, o, key, v, found);
}
bool Int(QvJSONValue o, const char* key, int& v, bool* found = nullptr) {
  return Member(QvJSONGetInt, o, key, v, found);
}
bool Bool(QvJSONValue o, const char* key, bool& v, bool* found = nullptr) {
  return Member(QvJSONGetBool, o, key, v, found);
}
bool Double(QvJSONValue o, const char* key, double& v, bool* found = nullptr) {
  return Member(QvJSONGetDouble, o, key, v, found);
}
bool String(QvJSONValue o, const char* key, std::string& v, bool* found = nullptr) {
  return Member(QvJSONGetString, o, key, v, found);
}
bool Array(QvJSONValue o, const char* key, QvJSONValue& v, bool* found = nullptr) {
  return Member(QvJSONGetArray, o, key, v, found);
}
bool Object(QvJSONValue o, const char* key, QvJSONValue& v, bool* found = nullptr) {
  return Member(QvJSONGetObject, o, key, v, found);
}

// Which of the (sorted) reserved names the object has as members, bit i for name i, and bit
// kOtherMembers for any other member (generic data). Atoms and bonds hold few members, so one
// pass over them spares the lookups of every absent member and the generic-data reader.
constexpr uint32_t kOtherMembers = 1u << 31;

// For a bond with the members "atoms", "order" and one unreserved name, the bits are 1, 3 and 31,
// giving 0x8000000A. Bit 31 is taken, so an array may hold at most 31 names. The search is binary
// and needs the array in byte order; a name out of place would be counted as generic data.
uint32_t MemberMask(QvJSONValue object, const char* const* reserved, unsigned count) {
  uint32_t mask = 0;
  for (unsigned m = 0; m < object.Size(); ++m) {
    const std::string_view name = object.MemberName(m);
    const char* const* at = std::lower_bound(
        reserved, reserved + count, name, [](std::string_view a, std::string_view b) { return a < b; });
    // The end test has to come before the comparison, because lower_bound returns the end position
    // for a name sorting after the last entry, and that must not be dereferenced.
    mask |= at != reserved + count && name == *at ? 1u << (at - reserved) : kOtherMembers;
  }
  return mask;
}

// Positions in QvMolJSON::kAtomReserved.
namespace AtomMember {
// The order must follow kAtomReserved entry by entry, since MemberMask derives the bit from the
// array position and not from these names.
enum : unsigned {
  AltLoc, Anisou, Atno, BFactor, Chain, Chiral, FormalCharge, Fragment, Hetero, ImpHCount,
  Insert, Isotope, MapIdx, Model, Name, Occupancy, PartialCharge, QvHint, ResIndex, ResName,
  ResNumber, RGroup, RxnRole, Secondary, SerialNumber, Stereo
};
constexpr uint32_t Bit(unsigned member) { return 1u << member; }
// The members that ReadAtomResidue looks at. ReadAtom calls it only when one of these bits is set,
// so a new residue member missing from this mask would be ignored on atoms that carry no other
// residue member.
constexpr uint32_t kResidue =
    Bit(AltLoc) | Bit(Anisou) | Bit(BFactor) | Bit(Chain) | Bit(Fragment) | Bit(Hetero) |
    Bit(Insert) | Bit(Model) | Bit(Occupancy) | Bit(ResIndex) | Bit(ResName) | Bit(ResNumber) |
    Bit(Secondary) | Bit(SerialNumber);
}  // namespace AtomMember

// The first character, a blank for an empty text.
char FirstChar(const std::string& text) { return text.empty() ? ' ' : text[0]; }

void WarnClampedAt(const char* array, unsigned i, const char* member, int used) {
  QvErrorHandler::Warning("JSON: %s[%d].%s has an invalid value, using %d instead", array,
                          static_cast<int>(i), member, used);
}

// State of one read.
struct Reading {
  // The caller's molecule, filled directly; there is no rollback, so it keeps the partial result
  // when a later step fails.
  QvMolBase& mol;
  bool withData;
  // In document order, or in iterator order for a graph made from SMILES. Bonds, groups and
  // coordinates refer to atoms by position in this list, which need not equal GetIdx.
  std::vector<QvAtomBase*> atoms;
  std::vector<QvBondBase*> bonds;
  // Held back until the bonds exist, because a stereo value refers to neighbours. 0 stands for no
  // stereo.
  std::vector<unsigned> atomStereo;  // by atom index
  std::vector<unsigned> bondStereo;  // by bond index
  std::vector<QvResidue> residues;
  // Three floats for each atom index, reused for one conformer after another.
  std::vector<float> coords;
  bool atomsRead = false;
  // Remembered so that QvJSONReadMol can set the bits once more after the coordinates are in.
  unsigned perceived = 0;  // the perception bits the document lists
};

// Out-of-range defaults are clamped here once. The same checks in ReadAtom then fire only for
// values an atom states itself, so one bad default does not produce a warning for every atom.
bool ReadAtomDefaults(QvJSONValue object, QvJSONAtomDefaults& d) {
  QvJSONValue defaults;
  bool found = false;
  if (!Object(object, "atomdefaults", defaults, &found)) return false;
  if (!found) return true;
  // The value goes through a printf-style call, so the format given must match its type: %u for
  // unsigned, %d for int and %f for double.
  auto warn = [](const char* member, const char* format, auto used) {
    const std::string text = std::string("JSON: %s.%s has an invalid value, using ") + format +
                             " instead";
    QvErrorHandler::Warning(text.c_str(), "atomdefaults", member, used);
  };
  if (!Unsigned(defaults, "atno", d.atno)) return false;
  // The assignment in the argument is the clamp itself; removing the warning would let the bad
  // value through. The other range checks on atoms and bonds mostly follow this pattern.
  if (d.atno >= 120) warn("atno", "%u", d.atno = 119);
  if (!Bool(defaults, "chiral", d.chiral)) return false;
  if (!Unsigned(defaults, "isotope", d.isotope)) return false;
  if (d.isotope > 512) warn("isotope", "%u", d.isotope = 512);
  if (!Int(defaults, "formalcharge", d.formalCharge)) return false;
  if (d.formalCharge < -32 || d.formalCharge > 32)
    warn("formalcharge", "%d", d.formalCharge = std::clamp(d.formalCharge, -32, 32));
  if (!Double(defaults, "partialcharge", d.partialCharge)) return false;
  if (d.partialCharge < -32.0 || d.partialCharge > 32.0)
    warn("partialcharge", "%f", d.partialCharge = std::clamp(d.partialCharge, -32.0, 32.0));
  if (!Unsigned(defaults, "imphcount", d.implicitHCount)) return false;
  if (d.implicitHCount > 9) warn("imphcount", "%u", d.implicitHCount = 9);
  std::string stereo;
  bool hasStereo = false;
  if (!String(defaults, "stereo", stereo, &hasStereo)) return false;
  // An unknown stereo name fails the whole read, unlike a number out of range, which has a nearest
  // legal value to fall back on.
  return !hasStereo || QvGetAtomStereoFromName(stereo, d.stereo);
}

bool ReadBondDefaults(QvJSONValue object, QvJSONBondDefaults& d) {
  QvJSONValue defaults;
  bool found = false;
  if (!Object(object, "bonddefaults", defaults, &found)) return false;
  if (!found) return true;
  // Only order has a range to clamp, with 4 as the largest; an absent member keeps the value of
  // QvJSONBondDefaults, such as order 1.
  if (!Unsigned(defaults, "order", d.order)) return false;
  if (d.order > 4) {
    d.order = 4;
    QvErrorHandler::Warning("JSON: %s.%s has an invalid value, using %d instead", "bonddefaults",
                            "order", 4);
  }
  if (!Bool(defaults, "ring", d.ring) || !Bool(defaults, "aromatic", d.aromatic) ||
      !Bool(defaults, "chiral", d.chiral)) {
    return false;
  }
  std::string stereo;
  bool hasStereo = false;
  if (!String(defaults, "stereo", stereo, &hasStereo)) return false;
  return !hasStereo || QvGetBondStereoFromName(stereo, d.stereo);
}

// The residue members shared by residue objects and atoms; changed is set for each present.
bool ReadResidueNumbering(QvJSONValue o, QvResidue& r, bool& changed) {
  // Starting from the residue's current values makes an absent member write back what was there: a
  // residue number 12 taken from the table survives an atom without "resnumber". The insert code
  // and chain start as empty texts instead and are therefore set only when present, or they would
  // be overwritten with a blank.
  int number = r.GetResidueNumber(), model = r.GetModelNumber();
  std::string insert, name = r.GetName(), chain;
  bool hasNumber, hasInsert, hasName, hasModel, hasChain;
  if (!Int(o, "resnumber", number, &hasNumber) || !String(o, "insert", insert, &hasInsert) ||
      !String(o, "resname", name, &hasName) || !Int(o, "model", model, &hasModel) ||
      !String(o, "chain", chain, &hasChain)) {
    return false;
  }
  r.SetResidueNumber(number);
  if (hasInsert) r.SetInsertCode(FirstChar(insert));
  r.SetName(name);
  r.SetModelNumber(model);
  // Only the first character is kept: "AB" becomes "A", and an empty text becomes a blank.
  if (hasChain) r.SetChainID(std::string(1, FirstChar(chain)));
  changed = changed || hasNumber || hasInsert || hasName || hasModel || hasChain;
  return true;
}

// All members are read before the first setter runs, so a member of the wrong type leaves the
// residue unchanged. As in ReadResidueNumbering, absent members write back the current value, and
// changed is raised but never lowered.
bool ReadAtomFields(QvJSONValue o, QvResidue& r, bool& changed) {
  bool hetero = r.IsHetAtom();
  double occupancy = r.GetOccupancy(), bfactor = r.GetBFactor();
  int serial = r.GetSerialNumber(), secondary = r.GetSecondaryStructure();
  std::string altLoc;
  bool f[6];
  if (!Bool(o, "hetero", hetero, &f[0]) || !Double(o, "occupancy", occupancy, &f[1]) ||
      !Double(o, "bfactor", bfactor, &f[2]) || !Int(o, "serialnumber", serial, &f[3]) ||
      !Int(o, "secondary", secondary, &f[4]) ||
      !String(o, "alternatelocation", altLoc, &f[5])) {
    return false;
  }
  r.SetHetAtom(hetero);
  r.SetOccupancy(static_cast<float>(occupancy));
  r.SetBFactor(static_cast<float>(bfactor));
  r.SetSerialNumber(serial);
  r.SetSecondaryStructure(secondary);
  if (f[5]) r.SetAlternateLocation(FirstChar(altLoc));
  changed = changed || f[0] || f[1] || f[2] || f[3] || f[4] || f[5];
  return true;
}

// Must run before the atoms, whose "resindex" is checked against this table.
bool ReadResidueTable(Reading& in, QvJSONValue object) {
  QvJSONValue table;
  bool found = false;
  if (!Array(object, "residues", table, &found)) return false;
  if (!found) return true;
  in.residues.reserve(table.Size());
  for (unsigned i = 0; i < table.Size(); ++i) {
    const QvJSONValue element = table[i];
    if (!element.IsObject()) {
      QvErrorHandler::Warning("JSON: %s[%d] must be an object", "residues", static_cast<int>(i));
      return false;
    }
    QvResidue residue;
    // Needed by the shared helpers but not consulted here: an element without any known member
    // still takes its place in the table, or later indices would point to the wrong residue.
    bool changed = false;
    int fragment = 0;
    if (!ReadResidueNumbering(element, residue, changed) ||
        !Int(element, "fragment", fragment)) {
      return false;
    }
    residue.SetFragmentNumber(fragment);
    if (!ReadAtomFields(element, residue, changed)) return false;
    QvJSONValue anisou;
    bool hasAnisou = false;
    if (!Array(element, "anisou", anisou, &hasAnisou)) return false;
    if (hasAnisou) {
      QvErrorHandler::Warning(
          "JSON: Anisou data in residues array ignored (for now), can't attach to atom; member: %d",
          static_cast<int>(i));
    }
    in.residues.push_back(std::move(residue));
  }
  return true;
}

// The table entry named by "resindex" is the starting point and the atom's own members are applied
// on top: with chain "A" in the table and "chain":"B" on the atom, the atom gets "B". The order
// matters, since loading the table entry later would undo those members.
bool ReadAtomResidue(Reading& in, QvAtomBase& atom, QvJSONValue o, unsigned i) {
  QvResidue residue;
  bool changed = false;
  unsigned index = 0;
  bool hasIndex = false;
  if (!Unsigned(o, "resindex", index, &hasIndex)) return false;
  if (hasIndex) {
    if (index >= in.residues.size()) {
      QvErrorHandler::Warning("JSON: %s[%d] has an invalid residue index", "atoms",
                              static_cast<int>(i));
      return false;
    }
    residue = in.residues[index];
    changed = true;
  }
  if (!ReadAtomFields(o, residue, changed)) return false;
  QvJSONValue anisou;
  bool hasAnisou = false;
  if (!Array(o, "anisou", anisou, &hasAnisou)) return false;
  if (hasAnisou) {
    int u[6];
    // A wrong count or a non-integer element costs only the anisotropic values, with a warning;
    // the atom and the rest of its residue data are still read.
    bool ok = anisou.Size() == 6;
    for (unsigned k = 0; ok && k < 6; ++k) {
      ok = anisou[k].IsInt();
      u[k] = anisou[k].GetInt();
    }
    if (ok) {
      QvSetAnisou(&atom, u[0], u[1], u[2], u[3], u[4], u[5]);
    } else {
      QvErrorHandler::Warning("JSON: %s[%d] has invalid anisou value; must be array of six ints",
                              "atoms", static_cast<int>(i));
    }
  }
  if (!ReadResidueNumbering(o, residue, changed)) return false;
  int fragment = residue.GetFragmentNumber();
  bool hasFragment = false;
  if (!Int(o, "fragment", fragment, &hasFragment)) return false;
  residue.SetFragmentNumber(fragment);
  // Anisou data alone sets neither flag, so such an atom gets no residue attached. Fragment has
  // its own flag because the two shared helpers do not cover it.
  if (!hasFragment && !changed) return true;
  return QvAtomSetResidue(atom, residue);
}

// The atom is created as soon as its atomic number is known, and everything else is set on it
// afterwards, so an error further down leaves a partly filled atom in the molecule. The mask
// avoids lookups for absent members, and each value starts from the document's default.
bool ReadAtom(Reading& in, QvJSONValue o, unsigned i, const QvJSONAtomDefaults& d) {
  using namespace AtomMember;
  const uint32_t present = MemberMask(o, QvMolJSON::kAtomReserved, 26);
  auto has = [present](unsigned member) { return (present & Bit(member)) != 0; };
  unsigned atno = d.atno;
  if (has(Atno) && !Unsigned(o, "atno", atno)) return false;
  if (atno > 119) WarnClampedAt("atoms", i, "atno", atno = 119);
  QvAtomBase* atom = in.mol.NewAtom(atno);
  if (atom == nullptr) return false;
  // Added right after creation, so the position here equals the position in the "atoms" array.
  in.atoms.push_back(atom);
  unsigned isotope = d.isotope;
  if (has(Isotope) && !Unsigned(o, "isotope", isotope)) return false;
  if (isotope > 512) WarnClampedAt("atoms", i, "isotope", isotope = 512);
  // The setter runs only when the wanted value differs from what the new atom already has; the
  // checks below do the same.
  if (isotope != atom->GetIsotope()) atom->SetIsotope(isotope);
  // Hydrogens take neither stereo nor the chiral flag, not even from the defaults, and their
  // "stereo" member is not looked at.
  if (atno != 1) {
    unsigned stereo = d.stereo;
    std::string name;
    bool hasStereo = false;
    if (has(Stereo) && !String(o, "stereo", name, &hasStereo)) return false;
    if (hasStereo && !QvGetAtomStereoFromName(name, stereo)) return false;
    // Growing with zeros fills the gaps left by hydrogens: a hydrogen at index 0 followed by a
    // "Left" carbon at index 1 gives {0, 3}.
    if (in.atomStereo.size() <= atom->GetIdx()) in.atomStereo.resize(atom->GetIdx() + 1, 0);
    in.atomStereo[atom->GetIdx()] = stereo;
    bool chiral = d.chiral;
    if (has(Chiral) && !Bool(o, "chiral", chiral)) return false;
    if (chiral != atom->IsChiral()) atom->SetChirality(chiral);
  }
  unsigned hcount = d.implicitHCount;
  if (has(ImpHCount) && !Unsigned(o, "imphcount", hcount)) return false;
  if (hcount > 9) WarnClampedAt("atoms", i, "imphcount", hcount = 9);
  if (hcount != atom->GetImplicitHCount()) atom->SetImplicitHCount(hcount);
  int charge = d.formalCharge;
  if (has(FormalCharge) && !Int(o, "formalcharge", charge)) return false;
  if (charge < -32 || charge > 32)
    WarnClampedAt("atoms", i, "formalcharge", charge = std::clamp(charge, -32, 32));
  if (charge != atom->GetFormalCharge()) atom->SetFormalCharge(charge);
  double partial = d.partialCharge;
  if (has(PartialCharge) && !Double(o, "partialcharge", partial)) return false;
  // Has its own warning because the shared helper prints an int, which would cut 32.5 down to 32
  // and cannot show a fraction.
  if (partial < -32.0 || partial > 32.0) {
    partial = std::clamp(partial, -32.0, 32.0);
    QvErrorHandler::Warning("JSON: %s[%d].%s has an invalid value, using %f instead", "atoms",
                            static_cast<int>(i), "partialcharge", partial);
  }
  if (partial != atom->GetPartialCharge()) atom->SetPartialCharge(partial);
  if (in.withData && (present & kOtherMembers) != 0 &&
      !QvSystem::QvReadGenericDataJSON(*atom, o, QvMolJSON::kAtomReserved, 26)) {
    return false;
  }
  if ((present & kResidue) != 0 && !ReadAtomResidue(in, *atom, o, i)) return false;
  // Most of the work below concerns rare members, so an atom without any of these four is finished
  // here.
  if ((present & (Bit(Name) | Bit(MapIdx) | Bit(RGroup) | Bit(RxnRole))) == 0) return true;
  std::string name;
  bool hasName = false;
  if (!String(o, "name", name, &hasName)) return false;
  if (hasName) atom->SetName(name);
  unsigned map = 0;
  bool hasMap = false;
  if (!Unsigned(o, "mapidx", map, &hasMap)) return false;
  if (hasMap) atom->SetMapIdx(map);
  QvJSONValue rgroup;
  bool hasRGroup = false;
  if (!Array(o, "rgroup", rgroup, &hasRGroup)) return false;
  if (hasRGroup && rgroup.Size() > 0) {
    if (rgroup.Size() > 1) {
      QvErrorHandler::Warning("JSON: %s[%d].%s has a multi-value array, reading first element only",
                              "atoms", static_cast<int>(i), "rgroup");
    }
    if (rgroup[0].IsUint()) {
      // Both members end up in the map index and "rgroup" comes second, so it wins: "mapidx":3
      // with "rgroup":[1] gives 1. An empty array, or a first element that is not unsigned, leaves
      // the value from "mapidx" in place.
      atom->SetMapIdx(rgroup[0].GetUint());
      if (hasMap) {
        QvErrorHandler::Warning("JSON: %s[%d] has both mapidx and rgroup, ignoring mapidx", "atoms",
                                static_cast<int>(i));
      }
    } else {
      QvErrorHandler::Warning("JSON: %s[%d].%s array value not unsigned, ignored", "atoms",
                              static_cast<int>(i), "rgroup");
    }
  }
  std::string role;
  bool hasRole = false;
  if (!String(o, "rxnrole", role, &hasRole)) return false;
  // An unknown role becomes 0 after a warning and the read goes on.
  if (hasRole) atom->SetRxnRole(QvDecodeReactionRole(role));
  return true;
}

// Defaults and the residue table are read first because each atom needs them. Without an "atoms"
// member neither is looked at, and in.atoms stays empty, which later lets ReadBody turn to
// "smiles".
bool ReadAtoms(Reading& in, QvJSONValue object) {
  QvJSONValue atoms;
  if (!Array(object, "atoms", atoms, &in.atomsRead)) return false;
  if (!in.atomsRead) return true;
  QvJSONAtomDefaults defaults;
  if (!ReadAtomDefaults(object, defaults)) return false;
  if (!ReadResidueTable(in, object)) return false;
  in.atoms.reserve(atoms.Size());
  in.atomStereo.reserve(atoms.Size());
  for (unsigned i = 0; i < atoms.Size(); ++i) {
    const QvJSONValue element = atoms[i];
    if (!element.IsObject()) {
      QvErrorHandler::Warning("JSON: %s[%d] must be an object", "atoms", static_cast<int>(i));
      return false;
    }
    if (!ReadAtom(in, element, i, defaults)) return false;
  }
  return true;
}

// Positions in QvMolJSON::kBondReserved.
namespace BondMember {
// Must follow the order of kBondReserved, as MemberMask takes the bit from the array position.
enum : unsigned { Aromatic, Atoms, Chiral, Order, QvHint, Ring, Stereo };
}

// Takes the two ends from the required "atoms" pair, creates the bond and then sets its flags. Any
// fault in the pair stops the read before a bond is made, while an order outside 0 to 4 is
// clamped.
bool ReadBond(Reading& in, QvJSONValue o, unsigned j, const QvJSONBondDefaults& d) {
  const uint32_t present = MemberMask(o, QvMolJSON::kBondReserved, 7);
  auto has = [present](unsigned member) { return (present & (1u << member)) != 0; };
  const auto ends = QvJSONGetArray(o, "atoms", true);
  if (ends.error) return false;
  const QvJSONValue pair = ends.value;
  if (pair.Size() != 2) {
    QvErrorHandler::Warning("JSON: %s[%d].%s must have an array length of 2", "bonds",
                            static_cast<int>(j), "atoms");
    return false;
  }
  if (!pair[0].IsUint() || !pair[1].IsUint()) {
    QvErrorHandler::Warning("JSON: %s[%d].%s must be an array of unsigned ints", "bonds",
                            static_cast<int>(j), "atoms");
    return false;
  }
  // Positions in the document's "atoms" array, looked up in in.atoms and not used as atom indices.
  const unsigned a = pair[0].GetUint(), b = pair[1].GetUint();
  // A bond from an atom to itself has no meaning in the model, so it counts as invalid too.
  if (a >= in.atoms.size() || b >= in.atoms.size() || a == b) {
    QvErrorHandler::Warning("JSON: %s[%d].%s array contains an invalid index to atoms", "bonds",
                            static_cast<int>(j), "atoms");
    return false;
  }
  // Signed, so that values on both sides can be clamped: -1 becomes 0 and 7 becomes 4.
  int order = static_cast<int>(d.order);
  if (has(BondMember::Order) && !Int(o, "order", order)) return false;
  if (order < 0 || order > 4) WarnClampedAt("bonds", j, "order", order = std::clamp(order, 0, 4));
  QvBondBase* bond = in.mol.NewBond(in.atoms[a], in.atoms[b], static_cast<unsigned>(order));
  if (bond == nullptr) return false;
  in.bonds.push_back(bond);
  bool ring = d.ring, chiral = d.chiral, aromatic = d.aromatic;
  if (has(BondMember::Ring) && !Bool(o, "ring", ring)) return false;
  if (ring != bond->IsInRing()) bond->SetInRing(ring);
  // Ring membership is only ever added to the atoms here. A chain bond read after a ring bond must
  // not clear the flag of an atom they share, and the same holds for aromaticity below.
  if (ring) {
    in.atoms[a]->SetInRing(true);
    in.atoms[b]->SetInRing(true);
  }
  if (has(BondMember::Chiral) && !Bool(o, "chiral", chiral)) return false;
  if (chiral != bond->IsChiral()) bond->SetChirality(chiral);
  if (has(BondMember::Aromatic) && !Bool(o, "aromatic", aromatic)) return false;
  if (aromatic != bond->IsAromatic()) bond->SetAromatic(aromatic);
  if (aromatic) {
    in.atoms[a]->SetAromatic(true);
    in.atoms[b]->SetAromatic(true);
  }
  if (in.withData && (present & kOtherMembers) != 0 &&
      !QvSystem::QvReadGenericDataJSON(*bond, o, QvMolJSON::kBondReserved, 7)) {
    return false;
  }
  unsigned stereo = d.stereo;
  std::string name;
  bool hasStereo = false;
  if (has(BondMember::Stereo) && !String(o, "stereo", name, &hasStereo)) return false;
  if (hasStereo && !QvGetBondStereoFromName(name, stereo)) return false;
  // Stored by bond index for ApplyBondStereo, because the neighbours that cis and trans refer to
  // may come from bonds not yet read.
  if (in.bondStereo.size() <= bond->GetIdx()) in.bondStereo.resize(bond->GetIdx() + 1, 0);
  in.bondStereo[bond->GetIdx()] = stereo;
  return true;
}

bool ReadBonds(Reading& in, QvJSONValue object) {
  QvJSONBondDefaults defaults;
  // Read before looking for "bonds", so a malformed "bonddefaults" fails the read even when the
  // document has no bonds.
  if (!ReadBondDefaults(object, defaults)) return false;
  QvJSONValue bonds;
  bool found = false;
  if (!Array(object, "bonds", bonds, &found)) return false;
  if (!found) return true;
  in.bonds.reserve(bonds.Size());
  for (unsigned j = 0; j < bonds.Size(); ++j) {
    const QvJSONValue element = bonds[j];
    if (!element.IsObject()) {
      QvErrorHandler::Warning("JSON: %s[%d] must be an object", "bonds", static_cast<int>(j));
      return false;
    }
    if (!ReadBond(in, element, j, defaults)) return false;
  }
  return true;
}

// Serves the molecule as well as single conformers. Each entry is a two-string array of tag and
// value; the first malformed entry ends the read, and the pairs before it stay on the target.
bool ReadSDData(QvMolBase& target, QvJSONValue object) {
  QvJSONValue pairs;
  bool found = false;
  if (!Array(object, "sddata", pairs, &found)) return false;
  if (!found) return true;
  for (unsigned i = 0; i < pairs.Size(); ++i) {
    const QvJSONValue pair = pairs[i];
    const int at = static_cast<int>(i);
    if (!pair.IsArray()) {
      QvErrorHandler::Warning("%s[%d] attribute must have an array type", "sddata", at);
      return false;
    }
    if (pair.Size() != 2) {
      QvErrorHandler::Warning("%s[%d] must be an array of size 2", "sddata", at);
      return false;
    }
    if (!pair[0].IsString() || !pair[1].IsString()) {
      QvErrorHandler::Warning("%s[%d] data pairs must be an array of strings", "sddata", at);
      return false;
    }
    if (!QvSetSDData(target, std::string(pair[0].GetString()), std::string(pair[1].GetString())))
      return false;
  }
  return true;
}

// Runs after the bonds, since the reference neighbours are found through them. A value the atom
// does not accept is warned about and dropped, and the read continues.
void ApplyAtomStereo(Reading& in) {
  std::vector<QvAtomBase*> nbrs;
  for (QvAtomBase* atom : in.atoms) {
    const unsigned idx = atom->GetIdx();
    // The list may be shorter than the atom count: hydrogens at the end of the document never
    // extend it, so the bound is checked before the access.
    if (atom->GetAtomicNum() == 1 || idx >= in.atomStereo.size() || in.atomStereo[idx] == 0)
      continue;
    QvMolJSON::AtomStereoReference(*atom, nbrs);
    if (!atom->SetStereo(nbrs, QvAtomStereo::Tetra, in.atomStereo[idx])) {
      QvErrorHandler::Warning("JSON: %s[%d] incorrect stereo applied to %s", "atoms",
                              static_cast<int>(idx), in.mol.GetTitle());
    }
  }
}

// Splits the values into drawing marks and cis/trans stereo. The latter needs one reference
// neighbour at each end, so this too must wait until all bonds are read.
void ApplyBondStereo(Reading& in) {
  std::vector<QvAtomBase*> refs;
  for (QvBondBase* bond : in.bonds) {
    const unsigned idx = bond->GetIdx();
    const unsigned value = idx < in.bondStereo.size() ? in.bondStereo[idx] : 0;
    if (value == 0) continue;
    // Hash, Wedge, Wavy and DoubleEither describe how the bond is drawn; they need no neighbours
    // and are kept as integer data on the bond.
    if (value == 1 || value == 2 || value == 5 || value == 6) {
      bond->SetData<int>(QvSystem::QvFixedTag::BondStereo, static_cast<int>(value));
      continue;
    }
    // In F-C=C-Cl with explicit hydrogens the references are F and Cl, so "Cis" says that these
    // two lie on the same side. An end with no other neighbour gives null, and the bond then gets
    // a warning instead of stereo.
    QvAtomBase* bgnRef = QvMolJSON::BondStereoReference(*bond->GetBgn(), bond->GetEnd());
    QvAtomBase* endRef = QvMolJSON::BondStereoReference(*bond->GetEnd(), bond->GetBgn());
    bool ok = bgnRef != nullptr && endRef != nullptr;
    if (ok) {
      refs.assign({bgnRef, endRef});
      ok = bond->SetStereo(refs, QvBondStereo::CisTrans, value);
    }
    if (!ok) {
      QvErrorHandler::Warning("JSON: %s[%d].%s has incorrect stereo", "bonds",
                              static_cast<int>(idx), "stereo");
    }
  }
}

bool ReadPerceived(Reading& in, QvJSONValue object) {
  QvMolBase& mol = in.mol;
  QvJSONValue perceived, flags;
  bool found = false, hasFlags = false;
  if (!Object(object, "perceived", perceived, &found)) return false;
  if (!found) return true;
  if (!Array(perceived, "flags", flags, &hasFlags)) return false;
  if (!hasFlags) return true;
  // Maps the names allowed in "flags" to perception bits; any other name fails the read, though
  // bits set by earlier entries remain.
  static constexpr struct {
    const char* name;
    unsigned bit;
  } kFlags[] = {{"atombondrings", QvPerceived::Rings},   {"aromaticity", QvPerceived::Aromaticity},
                {"atomstereo", QvPerceived::AtomStereo}, {"bondstereo", QvPerceived::BondStereo},
                {"chiral", QvPerceived::Chirality},
                {"secondarystructure", QvPerceived::SecondaryStructure}};
  bool aromaticity = false;
  for (unsigned k = 0; k < flags.Size(); ++k) {
    const QvJSONValue flag = flags[k];
    if (!flag.IsString()) {
      QvErrorHandler::Warning("JSON: %s[%d] must be a string", "perceived", static_cast<int>(k));
      return false;
    }
    const std::string_view name = flag.GetString();
    const auto* known = std::find_if(std::begin(kFlags), std::end(kFlags),
                                     [&](const auto& f) { return name == f.name; });
    if (known == std::end(kFlags)) {
      QvErrorHandler::Warning("JSON: %s[%d] has an unrecognized perception: '%s'", "perceived",
                              static_cast<int>(k), std::string(name).c_str());
      return false;
    }
    mol.SetPerceived(known->bit, true);
    in.perceived |= known->bit;
    if (known->bit == QvPerceived::Aromaticity) {
      aromaticity = true;
      // Model 2 is assumed as soon as aromaticity is listed and is replaced below when the
      // document names a model.
      mol.SetData<unsigned>(QvSystem::QvFixedTag::AromaticityModel, 2u);
    }
  }
  // "aromodel" counts only together with the aromaticity flag; without that flag it is not even
  // read.
  if (!aromaticity) return true;
  std::string model;
  bool hasModel = false;
  if (!String(perceived, "aromodel", model, &hasModel)) return false;
  if (hasModel)
    mol.SetData<unsigned>(QvSystem::QvFixedTag::AromaticityModel, QvDecodeAromaticityModel(model));
  return true;
}

// Validates the geometry of conformer element c into the buffer; dimension 0 when it has none.
bool ReadConformerCoords(Reading& in, QvJSONValue element, unsigned c, unsigned& dimension) {
  const int at = static_cast<int>(c);
  // Clearing first keeps values of the previous conformer from leaking in, and it gives 2D atoms a
  // z of 0, since only the first two places are written for them.
  std::fill(in.coords.begin(), in.coords.end(), 0.0f);
  dimension = 0;
  if (!Unsigned(element, "dimension", dimension)) return false;
  // Dimension 0 or 1 means no geometry: "coords" is then neither checked nor used, and the callers
  // set nothing.
  if (dimension < 2) return true;
  if (dimension > 3) {
    QvErrorHandler::Warning("JSON: %s[%d].%s must be 2 or 3, got %u", "conformers", at,
                            "dimension", dimension);
    return false;
  }
  QvJSONValue coords;
  bool found = false;
  if (!Array(element, "coords", coords, &found)) return false;
  if (!found) return true;
  // The count is compared with in.atoms, so it also holds for a graph built from "smiles".
  if (coords.Size() != in.atoms.size()) {
    QvErrorHandler::Warning("JSON: %s[%d].%s array length does not match the number of atoms",
                            "conformers", at, "coords");
    return false;
  }
  for (unsigned a = 0; a < coords.Size(); ++a) {
    const QvJSONValue xyz = coords[a];
    if (!xyz.IsArray()) {
      QvErrorHandler::Warning("JSON: %s[%d].%s[%d] must be an array", "conformers", at, "coords",
                              static_cast<int>(a));
      return false;
    }
    if (xyz.Size() != dimension) {
      QvErrorHandler::Warning("JSON: %s[%d].%s[%d] array length must be equal to mol.dimension",
                              "conformers", at, "coords", static_cast<int>(a));
      return false;
    }
    // The element's position selects the atom, but the atom's index selects the place: an atom
    // with index 4 writes floats 12 to 14. The widening before the multiplication keeps the
    // product out of unsigned arithmetic.
    float* place = in.coords.data() + 3 * std::size_t{in.atoms[a]->GetIdx()};
    for (unsigned k = 0; k < dimension; ++k) {
      if (!xyz[k].IsNumber()) {
        QvErrorHandler::Warning("JSON: %s[%d].%s[%d][%d] must be a number", "conformers", at,
                                "coords", static_cast<int>(a), static_cast<int>(k));
        return false;
      }
      place[k] = static_cast<float>(xyz[k].GetDouble());
      // A number beyond the float range would make a coordinate no format can write.
      if (!std::isfinite(place[k])) {
        QvErrorHandler::Warning("JSON: %s[%d].%s[%d][%d] is out of range", "conformers", at,
                                "coords", static_cast<int>(a), static_cast<int>(k));
        return false;
      }
    }
  }
  return true;
}

// A skipped group warns and does not fail; a member of the wrong type does.
bool ReadGroups(Reading& in, QvMolBase& target, QvJSONValue element) {
  QvJSONValue groups;
  bool found = false;
  if (!Array(element, "groups", groups, &found)) return false;
  if (!found) return true;
  std::vector<QvAtomBase*> atoms;
  std::vector<QvBondBase*> bonds;
  for (unsigned g = 0; g < groups.Size(); ++g) {
    const QvJSONValue group = groups[g];
    const int at = static_cast<int>(g);
    if (!group.IsObject()) {
      QvErrorHandler::Warning("JSON: %s[%d] must be an object", "groups", at);
      return false;
    }
    std::string typeName;
    bool hasType = false;
    if (!String(group, "gtype", typeName, &hasType)) return false;
    // Without a known type there is nothing to create, so the group is passed over and the next
    // one is tried.
    if (!hasType) {
      QvErrorHandler::Warning("JSON: No group type provided, skipping group");
      continue;
    }
    const unsigned type = QvGetGroupTypeFromName(typeName);
    if (type == 0) {
      QvErrorHandler::Warning("JSON: Invalid group type: %s, skipping group", typeName.c_str());
      continue;
    }
    QvJSONValue atomList, bondList;
    if (!Array(group, "atoms", atomList) || !Array(group, "bonds", bondList)) return false;
    atoms.clear();
    bonds.clear();
    bool skip = false;
    // One routine for both lists, differing only in the table the positions refer to. The skip
    // flag is shared, so a fault among the atoms also stops the bonds from being collected.
    auto collect = [&](QvJSONValue list, const char* member, auto& members, const auto& table) {
      for (unsigned k = 0; !skip && k < list.Size(); ++k) {
        if (!list[k].IsUint()) {
          QvErrorHandler::Warning("JSON: %s[%d].%s must be an array of unsigned ints", "groups",
                                  at, member);
          skip = true;
        } else if (list[k].GetUint() >= table.size()) {
          QvErrorHandler::Warning("JSON: %s[%d].%s holds an invalid index, skipping group",
                                  "groups", at, member);
          skip = true;
        } else {
          members.push_back(table[list[k].GetUint()]);
        }
      }
    };
    collect(atomList, "atoms", atoms, in.atoms);
    collect(bondList, "bonds", bonds, in.bonds);
    // A group is created whole or not at all: with three atoms read, the list [0, 5] drops the
    // group instead of making one with a single atom.
    if (!skip) target.NewGroup(type, atoms, bonds);
  }
  return true;
}

// Visits the elements of "conformers" in order, each an object whose geometry is then in the
// buffer; false at the first that is not, or that visit refuses.
template <class Visit>
bool ReadConformers(Reading& in, QvJSONValue object, Visit visit) {
  QvJSONValue confs;
  bool found = false;
  if (!Array(object, "conformers", confs, &found)) return false;
  if (!found) return true;
  for (unsigned c = 0; c < confs.Size(); ++c) {
    const QvJSONValue element = confs[c];
    if (!element.IsObject()) {
      QvErrorHandler::Warning("JSON: %s[%d] must be an object", "conformers", static_cast<int>(c));
      return false;
    }
    unsigned dimension = 0;
    // The buffer is overwritten for every element, so visit has to hand the coordinates on before
    // it returns.
    if (!ReadConformerCoords(in, element, c, dimension)) return false;
    if (!visit(c, element, dimension)) return false;
  }
  return true;
}

bool ReadMCConformers(Reading& in, QvMCMolBase& mol, QvJSONValue object) {
  return ReadConformers(in, object, [&](unsigned c, QvJSONValue element, unsigned dimension) {
    // QvJSONReadMCMol has already made one conformer, which the first element fills; three
    // elements therefore need only two new ones. Later elements never use GetActive, so a change
    // of the active conformer below cannot redirect them.
    QvConfBase* conf = c == 0 ? mol.GetActive() : mol.NewConf();
    if (conf == nullptr) {
      QvErrorHandler::Warning("JSON: finalizeConf(QvMCMolBase): conf is null");
      return false;
    }
    // Without geometry the conformer keeps its own dimension and coordinates, while title, data
    // and groups are still read.
    if (dimension >= 2) {
      conf->SetDimension(dimension);
      conf->SetCoords(in.coords.data());
    }
    std::string title;
    bool hasTitle = false;
    if (!String(element, "title", title, &hasTitle)) return false;
    if (hasTitle) conf->SetTitle(title);
    if (in.withData &&
        !QvSystem::QvReadGenericDataJSON(*conf, element, QvMolJSON::kConfReserved, 7)) {
      return false;
    }
    if (!ReadGroups(in, *conf, element) || !ReadSDData(*conf, element)) return false;
    bool active = false;
    if (!Bool(element, "active", active)) return false;
    // When several elements claim to be active, the last one wins.
    if (active) mol.SetActive(conf);
    return true;
  });
}

// A single-conformer molecule takes the first element and then any later one marked active: if the
// third of three is active and has geometry, its coordinates replace those of the first. Elements
// passed over have still been validated by ReadConformers.
bool ReadGraphConformers(Reading& in, QvJSONValue object) {
  return ReadConformers(in, object, [&](unsigned c, QvJSONValue element, unsigned dimension) {
    bool active = false;
    if (!Bool(element, "active", active)) return false;
    // The second element exists whenever there are several, so testing for it gives the warning
    // once, however many follow.
    if (c == 1) {
      QvErrorHandler::Warning(
          "JSON: finalizeConf(): Reading multi-conformer JSON into QvMolBase object; multiple "
          "conformers are ignored");
    }
    if (c > 0 && !active) return true;
    if (!ReadGroups(in, in.mol, element)) return false;
    if (dimension >= 2) {
      in.mol.SetDimension(dimension);
      in.mol.SetCoords(in.coords.data());
    }
    if (element.FindMember("title").IsValid() || element.FindMember("sddata").IsValid() ||
        element.FindMember("userdata").IsValid()) {
      QvErrorHandler::Warning(
          "JSON: finalizeConf(): Reading multi-conformer JSON into QvMolBase object; conformer "
          "data is ignored");
    }
    return true;
  });
}

// Steps 2 to 13 of the object reader, shared by both variants.
bool ReadStyles(QvMolBase& mol, QvJSONValue object) {
  QvJSONValue styles;
  bool hasStyles = false;
  if (!Object(object, "styles", styles, &hasStyles)) return false;
  return !hasStyles || QvReadStylesJSON(mol, styles);
}

// The sequence follows the dependencies: bonds need atoms, stereo needs bonds, and the perception
// flags are set once the structure they describe is in place. Conformers are left to the caller,
// which handles them differently for each kind of molecule.
bool ReadBody(Reading& in, QvJSONValue object) {
  if (!object.IsObject()) {
    QvErrorHandler::Warning("JSON: Top level document must be an object");
    return false;
  }
  // Checked before the first member is stored, so a document of a version that is refused
  // contributes nothing to the molecule.
  const auto version = QvJSONGetString(object, "version", true);
  if (version.error || !QvSystem::QvJSONCheckVersion(version.value)) return false;
  std::string title;
  bool hasTitle = false, rxn = false, hasRxn = false;
  if (!String(object, "title", title, &hasTitle)) return false;
  if (hasTitle) in.mol.SetTitle(title);
  if (!Bool(object, "rxn", rxn, &hasRxn)) return false;
  if (hasRxn) in.mol.SetRxn(rxn);
  if (!ReadAtoms(in, object) || !ReadBonds(in, object)) return false;
  if (in.withData &&
      !QvSystem::QvReadGenericDataJSON(in.mol, object, QvMolJSON::kMolReserved, 15)) {
    return false;
  }
  if (!ReadSDData(in.mol, object)) return false;
  ApplyAtomStereo(in);
  ApplyBondStereo(in);
  if (!ReadPerceived(in, object)) return false;
  // SMILES is used only when no atoms were read, whether "atoms" is absent or empty. A SMILES that
  // does not parse gives a warning, and the read goes on with whatever atoms the molecule then
  // has.
  if (in.atoms.empty()) {
    std::string smiles;
    bool hasSmiles = false;
    if (!String(object, "smiles", smiles, &hasSmiles)) return false;
    if (hasSmiles && !QvParseSmiles(in.mol, smiles, false, false))
      QvErrorHandler::Warning("JSON: Failed to parse smiles");
    // The graph the SMILES made is what conformers and groups refer to, in its own order.
    Iter<QvAtomBase> atoms(in.mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) in.atoms.push_back(atoms->Target());
    Iter<QvBondBase> bonds(in.mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) in.bonds.push_back(bonds->Target());
  }
  // A multi-conformer molecule's styles name its conformers: they are read after them.
  if (dynamic_cast<QvMCMolBase*>(&in.mol) == nullptr && !ReadStyles(in.mol, object)) return false;
  // Sized only now because the SMILES step may have added atoms. Places are found by atom index,
  // so the size comes from the largest index bound and not from the number of atoms.
  in.coords.assign(3 * std::size_t{in.mol.GetMaxAtomIdx()}, 0.0f);
  return true;
}

// Whether the first entry of the tag holds the number 1: written by us it is an int, written
// without type hints a double.
bool HoldsOne(const QvSystem::QvBase& object, unsigned tag) {
  // An object that never held data may have no impl, which counts as not holding 1, as does an
  // entry of a type other than the three tried here.
  const QvSystem::QvBaseImpl* impl = object.GetImpl();
  const QvSystem::QvBaseData* entry = impl ? impl->FindData(tag) : nullptr;
  if (entry == nullptr) return false;
  if (const auto* i = dynamic_cast<const QvSystem::QvBaseDataT<int>*>(entry)) return i->GetValue() == 1;
  if (const auto* u = dynamic_cast<const QvSystem::QvBaseDataT<unsigned>*>(entry))
    return u->GetValue() == 1;
  if (const auto* d = dynamic_cast<const QvSystem::QvBaseDataT<double>*>(entry))
    return d->GetValue() == 1.0;
  return false;
}

// Marks the double bonds a 2D query asks stereo care for and perceives their stereo.
void ApplyQueryStereo(QvMolBase& mol) {
  // Looked up on the first call and kept, so later molecules do not pay for the search by name.
  static const unsigned queryTag = QvSystem::QvGetTag("MDLQuery");
  // The presence test comes before GetData, so the value is only asked for when the molecule has
  // one. The step concerns 2D queries alone; any other molecule is left as it was read.
  if (mol.GetDimension() != 2 || !mol.HasData(queryTag) || !mol.GetData<bool>(queryTag)) return;
  const unsigned careTag = QvMDLQueryBondStereoCareTag();
  // One byte for each bond index, so the size is the index bound and gaps in the numbering stay 0.
  std::vector<unsigned char> mask(mol.GetMaxBondIdx(), 0);
  bool any = false;
  Iter<QvBondBase> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const QvBondBase& bond = *it->Target();
    if (bond.GetOrder() == 2 && HoldsOne(bond, careTag)) {
      mask[bond.GetIdx()] = 1;
      any = true;
    }
  }
  // Skipped when no bond was marked, so the stereo read from the document is not touched for
  // nothing.
  if (any) Qv3DToBondStereo(mol, mask.data());
}

// Parses and checks "type"; the molecule is not touched.
bool ParseMolDocument(QvSystem::QvJSONDocument& document, const std::string& text) {
  if (!QvSystem::QvJSONParseDocument(document, text, QvSystem::QvJSONNumbers::FiniteOnly))
    return false;
  const auto type = QvJSONGetString(document.Root(), "type", true);
  if (type.error) return false;
  // The comparison is exact. It takes place before either reader clears the molecule, which is why
  // a refused document does no damage.
  if (type.value != "mol") {
    QvErrorHandler::Warning("JSON: Top level document must be \"type\":\"%s\"", "mol");
    return false;
  }
  return true;
}

}  // namespace

unsigned QvMDLQueryBondStereoCareTag() {
  static const unsigned tag = QvSystem::QvGetTag(QvMDLQueryBondStereoCareTagName());
  return tag;
}

bool QvJSONReadMol(QvMolBase& mol, QvJSONValue object, bool withGenericData) {
  // Comes before any check of the object, so even a value that is not an object leaves the
  // molecule empty.
  mol.Clear();
  // The initialisers go by position: the six empty braces are the vectors from atoms to coords,
  // and the last two fields use their own defaults. A new field placed among them shifts the
  // meaning of these braces.
  Reading in{mol, withGenericData, {}, {}, {}, {}, {}, {}};
  if (!ReadBody(in, object) || !ReadGraphConformers(in, object)) return false;
  // New coordinates clear the stereo perception of the molecule; the document says it is done.
  if (in.perceived != 0) mol.SetPerceived(in.perceived, true);
  return true;
}

bool QvJSONReadMCMol(QvMCMolBase& mol, QvJSONValue object, bool withGenericData) {
  mol.ResetConfs();
  mol.Clear();
  mol.DeleteConfs();
  // Provides the conformer that ReadMCConformers obtains through GetActive for the first element;
  // with no active conformer that element would fail with "conf is null".
  mol.NewConf();
  Reading in{mol, withGenericData, {}, {}, {}, {}, {}, {}};
  // Each step runs only if the one before succeeded, so styles are not read when a conformer was
  // refused.
  return ReadBody(in, object) && ReadMCConformers(in, mol, object) && ReadStyles(mol, object);
}

bool QvJSONParseMol(QvMolBase& mol, const std::string& text) {
  QvSystem::QvJSONDocument document;
  if (!ParseMolDocument(document, text)) return false;
  if (!QvJSONReadMol(mol, document.Root(), true)) return false;
  // Has to wait for the complete read, because it looks at the dimension, the query mark on the
  // molecule and the stereo-care data on the bonds, all of which come from the document.
  ApplyQueryStereo(mol);
  return true;
}

bool QvJSONParseMCMol(QvMCMolBase& mol, const std::string& text) {
  QvSystem::QvJSONDocument document;
  // The short circuit keeps the molecule untouched when the text is refused, since the reader that
  // empties it is then never called.
  return ParseMolDocument(document, text) && QvJSONReadMCMol(mol, document.Root(), true);
}

}  // namespace QvChem
