// The molecule state shared by the graph, multi-conformer, database-backed and query
// molecules: atoms and bonds in the molecule's own cell blocks, index counters, one
// coordinate set, title, energy and perception flags, with the edit, sweep and copy rules.

#ifndef QV_CHEM_MODEL_MOL_BASE_IMPL_H
#define QV_CHEM_MODEL_MOL_BASE_IMPL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>  // std::less orders pointers into unrelated blocks
#include <memory>
#include <new>         // atoms and bonds are built in place in their cells
#include <string>
#include <string_view>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/atom_data_cells.h"  // fixed-size entries of the atoms' generic data
#include "chem/model/atom_name_data.h"   // a reader's atom is named as it is made
#include "chem/model/bond_base.h"
#include "chem/model/group.h"
#include "chem/model/mol_base.h"
#include "foundation/composite_iterators.h"
#include "foundation/container_iterators.h"
#include "chem/model/object_predicates.h"  // NotDeleted
#include "chem/model/residue.h"            // and given its residue record
#include "foundation/scratch_array.h"
#include "foundation/tag_registry.h"
#include "foundation/type_id.h"

namespace QvChem {

// Set by SetEnergy in the same word as the perception bits.
constexpr unsigned kQvEnergySetFlag = 256;
// Longest title SetTitle keeps.
constexpr std::size_t kQvMaxTitleLength = 4091;

// The coordinate capacity, in atoms, for a molecule whose next atom index is n: steps of 32
// up to 160 atoms (a multiple of 32 takes two steps), doubling beyond.
unsigned QvCoordCapacityFor(unsigned nextAtomIdx);

// Cells for objects of class T: a first block of 32 inside this object, further blocks of
// 8 KiB from the heap. A free cell's first word links to the next free cell; the most recently
// freed cell is handed out first.
template <class T>
class QvCellBlocks {
 public:
  static constexpr unsigned kCellsPerBlock = 32;

  QvCellBlocks() { Link(first_.cells, kCellsPerBlock); }
  QvCellBlocks(const QvCellBlocks&) = delete;
  QvCellBlocks& operator=(const QvCellBlocks&) = delete;

  // Room for one T, not constructed. Inline but for the block added once per block's cells.
  void* Take() {
    if (!freeHead_) [[unlikely]]
      AddBlock();
    Cell* cell = freeHead_;
    freeHead_ = cell->next;
    return cell;
  }
  // Takes back a cell whose object has been destroyed.
  void Give(void* cell) {
    Cell* freed = static_cast<Cell*>(cell);
    freed->next = freeHead_;
    freeHead_ = freed;
  }
  // Frees the further blocks and relinks the first, so cells start again from its cell 0.
  // Every object in the cells must have been destroyed.
  void ReleaseStorageChunks() {
    further_.clear();
    byAddress_.clear();
    freeHead_ = nullptr;
    Link(first_.cells, kCellsPerBlock);
  }
  // Keeps every block and relinks them all, so cells start again from cell 0 of the first
  // block and then follow the further blocks in the order they were made. Every object in
  // the cells must have been destroyed.
  void RelinkAll() {
    freeHead_ = nullptr;
    for (auto block = further_.rbegin(); block != further_.rend(); ++block)
      Link(block->get(), kFurtherCells);
    Link(first_.cells, kCellsPerBlock);
  }
  // True when p points at a cell of one of the blocks.
  bool Holds(const void* p) const {
    if (InCells(first_.cells, kCellsPerBlock, p)) return true;
    // The block starting last at or before p is the only one that can hold it: one binary
    // search, so deleting every atom of a large molecule stays linear.
    const auto after = std::upper_bound(byAddress_.begin(), byAddress_.end(), p,
                                        [](const void* q, const Cell* block) {
                                          return std::less<const void*>()(q, block);
                                        });
    return after != byAddress_.begin() && InCells(*(after - 1), kFurtherCells, p);
  }
  std::size_t FurtherBlockCount() const { return further_.size(); }
  // Room in the block lists for blocks enough for count objects in all.
  void Reserve(std::size_t count) {
    const std::size_t blocks =
        count > kCellsPerBlock ? (count - kCellsPerBlock) / kFurtherCells + 1 : 0;
    further_.reserve(blocks);
    byAddress_.reserve(blocks);
  }

 private:
  union Cell {
    Cell* next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  struct Block {
    Cell cells[kCellsPerBlock];
  };
  static constexpr std::size_t kFurtherBytes = 8192;
  static_assert(kCellsPerBlock * sizeof(Cell) <= kFurtherBytes, "further blocks are larger");
  static_assert(alignof(Cell) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static constexpr unsigned kFurtherCells = unsigned(kFurtherBytes / sizeof(Cell));

  [[gnu::noinline]] void AddBlock() {
    // Cells need no initialisation: Link writes the free list.
    Cell* added = static_cast<Cell*>(::operator new(kFurtherBytes));
    further_.push_back(BlockPtr(added));
    Link(added, kFurtherCells);
    byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), added,
                                       std::less<const Cell*>()),
                      added);
  }
  void Link(Cell* cells, unsigned count) {
    for (unsigned k = 0; k + 1 < count; ++k) cells[k].next = &cells[k + 1];
    cells[count - 1].next = freeHead_;
    freeHead_ = &cells[0];
  }
  static bool InCells(const Cell* cells, unsigned count, const void* p) {
    const std::less<const void*> before;
    return !before(p, &cells[0]) && before(p, &cells[count]);
  }

