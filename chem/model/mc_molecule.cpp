/*
 * Implements a molecule whose atoms and bonds live in one graph while coordinates, energy and
 * groups live in a list of owned conformers. Graph calls go to graph_; calls about geometry,
 * energy or groups go to the conformer GetActive picks: the top of the active stack, else the
 * first live one. New and deleted atoms and bonds are handled in the graph first, then announced
 * to the conformers. Copies keep that order too, because the graph copy fills the maps with which
 * groups are rebuilt on the new atoms. DeleteConf only marks a conformer; a sweep destroys it and
 * renumbers the rest.
 */
#include "chem/model/mc_molecule.h"

#include <algorithm>
#include <cmath>  // std::isfinite of the energy
#include <memory>

#include "chem/model/group.h"
#include "foundation/composite_iterators.h"
#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"
#include "chem/model/object_predicates.h"  // NotDeletedConf
#include "foundation/scratch_array.h"

namespace QvChem {

using QvPlatform::QvHalfFloat;

// ---- QvMCMolImpl -----------------------------------------------------------------------

template <class T, unsigned Dim>
QvMCMolImpl<T, Dim>::~QvMCMolImpl() {
  // The list holds raw owning pointers, so the conformers have to be destroyed here by hand.
  DeleteConfs();
}

// Compares addresses only, so conf itself is not read; null is never owned.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::Owns(const QvConfBase* conf) const {
  return conf != nullptr && std::find(confs_.begin(), confs_.end(), conf) != confs_.end();
}

template <class T, unsigned Dim>
void QvMCMolImpl<T, Dim>::RemoveFromStack(const QvConfBase* conf) {
  active_.erase(std::remove(active_.begin(), active_.end(), conf), active_.end());
}

// Takes ownership of conf, appends it and gives it the next index. Indices are handed out without
// reuse until a sweep: with conformers 0, 1, 2 and number 1 marked deleted, the next one gets 3;
// had SweepConfs run first, it would get 2.
template <class T, unsigned Dim>
void QvMCMolImpl<T, Dim>::AddConf(QvConfBase* conf) {
  // push_back may throw while the list grows; until the pointer is in the list, this guard is what
  // frees the conformer.
  std::unique_ptr<QvConfBase> owned(conf);
  confs_.push_back(conf);
  owned.release();
  conf->SetIdx(nextIdx_++);
  // A copy of a deleted conformer arrives deleted: counted, so NumConfs stays the number of
  // live conformers, and never made active.
  if (conf->IsDeleted()) {
    ++deletedCount_;
    return;
  }
  // Holds only for the first entry of an empty list. If that entry arrived deleted, the second one
  // is not made active here either, and GetActive finds it as the first live conformer instead.
  if (confs_.size() == 1) SetActive(conf);
}

// Leaves the state of an empty list: no stack, no deleted count, and indices starting at 0 again.
// No conformer is active afterwards until one is added, so callers that need one follow up with
// NewConf.
template <class T, unsigned Dim>
void QvMCMolImpl<T, Dim>::DeleteConfs() {
  // The stack holds borrowed pointers to the conformers destroyed on the next line, so it goes
  // first.
  active_.clear();
  for (QvConfBase* conf : confs_) delete conf;
  deletedCount_ = 0;
  nextIdx_ = 0;
  // Swapping with a temporary gives the list's memory back too, which clear() would not have to
  // do.
  std::vector<QvConfBase*>().swap(confs_);
}

// Every occurrence leaves the stack: a conformer pushed twice must not be returned as
// active once it is deleted, nor left behind when SweepConfs destroys it.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::DeleteConf(QvConfBase* conf) {
  // A pointer outside the list is refused before anything is read through it.
  if (!Owns(conf)) return false;
  RemoveFromStack(conf);
  // Counted only on the change from live to deleted, so a second call for the same conformer still
  // answers true but leaves deletedCount_ right.
  if (!conf->IsDeleted()) {
    ++deletedCount_;
    conf->Delete();
  }
  return true;
}

template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::ReplaceConf(QvConfBase* conf, QvConfBase* replacement) {
  // The checks come before the first change, so a refusal leaves the list, the stack and the
  // caller's ownership of replacement as they were.
  if (conf == replacement || !Owns(conf) || replacement == nullptr) return false;
  // The replacement must already be bound to this molecule, yet not be in the list; otherwise the
  // list would hold it twice and DeleteConfs would delete it twice.
  if (replacement->GetMCMol() != owner_ || Owns(replacement)) return false;
  *std::find(confs_.begin(), confs_.end(), conf) = replacement;
  // Each occurrence on the stack is exchanged in place, so the depth and order of the stack stay
  // the same and no entry points at the conformer destroyed below.
  std::replace(active_.begin(), active_.end(), conf, replacement);
  // The two adjustments carry the count over: a deleted conformer replaced by a live one lowers it
  // by 1, a live one by a deleted copy raises it by 1, and two of the same state leave it alone.
  if (conf->IsDeleted()) --deletedCount_;
  if (replacement->IsDeleted()) ++deletedCount_;
  // The index is read from conf, so this has to come before the delete.
  replacement->SetIdx(conf->GetIdx());
  delete conf;
  return true;
}

