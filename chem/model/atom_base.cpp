/*
 * Answers questions about an atom by walking its bonds and neighbours afresh on each call, and
 * keeps a few settings as tagged data on the atom. The counts are not cached here, so they follow
 * a change to the bonds at once. Tetrahedral stereo uses both: SetStereo converts the caller's
 * neighbour order to a reference order and stores the resulting hand, and GetStereo converts it
 * back for the order it is asked about. A stored hand therefore has meaning only together with the
 * atom's current neighbour order.
 */
#include "chem/model/atom_base.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>  // std::call_once for the deprecation warnings

#include "chem/model/bond_base.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// Each deprecated operation warns once per process, from whichever thread calls it first.
void WarnOnce(std::once_flag& flag, const char* message) {
  // The flag must outlive the call, so each caller passes its own function static. Sending the
  // message through "%s" keeps a percent sign in it from being read as a format.
  std::call_once(flag, [message] { QvSystem::QvErrorHandler::Warning("%s", message); });
}

// Sum of bond orders and number of bonds over the atom's bonds; heavyOnly skips bonds
// whose other end is a hydrogen.
struct BondTotals {
  unsigned valence = 0;
  unsigned degree = 0;
};

BondTotals SumBonds(const QvAtomBase& atom, bool heavyOnly) {
  BondTotals totals;
  BondIter bonds(atom.GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (heavyOnly) {
      const QvAtomBase* nbr = bond->GetNbr(&atom);
      // A bond without another end is left out of the heavy sums, while the plain sums count it
      // because they do not ask for the neighbour.
      if (nbr == nullptr || nbr->IsHydrogen()) continue;
    }
    totals.valence += bond->GetOrder();
    ++totals.degree;
  }
  return totals;
}

// Heavy neighbours first, then hydrogens, each in neighbour-iterator order.
std::vector<QvAtomBase*> StereoReferenceNbrs(const QvAtomBase& atom) {
  std::vector<QvAtomBase*> heavy;
  std::vector<QvAtomBase*> hydrogens;
  AtomIter nbrs(atom.GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
    QvAtomBase* nbr = nbrs->Target();
    if (nbr == nullptr) continue;
    (nbr->GetAtomicNum() == 1 ? hydrogens : heavy).push_back(nbr);
  }
  // With hydrogens last, one hydrogen can turn from implicit to explicit without changing the
  // parity of the three heavy atoms: the order b, a, c gives 2 against the reference a, b, c and
  // also against a, b, c, H.
  heavy.insert(heavy.end(), hydrogens.begin(), hydrogens.end());
  return heavy;
}

// The size of the reference, not of the caller's list, picks the rule. 1 means the same sense as
// the reference, 2 the mirrored sense and 0 no answer, as for an atom with two or five neighbours.
unsigned StereoParity(const std::vector<QvAtomBase*>& nbrs,
                      const std::vector<QvAtomBase*>& reference) {
  if (reference.size() == 3) return QvStereoParity3(nbrs, reference);
  if (reference.size() == 4) return QvStereoParity4(nbrs, reference);
  return 0;
}

int IndexIn(const std::vector<QvAtomBase*>& reference, const QvAtomBase* atom) {
  const auto it = std::find(reference.begin(), reference.end(), atom);
  return it == reference.end() ? -1 : static_cast<int>(it - reference.begin());
}

}  // namespace

QvAtomBase::~QvAtomBase() = default;

bool QvAtomBase::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvAtomBase>() || QvSystem::QvBase::IsTypeId(id);
}

// ---- data-backed properties ----

bool QvAtomBase::SetInRing(bool inRing) {
  return SetData<bool>(QvSystem::QvFixedTag::Ring, inRing);
}

// Returns true whatever SetData reports, unlike the ring, role and radius setters.
bool QvAtomBase::SetChirality(bool chiral) {
  SetData<bool>(QvSystem::QvFixedTag::Chirality, chiral);
  return true;
}

bool QvAtomBase::IsChiral() const { return GetData<bool>(QvSystem::QvFixedTag::Chirality); }

bool QvAtomBase::SetRxnRole(unsigned role) {
  return SetData<unsigned>(QvSystem::QvFixedTag::ReactionRole, role);
}

unsigned QvAtomBase::GetRxnRole() const {
  return GetData<unsigned>(QvSystem::QvFixedTag::ReactionRole);
}

bool QvAtomBase::SetRadius(double radius) {
  return SetData<double>(QvSystem::QvFixedTag::Radius, radius);
}

double QvAtomBase::GetRadius() const { return GetData<double>(QvSystem::QvFixedTag::Radius); }

bool QvAtomBase::SetAxial(bool) {
  static std::once_flag warned;
  WarnOnce(warned, "SetAxial method of the QvAtomBase class is deprecated");
  return false;
}

bool QvAtomBase::GetAxial() const {
  static std::once_flag warned;
  WarnOnce(warned, "GetAxial method of the QvAtomBase class is deprecated");
  return false;
}

// ---- derived counts ----

unsigned QvAtomBase::GetExplicitValence() const { return SumBonds(*this, false).valence; }

