// The abstract bond every molecule implementation provides, with default bodies for end
// indices, the rotatable-bond test, cis/trans stereo and properties kept as generic data.

#ifndef QV_CHEM_MODEL_BOND_BASE_H
#define QV_CHEM_MODEL_BOND_BASE_H

#include <string>
#include <vector>

#include "foundation/base.h"

namespace QvChem {

class QvAtomBase;
class QvMolBase;

// Double-bond geometry: the class is also the tag its value is kept under.
namespace QvBondStereo {
enum : unsigned {
  Undefined = 0,
  Cis = 3,
  Trans = 4,
  CisTrans = 64,
  Any = 65,
};
}

class QvBondBase : public QvSystem::QvBase {
 public:
  ~QvBondBase() override;

  void Clear() override = 0;
  QvSystem::QvTypeId GetTypeId() const override = 0;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvBondBase* CreateCopy() const override = 0;

  virtual bool Assign(const QvBondBase& other) = 0;
  // A bond has nothing to drop; kept for symmetry with atoms and molecules.
  virtual bool Sweep() = 0;
  virtual bool SetInRing(bool inRing);
  virtual bool SetAromatic(bool aromatic) = 0;
  virtual bool SetChirality(bool chiral);
  // Stores Cis or Trans as seen from one neighbour of each end, named in either order;
  // value 0 clears.
  virtual bool SetStereo(const std::vector<QvAtomBase*>& nbrs, unsigned stereoClass,
                         unsigned value);
  virtual bool SetBgn(QvAtomBase* atom) = 0;
  virtual bool SetEnd(QvAtomBase* atom) = 0;
  virtual bool SetOrder(unsigned order) = 0;
  virtual bool SetIntType(int type) = 0;
  virtual bool SetType(const std::string& type) = 0;
  virtual bool SetType(const char* type) = 0;
  virtual bool SetIdx(unsigned idx) = 0;
  virtual unsigned GetIdx() const = 0;
  virtual QvAtomBase* GetBgn() const = 0;
  virtual QvAtomBase* GetEnd() const = 0;
  // 0xffffffff, an index no atom has, while the end in question is missing.
  virtual unsigned GetBgnIdx() const;
  virtual unsigned GetEndIdx() const;
  virtual unsigned GetOrder() const = 0;
  virtual int GetIntType() const = 0;
  virtual const char* GetType() const = 0;
  virtual QvMolBase* GetParent() const = 0;
  // The end that is not atom; null when atom is neither end.
  virtual QvAtomBase* GetNbr(const QvAtomBase* atom) const = 0;
  // The stored value as seen from the two named neighbours; 0 when none or unrelated.
  virtual unsigned GetStereo(const std::vector<QvAtomBase*>& nbrs, unsigned stereoClass) const;
  virtual bool IsDeleted() const = 0;
  virtual bool IsInRing() const = 0;
  virtual bool IsAromatic() const = 0;
  // Rotatable, hydrogens not counted.
  virtual bool IsRotor() const;
  virtual bool IsChiral() const;
  virtual bool HasStereoSpecified(unsigned stereoClass) const;
  virtual bool SwapEnds() = 0;

 protected:
  QvBondBase() = default;
  QvBondBase(const QvBondBase&) = default;
  QvBondBase& operator=(const QvBondBase&) = default;
};

// True when c is the neighbour of x (other than partner p) that cis/trans values refer to:
// the first non-hydrogen one in bond order, else the first one.
bool QvIsReferenceNeighbour(const QvAtomBase* x, const QvAtomBase* c, const QvAtomBase* p);

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvBondBase)

#endif