// Destroys marked conformers and closes the gaps in the list. Pointers to them held by callers are
// dead afterwards, and the indices of the survivors may change.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::SweepConfs() {
  // Without marks the list needs no packing, and only the renumbering below is run.
  if (deletedCount_ != 0) {
    deletedCount_ = 0;
    std::size_t kept = 0;
    for (QvConfBase* conf : confs_) {
      if (conf->IsDeleted()) {
        // Pushed again after DeleteConf: still on the stack, and about to be destroyed.
        RemoveFromStack(conf);
        delete conf;
      } else {
        // Packs the list in place. kept never passes the position being read, so no unread entry
        // is overwritten: for [A, B deleted, C], A stays in slot 0, C moves to slot 1, and the
        // resize to 2 drops the leftover slot.
        confs_[kept++] = conf;
      }
    }
    confs_.resize(kept);
  }
  // Renumbering runs even when nothing was deleted, because OrderConfs changes positions but
  // leaves the indices alone. It also resets nextIdx_ to the list size, where AddConf goes on
  // counting.
  nextIdx_ = 0;
  for (QvConfBase* conf : confs_) conf->SetIdx(nextIdx_++);
  return true;
}

// Conformers of other molecules and repeats are passed over, so the list never holds a
// conformer twice or one it does not own.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::OrderConfs(const std::vector<QvConfBase*>& order) {
  // Works on a copy in which each taken entry is set to null, so a repeated conformer is no longer
  // found the second time. For the list [A, B, C] and the order [C, A, C] the result is [C, A, B].
  std::vector<QvConfBase*> rest = confs_;
  std::vector<QvConfBase*> ordered;
  ordered.reserve(confs_.size());
  for (QvConfBase* conf : order) {
    auto at = std::find(rest.begin(), rest.end(), conf);
    // The null test is needed besides the search: a null in order would otherwise match a slot
    // already taken and put a null into the list.
    if (conf == nullptr || at == rest.end()) continue;
    ordered.push_back(conf);
    *at = nullptr;
  }
  // Entries the caller did not name keep their relative order, deleted ones included, so the new
  // list has the same conformers as the old one and ownership is unchanged.
  for (QvConfBase* conf : rest)
    if (conf != nullptr) ordered.push_back(conf);
  confs_.swap(ordered);
  return true;
}

// A null conformer, or one of another molecule, is not taken: the stack would then hand out
// a pointer this molecule cannot keep valid.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::SetActive(QvConfBase* conf) {
  if (conf == nullptr || conf->GetMCMol() != owner_) return false;
  // Replaces the top only and keeps the entries below. With the stack [B, A], SetActive(C) gives
  // [C, A], while PushActive(C) gives [C, B, A]. On an empty stack the two do the same.
  if (!active_.empty()) active_.pop_front();
  active_.push_front(conf);
  return true;
}

// Puts conf on top and remembers the former active conformer below it, so a matching PopActive
// brings that one back. The same conformer may be on the stack more than once.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::PushActive(QvConfBase* conf) {
  if (conf == nullptr || conf->GetMCMol() != owner_) return false;
  active_.push_front(conf);
  return true;
}

// Popping an empty stack is allowed. Once the last entry is gone the answer comes from GetActive's
// fallback, so it can be a conformer that was never pushed.
template <class T, unsigned Dim>
QvConfBase* QvMCMolImpl<T, Dim>::PopActive() {
  if (!active_.empty()) active_.pop_front();
  return GetActive();
}

// Answers null only when the stack is empty and no live conformer is left. The fallback is worked
// out on each call and not stored, so after the active conformer is deleted the answer follows the
// list order, which OrderConfs can change.
template <class T, unsigned Dim>
QvConfBase* QvMCMolImpl<T, Dim>::GetActive() const {
  if (!active_.empty()) return active_.front();
  if (NumConfs() == 0) return nullptr;
  for (QvConfBase* conf : confs_)
    if (!conf->IsDeleted()) return conf;
  return nullptr;
}

template <class T, unsigned Dim>
QvSystem::QvIterBase<QvConfBase>* QvMCMolImpl<T, Dim>::GetConfs() const {
  // With nothing marked deleted, the plain iterator over the list gives the same result without a
  // test for each entry.
  if (deletedCount_ == 0) return new QvSystem::QvVectorPtrIter<QvConfBase>(confs_);
  return new QvSystem::QvPredVectorPtrIter<NotDeletedConf<T, Dim>>(NotDeletedConf<T, Dim>(),
                                                                    confs_);
}

