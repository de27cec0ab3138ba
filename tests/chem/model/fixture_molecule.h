// The smallest molecule, atom and bond that implement the interfaces, so tests can exercise
// the interface defaults: a graph of atoms and bonds and nothing else. Every operation the
// defaults do not use answers a neutral value.

#ifndef QV_TESTS_CHEM_MODEL_FIXTURE_MOLECULE_H
#define QV_TESTS_CHEM_MODEL_FIXTURE_MOLECULE_H

#include <memory>
#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "foundation/half_float.h"

namespace QvFixture {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvMolBase;
using QvSystem::QvIterBase;
using QvSystem::QvTypeId;
using QvSystem::QvUnaryPredicate;

// Walks its own copy of a list of pointers.
template <class T>
class ListIter : public QvIterBase<T> {
 public:
  // The pointers are copied, not the items, and the iterator deletes none of them, so it must not
  // outlive the items. Walking a copy means that atoms or bonds added to the molecule afterwards
  // do not show up in a running iteration.
  explicit ListIter(std::vector<T*> items) : items_(std::move(items)) {}
  QvIterBase<T>* CreateCopy() const override { return new ListIter(*this); }
  // The comma expression steps first and then yields the iterator itself, so calls can be chained.
  // There is no bounds check: stepping past the last item is allowed and simply makes IsValid()
  // false.
  QvIterBase<T>& Next() override { return ++position_, *this; }
  // The position is unsigned, so stepping back from 0 wraps to the largest size_t. That is not
  // below the list size, so one comparison in IsValid() covers running off either end, and a
  // following Next() wraps back to 0.
  QvIterBase<T>& Prev() override { return --position_, *this; }
  QvIterBase<T>& ToFirst() override { return position_ = 0, *this; }
  // On an empty list size() - 1 wraps to the largest size_t, which IsValid() rejects just like any
  // position past the end.
  QvIterBase<T>& ToLast() override { return position_ = items_.size() - 1, *this; }
  T* operator->() const override { return Target(); }
  // The index is unchecked, so a caller must see IsValid() return true before using Target() or
  // the arrow operator.
  T* Target() const override { return items_[position_]; }
  bool IsValid() const override { return position_ < items_.size(); }

 private:
  std::vector<T*> items_;
  size_t position_ = 0;
};

// Filters a list into a new one, keeping the order of the items. The predicate gets a reference,
// so the list must hold no null pointers; if nothing passes, the result is empty.
template <class T>
std::vector<T*> Select(const std::vector<T*>& items, const QvUnaryPredicate<T>& pred) {
  std::vector<T*> kept;
  for (T* item : items)
    if (pred(*item)) kept.push_back(item);
  return kept;
}

// Declared ahead because atoms and bonds store a pointer to their molecule, while the molecule
// needs both classes complete in order to create them.
class Mol;

// An atom that keeps its number, index, implicit hydrogen count, aromatic flag and the list of its
// bonds. Setters for these store the value and answer true; setters for properties it does not
// keep answer false and change nothing. It owns neither its molecule nor its bonds.
class Atom : public QvAtomBase {
 public:
  Atom(Mol* parent, unsigned atomicNum, unsigned idx)
      : parent_(parent), atomicNum_(atomicNum), idx_(idx) {}

