// The abstract molecule every chemistry, fingerprint and descriptor computation reads and
// edits: atoms, bonds, title, energy, coordinates, perception state and groups. The order
// of the virtual operations is fixed; implementations and later interfaces extend it.

#ifndef QV_CHEM_MODEL_MOL_BASE_H
#define QV_CHEM_MODEL_MOL_BASE_H

#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "foundation/base.h"
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvPlatform {
class QvHalfFloat;
}

namespace QvChem {

class QvAtomBondSet;
class QvGroupBase;

// Perception bits: set once a perception routine has run, cleared by edits.
namespace QvPerceived {
enum : unsigned {
  Rings = 1,
  Aromaticity = 2,      // needs Rings
  AtomStereo = 4,       // needs Chirality
  BondStereo = 8,       // needs Chirality
  Chirality = 16,       // needs Aromaticity
  Hybridization = 128,  // needs Aromaticity
  SecondaryStructure = 512,
};
}

// Kinds that Count understands; implementations give 0 for kinds they do not count.
namespace QvCountKind {
enum : unsigned {
  Atoms = 1,
  Bonds = 2,
  Conformers = 3,
  RotorBonds = 5,
};
}

class QvMolBase : public QvSystem::QvBase {
 public:
  // Abstract, but run by every derived destructor.
  ~QvMolBase() override = 0;

  void Clear() override = 0;
  QvSystem::QvTypeId GetTypeId() const override = 0;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // A new molecule of the same class.
  QvMolBase* CreateCopy() const override = 0;

  virtual bool Assign(const QvMolBase& other) = 0;
  // Deletes the molecule's generic data only.
  virtual void ClearBase();
  virtual bool Compress();
  virtual bool UnCompress();
  virtual unsigned NumAtoms() const = 0;
  virtual unsigned NumBonds() const = 0;
  virtual unsigned Count(unsigned kind) const = 0;
  virtual bool IsValid() const;
  virtual bool SetEnergy(double energy) = 0;
  virtual bool SetEnergy(float energy) = 0;
  virtual bool SetTitle(const std::string& title) = 0;
  virtual bool SetTitle(const char* title) = 0;

  // Coordinate arrays hold x, y, z per atom index, for GetMaxAtomIdx indices.
  virtual bool SetCoords(const long double* coords) = 0;
  virtual bool SetCoords(const double* coords) = 0;
  virtual bool SetCoords(const float* coords) = 0;
  virtual bool SetCoords(const QvPlatform::QvHalfFloat* coords) = 0;
  virtual bool SetCoords(const QvAtomBase* atom, long double x, long double y,
                         long double z) = 0;
  virtual bool SetCoords(const QvAtomBase* atom, double x, double y, double z) = 0;
  virtual bool SetCoords(const QvAtomBase* atom, float x, float y, float z) = 0;
  virtual bool SetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat x,
                         QvPlatform::QvHalfFloat y, QvPlatform::QvHalfFloat z) = 0;
  virtual void ClearCoords() = 0;
  virtual double GetEnergy() const = 0;
  // Sizes of the index spaces, not counts: every live atom's index is smaller.
  virtual unsigned GetMaxAtomIdx() const = 0;
  virtual unsigned GetMaxBondIdx() const = 0;
  virtual const char* GetTitle() const;
  virtual QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const = 0;
  // The first bond of a whose other end is b; a is not checked to belong to this molecule.
  virtual QvBondBase* GetBond(const QvAtomBase* a, const QvAtomBase* b) const;
  virtual QvBondBase* GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const = 0;
  virtual bool GetCoords(long double* coords) const = 0;
  virtual bool GetCoords(double* coords) const = 0;
  virtual bool GetCoords(float* coords) const = 0;
  virtual bool GetCoords(QvPlatform::QvHalfFloat* coords) const = 0;
  virtual bool GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                         long double& z) const = 0;
  virtual bool GetCoords(const QvAtomBase* atom, double& x, double& y, double& z) const = 0;
  virtual bool GetCoords(const QvAtomBase* atom, float& x, float& y, float& z) const = 0;
  virtual bool GetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat& x,
                         QvPlatform::QvHalfFloat& y, QvPlatform::QvHalfFloat& z) const = 0;

  virtual QvAtomBase* NewAtom(const QvAtomBase& atom) = 0;
  virtual QvAtomBase* NewAtom(unsigned atomicNum) = 0;
  // A hint from a reader that expects about count atoms in all: molecules that can make
  // room ahead do; the others ignore it.
  virtual void ReserveAtoms(unsigned count);
  virtual QvBondBase* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) = 0;
  // Also deletes the atom's bonds. Deleted members stay visible to IsDeleted and are
  // skipped everywhere else until Sweep removes them.
  virtual bool DeleteAtom(QvAtomBase* atom) = 0;
  virtual bool DeleteBond(QvBondBase* bond) = 0;
  virtual bool IsDeleted(const QvBondBase* bond) const = 0;
  virtual bool IsDeleted(const QvAtomBase* atom) const = 0;
  virtual bool Sweep() = 0;
  virtual bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) = 0;
  virtual bool OrderBonds(const std::vector<QvBondBase*>& bonds) = 0;
  virtual bool SetRxn(bool isReaction);
  virtual bool IsRxn() const;

  // Iterators owned by the caller.
  virtual QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetBonds() const = 0;

  virtual bool SetDimension(unsigned dimension) = 0;
  virtual unsigned GetDimension() const = 0;
  // True when any of the bits is set.
  virtual bool HasPerceived(unsigned bits) const = 0;
  // Sets the bits when flag is true, clears them otherwise.
  virtual bool SetPerceived(unsigned bits, bool flag) = 0;
  virtual void ResetPerceived() = 0;

  // Groups: typed sets of this molecule's atoms and bonds.
  virtual unsigned NumGroups() const;
  virtual QvGroupBase* NewGroup(unsigned groupType, const QvAtomBondSet& members);
  virtual QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms,
                                const std::vector<QvBondBase*>& bonds);
  virtual QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvBondBase*>& bonds);
  virtual QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms);
  virtual bool DeleteGroup(QvGroupBase* group);
  virtual QvGroupBase* GetGroup(const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const;
  virtual QvSystem::QvIterBase<QvGroupBase>* GetGroups(
      const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const;
  virtual QvSystem::QvIterBase<QvGroupBase>* GetGroups() const;

  // Room for one fixed-size object of bytes bytes of an atom this molecule holds: its data
  // store or an entry of it (see atom_data_cells.h), released with the molecule's atoms; a cell
  // of 64 bytes is a cache line. Null when the molecule keeps no such room, or none that size,
  // or does not hold the atom (a heap copy naming it as parent).
  virtual void* TakeAtomDataCell(const QvAtomBase& atom, std::size_t bytes);

 protected:
  QvMolBase() = default;
  QvMolBase(const QvMolBase&) = default;
  QvMolBase& operator=(const QvMolBase&) = default;
};

// True when the bit is set and so is every bit it depends on, down the chain.
bool QvIsFullyPerceived(const QvMolBase& mol, unsigned bit);

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvMolBase)

#endif