unsigned QvAtomBase::GetHvyValence() const { return SumBonds(*this, true).valence; }

unsigned QvAtomBase::GetHvyDegree() const { return SumBonds(*this, true).degree; }

// Each implicit hydrogen stands for one single bond, and explicit hydrogens are already in the
// bond sum, so none counts twice. A carbon with one single bond and three implicit hydrogens gives
// 3 + 1 = 4.
unsigned QvAtomBase::GetValence() const { return GetImplicitHCount() + GetExplicitValence(); }

unsigned QvAtomBase::GetDegree() const { return GetImplicitHCount() + GetExplicitDegree(); }

unsigned QvAtomBase::GetExplicitHCount() const {
  unsigned count = 0;
  AtomIter nbrs(GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr != nullptr && nbr->GetAtomicNum() == 1) ++count;
  }
  return count;
}

unsigned QvAtomBase::GetTotalHCount() const { return GetImplicitHCount() + GetExplicitHCount(); }

// ---- neighbours ----

QvBondBase* QvAtomBase::GetBond(const QvAtomBase* nbr) const {
  // GetNbr may give null for a bond, so without this check a null argument could match such a
  // bond.
  if (nbr == nullptr) return nullptr;
  BondIter bonds(GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    if (bond->GetNbr(this) == nbr) return bond;
  }
  return nullptr;
}

bool QvAtomBase::IsConnected(const QvAtomBase* atom) const {
  if (atom == nullptr) return false;
  AtomIter nbrs(GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
    if (nbrs->Target() == atom) return true;
  }
  return false;
}

QvAtomBase* QvGetNbrAtom::operator()(QvBondBase* const& bond) const {
  return bond != nullptr ? bond->GetNbr(atom_) : nullptr;
}

// ---- element tests ----

bool QvAtomBase::IsHydrogen() const { return GetAtomicNum() == 1; }

// Works by exclusion: metals and atomic number 0 count as hetero too, and IsPolarHydrogen follows
// the same rule.
bool QvAtomBase::IsHetero() const {
  const unsigned atomicNum = GetAtomicNum();
  return atomicNum != 1 && atomicNum != 6;
}

bool QvAtomBase::IsPolarHydrogen() const {
  if (GetAtomicNum() != 1) return false;
  AtomIter nbrs(GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr != nullptr && nbr->IsHetero()) return true;
  }
  return false;
}

bool QvAtomBase::IsCarbon() const { return GetAtomicNum() == 6; }
bool QvAtomBase::IsNitrogen() const { return GetAtomicNum() == 7; }
bool QvAtomBase::IsOxygen() const { return GetAtomicNum() == 8; }
bool QvAtomBase::IsSulfur() const { return GetAtomicNum() == 16; }
bool QvAtomBase::IsPhosphorus() const { return GetAtomicNum() == 15; }

bool QvAtomBase::IsHalogen() const {
  switch (GetAtomicNum()) {
    case 9: case 17: case 35: case 53: case 85:
      return true;
    default:
      return false;
  }
}

bool QvAtomBase::IsMetal() const {
  // Everything that is not a noble gas or one of the non-metals and metalloids listed here,
  // including every number above radon.
  switch (GetAtomicNum()) {
    // Atomic number 0 is listed, so it is no metal. Germanium (32), antimony (51) and polonium
    // (84) are not listed and come out as metals.
    case 0: case 1: case 2:
    case 5: case 6: case 7: case 8: case 9: case 10:
    case 14: case 15: case 16: case 17: case 18:
    case 33: case 34: case 35: case 36:
    case 52: case 53: case 54:
    case 85: case 86:
      return false;
    default:
      return true;
  }
}

bool QvAtomBase::HasAlphaBetaUnsat(bool includePAndS) const {
  static std::once_flag warned;
  WarnOnce(warned,
           "HasAlphaBetaUnsat method of the QvAtomBase class is deprecated use "
           "QvHasAlphaBetaUnsat predicate instead");
  // An aromatic atom passes at once. Otherwise the search goes over a single bond to alpha and on
  // to a beta atom through a multiple or aromatic bond: the nitrogen of N-C=O passes through
  // carbon to oxygen.
  if (IsAromatic()) return true;
  BondIter bonds(GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (bond->GetOrder() != 1) continue;
    const QvAtomBase* alpha = bond->GetNbr(this);
    if (alpha == nullptr) continue;
    BondIter alphaBonds(alpha->GetBonds());
    for (; alphaBonds && alphaBonds->IsValid(); alphaBonds->Next()) {
      const QvBondBase* alphaBond = alphaBonds->Target();
      const QvAtomBase* beta = alphaBond->GetNbr(alpha);
      if (beta == nullptr || beta == this) continue;
      const unsigned betaNum = beta->GetAtomicNum();
      // The flag concerns beta alone. With it off, N-C=S fails, but N-S=O still passes because
      // sulfur is the alpha atom there.
      if (!includePAndS && (betaNum == 15 || betaNum == 16)) continue;
      if (alphaBond->GetOrder() == 1 && !alphaBond->IsAromatic()) continue;
      return true;
    }
  }
  return false;
}

