#include "chem/perception/formal_charges.h"

#include <cmath>
#include <memory>

#include "chem/model/chem_predicates.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/graph_hydrogen_rules.h"  // the counts, run in the same pass
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

// Partial charges larger than any ion's come from corrupt or foreign files.
constexpr double kMaxIonCharge = 8.0;

int TruncatedPartialCharge(const QvAtomBase& atom) {
  const double p = atom.GetPartialCharge();
  if (!std::isfinite(p) || std::fabs(p) > kMaxIonCharge) return 0;
  return static_cast<int>(std::trunc(p));
}

// The charge of an isolated ion of one of the metals whose charge depends on its residue:
// the partial charge when there is one, else the charge the residue name gives, else the
// element's usual one.
int ResidueIonCharge(const QvAtomBase& atom, unsigned residueCode, int residueCharge,
                     int usualCharge) {
  if (const int p = TruncatedPartialCharge(atom)) return p;
  return QvGetResidueIndex(atom) == residueCode ? residueCharge : usualCharge;
}

bool AllNeighboursIron(const QvAtomBase& atom) {
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target()->GetAtomicNum() != 26) return false;
  return true;
}

bool HasNOSNeighbour(const QvAtomBase& atom) {
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const unsigned z = nbrs->Target()->GetAtomicNum();
    if (z == 7 || z == 8 || z == 16) return true;
  }
  return false;
}

// The charge of an uncharged atom of valence v; 0 for no change.
int ChargeFor(QvAtomBase& atom, unsigned v, std::vector<QvAtomBase*>& trivalentCarbons) {
  const bool ion = v == 0;
  switch (atom.GetAtomicNum()) {
    case 1: return v != 1 ? 1 : 0;
    case 3: case 11: case 19: case 37: case 47: case 55: case 81: case 87: case 113:
      return ion ? 1 : 0;
    case 4: return ion ? 2 : v == 3 ? -1 : 0;
    case 5: return v == 4 ? -1 : 0;
    case 6:
      if (v != 3) return 0;
      trivalentCarbons.push_back(&atom);
      return HasNOSNeighbour(atom) && atom.GetDegree() != 1 ? 1 : -1;
    case 7: case 15: return v == 2 ? -1 : v == 4 ? 1 : 0;
    case 8: return v == 1 ? -1 : v == 3 ? 1 : 0;
    case 9: case 35: case 53: return ion ? -1 : 0;
    case 12: case 20: case 30: case 38: case 46: case 48: case 56: case 82: case 88: case 114:
      return ion ? 2 : 0;
    case 13: return ion ? 3 : v == 4 ? -1 : 0;
    case 16:
      if (v == 1 || v == 5) return -1;
      if (v == 3) return AllNeighboursIron(atom) ? 0 : 1;  // iron-sulfur clusters stay neutral
      return v == 4 && atom.GetDegree() == 4 ? 2 : 0;
    case 17: return ion ? -1 : v == 4 ? 3 : 0;
    case 22: case 40: case 90: case 94: return ion ? 4 : 0;
    case 23: return ion ? (QvGetResidueIndex(atom) == 131 ? 3 : 5) : 0;
    case 24: case 31: case 44: case 45: case 49: case 51: case 57: case 58: case 59: case 62:
    case 64: case 65: case 66: case 68: case 71: case 83: case 95: case 96: case 98: case 115:
      return ion ? 3 : 0;
    case 25: return ion ? ResidueIonCharge(atom, 133, 3, 2) : 0;
    case 26: return ion ? ResidueIonCharge(atom, 134, 3, 2) : 0;
    case 27: return ion ? ResidueIonCharge(atom, 137, 3, 2) : 0;
    case 28: return ion ? ResidueIonCharge(atom, 139, 3, 2) : 0;
    case 29: return ion ? ResidueIonCharge(atom, 141, 2, 1) : 0;
    case 39: return ion ? ResidueIonCharge(atom, 142, 2, 3) : 0;
    case 42: return ion ? ResidueIonCharge(atom, 145, 6, 4) : 0;
    case 63: return ion ? ResidueIonCharge(atom, 147, 3, 2) : 0;
    case 70: return ion ? ResidueIonCharge(atom, 157, 2, 3) : 0;
    case 74: return ion ? 6 : 0;
    case 75: return ion ? 7 : 0;
    case 76: return ion ? ResidueIonCharge(atom, 154, 3, 4) : 0;
    case 77: return ion ? ResidueIonCharge(atom, 153, 4, 3) : 0;
    case 78: return ion ? ResidueIonCharge(atom, 150, 4, 2) : 0;
    case 79: return ion ? ResidueIonCharge(atom, 148, 1, 3) : 0;
    case 80: return ion ? (TruncatedPartialCharge(atom) == 2 ? 2 : 1) : 0;
    default: return ion ? TruncatedPartialCharge(atom) : 0;
  }
}