  struct FreeBlock {
    void operator()(Cell* block) const { ::operator delete(block); }
  };
  using BlockPtr = std::unique_ptr<Cell, FreeBlock>;

  Block first_;
  Cell* freeHead_ = nullptr;
  std::vector<BlockPtr> further_;
  std::vector<const Cell*> byAddress_;  // the further blocks, by address
};

// The state over atom class A and bond class B. A needs the constructors (parent, index)
// and (parent, atom to copy); B needs (parent, begin, end, index, order).
template <class A, class B>
class QvMolBaseImpl {
 public:
  // owner is the molecule holding this state: the parent of every atom and bond, and the
  // molecule whose NewAtom and NewBond Assign calls.
  explicit QvMolBaseImpl(QvMolBase* owner) : owner_(owner) {}
  QvMolBaseImpl(const QvMolBaseImpl&) = delete;
  QvMolBaseImpl& operator=(const QvMolBaseImpl&) = delete;
  ~QvMolBaseImpl() {
    DestroyMembers();
    atomCells_.ReleaseStorageChunks();
    bondCells_.ReleaseStorageChunks();
    atomDataCells_.ReleaseBlocks();
    atomLineCells_.ReleaseBlocks();
  }

  // Back to the empty state; the owner's generic data is left to the owner.
  void Clear();
  // Makes this state (and the owner's generic data) a copy of src's live atoms and bonds.
  // The maps, when given, receive the new atom (bond) at each src atom (bond) index and
  // must hold src.GetMaxAtomIdx() (GetMaxBondIdx()) entries.
  bool Assign(const QvMolBase& src, bool copyCoords, bool copyGroups,
              QvAtomBase** atomMap = nullptr, QvBondBase** bondMap = nullptr);

  unsigned NumAtoms() const { return static_cast<unsigned>(atoms_.size()) - deletedAtomCount_; }
  unsigned NumBonds() const { return static_cast<unsigned>(bonds_.size()) - deletedBondCount_; }
  unsigned Count(unsigned kind) const;
  bool IsValid() const { return NumAtoms() != 0; }

  bool SetEnergy(float energy) {
    energy_ = energy;
    flags_ |= kQvEnergySetFlag;
    return true;
  }
  double GetEnergy() const { return energy_; }
  bool SetTitle(std::string_view title) {
    title_.assign(title.substr(0, kQvMaxTitleLength));
    return true;
  }
  bool SetTitle(const char* title) { return SetTitle(std::string_view(title ? title : "")); }
  const char* GetTitle() const { return title_.c_str(); }

  // Arrays of 3 x GetMaxAtomIdx values; T is long double, double, float or the half float.
  template <class T>
  bool SetCoords(const T* coords);
  template <class T>
  bool GetCoords(T* coords) const;
  // One atom of this molecule; any other atom is refused (false), reads giving zeros.
  template <class T>
  bool SetCoords(const QvAtomBase* atom, T x, T y, T z);
  template <class T>
  bool GetCoords(const QvAtomBase* atom, T& x, T& y, T& z) const;
  void ClearCoords();
  // The stored floats, 3 per atom index below both GetMaxAtomIdx() and GetCoordCapacity();
  // null when none.
  const float* GetCoordArray() const { return coords_.get(); }
  unsigned GetCoordCapacity() const { return capacity_; }

  unsigned GetMaxAtomIdx() const { return nextAtomIdx_; }
  unsigned GetMaxBondIdx() const { return nextBondIdx_; }
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const;
  QvBondBase* GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const;

