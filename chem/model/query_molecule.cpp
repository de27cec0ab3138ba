/*
 * Builds pattern molecules by laying a query layer over the state classes of ordinary ones. Each
 * query atom or bond holds a state object, an owned match expression and an unowned pointer to the
 * member it was copied from, and passes its property calls to the state. Assigning one query
 * molecule to another takes two passes: the state rebuilds atoms and bonds, then CopyExpressions
 * walks both molecules in step and hands the expressions over. Expressions can also be derived
 * from stored properties through BuildExpressions, once the atoms and bonds exist. The explicit
 * instantiations at the end give other sources these bodies to link to.
 */
#include "chem/model/query_molecule.h"

#include "chem/model/graph_molecule.h"        // the plain copy of a query molecule
#include "chem/model/query_services.h"       // builds expressions from atom and bond properties
#include "foundation/composite_iterators.h"   // QvDerefPtrIter
#include "foundation/pointer_functions.h"     // Cast
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using AsQAtom = Cast<QvAtomBase*, QvQAtomBase*>;
using AsQBond = Cast<QvBondBase*, QvQBondBase*>;

// Wraps an atom iterator so that each target comes out as a query atom. The inner iterator is
// handed over: callers keep no pointer to it and delete just the wrapper. It is meant for
// iterators over a query molecule's members, whose atoms are QvQAtom objects.
QvSystem::QvIterBase<QvQAtomBase>* AsQAtoms(QvSystem::QvIterBase<QvAtomBase>* atoms) {
  return new QvSystem::QvDerefPtrIter<AsQAtom>(AsQAtom(), atoms);
}

QvSystem::QvIterBase<QvQBondBase>* AsQBonds(QvSystem::QvIterBase<QvBondBase>* bonds) {
  return new QvSystem::QvDerefPtrIter<AsQBond>(AsQBond(), bonds);
}

// The copy is made before the held expression goes, so that giving a holder its own
// expression again leaves an equal one.
bool ReplaceExpr(QvExprBase*& held, const QvExprBase* expr) {
  // Null gives a null copy, so the same path that replaces an expression also removes one. A
  // CreateCopy that throws leaves held as it was.
  QvExprBase* copy = expr ? expr->CreateCopy() : nullptr;
  delete held;
  held = copy;
  // The answer says whether an expression is held now, not whether something changed: null gives
  // false even when the holder was already empty.
  return held != nullptr;
}

}  // namespace

unsigned QvGetQuerySourceTag() {
  // The function-local static is set on the first call, so the tag doesn't depend on the order in
  // which static objects of different sources are built, and C++ guarantees that concurrent first
  // calls intern it once.
  static const unsigned tag = QvSystem::QvGetTag("__query_source");
  return tag;
}

// ---- QvQAtomTmplt ----

template <class S>
QvQAtomTmplt<S>::QvQAtomTmplt(QvMolBase* parent, unsigned idx) : state_(parent, idx) {}

// The const_cast is there because GetSourceAtom hands out a non-const pointer; nothing is written
// through it here. The pointer is kept raw, so it is good for as long as source lives. expr_ stays
// null even when source is a query atom with an expression; CreateCopy and CopyExpressions add
// that afterwards.
template <class S>
QvQAtomTmplt<S>::QvQAtomTmplt(QvMolBase* parent, const QvAtomBase& source)
    : QvQAtomBase(source), state_(parent, source), source_(const_cast<QvAtomBase*>(&source)) {
  // An atom of another class takes this extra property step, one of this exact class skips it.
  // Inside a constructor the virtual GetTypeId resolves to this class, which is the id the
  // comparison needs.
  if (source.GetTypeId() != GetTypeId()) state_.CopyForeignProperties(*this, source);
}

template <class S>
QvQAtomTmplt<S>::~QvQAtomTmplt() {
  // source_ is left alone because the atom does not own it.
  delete expr_;
}

// Because expr_ survives, an atom that is cleared and used again still answers its old expression
// from GetExpr until SetExpr replaces it or is given null.
template <class S>
void QvQAtomTmplt<S>::Clear() {
  state_.Clear();
  QvSystem::QvBase::Clear();
}

template <class S>
QvSystem::QvTypeId QvQAtomTmplt<S>::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvQAtomTmplt>();
}

