/*
 * Holds a molecule in one of two forms: vectors of pointers to single records, which accept new
 * and deleted atoms and bonds, or vectors of record values, which refuse them. kCompressedBit in
 * flags_ decides how atoms_ and bonds_ are read, so it has to change in step with the stores.
 * Deleting marks a record and keeps its slot; Sweep and Compress close the gaps and renumber.
 * Coordinates, energy and dimension live in tag data, and coordinates follow atom indices, so
 * renumbering repacks them. Copies and mode changes rebuild the bond lists by attaching the bonds
 * again.
 */
#include "chem/model/mini_molecule.h"

#include <algorithm>
#include <memory>  // the value stores are built before they are installed

#include "chem/model/atom_bond_set.h"
#include "chem/model/group.h"
#include "chem/model/tag_data.h"              // the record of coordinates, energy, dimension
#include "foundation/composite_iterators.h"   // predicate filters over the store iterators
#include "foundation/container_iterators.h"   // QvOffsetIterBase
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

// Each fits the pool cell it is taken from.
static_assert(sizeof(QvMiniMol) <= 72);
static_assert(sizeof(QvMiniAtom) <= 32);
static_assert(sizeof(QvMiniBond) <= 40);

// The slot in the molecule's generic data where its tag-data objects hang; the three tags below
// are keys inside those objects. The static looks the tag up on the first call and keeps the
// number.
unsigned QvGetMiniMolTagDataTag() {
  static const unsigned tag = QvSystem::QvGetTag("MiniMolTagDataTag");
  return tag;
}

unsigned QvGetMiniMolAtomCoordsTag() {
  static const unsigned tag = QvSystem::QvGetTag("MiniMolAtomCoordsTag");
  return tag;
}

unsigned QvGetMiniMolEnergyTag() {
  static const unsigned tag = QvSystem::QvGetTag("MiniMolEnergyTag");
  return tag;
}

unsigned QvGetMiniMolDimensionTag() {
  static const unsigned tag = QvSystem::QvGetTag("MiniMolDimensionTag");
  return tag;
}

// Walks a store of records held by value; every position is a live member.
template <class Record, class Interface>
class QvCompressedIter : public QvSystem::QvOffsetIterBase<Interface>,
                         public QvSystem::QvPoolObject {
 public:
  using Base = QvSystem::QvIterBase<Interface>;
  explicit QvCompressedIter(const std::vector<Record>* store) : store_(store) {}

  Base* CreateCopy() const override { return new QvCompressedIter(*this); }
  Base& ToLast() override { return this->SetLast(store_ ? store_->size() : 0); }
  Interface* operator->() const override { return Target(); }
  // The store is held as const but the iterator interface hands out changeable records, hence the
  // cast. The position must be valid.
  Interface* Target() const override {
    return const_cast<Record*>(&(*store_)[this->position_]);
  }
  bool IsValid() const override { return store_ && this->position_ < store_->size(); }

 private:
  QvCompressedIter(const QvCompressedIter&) = default;
  const std::vector<Record>* store_;
};

// Walks a store of record pointers, stepping over deleted records.
template <class Record, class Interface>
class QvUnCompressedIter : public QvSystem::QvOffsetIterBase<Interface>,
                           public QvSystem::QvPoolObject {
 public:
  using Base = QvSystem::QvIterBase<Interface>;
  // Moves to the first live record at once, so a new iterator over a store whose slot 0 is deleted
  // starts at slot 1.
  explicit QvUnCompressedIter(const std::vector<Record*>* store) : store_(store) {
    SkipForward();
  }

  Base* CreateCopy() const override { return new QvUnCompressedIter(*this); }
  Base& Next() override {
    ++this->position_;
    SkipForward();
    return *this;
  }
  Base& Prev() override {
    --this->position_;
    SkipBack();
    return *this;
  }
  // Subtracting from 0u gives the size of a negative step without signed overflow: -3 becomes 3,
  // and even the smallest int has a valid result.
  Base& Advance(int n) override { return n >= 0 ? Forward(n) : Backward(0u - unsigned(n)); }
  Base& Retreat(int n) override { return n >= 0 ? Backward(n) : Forward(0u - unsigned(n)); }
  // Goes one live record at a time because deleted slots must not count: with slot 1 deleted, two
  // steps from slot 0 end at slot 3.
  Base& Forward(unsigned n) override {
    for (unsigned i = 0; i < n && IsValid(); ++i) Next();
    return *this;
  }
  Base& Backward(unsigned n) override {
    for (unsigned i = 0; i < n && IsValid(); ++i) Prev();
    return *this;
  }
  Base& ToFirst() override {
    this->position_ = 0;
    SkipForward();
    return *this;
  }
  // If all records are deleted, SkipBack runs off the front and the iterator ends up invalid.
  Base& ToLast() override {
    this->SetLast(store_ ? store_->size() : 0);
    SkipBack();
    return *this;
  }
  Interface* operator->() const override { return (*store_)[this->position_]; }
  Interface* Target() const override { return (*store_)[this->position_]; }
  // Tests the record again because it may be deleted while the iterator stands on it; the iterator
  // is then invalid until it moves to a live one.
  bool IsValid() const override { return InStore() && !(*store_)[this->position_]->IsDeleted(); }

 private:
  QvUnCompressedIter(const QvUnCompressedIter&) = default;
  bool InStore() const { return store_ && this->position_ < store_->size(); }
  void SkipForward() {
    while (InStore() && (*store_)[this->position_]->IsDeleted()) ++this->position_;
  }
  // Passing the front wraps the position past every size, which ends the walk.
  void SkipBack() {
    while (InStore() && (*store_)[this->position_]->IsDeleted()) --this->position_;
  }
  const std::vector<Record*>* store_;
};

namespace {

using CoordsEntry = QvSystem::QvBaseDataTPtr<float*>;

// Used to decide whether coordinates are worth storing, so a molecule with all-zero positions gets
// no entry. Negative zero counts as zero.
bool AnyNonZero(const float* values, std::size_t count) {
  return std::any_of(values, values + count, [](float v) { return v != 0.0f; });
}

// The first tag-data object of the store that holds the tag, or null.
QvTagData* FindHolder(const QvSystem::QvBase& x, unsigned tag) {
  for (QvTagData* object : detail::GetTagDataObjects(x, QvGetMiniMolTagDataTag()))
    if (object->HasData(tag)) return object;
  return nullptr;
}

// A missing value reads as the default of T, not as an error. The result is a reference into the
// entry, so it should be used before the entry is changed.
template <class T>
const T& ReadValue(const QvSystem::QvBase& x, unsigned tag) {
  const QvTagData* holder = FindHolder(x, tag);
  return holder ? holder->GetData<T>(tag) : QvSystem::QvGenericData::DefaultValue<T>();
}

// T has to match the type that ReadValue asks for under the same tag, so the callers spell it out.
template <class T>
bool StoreValue(QvSystem::QvBase& x, unsigned tag, const T& value) {
  return QvSetTagDataValue<T>(x, tag, value, QvGetMiniMolTagDataTag());
}

// The first atom across each bond of atom that is not excluded, or null.
QvAtomBase* FirstOtherNbr(const QvAtomBase* atom, const QvAtomBase* excluded) {
  QvAtomBase* found = nullptr;
  QvSystem::QvIterBase<QvAtomBase>* nbrs = atom->GetAtoms();
  // Any neighbour will do as a stereo reference, provided the same one is used to read the value
  // and to set it. An atom whose sole neighbour is the excluded one gives null.
  for (; nbrs->IsValid() && !found; nbrs->Next())
    if (nbrs->Target() != excluded) found = nbrs->Target();
  delete nbrs;
  return found;
}

// An index past the map counts as unmapped, just like an empty entry, so callers have one null
// test to make.
template <class T>
T* Mapped(const std::vector<T*>& map, unsigned index) {
  return index < map.size() ? map[index] : nullptr;
}

}  // namespace