  // Room for atoms up to count atoms in all, so that a reader that knows about how many it
  // will add does not regrow the atom list and the coordinates as it goes.
  void ReserveAtoms(unsigned count);
  A* NewAtom(unsigned atomicNum);
  // An atom as a structure reader makes each: element, isotope (0 for none), coordinates,
  // then its name and residue record as its two data entries. The same atom, fields, entries
  // and cells as NewAtom, SetAtomicNum, SetIsotope, SetCoords, SetName and QvAtomSetResidue
  // give in turn, without their look-ups: the atom is known to be new and this state's.
  A* NewResidueAtom(unsigned atomicNum, unsigned isotope, float x, float y, float z,
                    std::string_view name, const QvResidue& residue);
  // A cell of the atoms' blocks of that size for an atom in this state's cells, else null.
  void* TakeAtomDataCell(const QvAtomBase& atom, std::size_t bytes) {
    if (bytes > QvAtomLineCells::kCellBytes || !HoldsAtom(atom)) return nullptr;
    if (bytes <= QvAtomDataCells::kCellBytes) return atomDataCells_.Take();
    return atomLineCells_.Take();
  }
  // A copy of an atom of any molecule, with its coordinates, without bonds.
  A* NewAtom(const QvAtomBase& source);
  // Either atom may be null (the end is attached later); atoms of another molecule and
  // deleted atoms are refused with null, as the bond would outlive or dangle from them.
  B* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order);
  // Room for count more bonds in the bond list and cells, ahead of a run of NewOwnBond.
  void ReserveBonds(std::size_t count);
  // NewBond between two live atoms of this state, as a caller that took them from this
  // molecule's atom list knows them to be: none of NewBond's tests and no virtual call, for
  // the million bonds of a large structure. Same bond, index and list orders as NewBond.
  B* NewOwnBond(A* bgn, A* end, unsigned order);
  bool DeleteAtom(QvAtomBase* atom);
  bool DeleteBond(QvBondBase* bond);
  bool IsDeleted(const QvAtomBase* atom) const { return atom && atom->IsDeleted(); }
  bool IsDeleted(const QvBondBase* bond) const { return bond && bond->IsDeleted(); }
  bool Sweep();
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms);
  bool OrderBonds(const std::vector<QvBondBase*>& bonds);

  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const;

  bool SetDimension(unsigned dimension) { return dimension_ = dimension, true; }
  unsigned GetDimension() const { return dimension_; }
  bool HasPerceived(unsigned bits) const { return (flags_ & bits) != 0; }
  bool SetPerceived(unsigned bits, bool flag) {
    flags_ = flag ? (flags_ | bits) : (flags_ & ~bits);
    return true;
  }
  void ResetPerceived() { flags_ = 0; }

  QvMolBase* GetOwner() const { return owner_; }
  // Molecule order, deleted members included until Sweep.
  const std::vector<QvAtomBase*>& GetAtomVector() const { return atoms_; }
  const std::vector<QvBondBase*>& GetBondVector() const { return bonds_; }
  std::size_t FurtherAtomBlockCount() const { return atomCells_.FurtherBlockCount(); }
  std::size_t FurtherBondBlockCount() const { return bondCells_.FurtherBlockCount(); }
  std::size_t AtomDataBlockCount() const { return atomDataCells_.BlockCount(); }

 private:
  static constexpr unsigned kStereoBits = QvPerceived::AtomStereo | QvPerceived::BondStereo;
  static constexpr uint32_t kNoPosition = ~uint32_t{0};

  void DestroyMembers();
  // The atom lies in this state's cells: the one at its index while the list is in index
  // order (as while a molecule is built), else found by address.
  bool HoldsAtom(const QvAtomBase& atom) const {
    // The newest atom, which a reader gives its data, is told without asking its index.
    if (!atoms_.empty() && atoms_.back() == &atom) return true;
    const unsigned idx = atom.GetIdx();
    if (idx < atoms_.size() && atoms_[idx] == &atom) return true;
    return atom.GetParent() == owner_ && atomCells_.Holds(&atom);
  }
  bool IsOwnAtom(const QvAtomBase* atom) const {
    return atom && atom->GetParent() == owner_ && atom->GetIdx() < nextAtomIdx_;
  }
  // Room in a vector for one more pointer, so that appending cannot throw once a member
  // has been built in its cell.
  template <class P>
  static void ReserveOne(std::vector<P*>& members) {
    if (members.size() == members.capacity())
      members.reserve(std::max<std::size_t>(32, 2 * members.capacity()));
  }
  // Grows the coordinate array when the next atom index has reached its capacity.
  void EnsureCoordCapacity();
  void ReplaceCoords(unsigned capacity);
  void SweepAtoms();
  void SweepBonds();

  QvMolBase* owner_;
  float energy_ = 0.0f;
  // Valid below min(nextAtomIdx_, capacity_); the rest is not initialised, so that room
  // reserved ahead for a large read costs no page until an atom takes it.
  std::unique_ptr<float[]> coords_;
  std::string title_;
  uint32_t deletedAtomCount_ = 0;
  uint32_t deletedBondCount_ = 0;
  uint32_t nextAtomIdx_ = 0;
  uint32_t nextBondIdx_ = 0;
  uint32_t dimension_ = 0;
  uint32_t flags_ = 0;
  uint32_t capacity_ = 0;
  // Atoms made without a store in this state's cells (by NewAtom): their data may lie
  // anywhere, so DestroyMembers tests each atom.
  uint32_t atomsElsewhere_ = 0;
  std::vector<QvAtomBase*> atoms_;
  std::vector<QvBondBase*> bonds_;
  QvCellBlocks<A> atomCells_;
  QvCellBlocks<B> bondCells_;
  // Declared last: stores and entries in these cells belong to the atoms, which go first.
  QvAtomDataCells atomDataCells_;
  QvAtomLineCells atomLineCells_;
};

// ---- storage and life cycle ----