// QvQAtomBase has no IsTypeId of its own, so its id is tested here before the chain continues with
// QvAtomBase. The holder interface QvQBase is not among the ids; code that wants it uses
// dynamic_cast, as CopyExpressions does.
template <class S>
bool QvQAtomTmplt<S>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvQAtomTmplt>() ||
         id == QvSystem::QvGetTypeId<QvQAtomBase>() || QvAtomBase::IsTypeId(id);
}

// Goes through the source constructor with this atom as source, which is why the copy points back
// here and not at source_. If A was copied from S, then A's copy B has source A, and B's source
// pointer is good while A lives. Bonds differ: a bond's copy keeps S.
template <class S>
QvQAtomTmplt<S>* QvQAtomTmplt<S>::CreateCopy() const {
  auto* copy = new QvQAtomTmplt(state_.GetParent(), *this);
  // The constructor leaves the expression out, so it is cloned separately; both atoms can then be
  // destroyed in either order.
  if (expr_) copy->expr_ = expr_->CreateCopy();
  return copy;
}

// The source is recorded before the state copies and stays recorded even if the state answers
// false. An expression belonging to other is not taken over here; the caller has to pass it to
// SetExpr.
template <class S>
bool QvQAtomTmplt<S>::Assign(const QvAtomBase& other) {
  source_ = const_cast<QvAtomBase*>(&other);
  return state_.Assign(*this, other);
}

// Taking an address cannot give null, so this form always stores something; removing an expression
// needs the pointer form below.
template <class S>
bool QvQAtomTmplt<S>::SetExpr(const QvExprBase& expr) { return ReplaceExpr(expr_, &expr); }
template <class S>
bool QvQAtomTmplt<S>::SetExpr(const QvExprBase* expr) { return ReplaceExpr(expr_, expr); }

// The predicate works on plain atoms and is applied by GetAtoms before the wrapper converts what
// passes, so ordinary atom predicates serve query atoms unchanged.
template <class S>
QvSystem::QvIterBase<QvQAtomBase>* QvQAtomTmplt<S>::GetQAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return AsQAtoms(GetAtoms(pred));
}
template <class S>
QvSystem::QvIterBase<QvQAtomBase>* QvQAtomTmplt<S>::GetQAtoms() const {
  return AsQAtoms(GetAtoms());
}
template <class S>
QvSystem::QvIterBase<QvQBondBase>* QvQAtomTmplt<S>::GetQBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return AsQBonds(GetBonds(pred));
}
template <class S>
QvSystem::QvIterBase<QvQBondBase>* QvQAtomTmplt<S>::GetQBonds() const {
  return AsQBonds(GetBonds());
}

