/*
 * Makes the two handles behave like values over heap molecules. A constructor takes a new molecule
 * from a factory or a copy, the destructor deletes it, and assignment puts a copy of the other
 * handle's molecule in place of the old one. The pointer stays non-null throughout, so the methods
 * use it untested.
 */
#include "chem/model/mol_handles.h"

#include "chem/model/conformer.h"
#include "chem/model/mol_factory.h"

namespace QvChem {

namespace {

// Multi-conformer molecules and conformers copy themselves into their own classes; a
// single-conformer handle wants their graph-molecule form.
QvMolBase* SingleConformerCopy(const QvMolBase& mol) {
  if (const auto* multi = dynamic_cast<const QvMCMolBase*>(&mol)) return multi->CreateMolCopy();
  if (const auto* conf = dynamic_cast<const QvConfBase*>(&mol)) return conf->CreateMolCopy();
  // Query molecules need no test of their own: their CreateCopy already returns a graph molecule.
  return mol.CreateCopy();
}

}  // namespace

QvGraphMol::QvGraphMol(unsigned kind) : mol_(QvNewMolBase(kind)) {}

QvGraphMol::QvGraphMol(const QvMolBase& mol) : mol_(SingleConformerCopy(mol)) {}

QvGraphMol::QvGraphMol(const QvGraphMol& other) : mol_(other.mol_->CreateCopy()) {}

QvGraphMol& QvGraphMol::operator=(const QvGraphMol& other) {
  if (this == &other) return *this;
  // Copying comes before deleting, so a CreateCopy that throws leaves the handle with its old
  // molecule.
  QvMolBase* copy = other.mol_->CreateCopy();
  delete mol_;
  mol_ = copy;
  return *this;
}

QvGraphMol::~QvGraphMol() { delete mol_; }

QvMol::QvMol(unsigned kind) : mol_(QvNewMCMolBase(kind)) {}

QvMol::QvMol(const QvMolBase& mol, unsigned kind) : mol_(QvNewMCMolBase(mol, kind)) {}

QvMol::QvMol(const QvMol& other) : mol_(other.mol_->CreateCopy()) {}

QvMol& QvMol::operator=(const QvMol& other) {
  if (this == &other) return *this;
  QvMCMolBase* copy = other.mol_->CreateCopy();
  delete mol_;
  mol_ = copy;
  return *this;
}

QvMol::~QvMol() { delete mol_; }

}  // namespace QvChem
