/*
 * Evaluates the terms of a query expression against one atom or bond, and copies and serialises
 * whole expressions. An expression is a tree: And, Or and Not nodes own their children and combine
 * the answers that the leaf terms read off the item. Answers are references to shared three-state
 * constants, the third state being for stereo, which a single item cannot decide. Most leaves
 * differ only in the property they compare, so macros supply their copy, their kind number and the
 * False they give for the wrong sort of item. QvSerialiseExpr relies on those kind numbers to pick
 * the class to cast to.
 */
#include "chem/smiles/query_expr.h"

#include <cstring>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/perception/ring_sizes.h"  // ring-size tests
#include "chem/smiles/subsearch.h"  // recursive terms match and copy their search
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

// Turns a yes or no into one of the shared constants, so that the reference a term returns stays
// valid after the call. It cannot produce Undetermined.
const QvExprTriState& Result(bool holds) { return holds ? QvExprTrue : QvExprFalse; }

}  // namespace

// Terms whose copy is a copy of their fields.
#define QV_PLAIN_TERM(Class, Kind)                                              \
  QvExprBase* Class::CreateCopy() const { return new Class(*this); }            \
  unsigned Class::GetExprType() const { return Kind; }

// Terms that say nothing true about bonds (or atoms).
#define QV_ATOM_ONLY(Class) \
  const QvExprTriState& Class::IsEquivalent(const QvBondBase*) const { return QvExprFalse; }
#define QV_BOND_ONLY(Class) \
  const QvExprTriState& Class::IsEquivalent(const QvAtomBase*) const { return QvExprFalse; }

// ---- combinators

QvAndExpr::~QvAndExpr() {
  // Deleting a null pointer does nothing, so a missing child needs no test here.
  delete left_;
  delete right_;
}

// The node takes ownership of expr. The equality test matters because setting the current child
// again would otherwise delete it and keep a dangling pointer. An expression that is still part of
// the old left subtree must not be passed, since it is deleted along with that subtree.
void QvAndExpr::SetLeft(QvExprBase* expr) {
  if (expr == left_) return;
  delete left_;
  left_ = expr;
}

// The ownership rules of SetLeft apply here too. Passing null empties the slot, after which the
// conjunction matches nothing.
void QvAndExpr::SetRight(QvExprBase* expr) {
  if (expr == right_) return;
  delete right_;
  right_ = expr;
}

namespace {

// One body serves atoms and bonds, the type of item choosing the IsEquivalent overload of the
// children. An incomplete conjunction answers False without asking the child it does have.
template <class T>
const QvExprTriState& AndOf(const QvExprBase* left, const QvExprBase* right, const T* item) {
  if (!left || !right) return QvExprFalse;
  const QvExprTriState& first = left->IsEquivalent(item);
  // Anything but True ends the conjunction, so an Undetermined stereo term on the left
  // hides whatever the right side would say.
  if (first != QvExprTrue) return first;
  // The left side is True at this point, so the right side decides.
  return QvExprResult(first && right->IsEquivalent(item));
}

// The counterpart of AndOf. A missing child makes the whole disjunction False, even when the other
// child would match the item.
template <class T>
const QvExprTriState& OrOf(const QvExprBase* left, const QvExprBase* right, const T* item) {
  if (!left || !right) return QvExprFalse;
  const QvExprTriState& first = left->IsEquivalent(item);
  // A left side that holds settles the answer, so the right child, which may be a recursive
  // pattern with a search of its own, is not evaluated.
  if (first == QvExprTrue) return QvExprTrue;
  return QvExprResult(first || right->IsEquivalent(item));
}

// Copies both children, freeing the first when the second copy throws.
template <class Combinator>
QvExprBase* CopyPair(const QvExprBase* left, const QvExprBase* right) {
  std::unique_ptr<QvExprBase> leftCopy(left ? left->CreateCopy() : nullptr);
  std::unique_ptr<QvExprBase> rightCopy(right ? right->CreateCopy() : nullptr);
  // The smart pointers still own both copies while the node is allocated, so they free them if the
  // allocation throws. They let go only once the node exists and has become the owner.
  QvExprBase* made = new Combinator(leftCopy.get(), rightCopy.get());
  leftCopy.release();
  rightCopy.release();
  return made;
}

}  // namespace

