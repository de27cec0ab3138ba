/*
 * Works out how many hydrogens an atom carries when a format lists none. The element picks a row,
 * the formal charge picks a column, and the byte found there is a set of allowed total valences,
 * scanned upwards until one covers the bonds already present. The hydrogen count is what that
 * valence leaves over. An element without a row, a charge outside the columns or an empty set
 * gives back the explicit valence, so no hydrogens are added.
 */
#include "chem/formats/mdl_valence.h"

#include <cstdint>

namespace QvChem {

namespace {

// Valence states as bit masks: bit v set when v is an allowed total valence.
constexpr uint8_t V(unsigned a) { return static_cast<uint8_t>(1u << a); }
constexpr uint8_t V1 = V(1), V2 = V(2), V3 = V(3), V4 = V(4);
constexpr uint8_t V13 = V(1) | V(3), V24 = V(2) | V(4), V35 = V(3) | V(5);
constexpr uint8_t V246 = V(2) | V(4) | V(6), V1357 = V(1) | V(3) | V(5) | V(7);

// Columns: formal charge -3 .. +5.
using Row = uint8_t[9];
constexpr Row kAlkali = {0, 0, 0, V1, 0, 0, 0, 0, 0};
constexpr Row kAlkalineEarth = {0, 0, 0, V2, V1, 0, 0, 0, 0};
constexpr Row kBoron = {V2, V35, V4, V3, V2, V1, 0, 0, 0};
constexpr Row kCarbon = {V1, V2, V35, V4, V3, V2, V1, 0, 0};
// The same sequence as carbon's row moved one column to the right, so N+ allows 4 like neutral
// carbon. Oxygen is moved once more: O+ allows 3 or 5 like neutral nitrogen.
constexpr Row kNitrogen = {0, V1, V2, V35, V4, V3, V2, V1, 0};
constexpr Row kOxygen = {0, 0, V1, V2, V35, V4, V3, V2, V1};
constexpr Row kFluorine = {0, 0, 0, V1, V2, V35, V4, V3, V2};
constexpr Row kAluminium = {V246, V35, V4, V3, V2, V1, 0, 0, 0};
constexpr Row kSilicon = {V1357, V246, V35, V4, V3, V2, V1, 0, 0};
constexpr Row kPhosphorus = {0, V1357, V246, V35, V4, V3, V2, V1, 0};
constexpr Row kSulfur = {0, 0, V1357, V246, V35, V4, V3, V2, V1};
constexpr Row kChlorine = {0, 0, 0, V1357, V246, V35, V4, V3, V2};
// Unlike aluminium, the +1 column is empty, so Ga+ gets no hydrogens where bare Al+ is filled up
// to 2.
constexpr Row kGallium = {V246, V35, V4, V3, 0, V1, 0, 0, 0};
constexpr Row kGermanium = {V1357, V246, V35, V4, V3, 0, V1, 0, 0};
constexpr Row kArsenic = {0, V1357, V246, V35, V4, V3, 0, V1, 0};
constexpr Row kSelenium = {0, 0, V1357, V246, V35, V4, V3, 0, V1};
constexpr Row kBromine = {0, 0, 0, V1357, V246, V35, V4, V3, 0};
constexpr Row kIndium = {V246, V35, V24, V3, 0, V1, 0, 0, 0};
constexpr Row kTin = {V1357, V246, V35, V24, V3, 0, V1, 0, 0};
constexpr Row kAntimony = {0, V1357, V246, V35, V24, V3, 0, V1, 0};
constexpr Row kTellurium = {0, 0, V1357, V246, V35, V24, V3, 0, V1};
constexpr Row kIodine = {0, 0, 0, V1357, V246, V35, V24, V3, 0};
constexpr Row kThallium = {V246, V35, V24, V13, 0, 0, 0, 0, 0};

const uint8_t* RowOf(unsigned atomicNum) {
  switch (atomicNum) {
    case 1: case 3: case 11: case 19: case 37: case 55: case 87: return kAlkali;
    case 4: case 12: case 20: case 38: case 56: case 88: return kAlkalineEarth;
    case 5: return kBoron;
    case 6: return kCarbon;
    case 7: return kNitrogen;
    case 8: return kOxygen;
    case 9: return kFluorine;
    case 13: return kAluminium;
    case 14: return kSilicon;
    case 15: return kPhosphorus;
    case 16: return kSulfur;
    case 17: return kChlorine;
    case 31: return kGallium;
    case 32: return kGermanium;
    case 33: return kArsenic;
    case 34: return kSelenium;
    case 35: return kBromine;
    case 49: return kIndium;
    case 50: case 82: return kTin;
    case 51: case 83: return kAntimony;
    case 52: case 84: return kTellurium;
    case 53: case 85: return kIodine;
    case 81: return kThallium;
    default: return nullptr;
  }
}

}  // namespace

unsigned QvGetMDLDefaultValence(unsigned atomicNum, int formalCharge, unsigned explicitValence) {
  const uint8_t* row = RowOf(atomicNum);
  // Must come before the lookup: the row has nine entries, and charge + 3 stays within 0..8 only
  // for -3..+5.
  if (row == nullptr || formalCharge < -3 || formalCharge > 5) return explicitValence;
  const unsigned states = row[formalCharge + 3];
  if (states == 0) return explicitValence;
  unsigned largest = 0;
  for (unsigned v = 1; v <= 7; ++v) {
    if (!(states & (1u << v))) continue;
    // Neutral sulfur allows 2, 4 and 6, so an explicit valence of 3 gives 4.
    if (v >= explicitValence) return v;
    largest = v;
  }
  // Reached when the atom exceeds its states: neutral nitrogen with explicit valence 6 gives 5.
  return largest;
}

unsigned QvGetMDLImplicitHCount(const QvAtomBase& atom) {
  const unsigned valence = atom.GetExplicitValence();
  const unsigned total =
      QvGetMDLDefaultValence(atom.GetAtomicNum(), atom.GetFormalCharge(), valence);
  // The total can be below the explicit valence, and the unsigned difference would then wrap round
  // instead of giving 0.
  return total > valence ? total - valence : 0;
}

}  // namespace QvChem
