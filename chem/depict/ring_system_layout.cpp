#include "chem/depict/ring_system_layout.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "chem/depict/layout_rings.h"
#include "chem/depict/ring_template_data.h"
#include "chem/model/match_base.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/rings.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/smiles_flag.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

constexpr unsigned kKeyFlags = QvSmilesFlag::Canonical;
constexpr unsigned kStereoKeyFlags = QvSmilesFlag::Canonical | QvSmilesFlag::BondStereo;
constexpr unsigned kPlaceholderElement = 26;
constexpr unsigned kMaxRingClosures = 99;
// Query atoms match by element and explicit degree.
constexpr unsigned kOrientationAtomOptions = 0x200 | 0x40;

// Lowers an implicit hydrogen count by the atom's double bonds when it has room for them.
unsigned LessDoubleBonds(const QvAtomBase& atom, unsigned h) {
  const unsigned nd = QvCountDoubleBonds(atom);
  return nd > 0 && h >= nd ? h - nd : h;
}

unsigned Free(unsigned valence, unsigned degree) { return degree < valence ? valence - degree : 0; }

// A reduced copy has single bonds (or kept cis/trans ones), no aromatic atoms and ring flags
// on everything: what perception would find is already in place, and perceiving it again on
// every key would cost more than the rest of the stage.
void MarkPerceived(QvMolBase& copy) {
  copy.SetPerceived(QvPerceived::Rings | QvPerceived::Aromaticity | QvPerceived::Chirality |
                        QvPerceived::AtomStereo | QvPerceived::BondStereo,
                    true);
}

// The key of the copy as it stands; a stereo key is written with warnings held back.
const char* WriteKey(QvMolBase& copy, unsigned flags, std::string& key) {
  MarkPerceived(copy);
  if (flags & QvSmilesFlag::BondStereo) {
    const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
    QvCreateSmiles(key, copy, flags);
  } else {
    QvCreateSmiles(key, copy, flags);
  }
  return key.c_str();
}