template <class T, unsigned Dim>
QvSystem::QvIterBase<QvConfBase>* QvMCMolImpl<T, Dim>::GetConfs(
    const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const {
  using Filter = QvSystem::QvPredVectorPtrIter<QvSystem::QvUnaryPredicate<QvConfBase>>;
  if (deletedCount_ == 0) return new Filter(pred, confs_);
  // The caller's predicate is joined with the live test, so a marked conformer is left out even
  // where pred accepts it.
  return new Filter(QvSystem::QvAnd<QvConfBase>(NotDeletedConf<T, Dim>(), pred), confs_);
}

// Replaces the conformers by copies of the source's live ones. The graph must have been copied
// first, since atomMap and bondMap lead from the source's indices to this molecule's members. The
// source must not be the owner itself, whose conformers the first line destroys; AssignMapped
// returns early in that case.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::CopyConfs(const QvMCMolBase& source, QvAtomBase* const* atomMap,
                                    QvBondBase* const* bondMap) {
  DeleteConfs();
  const QvConfBase* sourceActive = source.GetActive();
  // The maps are indexed by source index, so their length is the index space and not the number of
  // atoms, which is smaller when there are gaps.
  const unsigned atomSpace = source.GetMaxAtomIdx();
  const unsigned bondSpace = source.GetMaxBondIdx();
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(source.GetConfs());
  for (; confs->IsValid(); confs->Next()) {
    const QvConfBase* from = confs->Target();
    // NewConf already registers the copy with the owner, so it is in the list and owned before its
    // groups are touched.
    QvConfBase* copy = owner_->NewConf(from);
    // Groups point at atoms and bonds, so they are made anew through the maps; a list carried over
    // as it is would refer to the source's graph.
    if (from->NumGroups() != 0) {
      QvClearGroups(*copy);
      QvCloneGroups(*copy, *from, std::vector<QvAtomBase*>(atomMap, atomMap + atomSpace),
                    std::vector<QvBondBase*>(bondMap, bondMap + bondSpace));
    }
    // The first copy became active when it was added. SetActive replaces that entry, so the stack
    // ends with a single one, the counterpart of the source's active conformer; deeper entries of
    // the source's stack are not copied.
    if (from == sourceActive) SetActive(copy);
  }
  return true;
}

// Leaves exactly one conformer, made from mol, and makes it active. Because the old conformers are
// destroyed first, mol must not be one of them; Assign copies such a source out beforehand.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::SetConfFromMol(const QvMolBase& mol) {
  DeleteConfs();
  return SetActive(owner_->NewConf(&mol));
}

// Marked conformers are passed over, as they only wait for the sweep. The result is true when each
// live conformer reported success, and also when there is none.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::NotifyDeleteAtom(QvAtomBase* atom) {
  bool all = true;
  // The call stands to the left of && so that it is made even after an earlier failure; with the
  // operands swapped, the first false would keep the remaining conformers from being told.
  for (QvConfBase* conf : confs_)
    if (!conf->IsDeleted()) all = conf->OnDeleteAtom(atom) && all;
  return all;
}

// Works as NotifyDeleteAtom does: one failing conformer makes the result false but does not stop
// the loop.
template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::NotifyDeleteBond(QvBondBase* bond) {
  bool all = true;
  for (QvConfBase* conf : confs_)
    if (!conf->IsDeleted()) all = conf->OnDeleteBond(bond) && all;
  return all;
}

template <class T, unsigned Dim>
bool QvMCMolImpl<T, Dim>::SweepCoords(const unsigned* oldIdx) {
  // Marked conformers are destroyed first, so the loop below hands the index table to survivors
  // only.
  SweepConfs();
  bool all = true;
  for (QvConfBase* conf : confs_) all = conf->SetCoordsArray(oldIdx) && all;
  return all;
}

// ---- QvMCMolTmplt: construction and copies ---------------------------------------------

template <class T, unsigned Dim, class G, class C, class Conf>
QvMCMolTmplt<T, Dim, G, C, Conf>::QvMCMolTmplt() : confs_(*this), graph_(this) {
  // A new molecule starts with one conformer, which AddConf makes active since the list was empty,
  // so coordinates can be set without a call to NewConf.
  NewConf();
}