void PairTrivalentCarbons(QvMolBase& mol, const std::vector<QvAtomBase*>& carbons);

}  // namespace

void QvAssignAtomFormalCharge(QvAtomBase* atom, std::vector<QvAtomBase*>& trivalentCarbons) {
  if (atom == nullptr || atom->GetFormalCharge() != 0) return;
  if (const int charge = ChargeFor(*atom, atom->GetValence(), trivalentCarbons))
    atom->SetFormalCharge(charge);
}

void QvAssignFormalCharges(QvMolBase& mol) {
  std::vector<QvAtomBase*> carbons;
  {
    const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) QvAssignAtomFormalCharge(atoms->Target(), carbons);
  }
  PairTrivalentCarbons(mol, carbons);
}

namespace {

// Atoms of a pass ahead of the one read that are fetched.
constexpr uint32_t kChargeAtomsAhead = 16;

// H, C, N and O at their common valence, which ChargeFor leaves uncharged.
bool CommonValence(unsigned z, unsigned v) {
  return (z == 1 && v == 1) || (z == 6 && v == 4) || (z == 7 && v == 3) || (z == 8 && v == 2);
}

// The per-atom rule over a snapshot, each entry's bond order given by orderOf.
template <class OrderOf>
void AssignOverGraph(const QvBondGraph& graph, OrderOf orderOf,
                     std::vector<QvAtomBase*>& carbons) {
  // Copies of the snapshot's arrays: calls to the atoms would make members be read again.
  const uint32_t* const order = graph.order;
  const uint32_t* const first = graph.first;
  const uint32_t* const last = graph.last;
  const QvBondGraphEntry* const entries = graph.entries;
  QvAtomBase* const* const atoms = graph.atoms;
  const bool graphAtoms = graph.graphAtoms;
  const uint8_t* const atomicNum = graph.atomicNum;
  for (uint32_t k = 0, count = graph.atomCount; k < count; ++k) {
    const uint32_t idx = order[k];
    QvAtomBase* atom = atoms[idx];
    const QvAtomBaseImpl* state =
        graphAtoms ? &static_cast<const QvGraphAtom*>(atom)->GetState() : nullptr;
    // The common valences, which ChargeFor leaves uncharged, are told from the snapshot.
    const unsigned z = atomicNum != nullptr ? atomicNum[idx]
                       : state != nullptr   ? state->GetAtomicNum()
                                            : atom->GetAtomicNum();
    if (z == 1 || z == 6 || z == 7 || z == 8) {
      unsigned v = state != nullptr ? state->GetImplicitHCount() : atom->GetImplicitHCount();
      for (const QvBondGraphEntry *e = entries + first[idx], *end = entries + last[idx]; e != end;
           ++e)
        v += orderOf(*e);
      if (CommonValence(z, v)) continue;
    }
    QvAssignAtomFormalCharge(atom, carbons);
  }
}

}  // namespace

void QvAssignFormalCharges(QvMolBase& mol, const QvBondGraph& graph) {
  std::vector<QvAtomBase*> carbons;
  QvWithEntryOrders(graph, [&](auto orderOf) { AssignOverGraph(graph, orderOf, carbons); });
  PairTrivalentCarbons(mol, carbons);
}

