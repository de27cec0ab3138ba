// The process-wide registry that interns names as 32-bit tags, the keys of generic data.
// Lookups of known names take no lock: each thread keeps a table of the names it has seen.

#ifndef QV_FOUNDATION_TAG_REGISTRY_H
#define QV_FOUNDATION_TAG_REGISTRY_H

#include <string>

namespace QvSystem {

// The id of a name, registering it on first sight. Null and "" give 0.
unsigned QvGetTag(const char* name);
unsigned QvGetTag(const std::string& name);

// The name of an id; valid for the life of the process. Unknown ids give "".
const char* QvGetTagName(unsigned tag);

// Fixed tag ids below 1024 that code uses by number instead of by name.
namespace QvFixedTag {
enum : unsigned {
  Ring = 2,
  Chirality = 8,
  Deleted = 13,
  Hybridization = 28,
  Residue = 35,
  AtomTypeName = 40,
  BondTypeName = 41,
  Isotope = 42,
  PartialCharge = 43,
  IntAtomType = 44,
  AtomName = 45,
  SearchAtomNumber = 49,
  ReactionFlag = 51,
  ReactionRole = 52,
  BondStereo = 55,  // "QvBondStereo": MDL wedge and hash marks
  SearchNumber = 56,
  AtomStereo = 57,
  AromaticityModel = 58,
  MapIndex = 62,
  SymmetryClass = 63,
  CisTransStereo = 64,
  Radius = 66,
  Anisou = 67,
  DatabaseIndex = 68,
};
}

}  // namespace QvSystem

#endif
