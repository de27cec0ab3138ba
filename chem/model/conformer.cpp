/*
 * Keeps one set of atom coordinates with its own energy, title, dimension and groups, while atoms
 * and bonds live in a parent molecule. QvConfCartImpl owns the array, laid out by atom index, and
 * grows, converts and reorders it. QvConfTmplt implements the molecule interface on top: graph
 * calls are forwarded to the parent, coordinate calls go to the array. Values pass through
 * ConvertCoord or ConvertCoords on the way in and out, so callers may use any of the four types.
 * QvConfFloatCoords lends float-only code, such as transformations, a float view that Commit
 * writes back.
 */
#include "chem/model/conformer.h"

#include <algorithm>
#include <cstring>  // block copies of same-type arrays
#include <type_traits>

#include "chem/model/conf_torsion.h"
#include "chem/model/coord_convert.h"
#include "chem/model/graph_molecule.h"  // the single-conformer copy
#include "chem/model/group.h"  // a conformer keeps and sweeps a group list of its own
#include "chem/model/mc_mol_base.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

const char* QvConfTitleTagName() { return "QvConfTitle"; }

// The tag is looked up on the first call and kept in the static, so later calls cost no lookup and
// the order in which global objects are built does not matter.
unsigned QvGetConfTitleTag() {
  static const unsigned tag = QvSystem::QvGetTag(QvConfTitleTagName());
  return tag;
}

namespace {

using QvPlatform::QvHalfFloat;

// Counted in characters of the std::string, without a terminator.
constexpr std::size_t kMaxTitleLength = 4091;

// One coordinate value between any two of the four types. Long doubles always pass through
// double, so results are the same whether long double is wider than double or not; half
// floats pass through float.
template <class D, class S>
D ConvertCoord(S value) {
  // The source type is dealt with before the target, one step per call. Long double to half float
  // therefore goes long double, double, half float; half float to long double goes half float,
  // float, double, long double.
  if constexpr (std::is_same_v<S, long double>) {
    return ConvertCoord<D>(static_cast<double>(value));
  } else if constexpr (std::is_same_v<S, QvHalfFloat>) {
    // Returned as it is rather than sent through float and back.
    if constexpr (std::is_same_v<D, QvHalfFloat>) return value;
    else return ConvertCoord<D>(static_cast<float>(value));
  } else if constexpr (std::is_same_v<D, long double>) {
    return static_cast<long double>(static_cast<double>(value));
  } else if constexpr (std::is_same_v<D, QvHalfFloat>) {
    return QvHalfFloat(value);
  } else {
    return static_cast<D>(value);
  }
}

// n values; the conversion functions where one exists, otherwise value by value.
template <class D, class S>
void ConvertCoords(D* dst, const S* src, unsigned n) {
  // An empty conversion may come with null pointers, which memcpy does not allow even for a length
  // of zero.
  if (n == 0) return;
  // Long double to long double is left out of the block copy on purpose of the rule above: it
  // takes the value loop, which passes through double.
  if constexpr (std::is_same_v<D, S> && (std::is_same_v<D, float> || std::is_same_v<D, double>)) {
    std::memcpy(dst, src, sizeof(D) * n);
  } else if constexpr (std::is_same_v<D, QvHalfFloat> && std::is_same_v<S, QvHalfFloat>) {
    QvCopyHalfCoords(dst, src, n);
  } else if constexpr (std::is_same_v<D, float> && std::is_same_v<S, double>) {
    QvDoubleToFloatCoords(dst, src, n);
  } else if constexpr (std::is_same_v<D, double> && std::is_same_v<S, float>) {
    QvFloatToDoubleCoords(dst, src, n);
  } else if constexpr (std::is_same_v<D, QvHalfFloat> && std::is_same_v<S, float>) {
    QvFloatToHalfCoords(dst, src, n);
  } else if constexpr (std::is_same_v<D, QvHalfFloat> && std::is_same_v<S, double>) {
    QvDoubleToHalfCoords(dst, src, n);
  } else {
    // Reached by the pairs that involve long double, and by half float to float or double.
    for (unsigned i = 0; i < n; ++i) dst[i] = ConvertCoord<D>(src[i]);
  }
}

// The code tells a caller of GetCoordsPtr which type to cast the untyped pointer to, so it has to
// stay in step with T. The final else stands for half float.
template <class T>
constexpr unsigned CoordsTypeCode() {
  if constexpr (std::is_same_v<T, float>) return QvCoordsType::Float;
  else if constexpr (std::is_same_v<T, double>) return QvCoordsType::Double;
  else if constexpr (std::is_same_v<T, long double>) return QvCoordsType::LongDouble;
  else return QvCoordsType::HalfFloat;
}

}  // namespace