namespace {

// Both per-atom rules over a snapshot, each atom's count first: its charge reads its own count
// and no other atom's, and the count reads no charge, so one pass gives what the two steps give
// one after the other.
template <class OrderOf>
void AssignBothOverGraph(const QvBondGraph& graph, const uint8_t* atomicNum, OrderOf orderOf,
                         std::vector<QvAtomBase*>& carbons, QvAtomFlagCensus* census) {
  const QvGraphHydrogenRules<OrderOf> rules(graph, atomicNum, orderOf);
  // The census in locals too: its words are stores that may alias its own fields.
  uint64_t* const ringBits = census != nullptr ? census->ringAtoms.data() : nullptr;
  uint64_t* const chainBits = census != nullptr ? census->aromaticChainAtoms.data() : nullptr;
  uint32_t ringCount = 0;
  bool inIndexOrder = true;
  // Copies of the snapshot's arrays: calls to the atoms would make members be read again.
  const uint32_t* const order = graph.order;
  QvAtomBase* const* const atoms = graph.atoms;
  const bool graphAtoms = graph.graphAtoms;
  // A large structure's atoms are fetched a few ahead: the count each holds is a miss of its
  // own, which the rules' reads of the snapshot do not overlap.
  const bool fetchAhead = graphAtoms && graph.atomCount > kQvBondsReadInPlace;
  for (uint32_t k = 0, count = graph.atomCount; k < count; ++k) {
    if (fetchAhead && k + kChargeAtomsAhead < count)
      QvPrefetchAtomFlags(atoms[order[k + kChargeAtomsAhead]]);
    const uint32_t idx = order[k];
    QvAtomBase* atom = atoms[idx];
    unsigned v;
    const unsigned hydrogens = rules.Count(idx, v);
    // A graph atom keeps the count as a byte, as read back below; other atoms are asked.
    if (graphAtoms) {
      const QvAtomBaseImpl& state = static_cast<const QvGraphAtom*>(atom)->GetState();
      if (hydrogens != state.GetImplicitHCount()) atom->SetImplicitHCount(hydrogens);
      v += static_cast<uint8_t>(hydrogens);
      // The flags lie beside the count, in the line just read.
      if (ringBits != nullptr) {
        const uint64_t bit = uint64_t{1} << (idx & 63);
        if (state.IsInRing()) {
          ringBits[idx >> 6] |= bit;
          ++ringCount;
        } else if (state.IsAromatic()) {
          chainBits[idx >> 6] |= bit;
        }
        inIndexOrder = inIndexOrder && idx == k;
      }
    } else {
      if (hydrogens != atom->GetImplicitHCount()) atom->SetImplicitHCount(hydrogens);
      v += atom->GetImplicitHCount();
    }
    // The common valences, which ChargeFor leaves uncharged, are told from the snapshot.
    // Elements above 255 stand as 0 here, which has none of them either.
    const unsigned z = atomicNum[idx];
    if (CommonValence(z, v)) continue;
    QvAssignAtomFormalCharge(atom, carbons);
  }
  if (census != nullptr) {
    census->ringAtomCount = ringCount;
    census->complete = inIndexOrder;
  }
}

}  // namespace

void QvAssignHydrogensAndFormalCharges(QvMolBase& mol, const QvBondGraph& graph,
                                       QvAtomFlagCensus* census) {
  // Elements above 255 take none of the rules: 0 stands for them.
  QV_SCRATCH_ARRAY(uint8_t, ownAtomicNum, graph.atomicNum != nullptr ? 0 : graph.atomIdxCount);
  const uint8_t* atomicNum = graph.atomicNum;
  if (atomicNum == nullptr) {
    for (uint32_t k = 0; k < graph.atomCount; ++k) {
      const uint32_t idx = graph.order[k];
      const unsigned z = graph.atoms[idx]->GetAtomicNum();
      ownAtomicNum[idx] = z < 256 ? static_cast<uint8_t>(z) : 0;
    }
    atomicNum = ownAtomicNum;
  }
  std::vector<QvAtomBase*> carbons;
  QvAtomFlagCensus* const taken = graph.graphAtoms ? census : nullptr;
  if (census != nullptr) {
    const std::size_t words = (std::size_t{graph.atomIdxCount} + 63) / 64;
    census->ringAtoms.assign(taken != nullptr ? words : 0, 0);
    census->aromaticChainAtoms.assign(taken != nullptr ? words : 0, 0);
    census->ringAtomCount = 0;
    census->complete = false;
  }
  QvWithEntryOrders(
      graph, [&](auto orderOf) { AssignBothOverGraph(graph, atomicNum, orderOf, carbons, taken); });
  PairTrivalentCarbons(mol, carbons);
}

namespace {

void PairTrivalentCarbons(QvMolBase& mol, const std::vector<QvAtomBase*>& carbons) {
  if (carbons.size() < 2) return;
  std::vector<unsigned char> paired(mol.GetMaxAtomIdx(), 0);
  const QvIsCarbon isCarbon;
  for (QvAtomBase* c : carbons) {
    if (paired[c->GetIdx()] || c->GetFormalCharge() != -1) continue;
    const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(c->GetAtoms(isCarbon));
    for (; nbrs->IsValid(); nbrs->Next()) {
      QvAtomBase* n = nbrs->Target();
      if (n->GetFormalCharge() != -1) continue;
      c->GetBond(n)->SetOrder(2);
      c->SetFormalCharge(0);
      n->SetFormalCharge(0);
      paired[c->GetIdx()] = 1;
      if (n->GetIdx() < paired.size()) paired[n->GetIdx()] = 1;
      break;
    }
  }
}

}  // namespace

}  // namespace QvChem