// Everything else is the graph atom's behaviour, from the same state.
template <class S> bool QvQAtomTmplt<S>::Sweep() { return state_.Sweep(); }
// Stores the bond pointer in this atom's state. The bond object is a separate one with its own
// ends, so code linking atoms by hand has to keep both sides in agreement.
template <class S> bool QvQAtomTmplt<S>::AddBond(QvBondBase* bond) { return state_.AddBond(bond); }
template <class S> bool QvQAtomTmplt<S>::RemoveBond(QvBondBase* bond) { return state_.RemoveBond(bond); }
// S is a member's type and not a base class, so calls written S::Name(*this) reach static
// functions that work from the atom they are given, while state_.Name() works from the stored
// state. A different S has to offer both forms.
template <class S> bool QvQAtomTmplt<S>::IsDeleted() const { return S::IsDeleted(*this); }
template <class S> bool QvQAtomTmplt<S>::SetHyb(unsigned hyb) { return state_.SetHyb(hyb); }
template <class S> bool QvQAtomTmplt<S>::SetAtomicNum(unsigned num) { return state_.SetAtomicNum(num); }
template <class S> bool QvQAtomTmplt<S>::SetIsotope(unsigned mass) { return state_.SetIsotope(mass); }
template <class S> bool QvQAtomTmplt<S>::SetFormalCharge(int charge) { return state_.SetFormalCharge(charge); }
// Charges pass on in single precision whichever overload is used. Setting 0.1 hands on the nearest
// float, about 0.1000000015, so a double read back should be compared with a tolerance.
template <class S> bool QvQAtomTmplt<S>::SetPartialCharge(double charge) {
  return S::SetPartialCharge(*this, static_cast<float>(charge));
}
template <class S> bool QvQAtomTmplt<S>::SetPartialCharge(float charge) { return S::SetPartialCharge(*this, charge); }
template <class S> bool QvQAtomTmplt<S>::SetIntType(int type) { return S::SetIntType(*this, type); }
template <class S> bool QvQAtomTmplt<S>::SetType(const char* type) { return S::SetType(*this, type); }
template <class S> bool QvQAtomTmplt<S>::SetType(const std::string& type) { return S::SetType(*this, type); }
template <class S> bool QvQAtomTmplt<S>::SetName(const char* name) { return S::SetName(*this, name); }
template <class S> bool QvQAtomTmplt<S>::SetName(const std::string& name) { return S::SetName(*this, name); }
template <class S> bool QvQAtomTmplt<S>::SetImplicitHCount(unsigned count) { return state_.SetImplicitHCount(count); }
template <class S> bool QvQAtomTmplt<S>::SetIdx(unsigned idx) { return state_.SetIdx(idx); }
template <class S> bool QvQAtomTmplt<S>::SetMapIdx(unsigned idx) { return state_.SetMapIdx(idx); }
template <class S> bool QvQAtomTmplt<S>::SetSymmetryClass(unsigned cls) { return state_.SetSymmetryClass(cls); }
template <class S> bool QvQAtomTmplt<S>::SetAromatic(bool aromatic) { return state_.SetAromatic(aromatic); }
template <class S> bool QvQAtomTmplt<S>::SetInRing(bool inRing) { return state_.SetInRing(inRing); }
template <class S> int QvQAtomTmplt<S>::GetFormalCharge() const { return state_.GetFormalCharge(); }
template <class S> double QvQAtomTmplt<S>::GetPartialCharge() const { return S::GetPartialCharge(*this); }
template <class S> unsigned QvQAtomTmplt<S>::GetIdx() const { return state_.GetIdx(); }
template <class S> unsigned QvQAtomTmplt<S>::GetMapIdx() const { return state_.GetMapIdx(); }
template <class S> unsigned QvQAtomTmplt<S>::GetAtomicNum() const { return state_.GetAtomicNum(); }
template <class S> unsigned QvQAtomTmplt<S>::GetIsotope() const { return state_.GetIsotope(); }
template <class S> unsigned QvQAtomTmplt<S>::GetHyb() const { return state_.GetHyb(); }
template <class S> unsigned QvQAtomTmplt<S>::GetImplicitHCount() const { return state_.GetImplicitHCount(); }
template <class S> unsigned QvQAtomTmplt<S>::GetSymmetryClass() const { return state_.GetSymmetryClass(); }
template <class S> int QvQAtomTmplt<S>::GetIntType() const { return S::GetIntType(*this); }
template <class S> const char* QvQAtomTmplt<S>::GetType() const { return S::GetType(*this); }
template <class S> QvMolBase* QvQAtomTmplt<S>::GetParent() const { return state_.GetParent(); }
template <class S> const char* QvQAtomTmplt<S>::GetName() const { return S::GetName(*this); }
template <class S> unsigned QvQAtomTmplt<S>::GetValence() const { return state_.GetValence(); }
template <class S> unsigned QvQAtomTmplt<S>::GetDegree() const { return state_.GetDegree(); }
template <class S> unsigned QvQAtomTmplt<S>::GetExplicitValence() const { return state_.GetExplicitValence(); }
template <class S> unsigned QvQAtomTmplt<S>::GetExplicitDegree() const { return state_.GetExplicitDegree(); }
// The state is built from parent and index alone, without a pointer to its atom, so calls that
// need to know which atom is asking get *this as an argument.
template <class S> unsigned QvQAtomTmplt<S>::GetExplicitHCount() const { return state_.GetExplicitHCount(*this); }
template <class S> bool QvQAtomTmplt<S>::IsHydrogen() const { return state_.IsHydrogen(); }
template <class S> bool QvQAtomTmplt<S>::IsAromatic() const { return state_.IsAromatic(); }
template <class S> bool QvQAtomTmplt<S>::IsInRing() const { return state_.IsInRing(); }
template <class S> bool QvQAtomTmplt<S>::IsConnected(const QvAtomBase* atom) const {
  return state_.IsConnected(*this, atom);
}
template <class S> bool QvQAtomTmplt<S>::OrderBonds(const std::vector<QvBondBase*>& bonds) {
  return state_.OrderBonds(bonds);
}
// Unlike GetBonds, this passes *this: a neighbour is the far end of a bond, and which end is far
// depends on the atom one starts from.
template <class S>
QvSystem::QvIterBase<QvAtomBase>* QvQAtomTmplt<S>::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return state_.GetAtoms(*this, pred);
}
template <class S>
QvSystem::QvIterBase<QvAtomBase>* QvQAtomTmplt<S>::GetAtoms() const {
  return state_.GetAtoms(*this);
}
template <class S>
QvSystem::QvIterBase<QvBondBase>* QvQAtomTmplt<S>::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return state_.GetBonds(pred);
}
template <class S>
QvSystem::QvIterBase<QvBondBase>* QvQAtomTmplt<S>::GetBonds() const { return state_.GetBonds(); }

