// The compact single-conformer molecule: mini atom and bond records, with coordinates,
// energy and dimension in one tag-data record of its generic data. Uncompressed it can be
// edited; compressed its records are packed by value and edits are refused.

#ifndef QV_CHEM_MODEL_MINI_MOLECULE_H
#define QV_CHEM_MODEL_MINI_MOLECULE_H

#include <cstdint>
#include <string>
#include <vector>

#include "chem/model/mini_atom_bond.h"
#include "chem/model/mol_base.h"
#include "foundation/half_float.h"
#include "foundation/mem_pool.h"  // the molecule object takes a 72-byte pool cell

namespace QvChem {

// Tag ids of the tag-data record and its three entries, interned once.
unsigned QvGetMiniMolTagDataTag();     // "MiniMolTagDataTag"
unsigned QvGetMiniMolAtomCoordsTag();  // "MiniMolAtomCoordsTag", float array
unsigned QvGetMiniMolEnergyTag();      // "MiniMolEnergyTag", double
unsigned QvGetMiniMolDimensionTag();   // "MiniMolDimensionTag", unsigned int

// Indices are 16-bit and 0xFFFF ends a bond list, hence one atom more than bonds.
constexpr unsigned kMiniMaxAtoms = 65536;
constexpr unsigned kMiniMaxBonds = 65535;

class QvMiniMol : public QvMolBase, public QvSystem::QvPoolObject {
 public:
  QvMiniMol();
  // Assign from any molecule; a molecule beyond the limits leaves this one empty.
  explicit QvMiniMol(const QvMolBase& other);
  // A compressed molecule is copied compressed, an uncompressed one uncompressed.
  QvMiniMol(const QvMiniMol& other);
  QvMiniMol& operator=(const QvMiniMol&) = delete;
  ~QvMiniMol() override;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvMiniMol* CreateCopy() const override;

  // The result is uncompressed. Refused (false, with a warning, this molecule unchanged)
  // for a source beyond 65,536 atoms, 65,535 bonds, 255 bonds on one atom, or a formal
  // charge outside -31 to 31, which the records cannot hold.
  bool Assign(const QvMolBase& other) override;
  bool Compress() override;
  bool UnCompress() override;
  unsigned NumAtoms() const override;
  unsigned NumBonds() const override;
  unsigned Count(unsigned kind) const override;
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  bool SetTitle(const std::string& title) override;
  bool SetTitle(const char* title) override;

  bool SetCoords(const long double* coords) override;
  bool SetCoords(const double* coords) override;
  bool SetCoords(const float* coords) override;
  bool SetCoords(const QvPlatform::QvHalfFloat* coords) override;
  bool SetCoords(const QvAtomBase* atom, long double x, long double y, long double z) override;
  bool SetCoords(const QvAtomBase* atom, double x, double y, double z) override;
  bool SetCoords(const QvAtomBase* atom, float x, float y, float z) override;
  bool SetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat x, QvPlatform::QvHalfFloat y,
                 QvPlatform::QvHalfFloat z) override;
  void ClearCoords() override;
  double GetEnergy() const override;
  unsigned GetMaxAtomIdx() const override;
  unsigned GetMaxBondIdx() const override;
  const char* GetTitle() const override { return title_.c_str(); }
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvBondBase* GetBond(const QvAtomBase* a, const QvAtomBase* b) const override;
  QvBondBase* GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  // False, with zeros written, when the molecule holds no coordinates (for one atom: none
  // for that atom).
  bool GetCoords(long double* coords) const override;
  bool GetCoords(double* coords) const override;
  bool GetCoords(float* coords) const override;
  bool GetCoords(QvPlatform::QvHalfFloat* coords) const override;
  bool GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                 long double& z) const override;
  bool GetCoords(const QvAtomBase* atom, double& x, double& y, double& z) const override;
  bool GetCoords(const QvAtomBase* atom, float& x, float& y, float& z) const override;
  bool GetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat& x, QvPlatform::QvHalfFloat& y,
                 QvPlatform::QvHalfFloat& z) const override;

  // Graph edits; refused while compressed, and beyond the 16-bit limits.
  QvAtomBase* NewAtom(const QvAtomBase& atom) override;
  QvAtomBase* NewAtom(unsigned atomicNum) override;
  QvBondBase* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) override;
  bool DeleteAtom(QvAtomBase* atom) override;
  bool DeleteBond(QvBondBase* bond) override;
  bool IsDeleted(const QvBondBase* bond) const override;
  bool IsDeleted(const QvAtomBase* atom) const override;
  bool Sweep() override;
  // Not supported: report at error level and answer false.
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) override;
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override;

  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const override;

  bool SetDimension(unsigned dimension) override;
  unsigned GetDimension() const override;
  bool HasPerceived(unsigned bits) const override { return (flags_ & bits) != 0; }
  // The compressed-mode bit is not a perception bit and is never changed here.
  bool SetPerceived(unsigned bits, bool flag) override;
  void ResetPerceived() override { flags_ &= kCompressedBit; }

  bool IsCompressed() const { return (flags_ & kCompressedBit) != 0; }
  // The bond store as the atoms walk it: the value store while compressed, the pointer
  // store otherwise; null in the other mode or without a store.
  const std::vector<QvMiniBond>* GetBondValueStore() const;
  const std::vector<QvMiniBond*>* GetBondPointerStore() const;

 private:
  static constexpr uint32_t kCompressedBit = 0x10000;

  using AtomPointers = std::vector<QvMiniAtom*>;
  using AtomValues = std::vector<QvMiniAtom>;
  using BondPointers = std::vector<QvMiniBond*>;
  using BondValues = std::vector<QvMiniBond>;
  // One pointer per kind keeps the molecule within its 72-byte cell; the mode bit says
  // which member is in use.
  union AtomStore {
    AtomPointers* pointers;
    AtomValues* values;
  };
  union BondStore {
    BondPointers* pointers;
    BondValues* values;
  };

  void ReleaseStorage();
  void CopyCompressed(const QvMiniMol& other);
  bool RefusedWhenCompressed(const char* operation) const;
  bool WithinLimits(const QvMolBase& source) const;
  std::size_t AtomStoreSize() const;
  std::size_t BondStoreSize() const;
  QvMiniAtom* AtomAt(std::size_t position) const;
  QvMiniBond* BondAt(std::size_t position) const;
  bool OwnsAtom(const QvAtomBase* atom) const;
  void AssignStereo(const QvMolBase& source, const std::vector<QvAtomBase*>& atomMap,
                    const std::vector<QvBondBase*>& bondMap);
  void UnlinkBond(QvMiniAtom* atom, QvMiniBond* bond, uint16_t position);
  // Drops every group but the MDL stereo groups, then moves those onto the new records.
  void CheckAndRemapGroups(const std::vector<QvAtomBase*>& atomMap);

  // The coordinate entry of the tag-data record, or null.
  const QvSystem::QvBaseDataTPtr<float*>* GetCoordsData() const;
  QvSystem::QvBaseDataTPtr<float*>* GetCoordsData();
  bool StoreCoords(const float* values, unsigned count);
  bool GetAtomCoords(const QvAtomBase* atom, float* xyz) const;

  AtomStore atoms_{nullptr};
  BondStore bonds_{nullptr};
  uint32_t flags_ = 0;
  std::string title_;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvMiniMol)

#endif
