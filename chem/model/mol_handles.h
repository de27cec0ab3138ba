// Handles that own one molecule made by the factories: QvGraphMol holds a single-conformer
// molecule, QvMol a multi-conformer one. Copying a handle copies its molecule.

#ifndef QV_CHEM_MODEL_MOL_HANDLES_H
#define QV_CHEM_MODEL_MOL_HANDLES_H

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

class QvGraphMol {
 public:
  // A new molecule of the factory kind (1 graph, 3 mini).
  explicit QvGraphMol(unsigned kind = 1);
  // A copy of mol in its own class; conformers, multi-conformer and query molecules are
  // copied as graph molecules.
  explicit QvGraphMol(const QvMolBase& mol);
  QvGraphMol(const QvGraphMol& other);
  QvGraphMol& operator=(const QvGraphMol& other);
  ~QvGraphMol();

  QvMolBase& Get() { return *mol_; }
  const QvMolBase& Get() const { return *mol_; }
  operator QvMolBase&() { return *mol_; }
  operator const QvMolBase&() const { return *mol_; }
  QvMolBase* operator->() { return mol_; }
  const QvMolBase* operator->() const { return mol_; }

 private:
  QvMolBase* mol_;  // never null
};

class QvMol {
 public:
  // A new multi-conformer molecule of the factory kind (1 float ... 4 half float).
  explicit QvMol(unsigned kind = 1);
  // The graph and data of mol with its coordinates as the first conformer.
  explicit QvMol(const QvMolBase& mol, unsigned kind = 1);
  QvMol(const QvMol& other);
  QvMol& operator=(const QvMol& other);
  ~QvMol();

  QvMCMolBase& Get() { return *mol_; }
  const QvMCMolBase& Get() const { return *mol_; }
  operator QvMCMolBase&() { return *mol_; }
  operator const QvMCMolBase&() const { return *mol_; }
  QvMCMolBase* operator->() { return mol_; }
  const QvMCMolBase* operator->() const { return mol_; }

 private:
  QvMCMolBase* mol_;  // never null
};

}  // namespace QvChem

// Handles are held as generic data (molecules inside other objects' data).
QV_CLASS_TYPE_NAME(QvChem::QvGraphMol)
QV_CLASS_TYPE_NAME(QvChem::QvMol)

#endif