// ---- QvQBondTmplt ----

template <class S>
QvQBondTmplt<S>::QvQBondTmplt(QvMolBase* parent, QvAtomBase* bgn, QvAtomBase* end, unsigned idx,
                              unsigned order)
    : state_(parent, bgn, end, idx, order) {}

// The public copy constructor is deleted, so CopyTag, a private type, marks the one way to copy
// and keeps it inside CreateCopy. The state is copied whole, the expression is cloned and the
// source pointer is taken over as it stands, so a bond without a source yields a copy without one.
template <class S>
QvQBondTmplt<S>::QvQBondTmplt(CopyTag, const QvQBondTmplt& other)
    : QvQBondBase(other),
      state_(other.state_),
      expr_(other.expr_ ? other.expr_->CreateCopy() : nullptr),
      source_(other.source_) {}

template <class S>
QvQBondTmplt<S>::~QvQBondTmplt() {
  delete expr_;
}

// As with atoms, the expression and the source bond outlive this call, so a cleared bond still
// answers them.
template <class S>
void QvQBondTmplt<S>::Clear() {
  state_.Clear();
  QvSystem::QvBase::Clear();
}

template <class S>
QvSystem::QvTypeId QvQBondTmplt<S>::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvQBondTmplt>();
}

// Follows the atom's pattern: the exact class, then QvQBondBase, which has no test of its own,
// then the plain bond chain.
template <class S>
bool QvQBondTmplt<S>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvQBondTmplt>() ||
         id == QvSystem::QvGetTypeId<QvQBondBase>() || QvBondBase::IsTypeId(id);
}

template <class S>
QvQBondTmplt<S>* QvQBondTmplt<S>::CreateCopy() const {
  return new QvQBondTmplt(CopyTag{}, *this);
}

// Records the source even if the state then answers false, and leaves the expression held by this
// bond in place.
template <class S>
bool QvQBondTmplt<S>::Assign(const QvBondBase& other) {
  source_ = const_cast<QvBondBase*>(&other);
  return state_.Assign(*this, other);
}

template <class S>
bool QvQBondTmplt<S>::SetExpr(const QvExprBase& expr) { return ReplaceExpr(expr_, &expr); }
template <class S>
bool QvQBondTmplt<S>::SetExpr(const QvExprBase* expr) { return ReplaceExpr(expr_, expr); }