template <class A, class B>
void QvMolBaseImpl<A, B>::DestroyMembers() {
  // A member whose destructor would do nothing but give cells back to this state is not
  // called: its cells are reused or freed with their blocks, and a molecule of plain atoms and
  // bonds ends without a call per member. The test reads every member, each a miss of its
  // own in a large molecule, so members (and an atom's generic data) are fetched ahead: far
  // ahead, as a test is a few instructions and a miss to memory takes hundreds.
  constexpr std::size_t kAhead = 32;
  const auto fetch = [](const void* member, std::size_t bytes) {
    __builtin_prefetch(member);
    __builtin_prefetch(static_cast<const char*>(member) + bytes - 1);
  };
  const std::size_t bondCount = bonds_.size();
  for (std::size_t k = 0; k < bondCount; ++k) {
    B* member = static_cast<B*>(bonds_[k]);
    if constexpr (requires { member->EndsWithoutWork(); }) {
      if (k + 2 * kAhead < bondCount) fetch(bonds_[k + 2 * kAhead], sizeof(B));
      if (member->EndsWithoutWork()) continue;
    }
    member->~B();
  }
  // An atom of NewResidueAtom keeps its store in this state's cells for life, and the store
  // tells its cells' owner before the atom first has work to end: while every atom is such
  // an atom and no store has told, none is visited.
  const bool atomsEndWithoutWork = atomsElsewhere_ == 0 && !atomLineCells_.WorkNoted();
  const std::size_t atomCount = atomsEndWithoutWork ? 0 : atoms_.size();
  for (std::size_t k = 0; k < atomCount; ++k) {
    A* member = static_cast<A*>(atoms_[k]);
    if constexpr (requires { member->EndsWithoutWork(); }) {
      if (k + 2 * kAhead < atomCount) fetch(atoms_[k + 2 * kAhead], sizeof(A));
      if (k + kAhead < atomCount)
        if (const QvSystem::QvBaseImpl* store = atoms_[k + kAhead]->GetImpl())
          __builtin_prefetch(store);
      if (member->EndsWithoutWork()) continue;
    }
    member->~A();
  }
  bonds_.clear();
  atoms_.clear();
  atomsElsewhere_ = 0;
}

template <class A, class B>
void QvMolBaseImpl<A, B>::Clear() {
  DestroyMembers();
  // A cleared molecule is mostly filled again (a reader going through a file): the blocks
  // stay, so the next molecule takes no fresh memory up to the largest one so far.
  atomCells_.RelinkAll();
  bondCells_.RelinkAll();
  atomDataCells_.RelinkAll();
  atomLineCells_.RelinkAll();
  coords_.reset();
  energy_ = 0.0f;
  title_.clear();
  deletedAtomCount_ = 0;
  deletedBondCount_ = 0;
  nextAtomIdx_ = 0;
  nextBondIdx_ = 0;
  dimension_ = 0;
  flags_ = 0;
  capacity_ = 0;
}

// ---- atoms and bonds ----

template <class A, class B>
A* QvMolBaseImpl<A, B>::NewAtom(unsigned atomicNum) {
  ReserveOne(atoms_);
  A* atom = new (atomCells_.Take()) A(owner_, nextAtomIdx_);
  ++atomsElsewhere_;
  // A slot reserved ahead holds no value yet: the new atom sits at the origin.
  if (nextAtomIdx_ < capacity_) std::fill_n(coords_.get() + 3 * std::size_t{nextAtomIdx_}, 3, 0.0f);
  ++nextAtomIdx_;
  // A fresh atom has number 0, so no flag is cleared; readers that set the element later
  // ask for 0, which needs no call.
  if (atomicNum != 0) atom->SetAtomicNum(atomicNum);
  flags_ = 0;
  atoms_.push_back(atom);
  return atom;
}

template <class A, class B>
A* QvMolBaseImpl<A, B>::NewResidueAtom(unsigned atomicNum, unsigned isotope, float x, float y,
                                       float z, std::string_view name,
                                       const QvResidue& residue) {
  ReserveOne(atoms_);
  A* atom = new (atomCells_.Take()) A(owner_, nextAtomIdx_);
  const unsigned idx = nextAtomIdx_++;
  flags_ = 0;
  // Listed at once: a step below that throws leaves the atom as the separate calls would.
  atoms_.push_back(atom);
  if (idx >= capacity_) EnsureCoordCapacity();
  float* xyz = coords_.get() + 3 * std::size_t{idx};
  xyz[0] = x;
  xyz[1] = y;
  xyz[2] = z;
  // Qualified: the class is known, so neither call goes through the atom's table.
  if (atomicNum != 0) atom->A::SetAtomicNum(atomicNum);
  if (isotope != 0) atom->A::SetIsotope(isotope);
  // The cells TakeAtomDataCell would give a store and a residue entry.
  QvSystem::QvBaseImpl& store = atom->CreateImplIn(atomLineCells_.Take());
  QvAppendAtomName(store, name);
  QvAppendResidueInCell(store, atomLineCells_.Take(), residue);
  return atom;
}

template <class A, class B>
A* QvMolBaseImpl<A, B>::NewAtom(const QvAtomBase& source) {
  // Read first: the source may be an atom of this molecule, whose array may move.
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (const QvMolBase* sourceParent = source.GetParent())
    sourceParent->GetCoords(&source, x, y, z);

  ReserveOne(atoms_);
  void* cell = atomCells_.Take();
  A* atom;
  try {
    atom = new (cell) A(owner_, source);
  } catch (...) {
    atomCells_.Give(cell);
    throw;
  }
  ++atomsElsewhere_;
  const unsigned idx = nextAtomIdx_++;
  atom->SetIdx(idx);
  atom->DeleteData(QvSystem::QvFixedTag::Deleted);
  flags_ = 0;
  if (idx >= capacity_) EnsureCoordCapacity();
  float* xyz = coords_.get() + 3 * std::size_t{idx};
  xyz[0] = x;
  xyz[1] = y;
  xyz[2] = z;
  flags_ &= ~kStereoBits;
  atoms_.push_back(atom);
  return atom;
}

