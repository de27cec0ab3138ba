#include "chem/perception/chirality.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/chem_predicates.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/geometry.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/ring_stereo.h"
#include "chem/smiles/canonical_rank.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"

namespace QvChem {
namespace {

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;

constexpr double kFlatDihedral = 2.8797932657906444;  // 165 degrees
constexpr double kMinAxisAngle = 0.08726646259971649;  // 5 degrees
constexpr double kMaxAxisAngle = 3.054326190990077;    // 175 degrees
constexpr double kCisLimit = 0.5235987755982989;       // 30 degrees
constexpr double kTransLimit = 2.617993877991495;      // 150 degrees
constexpr double kSamePoint2 = 1e-6;

bool IsPlainHydrogen(const QvAtomBase& atom) {
  return atom.GetAtomicNum() == 1 && atom.GetFormalCharge() == 0 && atom.GetIsotope() == 0 &&
         atom.GetValence() == 1;
}

// Rules 2 and 3 of the stereocentre test: hydrogens may be told apart by isotope only.
bool HasTooManyHydrogens(const QvAtomBase& atom) {
  if (atom.GetTotalHCount() < 2) return false;
  if (atom.GetImplicitHCount() >= 2) return true;
  bool labelled = false, anyExplicit = false;
  AtomIter nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    if (nbrs->Target()->GetAtomicNum() != 1) continue;
    anyExplicit = true;
    if (nbrs->Target()->GetIsotope() != 0) labelled = true;
  }
  return !(anyExplicit && labelled);
}

// Neighbours with distinct symmetry classes, and no double bond on elements up to oxygen.
bool IsStereocentre(const QvAtomBase& atom) {
  std::vector<unsigned> classes;
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (bond->GetOrder() == 2 && atom.GetAtomicNum() <= 8) return false;
    const QvAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr == nullptr) continue;
    const unsigned symmetryClass = nbr->GetSymmetryClass();
    if (std::find(classes.begin(), classes.end(), symmetryClass) != classes.end()) return false;
    classes.push_back(symmetryClass);
  }
  return true;
}

// Flags are stored only where they change: an absent flag reads false, and most atoms and
// bonds of a fresh molecule are not stereogenic, so no data entry is made for them.
template <class T>
void UpdateChirality(T& target, bool chiral) {
  if (target.IsChiral() != chiral) target.SetChirality(chiral);
}

void PerceiveAtomChirality(const QvAtomBase& atom, bool carbonOnly, QvAtomBase& target) {
  if (carbonOnly && atom.GetAtomicNum() != 6) {
    UpdateChirality(target, false);
    return;
  }
  if (atom.GetAtomicNum() == 1 || atom.IsAromatic() || atom.GetDegree() <= 2 ||
      HasTooManyHydrogens(atom) || QvComputeAtomHybridization(atom) != 3) {
    UpdateChirality(target, false);
    return;
  }
  // A secondary amine nitrogen inverts or not depending on context the graph does not
  // show; its flag is left to whoever set it.
  if (atom.GetAtomicNum() == 7 && atom.GetDegree() == 3 && atom.GetTotalHCount() == 1) return;
  UpdateChirality(target, IsStereocentre(atom));
}

// At an end with three or more neighbours, the two substituents other than the partner
// must differ.
bool HasDistinctSubstituents(const QvAtomBase& end, const QvAtomBase& partner) {
  if (end.GetExplicitDegree() < 3) return true;
  const QvAtomBase* others[2] = {nullptr, nullptr};
  unsigned count = 0;
  AtomIter nbrs(end.GetAtoms());
  for (; nbrs->IsValid() && count < 2; nbrs->Next())
    if (nbrs->Target() != &partner) others[count++] = nbrs->Target();
  if (count < 2) return true;
  return others[0]->GetSymmetryClass() != others[1]->GetSymmetryClass();
}

// The small-ring test of ring double bonds, on the ranking table's adjacency: a bounded
// breadth-first search from one end towards the other over ring bonds, the same answer as
// QvBondIsInRingOfAtMost without asking atoms for bond iterators.
class SmallRingTest {
 public:
  explicit SmallRingTest(const QvSmilesAtomTable& table)
      : table_(table), marks_(table.MaxAtomIdx, 0), queue_(table.MaxAtomIdx) {}