// ---- QvConfBase ------------------------------------------------------------------------

QvConfBase::~QvConfBase() = default;

// Checks its own id and then asks QvMolBase, so a conformer also answers to the ids of its base
// classes.
bool QvConfBase::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvConfBase>() || QvMolBase::IsTypeId(id);
}

// Gives a new graph molecule built from this conformer, whereas CreateCopy gives another conformer
// of the same parent.
QvMolBase* QvConfBase::CreateMolCopy() const { return new QvGraphMolecule(*this); }

double QvConfBase::GetTorsion(const QvAtomBase* a, const QvAtomBase* b, const QvAtomBase* c,
                              const QvAtomBase* d) const {
  return QvConfGetTorsion(*this, a, b, c, d);
}

// The result is also left in torsion.angle, so the same object can later be passed to SetTorsion
// to restore the angle. For an unusable atom the field receives kQvMissingDihedral.
double QvConfBase::GetTorsion(QvTorsionAngle& torsion) const {
  torsion.angle = QvConfGetTorsion(*this, torsion.a, torsion.b, torsion.c, torsion.d);
  return torsion.angle;
}

bool QvConfBase::SetTorsion(const QvAtomBase* a, const QvAtomBase* b, const QvAtomBase* c,
                            const QvAtomBase* d, double angle) {
  return QvConfSetTorsion(*this, a, b, c, d, angle);
}

bool QvConfBase::SetTorsion(const QvTorsionAngle& torsion) {
  return QvConfSetTorsion(*this, torsion.a, torsion.b, torsion.c, torsion.d, torsion.angle);
}

// ---- QvConfCartImpl --------------------------------------------------------------------

template <class T, unsigned Dim>
QvConfCartImpl<T, Dim>::QvConfCartImpl(QvMCMolBase& parent, QvConfBase& owner)
    : parent_(&parent), owner_(&owner) {}

// Small sizes get 32 spare atom slots, larger ones half as many again: 10 gives 42, 63 gives 95
// and 64 gives 96, so the two formulas meet without a jump. The result counts atoms, not
// coordinate values.
template <class T, unsigned Dim>
unsigned QvConfCartImpl<T, Dim>::CapacityFor(unsigned maxAtomIdx) {
  return maxAtomIdx < 64 ? maxAtomIdx + 32 : maxAtomIdx + maxAtomIdx / 2;
}

template <class T, unsigned Dim>
unsigned QvConfCartImpl<T, Dim>::MaxAtomIdx() const {
  return parent_->GetMaxAtomIdx();
}

// The trailing () zeroes the new values. Whatever the array held before is dropped; Reserve is the
// call that keeps it.
template <class T, unsigned Dim>
void QvConfCartImpl<T, Dim>::Allocate(unsigned capacity) {
  coords_.reset(new T[std::size_t{Dim} * capacity]());
  capacity_ = capacity;
}

// Only grows, and keeps the stored values. The headroom from CapacityFor means that a run of added
// atoms does not reallocate for each one. A pointer obtained earlier from GetCoordsPtr is stale
// once the array has grown.
template <class T, unsigned Dim>
void QvConfCartImpl<T, Dim>::Reserve(unsigned atomSlots) {
  if (capacity_ >= atomSlots) return;
  const unsigned capacity = CapacityFor(atomSlots);
  // The larger array is complete before it replaces the old one, so a failed allocation leaves the
  // conformer as it was.
  std::unique_ptr<T[]> grown(new T[std::size_t{Dim} * capacity]());
  if (coords_) std::copy(coords_.get(), coords_.get() + std::size_t{Dim} * capacity_, grown.get());
  coords_ = std::move(grown);
  capacity_ = capacity;
}

// Bounded by capacity_ because the parent may have gained atoms this array has no slots for. Spare
// slots above the parent's index bound are not touched.
template <class T, unsigned Dim>
void QvConfCartImpl<T, Dim>::ZeroAll() {
  const std::size_t count = std::size_t{Dim} * std::min(MaxAtomIdx(), capacity_);
  std::fill(coords_.get(), coords_.get() + count, T());
}

// src is read by atom index and must hold Dim * MaxAtomIdx() values, not one triple per atom in
// iteration order. Reserve comes first, since the parent may have outgrown the array.
template <class T, unsigned Dim>
template <class S>
void QvConfCartImpl<T, Dim>::SetAll(const S* src) {
  const unsigned maxAtomIdx = MaxAtomIdx();
  Reserve(maxAtomIdx);
  ConvertCoords(coords_.get(), src, Dim * maxAtomIdx);
}

