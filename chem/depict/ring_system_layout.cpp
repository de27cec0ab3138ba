#include "chem/depict/ring_system_layout.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "chem/depict/layout_rings.h"
#include "chem/depict/macrocycle_layout.h"
#include "chem/depict/ring_dictionary_services.h"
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

// The outcome of a lookup and placement of a ring system, by position in the system's atom
// list (molecule order): what the template gave and what the stage sets from it. Kept per
// thread for systems met again with the same atoms in the same order, the same bonds and the
// same substituent counts (NCI molecules meet a few dozen systems thousands of times), so
// that those are placed from the molecule's own graph without a copy. Systems with cis/trans
// marks are not kept: their key depends on the marks.
struct Placement {
  int index = -1;
  std::vector<uint32_t> order;    // system position at each canonical position
  std::vector<float> xy;          // by system position
  std::vector<uint8_t> outer;     // the template's outer-side bit, by system position
  std::vector<float> free;        // the substituent reference found clear, -1 for none
  std::vector<uint32_t> references;  // (atom, partner) pairs of system positions
};

constexpr size_t kPlacementCacheLimit = 4096;
// A substituent closer than this to another atom of its ring system is crowded.
constexpr float kClearDistance = 1.2f;
constexpr float kCrowdingMargin = 0.05f;
// The least angle a gap offers each substituent put into it (60 degrees).
constexpr float kMinSubstituentGap = 1.0471976f;

std::unordered_map<std::string, Placement>& PlacementCache() {
  thread_local std::unordered_map<std::string, Placement> cache;
  return cache;
}

// The atoms of every ring system in molecule order and each atom's position in its list.
struct RingSystems {
  std::vector<uint32_t> number;    // by atom index, 0 outside ring systems
  std::vector<uint32_t> position;  // by atom index
  std::vector<uint32_t> first;     // system s (1-based) holds members[first[s-1] .. first[s])
  std::vector<uint32_t> members;

  // Numbers as QvDetermineRingSystems does (ring atoms joined by ring bonds, numbered by
  // their first atom in molecule order), read from the layout's snapshot of the graph.
  unsigned Build(const QvLayout& layout) {
    number.assign(layout.AtomIdxCount(), 0);
    unsigned count = 0;
    for (const uint32_t seed : layout.Order()) {
      if (number[seed] != 0 || !layout.AtomInRing(seed)) continue;
      number[seed] = ++count;
      members.push_back(seed);
      for (size_t k = members.size() - 1; k < members.size(); ++k) {
        const uint32_t atom = members[k];
        const QvLayoutSlot* slots = layout.Slots(atom);
        for (unsigned j = 0; j < layout.Degree(atom); ++j) {
          const uint32_t nbr = slots[j].nbr;
          if (number[nbr] != 0 || !layout.BondInRing(slots[j].bond) || !layout.AtomInRing(nbr))
            continue;
          number[nbr] = count;
          members.push_back(nbr);
        }
      }
    }
    if (count == 0) return 0;
    // The members again, system by system in molecule order.
    position.assign(number.size(), 0);
    first.assign(count + 1, 0);
    for (const uint32_t atom : members) ++first[number[atom]];
    for (unsigned s = 1; s <= count; ++s) first[s] += first[s - 1];
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (const uint32_t atom : layout.Order()) {
      const uint32_t s = number[atom];
      if (s == 0) continue;
      position[atom] = fill[s - 1] - first[s - 1];
      members[fill[s - 1]++] = atom;
    }
    return count;
  }
  const uint32_t* Members(unsigned s) const { return members.data() + first[s - 1]; }
  uint32_t Size(unsigned s) const { return first[s] - first[s - 1]; }
};

// The neighbours of atom inside its ring system, as slot numbers of the layout.
template <class F>
void ForSystemSlots(const QvLayout& layout, const RingSystems& rings, uint32_t atom, F&& f) {
  const QvLayoutSlot* slots = layout.Slots(atom);
  const uint32_t system = rings.number[atom];
  for (unsigned k = 0; k < layout.Degree(atom); ++k)
    if (rings.number[slots[k].nbr] == system) f(k, slots[k]);
}