const QvExprTriState& QvAndExpr::IsEquivalent(const QvBondBase* bond) const {
  return AndOf(left_, right_, bond);
}
const QvExprTriState& QvAndExpr::IsEquivalent(const QvAtomBase* atom) const {
  return AndOf(left_, right_, atom);
}
QvExprBase* QvAndExpr::CreateCopy() const { return CopyPair<QvAndExpr>(left_, right_); }
unsigned QvAndExpr::GetExprType() const { return QvExprKind::And; }

QvOrExpr::~QvOrExpr() {
  delete left_;
  delete right_;
}
const QvExprTriState& QvOrExpr::IsEquivalent(const QvBondBase* bond) const {
  return OrOf(left_, right_, bond);
}
const QvExprTriState& QvOrExpr::IsEquivalent(const QvAtomBase* atom) const {
  return OrOf(left_, right_, atom);
}
QvExprBase* QvOrExpr::CreateCopy() const { return CopyPair<QvOrExpr>(left_, right_); }
unsigned QvOrExpr::GetExprType() const { return QvExprKind::Or; }

QvNotExpr::~QvNotExpr() { delete child_; }
const QvExprTriState& QvNotExpr::IsEquivalent(const QvBondBase* bond) const {
  // Without a child the answer is False; treating the gap as a False term and negating it would
  // make an empty Not match everything.
  return child_ ? QvExprResult(!child_->IsEquivalent(bond)) : QvExprFalse;
}
const QvExprTriState& QvNotExpr::IsEquivalent(const QvAtomBase* atom) const {
  return child_ ? QvExprResult(!child_->IsEquivalent(atom)) : QvExprFalse;
}
QvExprBase* QvNotExpr::CreateCopy() const {
  return new QvNotExpr(child_ ? child_->CreateCopy() : nullptr);
}
unsigned QvNotExpr::GetExprType() const { return QvExprKind::Not; }

// ---- terms of atoms and bonds alike

const QvExprTriState& QvConstExpr::IsEquivalent(const QvBondBase*) const { return QvExprTrue; }
const QvExprTriState& QvConstExpr::IsEquivalent(const QvAtomBase*) const { return QvExprTrue; }
// The macro copies through the class's copy constructor, which suits terms that hold plain values.
// The combinators and QvRecursExpr own other objects, have that constructor deleted and write
// CreateCopy out themselves.
QV_PLAIN_TERM(QvConstExpr, QvExprKind::Const)

const QvExprTriState& QvAromaticExpr::IsEquivalent(const QvBondBase* bond) const {
  // The flag is compared both ways: with aromatic_ false the term demands a bond that is not
  // aromatic, rather than accepting any bond. The answer depends on the aromaticity model last
  // assigned to the molecule, which is why QvPrepareSearch aligns the models first.
  return Result(bond->IsAromatic() == aromatic_);
}
const QvExprTriState& QvAromaticExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(atom->IsAromatic() == aromatic_);
}
QV_PLAIN_TERM(QvAromaticExpr, QvExprKind::Aromatic)

const QvExprTriState& QvRingExpr::IsEquivalent(const QvBondBase* bond) const {
  // As with aromaticity, inRing_ false asks for a bond outside every ring.
  return Result(bond->IsInRing() == inRing_);
}
const QvExprTriState& QvRingExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(atom->IsInRing() == inRing_);
}
QV_PLAIN_TERM(QvRingExpr, QvExprKind::Ring)

const QvExprTriState& QvStereoExpr::IsEquivalent(const QvBondBase*) const {
  // The stored stereo value is not looked at here. It is read through GetStereo, as the two stereo
  // predicates further down do.
  return QvExprUndetermined;
}
const QvExprTriState& QvStereoExpr::IsEquivalent(const QvAtomBase*) const {
  return QvExprUndetermined;
}
QV_PLAIN_TERM(QvStereoExpr, QvExprKind::Stereo)

const QvExprTriState& QvIntTypeExpr::IsEquivalent(const QvBondBase* bond) const {
  return Result(bond->GetIntType() == type_);
}
const QvExprTriState& QvIntTypeExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(atom->GetIntType() == type_);
}
QV_PLAIN_TERM(QvIntTypeExpr, QvExprKind::IntType)

namespace {
// A null stored name equals only an empty wanted one. The lengths are compared first, so memcmp
// never reads past the stored text: "C.3" against "C.ar" already fails at 3 versus 4.
bool SameTypeName(const char* stored, const std::string& wanted) {
  if (!stored) return wanted.empty();
  return std::strlen(stored) == wanted.size() &&
         std::memcmp(stored, wanted.data(), wanted.size()) == 0;
}
}  // namespace

