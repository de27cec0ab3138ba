/*
 * Turns a molecule into flat arrays, so that the layout stages can work with atom and bond
 * indices. The constructor fills a temporary bond graph, copies it into slot runs and per-atom and
 * per-bond tables, and then links the two slots of every bond to each other. The angle records
 * point into one buffer that the layout owns. QvSetSubstituentReference works on those records
 * later, once ring angles have been set.
 */
#include "chem/depict/layout_graph.h"

#include <algorithm>

#include "chem/perception/bond_graph.h"

namespace QvChem {

QvLayout::QvLayout(QvMolBase& mol) : mol_(&mol) {
  const QvBondGraphSizes sizes = QvBondGraphSizes::Of(mol);
  std::vector<QvAtomBase*> graphAtoms(sizes.atomIdxCount);
  std::vector<uint32_t> graphOrder(sizes.atomCount), graphFirst(sizes.atomIdxCount),
      graphLast(sizes.atomIdxCount);
  std::vector<QvBondGraphEntry> entries(sizes.entryCount);
  QvBondGraph graph{nullptr, 0, 0, 0, graphAtoms.data(), graphOrder.data(),
                    graphFirst.data(), graphLast.data(), entries.data()};
  graph.Fill(mol, sizes);

  const uint32_t atomCount = sizes.atomIdxCount;
  const uint32_t bondCount = sizes.bondIdxCount;
  atomPtr_ = std::move(graphAtoms);
  order_.assign(graphOrder.begin(), graphOrder.begin() + graph.atomCount);
  first_.assign(atomCount, 0);
  degree_.assign(atomCount, 0);
  atomicNum_.assign(atomCount, 0);
  atomInRing_.assign(atomCount, 0);
  ringBondCount_.assign(atomCount, 0);
  bondPtr_.assign(bondCount, nullptr);
  bondBgn_.assign(bondCount, 0);
  bondEnd_.assign(bondCount, 0);
  bondOrder_.assign(bondCount, 0);
  bondInRing_.assign(bondCount, 0);
  atoms.assign(atomCount, QvLayoutAtom{});
  bonds.assign(bondCount, QvLayoutBond{});

  // The snapshot keeps each atom's entries together in iteration order, so the slot runs
  // (and the angle runs beside them) are handed out in that order too.
  uint32_t slotCount = 0;
  for (const uint32_t atom : order_) slotCount += graph.last[atom] - graph.first[atom];
  slots_.resize(slotCount);
  // The records keep raw pointers into this buffer, so it gets its full size before the first
  // pointer is taken; growing it later would leave them dangling.
  angleBuffer_.assign(slotCount, kUnsetAngle);
  uint32_t cursor = 0;
  for (const uint32_t atom : order_) {
    first_[atom] = cursor;
    const QvAtomBase& source = *atomPtr_[atom];
    atomicNum_[atom] = static_cast<uint16_t>(std::min(source.GetAtomicNum(), 0xffffu));
    atomInRing_[atom] = source.IsInRing();
    QvLayoutAtom& record = atoms[atom];
    degree_[atom] = graph.last[atom] - graph.first[atom];
    record.degree = static_cast<uint16_t>(std::min(degree_[atom], 0xffffu));
    record.angles = degree_[atom] ? angleBuffer_.data() + cursor : nullptr;
    record.reference = kUnsetAngle;
    for (uint32_t e = graph.first[atom]; e < graph.last[atom]; ++e) {
      const QvBondGraphEntry& entry = entries[e];
      slots_[cursor++] = QvLayoutSlot{entry.nbr, entry.bondIdx, 0};
      QvBondBase* bond = entry.bond;
      // A bond turns up at both of its atoms. The first meeting fills its tables, and GetBgn
      // settles the direction, since the walk may reach the end atom first.
      if (bondPtr_[entry.bondIdx] == nullptr) {
        bondPtr_[entry.bondIdx] = bond;
        const bool forward = bond->GetBgn() == &source;
        bondBgn_[entry.bondIdx] = forward ? atom : entry.nbr;
        bondEnd_[entry.bondIdx] = forward ? entry.nbr : atom;
        bondOrder_[entry.bondIdx] = static_cast<uint8_t>(std::min(bond->GetOrder(), 255u));
        bondInRing_[entry.bondIdx] = bond->IsInRing();
      }
      // Kept outside the branch above so that a ring bond counts at both of its atoms.
      if (bond->IsInRing()) ++ringBondCount_[atom];
    }
  }
  // Each bond meets its second slot after its first; linking them by bond index keeps this
  // linear for atoms with very many neighbours.
  std::vector<uint32_t> firstSeen(bondCount, 0xffffffffu);
  for (const uint32_t atom : order_) {
    for (unsigned k = 0; k < degree_[atom]; ++k) {
      const uint32_t slot = first_[atom] + k;
      uint32_t& seen = firstSeen[slots_[slot].bond];
      if (seen == 0xffffffffu) {
        seen = slot;
        continue;
      }
      // seen lies in the neighbour's run, so taking off that run's start gives the slot number
      // there. With runs starting at 0 and 2 and a bond in slots 1 and 2, slot 2 gets 1 - 0 = 1
      // and slot 1 gets k = 0.
      slots_[slot].reverse = seen - first_[slots_[slot].nbr];
      slots_[seen].reverse = k;
    }
  }
}

int QvLayout::SlotOf(uint32_t atom, uint32_t nbr) const {
  const QvLayoutSlot* run = Slots(atom);
  for (unsigned k = 0; k < degree_[atom]; ++k)
    if (run[k].nbr == nbr) return static_cast<int>(k);
  return -1;
}

void QvSetSubstituentReference(QvLayout& layout, uint32_t atom, uint32_t nbr) {
  QvLayoutAtom& record = layout.atoms[atom];
  if (layout.Degree(atom) < 4) return;
  const int slot = layout.SlotOf(atom, nbr);
  if (slot < 0) return;
  // The angle at nbr's slot has to be set already, as the -1 of an unset one would be turned like
  // a real angle. A slot at 4π/3 gives 7π/3, which wraps to π/3.
  record.reference = QvWrapLayoutAngle(double(record.angles[slot]) + kLayoutPi);
  if (layout.Degree(atom) == 4) record.mark = 1;
}

}  // namespace QvChem