template <class A, class B>
B* QvMolBaseImpl<A, B>::NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) {
  // While no atom is deleted none can be: the test read every atom's generic data, a cache
  // miss per atom when a large structure is bonded.
  for (const QvAtomBase* atom : {bgn, end})
    if (atom && (atom->GetParent() != owner_ || (deletedAtomCount_ != 0 && atom->IsDeleted())))
      return nullptr;
  if (bonds_.empty() && atoms_.size() > 32 && bonds_.capacity() < atoms_.size()) {
    // Bonds made after the atoms (a structure file) come to about one per atom: room for
    // them at once rather than a dozen doublings, each a copy into fresh pages.
    bonds_.reserve(atoms_.size() + atoms_.size() / 8);
    bondCells_.Reserve(bonds_.capacity());
  }
  ReserveOne(bonds_);
  B* bond = new (bondCells_.Take()) B(owner_, bgn, end, nextBondIdx_, order);
  ++nextBondIdx_;
  flags_ = 0;
  if (bgn) bgn->AddBond(bond);
  if (end) end->AddBond(bond);
  bonds_.push_back(bond);
  return bond;
}

template <class A, class B>
void QvMolBaseImpl<A, B>::ReserveBonds(std::size_t count) {
  // Not below what NewBond takes for the first bonds of a structure, so that bonds added
  // after this run find room as they would there.
  const std::size_t firstRoom =
      bonds_.empty() && atoms_.size() > 32 ? atoms_.size() + atoms_.size() / 8 : 0;
  const std::size_t wanted = std::max(bonds_.size() + count, firstRoom);
  if (wanted <= bonds_.capacity()) return;
  bonds_.reserve(wanted);
  bondCells_.Reserve(bonds_.capacity());
}

template <class A, class B>
B* QvMolBaseImpl<A, B>::NewOwnBond(A* bgn, A* end, unsigned order) {
  ReserveOne(bonds_);
  B* bond = new (bondCells_.Take()) B(owner_, bgn, end, nextBondIdx_, order);
  ++nextBondIdx_;
  flags_ = 0;
  bgn->A::AddBond(bond);
  end->A::AddBond(bond);
  bonds_.push_back(bond);
  return bond;
}

template <class A, class B>
bool QvMolBaseImpl<A, B>::DeleteBond(QvBondBase* bond) {
  flags_ = 0;
  // The cell test keeps heap copies (CreateCopy) of our bonds from being counted.
  if (!bond || !bondCells_.Holds(bond) || bond->GetParent() != owner_ || bond->IsDeleted())
    return false;
  if (!bond->SetData<bool>(QvSystem::QvFixedTag::Deleted, true)) return false;
  if (QvAtomBase* bgn = bond->GetBgn()) bgn->RemoveBond(bond);
  if (QvAtomBase* end = bond->GetEnd()) end->RemoveBond(bond);
  ++deletedBondCount_;
  return true;
}

template <class A, class B>
bool QvMolBaseImpl<A, B>::DeleteAtom(QvAtomBase* atom) {
  flags_ = 0;
  if (!atom || !atomCells_.Holds(atom) || atom->GetParent() != owner_ || atom->IsDeleted())
    return false;
  if (!atom->SetData<bool>(QvSystem::QvFixedTag::Deleted, true)) return false;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom->GetBonds());
  while (bonds->IsValid()) {
    // Step first: a filtering iterator stops standing on a bond once it is deleted.
    QvBondBase* bond = bonds->Target();
    bonds->Next();
    DeleteBond(bond);  // a bond listed twice (both ends here) is passed over the second time
  }
  ++deletedAtomCount_;
  return true;
}

template <class A, class B>
unsigned QvMolBaseImpl<A, B>::Count(unsigned kind) const {
  switch (kind) {
    case QvCountKind::Atoms:
      return NumAtoms();
    case QvCountKind::Bonds:
      return NumBonds();
    case QvCountKind::RotorBonds: {
      unsigned rotors = 0;
      for (const QvBondBase* bond : bonds_)
        if (!bond->IsDeleted() && bond->IsRotor()) ++rotors;
      return rotors;
    }
    default:
      return 0;
  }
}

template <class A, class B>
QvAtomBase* QvMolBaseImpl<A, B>::GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  for (QvAtomBase* atom : atoms_) {
    if (deletedAtomCount_ != 0 && atom->IsDeleted()) continue;
    if (pred(*atom)) return atom;
  }
  return nullptr;
}

template <class A, class B>
QvBondBase* QvMolBaseImpl<A, B>::GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  for (QvBondBase* bond : bonds_) {
    if (deletedBondCount_ != 0 && bond->IsDeleted()) continue;
    if (pred(*bond)) return bond;
  }
  return nullptr;
}

// ---- iterators ----
// Without deletions a walk needs no predicate call per member.

template <class A, class B>
QvSystem::QvIterBase<QvAtomBase>* QvMolBaseImpl<A, B>::GetAtoms() const {
  if (deletedAtomCount_ == 0) return new QvSystem::QvVectorPtrIter<QvAtomBase>(atoms_);
  return new QvSystem::QvPredVectorPtrIter<NotDeleted<QvAtomBase>>(NotDeleted<QvAtomBase>(),
                                                                    atoms_);
}

template <class A, class B>
QvSystem::QvIterBase<QvAtomBase>* QvMolBaseImpl<A, B>::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  using Filter = QvSystem::QvPredVectorPtrIter<QvSystem::QvUnaryPredicate<QvAtomBase>>;
  if (deletedAtomCount_ == 0) return new Filter(pred, atoms_);
  return new Filter(QvSystem::QvAnd<QvAtomBase>(NotDeleted<QvAtomBase>(), pred), atoms_);
}