std::vector<QvAtomBase*> AtomsOf(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

// Substituents the molecule atom behind a copy atom has beyond the copy.
unsigned Substituents(const QvAtomBase& atom, const std::vector<QvAtomBase*>& atoms) {
  const unsigned source = atom.GetMapIdx();
  if (source >= atoms.size() || atoms[source] == nullptr) return 0;
  const unsigned outer = atoms[source]->GetExplicitDegree();
  const unsigned inner = atom.GetExplicitDegree();
  return outer > inner ? outer - inner : 0;
}

int Weight(int8_t byte) { return static_cast<int8_t>(byte & ~1); }

void SetTemplateCoords(QvMolBase& copy, const QvAtomBase* atom, const float* run, unsigned k) {
  copy.SetCoords(atom, run[2 * k], run[2 * k + 1], 0.0f);
}

void TakeMatch(QvMolBase& copy, const std::vector<std::pair<unsigned, QvAtomBase*>>& match,
               const float* run, const int8_t* weights) {
  for (const auto& [k, target] : match) {
    SetTemplateCoords(copy, target, run, k);
    target->SetIntType(weights[k] & 1);
  }
}

// A single ring maps onto itself only by turning and mirroring, so its matches are listed
// directly (turns first, then mirrored turns) instead of by a substructure search.
bool ApplyRingByWeights(QvMolBase& copy, const std::vector<QvAtomBase*>& ordered,
                        const float* run, const int8_t* weights,
                        const std::vector<QvAtomBase*>& atoms) {
  const unsigned n = static_cast<unsigned>(ordered.size());
  // Canonical positions in ring order, starting from position 0.
  std::vector<unsigned> position(copy.GetMaxAtomIdx(), 0);
  for (unsigned k = 0; k < n; ++k) position[ordered[k]->GetIdx()] = k;
  std::vector<QvAtomBase*> cycle{ordered[0]};
  QvAtomBase* previous = nullptr;
  while (cycle.size() < n) {
    QvAtomBase* next = nullptr;
    for (AtomIter it(cycle.back()->GetAtoms()); it->IsValid(); it->Next())
      if (it->Target() != previous && it->Target() != cycle.front()) next = it->Target();
    if (next == nullptr) return false;
    previous = cycle.back();
    cycle.push_back(next);
  }
  std::vector<std::pair<unsigned, QvAtomBase*>> best, pairs;
  long bestScore = 0;
  bool any = false;
  for (int mirror = 0; mirror < 2; ++mirror) {
    for (unsigned turn = 0; turn < n; ++turn) {
      pairs.clear();
      long score = 0;
      bool same = true;
      for (unsigned j = 0; j < n && same; ++j) {
        QvAtomBase* from = cycle[j];
        QvAtomBase* to = cycle[mirror ? (turn + n - j) % n : (turn + j) % n];
        same = from->GetAtomicNum() == to->GetAtomicNum();
        const unsigned k = position[from->GetIdx()];
        pairs.emplace_back(k, to);
        const int w = Weight(weights[k]);
        if (w != 0) score += static_cast<long>(w) * Substituents(*to, atoms);
      }
      if (!same) continue;
      if (!any || score > bestScore) best = pairs, bestScore = score, any = true;
    }
  }
  if (!any) return false;
  TakeMatch(copy, best, run, weights);
  return true;
}

// The match of the copy onto itself whose substituents sit on the heaviest weights.
bool ApplyByWeights(QvMolBase& copy, const std::vector<QvAtomBase*>& ordered, const float* run,
                    const int8_t* weights, const std::vector<QvAtomBase*>& atoms) {
  if (copy.NumBonds() == copy.NumAtoms() && copy.NumAtoms() >= 3)
    return ApplyRingByWeights(copy, ordered, run, weights, atoms);
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr(copy);
  if (!query || !query->BuildExpressions(kOrientationAtomOptions, 0)) return false;
  const QvSubSearch search(*query);
  if (!search.IsValid()) return false;
  std::vector<std::pair<unsigned, QvAtomBase*>> best, pairs;
  long bestScore = 0;
  bool any = false;
  std::unique_ptr<QvSystem::QvIterBase<QvMatchBase>> matches(search.Match(copy, false));
  for (; matches->IsValid(); matches->Next()) {
    pairs.clear();
    long score = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvMatchPair<QvAtomBase>>> it(matches->Target()->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const unsigned k = it->Target()->pattern->GetIdx();
      QvAtomBase* target = it->Target()->target;
      if (k >= ordered.size()) return false;
      pairs.emplace_back(k, target);
      const int w = Weight(weights[k]);
      if (w != 0) score += static_cast<long>(w) * Substituents(*target, atoms);
    }
    if (pairs.size() != ordered.size()) continue;
    if (!any || score > bestScore) {
      best = pairs;
      bestScore = score;
      any = true;
    }
  }
  if (!any) return false;
  TakeMatch(copy, best, run, weights);
  return true;
}

// Skeletons whose angular substituents are sent away from a partner atom, by key; pairs
// name atoms by position in the copy's canonical order.
struct SkeletonReferences {
  const char* key;
  unsigned pairs[6][2];
  unsigned count;
};

constexpr SkeletonReferences kSkeletonReferences[] = {
    {"C1CCC2C(C1)CCC3C2CCC4C3CCC4", {{13, 11}, {11, 13}, {16, 10}, {15, 9}, {12, 14}, {14, 12}}, 6},
    {"C1CC2CC3CCCC45C3CCCC4CC(C52)C1", {{15, 6}, {16, 17}}, 2},
};

void SkeletonReferencesOf(QvLayout& layout, const QvMolBase& copy, const std::string& key) {
  for (const SkeletonReferences& skeleton : kSkeletonReferences) {
    if (key != skeleton.key) continue;
    const std::vector<QvAtomBase*> ordered = AtomsOf(copy);
    for (unsigned p = 0; p < skeleton.count; ++p) {
      const unsigned a = skeleton.pairs[p][0], b = skeleton.pairs[p][1];
      if (a >= ordered.size() || b >= ordered.size()) continue;
      QvSetSubstituentReference(layout, ordered[a]->GetMapIdx(), ordered[b]->GetMapIdx());
    }
  }
}

// The outcome of a lookup and placement, kept per thread for ring systems met again with
// the same atoms in the same order, the same bonds and the same substituent counts (NCI
// molecules meet a few dozen systems thousands of times). Systems with cis/trans marks are
// not kept: their key depends on the marks.
struct CachedPlacement {
  int index = -1;
  std::string key;
  std::vector<uint32_t> order;   // copy position at each canonical position
  std::vector<float> xy;         // coordinates by canonical position
  std::vector<uint8_t> intType;  // by canonical position
};

constexpr size_t kPlacementCacheLimit = 4096;

std::unordered_map<std::string, CachedPlacement>& PlacementCache() {
  thread_local std::unordered_map<std::string, CachedPlacement> cache;
  return cache;
}

// The cache key of a copy, or false when the copy is not cached.
bool PlacementKey(const QvMolBase& copy, const std::vector<QvAtomBase*>& atoms,
                  std::string& out) {
  out.clear();
  std::vector<uint32_t> position(copy.GetMaxAtomIdx(), 0);
  uint32_t next = 0;
  for (AtomIter a(copy.GetAtoms()); a->IsValid(); a->Next()) position[a->Target()->GetIdx()] = next++;
  const auto put = [&out](uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  for (AtomIter a(copy.GetAtoms()); a->IsValid(); a->Next()) {
    const QvAtomBase* atom = a->Target();
    put(atom->GetAtomicNum() | Substituents(*atom, atoms) << 16);
    for (BondIter b(atom->GetBonds()); b->IsValid(); b->Next()) {
      if (b->Target()->HasStereoSpecified(QvBondStereo::CisTrans)) return false;
      put(position[b->Target()->GetNbr(atom)->GetIdx()]);
    }
    put(~0u);
  }
  return true;
}

// Places the copy from a cached outcome: its atoms in canonical order with coordinates and
// integer types as the lookup gave them.
void ApplyCachedPlacement(QvMolBase& copy, const CachedPlacement& cached) {
  const std::vector<QvAtomBase*> atoms = AtomsOf(copy);
  std::vector<QvAtomBase*> ordered(cached.order.size());
  for (size_t k = 0; k < ordered.size(); ++k) ordered[k] = atoms[cached.order[k]];
  copy.OrderAtoms(ordered);
  for (unsigned k = 0; k < ordered.size(); ++k) {
    SetTemplateCoords(copy, ordered[k], cached.xy.data(), k);
    ordered[k]->SetIntType(cached.intType[k]);
  }
}

struct StartCandidate {
  bool set = false;
  bool hetero = false;
  bool nitrogen = false;
  unsigned rings = 0;
  unsigned atoms = 0;

  bool IsBeatenBy(const StartCandidate& other) const {
    if (!set) return true;
    if (other.hetero != hetero) return other.hetero;
    if (other.nitrogen != nitrogen) return other.nitrogen;
    if (other.rings != rings) return other.rings > rings;
    return other.atoms > atoms;
  }
};

// Neighbour angles and bond lengths of the ring atoms from the copy's coordinates.
void TakeAngles(QvLayout& layout, QvMolBase& copy, bool& startTaken, uint32_t& start, float& ux,
                float& uy) {
  for (AtomIter c(copy.GetAtoms()); c->IsValid(); c->Next()) {
    const QvAtomBase* atom = c->Target();
    const uint32_t g = atom->GetMapIdx();
    if (!layout.IsAtom(g)) continue;
    QvLayoutAtom& record = layout.atoms[g];
    record.placed = 1;
    float cx, cy, cz;
    copy.GetCoords(atom, cx, cy, cz);
    bool first = true;
    float rx = 1.0f, ry = 0.0f;
    for (AtomIter l(atom->GetAtoms()); l->IsValid(); l->Next()) {
      const uint32_t m = l->Target()->GetMapIdx();
      const int slot = layout.SlotOf(g, m);
      if (slot < 0) continue;
      float lx, ly, lz;
      copy.GetCoords(l->Target(), lx, ly, lz);
      const float dx = lx - cx, dy = ly - cy;
      const float length = std::sqrt(dx * dx + dy * dy);
      if (!(length > 0.0f)) continue;
      layout.bonds[layout.Slots(g)[slot].bond].length = length;
      const float qx = dx / length, qy = dy / length;
      if (first) {
        first = false;
        if (!startTaken) {
          startTaken = true;
          start = g;
          ux = qx, uy = qy;
        }
        layout.Angle(g, static_cast<unsigned>(slot)) = 0.0f;
        rx = qx, ry = qy;
        continue;
      }
      const float cosine = qx * rx + qy * ry;
      double v = cosine > -1.0f ? std::acos(std::min(cosine, 1.0f)) : kLayoutPi;
      if (rx * qy - ry * qx > 0.0f) v = kLayoutTwoPi - v;
      const float angle = QvWrapLayoutAngle(v);
      layout.Angle(g, static_cast<unsigned>(slot)) = angle;
      if (atom->GetIntType() != 0)
        record.reference = angle <= kLayoutPi ? angle / 2 : QvWrapLayoutAngle(angle / 2 + kLayoutPi);
    }
  }
}

// Fusion atoms with substituents outside the copy point them away from the fusion partner.
void FusionReferences(QvLayout& layout, QvMolBase& copy) {
  for (BondIter b(copy.GetBonds()); b->IsValid(); b->Next()) {
    const QvBondBase& bond = *b->Target();
    const QvAtomBase* x = bond.GetBgn();
    const QvAtomBase* y = bond.GetEnd();
    if (x->GetExplicitDegree() != 3 || y->GetExplicitDegree() != 3) continue;
    const uint32_t gx = x->GetMapIdx(), gy = y->GetMapIdx();
    if (layout.Degree(gx) <= 3 && layout.Degree(gy) <= 3) continue;
    if (!QvIsOrthoFusionBond(copy, bond)) continue;
    QvSetSubstituentReference(layout, gx, gy);
    QvSetSubstituentReference(layout, gy, gx);
  }
}

}  // namespace

bool QvMakeSingleBonds(QvMolBase& mol, bool keepMacrocycleCisTrans) {
  bool kept = false;
  for (BondIter b(mol.GetBonds()); b->IsValid(); b->Next()) {
    QvBondBase* bond = b->Target();
    bond->SetAromatic(false);
    if (keepMacrocycleCisTrans && bond->HasStereoSpecified(QvBondStereo::CisTrans) &&
        QvBondGetSmallestRingSize(bond) > 7) {
      kept = true;
      continue;
    }
    bond->SetOrder(1);
  }
  return kept;
}

bool QvGeneralizeRingAtoms(QvMolBase& mol, bool useClasses) {
  bool hetero = false;
  for (AtomIter a(mol.GetAtoms()); a->IsValid(); a->Next()) {
    QvAtomBase* atom = a->Target();
    atom->SetAromatic(false);
    atom->SetFormalCharge(0);
    atom->SetIsotope(0);
    const unsigned d = atom->GetExplicitDegree();
    unsigned element = 6, h = Free(4, d);
    if (useClasses) {
      switch (atom->GetAtomicNum()) {
        case 6: break;
        case 7: case 15: case 33: element = 7, h = Free(3, d); break;
        case 8: case 16: case 34: case 52: element = 8, h = Free(2, d); break;
        default: element = kPlaceholderElement, h = 0; break;
      }
    }
    hetero = hetero || element != 6;
    atom->SetAtomicNum(element);
    atom->SetImplicitHCount(LessDoubleBonds(*atom, h));
  }
  return hetero;
}

bool QvMakeNitrogenCarbon(QvMolBase& mol) {
  bool other = false;
  for (AtomIter a(mol.GetAtoms()); a->IsValid(); a->Next()) {
    QvAtomBase* atom = a->Target();
    if (atom->GetAtomicNum() == 7) {
      atom->SetAtomicNum(6);
      atom->SetImplicitHCount(LessDoubleBonds(*atom, Free(4, atom->GetExplicitDegree())));
    } else if (atom->GetAtomicNum() != 6) {
      other = true;
    }
  }
  return other;
}

void QvMakeAllCarbon(QvMolBase& mol) {
  for (AtomIter a(mol.GetAtoms()); a->IsValid(); a->Next()) {
    QvAtomBase* atom = a->Target();
    if (atom->GetAtomicNum() == 6) continue;
    atom->SetAtomicNum(6);
    atom->SetImplicitHCount(Free(4, atom->GetExplicitDegree()));
  }
}

void QvSaturateDoubleBonds(QvMolBase& mol) {
  for (BondIter b(mol.GetBonds()); b->IsValid(); b->Next()) {
    QvBondBase* bond = b->Target();
    if (bond->GetOrder() != 2) continue;
    bond->SetOrder(1);
    bond->GetBgn()->SetImplicitHCount(bond->GetBgn()->GetImplicitHCount() + 1);
    bond->GetEnd()->SetImplicitHCount(bond->GetEnd()->GetImplicitHCount() + 1);
  }
}

int QvFindRingTemplate(const char* key) {
  int lo = 0, hi = kRingTemplateCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int order = std::strcmp(key, kRingTemplates[mid].key);
    if (order == 0) return mid;
    if (order > 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

int QvRingSystemTemplateIndex(QvMolBase& copy, std::string& key) {
  const bool stereo = QvMakeSingleBonds(copy, true);
  bool hetero = QvGeneralizeRingAtoms(copy, true);
  if (stereo) {
    if (hetero) {
      hetero = QvMakeNitrogenCarbon(copy);
      if (hetero) {
        QvMakeAllCarbon(copy);
        hetero = false;
      }
    }
    const int found = QvFindRingTemplate(WriteKey(copy, kStereoKeyFlags, key));
    if (found >= 0) return found;
    QvSaturateDoubleBonds(copy);
  }
  int found = QvFindRingTemplate(WriteKey(copy, kKeyFlags, key));
  if (found >= 0 || !hetero) return found;
  const bool other = QvMakeNitrogenCarbon(copy);
  found = QvFindRingTemplate(WriteKey(copy, kKeyFlags, key));
  if (found >= 0 || !other) return found;
  QvMakeAllCarbon(copy);
  return QvFindRingTemplate(WriteKey(copy, kKeyFlags, key));
}

void QvApplyRingTemplate(QvMolBase& copy, int index, const std::vector<QvAtomBase*>& atoms) {
  if (index < 0 || index >= kRingTemplateCount) return;
  MarkPerceived(copy);
  QvCanonicalOrderAtoms(copy);
  const std::vector<QvAtomBase*> ordered = AtomsOf(copy);
  const QvRingTemplateEntry& entry = kRingTemplates[index];
  const float* run = kRingTemplateCoords + entry.coords;
  if (entry.coords + 2 * static_cast<int32_t>(ordered.size()) > kRingTemplateCoordCount) return;
  if (entry.weights >= 0 &&
      entry.weights + static_cast<int32_t>(ordered.size()) <= kRingTemplateWeightCount) {
    bool substituted = false;
    for (const QvAtomBase* atom : ordered) substituted = substituted || Substituents(*atom, atoms) > 0;
    if (substituted && ApplyByWeights(copy, ordered, run, kRingTemplateWeights + entry.weights, atoms))
      return;
  }
  for (unsigned k = 0; k < ordered.size(); ++k) SetTemplateCoords(copy, ordered[k], run, k);
}

std::vector<std::unique_ptr<QvMolBase>> QvCopyRingSystems(const QvMolBase& mol,
                                                          const uint32_t* systems, unsigned count) {
  std::vector<std::unique_ptr<QvMolBase>> copies;
  if (count == 0) return copies;
  const unsigned n = mol.GetMaxAtomIdx();
  std::vector<std::vector<const QvAtomBase*>> members(count);
  for (AtomIter a(mol.GetAtoms()); a->IsValid(); a->Next()) {
    const unsigned idx = a->Target()->GetIdx();
    if (idx < n && systems[idx] >= 1 && systems[idx] <= count)
      members[systems[idx] - 1].push_back(a->Target());
  }
  std::vector<std::vector<const QvBondBase*>> links(count);
  for (BondIter b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const QvBondBase* bond = b->Target();
    if (!bond->GetBgn() || !bond->GetEnd()) continue;
    const unsigned x = bond->GetBgn()->GetIdx(), y = bond->GetEnd()->GetIdx();
    if (x < n && y < n && systems[x] != 0 && systems[x] == systems[y] && systems[x] <= count &&
        bond->GetIdx() < mol.GetMaxBondIdx())
      links[systems[x] - 1].push_back(bond);
  }
  // Images by molecule atom index, filled and emptied system by system.
  std::vector<QvAtomBase*> image(n, nullptr);
  std::vector<QvBondBase*> bondImage(mol.GetMaxBondIdx(), nullptr);
  const auto firstOther = [&](const QvAtomBase* end, const QvAtomBase* partner) -> QvAtomBase* {
    for (AtomIter it(end->GetAtoms()); it->IsValid(); it->Next())
      if (it->Target() != partner && image[it->Target()->GetIdx()]) return it->Target();
    return nullptr;
  };
  copies.reserve(count);
  for (unsigned s = 0; s < count; ++s) {
    std::unique_ptr<QvMolBase> copy(QvNewMolBase(QvMolKind::Graph));
    for (const QvAtomBase* atom : members[s]) {
      QvAtomBase* made = copy->NewAtom(atom->GetAtomicNum());
      made->SetFormalCharge(atom->GetFormalCharge());
      made->SetIsotope(atom->GetIsotope());
      made->SetImplicitHCount(atom->GetImplicitHCount());
      made->SetAromatic(atom->IsAromatic());
      made->SetInRing(true);
      made->SetMapIdx(atom->GetIdx());
      image[atom->GetIdx()] = made;
    }
    for (const QvBondBase* bond : links[s]) {
      QvBondBase* made = copy->NewBond(nullptr, nullptr, bond->GetOrder());
      if (made) made->SetAromatic(bond->IsAromatic()), made->SetInRing(true);
      bondImage[bond->GetIdx()] = made;
    }
    // Ends atom by atom, so that each copy atom lists its bonds in its source's order.
    for (const QvAtomBase* atom : members[s]) {
      QvAtomBase* made = image[atom->GetIdx()];
      for (BondIter b(atom->GetBonds()); b->IsValid(); b->Next()) {
        const QvBondBase* bond = b->Target();
        QvBondBase* copyBond = bond->GetIdx() < bondImage.size() ? bondImage[bond->GetIdx()] : nullptr;
        if (!copyBond) continue;
        if (!copyBond->GetBgn() && bond->GetBgn() == atom) copyBond->SetBgn(made);
        else if (!copyBond->GetEnd() && bond->GetEnd() == atom) copyBond->SetEnd(made);
      }
    }
    for (const QvBondBase* bond : links[s]) {
      QvBondBase* made = bondImage[bond->GetIdx()];
      bondImage[bond->GetIdx()] = nullptr;
      if (!made || !bond->HasStereoSpecified(QvBondStereo::CisTrans)) continue;
      QvAtomBase* p = firstOther(bond->GetBgn(), bond->GetEnd());
      QvAtomBase* q = firstOther(bond->GetEnd(), bond->GetBgn());
      if (!p || !q) continue;
      const unsigned value = bond->GetStereo({p, q}, QvBondStereo::CisTrans);
      if (value != 0)
        made->SetStereo({image[p->GetIdx()], image[q->GetIdx()]}, QvBondStereo::CisTrans, value);
    }
    for (const QvAtomBase* atom : members[s]) image[atom->GetIdx()] = nullptr;
    copies.push_back(std::move(copy));
  }
  return copies;
}

void QvLayoutRingSystems(QvLayout& layout, uint32_t& start, float& ux, float& uy, bool,
                         bool& failed) {
  failed = false;
  QvMolBase& mol = layout.Mol();
  const unsigned n = mol.GetMaxAtomIdx();
  std::vector<uint32_t> systems(n);
  const unsigned count = QvDetermineRingSystems(mol, systems.data());
  if (count == 0) return;
  std::vector<QvAtomBase*> atoms(n, nullptr);
  for (const uint32_t atom : layout.Order()) atoms[atom] = layout.AtomPtr(atom);

  StartCandidate best;
  bool startTaken = false;
  std::string key, cacheKey;
  std::vector<std::unique_ptr<QvMolBase>> copies = QvCopyRingSystems(mol, systems.data(), count);
  for (const std::unique_ptr<QvMolBase>& system : copies) {
    QvMolBase* copy = system.get();
    StartCandidate candidate;
    candidate.set = true;
    for (AtomIter a(copy->GetAtoms()); a->IsValid(); a->Next()) {
      QvAtomBase* atom = a->Target();
      atom->SetIntType(0);
      candidate.hetero = candidate.hetero || atom->GetAtomicNum() != 6;
      candidate.nitrogen = candidate.nitrogen || atom->GetAtomicNum() == 7;
    }
    // No key can match a system larger than every template or with more rings than SMILES
    // can close at once.
    if (copy->NumAtoms() > static_cast<unsigned>(kRingTemplateMaxAtoms) ||
        copy->NumBonds() + 1 > copy->NumAtoms() + kMaxRingClosures)
      continue;
    std::unordered_map<std::string, CachedPlacement>& cache = PlacementCache();
    const bool cacheable = PlacementKey(*copy, atoms, cacheKey);
    const auto hit = cacheable ? cache.find(cacheKey) : cache.end();
    if (hit != cache.end()) {
      if (hit->second.index < 0) continue;
      key = hit->second.key;
      ApplyCachedPlacement(*copy, hit->second);
    } else {
      // The atoms keep their identity through the canonical reordering.
      std::vector<QvAtomBase*> before;
      if (cacheable) before = AtomsOf(*copy);
      const int index = QvRingSystemTemplateIndex(*copy, key);
      CachedPlacement placement;
      placement.index = index;
      if (index >= 0) QvApplyRingTemplate(*copy, index, atoms);
      if (index >= 0 && cacheable) {
        placement.key = key;
        const std::vector<QvAtomBase*> after = AtomsOf(*copy);
        for (const QvAtomBase* atom : after) {
          const auto at = std::find(before.begin(), before.end(), atom);
          placement.order.push_back(static_cast<uint32_t>(at - before.begin()));
          float x, y, z;
          copy->GetCoords(atom, x, y, z);
          placement.xy.push_back(x);
          placement.xy.push_back(y);
          placement.intType.push_back(static_cast<uint8_t>(atom->GetIntType()));
        }
      }
      if (cacheable) {
        if (cache.size() >= kPlacementCacheLimit) cache.clear();
        cache.emplace(cacheKey, std::move(placement));
      }
      if (index < 0) continue;
    }
    candidate.atoms = copy->NumAtoms();
    candidate.rings = copy->NumBonds() + 1 - copy->NumAtoms();
    if (best.IsBeatenBy(candidate)) {
      best = candidate;
      startTaken = false;
    }
    TakeAngles(layout, *copy, startTaken, start, ux, uy);
    FusionReferences(layout, *copy);
    SkeletonReferencesOf(layout, *copy, key);
  }
}

}  // namespace QvChem