  bool InRingOfAtMost7(const QvBondBase& bond) {
    constexpr unsigned kSize = 7;
    if (table_.Mol.NumAtoms() <= kSize) return QvBondIsInRingOfAtMost(&bond, kSize);
    const unsigned start = bond.GetBgnIdx(), goal = bond.GetEndIdx();
    if (start >= table_.MaxAtomIdx || goal >= table_.MaxAtomIdx ||
        table_.AtomAt(start) != bond.GetBgn() || table_.AtomAt(goal) != bond.GetEnd())
      return QvBondIsInRingOfAtMost(&bond, kSize);
    uint32_t count = 0;
    queue_[count++] = start;
    marks_[start] = 1;
    bool found = false;
    uint32_t levelBegin = 0, levelEnd = 1;
    // A path of depth bonds from one end to the other closes a ring of depth + 1 atoms.
    for (unsigned depth = 1; depth < kSize && levelBegin < levelEnd && !found; ++depth) {
      for (uint32_t k = levelBegin; k < levelEnd && !found; ++k) {
        const unsigned atom = queue_[k];
        for (auto nbr = table_.NeighboursBegin(atom); nbr != table_.NeighboursEnd(atom); ++nbr) {
          const QvBondBase* ringBond = table_.BondAt(nbr->Bond);
          if (ringBond == &bond || !ringBond->IsInRing()) continue;
          if (nbr->Atom == goal) {
            found = depth >= 2;
            if (found) break;
            continue;
          }
          if (marks_[nbr->Atom]) continue;
          marks_[nbr->Atom] = 1;
          queue_[count++] = nbr->Atom;
        }
      }
      levelBegin = levelEnd;
      levelEnd = count;
    }
    for (uint32_t k = 0; k < count; ++k) marks_[queue_[k]] = 0;
    return found;
  }

 private:
  const QvSmilesAtomTable& table_;
  std::vector<uint8_t> marks_;
  std::vector<uint32_t> queue_;
};

bool IsStereoBond(const QvBondBase& bond, SmallRingTest& rings) {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (bond.GetOrder() != 2 || bgn == nullptr || end == nullptr) return false;
  if (!QvIsStereoDoubleBondEnd(*bgn) || !QvIsStereoDoubleBondEnd(*end)) return false;
  if (bond.IsInRing() && rings.InRingOfAtMost7(bond)) return false;
  return HasDistinctSubstituents(*bgn, *end) && HasDistinctSubstituents(*end, *bgn);
}

void ClearAtomStereo(QvAtomBase& atom) {
  if (atom.HasStereoSpecified(QvAtomStereo::Tetra))
    atom.SetStereo(std::vector<QvAtomBase*>(), QvAtomStereo::Tetra, QvAtomStereo::Undefined);
}

// Heavy neighbours before hydrogens, each group by atom index.
std::vector<QvAtomBase*> SortedNeighbours(const QvAtomBase& atom) {
  std::vector<QvAtomBase*> nbrs;
  AtomIter iter(atom.GetAtoms());
  for (; iter->IsValid(); iter->Next()) nbrs.push_back(iter->Target());
  std::sort(nbrs.begin(), nbrs.end(), [](const QvAtomBase* a, const QvAtomBase* b) {
    const bool hydrogenA = a->GetAtomicNum() == 1, hydrogenB = b->GetAtomicNum() == 1;
    if (hydrogenA != hydrogenB) return hydrogenB;
    return a->GetIdx() < b->GetIdx();
  });
  return nbrs;
}

// The first neighbour of from, other than to, usable as a cis/trans reference: apart from
// from's point and off the bond axis.
const QvAtomBase* ReferenceNeighbour(const QvMolBase& mol, const QvAtomBase& from,
                                     const QvAtomBase& to, const float* fromPoint,
                                     const float* toPoint) {
  AtomIter nbrs(from.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr == &to) continue;
    float point[3];
    mol.GetCoords(nbr, point[0], point[1], point[2]);
    const double dx = point[0] - fromPoint[0], dy = point[1] - fromPoint[1],
                 dz = point[2] - fromPoint[2];
    if (dx * dx + dy * dy + dz * dz <= kSamePoint2) continue;
    const double angle = QvGetAngle(point, fromPoint, toPoint);
    if (angle > kMinAxisAngle && angle < kMaxAxisAngle) return nbr;
  }
  return nullptr;
}

}  // namespace