template <class A, class B>
QvSystem::QvIterBase<QvBondBase>* QvMolBaseImpl<A, B>::GetBonds() const {
  if (deletedBondCount_ == 0) return new QvSystem::QvVectorPtrIter<QvBondBase>(bonds_);
  return new QvSystem::QvPredVectorPtrIter<NotDeleted<QvBondBase>>(NotDeleted<QvBondBase>(),
                                                                    bonds_);
}

template <class A, class B>
QvSystem::QvIterBase<QvBondBase>* QvMolBaseImpl<A, B>::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  using Filter = QvSystem::QvPredVectorPtrIter<QvSystem::QvUnaryPredicate<QvBondBase>>;
  if (deletedBondCount_ == 0) return new Filter(pred, bonds_);
  return new Filter(QvSystem::QvAnd<QvBondBase>(NotDeleted<QvBondBase>(), pred), bonds_);
}

// ---- sweep and order ----

template <class A, class B>
bool QvMolBaseImpl<A, B>::Sweep() {
  // Groups first, while the members they name still exist.
  QvSweepGroups(*owner_);
  if (deletedBondCount_ != 0) {
    for (QvAtomBase* atom : atoms_)
      if (!atom->IsDeleted()) atom->Sweep();
  }
  SweepAtoms();
  SweepBonds();
  return true;
}

template <class A, class B>
void QvMolBaseImpl<A, B>::SweepAtoms() {
  const std::size_t count = atoms_.size();
  bool inOrder = deletedAtomCount_ == 0;
  for (std::size_t k = 0; inOrder && k < count; ++k) inOrder = atoms_[k]->GetIdx() == k;
  if (inOrder) return;

  if (coords_) {
    // The k-th live atom takes the coordinates of its old index.
    std::size_t live = 0;
    for (const QvAtomBase* atom : atoms_) live += atom->IsDeleted() ? 0 : 1;
    std::unique_ptr<float[]> moved(live ? new float[3 * live] : nullptr);
    std::size_t k = 0;
    for (const QvAtomBase* atom : atoms_) {
      if (atom->IsDeleted()) continue;
      const unsigned oldIdx = atom->GetIdx();
      if (oldIdx < capacity_) {
        std::copy_n(coords_.get() + 3 * std::size_t{oldIdx}, 3, &moved[3 * k]);
      } else {
        std::fill_n(&moved[3 * k], 3, 0.0f);
      }
      ++k;
    }
    coords_ = std::move(moved);
    capacity_ = static_cast<uint32_t>(live);
  }

  std::size_t kept = 0;
  for (QvAtomBase* atom : atoms_) {
    if (atom->IsDeleted()) {
      static_cast<A*>(atom)->~A();
      atomCells_.Give(atom);
      continue;
    }
    atom->SetIdx(static_cast<unsigned>(kept));
    atoms_[kept++] = atom;
  }
  atoms_.resize(kept);
  nextAtomIdx_ = static_cast<uint32_t>(kept);
  deletedAtomCount_ = 0;
}

template <class A, class B>
void QvMolBaseImpl<A, B>::SweepBonds() {
  const std::size_t count = bonds_.size();
  bool inOrder = deletedBondCount_ == 0;
  for (std::size_t k = 0; inOrder && k < count; ++k) inOrder = bonds_[k]->GetIdx() == k;
  if (inOrder) return;

  std::size_t kept = 0;
  for (QvBondBase* bond : bonds_) {
    if (bond->IsDeleted()) {
      static_cast<B*>(bond)->~B();
      bondCells_.Give(bond);
      continue;
    }
    bond->SetIdx(static_cast<unsigned>(kept));
    bonds_[kept++] = bond;
  }
  bonds_.resize(kept);
  nextBondIdx_ = static_cast<uint32_t>(kept);
  deletedBondCount_ = 0;
}

template <class A, class B>
bool QvMolBaseImpl<A, B>::OrderAtoms(const std::vector<QvAtomBase*>& atoms) {
  if (atoms.empty() || atoms_.empty()) return true;
  const std::size_t count = atoms_.size();
  // Vector position of the atom holding each index; looked up, then confirmed by pointer,
  // so atoms of other molecules and repeats are passed over.
  QV_SCRATCH_ARRAY(uint32_t, positionOf, nextAtomIdx_);
  std::fill(positionOf, positionOf + nextAtomIdx_, kNoPosition);
  for (std::size_t pos = 0; pos < count; ++pos) {
    const unsigned idx = atoms_[pos]->GetIdx();
    if (idx < nextAtomIdx_ && positionOf[idx] == kNoPosition)
      positionOf[idx] = static_cast<uint32_t>(pos);
  }
  QV_SCRATCH_ARRAY(bool, taken, count);
  std::fill(taken, taken + count, false);
  std::vector<QvAtomBase*> order;
  order.reserve(count);
  for (QvAtomBase* atom : atoms) {
    if (!atom) continue;
    const unsigned idx = atom->GetIdx();
    if (idx >= nextAtomIdx_) continue;
    const uint32_t pos = positionOf[idx];
    if (pos == kNoPosition || taken[pos] || atoms_[pos] != atom) continue;
    taken[pos] = true;
    order.push_back(atom);
  }
  for (std::size_t pos = 0; pos < count; ++pos)
    if (!taken[pos]) order.push_back(atoms_[pos]);
  atoms_.swap(order);
  return true;
}