template <class S> bool QvQBondTmplt<S>::SetInRing(bool inRing) { return state_.SetInRing(inRing); }
template <class S> bool QvQBondTmplt<S>::SetAromatic(bool aromatic) { return state_.SetAromatic(aromatic); }
// The state gets the bond along with the atom, because atoms refer to bonds by QvBondBase pointer
// and the state alone could not supply one. SetEnd works the same way.
template <class S>
bool QvQBondTmplt<S>::SetBgn(QvAtomBase* atom) {
  return state_.SetBgn(*this, atom);
}
template <class S>
bool QvQBondTmplt<S>::SetEnd(QvAtomBase* atom) {
  return state_.SetEnd(*this, atom);
}
template <class S> bool QvQBondTmplt<S>::SetOrder(unsigned order) { return state_.SetOrder(order); }
// A bond's integer type goes to its state, whereas an atom's goes through a static function of S;
// only the text type of a bond takes the static route.
template <class S> bool QvQBondTmplt<S>::SetIntType(int type) { return state_.SetIntType(type); }
template <class S>
bool QvQBondTmplt<S>::SetType(const std::string& type) {
  return S::SetType(*this, type);
}
template <class S>
bool QvQBondTmplt<S>::SetType(const char* type) {
  return S::SetType(*this, type);
}
template <class S> bool QvQBondTmplt<S>::SetIdx(unsigned idx) { return state_.SetIdx(idx); }
template <class S> unsigned QvQBondTmplt<S>::GetIdx() const { return state_.GetIdx(); }
template <class S> QvAtomBase* QvQBondTmplt<S>::GetBgn() const { return state_.GetBgn(); }
template <class S> QvAtomBase* QvQBondTmplt<S>::GetEnd() const { return state_.GetEnd(); }
template <class S> unsigned QvQBondTmplt<S>::GetOrder() const { return state_.GetOrder(); }
template <class S> int QvQBondTmplt<S>::GetIntType() const { return state_.GetIntType(); }
template <class S>
const char* QvQBondTmplt<S>::GetType() const {
  return S::GetType(*this);
}
template <class S> QvMolBase* QvQBondTmplt<S>::GetParent() const { return state_.GetParent(); }
template <class S> QvAtomBase* QvQBondTmplt<S>::GetNbr(const QvAtomBase* atom) const {
  return state_.GetNbr(atom);
}
template <class S>
bool QvQBondTmplt<S>::IsDeleted() const {
  return S::IsDeleted(*this);
}
template <class S> bool QvQBondTmplt<S>::IsInRing() const { return state_.IsInRing(); }
template <class S> bool QvQBondTmplt<S>::IsAromatic() const { return state_.IsAromatic(); }
template <class S> bool QvQBondTmplt<S>::SwapEnds() { return state_.SwapEnds(); }

// ---- QvQMolBase ----

QvQMolBase::~QvQMolBase() = default;

// Adds the id of the query interface to the chain, so code holding a QvMolBase can ask for any
// query molecule without naming the state type. QvQMolTmplt tests its own id first and then comes
// here.
bool QvQMolBase::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvQMolBase>() || QvMolBase::IsTypeId(id);
}

// Works through the virtual interface, so it serves any state type, and a derived class may
// replace it. The call covers the atoms and bonds present at the time; members added later need
// their expressions from SetExpr or another call.
bool QvQMolBase::BuildExpressions(unsigned atomOptions, unsigned bondOptions) {
  return QvServiceBuildQueryExpressions(*this, atomOptions, bondOptions);
}

// ---- QvQMolTmplt ----

template <class S>
QvQMolTmplt<S>::QvQMolTmplt() : state_(this) {}

// The state is bound to this molecule first and filled afterwards. Virtual calls made in a
// constructor stay in this class, so Assign below is the version defined here.
template <class S>
QvQMolTmplt<S>::QvQMolTmplt(const QvMolBase& other) : state_(this) {
  // The run-time test is needed because overloads are chosen by static type: other is declared as
  // QvMolBase, so passing it straight to Assign would pick the plain version and lose the
  // expressions of a query molecule.
  if (const auto* query = dynamic_cast<const QvQMolBase*>(&other)) {
    Assign(*query);
  } else {
    state_.Assign(other, true, true);
  }
}

// Binds a fresh state to this molecule instead of copying the other's, which was built with the
// other molecule's pointer. The cast spells out the overload that carries expressions.
template <class S>
QvQMolTmplt<S>::QvQMolTmplt(const QvQMolTmplt& other) : QvQMolBase(), state_(this) {
  Assign(static_cast<const QvQMolBase&>(other));
}

template <class S>
QvQMolTmplt<S>::~QvQMolTmplt() = default;

template <class S>
void QvQMolTmplt<S>::Clear() {
  state_.Clear();
  QvSystem::QvBase::Clear();
}

template <class S>
QvSystem::QvTypeId QvQMolTmplt<S>::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvQMolTmplt>();
}

template <class S>
bool QvQMolTmplt<S>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvQMolTmplt>() || QvQMolBase::IsTypeId(id);
}