// ---- construction ----

QvMiniMol::QvMiniMol() = default;

// Starts from the empty molecule because Assign releases the old stores first. If Assign refuses
// the source, the new molecule stays empty.
QvMiniMol::QvMiniMol(const QvMolBase& other) : QvMiniMol() { Assign(other); }

QvMiniMol::QvMiniMol(const QvMiniMol& other)
    : QvMolBase(other), QvSystem::QvPoolObject(), flags_(other.flags_), title_(other.title_) {
  // Compressed records are copied straight into value vectors under the copied mode bit. A pointer
  // store goes through Assign, which leaves deleted records behind, so the copy may have fewer
  // slots.
  if (other.IsCompressed()) {
    CopyCompressed(other);
  } else {
    // Assign may refuse and return early, so the flags must already describe an empty pointer
    // store.
    flags_ = 0;
    Assign(other);
  }
}

QvMiniMol::~QvMiniMol() {
  // Groups hold pointers to the records, which go first.
  QvClearGroups(*this);
  ReleaseStorage();
}

// The mode bit picks the type to delete, so callers must release the stores before they change it.
// A pointer store owns its records, which are deleted before the vectors. Resetting both pointers
// lets the function run again without harm.
void QvMiniMol::ReleaseStorage() {
  if (IsCompressed()) {
    delete atoms_.values;
    delete bonds_.values;
  } else {
    if (atoms_.pointers)
      for (QvMiniAtom* atom : *atoms_.pointers) delete atom;
    if (bonds_.pointers)
      for (QvMiniBond* bond : *bonds_.pointers) delete bond;
    delete atoms_.pointers;
    delete bonds_.pointers;
  }
  atoms_.pointers = nullptr;
  bonds_.pointers = nullptr;
}

void QvMiniMol::CopyCompressed(const QvMiniMol& other) {
  std::vector<QvAtomBase*> atomMap(other.AtomStoreSize(), nullptr);
  if (other.atoms_.values) {
    auto values = std::make_unique<AtomValues>();
    // Reserving is required: growth would move the atoms and leave atomMap and the bond ends
    // pointing at freed memory.
    values->reserve(other.atoms_.values->size());
    for (std::size_t k = 0; k < other.atoms_.values->size(); ++k) {
      values->emplace_back((*other.atoms_.values)[k]);
      QvMiniAtom& copy = values->back();
      // The copied record still names the source as its parent; without this, walking its bonds
      // would read the other molecule's store.
      copy.SetMiniParent(this);
      // SetBgn and SetEnd below count the bonds again; a copied degree of 3 would end up as 6.
      copy.SetDegree(0);
      atomMap[k] = &copy;
    }
    atoms_.values = values.release();
  }
  if (other.GetDimension() != 0) SetDimension(other.GetDimension());
  if (other.bonds_.values) {
    auto values = std::make_unique<BondValues>();
    // Growth would copy the bonds already attached, and copying a bond drops its ends and links,
    // so the room is reserved up front.
    values->reserve(other.bonds_.values->size());
    for (const QvMiniBond& bond : *other.bonds_.values) {
      values->emplace_back(bond);
      QvMiniBond& copy = values->back();
      // The index came with the copy, so attaching can thread the list at once. Source atoms are
      // found by index, which equals their position in the value store.
      if (bond.GetMiniBgn()) copy.SetBgn(Mapped(atomMap, bond.GetMiniBgn()->GetIdx()));
      if (bond.GetMiniEnd()) copy.SetEnd(Mapped(atomMap, bond.GetMiniEnd()->GetIdx()));
    }
    bonds_.values = values.release();
  }
  // Passes an empty bond map; Compress already takes bond members out of the groups it keeps.
  QvCloneGroups(*this, other, atomMap, {});
}

// ---- QvBase and whole-molecule operations ----

void QvMiniMol::Clear() {
  // Groups hold pointers to the records and go first. The flags are reset after the release, which
  // needs the mode bit, and the molecule ends empty and uncompressed.
  QvClearGroups(*this);
  ReleaseStorage();
  flags_ = 0;
  title_.clear();
  QvSystem::QvBase::Clear();
}

QvSystem::QvTypeId QvMiniMol::GetTypeId() const { return QvSystem::QvGetTypeId<QvMiniMol>(); }

bool QvMiniMol::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvMiniMol>() || QvMolBase::IsTypeId(id);
}

QvMiniMol* QvMiniMol::CreateCopy() const { return new QvMiniMol(*this); }

// Tests what the records cannot hold: too many atoms or bonds, a degree above 255 or a charge
// outside -31 to 31. It reports the first problem and stops. Counts are of live members, so
// deleted slots in the source do not matter.
bool QvMiniMol::WithinLimits(const QvMolBase& source) const {
  if (source.NumAtoms() > kMiniMaxAtoms || source.NumBonds() > kMiniMaxBonds) {
    QvErrorHandler::Warning("molecule of %u atoms and %u bonds exceeds the limits of QvMiniMol",
                            source.NumAtoms(), source.NumBonds());
    return false;
  }
  bool within = true;
  QvSystem::QvIterBase<QvAtomBase>* atoms = source.GetAtoms();
  for (; atoms->IsValid() && within; atoms->Next()) {
    const QvAtomBase* atom = atoms->Target();
    if (atom->GetExplicitDegree() > kMiniMaxDegree) {
      QvErrorHandler::Warning("atom %u has %u bonds, more than QvMiniMol allows", atom->GetIdx(),
                              atom->GetExplicitDegree());
      within = false;
    } else if (atom->GetFormalCharge() < kMiniMinCharge ||
               atom->GetFormalCharge() > kMiniMaxCharge) {
      QvErrorHandler::Warning("formal charge %d of atom %u is out of range in QvMiniMol",
                              atom->GetFormalCharge(), atom->GetIdx());
      within = false;
    }
  }
  delete atoms;
  return within;
}