template <class A, class B>
bool QvMolBaseImpl<A, B>::OrderBonds(const std::vector<QvBondBase*>& bonds) {
  const std::size_t count = bonds_.size();
  QV_SCRATCH_ARRAY(uint32_t, positionOf, nextBondIdx_);
  std::fill(positionOf, positionOf + nextBondIdx_, kNoPosition);
  for (std::size_t pos = 0; pos < count; ++pos) {
    const unsigned idx = bonds_[pos]->GetIdx();
    if (idx < nextBondIdx_ && positionOf[idx] == kNoPosition)
      positionOf[idx] = static_cast<uint32_t>(pos);
  }
  QV_SCRATCH_ARRAY(bool, taken, count);
  std::fill(taken, taken + count, false);
  std::vector<QvBondBase*> order;
  order.reserve(count);
  for (QvBondBase* bond : bonds) {
    if (!bond) continue;
    const unsigned idx = bond->GetIdx();
    std::size_t pos = idx < nextBondIdx_ ? positionOf[idx] : kNoPosition;
    if (pos == kNoPosition || bonds_[pos] != bond) {
      // Indices out of step with positions (a caller's SetIdx): fall back to a search.
      pos = std::find(bonds_.begin(), bonds_.end(), bond) - bonds_.begin();
      if (pos == count) continue;
    }
    if (taken[pos]) continue;
    taken[pos] = true;
    order.push_back(bond);
  }
  for (std::size_t pos = 0; pos < count; ++pos)
    if (!taken[pos]) order.push_back(bonds_[pos]);
  for (std::size_t pos = 0; pos < count; ++pos) order[pos]->SetIdx(static_cast<unsigned>(pos));
  bonds_.swap(order);
  return true;
}

// ---- coordinates ----

template <class A, class B>
void QvMolBaseImpl<A, B>::ReplaceCoords(unsigned capacity) {
  std::unique_ptr<float[]> grown(capacity ? new float[3 * std::size_t{capacity}] : nullptr);
  // Atoms made while the array was smaller read as zeros.
  const std::size_t kept = std::min({capacity, capacity_, nextAtomIdx_});
  const std::size_t valid = std::min(capacity, nextAtomIdx_);
  if (kept != 0) std::copy_n(coords_.get(), 3 * kept, grown.get());
  if (valid > kept) std::fill_n(grown.get() + 3 * kept, 3 * (valid - kept), 0.0f);
  coords_ = std::move(grown);
  capacity_ = capacity;
}

template <class A, class B>
void QvMolBaseImpl<A, B>::ReserveAtoms(unsigned count) {
  if (count > atoms_.capacity()) atoms_.reserve(count);
  atomCells_.Reserve(count);
  if (count > capacity_) ReplaceCoords(count);
}

template <class A, class B>
void QvMolBaseImpl<A, B>::EnsureCoordCapacity() {
  if (nextAtomIdx_ >= capacity_) ReplaceCoords(QvCoordCapacityFor(nextAtomIdx_));
}

template <class A, class B>
template <class T>
bool QvMolBaseImpl<A, B>::SetCoords(const T* coords) {
  if (!coords) return false;
  EnsureCoordCapacity();
  const std::size_t values = 3 * std::size_t{nextAtomIdx_};
  for (std::size_t i = 0; i < values; ++i) coords_[i] = static_cast<float>(coords[i]);
  flags_ &= ~kStereoBits;
  return true;
}

template <class A, class B>
template <class T>
bool QvMolBaseImpl<A, B>::GetCoords(T* coords) const {
  const std::size_t values = 3 * std::size_t{nextAtomIdx_};
  if (values == 0) return true;
  if (!coords) return false;
  const std::size_t stored = 3 * std::size_t{std::min(nextAtomIdx_, capacity_)};
  for (std::size_t i = 0; i < stored; ++i) coords[i] = static_cast<T>(coords_[i]);
  for (std::size_t i = stored; i < values; ++i) coords[i] = static_cast<T>(0.0f);
  return true;
}

template <class A, class B>
template <class T>
bool QvMolBaseImpl<A, B>::SetCoords(const QvAtomBase* atom, T x, T y, T z) {
  // The newest atom, which a reader places, is this molecule's without asking the atom.
  if ((atoms_.empty() || atoms_.back() != atom) && !IsOwnAtom(atom)) return false;
  const unsigned idx = atom->GetIdx();
  if (idx >= capacity_) EnsureCoordCapacity();
  float* xyz = coords_.get() + 3 * std::size_t{idx};
  xyz[0] = static_cast<float>(x);
  xyz[1] = static_cast<float>(y);
  xyz[2] = static_cast<float>(z);
  flags_ &= ~kStereoBits;
  return true;
}

template <class A, class B>
template <class T>
bool QvMolBaseImpl<A, B>::GetCoords(const QvAtomBase* atom, T& x, T& y, T& z) const {
  x = y = z = static_cast<T>(0.0f);
  if (!IsOwnAtom(atom)) return false;
  const unsigned idx = atom->GetIdx();
  if (idx < capacity_) {
    const float* xyz = coords_.get() + 3 * std::size_t{idx};
    x = static_cast<T>(xyz[0]);
    y = static_cast<T>(xyz[1]);
    z = static_cast<T>(xyz[2]);
  }
  return true;
}

