/*
 * Answers yes/no questions about atoms and bonds through small predicate objects that a molecule's
 * selecting calls apply to its members. The simple ones forward to a stored flag or number; the
 * others walk neighbouring bonds or read residue records. CreateCopy returns a heap copy that
 * carries the same parameters. The QvCount overloads drain the filtered iterators a molecule
 * returns, and the lattice test sorts heavy atoms by heavy degree. The bridgehead predicate needs
 * its molecule up front, because its answers come from a table filled at construction.
 */
#include "chem/model/chem_predicates.h"

#include <memory>

#include "chem/model/mol_base.h"
#include "chem/model/rotor.h"
#include "chem/model/query_services.h"  // the bridgehead pattern is matched above this layer
#include "chem/model/residue_tables.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

// In SMARTS, & binds tighter than the comma, so this reads as (R3 and not the recursive part) or
// R4: the exclusion does not apply to an atom matched through R4.
const char kBridgeHeadSmarts[] = "[R3&!$([!N]-[R3]),R4]";

// Takes ownership of the iterator and deletes it on return, so pass a freshly made one that is not
// null. Counting starts at the current position; an iterator that is already at its end gives 0.
template <class T>
unsigned CountAccepted(QvSystem::QvIterBase<T>* members) {
  std::unique_ptr<QvSystem::QvIterBase<T>> walk(members);
  unsigned count = 0;
  for (; walk->IsValid(); walk->Next()) ++count;
  return count;
}

bool IsAminoAcidAtom(const QvAtomBase& atom) {
  return QvHasResidue(atom) && QvIsAminoAcid(QvAtomGetResidue(atom));
}

bool IsBackboneNitrogen(const QvAtomBase& atom) {
  return atom.IsNitrogen() && QvGetPDBAtomIndex(atom) == QvPDBAtomIndex::N;
}

bool IsBackboneCarbon(const QvAtomBase& atom) {
  return atom.IsCarbon() && QvGetPDBAtomIndex(atom) == QvPDBAtomIndex::C;
}

// Looks at the atom alone; that its residue is CYS is checked separately by
// QvIsDisulfideBridgeBond.
bool IsCysteineSulfur(const QvAtomBase& atom) {
  return atom.IsSulfur() && QvGetPDBAtomIndex(atom) == QvPDBAtomIndex::SG;
}

}  // namespace

bool QvHasAtomicNum::operator()(const QvAtomBase& atom) const {
  return atom.GetAtomicNum() == atomicNum_;
}
// Copy construction carries atomicNum_ along; predicates without fields can return a fresh object
// instead.
QvHasAtomicNum* QvHasAtomicNum::CreateCopy() const { return new QvHasAtomicNum(*this); }

bool QvIsHeavy::operator()(const QvAtomBase& atom) const { return atom.GetAtomicNum() > 1; }
QvIsHeavy* QvIsHeavy::CreateCopy() const { return new QvIsHeavy; }

bool QvIsHydrogen::operator()(const QvAtomBase& atom) const { return atom.IsHydrogen(); }
QvIsHydrogen* QvIsHydrogen::CreateCopy() const { return new QvIsHydrogen; }

bool QvIsCarbon::operator()(const QvAtomBase& atom) const { return atom.IsCarbon(); }
QvIsCarbon* QvIsCarbon::CreateCopy() const { return new QvIsCarbon; }

bool QvIsNitrogen::operator()(const QvAtomBase& atom) const { return atom.IsNitrogen(); }
QvIsNitrogen* QvIsNitrogen::CreateCopy() const { return new QvIsNitrogen; }

bool QvIsOxygen::operator()(const QvAtomBase& atom) const { return atom.IsOxygen(); }
QvIsOxygen* QvIsOxygen::CreateCopy() const { return new QvIsOxygen; }

bool QvIsMetal::operator()(const QvAtomBase& atom) const { return atom.IsMetal(); }
QvIsMetal* QvIsMetal::CreateCopy() const { return new QvIsMetal; }

bool QvAtomIsInRing::operator()(const QvAtomBase& atom) const { return atom.IsInRing(); }
QvAtomIsInRing* QvAtomIsInRing::CreateCopy() const { return new QvAtomIsInRing; }