// Always builds a pointer store, whatever the form of the source, and numbers atoms and bonds by
// their place in the walk. Returns false when the source exceeds the limits.
bool QvMiniMol::Assign(const QvMolBase& other) {
  if (&other == this) return true;
  // Checked before anything changes, so that a refused source leaves this molecule as is
  // instead of truncated indices and broken bond lists.
  if (!WithinLimits(other)) return false;
  QvClearGroups(*this);
  // The release reads the mode bit, so it comes before the flags are cleared.
  ReleaseStorage();
  flags_ = 0;
  static_cast<QvSystem::QvBase&>(*this) = other;
  title_ = other.GetTitle() ? other.GetTitle() : "";

  const unsigned atomCount = other.NumAtoms();
  if (atomCount == 0) {
    // The copied group list belongs to the source's members.
    QvClearGroups(*this);
    return true;
  }
  // Sized by the highest index, not the count, because a source may have gaps: atoms 0, 2 and 5
  // become 0, 1 and 2, and the map needs six entries.
  std::vector<QvAtomBase*> atomMap(other.GetMaxAtomIdx(), nullptr);
  std::vector<QvBondBase*> bondMap(other.GetMaxBondIdx(), nullptr);
  QV_SCRATCH_ARRAY(float, coords, 3 * std::size_t(atomCount));
  std::fill(coords, coords + 3 * std::size_t(atomCount), 0.0f);

  atoms_.pointers = new AtomPointers;
  atoms_.pointers->reserve(atomCount);
  bonds_.pointers = new BondPointers;
  unsigned position = 0;
  QvSystem::QvIterBase<QvAtomBase>* atoms = other.GetAtoms();
  // The bound on position keeps the writes into coords inside the array even if the walk yields
  // more atoms than were counted.
  for (; atoms->IsValid() && position < atomCount; atoms->Next(), ++position) {
    const QvAtomBase* source = atoms->Target();
    auto* atom = new QvMiniAtom;
    atom->Assign(*source);
    atom->SetMiniParent(this);
    atom->SetIdx(position);
    atom->SetFirstBond(kMiniNoBond);
    atoms_.pointers->push_back(atom);
    if (source->GetIdx() < atomMap.size()) atomMap[source->GetIdx()] = atom;
    float* xyz = coords + 3 * std::size_t(position);
    other.GetCoords(source, xyz[0], xyz[1], xyz[2]);
  }
  delete atoms;
  // Runs once all atoms are in the store, since SetCoords takes the array length from it. It also
  // clears the stereo perception bits, which is why the source's flags are copied further down.
  if (AnyNonZero(coords, 3 * std::size_t(atomCount))) SetCoords(static_cast<const float*>(coords));

  const unsigned bondCount = other.NumBonds();
  if (bondCount != 0) {
    bonds_.pointers->reserve(bondCount);
    QvSystem::QvIterBase<QvBondBase>* bonds = other.GetBonds();
    for (unsigned index = 0; bonds->IsValid() && index < bondCount; bonds->Next(), ++index) {
      const QvBondBase* source = bonds->Target();
      auto* bond = new QvMiniBond;
      bond->Assign(*source);
      // The index must be set before the ends, because attaching writes it into the atoms as the
      // head of their lists.
      bond->SetIdx(index);
      bonds_.pointers->push_back(bond);
      if (source->GetBgn()) bond->SetBgn(Mapped(atomMap, source->GetBgn()->GetIdx()));
      if (source->GetEnd()) bond->SetEnd(Mapped(atomMap, source->GetEnd()->GetIdx()));
      if (source->GetIdx() < bondMap.size()) bondMap[source->GetIdx()] = bond;
    }
    delete bonds;
  }

  // Perception is asked for one bit at a time because the source is known here only through its
  // base interface.
  for (unsigned bit = 0; bit < 32; ++bit)
    if (other.HasPerceived(1u << bit)) flags_ |= 1u << bit;
  // A compressed source may report its mode bit as well, but this molecule now holds pointers.
  flags_ &= ~kCompressedBit;

  // Needs the finished bond lists and both maps. It comes after the flags too, so they are already
  // in place when stereo values are set.
  AssignStereo(other, atomMap, bondMap);
  QvCloneGroups(*this, other, atomMap, bondMap);
  if (other.GetDimension() != 0) SetDimension(other.GetDimension());
  return true;
}

// Goes through the source's atoms, then its bonds, and sets each specified stereo value again on
// the image. Atoms with an unmapped neighbour are skipped quietly; bonds without a usable
// neighbour at both ends give a warning.
void QvMiniMol::AssignStereo(const QvMolBase& source, const std::vector<QvAtomBase*>& atomMap,
                             const std::vector<QvBondBase*>& bondMap) {
  // Stored values refer to each atom's own neighbour order, which the copy lists
  // differently, so every value is read through the source and set again.
  QvSystem::QvIterBase<QvAtomBase>* atoms = source.GetAtoms();
  for (; atoms->IsValid(); atoms->Next()) {
    const QvAtomBase* atom = atoms->Target();
    QvAtomBase* image = Mapped(atomMap, atom->GetIdx());
    if (!image || !atom->HasStereoSpecified(QvAtomStereo::Any)) continue;
    std::vector<QvAtomBase*> nbrs;
    std::vector<QvAtomBase*> images;
    bool complete = true;
    QvSystem::QvIterBase<QvAtomBase>* nbrIter = atom->GetAtoms();
    for (; nbrIter->IsValid(); nbrIter->Next()) {
      // The two lists run in parallel, so a value read against nbrs means the same against images.
      nbrs.push_back(nbrIter->Target());
      images.push_back(Mapped(atomMap, nbrIter->Target()->GetIdx()));
      complete = complete && images.back() != nullptr;
    }
    delete nbrIter;
    if (!complete) continue;
    image->SetStereo(images, QvAtomStereo::Tetra, atom->GetStereo(nbrs, QvAtomStereo::Tetra));
  }
  delete atoms;

  QvSystem::QvIterBase<QvBondBase>* bonds = source.GetBonds();
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    QvBondBase* image = Mapped(bondMap, bond->GetIdx());
    if (!image || !bond->HasStereoSpecified(QvBondStereo::Any)) continue;
    // A cis or trans value needs one more neighbour at either end; a terminal atom has none and
    // leads to the warning below.
    QvAtomBase* x = bond->GetBgn() ? FirstOtherNbr(bond->GetBgn(), bond->GetEnd()) : nullptr;
    QvAtomBase* y = bond->GetEnd() ? FirstOtherNbr(bond->GetEnd(), bond->GetBgn()) : nullptr;
    QvAtomBase* xImage = x ? Mapped(atomMap, x->GetIdx()) : nullptr;
    QvAtomBase* yImage = y ? Mapped(atomMap, y->GetIdx()) : nullptr;
    if (!xImage || !yImage) {
      QvErrorHandler::Warning("failed to set bond stereochem in QvMiniMol");
      continue;
    }
    // Read and set with the references in the same order, begin side first, so the value carries
    // over unchanged.
    const unsigned value = bond->GetStereo({x, y}, QvBondStereo::CisTrans);
    image->SetStereo({xImage, yImage}, QvBondStereo::CisTrans, value);
  }
  delete bonds;
}

// ---- store access ----

std::size_t QvMiniMol::AtomStoreSize() const {
  // Counts slots, including deleted ones in a pointer store. The null test on pointers serves both
  // modes.
  if (!atoms_.pointers) return 0;
  return IsCompressed() ? atoms_.values->size() : atoms_.pointers->size();
}

std::size_t QvMiniMol::BondStoreSize() const {
  if (!bonds_.pointers) return 0;
  return IsCompressed() ? bonds_.values->size() : bonds_.pointers->size();
}

// Null past the end of the store, but a deleted record in a pointer store is still returned.
QvMiniAtom* QvMiniMol::AtomAt(std::size_t position) const {
  if (position >= AtomStoreSize()) return nullptr;
  return IsCompressed() ? &(*atoms_.values)[position] : (*atoms_.pointers)[position];
}