template <class A, class B>
void QvMolBaseImpl<A, B>::ClearCoords() {
  dimension_ = 0;
  if (nextAtomIdx_ == 0) return;
  EnsureCoordCapacity();
  std::fill_n(coords_.get(), 3 * std::size_t{nextAtomIdx_}, 0.0f);
  flags_ &= ~kStereoBits;
}

// ---- copy ----

template <class A, class B>
bool QvMolBaseImpl<A, B>::Assign(const QvMolBase& src, bool copyCoords, bool copyGroups,
                                 QvAtomBase** atomMap, QvBondBase** bondMap) {
  if (&src == owner_) return true;
  const unsigned atomSpace = src.GetMaxAtomIdx();
  const unsigned bondSpace = src.GetMaxBondIdx();

  Clear();
  static_cast<QvSystem::QvBase&>(*owner_) = src;
  dimension_ = src.GetDimension();
  energy_ = static_cast<float>(src.GetEnergy());
  const char* title = src.GetTitle();
  title_.assign(title ? title : "");

  QV_SCRATCH_ARRAY(QvAtomBase*, scratchAtomMap, atomMap ? 0 : atomSpace);
  QvAtomBase** const newAtomAt = atomMap ? atomMap : scratchAtomMap;
  std::fill(newAtomAt, newAtomAt + atomSpace, nullptr);
  using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
  using BondIter = QvSystem::QvOwnedIter<QvBondBase>;
  for (AtomIter atoms(src.GetAtoms()); atoms->IsValid(); atoms->Next()) {
    const QvAtomBase* source = atoms->Target();
    QvAtomBase* atom = owner_->NewAtom(source->GetAtomicNum());
    atom->Assign(*source);
    if (source->GetIdx() < atomSpace) newAtomAt[source->GetIdx()] = atom;
  }

  if (copyCoords && atomSpace != 0) {
    QV_SCRATCH_ARRAY(float, sourceCoords, 3 * std::size_t{atomSpace});
    if (!src.GetCoords(sourceCoords)) std::fill_n(sourceCoords, 3 * std::size_t{atomSpace}, 0.0f);
    ReplaceCoords(QvCoordCapacityFor(nextAtomIdx_));
    for (unsigned srcIdx = 0; srcIdx < atomSpace; ++srcIdx) {
      if (!newAtomAt[srcIdx]) continue;
      std::copy_n(sourceCoords + 3 * std::size_t{srcIdx}, 3,
                  coords_.get() + 3 * std::size_t{newAtomAt[srcIdx]->GetIdx()});
    }
  }

  QV_SCRATCH_ARRAY(QvBondBase*, scratchBondMap, bondMap ? 0 : bondSpace);
  QvBondBase** const newBondAt = bondMap ? bondMap : scratchBondMap;
  std::fill(newBondAt, newBondAt + bondSpace, nullptr);
  for (BondIter bonds(src.GetBonds()); bonds->IsValid(); bonds->Next()) {
    const QvBondBase* source = bonds->Target();
    QvBondBase* bond = owner_->NewBond(nullptr, nullptr, 0);
    if (source->GetIdx() < bondSpace) newBondAt[source->GetIdx()] = bond;
    bond->Assign(*source);
  }

  // Each new atom receives its bonds in the order of its source atom's bond list.
  for (AtomIter atoms(src.GetAtoms()); atoms->IsValid(); atoms->Next()) {
    const QvAtomBase* from = atoms->Target();
    QvAtomBase* atom = from->GetIdx() < atomSpace ? newAtomAt[from->GetIdx()] : nullptr;
    if (!atom) continue;
    for (BondIter bonds(from->GetBonds()); bonds->IsValid(); bonds->Next()) {
      const QvBondBase* source = bonds->Target();
      QvBondBase* bond = source->GetIdx() < bondSpace ? newBondAt[source->GetIdx()] : nullptr;
      if (!bond) continue;
      if (!bond->GetBgn() && source->GetBgn() == from) {
        bond->SetBgn(atom);
      } else if (!bond->GetEnd() && source->GetEnd() == from) {
        bond->SetEnd(atom);
      }
    }
  }

  flags_ = 0;
  for (unsigned bit = 0; bit < 32; ++bit)
    if (src.HasPerceived(1u << bit)) flags_ |= 1u << bit;

  if (copyGroups && src.NumGroups() != 0) {
    QvCloneGroups(*owner_, src, std::vector<QvAtomBase*>(newAtomAt, newAtomAt + atomSpace),
                  std::vector<QvBondBase*>(newBondAt, newBondAt + bondSpace));
  } else {
    QvClearGroups(*owner_);
  }
  return true;
}

}  // namespace QvChem

template <class A, class B>
struct QvSystem::QvTypeName<QvChem::QvMolBaseImpl<A, B>> {
  static constexpr std::string Text() {
    const std::string bond = QvTypeName<B>::Text();
    return "class QvChem::QvMolBaseImpl<" + QvTypeName<A>::Text() + "," + bond +
           QvTypeNameText::Close(bond);
  }
};

#endif
