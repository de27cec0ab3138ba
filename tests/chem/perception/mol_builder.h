// Molecule builder for the perception tests, independent of the SMILES parser: atoms by
// atomic number, bonds by index pairs and order, rings and chains in one call, implicit
// hydrogens filled up to the usual valence.

#ifndef QV_TESTS_CHEM_PERCEPTION_MOL_BUILDER_H
#define QV_TESTS_CHEM_PERCEPTION_MOL_BUILDER_H

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"

namespace QvTest {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;

class MolBuilder {
 public:
  MolBuilder() : mol_(std::make_unique<QvChem::QvGraphMolecule>()) {}

  // Index of the new atom.
  unsigned Atom(unsigned atomicNum, int charge = 0) {
    QvAtomBase* atom = mol_->NewAtom(atomicNum);
    atom->SetFormalCharge(charge);
    atoms_.push_back(atom);
    return static_cast<unsigned>(atoms_.size() - 1);
  }
  // Indices of count new atoms, in order.
  std::vector<unsigned> Atoms(unsigned atomicNum, unsigned count) {
    std::vector<unsigned> added;
    for (unsigned i = 0; i < count; ++i) added.push_back(Atom(atomicNum));
    return added;
  }
  QvBondBase* Bond(unsigned a, unsigned b, unsigned order = 1) {
    QvBondBase* bond = mol_->NewBond(atoms_[a], atoms_[b], order);
    bonds_.push_back(bond);
    return bond;
  }
  // Bonds ring[i]-ring[i+1] and last-first; orders[i] for the bond leaving ring[i]
  // (missing orders are 1).
  void Ring(const std::vector<unsigned>& ring, std::initializer_list<unsigned> orders = {}) {
    const std::vector<unsigned> order(orders);
    for (std::size_t i = 0; i < ring.size(); ++i)
      Bond(ring[i], ring[(i + 1) % ring.size()], i < order.size() ? order[i] : 1);
  }
  void Chain(const std::vector<unsigned>& chain) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) Bond(chain[i], chain[i + 1]);
  }
  // A ring of count new atoms of one element with alternating double and single bonds,
  // the first bond double.
  std::vector<unsigned> Annulene(unsigned count, unsigned atomicNum = 6) {
    const std::vector<unsigned> ring = Atoms(atomicNum, count);
    for (unsigned i = 0; i < count; ++i) Bond(ring[i], ring[(i + 1) % count], i % 2 ? 1 : 2);
    return ring;
  }
  // Implicit hydrogens up to the usual valence of each atom that has none yet.
  MolBuilder& FillHydrogens() {
    for (QvAtomBase* atom : atoms_) {
      if (atom->GetImplicitHCount() != 0) continue;
      const int target = UsualValence(atom->GetAtomicNum(), atom->GetFormalCharge());
      const int missing = target - static_cast<int>(atom->GetExplicitValence());
      if (missing > 0) atom->SetImplicitHCount(static_cast<unsigned>(missing));
    }
    return *this;
  }
  MolBuilder& H(unsigned atom, unsigned count) {
    atoms_[atom]->SetImplicitHCount(count);
    return *this;
  }

  QvChem::QvGraphMolecule& Mol() { return *mol_; }
  QvAtomBase* At(unsigned i) const { return atoms_[i]; }
  QvBondBase* BondAt(unsigned i) const { return bonds_[i]; }
  QvBondBase* BondOf(unsigned a, unsigned b) const { return mol_->GetBond(atoms_[a], atoms_[b]); }
  const std::vector<QvAtomBase*>& AtomList() const { return atoms_; }
  const std::vector<QvBondBase*>& BondList() const { return bonds_; }

 private:
  static int UsualValence(unsigned atomicNum, int charge) {
    int valence = 0;
    switch (atomicNum) {
      case 5: valence = 3; break;
      case 6: case 14: valence = 4; break;
      case 7: case 15: case 33: valence = 3; break;
      case 8: case 16: case 34: case 52: valence = 2; break;
      case 9: case 17: case 35: case 53: valence = 1; break;
      default: return 0;
    }
    if (atomicNum == 6) return charge == 0 ? 4 : 3;
    return std::max(0, valence + (atomicNum == 5 ? -charge : charge));
  }

  std::unique_ptr<QvChem::QvGraphMolecule> mol_;
  std::vector<QvAtomBase*> atoms_;
  std::vector<QvBondBase*> bonds_;
};

}  // namespace QvTest

#endif
