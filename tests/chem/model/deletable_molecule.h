// A test molecule whose atoms and bonds can be deleted and swept, and whose group slots
// run the group-list operations, so sets and groups can be tested without the graph
// molecule. Builds on the interface fixture for everything else.

#ifndef QV_TESTS_CHEM_MODEL_DELETABLE_MOLECULE_H
#define QV_TESTS_CHEM_MODEL_DELETABLE_MOLECULE_H

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/model/group.h"
#include "fixture_molecule.h"

namespace QvFixture {

// Atom with a deleted flag that can be set but not cleared; the object itself lives on until
// DelMol::Sweep erases it.
class DelAtom : public Atom {
 public:
  using Atom::Atom;
  bool IsDeleted() const override { return deleted_; }
  void MarkDeleted() { deleted_ = true; }

 private:
  bool deleted_ = false;
};

// Bonds use the same marking scheme: DeleteBond marks one directly, and DeleteAtom marks those
// that end at the atom.
class DelBond : public Bond {
 public:
  using Bond::Bond;
  bool IsDeleted() const override { return deleted_; }
  void MarkDeleted() { deleted_ = true; }

 private:
  bool deleted_ = false;
};

// Deletes in two steps: deleting marks an atom or bond and hides it from counts and iterators, and
// Sweep later frees it and renumbers the rest. Between the two steps slots and indices stay in
// place. In a chain 0-1-2, deleting atom 1 marks both bonds: NumAtoms is 2 and NumBonds 0, while
// GetMaxAtomIdx is still 3.
class DelMol : public Mol {
 public:
  DelMol() = default;
  explicit DelMol(unsigned atomCount) {
    // Inside a constructor the virtual call reaches DelMol's own NewAtom. The atoms get indices 0
    // to atomCount - 1 and no bonds.
    for (unsigned i = 0; i < atomCount; ++i) NewAtom(6u);
  }

  // The index is a slot number, not a position among live atoms: it may return a deleted atom and
  // must be below GetMaxAtomIdx().
  DelAtom* AtomAt(unsigned idx) const { return atoms_[idx].get(); }
  DelBond* BondAt(unsigned idx) const { return bonds_[idx].get(); }
  DelBond* Connect(unsigned a, unsigned b) {
    // The cast holds because NewBond below creates DelBond objects.
    return static_cast<DelBond*>(NewBond(AtomAt(a), AtomAt(b), 1));
  }
  std::vector<QvAtomBase*> Atoms(std::initializer_list<unsigned> indices) const {
    std::vector<QvAtomBase*> atoms;
    for (unsigned idx : indices) atoms.push_back(AtomAt(idx));
    return atoms;
  }

  using Mol::NewAtom;
  QvAtomBase* NewAtom(unsigned atomicNum) override {
    // GetMaxAtomIdx() is evaluated before the push, so the new index equals the slot. The
    // unique_ptr keeps the atom's address stable when the vector grows.
    atoms_.push_back(std::make_unique<DelAtom>(this, atomicNum, GetMaxAtomIdx()));
    return atoms_.back().get();
  }
  QvBondBase* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) override {
    bonds_.push_back(std::make_unique<DelBond>(this, bgn, end, order, GetMaxBondIdx()));
    bgn->AddBond(bonds_.back().get());
    end->AddBond(bonds_.back().get());
    return bonds_.back().get();
  }
  bool DeleteAtom(QvAtomBase* atom) override {
    // The cast is unchecked, so the argument must be a DelAtom.
    static_cast<DelAtom*>(atom)->MarkDeleted();
    // Bonds go with their atom; otherwise GetBonds would still list a bond to a deleted end.
    for (const auto& bond : bonds_)
      if (bond->GetBgn() == atom || bond->GetEnd() == atom) bond->MarkDeleted();
    return true;
  }
  bool DeleteBond(QvBondBase* bond) override {
    static_cast<DelBond*>(bond)->MarkDeleted();
    return true;
  }
  // Groups first, while the deleted members still exist, then the members themselves.
  bool Sweep() override {
    QvChem::QvSweepGroups(*this);
    std::erase_if(bonds_, [](const auto& bond) { return bond->IsDeleted(); });
    std::erase_if(atoms_, [](const auto& atom) { return atom->IsDeleted(); });
    // Closes the gaps: after slot 1 of three is erased, the old atom 2 becomes atom 1, and
    // AtomAt(1) finds it.
    for (unsigned i = 0; i < atoms_.size(); ++i) atoms_[i]->SetIdx(i);
    for (unsigned i = 0; i < bonds_.size(); ++i) bonds_[i]->SetIdx(i);
    return true;
  }