const QvExprTriState& QvStringTypeExpr::IsEquivalent(const QvBondBase* bond) const {
  return Result(SameTypeName(bond->GetType(), type_));
}
const QvExprTriState& QvStringTypeExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(SameTypeName(atom->GetType(), type_));
}
QV_PLAIN_TERM(QvStringTypeExpr, QvExprKind::StringType)

// ---- atom terms

QV_ATOM_ONLY(QvElementExpr)
const QvExprTriState& QvElementExpr::IsEquivalent(const QvAtomBase* atom) const {
  // The cast keeps the comparison between signed values, as in the other terms with an int field;
  // a negative elem_ matches no atom.
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_);
}
QV_PLAIN_TERM(QvElementExpr, QvExprKind::Element)

QV_ATOM_ONLY(QvAromElemExpr)
const QvExprTriState& QvAromElemExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_ &&
                atom->IsAromatic() == aromatic_);
}
QV_PLAIN_TERM(QvAromElemExpr, QvExprKind::AromElem)

QV_ATOM_ONLY(QvMassExpr)
const QvExprTriState& QvMassExpr::IsEquivalent(const QvAtomBase* atom) const {
  const int isotope = static_cast<int>(atom->GetIsotope());
  // A mass of 13 accepts isotope 13 alone, and a mass of 0 accepts only atoms with no isotope set.
  // A mass of -13 falls through to the next line and accepts isotope 13 or 0.
  if (mass_ >= 0) return Result(isotope == mass_);
  return Result(isotope == -mass_ || isotope == 0);
}
QV_PLAIN_TERM(QvMassExpr, QvExprKind::Mass)

QV_ATOM_ONLY(QvHCountExpr)
const QvExprTriState& QvHCountExpr::IsEquivalent(const QvAtomBase* atom) const {
  const unsigned count = atom->GetTotalHCount();
  // The fallback of 1 counts only when both bounds are open, because the two half-open cases
  // return before the final range test. Thus (2, -1) means two or more, (-1, 3) means at most
  // three, (1, 3) means one to three, and (-1, -1) becomes the range 1 to 1.
  const unsigned low = low_ >= 0 ? static_cast<unsigned>(low_) : 1u;
  const unsigned high = high_ >= 0 ? static_cast<unsigned>(high_) : 1u;
  if (low_ < 0 && high_ >= 0) return Result(count <= high);
  if (low_ >= 0 && high_ < 0) return Result(count >= low);
  return Result(low <= count && count <= high);
}
QV_PLAIN_TERM(QvHCountExpr, QvExprKind::HCount)

QV_ATOM_ONLY(QvMinHCountExpr)
const QvExprTriState& QvMinHCountExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(atom->GetTotalHCount() >= minimum_);
}
QV_PLAIN_TERM(QvMinHCountExpr, QvExprKind::MinHCount)

QV_ATOM_ONLY(QvChargeExpr)
const QvExprTriState& QvChargeExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(atom->GetFormalCharge() == charge_);
}
QV_PLAIN_TERM(QvChargeExpr, QvExprKind::Charge)

QV_ATOM_ONLY(QvConnectExpr)
const QvExprTriState& QvConnectExpr::IsEquivalent(const QvAtomBase* atom) const {
  // A methyl carbon of ethane with its hydrogens implicit gives 4 here, one bond plus three
  // hydrogens, while QvDegreeExpr sees 1.
  return Result(static_cast<int>(atom->GetDegree()) == count_);
}
QV_PLAIN_TERM(QvConnectExpr, QvExprKind::Connect)

QV_ATOM_ONLY(QvDegreeExpr)
const QvExprTriState& QvDegreeExpr::IsEquivalent(const QvAtomBase* atom) const {
  // Because explicit hydrogen atoms count, this answer shifts when hydrogens are added to or
  // removed from the target: the same methyl carbon goes from 1 to 4 once its hydrogens are
  // explicit.
  return Result(static_cast<int>(atom->GetExplicitDegree()) == count_);
}
QV_PLAIN_TERM(QvDegreeExpr, QvExprKind::Degree)

