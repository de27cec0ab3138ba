/*
 * Turns the properties of each atom and bond of a query molecule into an expression tree and
 * stores that tree on the atom or bond. QvBuildQueryExpressions walks the atoms, then the bonds,
 * and has one builder make each tree; the builders test option bits one after another and join the
 * resulting terms with AND through AddTerm. The element and order terms consult further bits that
 * widen or drop them, and those bits do nothing unless Element or Order is set too. A term builder
 * returns null for "no constraint", and a tree left without terms becomes a single QvConstExpr, so
 * the builders never return null.
 */
#include "chem/smiles/query_from_mol.h"

#include <memory>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/query_molecule.h"
#include "chem/smiles/query_expr.h"

namespace QvChem {

namespace {

using QvSystem::QvOwnedIter;

using Opt = unsigned;
namespace A = QvQueryAtomOption;
namespace B = QvQueryBondOption;

// Ownership travels with the raw pointer: each call makes a fresh node, which belongs to the
// receiver until AddTerm puts it under a unique_ptr.
QvExprBase* Elem(int atomicNum) { return new QvElementExpr(atomicNum); }
QvExprBase* Or(QvExprBase* left, QvExprBase* right) { return new QvOrExpr(left, right); }

// Appends term to expr under AND.
void AddTerm(std::unique_ptr<QvExprBase>& expr, QvExprBase* term) {
  std::unique_ptr<QvExprBase> owned(term);
  if (!expr) {
    expr = std::move(owned);
    return;
  }
  // The old tree becomes the left child, so terms a, b, c give ((a AND b) AND c). The tree walkers
  // loop down the left side and recurse only to the right, which keeps their recursion shallow on
  // such chains.
  QvExprBase* left = expr.release();
  expr.reset(new QvAndExpr(left, owned.release()));
}

// Neighbours of atom by element, counting oxygens only when their degree is 1.
void CountCarbonsAndTerminalOxygens(const QvAtomBase& atom, unsigned& carbons, unsigned& oxygens) {
  carbons = oxygens = 0;
  QvOwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase& nbr = *nbrs->Target();
    if (nbr.GetAtomicNum() == 6) ++carbons;
    if (nbr.GetAtomicNum() == 8 && nbr.GetDegree() == 1) ++oxygens;
  }
}

// Acetone's centre passes with two carbons and one terminal oxygen; an aldehyde or amide carbon
// fails because it has at most one carbon neighbour.
bool IsKetoneCarbon(const QvAtomBase& atom) {
  unsigned carbons = 0, oxygens = 0;
  CountCarbonsAndTerminalOxygens(atom, carbons, oxygens);
  return atom.GetAtomicNum() == 6 && carbons == 2 && oxygens == 1;
}

// Dimethyl sulfone passes with two carbons and two terminal oxygens; a sulfoxide has only one such
// oxygen and fails.
bool IsSulfoneSulfur(const QvAtomBase& atom) {
  unsigned carbons = 0, oxygens = 0;
  CountCarbonsAndTerminalOxygens(atom, carbons, oxygens);
  return atom.GetAtomicNum() == 16 && carbons == 2 && oxygens == 2;
}

// The element term, or null when the masks leave the element open.
QvExprBase* ElementTerm(const QvAtomBase& atom, Opt a) {
  const bool aromatic = atom.IsAromatic();
  // Each bit drops the element for one half of the atoms only: with NoAromaticElement a pyridine
  // nitrogen gets no element term, while an aliphatic nitrogen still does.
  if ((aromatic && (a & A::NoAromaticElement)) || (!aromatic && (a & A::NoAliphaticElement)))
    return nullptr;
  // Tested before the separate elements, so a halogen or metal that may be generalised never
  // reaches the exact-element return at the end.
  if (atom.IsHalogen() && (a & A::HalogenAsAny)) return new QvHalogenExpr;
  if (atom.IsMetal() && (a & A::MetalAsAny)) return new QvMetalExpr;
  const bool acid = (a & A::AcidCentre) && QvHasAcidOxygens(atom);
  if (atom.IsCarbon()) {
    // The first matching rule wins and replacements are not combined. A ketone carbon with both
    // KetoneSulfone and AliphaticCarbonHetero set becomes "C or S", not the wider C, O, N, S list.
    if ((a & A::KetoneSulfone) && IsKetoneCarbon(atom)) return Or(Elem(6), Elem(16));
    if (acid) return Or(Or(Elem(6), Elem(15)), Elem(16));
    if ((a & A::AliphaticCarbonHetero) && !aromatic)
      return Or(Or(Or(Elem(6), Elem(8)), Elem(7)), Elem(16));
    if (a & A::CarbonHalogen) return Or(Elem(6), new QvHalogenExpr);
    return Elem(6);
  }
  if (atom.IsOxygen() || atom.IsNitrogen()) {
    const int self = atom.IsOxygen() ? 8 : 7;
    const int other = atom.IsOxygen() ? 7 : 8;
    // The three-element choice goes first because it includes the pair; with both bits set an
    // oxygen gives O, N or S.
    if (a & A::OxygenNitrogenSulfur) return Or(Or(Elem(self), Elem(other)), Elem(16));
    if (a & A::OxygenNitrogen) return Or(Elem(self), Elem(other));
    return Elem(self);
  }
  if (atom.IsSulfur()) {
    QvExprBase* term = acid ? Or(Or(Elem(16), Elem(6)), Elem(15))
                       : (a & A::SulfurPhosphorus) ? Or(Elem(16), Elem(15))
                                                   : Elem(16);
    // Unlike carbon, sulfur accumulates its replacements: a sulfone sulfur with SulfurPhosphorus,
    // KetoneSulfone and OxygenNitrogenSulfur set ends as S, P, C, N or O.
    if ((a & A::KetoneSulfone) && IsSulfoneSulfur(atom)) term = Or(term, Elem(6));
    if (a & A::OxygenNitrogenSulfur) term = Or(Or(term, Elem(7)), Elem(8));
    return term;
  }
  if (atom.IsPhosphorus()) {
    if (acid) return Or(Elem(15), Or(Elem(6), Elem(16)));
    if (a & A::SulfurPhosphorus) return Or(Elem(15), Elem(16));
    return Elem(15);
  }
  // Atomic number 0 names no element, so the term is the same QvConstExpr that stands in for an
  // empty expression.
  if (atom.GetAtomicNum() == 0) return new QvConstExpr;
  return Elem(static_cast<int>(atom.GetAtomicNum()));
}

QvExprBase* AtomStereoTerm(const QvAtomBase& atom) {
  if (!atom.HasStereoSpecified(QvAtomStereo::Tetra)) return nullptr;
  std::vector<QvAtomBase*> nbrs;
  QvOwnedIter<QvAtomBase> walk(atom.GetAtoms());
  for (; walk->IsValid(); walk->Next()) nbrs.push_back(walk->Target());
  // The value describes the arrangement relative to the order of nbrs, which is the order GetAtoms
  // yields. A value of 0 adds no term.
  const unsigned value = atom.GetStereo(nbrs, QvAtomStereo::Tetra);
  return value ? new QvStereoExpr(static_cast<int>(value)) : nullptr;
}

// Picks the first neighbour that is neither the bond partner nor a hydrogen; null when the atom is
// null or has no such neighbour.
QvAtomBase* BondReference(const QvAtomBase* atom, const QvAtomBase* partner) {
  if (!atom) return nullptr;
  QvOwnedIter<QvAtomBase> nbrs(atom->GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target() != partner && nbrs->Target()->GetAtomicNum() != 1) return nbrs->Target();
  return nullptr;
}

QvExprBase* BondStereoTerm(const QvBondBase& bond) {
  if (!bond.HasStereoSpecified(QvBondStereo::CisTrans)) return nullptr;
  QvAtomBase* r1 = BondReference(bond.GetBgn(), bond.GetEnd());
  QvAtomBase* r2 = BondReference(bond.GetEnd(), bond.GetBgn());
  // Cis or trans is defined between one reference atom at each end, so a bond lacking either one
  // gets no stereo term.
  if (!r1 || !r2) return nullptr;
  const unsigned value = bond.GetStereo({r1, r2}, QvBondStereo::CisTrans);
  return value ? new QvStereoExpr(static_cast<int>(value)) : nullptr;
}

QvExprBase* OrderTerm(const QvBondBase& bond, Opt b) {
  // MakeBondExpr has already added an aromatic term for this bond, and a single or double order
  // beside it would tie the query to one Kekulé form.
  if ((b & B::Aromaticity) && bond.IsAromatic()) return nullptr;
  const unsigned order = bond.GetOrder();
  // With both widening bits set, a double bond takes this branch and becomes 1 or 2, while a
  // triple bond falls through to 2 or 3. NoPlainOrder is tested after both, so it drops only
  // orders that were not widened.
  if ((b & B::SingleOrDouble) && (order == 1 || order == 2))
    return Or(new QvBondOrderExpr(1), new QvBondOrderExpr(2));
  if ((b & B::DoubleOrTriple) && (order == 2 || order == 3))
    return Or(new QvBondOrderExpr(2), new QvBondOrderExpr(3));
  if (b & B::NoPlainOrder) return nullptr;
  return new QvBondOrderExpr(static_cast<int>(order));
}

QvExprBase* MakeBondExpr(const QvBondBase& bond, Opt b) {
  std::unique_ptr<QvExprBase> expr;
  if (b & B::Aromaticity) AddTerm(expr, new QvAromaticExpr(bond.IsAromatic()));
  if (b & B::Ring) {
    // A chain bond is written as NOT ring, whereas the atom builder passes false to QvRingExpr.
    // The cast gives both arms of the conditional a common pointer type.
    AddTerm(expr, bond.IsInRing() ? static_cast<QvExprBase*>(new QvRingExpr(true))
                                  : new QvNotExpr(new QvRingExpr(true)));
  }
  if (b & B::Order)
    if (QvExprBase* term = OrderTerm(bond, b)) AddTerm(expr, term);
  if (b & B::IntType) AddTerm(expr, new QvIntTypeExpr(bond.GetIntType()));
  if (b & B::StringType) AddTerm(expr, new QvStringTypeExpr(bond.GetType()));
  if (b & B::Stereo)
    if (QvExprBase* term = BondStereoTerm(bond)) AddTerm(expr, term);
  if (!expr) expr.reset(new QvConstExpr);
  return expr.release();
}

}  // namespace