QvMiniBond* QvMiniMol::BondAt(std::size_t position) const {
  if (position >= BondStoreSize()) return nullptr;
  return IsCompressed() ? &(*bonds_.values)[position] : (*bonds_.pointers)[position];
}

// Index and address must both agree: atom 4 of another molecule finds this molecule's atom 4 at a
// different address. A deleted atom keeps its slot and still passes, so DeleteAtom tests the
// parent as well.
bool QvMiniMol::OwnsAtom(const QvAtomBase* atom) const {
  return atom != nullptr && AtomAt(atom->GetIdx()) == atom;
}

// At most one of this and GetBondPointerStore is non-null, and atoms use that to choose their bond
// iterator.
const std::vector<QvMiniBond>* QvMiniMol::GetBondValueStore() const {
  return IsCompressed() ? bonds_.values : nullptr;
}

const std::vector<QvMiniBond*>* QvMiniMol::GetBondPointerStore() const {
  return IsCompressed() ? nullptr : bonds_.pointers;
}

// Scans the pointer store on each call, so it is better kept out of loops. With ten slots and two
// deleted it gives 8, while GetMaxAtomIdx gives 10. Compressed stores have no deleted records.
unsigned QvMiniMol::NumAtoms() const {
  if (IsCompressed()) return static_cast<unsigned>(AtomStoreSize());
  if (!atoms_.pointers) return 0;
  return static_cast<unsigned>(std::count_if(atoms_.pointers->begin(), atoms_.pointers->end(),
                                             [](const QvMiniAtom* a) { return !a->IsDeleted(); }));
}

unsigned QvMiniMol::NumBonds() const {
  if (IsCompressed()) return static_cast<unsigned>(BondStoreSize());
  if (!bonds_.pointers) return 0;
  return static_cast<unsigned>(std::count_if(bonds_.pointers->begin(), bonds_.pointers->end(),
                                             [](const QvMiniBond* b) { return !b->IsDeleted(); }));
}

// Rotor bonds are counted by walking the live bonds and asking each; a kind not listed here gives
// 0.
unsigned QvMiniMol::Count(unsigned kind) const {
  switch (kind) {
    case QvCountKind::Atoms:
      return NumAtoms();
    case QvCountKind::Bonds:
      return NumBonds();
    case QvCountKind::RotorBonds: {
      unsigned rotors = 0;
      QvSystem::QvIterBase<QvBondBase>* bonds = GetBonds();
      for (; bonds->IsValid(); bonds->Next())
        if (bonds->Target()->IsRotor()) ++rotors;
      delete bonds;
      return rotors;
    }
    default:
      return 0;
  }
}

// One past the highest index in use, gaps included, so arrays indexed by atom index must be sized
// by this and not by NumAtoms.
unsigned QvMiniMol::GetMaxAtomIdx() const { return static_cast<unsigned>(AtomStoreSize()); }
unsigned QvMiniMol::GetMaxBondIdx() const { return static_cast<unsigned>(BondStoreSize()); }

bool QvMiniMol::SetEnergy(double energy) { return StoreValue<double>(*this, QvGetMiniMolEnergyTag(), energy); }
// Widened first, so the entry has the one type that GetEnergy reads.
bool QvMiniMol::SetEnergy(float energy) { return SetEnergy(static_cast<double>(energy)); }
double QvMiniMol::GetEnergy() const { return ReadValue<double>(*this, QvGetMiniMolEnergyTag()); }

bool QvMiniMol::SetTitle(const std::string& title) {
  title_ = title;
  return true;
}

bool QvMiniMol::SetTitle(const char* title) {
  title_ = title ? title : "";
  return true;
}

bool QvMiniMol::SetDimension(unsigned dimension) {
  StoreValue<unsigned int>(*this, QvGetMiniMolDimensionTag(), dimension);
  return true;
}

unsigned QvMiniMol::GetDimension() const {
  return ReadValue<unsigned int>(*this, QvGetMiniMolDimensionTag());
}

// The mode bit shares flags_ with the perception bits and is masked out; if a caller could flip
// it, the stores would be read and deleted as the wrong type.
bool QvMiniMol::SetPerceived(unsigned bits, bool flag) {
  bits &= ~kCompressedBit;
  flags_ = flag ? (flags_ | bits) : (flags_ & ~bits);
  return true;
}

// ---- coordinates ----

const CoordsEntry* QvMiniMol::GetCoordsData() const {
  // Goes past the typed getter to the entry itself because callers need the array's length too.
  // The cast gives null if the entry under the tag has another type.
  const QvTagData* holder = FindHolder(*this, QvGetMiniMolAtomCoordsTag());
  if (!holder || !holder->GetImpl()) return nullptr;
  return dynamic_cast<const CoordsEntry*>(holder->GetImpl()->FindData(QvGetMiniMolAtomCoordsTag()));
}

CoordsEntry* QvMiniMol::GetCoordsData() {
  return const_cast<CoordsEntry*>(static_cast<const QvMiniMol*>(this)->GetCoordsData());
}

// Writes into the object that already holds the tag, else into the last object found, else into a
// new one. With the tag in the third of three objects, passed reaches 2 and the objects are
// merged.
bool QvMiniMol::StoreCoords(const float* values, unsigned count) {
  const unsigned tag = QvGetMiniMolAtomCoordsTag();
  const unsigned dataId = QvGetMiniMolTagDataTag();
  // Replace-or-add as for the other entries, with the array form of the setter.
  unsigned passed = 0;
  QvTagData* holder = nullptr;
  QvTagData* last = nullptr;
  for (QvTagData* object : detail::GetTagDataObjects(*this, dataId)) {
    if (object->HasData(tag)) {
      holder = object;
      break;
    }
    last = object;
    ++passed;
  }
  bool stored;
  if (holder || last) {
    stored = (holder ? holder : last)->SetData<float*>(tag, values, count);
  } else {
    QvTagData fresh;
    fresh.SetData<float*>(tag, values, count);
    stored = SetData<QvTagData>(dataId, fresh);
  }
  // Merging comes last because holder and last point at the separate objects.
  if (passed >= 2) QvMergeTagData(*this, dataId);
  return stored;
}

// The array must hold three floats for each slot up to GetMaxAtomIdx, including deleted ones, laid
// out by atom index. Perceived stereo is marked stale, as it may not fit the new positions.
bool QvMiniMol::SetCoords(const float* coords) {
  if (coords == nullptr) return false;
  const bool stored = StoreCoords(coords, 3 * GetMaxAtomIdx());
  SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, false);
  return stored;
}

// Converts to the float form in which coordinates are stored, so extra precision is lost.
template <class T>
static bool SetCoordsAsFloat(QvMiniMol& mol, const T* coords) {
  if (coords == nullptr) return false;
  const std::size_t count = 3 * std::size_t(mol.GetMaxAtomIdx());
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(coords[i]);
  return mol.SetCoords(static_cast<const float*>(values.data()));
}