// Copying through a QvMolBase pointer therefore drops the query side, and the return type is the
// plain base because a graph molecule is no QvQMolTmplt. Callers who need the expressions use
// CreateQueryCopy.
template <class S>
QvMolBase* QvQMolTmplt<S>::CreateCopy() const {
  return new QvGraphMolecule(static_cast<const QvMolBase&>(*this));
}

template <class S>
QvQMolTmplt<S>* QvQMolTmplt<S>::CreateQueryCopy() const {
  return new QvQMolTmplt(*this);
}

// A query molecule passed as a plain QvMolBase reference also lands here and arrives without
// expressions; cast it to QvQMolBase to keep them.
template <class S>
bool QvQMolTmplt<S>::Assign(const QvMolBase& other) {
  return state_.Assign(other, true, true);
}

template <class S>
bool QvQMolTmplt<S>::Assign(const QvQMolBase& other) {
  // Without this test the state would rebuild the atoms and bonds from themselves and the
  // expressions would be gone before CopyExpressions could read them. Returning IsValid gives
  // self-assignment the same answer as a real one.
  if (&other == this) return IsValid();
  state_.Assign(other, true, true);
  // Has to follow the state's Assign, since the targets are the atoms and bonds which that call
  // creates. The answer then comes from IsValid, so assigning an empty molecule completes and
  // still returns false.
  CopyExpressions(other);
  return IsValid();
}

// Pairs members by position among the live ones, not by index. If other has atoms 0, 1 and 2 and
// atom 1 is deleted, its atoms 0 and 2 go to the first and second atoms here, whatever their
// indices.
template <class S>
void QvQMolTmplt<S>::CopyExpressions(const QvQMolBase& other) {
  QvSystem::QvIterBase<QvQAtomBase>* from = other.GetQAtoms();
  QvSystem::QvIterBase<QvQAtomBase>* to = GetQAtoms();
  // Both iterators advance together and the loop stops at the shorter one, so a surplus member on
  // either side is passed over.
  for (; from->IsValid() && to->IsValid(); from->Next(), to->Next()) {
    // QvQAtomBase and QvQBase are unrelated bases of the same object, so the step from one to the
    // other needs dynamic_cast. It gives null for a query atom that holds no expressions, and that
    // pair is skipped.
    const auto* source = dynamic_cast<const QvQBase*>(from->Target());
    auto* target = dynamic_cast<QvQBase*>(to->Target());
    // SetExpr stores its own copy, so other keeps its expression and may be destroyed
    // independently. A source without an expression leaves the target untouched.
    if (source && target && source->GetExpr()) target->SetExpr(source->GetExpr());
  }
  // GetQAtoms gives ownership of its iterators to the caller.
  delete from;
  delete to;
  // Bonds get a pass of their own by the same rules, relying on both molecules listing their live
  // bonds in the same order.
  QvSystem::QvIterBase<QvQBondBase>* fromBonds = other.GetQBonds();
  QvSystem::QvIterBase<QvQBondBase>* toBonds = GetQBonds();
  for (; fromBonds->IsValid() && toBonds->IsValid(); fromBonds->Next(), toBonds->Next()) {
    const auto* source = dynamic_cast<const QvQBase*>(fromBonds->Target());
    auto* target = dynamic_cast<QvQBase*>(toBonds->Target());
    if (source && target && source->GetExpr()) target->SetExpr(source->GetExpr());
  }
  delete fromBonds;
  delete toBonds;
}

// Filters on the plain atom interface inside the state, then converts, so the predicate needs no
// knowledge of query atoms.
template <class S>
QvSystem::QvIterBase<QvQAtomBase>* QvQMolTmplt<S>::GetQAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return AsQAtoms(state_.GetAtoms(pred));
}
template <class S>
QvSystem::QvIterBase<QvQAtomBase>* QvQMolTmplt<S>::GetQAtoms() const {
  return AsQAtoms(state_.GetAtoms());
}
template <class S>
QvSystem::QvIterBase<QvQBondBase>* QvQMolTmplt<S>::GetQBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return AsQBonds(state_.GetBonds(pred));
}
template <class S>
QvSystem::QvIterBase<QvQBondBase>* QvQMolTmplt<S>::GetQBonds() const {
  return AsQBonds(state_.GetBonds());
}