// ---- tetrahedral stereo ----

unsigned QvStereoParity3(const std::vector<QvAtomBase*>& nbrs,
                         const std::vector<QvAtomBase*>& reference) {
  // Only the first three entries of nbrs are compared. Against a, b, c the rotation b, c, a
  // matches at shift 1 and gives 1, while b, a, c runs the other way round and gives 2. A foreign
  // atom gives 0.
  if (nbrs.size() < 3 || reference.size() != 3) return 0;
  for (unsigned shift = 0; shift < 3; ++shift) {
    if (nbrs[0] == reference[shift] && nbrs[1] == reference[(shift + 1) % 3] &&
        nbrs[2] == reference[(shift + 2) % 3])
      return 1;
    if (nbrs[0] == reference[shift] && nbrs[1] == reference[(shift + 2) % 3] &&
        nbrs[2] == reference[(shift + 1) % 3])
      return 2;
  }
  return 0;
}

// Takes the parity of the permutation that leads from the reference to nbrs. The first three atoms
// fix it, so a fourth entry in nbrs is not looked at.
unsigned QvStereoParity4(const std::vector<QvAtomBase*>& nbrs,
                         const std::vector<QvAtomBase*>& reference) {
  if (nbrs.size() < 3 || reference.size() != 4) return 0;
  std::array<int, 4> order{};
  bool used[4] = {false, false, false, false};
  for (unsigned i = 0; i < 3; ++i) {
    const int index = IndexIn(reference, nbrs[i]);
    // A foreign or repeated atom leaves no valid permutation. The check on used also ensures that
    // exactly one index remains for the fourth place.
    if (index < 0 || used[index]) return 0;
    used[index] = true;
    order[i] = index;
  }
  for (int index = 0; index < 4; ++index) {
    if (!used[index]) order[3] = index;
  }
  // Each pair out of order counts once, and an even total means the same hand. Against a, b, c, d
  // the list b, a, c becomes 1, 0, 2, 3 with one inversion, giving 2; b, c, a becomes 1, 2, 0, 3
  // with two, giving 1.
  unsigned inversions = 0;
  for (unsigned i = 0; i < 4; ++i) {
    for (unsigned j = i + 1; j < 4; ++j) {
      if (order[i] > order[j]) ++inversions;
    }
  }
  return inversions % 2 == 0 ? 1 : 2;
}

unsigned QvAtomBase::GetStereo(const std::vector<QvAtomBase*>& nbrs,
                               unsigned stereoClass) const {
  if (stereoClass != QvAtomStereo::Tetra) return QvAtomStereo::Undefined;
  // The stereo class constant doubles as the data tag, here and in SetStereo and
  // HasStereoSpecified.
  const unsigned stored = GetData<unsigned>(QvAtomStereo::Tetra);
  if (stored == QvAtomStereo::Undefined) return QvAtomStereo::Undefined;
  if (nbrs.size() != 3 && nbrs.size() != 4) return QvAtomStereo::Undefined;
  // The reference is rebuilt from the present neighbours, so code that reorders them must read the
  // hand before and set it again after.
  switch (StereoParity(nbrs, StereoReferenceNbrs(*this))) {
    case 1:
      return stored;
    case 2:
      return stored == QvAtomStereo::Left ? QvAtomStereo::Right : QvAtomStereo::Left;
    default:
      return QvAtomStereo::Undefined;
  }
}

bool QvAtomBase::SetStereo(const std::vector<QvAtomBase*>& nbrs, unsigned stereoClass,
                           unsigned value) {
  // Clearing needs no neighbours, so nbrs may be empty. The tetrahedral value is deleted, while
  // another class gets a stored 0, which HasStereoSpecified reads as not specified.
  if (value == QvAtomStereo::Undefined) {
    if (stereoClass == QvAtomStereo::Tetra) {
      DeleteData(QvAtomStereo::Tetra);
      return true;
    }
    return SetData<unsigned>(stereoClass, 0u);
  }
  if (stereoClass != QvAtomStereo::Tetra) return false;
  if (value != QvAtomStereo::Right && value != QvAtomStereo::Left) return false;
  if (nbrs.size() < 3 || nbrs.size() > 4) return false;
  // The hand is stored relative to this order and not to the caller's, which is why nbrs need not
  // be kept.
  const std::vector<QvAtomBase*> reference = StereoReferenceNbrs(*this);
  if (reference.size() < 3) return false;
  switch (StereoParity(nbrs, reference)) {
    case 1:
      return SetData<unsigned>(QvAtomStereo::Tetra, value);
    case 2:
      // The subtraction swaps the hands only while Left and Right add up to 5, so renumbering them
      // would break it. GetStereo swaps back for the same list.
      return SetData<unsigned>(QvAtomStereo::Tetra, 5 - value);
    default:
      return false;
  }
}

bool QvAtomBase::HasStereoSpecified(unsigned stereoClass) const {
  if (stereoClass == QvAtomStereo::Any) stereoClass = QvAtomStereo::Tetra;
  return GetData<unsigned>(stereoClass) != 0;
}

}  // namespace QvChem