bool QvMiniMol::SetCoords(const long double* coords) { return SetCoordsAsFloat(*this, coords); }
bool QvMiniMol::SetCoords(const double* coords) { return SetCoordsAsFloat(*this, coords); }
bool QvMiniMol::SetCoords(const QvPlatform::QvHalfFloat* coords) {
  return SetCoordsAsFloat(*this, coords);
}

// Writes in place when the array covers all slots; otherwise it stores a larger one. With six
// floats stored and a third atom added, full is 9, the six old values are copied and the new ones
// go to positions 6 to 8.
bool QvMiniMol::SetCoords(const QvAtomBase* atom, float x, float y, float z) {
  if (atom == nullptr || atom->GetIdx() >= GetMaxAtomIdx()) return false;
  const std::size_t full = 3 * std::size_t(GetMaxAtomIdx());
  const std::size_t at = 3 * std::size_t(atom->GetIdx());
  bool stored = true;
  CoordsEntry* entry = GetCoordsData();
  if (entry && entry->GetCount() >= full) {
    float* values = entry->GetArray();
    values[at] = x;
    values[at + 1] = y;
    values[at + 2] = z;
  } else {
    // Atoms added after the array was stored have no values yet: grow it with zeros.
    std::vector<float> values(full, 0.0f);
    // The copy length is the smaller of the two sizes, so neither the old array nor the new vector
    // is overrun.
    if (entry && entry->GetArray())
      std::copy_n(entry->GetArray(), std::min<std::size_t>(entry->GetCount(), full), values.begin());
    values[at] = x;
    values[at + 1] = y;
    values[at + 2] = z;
    stored = StoreCoords(values.data(), static_cast<unsigned>(full));
  }
  // Needed here for the in-place path, which does not go through StoreCoords or the whole-array
  // setter.
  SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, false);
  return stored;
}

bool QvMiniMol::SetCoords(const QvAtomBase* atom, long double x, long double y, long double z) {
  return SetCoords(atom, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
bool QvMiniMol::SetCoords(const QvAtomBase* atom, double x, double y, double z) {
  return SetCoords(atom, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
bool QvMiniMol::SetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat x,
                          QvPlatform::QvHalfFloat y, QvPlatform::QvHalfFloat z) {
  return SetCoords(atom, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// The dimension goes back to 0 along with the coordinates, and stereo perception is marked stale.
void QvMiniMol::ClearCoords() {
  SetDimension(0);
  QvDeleteTagDataValue(*this, QvGetMiniMolAtomCoordsTag(), QvGetMiniMolTagDataTag());
  SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, false);
}

// The buffer needs three floats per slot and is zeroed first. It therefore holds zeros when the
// result is false, and for atoms added after the array was stored.
bool QvMiniMol::GetCoords(float* coords) const {
  if (coords == nullptr) return false;
  const std::size_t full = 3 * std::size_t(GetMaxAtomIdx());
  std::fill(coords, coords + full, 0.0f);
  const CoordsEntry* entry = GetCoordsData();
  if (!entry) return false;
  if (entry->GetArray())
    std::copy_n(entry->GetArray(), std::min<std::size_t>(entry->GetCount(), full), coords);
  return true;
}

// The values are written even when no coordinates exist; they are then zeros and the result is
// false.
template <class T>
static bool GetCoordsAsFloat(const QvMiniMol& mol, T* coords) {
  if (coords == nullptr) return false;
  const std::size_t count = 3 * std::size_t(mol.GetMaxAtomIdx());
  std::vector<float> values(count);
  const bool found = mol.GetCoords(values.data());
  for (std::size_t i = 0; i < count; ++i) coords[i] = static_cast<T>(values[i]);
  return found;
}

bool QvMiniMol::GetCoords(long double* coords) const { return GetCoordsAsFloat(*this, coords); }
bool QvMiniMol::GetCoords(double* coords) const { return GetCoordsAsFloat(*this, coords); }
bool QvMiniMol::GetCoords(QvPlatform::QvHalfFloat* coords) const {
  return GetCoordsAsFloat(*this, coords);
}

// Sets xyz to zero before any test, so the outputs are defined on failure. Atom 2 starts at 6 and
// needs nine floats; with six stored, 8 is past the end and the result is false.
bool QvMiniMol::GetAtomCoords(const QvAtomBase* atom, float* xyz) const {
  xyz[0] = xyz[1] = xyz[2] = 0.0f;
  if (atom == nullptr) return false;
  const CoordsEntry* entry = GetCoordsData();
  const std::size_t at = 3 * std::size_t(atom->GetIdx());
  if (!entry || !entry->GetArray() || at + 2 >= entry->GetCount()) return false;
  std::copy_n(entry->GetArray() + at, 3, xyz);
  return true;
}

bool QvMiniMol::GetCoords(const QvAtomBase* atom, float& x, float& y, float& z) const {
  float xyz[3];
  const bool found = GetAtomCoords(atom, xyz);
  x = xyz[0];
  y = xyz[1];
  z = xyz[2];
  return found;
}

// The floats need no initial value, since GetAtomCoords writes them on all its paths.
template <class T>
static bool GetAtomCoordsAs(const QvMiniMol& mol, const QvAtomBase* atom, T& x, T& y, T& z) {
  float fx, fy, fz;
  const bool found = mol.GetCoords(atom, fx, fy, fz);
  x = static_cast<T>(fx);
  y = static_cast<T>(fy);
  z = static_cast<T>(fz);
  return found;
}

bool QvMiniMol::GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                          long double& z) const {
  return GetAtomCoordsAs(*this, atom, x, y, z);
}
bool QvMiniMol::GetCoords(const QvAtomBase* atom, double& x, double& y, double& z) const {
  return GetAtomCoordsAs(*this, atom, x, y, z);
}
bool QvMiniMol::GetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat& x,
                          QvPlatform::QvHalfFloat& y, QvPlatform::QvHalfFloat& z) const {
  return GetAtomCoordsAs(*this, atom, x, y, z);
}

// ---- look-ups and iterators ----

QvAtomBase* QvMiniMol::GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  // The filter stops at the first match in store order, so a valid iterator already stands on the
  // answer.
  QvSystem::QvIterBase<QvAtomBase>* atoms = GetAtoms(pred);
  QvAtomBase* found = atoms->IsValid() ? atoms->Target() : nullptr;
  delete atoms;
  return found;
}

QvBondBase* QvMiniMol::GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  QvSystem::QvIterBase<QvBondBase>* bonds = GetBonds(pred);
  QvBondBase* found = bonds->IsValid() ? bonds->Target() : nullptr;
  delete bonds;
  return found;
}

// Scans all the bonds rather than a's own list, so the cost grows with the molecule. The test on b
// is needed because GetNbr gives null for bonds that do not touch a, and null would match a null
// b.
QvBondBase* QvMiniMol::GetBond(const QvAtomBase* a, const QvAtomBase* b) const {
  if (a == nullptr) return nullptr;
  QvBondBase* found = nullptr;
  QvSystem::QvIterBase<QvBondBase>* bonds = GetBonds();
  for (; bonds->IsValid() && !found; bonds->Next())
    if (bonds->Target()->GetNbr(a) == b && b != nullptr) found = bonds->Target();
  delete bonds;
  return found;
}