// The cache key of system s read from the layout (what a copy of it holds: elements,
// substituent counts, bonds in each atom's order), or false when the system is not cached.
bool PlacementKey(const QvLayout& layout, const RingSystems& rings, unsigned s,
                  std::string& out) {
  out.clear();
  const auto put = [&out](uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  bool cacheable = true;
  const uint32_t* members = rings.Members(s);
  for (uint32_t p = 0; p < rings.Size(s) && cacheable; ++p) {
    const uint32_t atom = members[p];
    const size_t head = out.size();
    put(0);
    unsigned inner = 0;
    ForSystemSlots(layout, rings, atom, [&](unsigned, const QvLayoutSlot& slot) {
      if (layout.BondPtr(slot.bond)->HasStereoSpecified(QvBondStereo::CisTrans)) cacheable = false;
      put(rings.position[slot.nbr]);
      ++inner;
    });
    const uint32_t tag = layout.AtomicNum(atom) | (layout.Degree(atom) - inner) << 16;
    std::memcpy(&out[head], &tag, sizeof tag);
    put(~0u);
  }
  return cacheable;
}

// Copies of single ring systems for the lookup: the atoms of the system in molecule order
// with element, charge, isotope, hydrogens, aromatic and ring flags, map index = the
// molecule atom's index; the bonds between them in molecule order with order, aromatic and
// ring flags and cis/trans stereo, each atom listing its bonds in its source's order.
class SystemCopier {
 public:
  // Systems numbered 1..count by systems (indexed by atom index).
  SystemCopier(const QvMolBase& mol, const uint32_t* systems, unsigned count)
      : mol_(mol), systems_(systems), members_(count), links_(count),
        image_(mol.GetMaxAtomIdx(), nullptr), bondImage_(mol.GetMaxBondIdx(), nullptr) {
    const unsigned n = mol.GetMaxAtomIdx();
    for (AtomIter a(mol.GetAtoms()); a->IsValid(); a->Next()) {
      const unsigned idx = a->Target()->GetIdx();
      if (idx < n && systems[idx] >= 1 && systems[idx] <= count)
        members_[systems[idx] - 1].push_back(a->Target());
    }
    for (BondIter b(mol.GetBonds()); b->IsValid(); b->Next()) {
      const QvBondBase* bond = b->Target();
      if (!bond->GetBgn() || !bond->GetEnd()) continue;
      const unsigned x = bond->GetBgn()->GetIdx(), y = bond->GetEnd()->GetIdx();
      if (x < n && y < n && systems[x] != 0 && systems[x] == systems[y] && systems[x] <= count &&
          bond->GetIdx() < mol.GetMaxBondIdx())
        links_[systems[x] - 1].push_back(bond);
    }
  }

  std::unique_ptr<QvMolBase> Copy(unsigned s) {
    std::unique_ptr<QvMolBase> copy(QvNewMolBase(QvMolKind::Graph));
    const std::vector<const QvAtomBase*>& members = members_[s - 1];
    const std::vector<const QvBondBase*>& links = links_[s - 1];
    for (const QvAtomBase* atom : members) {
      QvAtomBase* made = copy->NewAtom(atom->GetAtomicNum());
      made->SetFormalCharge(atom->GetFormalCharge());
      made->SetIsotope(atom->GetIsotope());
      made->SetImplicitHCount(atom->GetImplicitHCount());
      made->SetAromatic(atom->IsAromatic());
      made->SetInRing(true);
      made->SetMapIdx(atom->GetIdx());
      image_[atom->GetIdx()] = made;
    }
    for (const QvBondBase* bond : links) {
      QvBondBase* made = copy->NewBond(nullptr, nullptr, bond->GetOrder());
      if (made) made->SetAromatic(bond->IsAromatic()), made->SetInRing(true);
      bondImage_[bond->GetIdx()] = made;
    }
    // Ends atom by atom, so that each copy atom lists its bonds in its source's order.
    for (const QvAtomBase* atom : members) {
      QvAtomBase* made = image_[atom->GetIdx()];
      for (BondIter b(atom->GetBonds()); b->IsValid(); b->Next()) {
        const QvBondBase* bond = b->Target();
        QvBondBase* copyBond = bond->GetIdx() < bondImage_.size() ? bondImage_[bond->GetIdx()] : nullptr;
        if (!copyBond) continue;
        if (!copyBond->GetBgn() && bond->GetBgn() == atom) copyBond->SetBgn(made);
        else if (!copyBond->GetEnd() && bond->GetEnd() == atom) copyBond->SetEnd(made);
      }
    }
    for (const QvBondBase* bond : links) {
      QvBondBase* made = bondImage_[bond->GetIdx()];
      bondImage_[bond->GetIdx()] = nullptr;
      if (!made || !bond->HasStereoSpecified(QvBondStereo::CisTrans)) continue;
      QvAtomBase* p = FirstOther(bond->GetBgn(), bond->GetEnd());
      QvAtomBase* q = FirstOther(bond->GetEnd(), bond->GetBgn());
      if (!p || !q) continue;
      const unsigned value = bond->GetStereo({p, q}, QvBondStereo::CisTrans);
      if (value != 0)
        made->SetStereo({image_[p->GetIdx()], image_[q->GetIdx()]}, QvBondStereo::CisTrans, value);
    }
    for (const QvAtomBase* atom : members) image_[atom->GetIdx()] = nullptr;
    return copy;
  }

 private:
  QvAtomBase* FirstOther(const QvAtomBase* end, const QvAtomBase* partner) const {
    for (AtomIter it(end->GetAtoms()); it->IsValid(); it->Next())
      if (it->Target() != partner && image_[it->Target()->GetIdx()]) return it->Target();
    return nullptr;
  }

  const QvMolBase& mol_;
  const uint32_t* systems_;
  std::vector<std::vector<const QvAtomBase*>> members_;
  std::vector<std::vector<const QvBondBase*>> links_;
  std::vector<QvAtomBase*> image_;  // by molecule atom index, filled and emptied per copy
  std::vector<QvBondBase*> bondImage_;
};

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

// The clockwise angle of each neighbour of system position p inside the system, from its
// first such neighbour, as the stage gives them to the layout (unset for a zero length).
void SystemSlotAngles(const QvLayout& layout, const RingSystems& rings, const float* xy,
                      uint32_t atom, std::vector<float>& angles, float& rx, float& ry) {
  angles.clear();
  const uint32_t p = rings.position[atom];
  bool first = true;
  rx = 1.0f, ry = 0.0f;
  ForSystemSlots(layout, rings, atom, [&](unsigned, const QvLayoutSlot& slot) {
    const uint32_t q = rings.position[slot.nbr];
    const float dx = xy[2 * q] - xy[2 * p], dy = xy[2 * q + 1] - xy[2 * p + 1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) return;
    const float qx = dx / length, qy = dy / length;
    if (first) {
      first = false;
      rx = qx, ry = qy;
      angles.push_back(0.0f);
      return;
    }
    const float cosine = qx * rx + qy * ry;
    double v = cosine > -1.0f ? std::acos(std::min(cosine, 1.0f)) : kLayoutPi;
    if (rx * qy - ry * qx > 0.0f) v = kLayoutTwoPi - v;
    angles.push_back(QvWrapLayoutAngle(v));
  });
}

// How close the substituents of an atom at (x, y) come to the system's other atoms when
// spread over the gap (start, end) as the neighbour-angle stage spreads them.
float GapCrowding(const float* xy, uint32_t size, uint32_t self, float x, float y, float rx,
                  float ry, float start, float end, unsigned count) {
  const float step = (end - start) / static_cast<float>(count + 1);
  float crowding = 0.0f;
  for (unsigned i = 1; i <= count; ++i) {
    const float theta = start + static_cast<float>(i) * step;
    const float c = std::cos(theta), sn = std::sin(theta);
    const float sx = x + rx * c + ry * sn, sy = y - rx * sn + ry * c;
    for (uint32_t q = 0; q < size; ++q) {
      if (q == self) continue;
      const float dx = xy[2 * q] - sx, dy = xy[2 * q + 1] - sy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < kClearDistance) crowding += kClearDistance - d;
    }
  }
  return crowding;
}