bool QvHasAtomStereoSpecified::operator()(const QvAtomBase& atom) const {
  return atom.HasStereoSpecified(stereoClass_);
}
QvHasAtomStereoSpecified* QvHasAtomStereoSpecified::CreateCopy() const {
  return new QvHasAtomStereoSpecified(*this);
}

bool QvHasOrder::operator()(const QvBondBase& bond) const { return bond.GetOrder() == order_; }
QvHasOrder* QvHasOrder::CreateCopy() const { return new QvHasOrder(*this); }

bool QvIsAromaticBond::operator()(const QvBondBase& bond) const { return bond.IsAromatic(); }
QvIsAromaticBond* QvIsAromaticBond::CreateCopy() const { return new QvIsAromaticBond; }

bool QvBondIsInRing::operator()(const QvBondBase& bond) const { return bond.IsInRing(); }
QvBondIsInRing* QvBondIsInRing::CreateCopy() const { return new QvBondIsInRing; }

bool QvHasBondStereoSpecified::operator()(const QvBondBase& bond) const {
  return bond.HasStereoSpecified(stereoClass_);
}
QvHasBondStereoSpecified* QvHasBondStereoSpecified::CreateCopy() const {
  return new QvHasBondStereoSpecified(*this);
}

bool QvIsRotor::operator()(const QvBondBase& bond) const {
  return QvIsRotorBond(&bond, countHydrogens_);
}
QvIsRotor* QvIsRotor::CreateCopy() const { return new QvIsRotor(*this); }

// Sized by the index bound rather than the atom count, because operator() reads the table by atom
// index.
QvIsBridgeHead::QvIsBridgeHead(const QvMolBase& mol) : flags_(mol.GetMaxAtomIdx(), 0) {
  QvServiceMarkSmartsMatches(mol, kBridgeHeadSmarts, flags_);
}

// Only the index is looked up, so the answer has meaning just for atoms of the molecule given to
// the constructor.
bool QvIsBridgeHead::operator()(const QvAtomBase& atom) const {
  const unsigned idx = atom.GetIdx();
  return idx < flags_.size() && flags_[idx] == 1;
}
QvIsBridgeHead* QvIsBridgeHead::CreateCopy() const { return new QvIsBridgeHead(*this); }

// Looks two bonds out. In acetone a methyl carbon gives true through the C=O of its neighbour,
// while the carbonyl carbon gives false, since its methyl neighbours have no multiple bond.
bool QvHasAlphaBetaUnsat::operator()(const QvAtomBase& atom) const {
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> first(atom.GetBonds());
  for (; first->IsValid(); first->Next()) {
    const QvBondBase& toAlpha = *first->Target();
    if (toAlpha.GetOrder() != 1) continue;
    const QvAtomBase* alpha = toAlpha.GetNbr(&atom);
    if (alpha == nullptr) continue;
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> second(alpha->GetBonds());
    for (; second->IsValid(); second->Next()) {
      const QvBondBase& toBeta = *second->Target();
      const QvAtomBase* beta = toBeta.GetNbr(alpha);
      // Stepping back to the start is not a third atom; without this test an aromatic first bond
      // stored with order 1 would count as its own unsaturation.
      if (beta == nullptr || beta == &atom) continue;
      // 15 and 16 are phosphorus and sulfur. Only the far atom is tested, so with the option off
      // C=S does not count, but a sulfur alpha atom doubly bonded to oxygen still does.
      if (!includePAndS_ && (beta->GetAtomicNum() == 15 || beta->GetAtomicNum() == 16))
        continue;
      if (toBeta.GetOrder() != 1 || toBeta.IsAromatic()) return true;
    }
  }
  return false;
}
QvHasAlphaBetaUnsat* QvHasAlphaBetaUnsat::CreateCopy() const {
  return new QvHasAlphaBetaUnsat(*this);
}