QV_ATOM_ONLY(QvHvyDegreeExpr)
const QvExprTriState& QvHvyDegreeExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetHvyDegree()) == count_);
}
// The kind is deliberately that of QvDegreeExpr, so code that switches on GetExprType has to check
// the class before casting, as QvSerialiseExpr does.
QV_PLAIN_TERM(QvHvyDegreeExpr, QvExprKind::Degree)

QV_ATOM_ONLY(QvMinDegreeExpr)
const QvExprTriState& QvMinDegreeExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(atom->GetExplicitDegree() >= minimum_);
}
QV_PLAIN_TERM(QvMinDegreeExpr, QvExprKind::MinDegree)

QV_ATOM_ONLY(QvImplicitExpr)
const QvExprTriState& QvImplicitExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetImplicitHCount()) == count_);
}
QV_PLAIN_TERM(QvImplicitExpr, QvExprKind::Implicit)

QV_ATOM_ONLY(QvSizeExpr)
const QvExprTriState& QvSizeExpr::IsEquivalent(const QvAtomBase* atom) const {
  // The values -1 and 0 are codes rather than sizes and must be handled before the conversion to
  // unsigned.
  if (size_ == -1) return Result(atom->IsInRing());
  if (size_ == 0) return Result(!atom->IsInRing());
  // No ring has fewer than three atoms. The test also stops negative values below -1 from turning
  // into huge unsigned sizes.
  if (size_ < 3) return QvExprFalse;
  const unsigned size = static_cast<unsigned>(size_);
  // For an atom shared by a five-membered and a six-membered ring, size 6 fails when smallest_ is
  // set, because its smallest ring has 5 atoms, and succeeds when it is clear.
  if (smallest_) return Result(QvAtomGetSmallestRingSize(atom) == size);
  return Result(QvAtomIsInRingSize(atom, size));
}
QV_PLAIN_TERM(QvSizeExpr, QvExprKind::Size)

QV_ATOM_ONLY(QvRingBondCountExpr)
const QvExprTriState& QvRingBondCountExpr::IsEquivalent(const QvAtomBase* atom) const {
  // An atom outside all rings has no ring bonds, so a count of zero needs no walk over the bonds.
  if (count_ == 0) return Result(!atom->IsInRing());
  // The iterator belongs to this function and is freed on every return path. A null iterator is
  // treated as an atom without bonds.
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bond(atom->GetBonds());
  unsigned ringBonds = 0;
  for (; bond && bond->IsValid(); bond->Next()) {
    // The walk stops as soon as the count is exceeded. With count_ 2, an atom at a ring fusion
    // with three ring bonds is rejected at the third one.
    if (bond->Target()->IsInRing() && ++ringBonds > count_) return QvExprFalse;
  }
  // Reached with at most count_ ring bonds, so this rejects atoms that have too few.
  return Result(ringBonds == count_);
}
QV_PLAIN_TERM(QvRingBondCountExpr, QvExprKind::RingBondCount)

QV_ATOM_ONLY(QvValenceExpr)
const QvExprTriState& QvValenceExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetValence()) == valence_);
}
QV_PLAIN_TERM(QvValenceExpr, QvExprKind::Valence)

QV_ATOM_ONLY(QvHybExpr)
const QvExprTriState& QvHybExpr::IsEquivalent(const QvAtomBase* atom) const {
  // Compares a perceived value, so the target's hybridization must have been assigned beforehand;
  // QvPrepareSearch sees to that when the pattern holds such a term.
  return Result(static_cast<int>(atom->GetHyb()) == hyb_);
}
QV_PLAIN_TERM(QvHybExpr, QvExprKind::Hyb)

QvRecursExpr::QvRecursExpr(QvSubSearch* search) : search_(search) {}
// Defaulted here rather than in the header, where QvSubSearch is only declared; destroying the
// unique_ptr needs the complete type.
QvRecursExpr::~QvRecursExpr() = default;
QV_ATOM_ONLY(QvRecursExpr)
const QvExprTriState& QvRecursExpr::IsEquivalent(const QvAtomBase* atom) const {
  // A term without a search matches no atom.
  return Result(search_ && search_->AtomMatch(*atom));
}
QvExprBase* QvRecursExpr::CreateCopy() const {
  if (!search_) return new QvRecursExpr(nullptr);
  // Each term deletes its own search, so a copy needs a separate search object rather than a
  // pointer to the same one.
  auto copy = std::make_unique<QvSubSearch>(*search_);
  // The enclosing search already compared the target's hydrogens with the pattern.
  copy->SetWarnHydrogens(false);
  return new QvRecursExpr(copy.release());
}
unsigned QvRecursExpr::GetExprType() const { return QvExprKind::Recurs; }