  unsigned NumAtoms() const override { return static_cast<unsigned>(LiveAtoms().size()); }
  unsigned NumBonds() const override { return static_cast<unsigned>(LiveBonds().size()); }
  unsigned GetMaxAtomIdx() const override { return static_cast<unsigned>(atoms_.size()); }
  unsigned GetMaxBondIdx() const override { return static_cast<unsigned>(bonds_.size()); }
  QvAtomBase* GetAtom(const QvUnaryPredicate<QvAtomBase>& pred) const override {
    for (QvAtomBase* atom : LiveAtoms())
      if (pred(*atom)) return atom;
    return nullptr;
  }
  QvIterBase<QvAtomBase>* GetAtoms() const override {
    // The live atoms are gathered at the call, and the new iterator belongs to the caller.
    return new ListIter<QvAtomBase>(LiveAtoms());
  }
  QvIterBase<QvBondBase>* GetBonds() const override {
    return new ListIter<QvBondBase>(LiveBonds());
  }

  // The group calls pass *this to the shared group-list functions, so tests on this class run that
  // code and not a second version of it.
  unsigned NumGroups() const override { return QvChem::QvMolNumGroups(*this); }
  QvChem::QvGroupBase* NewGroup(unsigned type, const QvChem::QvAtomBondSet& members) override {
    return QvChem::QvMolNewGroup(*this, type, members);
  }
  QvChem::QvGroupBase* NewGroup(unsigned type, const std::vector<QvAtomBase*>& atoms,
                                const std::vector<QvBondBase*>& bonds) override {
    return QvChem::QvMolNewGroup(*this, type, atoms, bonds);
  }
  QvChem::QvGroupBase* NewGroup(unsigned type, const std::vector<QvBondBase*>& bonds) override {
    return QvChem::QvMolNewGroup(*this, type, bonds);
  }
  QvChem::QvGroupBase* NewGroup(unsigned type, const std::vector<QvAtomBase*>& atoms) override {
    return QvChem::QvMolNewGroup(*this, type, atoms);
  }
  bool DeleteGroup(QvChem::QvGroupBase* group) override {
    return QvChem::QvMolDeleteGroup(*this, group);
  }
  QvChem::QvGroupBase* GetGroup(
      const QvUnaryPredicate<QvChem::QvGroupBase>& pred) const override {
    return QvChem::QvMolGetGroup(*this, pred);
  }
  QvIterBase<QvChem::QvGroupBase>* GetGroups(
      const QvUnaryPredicate<QvChem::QvGroupBase>& pred) const override {
    return QvChem::QvMolGetGroups(*this, pred);
  }
  QvIterBase<QvChem::QvGroupBase>* GetGroups() const override {
    return QvChem::QvMolGetGroups(*this);
  }

 private:
  std::vector<QvAtomBase*> LiveAtoms() const {
    std::vector<QvAtomBase*> live;
    for (const auto& atom : atoms_)
      if (!atom->IsDeleted()) live.push_back(atom.get());
    return live;
  }
  std::vector<QvBondBase*> LiveBonds() const {
    std::vector<QvBondBase*> live;
    for (const auto& bond : bonds_)
      if (!bond->IsDeleted()) live.push_back(bond.get());
    return live;
  }

  std::vector<std::unique_ptr<DelAtom>> atoms_;
  std::vector<std::unique_ptr<DelBond>> bonds_;
};

}  // namespace QvFixture

#endif
