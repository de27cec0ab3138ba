/*
 * Builds and copies substructure search objects: a query pattern plus an analysis of what its atom
 * and bond expressions ask of a target. The constructors fill the pattern by parsing SMARTS or
 * copying a query, and Init then builds the search plans, gathers the atoms and bonds that need
 * extra care and sets up the element pre-screen. Copying a search carries the finished analysis
 * over, with its pointers translated to the new pattern. The pattern must have its final form
 * before the analysis, which keeps indices and pointers of its atoms and bonds. If a step fails,
 * the object stays uninitialised and IsValid returns false.
 */
#include "chem/smiles/subsearch.h"

#include <unordered_map>

#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_expr.h"  // recursive terms inside the pattern
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_parser.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using QvSystem::QvOwnedIter;

// The count table has one slot more than this, so an atomic number indexes it directly.
constexpr unsigned kMaxElement = 118;

}  // namespace

QvSubSearchImpl::QvSubSearchImpl() = default;

void QvSubSearchImpl::Reset() {
  pattern.Clear();
  plans.Reset();
  initialised = false;
  componentGroups.clear();
  reactionRoles.clear();
  atomStereoAtoms.clear();
  neighbourElementAtoms.clear();
  bondStereoBonds.clear();
  hasHybridization = false;
  matchesHydrogenAtoms = false;
  hasMinHCountTerms = false;
  warnHydrogens = true;
}

bool QvSubSearchImpl::Init() {
  // A failure here leaves initialised as it was, which is false in the constructors.
  if (!pattern.IsValid() || !plans.Build(pattern)) return false;
  componentGroups.clear();
  reactionRoles.clear();
  atomStereoAtoms.clear();
  neighbourElementAtoms.clear();
  bondStereoBonds.clear();
  hasHybridization = matchesHydrogenAtoms = hasMinHCountTerms = false;
  // The analysis turns the warning back on, so a caller who wants it off must say so afterwards.
  warnHydrogens = true;

  const bool reaction = pattern.IsRxn();
  for (QvOwnedIter<QvQAtomBase> atom(pattern.GetQAtoms()); atom->IsValid(); atom->Next()) {
    QvQAtomBase* qatom = atom->Target();
    const unsigned group = qatom->GetData<unsigned>(QvSmartsComponentGroupTag);
    // Group 0 stands for no component group, so a pattern without groups leaves this list empty.
    if (group != 0) componentGroups.emplace_back(qatom->GetIdx(), group);
    if (reaction && qatom->GetRxnRole() != 0)
      reactionRoles.emplace_back(qatom->GetIdx(), qatom->GetRxnRole());
    const QvExprBase* expr = QvQueryHolderOf(*qatom)->GetExpr();
    // This list and the two like it hold raw pointers into pattern, so they stand only as long as
    // its atoms and bonds do.
    if (QvExprHasAtomStereo(expr)) atomStereoAtoms.push_back(qatom);
    if (QvExprHasNeighbourElementTerm(expr)) neighbourElementAtoms.push_back(qatom);
    // The flag is tested first, so once one atom has set it, later expressions are not walked for
    // it again.
    hasHybridization = hasHybridization || QvExprHasHybridization(expr);
    matchesHydrogenAtoms = matchesHydrogenAtoms || QvExprMatchesHydrogen(expr);
    hasMinHCountTerms = hasMinHCountTerms || QvExprHasMinHCountTerm(expr);
  }
  for (QvOwnedIter<QvQBondBase> bond(pattern.GetQBonds()); bond->IsValid(); bond->Next()) {
    if (QvExprHasBondStereo(QvQueryHolderOf(*bond->Target())->GetExpr()))
      bondStereoBonds.push_back(bond->Target());
  }
  BuildElementCounts();
  initialised = true;
  return true;
}