// Returns an iterator even for an empty molecule, so callers loop without a null test and then
// delete it. Deleted atoms are skipped in a pointer store.
QvSystem::QvIterBase<QvAtomBase>* QvMiniMol::GetAtoms() const {
  if (!atoms_.pointers) return new QvSystem::QvEmptyIter<QvAtomBase>;
  if (IsCompressed()) return new QvCompressedIter<QvMiniAtom, QvAtomBase>(atoms_.values);
  return new QvUnCompressedIter<QvMiniAtom, QvAtomBase>(atoms_.pointers);
}

QvSystem::QvIterBase<QvAtomBase>* QvMiniMol::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return new QvSystem::QvPredIter<QvSystem::QvUnaryPredicate<QvAtomBase>>(pred, GetAtoms());
}

QvSystem::QvIterBase<QvBondBase>* QvMiniMol::GetBonds() const {
  // A molecule with atoms but no bonds has no bond store once compressed, hence the separate test.
  if (!bonds_.pointers) return new QvSystem::QvEmptyIter<QvBondBase>;
  if (IsCompressed()) return new QvCompressedIter<QvMiniBond, QvBondBase>(bonds_.values);
  return new QvUnCompressedIter<QvMiniBond, QvBondBase>(bonds_.pointers);
}

QvSystem::QvIterBase<QvBondBase>* QvMiniMol::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return new QvSystem::QvPredIter<QvSystem::QvUnaryPredicate<QvBondBase>>(pred, GetBonds());
}

// ---- graph edits ----

bool QvMiniMol::RefusedWhenCompressed(const char* operation) const {
  // Value records cannot be added or taken out one by one: growing the vector would move atoms
  // that bonds point to. Callers must use UnCompress first.
  if (!IsCompressed()) return false;
  QvErrorHandler::Warning("%s method is not allowed in compressed mode!", operation);
  return true;
}

// Copies properties and position but no bonds. Limits are tested before anything is created, and
// null means nothing was added.
QvAtomBase* QvMiniMol::NewAtom(const QvAtomBase& source) {
  if (RefusedWhenCompressed("QvMiniMol::NewAtom(const QvAtomBase&)")) return nullptr;
  // Counts slots, so deleted atoms still use up room until Sweep removes them.
  if (AtomStoreSize() >= kMiniMaxAtoms) {
    QvErrorHandler::Warning("QvMiniMol cannot hold more than %u atoms", kMiniMaxAtoms);
    return nullptr;
  }
  const int charge = source.GetFormalCharge();
  // Tested here because Assign ignores a charge that SetFormalCharge refuses.
  if (charge < kMiniMinCharge || charge > kMiniMaxCharge) {
    QvErrorHandler::Warning("formal charge %d is out of range in QvMiniMol", charge);
    return nullptr;
  }
  if (!atoms_.pointers) atoms_.pointers = new AtomPointers;
  if (atoms_.pointers->size() == atoms_.pointers->capacity())
    atoms_.pointers->reserve(atoms_.pointers->size() + 64);
  auto* atom = new QvMiniAtom;
  atom->Assign(source);
  atom->SetMiniParent(this);
  atom->SetIdx(static_cast<unsigned>(atoms_.pointers->size()));
  atoms_.pointers->push_back(atom);
  // The atom must already be in the store, as SetCoords rejects an index past its end. A position
  // at the origin is not written, so it does not create a coordinate array by itself.
  if (const QvMolBase* from = source.GetParent()) {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    from->GetCoords(&source, xyz[0], xyz[1], xyz[2]);
    if (AnyNonZero(xyz, 3)) SetCoords(atom, xyz[0], xyz[1], xyz[2]);
  }
  ResetPerceived();
  return atom;
}

QvAtomBase* QvMiniMol::NewAtom(unsigned atomicNum) {
  if (RefusedWhenCompressed("QvMiniMol::NewAtom(unsigned int)")) return nullptr;
  if (AtomStoreSize() >= kMiniMaxAtoms) {
    QvErrorHandler::Warning("QvMiniMol cannot hold more than %u atoms", kMiniMaxAtoms);
    return nullptr;
  }
  if (!atoms_.pointers) atoms_.pointers = new AtomPointers;
  if (atoms_.pointers->size() == atoms_.pointers->capacity())
    atoms_.pointers->reserve(atoms_.pointers->size() + 64);
  auto* atom = new QvMiniAtom;
  atom->SetMiniParent(this);
  // The parent is already set, but the old number is 0, so the aromaticity flag is left alone.
  atom->SetAtomicNum(atomicNum);
  atom->SetIdx(static_cast<unsigned>(atoms_.pointers->size()));
  atoms_.pointers->push_back(atom);
  return atom;
}

// Either end may be null and attached later with SetBgn or SetEnd. The checks come before the bond
// is created, so a null result leaves the molecule unchanged.
QvBondBase* QvMiniMol::NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) {
  if (RefusedWhenCompressed("QvMiniMol::NewBond()")) return nullptr;
  // Also turns away deleted atoms, whose parent is null.
  if ((bgn && bgn->GetParent() != this) || (end && end->GetParent() != this)) return nullptr;
  if (BondStoreSize() >= kMiniMaxBonds) {
    QvErrorHandler::Warning("QvMiniMol cannot hold more than %u bonds", kMiniMaxBonds);
    return nullptr;
  }
  for (const QvAtomBase* atom : {bgn, end}) {
    // A bond from an atom to itself raises its degree twice: at degree 254 it would reach 256 and
    // is refused, while an ordinary bond still fits at 255.
    const unsigned added = (bgn == end) ? 2 : 1;
    if (atom && atom->GetExplicitDegree() + added > kMiniMaxDegree) {
      QvErrorHandler::Warning("atom %u already has the maximum of %u bonds in QvMiniMol",
                              atom->GetIdx(), kMiniMaxDegree);
      return nullptr;
    }
  }
  if (!bonds_.pointers) bonds_.pointers = new BondPointers;
  if (bonds_.pointers->size() == bonds_.pointers->capacity())
    bonds_.pointers->reserve(bonds_.pointers->size() + 64);
  auto* bond = new QvMiniBond;
  // Must come before the ends are attached, since the atoms' lists store this index.
  bond->SetIdx(static_cast<unsigned>(bonds_.pointers->size()));
  bonds_.pointers->push_back(bond);
  if (bgn) bond->SetBgn(bgn);
  if (end) bond->SetEnd(end);
  if (order != 0) bond->SetOrder(order);
  ResetPerceived();
  return bond;
}

// Takes the bond out of one atom's list; link is the index that follows it. Links run one way, so
// the bond before it must be searched for: removing 4 from 7, 4, 2 sets the link of 7 to 2.
void QvMiniMol::UnlinkBond(QvMiniAtom* atom, QvMiniBond* bond, uint16_t link) {
  if (atom == nullptr) return;
  const uint16_t position = static_cast<uint16_t>(bond->GetIdx());
  if (atom->GetFirstBond() == position) {
    atom->SetFirstBond(link);
    return;
  }
  // Bounded by the store: a damaged list cannot loop.
  uint16_t at = atom->GetFirstBond();
  for (std::size_t steps = 0; steps < BondStoreSize(); ++steps) {
    QvMiniBond* current = BondAt(at);
    // A link outside the store ends the search and leaves the list as it is.
    if (current == nullptr) return;
    const uint16_t next = current->LinkFor(atom);
    if (next == position) {
      current->SetLinkFor(atom, link);
      return;
    }
    at = next;
  }
}