  void Clear() override {}
  QvTypeId GetTypeId() const override { return 1001; }
  // A shallow copy: it points to the same parent and the same bonds, but those bonds still have
  // the original atom as their end and the molecule does not list the copy.
  Atom* CreateCopy() const override { return new Atom(*this); }
  bool Assign(const QvAtomBase&) override { return false; }
  bool Sweep() override { return true; }
  // Records the bond on this atom only. The bond's ends are not touched, and the same bond passed
  // twice is listed twice, so Mol::NewBond() makes exactly one call for each end.
  bool AddBond(QvBondBase* bond) override { return bonds_.push_back(bond), true; }
  bool RemoveBond(QvBondBase*) override { return false; }
  bool IsDeleted() const override { return false; }
  bool SetHyb(unsigned) override { return false; }
  bool SetAtomicNum(unsigned n) override { return atomicNum_ = n, true; }
  bool SetIsotope(unsigned) override { return false; }
  bool SetFormalCharge(int) override { return false; }
  bool SetPartialCharge(double) override { return false; }
  bool SetPartialCharge(float) override { return false; }
  bool SetIntType(int) override { return false; }
  bool SetType(const char*) override { return false; }
  bool SetType(const std::string&) override { return false; }
  bool SetName(const char*) override { return false; }
  bool SetName(const std::string&) override { return false; }
  bool SetImplicitHCount(unsigned n) override { return implicitH_ = n, true; }
  // Changes only the stored number. The atom keeps its place in the molecule's list, so
  // Mol::AtomAt(), which goes by place, finds it under the old position.
  bool SetIdx(unsigned idx) override { return idx_ = idx, true; }
  bool SetMapIdx(unsigned) override { return false; }
  bool SetSymmetryClass(unsigned) override { return false; }
  bool SetAromatic(bool aromatic) override { return aromatic_ = aromatic, true; }
  int GetFormalCharge() const override { return 0; }
  double GetPartialCharge() const override { return 0.0; }
  unsigned GetIdx() const override { return idx_; }
  unsigned GetMapIdx() const override { return 0; }
  unsigned GetAtomicNum() const override { return atomicNum_; }
  unsigned GetIsotope() const override { return 0; }
  unsigned GetHyb() const override { return 0; }
  unsigned GetImplicitHCount() const override { return implicitH_; }
  unsigned GetSymmetryClass() const override { return 0; }
  int GetIntType() const override { return 0; }
  const char* GetType() const override { return ""; }
  QvMolBase* GetParent() const override;
  const char* GetName() const override { return ""; }
  // Counts bond entries and not distinct neighbours, so two bonds to the same atom count as 2.
  // Implicit hydrogens are left out.
  unsigned GetExplicitDegree() const override { return static_cast<unsigned>(bonds_.size()); }
  bool IsAromatic() const override { return aromatic_; }
  bool IsInRing() const override { return false; }
  // Takes the given list as it is, without comparing it to the old one. The caller has to pass the
  // same bonds in a new order, or the degree and the neighbours change with it.
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override {
    return bonds_ = bonds, true;
  }
  // The caller owns the returned iterator, here and in the other GetAtoms() and GetBonds()
  // methods, since each call allocates a new one.
  QvIterBase<QvAtomBase>* GetAtoms(const QvUnaryPredicate<QvAtomBase>& pred) const override {
    return new ListIter<QvAtomBase>(Select(Nbrs(), pred));
  }
  QvIterBase<QvAtomBase>* GetAtoms() const override { return new ListIter<QvAtomBase>(Nbrs()); }
  QvIterBase<QvBondBase>* GetBonds(const QvUnaryPredicate<QvBondBase>& pred) const override {
    return new ListIter<QvBondBase>(Select(bonds_, pred));
  }
  QvIterBase<QvBondBase>* GetBonds() const override { return new ListIter<QvBondBase>(bonds_); }

 private:
  std::vector<QvAtomBase*> Nbrs() const;

  Mol* parent_;
  unsigned atomicNum_;
  unsigned idx_;
  unsigned implicitH_ = 0;
  bool aromatic_ = false;
  std::vector<QvBondBase*> bonds_;
};

// A bond that refers to its two end atoms without owning them. Changing an end here does not
// update the bond lists of the atoms concerned; only Mol::NewBond() sets up both sides together.
class Bond : public QvBondBase {
 public:
  Bond(Mol* parent, QvAtomBase* bgn, QvAtomBase* end, unsigned order, unsigned idx)
      : parent_(parent), bgn_(bgn), end_(end), order_(order), idx_(idx) {}

  void Clear() override {}
  QvTypeId GetTypeId() const override { return 1002; }
  Bond* CreateCopy() const override { return new Bond(*this); }
  bool Assign(const QvBondBase&) override { return false; }
  bool Sweep() override { return true; }
  bool SetAromatic(bool aromatic) override { return aromatic_ = aromatic, true; }
  bool SetBgn(QvAtomBase* atom) override { return bgn_ = atom, true; }
  bool SetEnd(QvAtomBase* atom) override { return end_ = atom, true; }
  bool SetOrder(unsigned order) override { return order_ = order, true; }
  bool SetIntType(int) override { return false; }
  bool SetType(const std::string&) override { return false; }
  bool SetType(const char*) override { return false; }
  bool SetIdx(unsigned idx) override { return idx_ = idx, true; }
  unsigned GetIdx() const override { return idx_; }
  QvAtomBase* GetBgn() const override { return bgn_; }
  QvAtomBase* GetEnd() const override { return end_; }
  unsigned GetOrder() const override { return order_; }
  int GetIntType() const override { return 0; }
  const char* GetType() const override { return ""; }
  QvMolBase* GetParent() const override;
  // Compares addresses, not indices. An atom that is at neither end gives null, which callers have
  // to expect when they pass an atom from elsewhere.
  QvAtomBase* GetNbr(const QvAtomBase* atom) const override {
    return atom == bgn_ ? end_ : atom == end_ ? bgn_ : nullptr;
  }
  bool IsDeleted() const override { return false; }
  bool IsInRing() const override { return inRing_; }
  bool IsAromatic() const override { return aromatic_; }
  // The atoms' bond lists stay valid after a swap, because GetNbr() works from either end.
  bool SwapEnds() override { return std::swap(bgn_, end_), true; }