// Substituents of a template atom go into the widest gap between its ring bonds. Bridge
// atoms are often drawn across a ring, where that gap holds other atoms of the system; the
// reference then names the gap that keeps the substituents clear of them.
void ClearSubstituentGaps(const QvLayout& layout, const RingSystems& rings, unsigned s,
                          Placement& placement) {
  const uint32_t size = rings.Size(s);
  const uint32_t* members = rings.Members(s);
  placement.free.assign(size, -1.0f);
  std::vector<float> angles;
  for (uint32_t p = 0; p < size; ++p) {
    const uint32_t atom = members[p];
    if (placement.outer[p] != 0) continue;
    float rx, ry;
    SystemSlotAngles(layout, rings, placement.xy.data(), atom, angles, rx, ry);
    const unsigned inner = static_cast<unsigned>(angles.size());
    if (inner < 2 || layout.Degree(atom) <= inner) continue;
    const unsigned count = layout.Degree(atom) - inner;
    std::sort(angles.begin(), angles.end());
    // Gaps in the order the neighbour-angle stage weighs them: the wrap first, then by angle.
    const float x = placement.xy[2 * p], y = placement.xy[2 * p + 1];
    float widestStart = angles.back(), widestEnd = static_cast<float>(angles.front() + kLayoutTwoPi);
    for (unsigned j = 1; j < inner; ++j)
      if (angles[j] - angles[j - 1] > widestEnd - widestStart)
        widestStart = angles[j - 1], widestEnd = angles[j];
    const float widest = GapCrowding(placement.xy.data(), size, p, x, y, rx, ry, widestStart,
                                     widestEnd, count);
    if (widest <= 0.0f) continue;
    float best = widest, bestStart = widestStart, bestEnd = widestEnd;
    for (unsigned j = 0; j < inner; ++j) {
      const float start = angles[j];
      const float end = j + 1 < inner ? angles[j + 1] : static_cast<float>(angles[0] + kLayoutTwoPi);
      // Too narrow a gap squeezes the substituents against the ring bonds.
      if (end - start < kMinSubstituentGap * static_cast<float>(count)) continue;
      const float crowding = GapCrowding(placement.xy.data(), size, p, x, y, rx, ry, start, end, count);
      if (crowding < best - kCrowdingMargin) best = crowding, bestStart = start, bestEnd = end;
    }
    if (bestStart == widestStart && bestEnd == widestEnd) continue;
    // The middle of a gap that lies inside [0, 2π) or, for the wrap, past the last angle.
    placement.free[p] = QvWrapLayoutAngle(0.5 * (double(bestStart) + double(bestEnd)));
  }
}