// Copies the graph and the live conformers. Unlike the default constructor it adds no conformer of
// its own, so a source without live conformers gives a copy without one.
template <class T, unsigned Dim, class G, class C, class Conf>
QvMCMolTmplt<T, Dim, G, C, Conf>::QvMCMolTmplt(const QvMCMolBase& other)
    : confs_(*this), graph_(this) {
  const unsigned atomSpace = other.GetMaxAtomIdx();
  const unsigned bondSpace = other.GetMaxBondIdx();
  QV_SCRATCH_ARRAY(QvAtomBase*, atomMap, atomSpace);
  QV_SCRATCH_ARRAY(QvBondBase*, bondMap, bondSpace);
  // Comes before CopyConfs because it fills the two maps that call reads.
  graph_.Assign(other, false, false, atomMap, bondMap);
  confs_.CopyConfs(other, atomMap, bondMap);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvMCMolTmplt<T, Dim, G, C, Conf>::QvMCMolTmplt(const QvMolBase& other)
    : confs_(*this), graph_(this) {
  CopyFromMol(other);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvMCMolTmplt<T, Dim, G, C, Conf>::~QvMCMolTmplt() = default;

// Takes over any molecule as one graph and one conformer; shared by the constructor and Assign.
// The graph comes first for the maps, then the conformer, then its data, groups and title.
template <class T, unsigned Dim, class G, class C, class Conf>
void QvMCMolTmplt<T, Dim, G, C, Conf>::CopyFromMol(const QvMolBase& other) {
  const unsigned atomSpace = other.GetMaxAtomIdx();
  const unsigned bondSpace = other.GetMaxBondIdx();
  QV_SCRATCH_ARRAY(QvAtomBase*, atomMap, atomSpace);
  QV_SCRATCH_ARRAY(QvBondBase*, bondMap, bondSpace);
  graph_.Assign(other, false, false, atomMap, bondMap);
  confs_.SetConfFromMol(other);
  // Not tested for null: SetConfFromMol has just added a conformer and made it active.
  QvConfBase* active = confs_.GetActive();
  active->CopyDataFrom(other);
  // Groups are kept in the generic data, so whatever group list the data copy left is emptied
  // before groups are built on the new atoms. The order matters: a data copy made later could
  // overwrite the rebuilt list.
  QvClearGroups(*active);
  if (other.NumGroups() != 0) {
    QvCloneGroups(*active, other, std::vector<QvAtomBase*>(atomMap, atomMap + atomSpace),
                  std::vector<QvBondBase*>(bondMap, bondMap + bondSpace));
  }
  // Asked through other's GetTitle, so a multi-conformer source answers with its own title or, if
  // that is empty, with the title of its active conformer.
  active->SetTitle(other.GetTitle());
}

// Keeps one geometry whatever the source is; AssignMapped is the call that keeps the whole list.
// Assigning a molecule to itself changes nothing, so in that case its conformers all stay.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::Assign(const QvMolBase& other) {
  if (&other == this) return true;
  // One of our own conformers would be destroyed before it is read: copy it out first.
  const auto* conf = dynamic_cast<const QvConfBase*>(&other);
  if (conf != nullptr && conf->GetMCMol() == this) {
    // The detached copy has to outlive the nested call, which reads from it after the conformer
    // has been destroyed.
    std::unique_ptr<QvMolBase> detached(conf->CreateMolCopy());
    return Assign(*detached);
  }
  // The old conformers go before the graph is replaced, so none of them is left beside atoms it
  // was not made for.
  confs_.DeleteConfs();
  CopyFromMol(other);
  return true;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::Assign(const QvMCMolBase& other) {
  // The cast selects the overload for a general molecule. Without it the call would resolve to
  // this same function and recurse without end.
  return Assign(static_cast<const QvMolBase&>(other));
}

// Either map may be null if the caller does not want it. A map that is given needs room for
// other's full atom or bond index space. Assigning a molecule to itself returns at once and leaves
// the maps unwritten.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::AssignMapped(const QvMCMolBase& other,
                                                    QvAtomBase** atomMap,
                                                    QvBondBase** bondMap) {
  if (&other == this) return true;
  const unsigned atomSpace = other.GetMaxAtomIdx();
  const unsigned bondSpace = other.GetMaxBondIdx();
  // A scratch array is needed only for a missing map: with atomMap given and bondMap null, the
  // first has length 0 and the second bondSpace.
  QV_SCRATCH_ARRAY(QvAtomBase*, scratchAtomMap, atomMap ? 0 : atomSpace);
  QV_SCRATCH_ARRAY(QvBondBase*, scratchBondMap, bondMap ? 0 : bondSpace);
  QvAtomBase** const atoms = atomMap ? atomMap : scratchAtomMap;
  QvBondBase** const bonds = bondMap ? bondMap : scratchBondMap;
  confs_.DeleteConfs();
  graph_.Assign(other, false, false, atoms, bonds);
  confs_.CopyConfs(other, atoms, bonds);
  return true;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvMCMolTmplt<T, Dim, G, C, Conf>* QvMCMolTmplt<T, Dim, G, C, Conf>::CreateCopy() const {
  // The cast picks the constructor that copies the graph and then each live conformer through the
  // maps. For plain *this the class's own copy constructor would be the closer match.
  return new QvMCMolTmplt(static_cast<const QvMCMolBase&>(*this));
}

template <class T, unsigned Dim, class G, class C, class Conf>
void QvMCMolTmplt<T, Dim, G, C, Conf>::Clear() {
  ClearMCMol();
  confs_.DeleteConfs();
  QvMolBase::ClearBase();
  // Brings back the state the default constructor leaves, one new active conformer; DeleteConfs
  // alone would leave none.
  NewConf();
}

template <class T, unsigned Dim, class G, class C, class Conf>
void QvMCMolTmplt<T, Dim, G, C, Conf>::ClearMCMol() {
  graph_.Clear();
  QvMolBase::ClearBase();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::ResetConfs() {
  confs_.DeleteConfs();
  // NewConf has already made the conformer active, as the list was empty. SetActive puts the same
  // pointer on top again and supplies the result.
  return SetActive(NewConf());
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvTypeId QvMCMolTmplt<T, Dim, G, C, Conf>::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvMCMolTmplt>();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvMCMolTmplt>() || QvMCMolBase::IsTypeId(id);
}

template <class T, unsigned Dim, class G, class C, class Conf>
void QvMCMolTmplt<T, Dim, G, C, Conf>::ClearBase() {
  QvMolBase::ClearBase();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::Compress() {
  return false;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::UnCompress() {
  return false;
}

// ---- QvMCMolTmplt: graph and own logic -------------------------------------------------

template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::NumAtoms() const {
  return graph_.NumAtoms();
}

template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::NumBonds() const {
  return graph_.NumBonds();
}

// The graph is asked first and any count but zero is final. A zero leads on to the conformers: if
// the graph answers 0 for Conformers and three are live, the result is 3; for other kinds it stays
// 0.
template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::Count(unsigned kind) const {
  if (const unsigned count = graph_.Count(kind)) return count;
  return kind == QvCountKind::Conformers ? confs_.NumConfs() : 0;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::IsValid() const {
  // Takes at least one atom and one live conformer, so a newly made molecule, which has a
  // conformer but no atoms, is not valid yet.
  return graph_.NumAtoms() != 0 && confs_.NumConfs() != 0;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetTitle(const std::string& title) {
  // Sets the title kept with the graph and leaves the conformers' titles alone. A title that is
  // not empty hides theirs in GetTitle.
  return graph_.SetTitle(title);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetTitle(const char* title) {
  return graph_.SetTitle(title);
}

// The molecule's own title wins, then a title of the active conformer that is not empty. If
// neither exists the own, empty title is returned, so the answer can change with the active
// conformer but does not turn into null.
template <class T, unsigned Dim, class G, class C, class Conf>
const char* QvMCMolTmplt<T, Dim, G, C, Conf>::GetTitle() const {
  const char* own = graph_.GetTitle();
  if (own[0] != '\0') return own;
  const QvConfBase* active = confs_.GetActive();
  if (active != nullptr && active->HasTitle()) {
    const char* confTitle = active->GetTitle();
    if (confTitle != nullptr && confTitle[0] != '\0') return confTitle;
  }
  return own;
}

template <class T, unsigned Dim, class G, class C, class Conf>
const char* QvMCMolTmplt<T, Dim, G, C, Conf>::GetMCMolTitle() const {
  return graph_.GetTitle();
}

template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::GetMaxAtomIdx() const {
  return graph_.GetMaxAtomIdx();
}

template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::GetMaxBondIdx() const {
  return graph_.GetMaxBondIdx();
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvAtomBase* QvMCMolTmplt<T, Dim, G, C, Conf>::GetAtom(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return graph_.GetAtom(pred);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvBondBase* QvMCMolTmplt<T, Dim, G, C, Conf>::GetBond(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return graph_.GetBond(pred);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvAtomBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewAtom(const QvAtomBase& atom) {
  // Read first: the source may be an atom of this molecule.
  double x = 0.0, y = 0.0, z = 0.0;
  // For a multi-conformer source these are the coordinates in its active conformer. An atom
  // without a parent keeps the zeros set above.
  if (const QvMolBase* sourceMol = atom.GetParent()) sourceMol->GetCoords(&atom, x, y, z);
  QvAtomBase* made = graph_.NewAtom(atom);
  // The whole list is told, marked conformers included, and only after the graph has made the atom
  // they receive.
  for (QvConfBase* conf : confs_.GetConfVector()) conf->OnNewAtom(atom, made);
  // Only the active conformer gets the source's position. It is set after OnNewAtom, so it
  // replaces whatever that call gave the new atom there.
  if (QvConfBase* active = confs_.GetActive()) active->SetCoords(made, x, y, z);
  return made;
}

// Has no source to take a position from, so no coordinates are set here; what the new atom starts
// with is left to each conformer's OnNewAtom.
template <class T, unsigned Dim, class G, class C, class Conf>
QvAtomBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewAtom(unsigned atomicNum) {
  QvAtomBase* made = graph_.NewAtom(atomicNum);
  for (QvConfBase* conf : confs_.GetConfVector()) conf->OnNewAtom(made);
  return made;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvBondBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewBond(QvAtomBase* bgn, QvAtomBase* end,
                                                      unsigned order) {
  QvBondBase* made = graph_.NewBond(bgn, end, order);
  // The graph can refuse a bond by answering null; the conformers are then not told, and the
  // caller gets the null.
  if (made != nullptr)
    for (QvConfBase* conf : confs_.GetConfVector()) conf->OnNewBond(made);
  return made;
}

// A false result has two meanings: the graph refused and nothing was deleted, or the atom is
// deleted but a conformer reported failure. Perceived flags are reset in either case, because that
// happens before the attempt.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::DeleteAtom(QvAtomBase* atom) {
  ResetPerceived();
  if (!graph_.DeleteAtom(atom)) return false;
  return confs_.NotifyDeleteAtom(atom);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::DeleteBond(QvBondBase* bond) {
  ResetPerceived();
  // The conformers hear of the bond only once the graph has accepted the deletion.
  if (!graph_.DeleteBond(bond)) return false;
  return confs_.NotifyDeleteBond(bond);
}

// Null counts as not deleted. The mark is read from the bond itself, with no check that it belongs
// to this molecule.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::IsDeleted(const QvBondBase* bond) const {
  return bond != nullptr && bond->IsDeleted();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::IsDeleted(const QvAtomBase* atom) const {
  return atom != nullptr && atom->IsDeleted();
}

// Removes deleted atoms and bonds for good, and deleted conformers with them, since SweepCoords
// starts with SweepConfs. Pointers to deleted members and conformers end here. The steps depend on
// their order: groups, old indices, graph, coordinates.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::Sweep() {
  // Groups are swept while the deleted atoms and bonds still exist, so that their marks can be
  // read. Marked conformers are skipped because they are destroyed below.
  for (QvConfBase* conf : confs_.GetConfVector())
    if (!conf->IsDeleted()) QvSweepGroups(*conf);
  const unsigned atomCount = graph_.NumAtoms();
  QV_SCRATCH_ARRAY(unsigned, oldIdx, atomCount);
  unsigned j = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(graph_.GetAtoms());
  // Notes the old indices before the graph renumbers its atoms. If the iterator yields atoms with
  // indices 0, 2 and 3, oldIdx is {0, 2, 3}, so new slot 1 refers back to old slot 2. The test on
  // j keeps the writes inside the array.
  for (; atoms->IsValid() && j < atomCount; atoms->Next()) oldIdx[j++] = atoms->Target()->GetIdx();
  // The iterator walks the graph, so it is released before the sweep rearranges what it walks
  // over.
  atoms.reset();
  // When the graph's sweep fails, the conformers' coordinates and the conformer list are left as
  // they were; the groups have been swept by then.
  if (!graph_.Sweep()) return false;
  return confs_.SweepCoords(oldIdx);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::OrderAtoms(const std::vector<QvAtomBase*>& atoms) {
  return graph_.OrderAtoms(atoms);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::OrderBonds(const std::vector<QvBondBase*>& bonds) {
  return graph_.OrderBonds(bonds);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvAtomBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return graph_.GetAtoms(pred);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvAtomBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetAtoms() const {
  return graph_.GetAtoms();
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvBondBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return graph_.GetBonds(pred);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvBondBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetBonds() const {
  return graph_.GetBonds();
}

// Perceived flags are kept with the graph, so they hold for the molecule as a whole and do not
// change with the active conformer.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::HasPerceived(unsigned bits) const {
  return graph_.HasPerceived(bits);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetPerceived(unsigned bits, bool flag) {
  return graph_.SetPerceived(bits, flag);
}

template <class T, unsigned Dim, class G, class C, class Conf>
void QvMCMolTmplt<T, Dim, G, C, Conf>::ResetPerceived() {
  graph_.ResetPerceived();
}

// ---- QvMCMolTmplt: the active conformer ------------------------------------------------

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetEnergy(double energy) {
  // The energy goes on as a float whatever the molecule's coordinate type, so a double is rounded:
  // 0.1 is passed on as about 0.10000000149.
  return SetEnergy(static_cast<float>(energy));
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetEnergy(float energy) {
  QvConfBase* active = confs_.GetActive();
  // GetActive falls back to the first live conformer, so this happens only when there is no live
  // one, as after DeleteConfs.
  if (active == nullptr) {
    QvSystem::QvErrorHandler::Warning("QvMol::SetEnergy() : no active conformer");
    return false;
  }
  return active->SetEnergy(energy);
}

// Gives 0.0 both for a real energy of zero and when there is nothing usable; only the warning
// tells these cases apart.
template <class T, unsigned Dim, class G, class C, class Conf>
double QvMCMolTmplt<T, Dim, G, C, Conf>::GetEnergy() const {
  const QvConfBase* active = confs_.GetActive();
  if (active == nullptr) {
    QvSystem::QvErrorHandler::Warning("QvMol::GetEnergy() : no active conformer");
    return 0.0;
  }
  const double energy = active->GetEnergy();
  // Infinities fail this test as well as NaN, so callers receive a finite number in each case.
  if (!std::isfinite(energy)) {
    QvSystem::QvErrorHandler::Warning("QvMol::GetEnergy() : is a NaN");
    return 0.0;
  }
  return energy;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetDimension(unsigned dimension) {
  QvConfBase* active = confs_.GetActive();
  if (active == nullptr) {
    QvSystem::QvErrorHandler::Warning("QvMol::SetDimension() : no active conformer");
    return false;
  }
  return active->SetDimension(dimension);
}

template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::GetDimension() const {
  const QvConfBase* active = confs_.GetActive();
  if (active == nullptr) {
    QvSystem::QvErrorHandler::Warning("QvMol::GetDimension() : no active conformer");
    return 0;
  }
  return active->GetDimension();
}

// Writes to the active conformer only; the others keep their geometry. This and the other
// coordinate calls answer false without a warning when there is no conformer, unlike the energy
// and dimension calls above.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const long double* coords) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(coords);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const double* coords) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(coords);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const float* coords) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(coords);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const QvHalfFloat* coords) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(coords);
}

// Moves one atom in the active conformer; to move it in another one, make that conformer active
// first.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const QvAtomBase* atom, long double x,
                                                 long double y, long double z) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(atom, x, y, z);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const QvAtomBase* atom, double x, double y,
                                                 double z) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(atom, x, y, z);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const QvAtomBase* atom, float x, float y,
                                                 float z) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(atom, x, y, z);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetCoords(const QvAtomBase* atom, QvHalfFloat x,
                                                 QvHalfFloat y, QvHalfFloat z) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->SetCoords(atom, x, y, z);
}

template <class T, unsigned Dim, class G, class C, class Conf>
void QvMCMolTmplt<T, Dim, G, C, Conf>::ClearCoords() {
  if (QvConfBase* active = confs_.GetActive()) active->ClearCoords();
}

// With no conformer the answer is false and the caller's array is not written, so its content must
// not be used then.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(long double* coords) const {
  const QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->GetCoords(coords);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(double* coords) const {
  const QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->GetCoords(coords);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(float* coords) const {
  const QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->GetCoords(coords);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(QvHalfFloat* coords) const {
  const QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->GetCoords(coords);
}

// The one-atom reads give zeros when there is no conformer to read from.
template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(const QvAtomBase* atom, long double& x,
                                                 long double& y, long double& z) const {
  const QvConfBase* active = confs_.GetActive();
  if (active == nullptr) x = y = z = 0.0L;
  // Without a conformer the caller gets zeros together with false; only the result tells this from
  // an atom that lies at the origin.
  return active != nullptr && active->GetCoords(atom, x, y, z);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(const QvAtomBase* atom, double& x, double& y,
                                                 double& z) const {
  const QvConfBase* active = confs_.GetActive();
  if (active == nullptr) x = y = z = 0.0;
  return active != nullptr && active->GetCoords(atom, x, y, z);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(const QvAtomBase* atom, float& x, float& y,
                                                 float& z) const {
  const QvConfBase* active = confs_.GetActive();
  if (active == nullptr) x = y = z = 0.0f;
  return active != nullptr && active->GetCoords(atom, x, y, z);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::GetCoords(const QvAtomBase* atom, QvHalfFloat& x,
                                                 QvHalfFloat& y, QvHalfFloat& z) const {
  const QvConfBase* active = confs_.GetActive();
  if (active == nullptr) x = y = z = QvHalfFloat();
  return active != nullptr && active->GetCoords(atom, x, y, z);
}

// Groups belong to conformers, so the group calls see those of the active one only. If conformer A
// has two groups and B none, the count is 2 while A is active and 0 once B is.
template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::NumGroups() const {
  const QvConfBase* active = confs_.GetActive();
  return active != nullptr ? active->NumGroups() : 0;
}

// The group is made in the active conformer and is not shared with the others. Without a conformer
// there is nowhere to keep it, and the result is null.
template <class T, unsigned Dim, class G, class C, class Conf>
QvGroupBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewGroup(unsigned groupType,
                                                        const QvAtomBondSet& members) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr ? active->NewGroup(groupType, members) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvGroupBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewGroup(unsigned groupType,
                                                        const std::vector<QvAtomBase*>& atoms,
                                                        const std::vector<QvBondBase*>& bonds) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr ? active->NewGroup(groupType, atoms, bonds) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvGroupBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewGroup(unsigned groupType,
                                                        const std::vector<QvBondBase*>& bonds) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr ? active->NewGroup(groupType, bonds) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvGroupBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewGroup(unsigned groupType,
                                                        const std::vector<QvAtomBase*>& atoms) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr ? active->NewGroup(groupType, atoms) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::DeleteGroup(QvGroupBase* group) {
  QvConfBase* active = confs_.GetActive();
  return active != nullptr && active->DeleteGroup(group);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvGroupBase* QvMCMolTmplt<T, Dim, G, C, Conf>::GetGroup(
    const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const {
  const QvConfBase* active = confs_.GetActive();
  return active != nullptr ? active->GetGroup(pred) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvGroupBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetGroups(
    const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const {
  const QvConfBase* active = confs_.GetActive();
  // An empty iterator in place of null lets callers loop over the result and delete it without a
  // special case.
  if (active == nullptr) return new QvSystem::QvEmptyIter<QvGroupBase>;
  return active->GetGroups(pred);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvGroupBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetGroups() const {
  const QvConfBase* active = confs_.GetActive();
  if (active == nullptr) return new QvSystem::QvEmptyIter<QvGroupBase>;
  return active->GetGroups();
}

// ---- QvMCMolTmplt: conformer management ------------------------------------------------

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::Register(Conf* conf) {
  confs_.AddConf(conf);
  return conf;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SetActive(QvConfBase* conf) {
  return confs_.SetActive(conf);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::GetActive() const {
  return confs_.GetActive();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::PushActive(QvConfBase* conf) {
  return confs_.PushActive(conf);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::PopActive() {
  return confs_.PopActive();
}

template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::GetMaxConfIdx() const {
  return confs_.GetMaxConfIdx();
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(const QvConfBase& source,
                                                      const QvTransSequence& transforms) {
  // The conformer is fully built before it is registered, so source may be one of this molecule's
  // own conformers, and a constructor that throws leaves the list unchanged.
  return Register(new Conf(*this, source, transforms));
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(
    const QvConfBase& source, const std::vector<QvTorsionAngle>& torsions) {
  return Register(new Conf(*this, source, torsions));
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(const QvConfBase* source) {
  // A null source adds nothing to the list, so the conformer count and the active conformer stay
  // as they are.
  return source ? Register(new Conf(*this, *source)) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(const QvMolBase* source) {
  // A conformer is itself a molecule, so the static type of the pointer decides between this form
  // and the one above: CopyConfs passes a conformer pointer, SetConfFromMol a molecule pointer.
  return source ? Register(new Conf(*this, *source)) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(const long double* coords) {
  // Builds the conformer from a bare array that carries no length, so the caller answers for its
  // size. The coordinate forms for the other number types work the same way.
  return coords ? Register(new Conf(*this, coords)) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(const double* coords) {
  return coords ? Register(new Conf(*this, coords)) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(const float* coords) {
  return coords ? Register(new Conf(*this, coords)) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf(const QvHalfFloat* coords) {
  return coords ? Register(new Conf(*this, coords)) : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::NewConf() {
  // The form without a source, used by the constructor, Clear and ResetConfs to provide the one
  // starting conformer.
  return Register(new Conf(*this));
}

template <class T, unsigned Dim, class G, class C, class Conf>
unsigned QvMCMolTmplt<T, Dim, G, C, Conf>::NumConfs() const {
  return confs_.NumConfs();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::ReplaceConf(QvConfBase* conf, QvConfBase* replacement) {
  return confs_.ReplaceConf(conf, replacement);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvConfBase* QvMCMolTmplt<T, Dim, G, C, Conf>::GetConf(
    const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const {
  // Gives the first live match in list order. Only the iterator is freed here; the conformer
  // returned still belongs to the molecule.
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(confs_.GetConfs(pred));
  return confs->IsValid() ? confs->Target() : nullptr;
}

template <class T, unsigned Dim, class G, class C, class Conf>
void QvMCMolTmplt<T, Dim, G, C, Conf>::DeleteConfs() {
  // The graph stays, but without a conformer IsValid is false and coordinate calls fail until
  // NewConf adds one.
  confs_.DeleteConfs();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::DeleteConf(QvConfBase* conf) {
  return confs_.DeleteConf(conf);
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::IsDeleted(const QvConfBase* conf) const {
  return conf != nullptr && conf->IsDeleted();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::SweepConfs() {
  return confs_.SweepConfs();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvMCMolTmplt<T, Dim, G, C, Conf>::OrderConfs(const std::vector<QvConfBase*>& order) {
  return confs_.OrderConfs(order);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvConfBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetConfs(
    const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const {
  return confs_.GetConfs(pred);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvIterBase<QvConfBase>* QvMCMolTmplt<T, Dim, G, C, Conf>::GetConfs() const {
  return confs_.GetConfs();
}

// The member functions are defined in this source file and not in the header, so other sources can
// link only against the combinations listed here. A further coordinate type needs a line for its
// conformer list and one for the molecule, with the same type in both.
template class QvMCMolImpl<float, 3>;
template class QvMCMolImpl<double, 3>;
template class QvMCMolImpl<long double, 3>;
template class QvMCMolImpl<QvHalfFloat, 3>;
template class QvMCMolTmplt<float, 3, QvGraphMolState, QvMCMolImpl<float, 3>, QvCartConf<float>>;
template class QvMCMolTmplt<double, 3, QvGraphMolState, QvMCMolImpl<double, 3>,
                            QvCartConf<double>>;
template class QvMCMolTmplt<long double, 3, QvGraphMolState, QvMCMolImpl<long double, 3>,
                            QvCartConf<long double>>;
template class QvMCMolTmplt<QvHalfFloat, 3, QvGraphMolState, QvMCMolImpl<QvHalfFloat, 3>,
                            QvCartConf<QvHalfFloat>>;
// Same coordinate type and conformer class as the float molecule above, but with another graph
// state class.
template class QvMCMolTmplt<float, 3, QvHeldGraphMolState, QvMCMolImpl<float, 3>,
                            QvCartConf<float>>;

}  // namespace QvChem