void QvSubSearchImpl::BuildElementCounts() {
  std::vector<unsigned> fixed;
  for (QvOwnedIter<QvQAtomBase> atom(pattern.GetQAtoms()); atom->IsValid(); atom->Next()) {
    int atomicNum = 0;
    const QvExprBase* expr = QvQueryHolderOf(*atom->Target())->GetExpr();
    // Atoms whose expression does not settle the atomic number add nothing. Hydrogen is passed
    // over too, and the upper bound keeps the later table index in range.
    if (QvGetExprAtomicNum(expr, atomicNum) == QvExprTrue && atomicNum > 1 &&
        atomicNum <= static_cast<int>(kMaxElement))
      fixed.push_back(static_cast<unsigned>(atomicNum));
  }
  // Zero switches the pre-screen off, so the early returns below may leave old values in
  // elementCounts.
  requiredElementCount = 0;
  // The counts are 8-bit: with at most 254 fixed atoms, no element's count can overflow.
  if (fixed.empty() || fixed.size() >= 255) return;
  elementCounts.assign(kMaxElement + 1, 0);
  unsigned carbons = 0, nitrogens = 0, oxygens = 0;
  bool onlyCNO = true;
  for (unsigned z : fixed) {
    carbons += z == 6;
    nitrogens += z == 7;
    oxygens += z == 8;
    onlyCNO = onlyCNO && (z == 6 || z == 7 || z == 8);
  }
  // Small organic patterns are cheap to search; a pre-screen would cost more than it saves.
  if (onlyCNO && nitrogens <= 2 && oxygens <= 2 && nitrogens + oxygens <= 2 && carbons <= 18)
    return;
  for (unsigned z : fixed) {
    // Carbon counts only when there are more than 18. Six carbons and one chlorine give
    // elementCounts[17] = 1 and a total of 1; twenty carbons and one nitrogen give 20 and 1, a
    // total of 21. Patterns that get this far have at least one atom to count, so the total is not
    // 0.
    if (carbons > 18 || z != 6) {
      ++elementCounts[z];
      ++requiredElementCount;
    }
  }
}

void QvSubSearchImpl::CopyAnalysis(const QvSubSearchImpl& other) {
  std::unordered_map<const QvQAtomBase*, QvQAtomBase*> atomMap;
  std::unordered_map<const QvQBondBase*, QvQBondBase*> bondMap;
  {
    QvOwnedIter<QvQAtomBase> from(other.pattern.GetQAtoms());
    QvOwnedIter<QvQAtomBase> to(pattern.GetQAtoms());
    // Atoms are paired by their place in the iteration, and bonds likewise below, so both patterns
    // must list them in the same order.
    for (; from->IsValid() && to->IsValid(); from->Next(), to->Next())
      atomMap[from->Target()] = to->Target();
    QvOwnedIter<QvQBondBase> fromBond(other.pattern.GetQBonds());
    QvOwnedIter<QvQBondBase> toBond(pattern.GetQBonds());
    for (; fromBond->IsValid() && toBond->IsValid(); fromBond->Next(), toBond->Next())
      bondMap[fromBond->Target()] = toBond->Target();
  }
  // Groups and roles are stored by atom index and need no translation, provided the copied atoms
  // keep their indices.
  componentGroups = other.componentGroups;
  reactionRoles = other.reactionRoles;
  atomStereoAtoms.clear();
  // Copied as they are, these pointers would lead into the other search's pattern and dangle once
  // it is destroyed.
  for (const QvQAtomBase* atom : other.atomStereoAtoms) atomStereoAtoms.push_back(atomMap[atom]);
  neighbourElementAtoms.clear();
  for (const QvQAtomBase* atom : other.neighbourElementAtoms)
    neighbourElementAtoms.push_back(atomMap[atom]);
  bondStereoBonds.clear();
  for (const QvQBondBase* bond : other.bondStereoBonds) bondStereoBonds.push_back(bondMap[bond]);
  hasHybridization = other.hasHybridization;
  matchesHydrogenAtoms = other.matchesHydrogenAtoms;
  hasMinHCountTerms = other.hasMinHCountTerms;
  warnHydrogens = other.warnHydrogens;
  elementCounts = other.elementCounts;
  requiredElementCount = other.requiredElementCount;
  initialised = other.initialised;
}

// Atoms are checked before bonds and the first gap ends the check, so at most one warning is
// given. An invalid query returns false without a warning.
bool QvCheckQueryExpressions(const QvQMolBase& query, const char* operation) {
  if (!query.IsValid()) return false;
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    if (!QvQueryHolderOf(*atom->Target())->GetExpr()) {
      if (operation)
        QvSystem::QvErrorHandler::Warning(
            "%s : try to initialize substructure search with missing query atom expression!",
            operation);
      return false;
    }
  }
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next()) {
    if (!QvQueryHolderOf(*bond->Target())->GetExpr()) {
      if (operation)
        QvSystem::QvErrorHandler::Warning(
            "%s : try to initialize substructure search with missing query bond expression!",
            operation);
      return false;
    }
  }
  return true;
}