  // Not part of the interface: it lets a test declare a bond to be in a ring without building one.
  // Nothing here works out rings, so the flag is false until it is set.
  void SetRing(bool inRing) { inRing_ = inRing; }

 private:
  Mol* parent_;
  QvAtomBase* bgn_;
  QvAtomBase* end_;
  unsigned order_;
  unsigned idx_;
  bool aromatic_ = false;
  bool inRing_ = false;
};

// Owns its atoms and bonds and hands out plain pointers to them. As single atoms and bonds cannot
// be deleted, those pointers stay good for as long as the molecule lives. Coordinates, energy and
// title are refused, and the matching getters report false or zero.
class Mol : public QvMolBase {
 public:
  Mol() = default;
  // Copying is ruled out because the atoms and bonds point back to the molecule that made them;
  // CreateCopy() answers null for that reason too.
  Mol(const Mol&) = delete;
  Mol& operator=(const Mol&) = delete;

  // Builds the atoms from a list of atomic numbers.
  explicit Mol(const std::vector<unsigned>& atomicNums) {
    for (unsigned n : atomicNums) NewAtom(n);
  }
  // The index is a position in creation order and is not checked against the number of atoms.
  Atom* AtomAt(unsigned idx) const { return atoms_[idx].get(); }
  // Joins two existing atoms given by position, with a single bond by default. The downcast holds
  // because NewBond() creates nothing but Bond objects. For example, Mol({6, 8}) followed by
  // Connect(0, 1, 2) gives a double bond between the two atoms.
  Bond* Connect(unsigned a, unsigned b, unsigned order = 1) {
    return static_cast<Bond*>(NewBond(AtomAt(a), AtomAt(b), order));
  }