// Atom slots beyond the array (an unregistered copy that missed new atoms) read as zeros.
template <class T, unsigned Dim>
template <class D>
void QvConfCartImpl<T, Dim>::GetAll(D* dst) const {
  // The caller's buffer needs room for Dim * maxAtomIdx values. With 50 indices in use and 42
  // slots stored, 126 values are converted and the last 24 are set to zero.
  const unsigned maxAtomIdx = MaxAtomIdx();
  const unsigned stored = std::min(maxAtomIdx, capacity_);
  ConvertCoords(dst, coords_.get(), Dim * stored);
  std::fill(dst + std::size_t{Dim} * stored, dst + std::size_t{Dim} * maxAtomIdx, D());
}

// Reserving for idx + 1 as well covers an atom whose index lies beyond the parent's current bound.
template <class T, unsigned Dim>
template <class S>
void QvConfCartImpl<T, Dim>::SetOne(unsigned idx, S x, S y, S z) {
  Reserve(std::max(MaxAtomIdx(), idx + 1));
  // Taken after Reserve, which may have replaced the array.
  T* p = coords_.get() + std::size_t{Dim} * idx;
  p[0] = ConvertCoord<T>(x);
  p[1] = ConvertCoord<T>(y);
  p[2] = ConvertCoord<T>(z);
}

// An index without a slot reads as the origin, in line with GetAll, and raises no error.
template <class T, unsigned Dim>
template <class D>
void QvConfCartImpl<T, Dim>::GetOne(unsigned idx, D& x, D& y, D& z) const {
  if (idx >= capacity_) {
    x = y = z = D();
    return;
  }
  const T* p = coords_.get() + std::size_t{Dim} * idx;
  x = ConvertCoord<D>(p[0]);
  y = ConvertCoord<D>(p[1]);
  z = ConvertCoord<D>(p[2]);
}

// Atoms are paired by their position in the two iterations, not by index, so the molecules may
// number them differently. With unequal counts the shorter list ends the copy after a warning, and
// the remaining atoms keep the values they had.
template <class T, unsigned Dim>
void QvConfCartImpl<T, Dim>::CopyAtomCoords(const QvMolBase& source) {
  const unsigned sourceAtoms = source.NumAtoms();
  const unsigned parentAtoms = parent_->NumAtoms();
  if (sourceAtoms != parentAtoms) {
    QvSystem::QvErrorHandler::Warning(
        "Unequal number of atoms when copying conformer coordinates: %d != %d",
        static_cast<int>(sourceAtoms), static_cast<int>(parentAtoms));
  }
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> from(source.GetAtoms());
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> to(parent_->GetAtoms());
  for (; from && to && from->IsValid() && to->IsValid(); from->Next(), to->Next()) {
    // Read in the storage type, so the source does the conversion. The zeros are what gets stored
    // if the source writes nothing.
    T x{}, y{}, z{};
    source.GetCoords(from->Target(), x, y, z);
    SetOne(to->Target()->GetIdx(), x, y, z);
  }
}

// Follows a renumbering of the parent's atoms: oldIdx[j] is the former index of the j-th atom in
// the current iteration, and GetIdx gives its new slot. With oldIdx {2, 0} and new indices 0 and
// 1, slot 2 moves to 0 and slot 0 to 1. oldIdx needs an entry for each iterated atom.
template <class T, unsigned Dim>
bool QvConfCartImpl<T, Dim>::SetCoordsArray(const unsigned* oldIdx) {
  if (oldIdx == nullptr) return false;
  const unsigned capacity = MaxAtomIdx();
  // A second array is needed because slots can trade places; moving in place would overwrite
  // values still to be read.
  std::unique_ptr<T[]> moved(new T[std::size_t{Dim} * capacity]());
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(parent_->GetAtoms());
  for (unsigned j = 0; atoms && atoms->IsValid(); atoms->Next(), ++j) {
    const unsigned from = oldIdx[j];
    const unsigned to = atoms->Target()->GetIdx();
    // An atom whose old slot was never stored here is skipped and stays at zero.
    if (from >= capacity_ || to >= capacity) continue;
    std::copy(coords_.get() + std::size_t{Dim} * from, coords_.get() + std::size_t{Dim} * (from + 1),
              moved.get() + std::size_t{Dim} * to);
  }
  coords_ = std::move(moved);
  // The new array has no headroom, so the next atom with a higher index makes Reserve grow it
  // again.
  capacity_ = capacity;
  return true;
}