QvSubSearch::QvSubSearch(const char* smarts) : impl_(std::make_unique<QvSubSearchImpl>()) {
  impl_->Reset();
  if (QvParseSmarts(impl_->pattern, smarts, QvSmartsFlag::RingTerms | QvSmartsFlag::Compact)) {
    if (impl_->pattern.IsValid()) impl_->Init();
  } else {
    impl_->pattern.Clear();
  }
}

namespace {

// As the copy of a recursive term does: the search inside it stops warning about hydrogens,
// at every depth.
void QuietRecursiveTerms(QvExprBase* expr) {
  if (!expr) return;
  switch (expr->GetExprType()) {
    case QvExprKind::And: {
      auto* node = static_cast<QvAndExpr*>(expr);
      QuietRecursiveTerms(node->GetLeft());
      QuietRecursiveTerms(node->GetRight());
      return;
    }
    case QvExprKind::Or: {
      auto* node = static_cast<QvOrExpr*>(expr);
      QuietRecursiveTerms(node->GetLeft());
      QuietRecursiveTerms(node->GetRight());
      return;
    }
    case QvExprKind::Not: QuietRecursiveTerms(static_cast<QvNotExpr*>(expr)->GetChild()); return;
    case QvExprKind::Recurs:
      if (QvSubSearch* inner = static_cast<QvRecursExpr*>(expr)->GetSearch()) {
        // This quiets only the inner search itself; the loop below goes on into its atoms, where
        // further recursive terms may be nested.
        inner->SetWarnHydrogens(false);
        QvOwnedIter<QvQAtomBase> atom(inner->GetPattern().GetQAtoms());
        for (; atom->IsValid(); atom->Next())
          QuietRecursiveTerms(const_cast<QvExprBase*>(QvGetQueryExpr(*atom->Target())));
      }
      return;
    default: return;
  }
}

}  // namespace

QvSubSearch::QvSubSearch(const char* smarts, unsigned flags,
                         const std::function<void(QvQMolBase&)>& rewrite)
    : impl_(std::make_unique<QvSubSearchImpl>()) {
  impl_->Reset();
  if (!QvParseSmarts(impl_->pattern, smarts, flags) || !impl_->pattern.IsValid()) {
    impl_->pattern.Clear();
    return;
  }
  // The rewrite runs before the steps below so that recursive terms it adds are quieted as well,
  // and atoms or bonds it leaves without an expression are caught before Init reads them.
  rewrite(impl_->pattern);
  QvOwnedIter<QvQAtomBase> atom(impl_->pattern.GetQAtoms());
  for (; atom->IsValid(); atom->Next())
    QuietRecursiveTerms(const_cast<QvExprBase*>(QvGetQueryExpr(*atom->Target())));
  if (QvCheckQueryExpressions(impl_->pattern, "QvSubSearch")) impl_->Init();
}

QvSubSearch::QvSubSearch(const QvQMolBase& query) : impl_(std::make_unique<QvSubSearchImpl>()) {
  if (QvCheckQueryExpressions(query, "QvSubSearch")) {
    impl_->pattern.Assign(query);
    impl_->Init();
  }
}

QvSubSearch::QvSubSearch(const QvSubSearch& other)
    : impl_(std::make_unique<QvSubSearchImpl>()) {
  // The match limit is copied even when the other search has no usable pattern.
  impl_->maxMatches = other.impl_->maxMatches;
  if (QvCheckQueryExpressions(other.impl_->pattern, "QvSubSearch")) {
    impl_->pattern.Assign(static_cast<const QvQMolBase&>(other.impl_->pattern));
    // Plans and analysis are both carried over to the new pattern's atoms, so the pattern must be
    // assigned first. Unlike a call to Init, this keeps the other search's warnHydrogens setting.
    impl_->plans.CopyFrom(other.impl_->plans, other.impl_->pattern, impl_->pattern);
    impl_->CopyAnalysis(*other.impl_);
  }
}

QvSubSearch::~QvSubSearch() = default;

bool QvSubSearch::IsValid() const {
  return impl_ && impl_->initialised && impl_->pattern.IsValid();
}

const QvQMolBase& QvSubSearch::GetPattern() const { return impl_->pattern; }

bool QvSubSearch::SetMaxMatches(int maxMatches) {
  impl_->maxMatches = maxMatches;
  return true;
}

int QvSubSearch::GetMaxMatches() const { return impl_->maxMatches; }

void QvSubSearch::SetWarnHydrogens(bool warn) { impl_->warnHydrogens = warn; }

bool QvSubSearch::GetWarnHydrogens() const { return impl_->warnHydrogens; }


}  // namespace QvChem
