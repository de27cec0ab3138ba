// Conformer tests: whether consecutive records of a file are conformers of one molecule, and
// how a record joins the multi-conformer molecule being built. The default test keeps every
// record a molecule of its own.

#ifndef QV_CHEM_FORMATS_CONFORMER_GATHERING_H
#define QV_CHEM_FORMATS_CONFORMER_GATHERING_H

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

class QvConfTestBase {
 public:
  virtual ~QvConfTestBase() = default;
  // True when candidate is another conformer of the molecule being built (or of reference).
  virtual bool CompareMols(const QvMolBase& reference, const QvMolBase& candidate) const = 0;
  // False for tests that never combine records.
  virtual bool IsMultiConfTest() const { return true; }
  virtual bool CombineMols(QvMCMolBase& mcmol, const QvMolBase& mol) const = 0;
  virtual QvConfTestBase* CreateCopy() const = 0;
};

class QvDefaultConfTest : public QvConfTestBase {
 public:
  bool CompareMols(const QvMolBase&, const QvMolBase&) const override { return false; }
  bool IsMultiConfTest() const override { return false; }
  bool CombineMols(QvMCMolBase& mcmol, const QvMolBase& mol) const override;
  QvDefaultConfTest* CreateCopy() const override { return new QvDefaultConfTest; }
};

// Adds mol as a new conformer; into an empty mcmol it is assigned, untitled, keeping of
// the molecule's own data only its chiral flag and its groups. False for an invalid mol.
bool QvCombineConformer(QvMCMolBase& mcmol, const QvMolBase& mol);

// Tag ids of the MDL chiral flag ("MDLParity") and atom parities ("MDLAtomParity").
unsigned QvMDLParityTag();
unsigned QvMDLAtomParityTag();

}  // namespace QvChem

#endif
