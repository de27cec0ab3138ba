// Chemistry predicates over atoms, bonds and conformers for the molecule's selecting calls
// (GetAtoms, GetBonds, counts, subset copies), the residue tests among them, and two
// molecule-level tests built on them: counting and the all-carbon lattice test.

#ifndef QV_CHEM_MODEL_CHEM_PREDICATES_H
#define QV_CHEM_MODEL_CHEM_PREDICATES_H

#include <set>     // the member predicate's set of addresses
#include <vector>  // the bridgehead table

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/residue.h"  // the residue predicate keeps a record
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvChem {

class QvGroupBase;
class QvMolBase;

using QvAtomPred = QvSystem::QvUnaryPredicate<QvAtomBase>;
using QvBondPred = QvSystem::QvUnaryPredicate<QvBondBase>;

class QvHasAtomicNum : public QvAtomPred {
 public:
  explicit QvHasAtomicNum(unsigned atomicNum) : atomicNum_(atomicNum) {}
  bool operator()(const QvAtomBase& atom) const override;
  QvHasAtomicNum* CreateCopy() const override;

 private:
  unsigned atomicNum_;
};

// Atomic number above 1: neither hydrogen nor a dummy atom of number 0.
class QvIsHeavy : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsHeavy* CreateCopy() const override;
};

class QvIsHydrogen : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsHydrogen* CreateCopy() const override;
};

class QvIsCarbon : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsCarbon* CreateCopy() const override;
};

class QvIsNitrogen : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsNitrogen* CreateCopy() const override;
};

class QvIsOxygen : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsOxygen* CreateCopy() const override;
};

class QvIsMetal : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsMetal* CreateCopy() const override;
};

// The stored ring flag; nothing is perceived.
class QvAtomIsInRing : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvAtomIsInRing* CreateCopy() const override;
};

class QvHasAtomStereoSpecified : public QvAtomPred {
 public:
  explicit QvHasAtomStereoSpecified(unsigned stereoClass) : stereoClass_(stereoClass) {}
  bool operator()(const QvAtomBase& atom) const override;
  QvHasAtomStereoSpecified* CreateCopy() const override;

 private:
  unsigned stereoClass_;
};

// For atoms, bonds and conformers alike.
template <class T>
class QvHasIdx : public QvSystem::QvUnaryPredicate<T> {
 public:
  explicit QvHasIdx(unsigned idx) : idx_(idx) {}
  bool operator()(const T& member) const override { return member.GetIdx() == idx_; }
  QvHasIdx* CreateCopy() const override { return new QvHasIdx(*this); }

 private:
  unsigned idx_;
};

class QvHasOrder : public QvBondPred {
 public:
  explicit QvHasOrder(unsigned order) : order_(order) {}
  bool operator()(const QvBondBase& bond) const override;
  QvHasOrder* CreateCopy() const override;

 private:
  unsigned order_;
};

class QvIsAromaticBond : public QvBondPred {
 public:
  bool operator()(const QvBondBase& bond) const override;
  QvIsAromaticBond* CreateCopy() const override;
};

class QvBondIsInRing : public QvBondPred {
 public:
  bool operator()(const QvBondBase& bond) const override;
  QvBondIsInRing* CreateCopy() const override;
};

class QvHasBondStereoSpecified : public QvBondPred {
 public:
  explicit QvHasBondStereoSpecified(unsigned stereoClass) : stereoClass_(stereoClass) {}
  bool operator()(const QvBondBase& bond) const override;
  QvHasBondStereoSpecified* CreateCopy() const override;

 private:
  unsigned stereoClass_;
};

// The rotatable-bond test with its own count-hydrogens option (the bond's IsRotor never
// counts hydrogens).
class QvIsRotor : public QvBondPred {
 public:
  explicit QvIsRotor(bool countHydrogens) : countHydrogens_(countHydrogens) {}
  bool operator()(const QvBondBase& bond) const override;
  QvIsRotor* CreateCopy() const override;

 private:
  bool countHydrogens_;
};