bool QvIsStereoDoubleBondEnd(const QvAtomBase& atom) {
  const unsigned implicitCount = atom.GetImplicitHCount();
  if (implicitCount >= 2) return false;
  unsigned connections = implicitCount, plainHydrogens = implicitCount, nonSingle = 0;
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (++connections == 4) return false;
    if (bond->GetOrder() != 1) {
      if (++nonSingle == 2) return false;
    } else {
      const QvAtomBase* nbr = bond->GetNbr(&atom);
      if (nbr != nullptr && IsPlainHydrogen(*nbr)) ++plainHydrogens;
    }
  }
  if (plainHydrogens >= 2) return false;
  return connections == 2 || connections == 3;
}

namespace {

// The body of QvPerceiveSymmetry on a table the caller keeps.
void RankSymmetry(QvMolBase& mol, QvSmilesAtomTable& table, bool implicitCountsOnly,
                  bool refineOnly) {
  if (implicitCountsOnly) table.InitHCounts();
  else table.FoldExplicitHydrogens(true, false, false);
  {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) atoms->Target()->SetSymmetryClass(0);
  }
  table.ListPendingAtoms();
  if (table.ListCount == 0) return;
  if (refineOnly) table.RefineRanks();
  else table.RankAtomsForStereo();
  table.FreeRingShells();
  for (uint32_t i = 0; i < table.ListCount; ++i) {
    const int32_t position = table.AtomRecords[table.List[i]->GetIdx()].Position;
    table.List[i]->SetSymmetryClass(static_cast<unsigned>(position) + 1);
  }
}

}  // namespace

bool QvPerceiveSymmetry(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly) {
  if (mol.NumAtoms() == 0) return false;
  QvSmilesAtomTable table(mol, 0);
  RankSymmetry(mol, table, implicitCountsOnly, refineOnly);
  return true;
}

bool QvPerceiveChirality(QvMolBase& mol, bool carbonOnly) {
  if (mol.HasPerceived(QvPerceived::Chirality)) return true;
  if (!mol.HasPerceived(QvPerceived::Aromaticity)) QvAssignAromaticFlags(mol, 2, true, 0, false);
  mol.SetPerceived(QvPerceived::Chirality, true);
  if (mol.NumAtoms() == 0) return true;
  // The symmetry table stays for the ring tests of the double bonds.
  QvSmilesAtomTable table(mol, 0);
  RankSymmetry(mol, table, false, false);
  {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      PerceiveAtomChirality(*atoms->Target(), carbonOnly, *atoms->Target());
  }
  SmallRingTest rings(table);
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    UpdateChirality(*bonds->Target(), IsStereoBond(*bonds->Target(), rings));
  return true;
}

