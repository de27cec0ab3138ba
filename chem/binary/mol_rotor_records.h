// Rotor-offset form of a multi-conformer molecule, the parts the conformer records stand on:
// rotor marks on bonds (generic data "__rotorTag__", the atom indices A and B; B's side
// moves) with their record "QvMolRotor", the rotor list built from them, and the reference
// coordinates "QvMCMolRotorCart" handed out in any coordinate type by converters.

#ifndef QV_CHEM_BINARY_MOL_ROTOR_RECORDS_H
#define QV_CHEM_BINARY_MOL_ROTOR_RECORDS_H

#include <memory>
#include <utility>
#include <vector>

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"
#include "foundation/base_data.h"
#include "foundation/half_float.h"

namespace QvChem {

unsigned QvRotorTag();            // "__rotorTag__"
unsigned QvMCMolRotorCartTag();   // "QvMCMolRotorCart"
unsigned QvConfTorsionTag();      // "QvConfTorsion"

using QvRotorMark = std::pair<unsigned, unsigned>;

// Count, then per marked bond its position and 'b' or 'e' (the end that is A). A mark that
// names neither atom of its bond: "Corrupted rotor data", nothing written, false.
QV_RECORD_WRITE_FXN(QvMolRotorWriteFxn, QvMolBase, "QvMolRotor");
// Unknown bond positions are warned about and skipped; an end byte other than 'b'/'e' is 2.
QV_RECORD_READ_FXN(QvMolRotorReadFxn, QvMolBase, "QvMolRotor");

struct QvTorsionRotor {
  unsigned a = 0;
  unsigned b = 0;
  std::vector<unsigned> moving;  // atoms reached from B without passing A

  // Turns the moving atoms of an xyz array (by atom index) by angle radians about the axis
  // through B pointing from A to B, right-handed. 0, NaN or coinciding A and B change
  // nothing.
  void Rotate(double* coords, double angle) const;
};

QvTorsionRotor QvMakeTorsionRotor(const QvMolBase& mol, const QvBondBase& bond);
// Appends one rotor per marked bond in bond order (marks naming no live atom are skipped);
// the new size.
size_t QvGetTorsionRotors(std::vector<QvTorsionRotor>& rotors, const QvMolBase& mol);

class QvBaseDataConvertorBase {
 public:
  virtual ~QvBaseDataConvertorBase() = default;
  virtual bool IsValid() const = 0;
  // Reference conformer k (3 x GetMaxAtomIdx values); false after a warning when there is
  // none.
  virtual bool GetRefConf(double* out, uint64_t k) const = 0;
  virtual bool GetRefConf(float* out, uint64_t k) const = 0;
  virtual bool GetRefConf(QvPlatform::QvHalfFloat* out, uint64_t k) const = 0;
  // x, y, z of the selected atoms in every reference conformer; sel must hold indices below
  // GetMaxAtomIdx.
  virtual bool GetRefCoords(std::vector<double>& out, const std::vector<unsigned>& sel) const = 0;
  virtual bool GetRefCoords(std::vector<float>& out, const std::vector<unsigned>& sel) const = 0;
  virtual bool GetRefCoords(std::vector<QvPlatform::QvHalfFloat>& out,
                            const std::vector<unsigned>& sel) const = 0;
  virtual bool GetAllRefCoords(std::vector<double>& out) const = 0;
  virtual bool GetAllRefCoords(std::vector<float>& out) const = 0;
  virtual bool GetAllRefCoords(std::vector<QvPlatform::QvHalfFloat>& out) const = 0;
  virtual unsigned GetCoordType() const = 0;
  virtual uint64_t NumRefConfs() const = 0;
};

inline bool IsValid(const std::unique_ptr<QvBaseDataConvertorBase>& converter) {
  return converter && converter->IsValid();
}

// Borrows the molecule and the array of its reference-coordinate entry: valid only while
// that entry lives.
template <class T>
class QvBaseDataConverter : public QvBaseDataConvertorBase {
 public:
  QvBaseDataConverter(const QvMCMolBase& mol, unsigned count);
  // Takes the array after checking the count against the molecule; false (with a warning)
  // when it does not fit.
  bool SetArray(const T* values);
  bool IsValid() const override { return values_ != nullptr; }
  bool GetRefConf(double* out, uint64_t k) const override { return RefConf(out, k); }
  bool GetRefConf(float* out, uint64_t k) const override { return RefConf(out, k); }
  bool GetRefConf(QvPlatform::QvHalfFloat* out, uint64_t k) const override {
    return RefConf(out, k);
  }
  bool GetRefCoords(std::vector<double>& out, const std::vector<unsigned>& sel) const override {
    return RefCoords(out, sel);
  }
  bool GetRefCoords(std::vector<float>& out, const std::vector<unsigned>& sel) const override {
    return RefCoords(out, sel);
  }
  bool GetRefCoords(std::vector<QvPlatform::QvHalfFloat>& out,
                    const std::vector<unsigned>& sel) const override {
    return RefCoords(out, sel);
  }
  bool GetAllRefCoords(std::vector<double>& out) const override { return AllRefCoords(out); }
  bool GetAllRefCoords(std::vector<float>& out) const override { return AllRefCoords(out); }
  bool GetAllRefCoords(std::vector<QvPlatform::QvHalfFloat>& out) const override {
    return AllRefCoords(out);
  }
  unsigned GetCoordType() const override;
  uint64_t NumRefConfs() const override;

 private:
  template <class D>
  bool RefConf(D* out, uint64_t k) const;
  template <class D>
  bool RefCoords(std::vector<D>& out, const std::vector<unsigned>& sel) const;
  template <class D>
  bool AllRefCoords(std::vector<D>& out) const;

  const QvMCMolBase* mol_;
  const T* values_ = nullptr;
  unsigned count_;
};

extern template class QvBaseDataConverter<float>;
extern template class QvBaseDataConverter<double>;
extern template class QvBaseDataConverter<QvPlatform::QvHalfFloat>;

// The converter of the molecule's reference coordinates (null when none could be made) and
// the entry it reads (null when none was accepted).
std::pair<std::unique_ptr<QvBaseDataConvertorBase>, const QvSystem::QvBaseData*>
QvMakeRotorCartConverter(const QvMCMolBase& mol);

// Removes torsion data from every conformer, the reference coordinates and every rotor mark.
bool QvClearRotorOffsetData(QvMCMolBase& mol);
bool QvHasRotorCart(const QvMolBase& mol);

// Replace the molecule's reference coordinates by the converter's in one type.
bool QvSetRotorCartFloat(QvMCMolBase& mol, const QvBaseDataConvertorBase& converter);
bool QvSetRotorCartDouble(QvMCMolBase& mol, const QvBaseDataConvertorBase& converter);
bool QvSetRotorCartHalf(QvMCMolBase& mol, const QvBaseDataConvertorBase& converter);

}  // namespace QvChem

#endif
