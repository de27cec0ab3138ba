// The abstract atom every molecule implementation provides, with default bodies for the
// quantities that follow from the abstract operations (degrees, valences, hydrogen counts,
// element tests, tetrahedral stereo) and for properties kept as generic data.

#ifndef QV_CHEM_MODEL_ATOM_BASE_H
#define QV_CHEM_MODEL_ATOM_BASE_H

#include <string>
#include <vector>

#include "foundation/base.h"
#include "foundation/iterator.h"
#include "foundation/mem_pool.h"  // QvPoolObject
#include "foundation/predicate.h"

namespace QvChem {

class QvBondBase;
class QvMolBase;

// Tetrahedral stereo: the class is also the tag its value is kept under.
namespace QvAtomStereo {
enum : unsigned {
  Undefined = 0,
  Right = 2,
  Left = 3,
  Tetra = 57,
  Any = 65,
};
}

class QvAtomBase : public QvSystem::QvBase {
 public:
  ~QvAtomBase() override;

  void Clear() override = 0;
  QvSystem::QvTypeId GetTypeId() const override = 0;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvAtomBase* CreateCopy() const override = 0;

  // Copies the properties and data of another atom into this one.
  virtual bool Assign(const QvAtomBase& other) = 0;
  // Drops deleted bonds from the atom's bond list.
  virtual bool Sweep() = 0;
  virtual bool AddBond(QvBondBase* bond) = 0;
  // Called while one of the atom's bonds is being deleted.
  virtual bool RemoveBond(QvBondBase* bond) = 0;
  virtual bool IsDeleted() const = 0;

  virtual bool SetHyb(unsigned hybridization) = 0;
  virtual bool SetAtomicNum(unsigned atomicNum) = 0;
  virtual bool SetIsotope(unsigned massNumber) = 0;
  virtual bool SetFormalCharge(int charge) = 0;
  virtual bool SetPartialCharge(double charge) = 0;
  virtual bool SetPartialCharge(float charge) = 0;
  virtual bool SetIntType(int type) = 0;
  virtual bool SetType(const char* type) = 0;
  virtual bool SetType(const std::string& type) = 0;
  virtual bool SetName(const char* name) = 0;
  virtual bool SetName(const std::string& name) = 0;
  virtual bool SetImplicitHCount(unsigned count) = 0;
  virtual bool SetIdx(unsigned idx) = 0;
  virtual bool SetMapIdx(unsigned idx) = 0;
  virtual bool SetSymmetryClass(unsigned symmetryClass) = 0;
  virtual bool SetAromatic(bool aromatic) = 0;
  virtual bool SetInRing(bool inRing);
  virtual bool SetChirality(bool chiral);
  // Deprecated: does nothing and answers false.
  virtual bool SetAxial(bool axial);
  // Stores a tetrahedral value seen with the neighbours listed in nbrs (3 or 4 of them,
  // in any order); value 0 clears.
  virtual bool SetStereo(const std::vector<QvAtomBase*>& nbrs, unsigned stereoClass,
                         unsigned value);
  virtual bool SetRxnRole(unsigned role);
  virtual bool SetRadius(double radius);
  // Deprecated: answers false.
  virtual bool GetAxial() const;

  virtual int GetFormalCharge() const = 0;
  virtual double GetPartialCharge() const = 0;
  virtual unsigned GetIdx() const = 0;
  virtual unsigned GetMapIdx() const = 0;
  virtual unsigned GetAtomicNum() const = 0;
  // The mass number, 0 when none is set.
  virtual unsigned GetIsotope() const = 0;
  virtual unsigned GetHyb() const = 0;
  virtual unsigned GetImplicitHCount() const = 0;
  virtual unsigned GetSymmetryClass() const = 0;
  virtual int GetIntType() const = 0;
  virtual unsigned GetRxnRole() const;
  virtual const char* GetType() const = 0;
  virtual QvMolBase* GetParent() const = 0;
  virtual const char* GetName() const = 0;
  // The stored tetrahedral value as seen with the neighbours listed in nbrs; 0 when none.
  virtual unsigned GetStereo(const std::vector<QvAtomBase*>& nbrs, unsigned stereoClass) const;
  virtual unsigned GetValence() const;
  virtual unsigned GetHvyValence() const;
  virtual unsigned GetDegree() const;
  virtual unsigned GetHvyDegree() const;
  virtual unsigned GetExplicitValence() const;
  // The number of live bonds.
  virtual unsigned GetExplicitDegree() const = 0;
  virtual unsigned GetExplicitHCount() const;
  virtual unsigned GetTotalHCount() const;
  // The bond to nbr, or null.
  virtual QvBondBase* GetBond(const QvAtomBase* nbr) const;
  virtual double GetRadius() const;

  virtual bool IsHydrogen() const;
  // Atomic number 0 counts as hetero.
  virtual bool IsHetero() const;
  virtual bool IsPolarHydrogen() const;
  virtual bool IsCarbon() const;
  virtual bool IsNitrogen() const;
  virtual bool IsOxygen() const;
  virtual bool IsHalogen() const;
  virtual bool IsMetal() const;
  virtual bool IsSulfur() const;
  virtual bool IsPhosphorus() const;
  virtual bool IsAromatic() const = 0;
  virtual bool IsInRing() const = 0;
  virtual bool IsConnected(const QvAtomBase* atom) const;
  virtual bool IsChiral() const;
  virtual bool HasStereoSpecified(unsigned stereoClass) const;
  // Deprecated in favour of the QvHasAlphaBetaUnsat predicate.
  virtual bool HasAlphaBetaUnsat(bool includePAndS) const;
  // Puts the atom's bonds into the given order.
  virtual bool OrderBonds(const std::vector<QvBondBase*>& bonds) = 0;

  // Neighbours and bonds of live bonds, in the atom's bond order; owned by the caller.
  virtual QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetBonds() const = 0;

 protected:
  QvAtomBase() = default;
  QvAtomBase(const QvAtomBase&) = default;
  QvAtomBase& operator=(const QvAtomBase&) = default;
};

// Maps a bond to its end that is not the given atom: the neighbour iterators of atoms are
// their bond iterators mapped through it. Made for every neighbour walk, so it takes a
// pool cell.
class QvGetNbrAtom : public QvSystem::QvUnaryFunction<QvBondBase*, QvAtomBase*, 1, 1>,
                     public QvSystem::QvPoolObject {
 public:
  explicit QvGetNbrAtom(const QvAtomBase* atom) : atom_(atom) {}
  QvAtomBase* operator()(QvBondBase* const& bond) const override;
  QvGetNbrAtom* CreateCopy() const override { return new QvGetNbrAtom(*this); }

 private:
  const QvAtomBase* atom_;
};

// The parity of a neighbour list against a reference list: 1 even, 2 odd, 0 when the
// lists do not name the same atoms. The four-atom form reads the list's first three atoms
// and takes the fourth to be the remaining reference atom.
unsigned QvStereoParity3(const std::vector<QvAtomBase*>& nbrs,
                         const std::vector<QvAtomBase*>& reference);
unsigned QvStereoParity4(const std::vector<QvAtomBase*>& nbrs,
                         const std::vector<QvAtomBase*>& reference);

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvAtomBase)

#endif