bool Qv3DToAtomStereo(QvMolBase& mol) {
  if (mol.GetDimension() != 3) return false;
  if (QvIsFullyPerceived(mol, QvPerceived::AtomStereo)) return true;
  QvPerceiveChirality(mol, false);
  mol.SetPerceived(QvPerceived::AtomStereo, true);

  const unsigned maxAtomIdx = mol.GetMaxAtomIdx();
  QV_SCRATCH_ARRAY(unsigned char, ringStereo, maxAtomIdx);
  std::fill(ringStereo, ringStereo + maxAtomIdx, 0);
  {
    AtomIter atoms(QvGetRingStereoAtoms(mol));
    for (; atoms->IsValid(); atoms->Next())
      if (atoms->Target()->GetIdx() < maxAtomIdx) ringStereo[atoms->Target()->GetIdx()] = 1;
  }

  bool result = true;
  const QvIsInvertibleNitrogen invertible;
  const QvHasAlphaBetaUnsat conjugated(true);
  AtomIter atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase& atom = *atoms->Target();
    const bool handled = atom.IsChiral() || (atom.HasStereoSpecified(QvAtomStereo::Tetra) &&
                                             ringStereo[atom.GetIdx()]);
    if (!handled) {
      ClearAtomStereo(atom);
      continue;
    }
    const std::vector<QvAtomBase*> nbrs = SortedNeighbours(atom);
    if (nbrs.size() != 3 && nbrs.size() != 4) {
      ClearAtomStereo(atom);
      continue;
    }
    double torsion = QvGetAtomDihedral(mol, nbrs[0], &atom, nbrs[1], nbrs[2]);
    if (std::fabs(torsion) < kFlatDihedral) {
      atom.SetStereo(nbrs, QvAtomStereo::Tetra,
                     torsion > 0 ? QvAtomStereo::Right : QvAtomStereo::Left);
      continue;
    }
    if (nbrs.size() == 4 && nbrs[3]->GetAtomicNum() != 1) {
      torsion = QvGetAtomDihedral(mol, nbrs[0], &atom, nbrs[1], nbrs[3]);
      if (std::fabs(torsion) < kFlatDihedral) {
        atom.SetStereo(nbrs, QvAtomStereo::Tetra,
                       torsion > 0 ? QvAtomStereo::Left : QvAtomStereo::Right);
        continue;
      }
    }
    ClearAtomStereo(atom);
    if (atom.GetAtomicNum() == 7 && (invertible(atom) || conjugated(atom))) continue;
    QvSystem::QvErrorHandler::Warning(
        "Qv3DToAtomStereo is unable to perceive atom stereo from a flat geometry on atom %d of "
        "molecule '%s'",
        static_cast<int>(atom.GetIdx()), mol.GetTitle());
    result = false;
  }
  return result;
}

bool Qv3DToBondStereo(QvMolBase& mol, const unsigned char* bondMask) {
  if (mol.GetDimension() == 0) return false;
  if (QvIsFullyPerceived(mol, QvPerceived::BondStereo)) return true;
  QvPerceiveChirality(mol, false);
  mol.SetPerceived(QvPerceived::BondStereo, true);

  std::vector<QvAtomBase*> pair;
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase& bond = *bonds->Target();
    if (bondMask != nullptr && bondMask[bond.GetIdx()] == 0) continue;
    if (bond.HasStereoSpecified(QvBondStereo::CisTrans))
      bond.SetStereo(pair, QvBondStereo::CisTrans, QvBondStereo::Undefined);
    if (!bond.IsChiral()) continue;
    const QvAtomBase* bgn = bond.GetBgn();
    const QvAtomBase* end = bond.GetEnd();
    float bgnPoint[3], endPoint[3];
    mol.GetCoords(bgn, bgnPoint[0], bgnPoint[1], bgnPoint[2]);
    mol.GetCoords(end, endPoint[0], endPoint[1], endPoint[2]);
    const double dx = endPoint[0] - bgnPoint[0], dy = endPoint[1] - bgnPoint[1],
                 dz = endPoint[2] - bgnPoint[2];
    if (dx * dx + dy * dy + dz * dz < kSamePoint2) continue;
    const QvAtomBase* bgnRef = ReferenceNeighbour(mol, *bgn, *end, bgnPoint, endPoint);
    if (bgnRef == nullptr) continue;
    const QvAtomBase* endRef = ReferenceNeighbour(mol, *end, *bgn, endPoint, bgnPoint);
    if (endRef == nullptr) continue;
    const double torsion = std::fabs(QvGetAtomDihedral(mol, bgnRef, bgn, end, endRef));
    unsigned value = QvBondStereo::Undefined;
    if (torsion < kCisLimit) value = QvBondStereo::Cis;
    else if (torsion > kTransLimit) value = QvBondStereo::Trans;
    if (value == QvBondStereo::Undefined) continue;
    pair.assign({const_cast<QvAtomBase*>(bgnRef), const_cast<QvAtomBase*>(endRef)});
    bond.SetStereo(pair, QvBondStereo::CisTrans, value);
  }
  return true;
}

}  // namespace QvChem