// Works by exclusion: whatever falls outside the listed nonmetal ranges is a metal. Boron,
// silicon, arsenic and tellurium are therefore nonmetals here, while germanium (32), antimony (51)
// and polonium (84) count as metals.
bool QvIsMetalAtomicNum(unsigned z) {
  if (z > 86) return true;
  if (z <= 2) return false;  // 0 (any atom), hydrogen, helium
  if (z >= 5 && z <= 10) return false;
  if (z >= 14 && z <= 18) return false;
  if (z >= 33 && z <= 36) return false;
  if (z >= 52 && z <= 54) return false;
  // Only astatine and radon remain to be excluded, since everything above 86 returned at the top.
  return z != 85 && z != 86;
}

QV_ATOM_ONLY(QvMetalExpr)
const QvExprTriState& QvMetalExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(QvIsMetalAtomicNum(atom->GetAtomicNum()));
}
QV_PLAIN_TERM(QvMetalExpr, QvExprKind::Metal)

QV_ATOM_ONLY(QvHalogenExpr)
const QvExprTriState& QvHalogenExpr::IsEquivalent(const QvAtomBase* atom) const {
  const unsigned z = atom->GetAtomicNum();
  // Fluorine, chlorine, bromine, iodine and astatine. Element 117 is not in the list and counts as
  // a metal in QvIsMetalAtomicNum.
  return Result(z == 9 || z == 17 || z == 35 || z == 53 || z == 85);
}
QV_PLAIN_TERM(QvHalogenExpr, QvExprKind::Halogen)

const QvExprTriState& QvSymClassExpr::IsEquivalent(const QvBondBase*) const {
  // Written out instead of using QV_ATOM_ONLY, because that macro answers False silently.
  QvSystem::QvErrorHandler::Warning("QvSymClassExpr::IsEquivalent(const QvBondBase*) called");
  return QvExprFalse;
}
const QvExprTriState& QvSymClassExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(atom->GetSymmetryClass() == class_);
}
QV_PLAIN_TERM(QvSymClassExpr, QvExprKind::SymClass)

QV_ATOM_ONLY(QvAllowedElementsExpr)
const QvExprTriState& QvAllowedElementsExpr::IsEquivalent(const QvAtomBase* atom) const {
  const unsigned z = atom->GetAtomicNum();
  // The size test has to come first: an atomic number beyond the end of the vector is simply not
  // allowed, and IsBitOn is then not called for it.
  return Result(z < elements_.GetSize() && elements_.IsBitOn(z));
}
QV_PLAIN_TERM(QvAllowedElementsExpr, QvExprKind::AllowedElements)

QV_ATOM_ONLY(QvRingElemExpr)
const QvExprTriState& QvRingElemExpr::IsEquivalent(const QvAtomBase* atom) const {
  // Answers as an And of QvElementExpr and QvRingExpr would, but in a single node. The compound
  // terms that follow fold other pairs and triples of simple tests in the same way, and all their
  // parts must hold.
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_ && atom->IsInRing() == inRing_);
}
QV_PLAIN_TERM(QvRingElemExpr, QvExprKind::RingElem)

QV_ATOM_ONLY(QvAromRingElemExpr)
const QvExprTriState& QvAromRingElemExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_ &&
                atom->IsAromatic() == aromatic_ && atom->IsInRing() == inRing_);
}
QV_PLAIN_TERM(QvAromRingElemExpr, QvExprKind::AromRingElem)

QV_ATOM_ONLY(QvElemMinHCountExpr)
const QvExprTriState& QvElemMinHCountExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_ &&
                atom->GetTotalHCount() >= minimum_);
}
QV_PLAIN_TERM(QvElemMinHCountExpr, QvExprKind::ElemMinHCount)

QV_ATOM_ONLY(QvElemChargeExpr)
const QvExprTriState& QvElemChargeExpr::IsEquivalent(const QvAtomBase* atom) const {
  // The charge is compared with its sign, so a nitrogen term with charge 1 rejects both neutral
  // and negative nitrogens.
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_ &&
                atom->GetFormalCharge() == charge_);
}
QV_PLAIN_TERM(QvElemChargeExpr, QvExprKind::ElemCharge)

