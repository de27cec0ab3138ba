// One pass over a molecule's atoms and bonds, made when its graph record is written, that
// reads what the per-atom records need (the connection table's atom fields, names, types,
// charges, radii, residues, indices, whether generic data is held) into a compact array. The
// records after it write from the array instead of each walking the molecule again, which for a
// large molecule means missing the cache on every atom once per record.

#ifndef QV_CHEM_BINARY_MOL_SCAN_H
#define QV_CHEM_BINARY_MOL_SCAN_H

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/residue.h"
#include "records/generic_record_fxns.h"
#include "records/io_handler.h"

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
  std::vector<QvMolScanAtom> atoms;                 // in molecule order
  const std::vector<QvBondBase*>* bonds = nullptr;  // in molecule order
  std::vector<unsigned char> bondData;              // by bond position: any generic data
  bool anyName = false, anyType = false, anyCharge = false, anyRadius = false;
  bool anyResidue = false, anyAtomData = false, anyBondData = false;
  // The residue bodies of both versions, made while each residue was at hand; residuesMade is
  // false when they are not complete (the writers then walk the atoms themselves).
  std::unique_ptr<QvSystem::QvBBodyStream> residueV3, residueV2;
  bool residuesMade = false;
  bool residueCut = false, entityCut = false;
  // The atoms' generic data blocks, written while each atom was at hand: the bytes of every
  // atom whose block is not empty, one after another, and where each lies.
  struct Block {
    uint32_t position;
    uint64_t offset, size;
  };
  std::unique_ptr<QvSystem::QvBBodyStream> atomData;
  std::vector<Block> atomBlocks;
  bool atomDataOk = true;
  // About how many bytes the graph record's body takes (a little more for most molecules), so
  // that a large body is given its room once and framed where it is written.
  uint64_t bodyEstimate = 0;

  // What the generic-data writer makes of entries by tag and type: whether it may write
  // them (most atoms carry only entries of a kind or two).
  struct EntryKind {
    unsigned tag;
    const std::type_info* type;
    bool kept;
  };
  std::vector<EntryKind> entryKinds;

  std::vector<QvAtomBase*> atomScratch;
  std::vector<QvBondBase*> bondScratch;
};

// The scan of mol made by the record writer around the caller, or null.
QvMolScan* QvFindMolScan(const QvMolBase& mol);

// Scans mol and makes the scan findable on this thread for the scope's lifetime; scopes nest
// (a molecule written inside another's record, also from an atom's generic data, has its own).
// The handler writes the atoms' generic data.
class QvMolScanScope {
 public:
  QvMolScanScope(const QvMolBase& mol, QvSystem::QvBinaryIOHandlerBase& handler);
  ~QvMolScanScope();
  QvMolScanScope(const QvMolScanScope&) = delete;
  QvMolScanScope& operator=(const QvMolScanScope&) = delete;

 private:
  QvMolScan* previous_;
};

}  // namespace QvChem

#endif
