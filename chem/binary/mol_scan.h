// One pass over a molecule's atoms and bonds, made when its graph record is written, that
// reads what the per-atom records need (the connection table's atom fields, names, types,
// charges, radii, residues, indices, whether generic data is held) into a compact array. The records after it write from the
// array instead of each walking the molecule again, which for a large molecule means missing
// the cache on every atom once per record.

#ifndef QV_CHEM_BINARY_MOL_SCAN_H
#define QV_CHEM_BINARY_MOL_SCAN_H

#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/residue.h"

namespace QvChem {

struct QvMolScanAtom {
  const QvAtomBase* atom;
  const char* name;
  const char* type;
  double charge;
  double radius;
  const QvResidue* residue;  // null when the atom has none
  unsigned idx;
  // What the connection table writes of the atom.
  unsigned atomicNum;
  unsigned isotope;
  int formalCharge;
  unsigned mapIdx;
  unsigned implicitH;
  unsigned degree;  // explicit; 0 for an atom with stereo, which is read apart
  bool aromatic;
  bool stereo;
  bool data;  // any generic data
};

struct QvMolScan {
  const QvMolBase* mol = nullptr;
  std::vector<QvMolScanAtom> atoms;         // in molecule order
  const std::vector<QvBondBase*>* bonds = nullptr;  // in molecule order
  std::vector<unsigned char> bondData;      // by bond position: any generic data
  bool anyName = false, anyType = false, anyCharge = false, anyRadius = false;
  bool anyResidue = false, anyAtomData = false, anyBondData = false;
  // The version 2 residue body, made beside the version 3 record.
  std::string residueV2;
  bool residueV2Ready = false;
  bool residueV2Cut = false;

  std::vector<QvAtomBase*> atomScratch;
  std::vector<QvBondBase*> bondScratch;
};

// The scan of mol made by the record writer around the caller, or null.
QvMolScan* QvFindMolScan(const QvMolBase& mol);

// Scans mol and makes the scan findable on this thread for the scope's lifetime; scopes nest
// (a molecule written inside another's record has its own).
class QvMolScanScope {
 public:
  explicit QvMolScanScope(const QvMolBase& mol);
  ~QvMolScanScope();
  QvMolScanScope(const QvMolScanScope&) = delete;
  QvMolScanScope& operator=(const QvMolScanScope&) = delete;

 private:
  QvMolScan* previous_;
};

}  // namespace QvChem

#endif