bool QvIsInvertibleNitrogen::operator()(const QvAtomBase& atom) const {
  if (!atom.IsNitrogen() || atom.GetDegree() != 3 || atom.GetValence() != 3 ||
      atom.IsAromatic())
    return false;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bond(atom.GetBonds());
  unsigned ringBondCount = 0;
  for (; bond->IsValid(); bond->Next())
    if (bond->Target()->IsInRing()) ++ringBondCount;
  // The nitrogen of N-methylpiperidine has two ring bonds and passes; that of quinuclidine has
  // three and is held in place.
  return ringBondCount < 3;
}
QvIsInvertibleNitrogen* QvIsInvertibleNitrogen::CreateCopy() const {
  return new QvIsInvertibleNitrogen;
}

// Either end may be the nitrogen, so both orientations are tried. The decision rests on atom names
// and residue records; the bond order is not read.
bool QvIsAmideBond::operator()(const QvBondBase& bond) const {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (bgn == nullptr || end == nullptr) return false;
  if (!IsAminoAcidAtom(*bgn) || !IsAminoAcidAtom(*end)) return false;
  return (IsBackboneNitrogen(*bgn) && IsBackboneCarbon(*end)) ||
         (IsBackboneCarbon(*bgn) && IsBackboneNitrogen(*end));
}
QvIsAmideBond* QvIsAmideBond::CreateCopy() const { return new QvIsAmideBond(*this); }

// The checks stop at the first failure, so a residue index is read only from an atom that has a
// record.
bool QvIsDisulfideBridgeBond::operator()(const QvBondBase& bond) const {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (bgn == nullptr || end == nullptr) return false;
  return IsCysteineSulfur(*bgn) && IsCysteineSulfur(*end) && QvHasResidue(*bgn) &&
         QvHasResidue(*end) && QvGetResidueIndex(*bgn) == QvResidueIndex::CYS &&
         QvGetResidueIndex(*end) == QvResidueIndex::CYS;
}
QvIsDisulfideBridgeBond* QvIsDisulfideBridgeBond::CreateCopy() const {
  return new QvIsDisulfideBridgeBond;
}

bool QvAtomIsInResidue::operator()(const QvAtomBase& atom) const {
  return QvHasResidue(atom) && QvSameResidue(residue_, QvAtomGetResidue(atom));
}
QvAtomIsInResidue* QvAtomIsInResidue::CreateCopy() const { return new QvAtomIsInResidue(*this); }

bool QvIsIntraResidueBond::operator()(const QvBondBase& bond) const {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  return bgn != nullptr && end != nullptr && QvAtomsInSameResidue(*bgn, *end);
}
QvIsIntraResidueBond* QvIsIntraResidueBond::CreateCopy() const {
  return new QvIsIntraResidueBond;
}

unsigned QvCount(const QvMolBase& mol, const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) {
  return CountAccepted(mol.GetAtoms(pred));
}

unsigned QvCount(const QvMolBase& mol, const QvSystem::QvUnaryPredicate<QvBondBase>& pred) {
  return CountAccepted(mol.GetBonds(pred));
}

unsigned QvCount(const QvMolBase& mol, const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) {
  return CountAccepted(mol.GetGroups(pred));
}

// Worked case: 4 twos, 40 threes and 100 fours give quarter = 10 and squared = 100, which is
// accepted. With those 40 threes, 91 to 111 fours pass.
bool QvIsCarbonLattice(const QvMolBase& mol) {
  if (mol.NumAtoms() <= 120) return false;
  unsigned twoConnected = 0;
  unsigned threeConnected = 0;
  unsigned fourConnected = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms(QvIsHeavy()));
  for (; atom->IsValid(); atom->Next()) {
    if (atom->Target()->GetAtomicNum() != 6) return false;
    switch (atom->Target()->GetHvyDegree()) {
      case 2: ++twoConnected; break;
      case 3: ++threeConnected; break;
      case 4: ++fourConnected; break;
      // One terminal carbon, of heavy degree 1, is enough to rule the molecule out.
      default: return false;
    }
  }
  if (twoConnected != 4) return false;
  // Integer division drops the remainder, so 43 threes also count as 10.
  const unsigned quarter = threeConnected / 4;
  const double squared = static_cast<double>(quarter * quarter);
  if (squared > 1.1 * fourConnected) return false;
  return squared >= 0.9 * fourConnected;
}

}  // namespace QvChem