// The slot stays filled with the marked record, so the indices in other bonds' links remain right
// until Sweep.
bool QvMiniMol::DeleteBond(QvBondBase* bond) {
  if (RefusedWhenCompressed("QvMiniMol::DeleteBond()")) return false;
  // The parent comes from the bond's atoms, so a bond with neither end attached is refused here.
  if (bond == nullptr || bond->GetParent() != this || bond->IsDeleted()) return false;
  QvMiniBond* mini = BondAt(bond->GetIdx());
  if (mini != bond) return false;
  // Read before MarkDeleted, which sets both to null.
  QvMiniAtom* bgn = mini->GetMiniBgn();
  QvMiniAtom* end = mini->GetMiniEnd();
  if (bgn) bgn->SetDegree(bgn->GetExplicitDegree() - 1);
  if (end) end->SetDegree(end->GetExplicitDegree() - 1);
  UnlinkBond(bgn, mini, mini->GetBgnLink());
  // A bond from an atom to itself is in the list once and its begin link leads on, so a second
  // pass is skipped; its end link holds its own index.
  if (end != bgn) UnlinkBond(end, mini, mini->GetEndLink());
  mini->MarkDeleted();
  ResetPerceived();
  return true;
}

bool QvMiniMol::DeleteAtom(QvAtomBase* atom) {
  if (RefusedWhenCompressed("QvMiniMol::DeleteAtom()")) return false;
  if (atom == nullptr || atom->GetParent() != this || !OwnsAtom(atom)) return false;
  auto* mini = static_cast<QvMiniAtom*>(atom);
  // Collected first because DeleteBond changes the very links that the iterator follows.
  std::vector<QvBondBase*> bonds;
  QvSystem::QvIterBase<QvBondBase>* iter = mini->GetBonds();
  for (; iter->IsValid(); iter->Next()) bonds.push_back(iter->Target());
  delete iter;
  // Last to first, as the list runs.
  for (auto it = bonds.rbegin(); it != bonds.rend(); ++it) DeleteBond(*it);
  // Done after the bonds are gone: walking them needs the parent, and a null parent is what marks
  // the atom as deleted. The record itself stays until Sweep or Compress.
  mini->SetMiniParent(nullptr);
  mini->SetFirstBond(kMiniNoBond);
  mini->SetDegree(0);
  ResetPerceived();
  return true;
}

bool QvMiniMol::IsDeleted(const QvBondBase* bond) const {
  // A compressed store holds live records only, so the answer there is false without looking at
  // the bond.
  return !IsCompressed() && bond != nullptr && bond->IsDeleted();
}

bool QvMiniMol::IsDeleted(const QvAtomBase* atom) const {
  return !IsCompressed() && atom != nullptr && atom->IsDeleted();
}

bool QvMiniMol::OrderAtoms(const std::vector<QvAtomBase*>&) {
  QvErrorHandler::Error("%s method is not implemented yet!", "QvMiniMol::OrderAtoms()");
  return false;
}

bool QvMiniMol::OrderBonds(const std::vector<QvBondBase*>&) {
  QvErrorHandler::Error("%s method is not implemented yet!", "QvMiniMol::OrderBonds()");
  return false;
}

// Frees deleted records and closes the gaps, bonds first and then atoms. Pointers to live records
// stay good, but their indices may change, so indices kept elsewhere must be fetched again.
bool QvMiniMol::Sweep() {
  if (IsCompressed() || !atoms_.pointers) return true;
  // Runs while the deleted records still exist, since groups hold pointers to them.
  QvSweepGroups(*this);

  const std::size_t bondSlots = BondStoreSize();
  const unsigned liveBonds = NumBonds();
  // Maps old bond positions to new ones: with slot 1 of three deleted it holds 0, kMiniNoBond, 1,
  // so a link of 2 becomes 1.
  std::vector<uint16_t> remap(bondSlots, kMiniNoBond);
  // Also covers a molecule without a bond store, where both counts are 0, so the other branch can
  // use bonds_.pointers freely.
  if (liveBonds == bondSlots) {
    for (std::size_t j = 0; j < bondSlots; ++j) remap[j] = static_cast<uint16_t>(j);
  } else {
    auto* kept = new BondPointers;
    kept->reserve(liveBonds);
    for (std::size_t old = 0; old < bondSlots; ++old) {
      QvMiniBond* bond = (*bonds_.pointers)[old];
      if (bond->IsDeleted()) {
        delete bond;
        continue;
      }
      remap[old] = static_cast<uint16_t>(kept->size());
      bond->SetIdx(static_cast<unsigned>(kept->size()));
      kept->push_back(bond);
    }
    delete bonds_.pointers;
    bonds_.pointers = kept;
  }
  auto through = [&remap](uint16_t link) {
    // The end mark lies past the map and so comes back as the end mark.
    return link < remap.size() ? remap[link] : kMiniNoBond;
  };
  if (bonds_.pointers)
    for (QvMiniBond* bond : *bonds_.pointers) {
      bond->SetBgnLink(through(bond->GetBgnLink()));
      bond->SetEndLink(through(bond->GetEndLink()));
    }
  // The list heads are bond indices too and must be mapped together with the links, or the lists
  // would start at the wrong bond.
  for (QvMiniAtom* atom : *atoms_.pointers)
    if (!atom->IsDeleted()) atom->SetFirstBond(through(atom->GetFirstBond()));

  const std::size_t atomSlots = atoms_.pointers->size();
  const unsigned liveAtoms = NumAtoms();
  // Without gaps among the atoms, indices and coordinates already agree.
  if (liveAtoms == atomSlots) return true;
  const CoordsEntry* entry = GetCoordsData();
  std::vector<float> coords;
  if (entry) coords.assign(3 * std::size_t(liveAtoms), 0.0f);
  auto* kept = new AtomPointers;
  kept->reserve(liveAtoms);
  for (std::size_t old = 0; old < atomSlots; ++old) {
    QvMiniAtom* atom = (*atoms_.pointers)[old];
    if (atom->IsDeleted()) {
      delete atom;
      continue;
    }
    const std::size_t k = kept->size();
    // Moves three floats with the atom: from slot 3 to slot 2 they go from 9 to 11 down to 6 to 8.
    // Slots past the stored array keep their zeros.
    if (entry && entry->GetArray())
      for (std::size_t c = 0; c < 3; ++c)
        if (3 * old + c < entry->GetCount()) coords[3 * k + c] = entry->GetArray()[3 * old + c];
    atom->SetIdx(static_cast<unsigned>(k));
    kept->push_back(atom);
  }
  // Frees just the old vector; its live records now belong to kept.
  delete atoms_.pointers;
  atoms_.pointers = kept;
  if (entry) return StoreCoords(coords.data(), static_cast<unsigned>(coords.size()));
  return true;
}

// ---- change of mode ----