// The placement of a copy that a template source gave coordinates to, atoms by system
// position (the copy's map index names the molecule atom): coordinates and outer-side
// bits, then the substituent references of fusion atoms with outside substituents and of
// the special skeletons.
void TakePlacement(QvMolBase& copy, const QvLayout& layout, const RingSystems& rings,
                   unsigned s, const std::string& key, Placement& placement) {
  const unsigned m = copy.NumAtoms();
  placement.order.clear();
  placement.xy.assign(2 * m, 0.0f);
  placement.outer.assign(m, 0);
  placement.references.clear();
  const auto positionOf = [&rings](const QvAtomBase* atom) { return rings.position[atom->GetMapIdx()]; };
  for (AtomIter c(copy.GetAtoms()); c->IsValid(); c->Next()) {
    const QvAtomBase* atom = c->Target();
    const uint32_t p = positionOf(atom);
    placement.order.push_back(p);
    float x, y, z;
    copy.GetCoords(atom, x, y, z);
    placement.xy[2 * p] = x, placement.xy[2 * p + 1] = y;
    placement.outer[p] = static_cast<uint8_t>(atom->GetIntType() != 0);
  }
  ClearSubstituentGaps(layout, rings, s, placement);
  for (BondIter b(copy.GetBonds()); b->IsValid(); b->Next()) {
    const QvBondBase& bond = *b->Target();
    const QvAtomBase* x = bond.GetBgn();
    const QvAtomBase* y = bond.GetEnd();
    if (x->GetExplicitDegree() != 3 || y->GetExplicitDegree() != 3) continue;
    if (layout.Degree(x->GetMapIdx()) <= 3 && layout.Degree(y->GetMapIdx()) <= 3) continue;
    if (!QvIsOrthoFusionBond(copy, bond)) continue;
    placement.references.insert(placement.references.end(),
                                {positionOf(x), positionOf(y), positionOf(y), positionOf(x)});
  }
  for (const SkeletonReferences& skeleton : kSkeletonReferences) {
    if (key != skeleton.key) continue;
    for (unsigned k = 0; k < skeleton.count; ++k) {
      const unsigned a = skeleton.pairs[k][0], b = skeleton.pairs[k][1];
      if (a >= m || b >= m) continue;
      placement.references.insert(placement.references.end(),
                                  {placement.order[a], placement.order[b]});
    }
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

// Neighbour angles and bond lengths of the system's atoms from the placement, atoms in
// canonical order and their neighbours in their own order; the first ring bond gives the
// start unless one was taken. Then the substituent references.
void ApplyPlacement(QvLayout& layout, const RingSystems& rings, unsigned s,
                    const Placement& placement, bool& startTaken, uint32_t& start, float& ux,
                    float& uy) {
  const uint32_t* members = rings.Members(s);
  for (const uint32_t p : placement.order) {
    const uint32_t g = members[p];
    QvLayoutAtom& record = layout.atoms[g];
    record.placed = 1;
    const float cx = placement.xy[2 * p], cy = placement.xy[2 * p + 1];
    bool first = true;
    float rx = 1.0f, ry = 0.0f;
    ForSystemSlots(layout, rings, g, [&](unsigned k, const QvLayoutSlot& slot) {
      const uint32_t q = rings.position[slot.nbr];
      const float dx = placement.xy[2 * q] - cx, dy = placement.xy[2 * q + 1] - cy;
      const float length = std::sqrt(dx * dx + dy * dy);
      if (!(length > 0.0f)) return;
      layout.bonds[slot.bond].length = length;
      const float qx = dx / length, qy = dy / length;
      if (first) {
        first = false;
        if (!startTaken) {
          startTaken = true;
          start = g;
          ux = qx, uy = qy;
        }
        layout.Angle(g, k) = 0.0f;
        rx = qx, ry = qy;
        return;
      }
      const float cosine = qx * rx + qy * ry;
      double v = cosine > -1.0f ? std::acos(std::min(cosine, 1.0f)) : kLayoutPi;
      if (rx * qy - ry * qx > 0.0f) v = kLayoutTwoPi - v;
      const float angle = QvWrapLayoutAngle(v);
      layout.Angle(g, k) = angle;
      if (placement.outer[p] != 0)
        record.reference = angle <= kLayoutPi ? angle / 2 : QvWrapLayoutAngle(angle / 2 + kLayoutPi);
    });
    if (placement.free[p] >= 0.0f) record.reference = placement.free[p];
  }
  for (size_t k = 0; k + 1 < placement.references.size(); k += 2)
    QvSetSubstituentReference(layout, members[placement.references[k]],
                              members[placement.references[k + 1]]);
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
  SystemCopier copier(mol, systems, count);
  copies.reserve(count);
  for (unsigned s = 1; s <= count; ++s) copies.push_back(copier.Copy(s));
  return copies;
}

void QvLayoutRingSystems(QvLayout& layout, uint32_t& start, float& ux, float& uy,
                         bool useTemplates, bool& failed) {
  failed = false;
  RingSystems rings;
  const unsigned count = rings.Build(layout);
  if (count == 0) return;
  QvMolBase& mol = layout.Mol();
  // Made on the first system that needs a copy.
  std::unique_ptr<SystemCopier> copier;
  std::vector<QvAtomBase*> atoms;
  const auto copyOf = [&](unsigned s) {
    if (!copier) {
      copier = std::make_unique<SystemCopier>(mol, rings.number.data(), count);
      atoms.assign(mol.GetMaxAtomIdx(), nullptr);
      for (const uint32_t atom : layout.Order()) atoms[atom] = layout.AtomPtr(atom);
    }
    return copier->Copy(s);
  };
  // Asked once per call: a loaded dictionary answers before the built-in templates.
  const bool dictionary = QvRingDictionaryIsLoaded();

  std::unordered_map<std::string, Placement>& cache = PlacementCache();
  StartCandidate best;
  bool startTaken = false;
  std::string key, cacheKey;
  Placement scratch;
  for (unsigned s = 1; s <= count; ++s) {
    const uint32_t* members = rings.Members(s);
    const uint32_t size = rings.Size(s);
    StartCandidate candidate;
    candidate.set = true;
    unsigned bondEnds = 0;
    for (uint32_t p = 0; p < size; ++p) {
      const uint32_t atom = members[p];
      candidate.hetero = candidate.hetero || layout.AtomicNum(atom) != 6;
      candidate.nitrogen = candidate.nitrogen || layout.AtomicNum(atom) == 7;
      ForSystemSlots(layout, rings, atom, [&bondEnds](unsigned, const QvLayoutSlot&) { ++bondEnds; });
    }
    const unsigned bonds = bondEnds / 2;
    candidate.atoms = size;
    candidate.rings = bonds + 1 - size;
    const bool beats = best.IsBeatenBy(candidate);

    if (useTemplates && size >= kMinMacrocycleSize) {
      const QvMacrocycleOutcome outcome = QvLayoutMacrocycleSystem(
          layout, rings.number.data(), s, beats, start, ux, uy);
      if (outcome == QvMacrocycleOutcome::Drawn) {
        if (beats) best = candidate;
        startTaken = true;
        continue;
      }
      if (outcome == QvMacrocycleOutcome::Failed) failed = true;
    }

    // Dictionary answers are not cached: the placement cache holds built-in templates only.
    if (dictionary) {
      std::unique_ptr<QvMolBase> copy = copyOf(s);
      if (QvRingDictionaryAssignCoords(*copy)) {
        scratch = Placement();
        scratch.index = 0;
        TakePlacement(*copy, layout, rings, s, std::string(), scratch);
        if (beats) {
          best = candidate;
          startTaken = false;
        }
        ApplyPlacement(layout, rings, s, scratch, startTaken, start, ux, uy);
        continue;
      }
    }

    // No key can match a system larger than every template or with more rings than SMILES
    // can close at once.
    if (size > static_cast<unsigned>(kRingTemplateMaxAtoms) || bonds + 1 > size + kMaxRingClosures)
      continue;
    const bool cacheable = PlacementKey(layout, rings, s, cacheKey);
    const auto hit = cacheable ? cache.find(cacheKey) : cache.end();
    const Placement* placement = nullptr;
    if (hit != cache.end()) {
      placement = &hit->second;
    } else {
      std::unique_ptr<QvMolBase> copy = copyOf(s);
      Placement made;
      made.index = QvRingSystemTemplateIndex(*copy, key);
      if (made.index >= 0) {
        QvApplyRingTemplate(*copy, made.index, atoms);
        TakePlacement(*copy, layout, rings, s, key, made);
      }
      if (cacheable) {
        if (cache.size() >= kPlacementCacheLimit) cache.clear();
        placement = &cache.emplace(cacheKey, std::move(made)).first->second;
      } else {
        scratch = std::move(made);
        placement = &scratch;
      }
    }
    if (placement->index < 0) continue;
    if (beats) {
      best = candidate;
      startTaken = false;
    }
    ApplyPlacement(layout, rings, s, *placement, startTaken, start, ux, uy);
  }
}

}  // namespace QvChem