bool QvHasAcidOxygens(const QvAtomBase& atom) {
  // Hydroxy oxygens count as terminal too: only heavy neighbours are looked at.
  unsigned oxygens = 0;
  QvOwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target()->IsOxygen() && nbrs->Target()->GetHvyDegree() == 1) ++oxygens;
  // A carboxylic acid carbon has two such oxygens and passes; in an ester the bridging oxygen has
  // heavy degree 2, which leaves one, and it fails. A sulfonic acid passes with three, a sulfone
  // fails with two.
  switch (atom.GetAtomicNum()) {
    case 6:
      return oxygens > 1;
    case 15:
    case 16:
      return oxygens > 2;
    default:
      return false;
  }
}

QvExprBase* QvMakeAtomQueryExpr(const QvAtomBase& atom, unsigned a) {
  std::unique_ptr<QvExprBase> expr;
  // The node is made inside the callback, so nothing is allocated for a term that is not wanted.
  const auto add = [&](bool wanted, auto make) {
    if (wanted) AddTerm(expr, make());
  };
  if (a & A::Element)
    if (QvExprBase* term = ElementTerm(atom, a)) AddTerm(expr, term);
  add(a & A::Aromaticity, [&] { return new QvAromaticExpr(atom.IsAromatic()); });
  // Isotope 0 means unspecified, so such an atom gets no mass term.
  add((a & A::Isotope) && atom.GetIsotope() != 0,
      [&] { return new QvMassExpr(static_cast<int>(atom.GetIsotope())); });
  add(a & A::HCount, [&] {
    const int count = static_cast<int>(atom.GetTotalHCount());
    // Equal bounds make the count exact; QvExprHasMinHCountTerm takes only a range with a negative
    // upper bound as a minimum.
    return new QvHCountExpr(count, count);
  });
  add(a & A::ImplicitHCount, [&] { return new QvImplicitExpr(static_cast<int>(atom.GetImplicitHCount())); });
  // A neutral atom leaves its charge open here, while the Charge bit below writes a charge of 0 as
  // a term too.
  add((a & A::ChargeIfCharged) && atom.GetFormalCharge() != 0,
      [&] { return new QvChargeExpr(atom.GetFormalCharge()); });
  add(a & A::Charge, [&] { return new QvChargeExpr(atom.GetFormalCharge()); });
  add(a & A::Connectivity, [&] { return new QvConnectExpr(static_cast<int>(atom.GetDegree())); });
  add(a & A::Degree, [&] { return new QvDegreeExpr(static_cast<int>(atom.GetExplicitDegree())); });
  add(a & A::HeavyDegree, [&] { return new QvHvyDegreeExpr(static_cast<int>(atom.GetHvyDegree())); });
  add(a & A::Ring, [&] { return new QvRingExpr(atom.IsInRing()); });
  add(a & A::Valence, [&] { return new QvValenceExpr(static_cast<int>(atom.GetValence())); });
  add((a & A::Hybridization) && atom.GetHyb() != 0,
      [&] { return new QvHybExpr(static_cast<int>(atom.GetHyb())); });
  add(a & A::IntType, [&] { return new QvIntTypeExpr(atom.GetIntType()); });
  add(a & A::SymmetryClass, [&] { return new QvSymClassExpr(atom.GetSymmetryClass()); });
  add(a & A::StringType, [&] { return new QvStringTypeExpr(atom.GetType()); });
  if (a & A::Stereo)
    if (QvExprBase* term = AtomStereoTerm(atom)) AddTerm(expr, term);
  if (!expr) expr.reset(new QvConstExpr);
  return expr.release();
}

bool QvBuildQueryExpressions(QvQMolBase& query, unsigned atomOptions, unsigned bondOptions) {
  query.SetData<unsigned int>(QvGetQuerySourceTag(), 1u);
  QvOwnedIter<QvQAtomBase> atoms(query.GetQAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    auto* holder = dynamic_cast<QvQBase*>(atoms->Target());
    // Atoms that do not also derive from QvQBase have nowhere to keep an expression and are passed
    // over.
    if (!holder) continue;
    std::unique_ptr<QvExprBase> expr(QvMakeAtomQueryExpr(*atoms->Target(), atomOptions));
    // The unique_ptr still owns the tree and deletes it at the end of this iteration, so SetExpr
    // must not keep the pointer it is given.
    holder->SetExpr(expr.get());
  }
  QvOwnedIter<QvQBondBase> bonds(query.GetQBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    auto* holder = dynamic_cast<QvQBase*>(bonds->Target());
    if (!holder) continue;
    std::unique_ptr<QvExprBase> expr(MakeBondExpr(*bonds->Target(), bondOptions));
    holder->SetExpr(expr.get());
  }
  return true;
}

}  // namespace QvChem