QV_ATOM_ONLY(QvElemMinDegreeExpr)
const QvExprTriState& QvElemMinDegreeExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_ &&
                atom->GetExplicitDegree() >= minimum_);
}
QV_PLAIN_TERM(QvElemMinDegreeExpr, QvExprKind::ElemMinDegree)

QV_ATOM_ONLY(QvAromElemMinDegreeExpr)
const QvExprTriState& QvAromElemMinDegreeExpr::IsEquivalent(const QvAtomBase* atom) const {
  return Result(static_cast<int>(atom->GetAtomicNum()) == elem_ &&
                atom->IsAromatic() == aromatic_ && atom->GetExplicitDegree() >= minimum_);
}
QV_PLAIN_TERM(QvAromElemMinDegreeExpr, QvExprKind::AromElemMinDegree)

QV_ATOM_ONLY(QvHCountChangeExpr)
const QvExprTriState& QvHCountChangeExpr::IsEquivalent(const QvAtomBase* atom) const {
  // A negative current_ stands for an unknown count, and every atom passes. Otherwise the atom
  // must already show the changed count: current_ 2 with change_ -1 requires exactly one hydrogen
  // in total.
  if (current_ < 0) return QvExprTrue;
  return Result(static_cast<int>(atom->GetTotalHCount()) == current_ + change_);
}
QV_PLAIN_TERM(QvHCountChangeExpr, QvExprKind::HCountChange)

QV_ATOM_ONLY(QvFormalChargeChangeExpr)
const QvExprTriState& QvFormalChargeChangeExpr::IsEquivalent(const QvAtomBase*) const {
  return QvExprTrue;
}
QV_PLAIN_TERM(QvFormalChargeChangeExpr, QvExprKind::FormalChargeChange)

QV_ATOM_ONLY(QvAtomParityChangeExpr)
const QvExprTriState& QvAtomParityChangeExpr::IsEquivalent(const QvAtomBase*) const {
  // Like the formal charge change above, this accepts every atom and leaves parity_ to whoever
  // reads it through GetParity.
  return QvExprTrue;
}
QV_PLAIN_TERM(QvAtomParityChangeExpr, QvExprKind::AtomParityChange)

// ---- bond terms

QV_BOND_ONLY(QvDefaultEdgeExpr)
const QvExprTriState& QvDefaultEdgeExpr::IsEquivalent(const QvBondBase* bond) const {
  // Aromatic bonds pass whatever order they are stored with, so a ring bond of benzene kept as a
  // double bond still matches if it is flagged aromatic.
  return Result(bond->GetOrder() == 1 || bond->IsAromatic());
}
QV_PLAIN_TERM(QvDefaultEdgeExpr, QvExprKind::DefaultEdge)

QV_BOND_ONLY(QvBondOrderExpr)
const QvExprTriState& QvBondOrderExpr::IsEquivalent(const QvBondBase* bond) const {
  // Only the stored order counts. An aromatic bond stored with order 2 matches a double bond term
  // here; QvAromBondOrderExpr with aromatic_ false is the term that excludes it.
  return Result(static_cast<int>(bond->GetOrder()) == order_);
}
QV_PLAIN_TERM(QvBondOrderExpr, QvExprKind::BondOrder)

QV_BOND_ONLY(QvRingBondOrderExpr)
const QvExprTriState& QvRingBondOrderExpr::IsEquivalent(const QvBondBase* bond) const {
  return Result(static_cast<int>(bond->GetOrder()) == order_ && bond->IsInRing() == inRing_);
}
QV_PLAIN_TERM(QvRingBondOrderExpr, QvExprKind::RingBondOrder)

QV_BOND_ONLY(QvAromBondOrderExpr)
const QvExprTriState& QvAromBondOrderExpr::IsEquivalent(const QvBondBase* bond) const {
  return Result(static_cast<int>(bond->GetOrder()) == order_ &&
                bond->IsAromatic() == aromatic_);
}
QV_PLAIN_TERM(QvAromBondOrderExpr, QvExprKind::AromBondOrder)