// ---- QvConfTmplt: construction ---------------------------------------------------------

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent) : impl_(parent, *this) {
  // The other constructors reach this one first, so the array exists and covers the parent's
  // indices before they copy anything into it.
  impl_.Allocate(Impl::CapacityFor(parent.GetMaxAtomIdx()));
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const float* coords)
    : QvConfTmplt(parent) {
  // A null pointer leaves the zeros from Allocate, but the dimension becomes 3 either way. The
  // same holds for the three constructors that follow.
  if (coords) impl_.SetAll(coords);
  impl_.dimension_ = 3;
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const double* coords)
    : QvConfTmplt(parent) {
  if (coords) impl_.SetAll(coords);
  impl_.dimension_ = 3;
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const long double* coords)
    : QvConfTmplt(parent) {
  if (coords) impl_.SetAll(coords);
  impl_.dimension_ = 3;
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const QvHalfFloat* coords)
    : QvConfTmplt(parent) {
  if (coords) impl_.SetAll(coords);
  impl_.dimension_ = 3;
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const QvMolBase& source)
    : QvConfTmplt(parent) {
  // The qualified call assigns just the QvBase part; parent, energy and coordinates are handled
  // separately.
  QvBase::operator=(source);
  impl_.energy_ = static_cast<float>(source.GetEnergy());
  impl_.dimension_ = static_cast<int>(source.GetDimension());
  impl_.CopyAtomCoords(source);
  // A general molecule need not keep its title under the conformer tag, so it is asked for its
  // title, which is then stored as this conformer's own.
  SetTitle(source.GetTitle());
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const QvConfBase& source)
    : QvConfTmplt(parent) {
  QvBase::operator=(source);
  impl_.deleted_ = source.IsDeleted();
  impl_.energy_ = static_cast<float>(source.GetEnergy());
  impl_.dimension_ = static_cast<int>(source.GetDimension());
  // With a shared parent the indices agree, so whole slots are copied straight into the array,
  // which the delegated constructor made large enough. A conformer of another molecule may number
  // its atoms differently and is matched in iteration order.
  if (source.GetMCMol() == &parent) source.GetCoords(impl_.coords_.get());
  else impl_.CopyAtomCoords(source);
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const QvConfBase& source,
                                       const std::vector<QvTorsionAngle>& torsions)
    : QvConfTmplt(parent, source) {
  // The delegated constructor copied the source's flag; the newly derived conformer counts as live
  // even if its source was marked deleted.
  impl_.deleted_ = false;
  // A torsion that cannot be set leaves the coordinates as they were; the next one applies.
  for (const QvTorsionAngle& torsion : torsions) SetTorsion(torsion);
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::QvConfTmplt(QvMCMolBase& parent, const QvConfBase& source,
                                       const QvTransSequence& transforms)
    : QvConfTmplt(parent, source) {
  impl_.deleted_ = false;
  // The transformations are applied to the coordinates here and not kept, so GetTransforms still
  // returns an empty sequence.
  Transform(transforms);
}

template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>::~QvConfTmplt() = default;

// ---- QvConfTmplt: the molecule interface -----------------------------------------------

template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::Clear() {
  // Before the atoms go: the range zeroed is that of the atom indices in use.
  impl_.ZeroAll();
  // The atoms belong to the parent, so clearing through one conformer also affects the others that
  // use the same parent.
  impl_.parent_->ClearMCMol();
  QvMolBase::ClearBase();
  impl_.energy_ = 0.0f;
  impl_.dimension_ = 0;
}

template <class T, unsigned Dim, class Impl>
QvSystem::QvTypeId QvConfTmplt<T, Dim, Impl>::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvConfTmplt>();
}

// Conformers of different storage types have different exact ids but share that of QvConfBase, so
// code that does not care about precision can test for the base.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvConfTmplt>() || QvConfBase::IsTypeId(id);
}

// The copy refers to the same parent but is not registered with it here. Its array can therefore
// fall behind when atoms are added, which GetAll and GetOne allow for by returning zeros.
template <class T, unsigned Dim, class Impl>
QvConfTmplt<T, Dim, Impl>* QvConfTmplt<T, Dim, Impl>::CreateCopy() const {
  return new QvConfTmplt(*impl_.parent_, *this);
}

// Compatibility is judged by the index bound, not by the number of atoms. This conformer keeps its
// own parent, index and deleted flag.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::Assign(const QvMolBase& other) {
  if (impl_.MaxAtomIdx() != other.GetMaxAtomIdx()) {
    QvSystem::QvErrorHandler::Warning("Incompatible conformer size");
    return false;
  }
  if (&other == this) return true;
  CopyDataFrom(other);
  impl_.CopyAtomCoords(other);
  // Set after CopyDataFrom so that the title reported by other has the last word.
  SetTitle(other.GetTitle());
  impl_.energy_ = static_cast<float>(other.GetEnergy());
  impl_.dimension_ = static_cast<int>(other.GetDimension());
  return true;
}

