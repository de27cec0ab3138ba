/*
 * Gives a molecule flat coordinates. A molecule of several components is taken apart: each one is
 * copied out, laid out alone and written back beside the previous one, left to right, while
 * reaction roles and map indices are set aside and later restored by scope objects. A connected
 * molecule or piece passes through a fixed chain on one QvLayout: bond properties, fragment
 * labels, ring systems, angles, double bond flips, improvement and finally storing. Coordinates
 * reach the molecule only in that last step.
 */
#include "chem/depict/layout_2d.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "chem/depict/layout_angles.h"
#include "chem/depict/layout_embed.h"
#include "chem/depict/layout_rings.h"
#include "chem/depict/ring_system_layout.h"
#include "chem/model/mol_handles.h"
#include "chem/model/subset_copy.h"
#include "chem/perception/rings.h"
#include "chem/model/object_predicates.h"

namespace QvChem {

namespace {

// Bond lengths are relative to the ordinary bond of 1.0, and the gap between components is in the
// same unit.
constexpr float kHydrogenLength = 0.75f;
constexpr float kCrowdedLength = 1.2f;
constexpr double kComponentGap = 2.0;

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;

std::vector<QvAtomBase*> AtomsOf(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

// Reaction roles are cleared while the pieces are laid out and given back afterwards.
class ReactionRoles {
 public:
  ReactionRoles(QvMolBase& mol, const std::vector<QvAtomBase*>& atoms) : mol_(mol) {
    flagged_ = mol.IsRxn();
    reaction_ = flagged_;
    for (const QvAtomBase* atom : atoms) reaction_ = reaction_ || atom->GetRxnRole() != 0;
    if (!reaction_) return;
    // Sized by the highest atom index rather than the atom count, because roles are looked up by
    // index. For a molecule that is no reaction it stays empty and RoleOf gives 0.
    roles_.assign(mol.GetMaxAtomIdx(), 0);
    for (QvAtomBase* atom : atoms) {
      roles_[atom->GetIdx()] = atom->GetRxnRole();
      atom->SetRxnRole(0);
    }
    atoms_ = atoms;
    mol.SetRxn(false);
  }
  ~ReactionRoles() {
    if (!reaction_) return;
    for (QvAtomBase* atom : atoms_) atom->SetRxnRole(roles_[atom->GetIdx()]);
    // The flag comes back as it was: roles alone make a reaction here, not a flagged one.
    mol_.SetRxn(flagged_);
  }
  ReactionRoles(const ReactionRoles&) = delete;
  ReactionRoles& operator=(const ReactionRoles&) = delete;

  bool IsReaction() const { return reaction_; }
  unsigned RoleOf(unsigned atomIdx) const {
    return atomIdx < roles_.size() ? roles_[atomIdx] : 0;
  }

 private:
  QvMolBase& mol_;
  bool reaction_ = false;
  bool flagged_ = false;
  std::vector<unsigned> roles_;
  std::vector<QvAtomBase*> atoms_;
};

// Map indices name each atom by its own index while the pieces are copied out.
class MapIndexSwap {
 public:
  explicit MapIndexSwap(const std::vector<QvAtomBase*>& atoms) : atoms_(atoms) {
    saved_.reserve(atoms.size());
    for (QvAtomBase* atom : atoms) {
      saved_.push_back(atom->GetMapIdx());
      atom->SetMapIdx(atom->GetIdx());
    }
  }
  // Values are matched to atoms by position, and atoms_ is only a reference, so the vector passed
  // in must outlive this object unchanged.
  ~MapIndexSwap() {
    for (size_t i = 0; i < atoms_.size(); ++i) atoms_[i]->SetMapIdx(saved_[i]);
  }
  MapIndexSwap(const MapIndexSwap&) = delete;
  MapIndexSwap& operator=(const MapIndexSwap&) = delete;

 private:
  const std::vector<QvAtomBase*>& atoms_;
  std::vector<unsigned> saved_;
};

// Lays out components 1 to count, as labelled in parts, from left to right with each centred on y
// = 0. When a piece fails, the pieces before it have already been written to mol.
bool LayoutPieces(QvMolBase& mol, const std::vector<QvAtomBase*>& atoms, const uint32_t* parts,
                  unsigned count, const ReactionRoles& roles, bool useTemplates) {
  const unsigned n = mol.GetMaxAtomIdx();
  std::vector<QvAtomBase*> byIdx(n, nullptr);
  for (QvAtomBase* atom : atoms) byIdx[atom->GetIdx()] = atom;
  const MapIndexSwap swap(atoms);

  double xoff = 0.0;
  unsigned previousRole = 0;
  for (unsigned k = 1; k <= count; ++k) {
    QvGraphMol piece(1);
    QvSubsetMol(piece, mol, QvPartPredT<QvAtomBase>(parts, k, n));
    if (!QvLayoutConnected(piece, useTemplates)) return false;

    const std::vector<QvAtomBase*> pieceAtoms = AtomsOf(piece);
    if (pieceAtoms.empty()) continue;
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const QvAtomBase* atom : pieceAtoms) {
      float x, y, z;
      piece->GetCoords(atom, x, y, z);
      minX = std::min(minX, double(x)), maxX = std::max(maxX, double(x));
      minY = std::min(minY, double(y)), maxY = std::max(maxY, double(y));
    }
    // A copied atom's map index is its index in mol, which leads back to the saved role. The first
    // atom's role stands for the whole piece.
    const unsigned role = roles.RoleOf(pieceAtoms.front()->GetMapIdx());
    if (roles.IsReaction() && k > 1 && role != previousRole) xoff += kComponentGap;
    for (const QvAtomBase* atom : pieceAtoms) {
      float x, y, z;
      piece->GetCoords(atom, x, y, z);
      const unsigned source = atom->GetMapIdx();
      if (source >= n || byIdx[source] == nullptr) continue;
      // Moves the piece's left edge to xoff and its vertical middle to 0. With xoff 0, x from -1
      // to 3 becomes 0 to 4, and y from 1 to 5 becomes -2 to 2.
      mol.SetCoords(byIdx[source], static_cast<float>(x + (xoff - minX)),
                    static_cast<float>(y - 0.5 * minY - 0.5 * maxY), 0.0f);
    }
    // Advances by the piece's width plus the gap: 0 + 1 + 3 + 2 = 6 for that piece. A change of
    // role before the next one adds another 2, so it would start at 8.
    xoff = xoff - minX + maxX + kComponentGap;
    previousRole = role;
  }
  return true;
}

}  // namespace

bool QvGenerate2DCoords(QvMolBase& mol, bool useTemplates) {
  return QvLayoutComponents(mol, useTemplates);
}

bool QvLayoutComponents(QvMolBase& mol, bool useTemplates) {
  // An empty molecule counts as success and keeps its dimension.
  if (mol.NumAtoms() == 0) return true;
  QvPerceiveRings(mol);
  const std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  // Lives to the end of the function, so the roles come back on failure as well.
  const ReactionRoles roles(mol, atoms);
  std::vector<uint32_t> parts(mol.GetMaxAtomIdx());
  const unsigned count = QvDetermineComponents(mol, parts.data());
  // A single component is laid out in place, without a copy or a shift.
  const bool laidOut = count > 1 ? LayoutPieces(mol, atoms, parts.data(), count, roles, useTemplates)
                                 : QvLayoutConnected(mol, useTemplates);
  if (!laidOut) return false;
  mol.SetDimension(2);
  return true;
}

bool QvLayoutConnected(QvMolBase& mol, bool useTemplates) {
  QvLayout layout(mol);
  if (layout.Order().empty()) return true;
  uint32_t start = layout.Order().front();
  float ux = 1.0f, uy = 0.0f;
  QvSetLayoutBondProperties(layout);
  QvLabelLayoutFragments(layout, start, kNoLayoutVia, 1, 1);
  bool failed = false;
  QvLayoutRingSystems(layout, start, ux, uy, useTemplates, failed);
  // Leaves before the store step, so the layout's positions are not written to the molecule.
  if (failed) return false;
  QvAssignRingAngles(layout);
  QvAssignNeighbourAngles(layout);
  QvSetCisTransFlips(layout);
  // The start atom is fixed at the origin before the improvement step, which begins from it.
  layout.atoms[start].x = 0.0f;
  layout.atoms[start].y = 0.0f;
  QvImproveLayout(layout, start, ux, uy);
  QvStoreLayoutCoords(layout);
  return true;
}

void QvSetLayoutBondProperties(QvLayout& layout) {
  for (uint32_t bond = 0; bond < layout.BondIdxCount(); ++bond) {
    if (!layout.IsBond(bond)) continue;
    const uint32_t a = layout.Bgn(bond), b = layout.End(bond);
    QvLayoutBond& record = layout.bonds[bond];
    const bool inRing = layout.BondInRing(bond);
    // Turning one side over changes something only if both ends have a further neighbour and no
    // ring holds the bond.
    record.flippable = !inRing && layout.Degree(a) >= 2 && layout.Degree(b) >= 2;
    const bool hydrogenA = layout.IsHydrogen(a), hydrogenB = layout.IsHydrogen(b);
    const uint32_t heavy = hydrogenA ? b : a;
    // Exactly one end must be hydrogen, so a bond between two hydrogens is not shortened here. A
    // hydrogen on an atom with specified stereo also falls through to the lengths below.
    if (hydrogenA != hydrogenB &&
        !layout.AtomPtr(heavy)->HasStereoSpecified(QvAtomStereo::Any)) {
      record.length = kHydrogenLength;
    } else if (QvIsCrowdedChainAtom(layout, a) || QvIsCrowdedChainAtom(layout, b)) {
      record.length = kCrowdedLength;
    } else {
      record.length = 1.0f;
    }
    record.stretchable = !inRing && (layout.AtomInRing(a) || layout.AtomInRing(b) ||
                                     QvIsCrowdedBranchAtom(layout, a) ||
                                     QvIsCrowdedBranchAtom(layout, b));
    record.visited = 0;
  }
}

// Ring bonds pass the label on and acyclic bonds open a new one, so atoms joined through ring
// bonds share a label. Labels behind an acyclic bond run without a gap from the child's label to
// subtreeEnd: a ring labelled 1 with a two-atom chain gives the chain 2 and 3, and the bond to it
// ends at 3. All labels must be 0 beforehand, as 0 means unvisited.
uint32_t QvLabelLayoutFragments(QvLayout& layout, uint32_t atom, uint32_t via, uint32_t label,
                                uint32_t next) {
  // Depth first in bond order with an explicit stack; finish is the acyclic bond whose
  // subtree ends when the frame does.
  struct Frame {
    uint32_t atom;
    uint32_t via;
    uint32_t label;
    unsigned slot;
    uint32_t finish;
  };
  if (layout.atoms[atom].label != 0) return next;
  layout.atoms[atom].label = label;
  // The caller may pass a fresh label, equal to next, or one already in use; only the fresh one
  // uses up a number.
  if (label == next) ++next;
  std::vector<Frame> stack{{atom, via, label, 0, kNoLayoutVia}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.slot == layout.Degree(frame.atom)) {
      if (frame.finish != kNoLayoutVia) layout.bonds[frame.finish].subtreeEnd = next - 1;
      stack.pop_back();
      continue;
    }
    // The slot advances before the child is pushed, so this frame resumes at its next neighbour.
    const QvLayoutSlot& slot = layout.Slots(frame.atom)[frame.slot++];
    if (slot.bond == frame.via) continue;
    const bool ring = layout.BondInRing(slot.bond);
    QvLayoutAtom& nbr = layout.atoms[slot.nbr];
    if (nbr.label != 0) {
      if (!ring) layout.bonds[slot.bond].subtreeEnd = next - 1;
      continue;
    }
    const uint32_t childLabel = ring ? frame.label : next;
    nbr.label = childLabel;
    if (childLabel == next) ++next;
    // Pushing may move the stack's storage, so frame must not be used after this.
    stack.push_back({slot.nbr, slot.bond, childLabel, 0, ring ? kNoLayoutVia : slot.bond});
  }
  return next;
}

// Writes the finished positions with z at 0 for the atoms in the layout's order.
void QvStoreLayoutCoords(QvLayout& layout) {
  QvMolBase& mol = layout.Mol();
  for (const uint32_t atom : layout.Order())
    mol.SetCoords(layout.AtomPtr(atom), layout.atoms[atom].x, layout.atoms[atom].y, 0.0f);
}

}  // namespace QvChem