QV_BOND_ONLY(QvAromOrBondOrderExpr)
const QvExprTriState& QvAromOrBondOrderExpr::IsEquivalent(const QvBondBase* bond) const {
  // With aromatic_ false the second part drops out and the term is a plain order test; it does not
  // then accept bonds for being non-aromatic.
  return Result(static_cast<int>(bond->GetOrder()) == order_ ||
                (aromatic_ && bond->IsAromatic()));
}
QV_PLAIN_TERM(QvAromOrBondOrderExpr, QvExprKind::AromOrBondOrder)

QV_BOND_ONLY(QvRingDefaultEdgeExpr)
const QvExprTriState& QvRingDefaultEdgeExpr::IsEquivalent(const QvBondBase* bond) const {
  // The aromatic case is settled before the ring test, so an aromatic bond matches even when
  // inRing_ is false.
  if (bond->IsAromatic()) return QvExprTrue;
  return Result(bond->GetOrder() == 1 && bond->IsInRing() == inRing_);
}
QV_PLAIN_TERM(QvRingDefaultEdgeExpr, QvExprKind::RingDefaultEdge)

QV_BOND_ONLY(QvAromRingBondOrderExpr)
const QvExprTriState& QvAromRingBondOrderExpr::IsEquivalent(const QvBondBase* bond) const {
  return Result(static_cast<int>(bond->GetOrder()) == order_ &&
                bond->IsAromatic() == aromatic_ && bond->IsInRing() == inRing_);
}
QV_PLAIN_TERM(QvAromRingBondOrderExpr, QvExprKind::AromRingBondOrder)

bool QvStereoExprIsSpecified(const QvExprBase& expr) {
  const auto* stereo = dynamic_cast<const QvStereoExpr*>(&expr);
  // Zero is the value for stereo left unspecified. Any other class of term gives a null cast and
  // therefore false.
  return stereo && stereo->GetStereo() != 0;
}

// Picks out cis and trans with their "or unspecified" forms; the remaining bond values are the
// directional marks. Atom terms use the same class, and their value 3 is "@", so ask this only
// about the expression of a bond.
bool QvStereoExprIsDoubleBondStereo(const QvExprBase& expr) {
  const auto* stereo = dynamic_cast<const QvStereoExpr*>(&expr);
  if (!stereo) return false;
  const int value = stereo->GetStereo();
  return value == 3 || value == 4 || value == 7 || value == 8;
}