void QvMiniMol::CheckAndRemapGroups(const std::vector<QvAtomBase*>& atomMap) {
  // Keeps stereo groups, drops the others with a warning, and points the kept ones at the new atom
  // records. The map is indexed by old atom index, so this has to run while the old records exist.
  QvGroupList* list = QvGetGroupList(*this);
  if (list == nullptr || list->empty()) return;
  // Deleted groups go as well: they would keep pointers to the records being replaced.
  const QvIsMDLStereoGroup isStereoGroup;
  bool lostGroups = false;
  QvGroupList kept;
  for (const QvGroupPtr& group : *list) {
    if (!group || group->IsDeleted()) continue;
    if (isStereoGroup(*group)) {
      kept.push_back(group);
    } else {
      lostGroups = true;
    }
  }
  if (lostGroups) QvErrorHandler::Warning("QvGroup information will be lost: %s", GetTitle());
  list->swap(kept);
  if (list->empty()) {
    QvClearGroups(*this);
    return;
  }
  bool warnedBonds = false;
  for (const QvGroupPtr& group : *list) {
    QvAtomBondSet members;
    if (!group->GetAtomBondSet(members)) continue;
    // Bond members are not carried over to the rebuilt group; the warning appears once however
    // many groups are affected.
    if (members.NumBonds() != 0 && !warnedBonds) {
      QvErrorHandler::Warning("QvGroup bond information will be lost: %s", GetTitle());
      warnedBonds = true;
    }
    // Clear wipes the group, so its type is saved first; the members were read out above for the
    // same reason.
    const unsigned type = group->GetGroupType();
    group->Clear();
    group->SetGroupType(type);
    // An atom without an image in the map is left out of the group.
    for (const QvAtomBase* atom : members.GetAtomVector())
      if (QvAtomBase* image = atom ? Mapped(atomMap, atom->GetIdx()) : nullptr)
        group->AddAtom(image);
  }
}

// Builds the value stores beside the old ones and swaps them in at the end. Deleted records are
// dropped, so atoms and bonds may get new indices, and pointers to the old records become invalid.
bool QvMiniMol::Compress() {
  // Covers a molecule that never had a store as well as one whose atoms are all deleted; the mode
  // still changes.
  if (NumAtoms() == 0) {
    QvClearGroups(*this);
    ReleaseStorage();
    flags_ |= kCompressedBit;
    return true;
  }
  if (IsCompressed()) return true;

  const std::size_t atomSlots = AtomStoreSize();
  std::vector<QvAtomBase*> atomMap(atomSlots, nullptr);
  auto atomValues = std::make_unique<AtomValues>();
  // The bonds will point into this vector, so it must not grow after the first atom is added.
  atomValues->reserve(atomSlots);
  for (std::size_t old = 0; old < atomSlots; ++old) {
    const QvMiniAtom* atom = (*atoms_.pointers)[old];
    if (atom->IsDeleted()) continue;
    // The copy keeps this molecule as its parent, which attaching the bonds below depends on.
    atomValues->emplace_back(*atom);
    QvMiniAtom& copy = atomValues->back();
    copy.SetIdx(static_cast<unsigned>(atomValues->size() - 1));
    copy.SetFirstBond(kMiniNoBond);
    // The degree came with the copy and is counted again as the bonds are attached.
    copy.SetDegree(0);
    atomMap[old] = &copy;
  }
  // Equal sizes mean no atom moved, so the coordinates already fit. Otherwise the live atoms'
  // floats are packed together; k counts live atoms only.
  if (atomValues->size() != atomSlots) {
    if (const CoordsEntry* entry = GetCoordsData()) {
      std::vector<float> coords(3 * atomValues->size(), 0.0f);
      std::size_t k = 0;
      for (std::size_t old = 0; old < atomSlots; ++old) {
        if ((*atoms_.pointers)[old]->IsDeleted()) continue;
        for (std::size_t c = 0; c < 3; ++c)
          if (entry->GetArray() && 3 * old + c < entry->GetCount())
            coords[3 * k + c] = entry->GetArray()[3 * old + c];
        ++k;
      }
      StoreCoords(coords.data(), static_cast<unsigned>(coords.size()));
    }
  }
  std::unique_ptr<BondValues> bondValues;
  if (NumBonds() != 0) {
    bondValues = std::make_unique<BondValues>();
    // Growing later would copy bonds and so lose the ends and links already set.
    bondValues->reserve(BondStoreSize());
    for (const QvMiniBond* bond : *bonds_.pointers) {
      if (bond->IsDeleted()) continue;
      bondValues->emplace_back(*bond);
      QvMiniBond& copy = bondValues->back();
      // The new index is set before the ends, because it is what goes into the atoms' lists.
      copy.SetIdx(static_cast<unsigned>(bondValues->size() - 1));
      if (bond->GetMiniBgn()) copy.SetBgn(Mapped(atomMap, bond->GetMiniBgn()->GetIdx()));
      if (bond->GetMiniEnd()) copy.SetEnd(Mapped(atomMap, bond->GetMiniEnd()->GetIdx()));
    }
  }
  // Reads the old atoms through the groups, so it must come before the release.
  CheckAndRemapGroups(atomMap);
  ReleaseStorage();
  atoms_.values = atomValues.release();
  bonds_.values = bondValues.release();
  // Set after the release, which still had to treat the stores as pointer stores.
  flags_ |= kCompressedBit;
  return true;
}

// Makes a separately allocated record of each value so the molecule can be edited again. There are
// no gaps, so indices stay the same, but pointers to the old records become invalid.
bool QvMiniMol::UnCompress() {
  if (!IsCompressed()) return true;
  const std::size_t atomSlots = AtomStoreSize();
  std::vector<QvAtomBase*> atomMap(atomSlots, nullptr);
  auto atomPointers = std::make_unique<AtomPointers>();
  auto bondPointers = std::make_unique<BondPointers>();
  atomPointers->reserve(atomSlots);
  bondPointers->reserve(BondStoreSize());
  try {
    for (std::size_t k = 0; k < atomSlots; ++k) {
      auto* atom = new QvMiniAtom((*atoms_.values)[k]);
      // Reset because SetBgn and SetEnd count the bonds again below.
      atom->SetDegree(0);
      atomPointers->push_back(atom);
      atomMap[k] = atom;
    }
    for (std::size_t j = 0; j < BondStoreSize(); ++j) {
      const QvMiniBond& value = (*bonds_.values)[j];
      auto* bond = new QvMiniBond(value);
      // Pushed before its ends are attached, so the handler below can find and delete it; the room
      // was reserved earlier.
      bondPointers->push_back(bond);
      if (value.GetMiniBgn()) bond->SetBgn(Mapped(atomMap, value.GetMiniBgn()->GetIdx()));
      if (value.GetMiniEnd()) bond->SetEnd(Mapped(atomMap, value.GetMiniEnd()->GetIdx()));
    }
  } catch (...) {
    // The unique pointers free the vectors but not the records they list, so these are deleted by
    // hand. The compressed stores are still untouched at this point.
    for (QvMiniAtom* atom : *atomPointers) delete atom;
    for (QvMiniBond* bond : *bondPointers) delete bond;
    throw;
  }
  CheckAndRemapGroups(atomMap);
  ReleaseStorage();
  atoms_.pointers = atomPointers.release();
  bonds_.pointers = bondPointers.release();
  // Cleared after ReleaseStorage, which needs the bit to delete the stores as values.
  flags_ &= ~kCompressedBit;
  return true;
}

}  // namespace QvChem