  void Clear() override {}
  QvTypeId GetTypeId() const override { return 1003; }
  Mol* CreateCopy() const override { return nullptr; }
  bool Assign(const QvMolBase&) override { return false; }
  unsigned NumAtoms() const override { return static_cast<unsigned>(atoms_.size()); }
  unsigned NumBonds() const override { return static_cast<unsigned>(bonds_.size()); }
  unsigned Count(unsigned) const override { return 0; }
  bool SetEnergy(double) override { return false; }
  bool SetEnergy(float) override { return false; }
  bool SetTitle(const std::string&) override { return false; }
  bool SetTitle(const char*) override { return false; }
  bool SetCoords(const long double*) override { return false; }
  bool SetCoords(const double*) override { return false; }
  bool SetCoords(const float*) override { return false; }
  bool SetCoords(const QvPlatform::QvHalfFloat*) override { return false; }
  bool SetCoords(const QvAtomBase*, long double, long double, long double) override {
    return false;
  }
  bool SetCoords(const QvAtomBase*, double, double, double) override { return false; }
  bool SetCoords(const QvAtomBase*, float, float, float) override { return false; }
  bool SetCoords(const QvAtomBase*, QvPlatform::QvHalfFloat, QvPlatform::QvHalfFloat,
                 QvPlatform::QvHalfFloat) override {
    return false;
  }
  void ClearCoords() override {}
  double GetEnergy() const override { return 0.0; }
  // Indices are handed out from 0 without gaps, so the count is one past the highest index, as
  // long as no test changes an index with SetIdx().
  unsigned GetMaxAtomIdx() const override { return NumAtoms(); }
  unsigned GetMaxBondIdx() const override { return NumBonds(); }
  QvAtomBase* GetAtom(const QvUnaryPredicate<QvAtomBase>& pred) const override {
    // The predicate runs on all atoms, even after the first match, so one that counts its calls
    // sees the whole list.
    const std::vector<QvAtomBase*> accepted = Select(AtomList(), pred);
    return accepted.empty() ? nullptr : accepted.front();
  }
  using QvMolBase::GetBond;
  // Returns the first match in creation order, or null. The using-declaration above is needed
  // because this override would otherwise hide the base's other GetBond() overloads.
  QvBondBase* GetBond(const QvUnaryPredicate<QvBondBase>& pred) const override {
    const std::vector<QvBondBase*> accepted = Select(BondList(), pred);
    return accepted.empty() ? nullptr : accepted.front();
  }
  bool GetCoords(long double*) const override { return false; }
  bool GetCoords(double*) const override { return false; }
  bool GetCoords(float*) const override { return false; }
  bool GetCoords(QvPlatform::QvHalfFloat*) const override { return false; }
  bool GetCoords(const QvAtomBase*, long double&, long double&, long double&) const override {
    return false;
  }
  bool GetCoords(const QvAtomBase*, double&, double&, double&) const override { return false; }
  bool GetCoords(const QvAtomBase*, float&, float&, float&) const override { return false; }
  bool GetCoords(const QvAtomBase*, QvPlatform::QvHalfFloat&, QvPlatform::QvHalfFloat&,
                 QvPlatform::QvHalfFloat&) const override {
    return false;
  }
  // Carries over the atomic number only; hydrogen count, aromatic flag, bonds and index of the
  // source atom are not copied.
  QvAtomBase* NewAtom(const QvAtomBase& atom) override { return NewAtom(atom.GetAtomicNum()); }
  QvAtomBase* NewAtom(unsigned atomicNum) override {
    // NumAtoms() is evaluated before the list grows, so the new atom's index equals its position:
    // the third atom gets index 2. Holding atoms by unique_ptr keeps their addresses fixed when
    // the vector reallocates, which bonds and callers rely on.
    atoms_.push_back(std::make_unique<Atom>(this, atomicNum, NumAtoms()));
    return atoms_.back().get();
  }
  // Both ends must be non-null, as they are dereferenced to register the bond. Nothing checks for
  // an existing bond between the same atoms, so a repeated call makes a second, parallel bond.
  QvBondBase* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) override {
    bonds_.push_back(std::make_unique<Bond>(this, bgn, end, order, NumBonds()));
    bgn->AddBond(bonds_.back().get());
    end->AddBond(bonds_.back().get());
    return bonds_.back().get();
  }
  bool DeleteAtom(QvAtomBase*) override { return false; }
  bool DeleteBond(QvBondBase*) override { return false; }
  bool IsDeleted(const QvBondBase*) const override { return false; }
  bool IsDeleted(const QvAtomBase*) const override { return false; }
  bool Sweep() override { return true; }
  bool OrderAtoms(const std::vector<QvAtomBase*>&) override { return false; }
  bool OrderBonds(const std::vector<QvBondBase*>&) override { return false; }
  QvIterBase<QvAtomBase>* GetAtoms(const QvUnaryPredicate<QvAtomBase>& pred) const override {
    return new ListIter<QvAtomBase>(Select(AtomList(), pred));
  }
  QvIterBase<QvAtomBase>* GetAtoms() const override {
    return new ListIter<QvAtomBase>(AtomList());
  }
  QvIterBase<QvBondBase>* GetBonds(const QvUnaryPredicate<QvBondBase>& pred) const override {
    return new ListIter<QvBondBase>(Select(BondList(), pred));
  }
  QvIterBase<QvBondBase>* GetBonds() const override {
    return new ListIter<QvBondBase>(BondList());
  }
  bool SetDimension(unsigned) override { return false; }
  unsigned GetDimension() const override { return 0; }
  // True as soon as one of the asked bits is set, not only when all are: with 1 stored, asking for
  // 3 answers true.
  bool HasPerceived(unsigned bits) const override { return (perceived_ & bits) != 0; }
  bool SetPerceived(unsigned bits, bool flag) override {
    // The conditional picks the whole new value. With 5 stored, clearing 4 gives 5 & ~4 = 1, and
    // setting 2 gives 7; other bits are left alone.
    perceived_ = flag ? perceived_ | bits : perceived_ & ~bits;
    return true;
  }
  void ResetPerceived() override { perceived_ = 0; }

 private:
  // Builds a new list of base pointers on each call, because a vector of unique_ptr<Atom> cannot
  // be passed where the interface type is wanted.
  std::vector<QvAtomBase*> AtomList() const {
    std::vector<QvAtomBase*> list;
    for (const auto& atom : atoms_) list.push_back(atom.get());
    return list;
  }
  std::vector<QvBondBase*> BondList() const {
    std::vector<QvBondBase*> list;
    for (const auto& bond : bonds_) list.push_back(bond.get());
    return list;
  }

  std::vector<std::unique_ptr<Atom>> atoms_;
  std::vector<std::unique_ptr<Bond>> bonds_;
  unsigned perceived_ = 0;
};

// Defined down here because turning a Mol pointer into a QvMolBase pointer needs the complete
// class.
inline QvMolBase* Atom::GetParent() const { return parent_; }
inline QvMolBase* Bond::GetParent() const { return parent_; }

// The neighbours come in the order of the bond list, so OrderBonds() also reorders them.
inline std::vector<QvAtomBase*> Atom::Nbrs() const {
  std::vector<QvAtomBase*> nbrs;
  for (QvBondBase* bond : bonds_) nbrs.push_back(bond->GetNbr(this));
  return nbrs;
}

}  // namespace QvFixture

#endif