// Bridgehead ring atoms of the molecule the predicate was built on, found by the pattern
// "[R3&!$([!N]-[R3]),R4]". The table is fixed at construction: atoms added later, or
// indices beyond it, are not bridgeheads.
class QvIsBridgeHead : public QvAtomPred {
 public:
  explicit QvIsBridgeHead(const QvMolBase& mol);
  bool operator()(const QvAtomBase& atom) const override;
  QvIsBridgeHead* CreateCopy() const override;

 private:
  std::vector<unsigned char> flags_;  // 1 for a bridgehead, by atom index
};

// Singly bonded to a neighbour that has a multiple or aromatic bond to a third atom. The
// option lets a phosphorus or sulfur third atom count.
class QvHasAlphaBetaUnsat : public QvAtomPred {
 public:
  explicit QvHasAlphaBetaUnsat(bool includePAndS) : includePAndS_(includePAndS) {}
  bool operator()(const QvAtomBase& atom) const override;
  QvHasAlphaBetaUnsat* CreateCopy() const override;

 private:
  bool includePAndS_;
};

// A three-connected, non-aromatic nitrogen that is not held by three ring bonds.
class QvIsInvertibleNitrogen : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvIsInvertibleNitrogen* CreateCopy() const override;
};

// The peptide bond between a backbone " N  " and " C  " of amino-acid residues. The option
// is kept and copied but changes nothing: the caps it would concern are not amino acids.
class QvIsAmideBond : public QvBondPred {
 public:
  explicit QvIsAmideBond(bool option) : option_(option) {}
  bool operator()(const QvBondBase& bond) const override;
  QvIsAmideBond* CreateCopy() const override;
  bool GetOption() const { return option_; }

 private:
  bool option_;
};

// An S-S bond between the " SG " atoms of two CYS residues.
class QvIsDisulfideBridgeBond : public QvBondPred {
 public:
  bool operator()(const QvBondBase& bond) const override;
  QvIsDisulfideBridgeBond* CreateCopy() const override;
};

// Atoms with a record of the same residue as the stored one; atoms without a record never.
class QvAtomIsInResidue : public QvAtomPred {
 public:
  explicit QvAtomIsInResidue(const QvResidue& residue) : residue_(residue) {}
  bool operator()(const QvAtomBase& atom) const override;
  QvAtomIsInResidue* CreateCopy() const override;

 private:
  QvResidue residue_;
};

// Both ends in the same residue; two ends without records share the default one.
class QvIsIntraResidueBond : public QvBondPred {
 public:
  bool operator()(const QvBondBase& bond) const override;
  QvIsIntraResidueBond* CreateCopy() const override;
};

// Membership by address in the elements an iterator yielded at construction.
template <class T>
class QvIsMemberPtr : public QvSystem::QvUnaryPredicate<T> {
 public:
  // Walks the caller's iterator on from its current position.
  explicit QvIsMemberPtr(QvSystem::QvIterBase<T>& members) {
    for (; members.IsValid(); members.Next()) members_.insert(members.Target());
  }
  bool operator()(const T& member) const override { return members_.count(&member) != 0; }
  QvIsMemberPtr* CreateCopy() const override { return new QvIsMemberPtr(*this); }

 private:
  std::set<const T*> members_;
};

// The number of atoms, bonds or groups of the molecule that the predicate accepts.
unsigned QvCount(const QvMolBase& mol, const QvSystem::QvUnaryPredicate<QvAtomBase>& pred);
unsigned QvCount(const QvMolBase& mol, const QvSystem::QvUnaryPredicate<QvBondBase>& pred);
unsigned QvCount(const QvMolBase& mol, const QvSystem::QvUnaryPredicate<QvGroupBase>& pred);

// A large all-carbon cage or sheet: more than 120 atoms, heavy atoms all carbon with two to
// four heavy neighbours, exactly four of them with two, and (threes / 4) squared within
// 10% of the number of fours.
bool QvIsCarbonLattice(const QvMolBase& mol);

}  // namespace QvChem

#endif
