/*
 * Holds the fixed vocabulary of the molecule JSON and the neighbour choices that give a stereo
 * value its meaning. The reserved-name arrays separate document members from generic data, and for
 * atoms and bonds the reader also uses a name's position in its array as a bit number. The stereo,
 * aromaticity and reaction role tables are searched in either direction by two small templates, so
 * one row serves both encoding and decoding. The functions keep no state between calls and can run
 * in any order; a failed lookup warns through the error handler and returns a fallback or false.
 */
#include "chem/binary/mol_json_document.h"

#include <algorithm>
#include <memory>

#include "chem/binary/mol_json.h"
#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace QvMolJSON {

// The reader passes this array with the literal count 15, so a new name has to go in at its
// byte-wise place and the count has to change here, in the header and at that call.
const char* const kMolReserved[15] = {"atomdefaults", "atoms",    "bonddefaults", "bonds",
                                      "conformers",   "perceived", "qvhint",      "residues",
                                      "rxn",          "sddata",   "smiles",       "styles",
                                      "title",        "type",     "version"};
// The positions are repeated by the AtomMember enum of the reader: "atno" is entry 2 and is tested
// as bit 2. Inserting a name shifts every later position, so the enum must change with it.
const char* const kAtomReserved[26] = {
    "alternatelocation", "anisou",   "atno",      "bfactor",      "chain",     "chiral",
    "formalcharge",      "fragment", "hetero",    "imphcount",    "insert",    "isotope",
    "mapidx",            "model",    "name",      "occupancy",    "partialcharge", "qvhint",
    "resindex",          "resname",  "resnumber", "rgroup",       "rxnrole",   "secondary",
    "serialnumber",      "stereo"};
// Repeated in the same way by the BondMember enum, where "order" is position 3.
const char* const kBondReserved[7] = {"aromatic", "atoms", "chiral", "order",
                                      "qvhint",   "ring",  "stereo"};
const char* const kConfReserved[7] = {"active", "coords", "dimension", "groups",
                                      "qvhint", "sddata", "title"};

// Sorting makes the list independent of the order in which the iterator yields neighbours: 7, 2, 5
// come out as 2, 5, 7, hydrogens included. A stored "Left" or "Right" is relative to this order,
// and swapping two neighbours would turn one into the other.
void AtomStereoReference(const QvAtomBase& atom, std::vector<QvAtomBase*>& nbrs) {
  nbrs.clear();
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  std::sort(nbrs.begin(), nbrs.end(),
            [](const QvAtomBase* a, const QvAtomBase* b) { return a->GetIdx() < b->GetIdx(); });
}

// With candidates hydrogen 3, carbon 9 and carbon 6 the hydrogen is taken first, carbon 9 replaces
// it as the heavier kind, and carbon 6 replaces that on index, so the result does not depend on
// the iteration order.
QvAtomBase* BondStereoReference(const QvAtomBase& end, const QvAtomBase* partner) {
  QvAtomBase* best = nullptr;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(end.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    QvAtomBase* nbr = it->Target();
    if (nbr == partner) continue;
    if (best == nullptr) {
      best = nbr;
      continue;
    }
    const bool nbrHeavy = !nbr->IsHydrogen(), bestHeavy = !best->IsHydrogen();
    // Being a non-hydrogen decides when the two differ in that; only between two of the same kind
    // does the index count.
    if (nbrHeavy != bestHeavy ? nbrHeavy : nbr->GetIdx() < best->GetIdx()) best = nbr;
  }
  return best;
}

}  // namespace QvMolJSON

namespace {

struct Named {
  unsigned value;
  const char* name;
};

constexpr Named kAtomStereoNames[] = {{0, "Undefined"}, {2, "Right"}, {3, "Left"}, {57, "Tetra"}};
constexpr Named kBondStereoNames[] = {{0, "Undefined"}, {1, "Hash"},         {2, "Wedge"},
                                      {3, "Cis"},       {4, "Trans"},        {5, "Wavy"},
                                      {6, "DoubleEither"}, {64, "CisTrans"}};
constexpr Named kAromaticityModels[] = {{0, "Undefined"}, {1, "Daylight"}, {2, "Trelvan"},
                                        {3, "Tripos"},    {4, "MMFF"},     {5, "MDL"}};
// Role 0 has no row here; QvDecodeReactionRole handles its name "none" by itself.
constexpr Named kReactionRoles[] = {{1, "reac"}, {2, "agent"}, {3, "prod"}, {4, "catalyst"}};

// Null marks a value without a row, which lets each caller word its own warning.
template <std::size_t N>
const char* NameOf(const Named (&table)[N], unsigned value) {
  for (const Named& entry : table)
    if (entry.value == value) return entry.name;
  return nullptr;
}

// Names must match exactly, including case. On failure value keeps what the caller put there, and
// the decoders that start from 0 depend on that.
template <std::size_t N>
bool ValueOf(const Named (&table)[N], const std::string& name, unsigned& value) {
  for (const Named& entry : table) {
    if (name == entry.name) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string QvGetAtomStereoName(unsigned value) {
  if (const char* name = NameOf(kAtomStereoNames, value)) return name;
  QvSystem::QvErrorHandler::Warning("JSON: QvGetAtomStereoName: %d is not a valid stereo name",
                                    static_cast<int>(value));
  return "error";
}

bool QvGetAtomStereoFromName(const std::string& name, unsigned& value) {
  if (ValueOf(kAtomStereoNames, name, value)) return true;
  QvSystem::QvErrorHandler::Warning(
      "JSON: QvGetAtomStereoFromName: '%s' is not a valid stereo name", name.c_str());
  return false;
}

std::string QvGetBondStereoName(unsigned value) {
  if (const char* name = NameOf(kBondStereoNames, value)) return name;
  QvSystem::QvErrorHandler::Warning("JSON: GetBondStereoName: %d is not a valid stereo value",
                                    static_cast<int>(value));
  return "error";
}

bool QvGetBondStereoFromName(const std::string& name, unsigned& value) {
  if (ValueOf(kBondStereoNames, name, value)) return true;
  QvSystem::QvErrorHandler::Warning("JSON: GetBondStereoFromName: %s is not a valid stereo name",
                                    name.c_str());
  return false;
}

std::string QvEncodeAromaticityModel(unsigned model) {
  if (const char* name = NameOf(kAromaticityModels, model)) return name;
  QvSystem::QvErrorHandler::Warning("JSON: encodeAromodel: %d is not a valid value",
                                    static_cast<int>(model));
  return "error";
}

unsigned QvDecodeAromaticityModel(const std::string& name) {
  unsigned model = 0;
  if (ValueOf(kAromaticityModels, name, model)) return model;
  QvSystem::QvErrorHandler::Warning("JSON: decodeAroModel: %s is not a valid aromodel value",
                                    name.c_str());
  return 0;
}

std::string QvEncodeReactionRole(unsigned role) {
  if (const char* name = NameOf(kReactionRoles, role)) return name;
  QvSystem::QvErrorHandler::Warning("JSON: encodeRxnRole: %d is not a valid value",
                                    static_cast<int>(role));
  return "error";
}

unsigned QvDecodeReactionRole(const std::string& name) {
  unsigned role = 0;
  // "none" gives 0 silently, while an unknown name gives the same 0 after a warning, so the result
  // alone does not tell the two apart.
  if (name == "none" || ValueOf(kReactionRoles, name, role)) return role;
  QvSystem::QvErrorHandler::Warning("JSON: decodeRxnRole: %s is not a valid reaction role value",
                                    name.c_str());
  return 0;
}

}  // namespace QvChem
