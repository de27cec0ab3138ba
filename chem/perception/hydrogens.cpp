/*
 * Works out implicit hydrogen counts, turns them into bonded hydrogen atoms and folds such atoms
 * back into counts. The count rules use the element, the explicit valence and nearby bonds, and
 * run either on the molecule directly or over a prepared bond graph. Adding hydrogens works from
 * the counts stored on the atoms, so those must be set beforehand. Suppression first settles every
 * fold on the untouched molecule and then writes counts and deletes atoms, with the isotope tests
 * telling it which hydrogens still carry stereo.
 */
#include "chem/perception/hydrogens.h"

#include <memory>  // owned molecule and atom iterators
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/perception/atom_queries.h"  // bond-order queries of one atom
#include "chem/perception/bond_graph.h"
#include "chem/perception/graph_hydrogen_rules.h"
#include "chem/perception/hydrogen_placement.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// The base is 3 - x, raised to 4 - x where the nitrogen is counted as protonated. A methylamine
// nitrogen has x = 1 and gets 3 hydrogens, while an amide nitrogen, next to a carbon with a double
// bond, gets 2. x is signed so that an overfull valence goes negative and is cut to 0 at the end.
unsigned NitrogenCount(const QvAtomBase& atom, int x, unsigned degree) {
  if (degree == 1) {
    const QvAtomBase* partner = QvGetDoubleBondNbr(atom);
    // In R-N=N=N the middle nitrogen has valence 4 and the end one x = 2, so the end gets 0 where
    // the base count would give 1.
    if (partner != nullptr && partner->IsNitrogen() && partner->GetExplicitValence() == 4)
      return x <= 2 ? unsigned(2 - x) : 0u;  // terminal azide nitrogen
  }
  int count = 3 - x;
  if (QvHasMultipleBond(atom)) {
    // With x = 2 this gives 2 hydrogens instead of 1. In CH3-CH=N with implicit hydrogens the
    // carbon has degree 2, so the nitrogen keeps the base count of 1.
    const QvAtomBase* partner = degree == 1 ? QvGetDoubleBondNbr(atom) : nullptr;
    if (partner != nullptr && partner->IsCarbon() && partner->GetExplicitDegree() > 2)
      count = 4 - x;  // terminal imine on a three-connected carbon
  } else {
    // Stays true for a nitrogen without neighbours, which therefore gets 4.
    bool saturatedNbrs = true;
    for (AtomIter nbrs(atom.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
      const QvAtomBase* nbr = nbrs->Target();
      if (!(nbr->IsHydrogen() || (nbr->IsCarbon() && !QvHasDoubleBond(*nbr)))) {
        saturatedNbrs = false;
        break;
      }
    }
    if (saturatedNbrs) count = 4 - x;  // amine counted in its protonated form
  }
  return count > 0 ? unsigned(count) : 0u;
}

// The distinct-isotope condition on the counts alone: no kind twice, some kind present.
bool HydrogensToldApart(const QvAtomBase& atom) {
  // Unlabelled and mass 1 hydrogens count as different kinds. One implicit hydrogen beside one
  // deuterium passes; one explicit and one implicit unlabelled hydrogen make 2 of a kind and fail.
  unsigned unlabelled = 0, protium = 0, deuterium = 0, tritium = 0;
  if (!QvCountHydrogenIsotopes(atom, unlabelled, protium, deuterium, tritium)) return false;
  return unlabelled < 2 && protium < 2 && deuterium < 2 && tritium < 2 &&
         unlabelled + protium + deuterium + tritium > 0;
}

// The heavy neighbour a hydrogen is folded into, or null to keep the hydrogen.
QvAtomBase* FoldTarget(const QvAtomBase& atom, bool retainPolar, bool retainStereo,
                       bool retainIsotopes) {
  if (!atom.IsHydrogen() || atom.GetImplicitHCount() > 0) return nullptr;
  // An implicit count cannot hold a mass, so without this flag a deuterium can fold into a plain
  // hydrogen.
  if (retainIsotopes && atom.GetIsotope() != 0) return nullptr;
  if (atom.GetFormalCharge() != 0) return nullptr;
  if (atom.GetExplicitDegree() != 1 || atom.GetExplicitValence() != 1) return nullptr;
  if (retainPolar && atom.IsPolarHydrogen()) return nullptr;
  QvAtomBase* nbr = QvGetFirstNbr(atom);
  if (nbr == nullptr) return nullptr;
  if (retainStereo) {
    if (!nbr->IsHydrogen() && nbr->GetTotalHCount() > 0 &&
        nbr->HasStereoSpecified(QvAtomStereo::Any) && QvHasDistinctHydrogenIsotopes(*nbr))
      return nullptr;
    if (QvHasBondStereoHydrogen(*nbr)) return nullptr;
  }
  return nbr;
}

// A fixed copy of the pointers, for callers that create or delete atoms during the walk. A pointer
// goes stale once its atom is deleted.
std::vector<QvAtomBase*> AtomList(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

}  // namespace

unsigned QvDefaultImplicitHCount(const QvAtomBase& atom) {
  // One explicit hydrogen is taken to mean that all are given, so open valences are not filled up.
  if (atom.GetExplicitHCount() > 0) return 0;
  const int x = static_cast<int>(atom.GetExplicitValence());
  const unsigned degree = atom.GetExplicitDegree();
  int count = 0;
  switch (atom.GetAtomicNum()) {
    case 6: {
      count = 4 - x;
      if (degree == 1) {
        const QvAtomBase* partner = QvGetTripleBondNbr(atom);
        // In R-N#C the end carbon has x = 3 and gets 0 instead of 1. In hydrogen cyanide the
        // nitrogen has degree 1, so the carbon keeps 4 - 3 = 1.
        if (partner != nullptr && partner->IsNitrogen() && partner->GetExplicitDegree() > 1)
          count = 3 - x;  // isocyanide carbon
      }
      break;
    }
    case 7:
      return NitrogenCount(atom, x, degree);
    case 8: {
      const QvAtomBase* nbr = x == 1 ? QvGetFirstNbr(atom) : nullptr;
      // The acid oxygen is counted as deprotonated, so a carboxylic acid comes out as carboxylate.
      // An alcohol oxygen gets 2 - 1 = 1.
      count = nbr != nullptr && QvHasDoubleBondToOxygen(*nbr) ? 0 : 2 - x;  // acid oxygen
      break;
    }
    case 15:
      count = QvHasMultipleBond(atom) ? 5 - x : 3 - x;
      break;
    case 16: case 34: case 52:
      // A thiol sulfur gets 1; a sulfone sulfur with x = 6 gives -4, which the final return turns
      // into 0.
      count = 2 - x;
      break;
    default:
      return 0;
  }
  return count > 0 ? unsigned(count) : 0u;
}

bool QvAssignImplicitHydrogens(QvMolBase& mol) {
  bool changed = false;
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) {
    QvAtomBase* atom = it->Target();
    const unsigned count = QvDefaultImplicitHCount(*atom);
    if (count != atom->GetImplicitHCount()) {
      atom->SetImplicitHCount(count);
      changed = true;
    }
  }
  return changed;
}