// Writes each node as its kind followed by a number of values fixed for that kind, so the sequence
// can be read in one way only. An And of element 6 and ring membership becomes 1, 5, 6, 16, 1.
// Operands keep their order, so swapping the children of an And gives a different form: equal
// forms prove equal tests, but different forms do not prove different ones.
bool QvSerialiseExpr(const QvExprBase* root, std::vector<int64_t>& out) {
  // Prefix order over an explicit stack: expressions may nest deeply.
  std::vector<const QvExprBase*> stack{root};
  while (!stack.empty()) {
    const QvExprBase* expr = stack.back();
    stack.pop_back();
    if (expr == nullptr) {
      // Marks a missing child, or a null root. Kind numbers start at 1, so the mark cannot be
      // taken for a kind.
      out.push_back(-1);
      continue;
    }
    const unsigned kind = expr->GetExprType();
    out.push_back(kind);
    switch (kind) {
      case QvExprKind::And: {
        const auto& node = static_cast<const QvAndExpr&>(*expr);
        // The stack returns the last entry first, so the right child is pushed before the left one
        // to have the left written first.
        stack.push_back(node.GetRight());
        stack.push_back(node.GetLeft());
        break;
      }
      case QvExprKind::Or: {
        const auto& node = static_cast<const QvOrExpr&>(*expr);
        stack.push_back(node.GetRight());
        stack.push_back(node.GetLeft());
        break;
      }
      case QvExprKind::Not: stack.push_back(static_cast<const QvNotExpr&>(*expr).GetChild()); break;
      // These terms have no fields, so the kind alone is the whole form.
      case QvExprKind::Const:
      case QvExprKind::DefaultEdge:
      case QvExprKind::Metal:
      case QvExprKind::Halogen: break;
      case QvExprKind::Element: out.push_back(static_cast<const QvElementExpr&>(*expr).GetElem()); break;
      case QvExprKind::AromElem: {
        const auto& term = static_cast<const QvAromElemExpr&>(*expr);
        // Flags are written as 0 or 1. An aromatic carbon term comes out as 6, 1, 6: kind, flag,
        // element.
        out.push_back(term.GetAromatic());
        out.push_back(term.GetElem());
        break;
      }
      case QvExprKind::Aromatic: out.push_back(static_cast<const QvAromaticExpr&>(*expr).GetAromatic()); break;
      case QvExprKind::Mass: out.push_back(static_cast<const QvMassExpr&>(*expr).GetMass()); break;
      case QvExprKind::HCount: {
        const auto& term = static_cast<const QvHCountExpr&>(*expr);
        // An open bound is written as its -1. It sits in a field's place, so it does not clash
        // with the mark for a missing child.
        out.push_back(term.GetLow());
        out.push_back(term.GetHigh());
        break;
      }
      case QvExprKind::MinHCount: out.push_back(static_cast<const QvMinHCountExpr&>(*expr).GetMinimum()); break;
      case QvExprKind::Charge: out.push_back(static_cast<const QvChargeExpr&>(*expr).GetCharge()); break;
      case QvExprKind::Connect: out.push_back(static_cast<const QvConnectExpr&>(*expr).GetCount()); break;
      case QvExprKind::Degree:  // two classes share the kind
        if (const auto* degree = dynamic_cast<const QvDegreeExpr*>(expr)) {
          // The extra 0 or 1 names the class, so a degree of 3 (13, 0, 3) and a heavy degree of 3
          // (13, 1, 3) do not come out equal.
          out.push_back(0);
          out.push_back(degree->GetCount());
        } else if (const auto* heavy = dynamic_cast<const QvHvyDegreeExpr*>(expr)) {
          out.push_back(1);
          out.push_back(heavy->GetCount());
        } else {
          // A further class using this kind would have no agreed form, so it is refused rather
          // than guessed at.
          return false;
        }
        break;
      case QvExprKind::MinDegree: out.push_back(static_cast<const QvMinDegreeExpr&>(*expr).GetMinimum()); break;
      case QvExprKind::Implicit: out.push_back(static_cast<const QvImplicitExpr&>(*expr).GetCount()); break;
      case QvExprKind::Ring: out.push_back(static_cast<const QvRingExpr&>(*expr).GetRing()); break;
      case QvExprKind::Size: {
        const auto& term = static_cast<const QvSizeExpr&>(*expr);
        // Both fields are needed: the same size asks a different question depending on the
        // smallest-ring flag.
        out.push_back(term.GetSize());
        out.push_back(term.GetSmallest());
        break;
      }
      case QvExprKind::RingBondCount: out.push_back(static_cast<const QvRingBondCountExpr&>(*expr).GetCount()); break;
      case QvExprKind::Valence: out.push_back(static_cast<const QvValenceExpr&>(*expr).GetValence()); break;
      case QvExprKind::Hyb: out.push_back(static_cast<const QvHybExpr&>(*expr).GetHyb()); break;
      case QvExprKind::BondOrder: out.push_back(static_cast<const QvBondOrderExpr&>(*expr).GetOrder()); break;
      case QvExprKind::IntType: out.push_back(static_cast<const QvIntTypeExpr&>(*expr).GetIntType()); break;
      case QvExprKind::RingBondOrder: {
        const auto& term = static_cast<const QvRingBondOrderExpr&>(*expr);
        out.push_back(term.GetOrder());
        out.push_back(term.GetRing());
        break;
      }
      case QvExprKind::AromBondOrder: {
        const auto& term = static_cast<const QvAromBondOrderExpr&>(*expr);
        out.push_back(term.GetOrder());
        out.push_back(term.GetAromatic());
        break;
      }
      case QvExprKind::AromOrBondOrder: {
        const auto& term = static_cast<const QvAromOrBondOrderExpr&>(*expr);
        out.push_back(term.GetOrder());
        out.push_back(term.GetAromatic());
        break;
      }
      case QvExprKind::RingDefaultEdge: out.push_back(static_cast<const QvRingDefaultEdgeExpr&>(*expr).GetRing()); break;
      case QvExprKind::AromRingBondOrder: {
        const auto& term = static_cast<const QvAromRingBondOrderExpr&>(*expr);
        out.push_back(term.GetOrder());
        out.push_back(term.GetAromatic());
        out.push_back(term.GetRing());
        break;
      }
      // One term without a form makes the whole expression fail, leaving what was written so far
      // in out. A new kind may be left to this case at no risk of a false match; if it gets a case
      // of its own, that must write every field that affects the test, or differing terms would
      // compare equal.
      default: return false;
    }
  }
  return true;
}

}  // namespace QvChem