// The index bounds must be equal because the coordinates are copied slot by slot, without matching
// atoms as the overload for general molecules does.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::Assign(const QvConfBase& other) {
  const QvMCMolBase* otherParent = other.GetMCMol();
  if (otherParent == nullptr || otherParent->GetMaxAtomIdx() != impl_.MaxAtomIdx()) {
    QvSystem::QvErrorHandler::Warning("Incompatible conformer size, cannot copy.");
    return false;
  }
  if (&other == this) return true;
  CopyDataFrom(other);
  // GetCoords writes directly into the array and cannot grow it, so room for the parent's current
  // indices has to be made first.
  impl_.Reserve(impl_.MaxAtomIdx());
  other.GetCoords(impl_.coords_.get());
  impl_.energy_ = static_cast<float>(other.GetEnergy());
  impl_.dimension_ = static_cast<int>(other.GetDimension());
  return true;
}

// Unlike Clear, this leaves the coordinates, the energy and the parent's atoms alone.
template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::ClearBase() {
  QvMolBase::ClearBase();
}

// The coordinates are held uncompressed, so this call and UnCompress change nothing and report
// false.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::Compress() {
  return false;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::UnCompress() {
  return false;
}

template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::NumAtoms() const {
  return impl_.parent_->NumAtoms();
}

template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::NumBonds() const {
  return impl_.parent_->NumBonds();
}

template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::Count(unsigned kind) const {
  return impl_.parent_->Count(kind);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::IsValid() const {
  return impl_.parent_->IsValid();
}

// Stored as float, so a double such as 0.1 comes back from GetEnergy rounded to float precision.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetEnergy(double energy) {
  impl_.energy_ = static_cast<float>(energy);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetEnergy(float energy) {
  impl_.energy_ = energy;
  return true;
}

// An empty title removes the entry instead of storing an empty string; HasTitle is then false and
// GetTitle falls back to the parent. Longer titles are cut, so one of 5000 characters keeps its
// first 4091.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetTitle(const std::string& title) {
  const unsigned tag = QvGetConfTitleTag();
  if (title.empty()) {
    DeleteData(tag);
    return true;
  }
  if (title.size() <= kMaxTitleLength) return SetData<std::string>(tag, title);
  return SetData<std::string>(tag, title.substr(0, kMaxTitleLength));
}

// A null pointer counts as an empty title and so removes it; std::string cannot be built from
// null.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetTitle(const char* title) {
  return SetTitle(std::string(title ? title : ""));
}

// The four array overloads differ just in the type they convert from. They overwrite the slots of
// all indices below the parent's bound and leave the dimension as it was.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const long double* coords) {
  if (coords == nullptr) return false;
  impl_.SetAll(coords);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const double* coords) {
  if (coords == nullptr) return false;
  impl_.SetAll(coords);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const float* coords) {
  if (coords == nullptr) return false;
  impl_.SetAll(coords);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const QvHalfFloat* coords) {
  if (coords == nullptr) return false;
  impl_.SetAll(coords);
  return true;
}