namespace {

// Sets each atom's count from the rules; true when one changed.
template <class Rules>
bool ApplyCounts(const QvBondGraph& graph, const Rules& rules) {
  QvAtomBase* const* const atoms = graph.atoms;
  const uint32_t* const order = graph.order;
  const bool graphAtoms = graph.graphAtoms;
  bool changed = false;
  for (uint32_t k = 0, count = graph.atomCount; k < count; ++k) {
    const uint32_t idx = order[k];
    QvAtomBase* atom = atoms[idx];
    const unsigned hydrogens = rules.Count(idx);
    // The cast is unchecked, so graphAtoms must be true only when the pointers really are
    // QvGraphAtom objects.
    const unsigned current =
        graphAtoms ? static_cast<const QvGraphAtom*>(atom)->GetState().GetImplicitHCount()
                   : atom->GetImplicitHCount();
    if (hydrogens != current) {
      atom->SetImplicitHCount(hydrogens);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

bool QvAssignImplicitHydrogens(QvMolBase&, const QvBondGraph& graph) {
  QvAtomBase* const* const atoms = graph.atoms;
  const uint32_t* const order = graph.order;
  const uint32_t atomCount = graph.atomCount;
  // Elements above 255 take none of the rules above: 0 stands for them.
  QV_SCRATCH_ARRAY(uint8_t, ownAtomicNum, graph.atomicNum != nullptr ? 0 : graph.atomIdxCount);
  const uint8_t* atomicNum = graph.atomicNum;
  if (atomicNum == nullptr) {
    for (uint32_t k = 0; k < atomCount; ++k) {
      const uint32_t idx = order[k];
      const unsigned z = atoms[idx]->GetAtomicNum();
      // A bare cast would wrap 262 to 6 and apply the carbon rule.
      ownAtomicNum[idx] = z < 256 ? static_cast<uint8_t>(z) : 0;
    }
    atomicNum = ownAtomicNum;
  }
  // The orders without a call per entry where the molecule allows, so that the rules make none.
  return QvWithEntryOrders(graph, [&](auto orderOf) {
    return ApplyCounts(graph, QvGraphHydrogenRules(graph, atomicNum, orderOf));
  });
}

bool QvAddExplicitHydrogensToAtom(QvMolBase& mol, QvAtomBase& atom) {
  const unsigned count = atom.GetImplicitHCount();
  if (count == 0) return true;
  double x = 0.0, y = 0.0, z = 0.0;
  // New hydrogens start exactly on their heavy atom, which is how the 3D placement later
  // recognises them.
  mol.GetCoords(&atom, x, y, z);
  for (unsigned i = 0; i < count; ++i) {
    QvAtomBase* hydrogen = mol.NewAtom(1u);
    if (hydrogen == nullptr) break;
    mol.SetCoords(hydrogen, x, y, z);
    QvBondBase* bond = mol.NewBond(&atom, hydrogen, 1);
    // Typed like a reader's single bond, so a later kekulization accepts it.
    if (bond != nullptr) bond->SetIntType(1);
  }
  // The new atoms replace the count; leaving it would count these hydrogens twice.
  atom.SetImplicitHCount(0);
  return true;
}

bool QvAddExplicitHydrogens(QvMolBase& mol, bool heteroOnly, bool place3D) {
  bool added = false;
  for (QvAtomBase* atom : AtomList(mol)) {
    if (atom->GetImplicitHCount() == 0 || (heteroOnly && !atom->IsHetero())) continue;
    QvAddExplicitHydrogensToAtom(mol, *atom);
    added = true;
  }
  // Placement waits until the loop has made all the hydrogens, so that it sees complete
  // neighbourhoods. Below three dimensions they stay on their heavy atoms.
  if (added && place3D && mol.GetDimension() > 2) return QvPlaceHydrogens3D(mol);
  return true;
}

bool QvSuppressHydrogens(QvMolBase& mol, bool retainPolar, bool retainStereo,
                         bool retainIsotopes) {
  if (!mol.IsValid()) return false;
  const unsigned atomCount = mol.GetMaxAtomIdx();
  QV_SCRATCH_ARRAY(unsigned char, deleteMark, atomCount);
  QV_SCRATCH_ARRAY(unsigned char, stereoMark, atomCount);
  QV_SCRATCH_ARRAY(unsigned, hydrogenCount, atomCount);
  for (unsigned i = 0; i < atomCount; ++i) deleteMark[i] = stereoMark[i] = 0, hydrogenCount[i] = 0;

  const std::vector<QvAtomBase*> atoms = AtomList(mol);
  bool anyMarked = false;
  // This pass writes only marks and counts, so no fold is judged on a molecule already changed by
  // another.
  for (QvAtomBase* atom : atoms) {
    const unsigned idx = atom->GetIdx();
    if (idx >= atomCount) continue;
    // Added rather than assigned, because an earlier hydrogen may already have folded into this
    // atom. In H2 the first atom raises the second's count to 1, so the second stays and ends with
    // one implicit hydrogen.
    hydrogenCount[idx] += atom->GetImplicitHCount();
    // An atom that already received a hydrogen is never deleted itself.
    if (hydrogenCount[idx] != 0) continue;
    QvAtomBase* target = FoldTarget(*atom, retainPolar, retainStereo, retainIsotopes);
    if (target == nullptr || target->GetIdx() >= atomCount) continue;
    hydrogenCount[target->GetIdx()] += 1;
    deleteMark[idx] = 1;
    stereoMark[idx] = target->HasStereoSpecified(QvAtomStereo::Tetra) ? 1 : 0;
    anyMarked = true;
  }
  if (!anyMarked) return false;

  std::vector<QvAtomBase*> others;
  for (QvAtomBase* atom : atoms) {
    // Marks are looked up by index while atoms are being deleted, so this relies on DeleteAtom
    // leaving the indices of the remaining atoms alone.
    const unsigned idx = atom->GetIdx();
    if (idx >= atomCount) continue;
    if (!deleteMark[idx]) {
      atom->SetImplicitHCount(hydrogenCount[idx]);
      continue;
    }
    QvAtomBase* centre = stereoMark[idx] ? QvGetFirstNbr(*atom) : nullptr;
    unsigned stereo = QvAtomStereo::Undefined;
    if (centre != nullptr) {
      others.clear();
      for (AtomIter nbrs(centre->GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next())
        if (nbrs->Target() != atom) others.push_back(nbrs->Target());
      if (!others.empty()) {
        // The stereo value is relative to a neighbour order, so it is read with the hydrogen last,
        // before the deletion. What was read for a, b, c, H is then set for a, b, c; the pop keeps
        // the deleted atom out of that list.
        others.push_back(atom);
        stereo = centre->GetStereo(others, QvAtomStereo::Tetra);
        others.pop_back();
      }
    }
    mol.DeleteAtom(atom);
    // The implicit hydrogen takes the deleted atom's place as the last neighbour.
    if (stereo != QvAtomStereo::Undefined) centre->SetStereo(others, QvAtomStereo::Tetra, stereo);
  }
  return true;
}

bool QvCountHydrogenIsotopes(const QvAtomBase& atom, unsigned& unlabelled, unsigned& protium,
                             unsigned& deuterium, unsigned& tritium) {
  unlabelled = protium = deuterium = tritium = 0;
  bool explicitUnlabelled = false;
  for (AtomIter nbrs(atom.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (!nbr->IsHydrogen()) continue;
    switch (nbr->GetIsotope()) {
      case 0: ++unlabelled, explicitUnlabelled = true; break;
      case 1: ++protium; break;
      case 2: ++deuterium; break;
      case 3: ++tritium; break;
      default: break;
    }
  }
  // Implicit hydrogens raise the number but not the result: a CH2 with both implicit gives
  // unlabelled = 2 and false.
  unlabelled += atom.GetImplicitHCount();
  return protium != 0 || deuterium != 0 || tritium != 0 || explicitUnlabelled;
}

bool QvHasDistinctHydrogenIsotopes(const QvAtomBase& atom) {
  if (atom.IsHydrogen() || atom.GetTotalHCount() == 0) return false;
  if (!atom.HasStereoSpecified(QvAtomStereo::Any)) return false;
  return HydrogensToldApart(atom);
}

bool QvHasBondStereoHydrogen(const QvAtomBase& atom) {
  if (atom.IsHydrogen() || atom.GetTotalHCount() == 0) return false;
  const QvAtomBase* partner = nullptr;
  unsigned explicitHydrogens = 0;
  for (BondIter bonds(atom.GetBonds()); bonds && bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    const QvAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr == nullptr) continue;
    if (bond->GetOrder() == 2 && bond->HasStereoSpecified(QvBondStereo::CisTrans))
      partner = nbr;
    else if (bond->GetOrder() == 1 && nbr->IsHydrogen())
      ++explicitHydrogens;
  }
  if (partner == nullptr || explicitHydrogens == 0) return false;
  // In CHF=CHF with explicit hydrogens the atom passes on its own, with one unlabelled hydrogen.
  // The partner is tested as well, so two like hydrogens are also kept when those across the bond
  // are distinct.
  return HydrogensToldApart(atom) || HydrogensToldApart(*partner);
}

bool QvHasExplicitHydrogens(const QvMolBase& mol) {
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next())
    if (it->Target()->GetAtomicNum() == 1) return true;
  return false;
}

// A count on a hydrogen atom matters too, such as the one left by folding H2.
bool QvHasImplicitHydrogens(const QvMolBase& mol) {
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next())
    if (it->Target()->GetImplicitHCount() != 0) return true;
  return false;
}

}  // namespace QvChem