// Everything else is the graph molecule's behaviour, from the same state.
template <class S> unsigned QvQMolTmplt<S>::NumAtoms() const { return state_.NumAtoms(); }
template <class S> unsigned QvQMolTmplt<S>::NumBonds() const { return state_.NumBonds(); }
template <class S> unsigned QvQMolTmplt<S>::Count(unsigned kind) const { return state_.Count(kind); }
template <class S> bool QvQMolTmplt<S>::IsValid() const { return state_.IsValid(); }
// Energies are kept to single precision at best: 16777217.0 goes to the state as 16777216, since a
// float has 24 significant bits.
template <class S> bool QvQMolTmplt<S>::SetEnergy(double energy) {
  return state_.SetEnergy(static_cast<float>(energy));
}
template <class S> bool QvQMolTmplt<S>::SetEnergy(float energy) { return state_.SetEnergy(energy); }
template <class S> bool QvQMolTmplt<S>::SetTitle(const std::string& title) { return state_.SetTitle(title); }
template <class S> bool QvQMolTmplt<S>::SetTitle(const char* title) { return state_.SetTitle(title); }
// No length is passed in the array forms, so the caller must supply an array large enough for the
// whole molecule. The overloads differ just in number type and leave conversion to the state.
template <class S> bool QvQMolTmplt<S>::SetCoords(const long double* c) { return state_.SetCoords(c); }
template <class S> bool QvQMolTmplt<S>::SetCoords(const double* c) { return state_.SetCoords(c); }
template <class S> bool QvQMolTmplt<S>::SetCoords(const float* c) { return state_.SetCoords(c); }
template <class S> bool QvQMolTmplt<S>::SetCoords(const QvPlatform::QvHalfFloat* c) {
  return state_.SetCoords(c);
}
template <class S>
bool QvQMolTmplt<S>::SetCoords(const QvAtomBase* atom, long double x, long double y, long double z) {
  return state_.SetCoords(atom, x, y, z);
}
template <class S>
bool QvQMolTmplt<S>::SetCoords(const QvAtomBase* atom, double x, double y, double z) {
  return state_.SetCoords(atom, x, y, z);
}
template <class S>
bool QvQMolTmplt<S>::SetCoords(const QvAtomBase* atom, float x, float y, float z) {
  return state_.SetCoords(atom, x, y, z);
}
template <class S>
bool QvQMolTmplt<S>::SetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat x,
                               QvPlatform::QvHalfFloat y, QvPlatform::QvHalfFloat z) {
  return state_.SetCoords(atom, x, y, z);
}
template <class S> void QvQMolTmplt<S>::ClearCoords() { state_.ClearCoords(); }
template <class S> double QvQMolTmplt<S>::GetEnergy() const { return state_.GetEnergy(); }
template <class S> unsigned QvQMolTmplt<S>::GetMaxAtomIdx() const { return state_.GetMaxAtomIdx(); }
template <class S> unsigned QvQMolTmplt<S>::GetMaxBondIdx() const { return state_.GetMaxBondIdx(); }
template <class S> const char* QvQMolTmplt<S>::GetTitle() const { return state_.GetTitle(); }
template <class S>
QvAtomBase* QvQMolTmplt<S>::GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return state_.GetAtom(pred);
}
template <class S>
QvBondBase* QvQMolTmplt<S>::GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return state_.GetBond(pred);
}
// Writes into the caller's buffer, which must have room for the whole molecule, as no size can be
// checked here.
template <class S> bool QvQMolTmplt<S>::GetCoords(long double* c) const { return state_.GetCoords(c); }
template <class S> bool QvQMolTmplt<S>::GetCoords(double* c) const { return state_.GetCoords(c); }
template <class S> bool QvQMolTmplt<S>::GetCoords(float* c) const { return state_.GetCoords(c); }
template <class S> bool QvQMolTmplt<S>::GetCoords(QvPlatform::QvHalfFloat* c) const {
  return state_.GetCoords(c);
}
template <class S>
bool QvQMolTmplt<S>::GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                               long double& z) const {
  return state_.GetCoords(atom, x, y, z);
}
template <class S>
bool QvQMolTmplt<S>::GetCoords(const QvAtomBase* atom, double& x, double& y, double& z) const {
  return state_.GetCoords(atom, x, y, z);
}
template <class S>
bool QvQMolTmplt<S>::GetCoords(const QvAtomBase* atom, float& x, float& y, float& z) const {
  return state_.GetCoords(atom, x, y, z);
}
template <class S>
bool QvQMolTmplt<S>::GetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat& x,
                               QvPlatform::QvHalfFloat& y, QvPlatform::QvHalfFloat& z) const {
  return state_.GetCoords(atom, x, y, z);
}
// The new atom has the given atom as its source, and the query atom's constructors bring no
// expression, so adding a query atom this way calls for a SetExpr afterwards. An atom made from an
// atomic number has a null source.
template <class S> QvAtomBase* QvQMolTmplt<S>::NewAtom(const QvAtomBase& atom) {
  return state_.NewAtom(atom);
}
template <class S> QvAtomBase* QvQMolTmplt<S>::NewAtom(unsigned atomicNum) {
  return state_.NewAtom(atomicNum);
}
// A bond made from two atoms starts with neither source nor expression; Assign sets the first and
// SetExpr the second.
template <class S>
QvBondBase* QvQMolTmplt<S>::NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) {
  return state_.NewBond(bgn, end, order);
}
template <class S> bool QvQMolTmplt<S>::DeleteAtom(QvAtomBase* atom) { return state_.DeleteAtom(atom); }
template <class S> bool QvQMolTmplt<S>::DeleteBond(QvBondBase* bond) { return state_.DeleteBond(bond); }
template <class S> bool QvQMolTmplt<S>::IsDeleted(const QvBondBase* bond) const {
  return state_.IsDeleted(bond);
}
template <class S> bool QvQMolTmplt<S>::IsDeleted(const QvAtomBase* atom) const {
  return state_.IsDeleted(atom);
}
// Deleted members stay in the molecule's vectors until this runs, so IsDeleted can still be asked
// about them before it.
template <class S> bool QvQMolTmplt<S>::Sweep() { return state_.Sweep(); }
template <class S> bool QvQMolTmplt<S>::OrderAtoms(const std::vector<QvAtomBase*>& atoms) {
  return state_.OrderAtoms(atoms);
}
template <class S> bool QvQMolTmplt<S>::OrderBonds(const std::vector<QvBondBase*>& bonds) {
  return state_.OrderBonds(bonds);
}
template <class S>
QvSystem::QvIterBase<QvAtomBase>* QvQMolTmplt<S>::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return state_.GetAtoms(pred);
}
template <class S>
QvSystem::QvIterBase<QvAtomBase>* QvQMolTmplt<S>::GetAtoms() const { return state_.GetAtoms(); }
template <class S>
QvSystem::QvIterBase<QvBondBase>* QvQMolTmplt<S>::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return state_.GetBonds(pred);
}
template <class S>
QvSystem::QvIterBase<QvBondBase>* QvQMolTmplt<S>::GetBonds() const { return state_.GetBonds(); }
template <class S> bool QvQMolTmplt<S>::SetDimension(unsigned d) { return state_.SetDimension(d); }
template <class S> unsigned QvQMolTmplt<S>::GetDimension() const { return state_.GetDimension(); }
template <class S> bool QvQMolTmplt<S>::HasPerceived(unsigned bits) const {
  return state_.HasPerceived(bits);
}
template <class S> bool QvQMolTmplt<S>::SetPerceived(unsigned bits, bool flag) {
  return state_.SetPerceived(bits, flag);
}
template <class S> void QvQMolTmplt<S>::ResetPerceived() { state_.ResetPerceived(); }

// The member bodies live in this source and the header declares these instantiations extern, so
// other sources link to the ones made here. Using the templates with another state type needs
// matching lines, or its members stay undefined at link time.
template class QvQAtomTmplt<QvAtomBaseImpl>;
template class QvQBondTmplt<QvBondBaseImpl>;
// The state template is shared with other molecule classes; this line generates its version for
// query atoms and bonds, which QvQMolTmplt below holds as state_.
template class QvMolBaseImpl<QvQAtom, QvQBond>;
template class QvQMolTmplt<QvQMolState>;

}  // namespace QvChem