// The atom's index alone selects the slot, so the atom must be one of the parent's. An index past
// the end of the array makes it grow.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const QvAtomBase* atom, long double x, long double y,
                                          long double z) {
  if (atom == nullptr) return false;
  impl_.SetOne(atom->GetIdx(), x, y, z);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const QvAtomBase* atom, double x, double y,
                                          double z) {
  if (atom == nullptr) return false;
  impl_.SetOne(atom->GetIdx(), x, y, z);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const QvAtomBase* atom, float x, float y, float z) {
  if (atom == nullptr) return false;
  impl_.SetOne(atom->GetIdx(), x, y, z);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoords(const QvAtomBase* atom, QvHalfFloat x, QvHalfFloat y,
                                          QvHalfFloat z) {
  if (atom == nullptr) return false;
  impl_.SetOne(atom->GetIdx(), x, y, z);
  return true;
}

// Unlike Clear, this keeps the atoms, the energy and the title.
template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::ClearCoords() {
  impl_.dimension_ = 0;
  impl_.ZeroAll();
}

template <class T, unsigned Dim, class Impl>
double QvConfTmplt<T, Dim, Impl>::GetEnergy() const {
  return impl_.energy_;
}

// Coordinate buffers are sized by this bound, 3 * GetMaxAtomIdx() values, and not by NumAtoms.
template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::GetMaxAtomIdx() const {
  return impl_.parent_->GetMaxAtomIdx();
}

template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::GetMaxBondIdx() const {
  return impl_.parent_->GetMaxBondIdx();
}

// A returned title may be the parent's; HasTitle tells whether the conformer has one of its own.
template <class T, unsigned Dim, class Impl>
const char* QvConfTmplt<T, Dim, Impl>::GetTitle() const {
  const unsigned tag = QvGetConfTitleTag();
  if (HasData(tag)) return GetData<std::string>(tag).c_str();
  return impl_.parent_->GetMCMolTitle();
}

template <class T, unsigned Dim, class Impl>
QvAtomBase* QvConfTmplt<T, Dim, Impl>::GetAtom(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return impl_.parent_->GetAtom(pred);
}

template <class T, unsigned Dim, class Impl>
QvBondBase* QvConfTmplt<T, Dim, Impl>::GetBond(const QvAtomBase* a, const QvAtomBase* b) const {
  return impl_.parent_->GetBond(a, b);
}

template <class T, unsigned Dim, class Impl>
QvBondBase* QvConfTmplt<T, Dim, Impl>::GetBond(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return impl_.parent_->GetBond(pred);
}

// The whole buffer is written, since indices without a stored slot are filled with zeros.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(long double* coords) const {
  if (coords == nullptr) return false;
  impl_.GetAll(coords);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(double* coords) const {
  if (coords == nullptr) return false;
  impl_.GetAll(coords);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(float* coords) const {
  if (coords == nullptr) return false;
  impl_.GetAll(coords);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(QvHalfFloat* coords) const {
  if (coords == nullptr) return false;
  impl_.GetAll(coords);
  return true;
}

// True means that an atom was given, not that coordinates were ever stored for it; without a slot
// the three values are zero.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                                          long double& z) const {
  if (atom == nullptr) return false;
  impl_.GetOne(atom->GetIdx(), x, y, z);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(const QvAtomBase* atom, double& x, double& y,
                                          double& z) const {
  if (atom == nullptr) return false;
  impl_.GetOne(atom->GetIdx(), x, y, z);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(const QvAtomBase* atom, float& x, float& y,
                                          float& z) const {
  if (atom == nullptr) return false;
  impl_.GetOne(atom->GetIdx(), x, y, z);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::GetCoords(const QvAtomBase* atom, QvHalfFloat& x, QvHalfFloat& y,
                                          QvHalfFloat& z) const {
  if (atom == nullptr) return false;
  impl_.GetOne(atom->GetIdx(), x, y, z);
  return true;
}

// The atom is created in the parent and so exists for its other conformers too. OnNewAtom is the
// hook that makes room for it in this array.
template <class T, unsigned Dim, class Impl>
QvAtomBase* QvConfTmplt<T, Dim, Impl>::NewAtom(const QvAtomBase& atom) {
  return impl_.parent_->NewAtom(atom);
}

template <class T, unsigned Dim, class Impl>
QvAtomBase* QvConfTmplt<T, Dim, Impl>::NewAtom(unsigned atomicNum) {
  return impl_.parent_->NewAtom(atomicNum);
}

template <class T, unsigned Dim, class Impl>
QvBondBase* QvConfTmplt<T, Dim, Impl>::NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) {
  return impl_.parent_->NewBond(bgn, end, order);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::DeleteAtom(QvAtomBase* atom) {
  return impl_.parent_->DeleteAtom(atom);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::DeleteBond(QvBondBase* bond) {
  return impl_.parent_->DeleteBond(bond);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::IsDeleted(const QvBondBase* bond) const {
  return impl_.parent_->IsDeleted(bond);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::IsDeleted(const QvAtomBase* atom) const {
  return impl_.parent_->IsDeleted(atom);
}

// The conformer's own groups are swept first, before the parent sweeps the atoms and bonds those
// groups may refer to. The result reported is the parent's.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::Sweep() {
  QvSweepGroups(*this);
  return impl_.parent_->Sweep();
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::OrderAtoms(const std::vector<QvAtomBase*>& atoms) {
  return impl_.parent_->OrderAtoms(atoms);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::OrderBonds(const std::vector<QvBondBase*>& bonds) {
  return impl_.parent_->OrderBonds(bonds);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetRxn(bool isReaction) {
  return impl_.parent_->SetRxn(isReaction);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::IsRxn() const {
  return impl_.parent_->IsRxn();
}

template <class T, unsigned Dim, class Impl>
QvSystem::QvIterBase<QvAtomBase>* QvConfTmplt<T, Dim, Impl>::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return impl_.parent_->GetAtoms(pred);
}

template <class T, unsigned Dim, class Impl>
QvSystem::QvIterBase<QvAtomBase>* QvConfTmplt<T, Dim, Impl>::GetAtoms() const {
  return impl_.parent_->GetAtoms();
}

template <class T, unsigned Dim, class Impl>
QvSystem::QvIterBase<QvBondBase>* QvConfTmplt<T, Dim, Impl>::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return impl_.parent_->GetBonds(pred);
}

template <class T, unsigned Dim, class Impl>
QvSystem::QvIterBase<QvBondBase>* QvConfTmplt<T, Dim, Impl>::GetBonds() const {
  return impl_.parent_->GetBonds();
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetDimension(unsigned dimension) {
  impl_.dimension_ = static_cast<int>(dimension);
  return true;
}

template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::GetDimension() const {
  return static_cast<unsigned>(impl_.dimension_);
}

// Perception flags sit in the parent, so setting or resetting them through one conformer changes
// what the others report.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::HasPerceived(unsigned bits) const {
  return impl_.parent_->HasPerceived(bits);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetPerceived(unsigned bits, bool flag) {
  return impl_.parent_->SetPerceived(bits, flag);
}

template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::ResetPerceived() {
  impl_.parent_->ResetPerceived();
}

// Groups are looked up on *this, not on the parent, so two conformers of one molecule can have
// different groups.
template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::NumGroups() const {
  return QvMolNumGroups(*this);
}

template <class T, unsigned Dim, class Impl>
QvGroupBase* QvConfTmplt<T, Dim, Impl>::NewGroup(unsigned groupType,
                                                 const QvAtomBondSet& members) {
  return QvMolNewGroup(*this, groupType, members);
}

template <class T, unsigned Dim, class Impl>
QvGroupBase* QvConfTmplt<T, Dim, Impl>::NewGroup(unsigned groupType,
                                                 const std::vector<QvAtomBase*>& atoms,
                                                 const std::vector<QvBondBase*>& bonds) {
  return QvMolNewGroup(*this, groupType, atoms, bonds);
}

template <class T, unsigned Dim, class Impl>
QvGroupBase* QvConfTmplt<T, Dim, Impl>::NewGroup(unsigned groupType,
                                                 const std::vector<QvBondBase*>& bonds) {
  return QvMolNewGroup(*this, groupType, bonds);
}

template <class T, unsigned Dim, class Impl>
QvGroupBase* QvConfTmplt<T, Dim, Impl>::NewGroup(unsigned groupType,
                                                 const std::vector<QvAtomBase*>& atoms) {
  return QvMolNewGroup(*this, groupType, atoms);
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::DeleteGroup(QvGroupBase* group) {
  return QvMolDeleteGroup(*this, group);
}

template <class T, unsigned Dim, class Impl>
QvGroupBase* QvConfTmplt<T, Dim, Impl>::GetGroup(
    const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const {
  return QvMolGetGroup(*this, pred);
}

template <class T, unsigned Dim, class Impl>
QvSystem::QvIterBase<QvGroupBase>* QvConfTmplt<T, Dim, Impl>::GetGroups(
    const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const {
  return QvMolGetGroups(*this, pred);
}

template <class T, unsigned Dim, class Impl>
QvSystem::QvIterBase<QvGroupBase>* QvConfTmplt<T, Dim, Impl>::GetGroups() const {
  return QvMolGetGroups(*this);
}

// ---- QvConfTmplt: the conformer interface ----------------------------------------------

template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::OnNewAtom(const QvAtomBase& source, QvAtomBase* atom) {
  // Done before the early return, so the array covers the new index even when there are no source
  // coordinates to copy.
  impl_.Reserve(impl_.MaxAtomIdx());
  const QvMolBase* sourceMol = source.GetParent();
  if (atom == nullptr || sourceMol == nullptr) return;
  T x{}, y{}, z{};
  // Asking the source atom's own parent lets the coordinates come from another molecule.
  sourceMol->GetCoords(&source, x, y, z);
  impl_.SetOne(atom->GetIdx(), x, y, z);
}

template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::OnNewAtom(QvAtomBase*) {
  impl_.Reserve(impl_.MaxAtomIdx());
}

// Bonds have no coordinates, so there is nothing to adjust.
template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::OnNewBond(QvBondBase*) {}

// The slot is left in place, because the remaining atoms are still found by their old indices.
// Renumbering is handled by SetCoordsArray.
template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::OnDeleteAtom(QvAtomBase*) {
  return true;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::OnDeleteBond(QvBondBase*) {
  return true;
}

// Ignoring null keeps parent_ usable, since the other methods dereference it without a test. The
// array is not resized for the new parent here.
template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::SetMCMol(QvMCMolBase* parent) {
  if (parent != nullptr) impl_.parent_ = parent;
}

template <class T, unsigned Dim, class Impl>
QvMCMolBase* QvConfTmplt<T, Dim, Impl>::GetMCMol() {
  return impl_.parent_;
}

template <class T, unsigned Dim, class Impl>
const QvMCMolBase* QvConfTmplt<T, Dim, Impl>::GetMCMol() const {
  return impl_.parent_;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetIdx(unsigned idx) {
  impl_.index_ = idx;
  return true;
}

template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::GetIdx() const {
  return impl_.index_;
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::IsDeleted() const {
  return impl_.deleted_;
}

// Sets the flag and nothing more; the coordinates stay in memory and can still be read.
template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::Delete() {
  impl_.deleted_ = true;
}

// One empty sequence is shared by the conformers of this storage type. Being static, it outlives
// the conformer it was asked from.
template <class T, unsigned Dim, class Impl>
const QvTransSequence& QvConfTmplt<T, Dim, Impl>::GetTransforms() const {
  static const QvTransSequence none;
  return none;
}

// With float storage the view points at the array itself and Apply changes it in place. Other
// types work on a float copy, so after Commit the coordinates carry float precision at most.
template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::Transform(const QvTransBase& transform) {
  QvConfFloatCoords view(*this);
  if (view.GetCoords() != nullptr) transform.Apply(view.GetCoords(), GetMaxAtomIdx());
  view.Commit();
}

// One view serves the whole sequence, so the conversion to float and back happens once rather than
// per transformation. The order matters: a turn followed by a shift generally differs from the
// shift followed by the turn.
template <class T, unsigned Dim, class Impl>
void QvConfTmplt<T, Dim, Impl>::Transform(const QvTransSequence& transforms) {
  QvConfFloatCoords view(*this);
  const unsigned maxAtomIdx = GetMaxAtomIdx();
  if (view.GetCoords() != nullptr) {
    for (const QvTransBase* transform : transforms.GetDeque())
      transform->Apply(view.GetCoords(), maxAtomIdx);
  }
  view.Commit();
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::HasTitle() const {
  return HasData(QvGetConfTitleTag());
}

// The pointer goes stale once the array is replaced, which happens when Reserve grows it or
// SetCoordsArray reorders it.
template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::GetCoordsPtr(void*& coords) {
  coords = impl_.coords_.get();
  return CoordsTypeCode<T>();
}

template <class T, unsigned Dim, class Impl>
unsigned QvConfTmplt<T, Dim, Impl>::GetCoordsPtr(const void*& coords) const {
  coords = impl_.coords_.get();
  return CoordsTypeCode<T>();
}

template <class T, unsigned Dim, class Impl>
bool QvConfTmplt<T, Dim, Impl>::SetCoordsArray(const unsigned* oldIdx) {
  return impl_.SetCoordsArray(oldIdx);
}

// The template bodies are in this source file, so other units can link only against the types
// listed here. A further storage type needs its own pair of lines and a branch in CoordsTypeCode.
template class QvConfCartImpl<float, 3>;
template class QvConfCartImpl<double, 3>;
template class QvConfCartImpl<long double, 3>;
template class QvConfCartImpl<QvHalfFloat, 3>;
template class QvConfTmplt<float, 3, QvConfCartImpl<float, 3>>;
template class QvConfTmplt<double, 3, QvConfCartImpl<double, 3>>;
template class QvConfTmplt<long double, 3, QvConfCartImpl<long double, 3>>;
template class QvConfTmplt<QvHalfFloat, 3, QvConfCartImpl<QvHalfFloat, 3>>;

// ---- QvConfFloatCoords -----------------------------------------------------------------

QvConfFloatCoords::QvConfFloatCoords(QvConfBase& conf)
    : QvConfFloatCoords(static_cast<const QvConfBase&>(conf)) {
  // Set only when a copy was made; with float storage changes land in the conformer directly and
  // there is nothing to write back.
  if (copy_) writeback_ = &conf;
}

// The const conformer's own array is handed out mutable only to share one member; a view
// built this way has no writeback and is only read.
QvConfFloatCoords::QvConfFloatCoords(const QvConfBase& conf) {
  const void* own = nullptr;
  if (conf.GetCoordsPtr(own) == QvCoordsType::Float) {
    coords_ = const_cast<float*>(static_cast<const float*>(own));
    return;
  }
  const unsigned maxAtomIdx = conf.GetMaxAtomIdx();
  // Without atoms no copy is made and no array is handed out, which is why Transform tests the
  // pointer before applying anything.
  if (maxAtomIdx == 0) return;
  copy_ = std::make_unique<std::vector<float>>(std::size_t{3} * maxAtomIdx, 0.0f);
  conf.GetCoords(copy_->data());
  coords_ = copy_->data();
}

QvConfFloatCoords::~QvConfFloatCoords() = default;

// Ends the view as well as writing it back: the pointers are cleared, so a second call does
// nothing. A view over other than float storage that is destroyed without Commit leaves the
// conformer unchanged.
void QvConfFloatCoords::Commit() {
  if (writeback_ != nullptr && copy_) writeback_->SetCoords(static_cast<const float*>(copy_->data()));
  copy_.reset();
  coords_ = nullptr;
  writeback_ = nullptr;
}

}  // namespace QvChem
