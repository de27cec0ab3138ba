// Secondary structure: backbone hydrogen bonds by the electrostatic energy of N-H and C=O
// pairs, n-turns from the bonds between residues j and j + n, helices from runs of turns,
// bridges and strands from the bond patterns between distant residues, and sheets from the
// strands bonded to each other. Amide hydrogens the molecule does not hold are taken where
// placing the polar hydrogens in 3D would put them, without adding them to the molecule.

#include "chem/perception/secondary_structure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/perception/bond_graph.h"
#include "chem/model/geometry.h"
#include "chem/perception/hydrogen_placement.h"
#include "chem/model/residue.h"
#include "chem/model/residue_tables.h"

namespace QvChem {

namespace {

namespace SS = QvSecondaryStructure;
constexpr uint32_t kNone = UINT32_MAX;
constexpr unsigned kTurnSizes[3] = {3, 4, 5};
constexpr int kHelixCodes[3] = {SS::Helix310, SS::AlphaHelix, SS::PiHelix};
constexpr int kTurnCodes[3] = {SS::Turn3, SS::Turn4, SS::Turn5};
// C-alpha atoms of neighbouring residues are 3.8 apart (2.9 for a cis peptide).
constexpr double kMaxCAlphaStep2 = 4.2 * 4.2;

enum BridgeMark : unsigned char { kNoBridge = 0, kParallel = 1, kAntiparallel = 2 };

struct Point {
  double x, y, z;
};

bool SamePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

double Distance2(const Point& a, const Point& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

struct Donor {
  Point h, n;
  bool present;
};

// Present donors with finite coordinates, sorted by the cube their hydrogen lies in.
class DonorGrid {
 public:
  DonorGrid(const std::vector<Donor>& donors, double cube) : cube_(cube) {
    for (uint32_t k = 0; k < donors.size(); ++k) {
      const Point& h = donors[k].h;
      if (donors[k].present && std::isfinite(h.x) && std::isfinite(h.y) && std::isfinite(h.z))
        cells_.push_back({Key(Cell(h.x), Cell(h.y), Cell(h.z)), k});
    }
    std::sort(cells_.begin(), cells_.end());
    // Each occupied cube's run of cells_, found by hashing its key.
    std::size_t slots = 16;
    while (slots < 2 * cells_.size()) slots *= 2;
    shift_ = 64;
    for (std::size_t s = slots; s > 1; s /= 2) --shift_;
    runs_.assign(slots, Run{0, 0, 0});
    for (uint32_t i = 0; i < cells_.size();) {
      uint32_t end = i + 1;
      while (end < cells_.size() && cells_[end].first == cells_[i].first) ++end;
      std::size_t slot = Slot(cells_[i].first);
      while (runs_[slot].end != 0) slot = (slot + 1) & (runs_.size() - 1);
      runs_[slot] = Run{cells_[i].first, i, end};
      i = end;
    }
  }

  // Donors whose hydrogen may lie within one cube of p, in increasing order.
  void Near(const Point& p, std::vector<uint32_t>& out) const {
    out.clear();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    const int64_t x = Cell(p.x), y = Cell(p.y), z = Cell(p.z);
    // The three cubes along z are consecutive keys.
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const uint64_t first = Key(x + dx, y + dy, z - 1), last = Key(x + dx, y + dy, z + 1);
        for (uint64_t key = first; key <= last; ++key) {
          for (std::size_t slot = Slot(key); runs_[slot].end != 0;
               slot = (slot + 1) & (runs_.size() - 1)) {
            if (runs_[slot].key != key) continue;
            for (uint32_t c = runs_[slot].begin; c < runs_[slot].end; ++c)
              out.push_back(cells_[c].second);
            break;
          }
        }
      }
    std::sort(out.begin(), out.end());
  }

 private:
  // Cube numbers are clamped to 20 bits each way; clamping only merges far-away cubes.
  static constexpr int64_t kCellRange = int64_t(1) << 20;
  int64_t Cell(double v) const {
    const double cell = std::floor(v / cube_);
    return cell < -double(kCellRange) ? -kCellRange
           : cell > double(kCellRange) ? kCellRange
                                       : int64_t(cell);
  }
  static uint64_t Key(int64_t x, int64_t y, int64_t z) {
    const auto part = [](int64_t v) {
      return uint64_t(std::clamp(v, -kCellRange - 1, kCellRange + 1) + kCellRange + 1);
    };
    return (part(x) << 42) | (part(y) << 21) | part(z);
  }

  std::size_t Slot(uint64_t key) const {
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  struct Run {
    uint64_t key;
    uint32_t begin, end;  // end 0: an empty slot
  };

  double cube_;
  std::vector<std::pair<uint64_t, uint32_t>> cells_;
  std::vector<Run> runs_;
  unsigned shift_ = 60;
};

class QvSecondaryStructureData {
 public:
  QvSecondaryStructureData(const QvMolBase& mol, const QvBondGraph& graph);

  std::size_t ResidueCount() const { return residues_.size(); }
  void FindBackboneHBonds();
  void AssignHelices();
  void AssignTurns();
  void MarkBridges();
  void BuildStrands();
  void AssignSheets();
  bool HasResult() const;
  void Store(QvMolBase& mol) const;  // mol is the molecule of the graph

 private:
  struct Backbone {
    bool hasH;
    Point h;  // the amide hydrogen: the last one on N, held or placed
    QvAtomBase* n;
    QvAtomBase* c;
    QvAtomBase* o;
  };
  struct Run {
    uint32_t first, last;
  };

  // Bonds from the C=O of residue j to the N-H of the listed residues, in increasing order.
  const uint32_t* AcceptorsBegin(uint32_t j) const { return acceptors_.data() + acceptorStart_[j]; }
  const uint32_t* AcceptorsEnd(uint32_t j) const {
    return acceptors_.data() + acceptorStart_[j + 1];
  }
  bool Accepts(uint32_t j, uint32_t k) const {
    if (j >= residues_.size()) return false;
    for (const uint32_t* p = AcceptorsBegin(j); p != AcceptorsEnd(j); ++p)
      if (*p == k) return true;
    return false;
  }
  // No chain break between residues a <= b.
  bool Contiguous(uint32_t a, uint32_t b) const { return breaksBefore_[a] == breaksBefore_[b]; }
  void FindBackbone(const std::vector<float>& coords);
  void MarkBreaks(const std::vector<float>& coords);
  void AssignStrand(uint32_t residue, int id, int number, bool flipped);

  const QvMolBase& mol_;
  const QvBondGraph& graph_;
  // Polar hydrogens are placed only when some hetero atom has implicit ones to add.
  bool placeHydrogens_ = false;
  std::vector<QvAtomBase*> residues_;  // the C-alpha atoms
  std::vector<Backbone> backbone_;
  std::vector<uint32_t> breaksBefore_;  // chain breaks between residues 0 and i
  std::vector<uint32_t> acceptorStart_;
  std::vector<uint32_t> acceptors_;
  std::vector<uint32_t> turns_[3];
  std::vector<unsigned char> bridge_;
  std::vector<Run> strands_;
  std::vector<uint32_t> strandOf_;
  std::vector<int> code_, id_, number_;
};

QvSecondaryStructureData::QvSecondaryStructureData(const QvMolBase& mol, const QvBondGraph& graph)
    : mol_(mol), graph_(graph) {
  const QvIsCAlpha isCAlpha;
  for (uint32_t k = 0; k < graph.atomCount; ++k) {
    QvAtomBase* atom = graph.atoms[graph.order[k]];
    if (isCAlpha(*atom)) residues_.push_back(atom);
    if (atom->GetImplicitHCount() != 0 && atom->IsHetero()) placeHydrogens_ = true;
  }
  placeHydrogens_ = placeHydrogens_ && mol.GetDimension() > 2;
  const std::size_t count = residues_.size();
  code_.assign(count, 0);
  id_.assign(count, 0);
  number_.assign(count, 0);
}

void QvSecondaryStructureData::FindBackbone(const std::vector<float>& coords) {
  const auto point = [&](const QvAtomBase* atom) {
    const float* p = coords.data() + 3 * std::size_t(atom->GetIdx());
    return Point{p[0], p[1], p[2]};
  };
  backbone_.assign(residues_.size(), Backbone{false, {}, nullptr, nullptr, nullptr});
  for (std::size_t i = 0; i < residues_.size(); ++i) {
    Backbone& bb = backbone_[i];
    const uint32_t ca = residues_[i]->GetIdx();
    for (uint32_t e = graph_.first[ca]; e < graph_.last[ca]; ++e) {
      const uint32_t nbrIdx = graph_.entries[e].nbr;
      QvAtomBase* nbr = graph_.atoms[nbrIdx];
      const unsigned name = QvGetPDBAtomIndex(*nbr);
      if (name != QvPDBAtomIndex::N && name != QvPDBAtomIndex::C) continue;
      QvAtomBase* last = nullptr;
      for (uint32_t f = graph_.first[nbrIdx]; f < graph_.last[nbrIdx]; ++f) {
        QvAtomBase* atom = graph_.atoms[graph_.entries[f].nbr];
        if (name == QvPDBAtomIndex::N ? atom->IsHydrogen() : atom->IsOxygen()) last = atom;
      }
      if (name == QvPDBAtomIndex::C) {
        bb.c = nbr, bb.o = last;
        continue;
      }
      bb.n = nbr;
      bb.hasH = last != nullptr;
      if (last != nullptr) bb.h = point(last);
      // Hydrogens that placement would add to N (or move off it) come after those it holds.
      const unsigned added = nbr->GetImplicitHCount();
      if (!placeHydrogens_ || (added == 0 && (last == nullptr || !SamePoint(bb.h, point(nbr)))))
        continue;
      double planned[5][3];
      unsigned planCount = 0;
      QvPlannedHydrogenPositions(mol_, *nbr, added, planned, planCount);
      if (planCount == 0) continue;
      bb.hasH = true;
      // Stored as a float coordinate, as a placed atom would be.
      bb.h = Point{float(planned[planCount - 1][0]), float(planned[planCount - 1][1]),
                   float(planned[planCount - 1][2])};
    }
  }
}

void QvSecondaryStructureData::MarkBreaks(const std::vector<float>& coords) {
  const std::size_t count = residues_.size();
  breaksBefore_.assign(count + 1, 0);
  for (std::size_t i = 1; i < count; ++i) {
    const QvAtomBase* a = residues_[i - 1];
    const QvAtomBase* b = residues_[i];
    const float* p = coords.data() + 3 * std::size_t(a->GetIdx());
    const float* q = coords.data() + 3 * std::size_t(b->GetIdx());
    const Point pa{p[0], p[1], p[2]}, pb{q[0], q[1], q[2]};
    const bool chainBreak = !QvSameChain(QvAtomGetResidue(*a), QvAtomGetResidue(*b)) ||
                            Distance2(pa, pb) > kMaxCAlphaStep2;
    breaksBefore_[i] = breaksBefore_[i - 1] + (chainBreak ? 1 : 0);
  }
  if (count > 0) breaksBefore_[count] = breaksBefore_[count - 1];
}

void QvSecondaryStructureData::FindBackboneHBonds() {
  for (auto& list : turns_) list.clear();
  std::vector<float> coords(3 * std::size_t(mol_.GetMaxAtomIdx()), 0.0f);
  mol_.GetCoords(coords.data());
  FindBackbone(coords);
  MarkBreaks(coords);
  const auto point = [&](const QvAtomBase* atom) {
    const float* p = coords.data() + 3 * std::size_t(atom->GetIdx());
    return Point{p[0], p[1], p[2]};
  };
  const std::size_t count = residues_.size();
  std::vector<Donor> donors(count);
  for (std::size_t k = 0; k < count; ++k) {
    const Backbone& bb = backbone_[k];
    donors[k].present = bb.hasH && bb.n != nullptr;
    if (donors[k].present) donors[k].h = bb.h, donors[k].n = point(bb.n);
  }

  constexpr double kMaxOH = 3.5;
  constexpr double kMinDistance = 0.5;
  constexpr double kCoulomb = 27.888;  // 0.084 e * 0.42 e * 332 kcal/mol * angstrom
  constexpr double kMaxEnergy = -0.5;
  // Donor hydrogens binned in cubes of the largest H...O distance: an acceptor's donors lie
  // in the 27 cubes around its oxygen, so the search stays near linear on large structures.
  const DonorGrid grid(donors, kMaxOH);
  std::vector<uint32_t> nearby;
  acceptorStart_.assign(count + 1, 0);
  acceptors_.clear();
  for (uint32_t j = 0; j < count; ++j) {
    acceptorStart_[j] = static_cast<uint32_t>(acceptors_.size());
    const Backbone& bb = backbone_[j];
    if (bb.c == nullptr || bb.o == nullptr) continue;
    const Point c = point(bb.c), o = point(bb.o);
    grid.Near(o, nearby);
    for (uint32_t k : nearby) {
      if (k == j) continue;
      // Bonded neighbours in the chain cannot bond; residues across a break can.
      if ((k + 1 == j && Contiguous(k, j)) || (j + 1 == k && Contiguous(j, k))) continue;
      const Donor& d = donors[k];
      const double rOH2 = Distance2(d.h, o);
      if (rOH2 > kMaxOH * kMaxOH) continue;
      const double rOH = std::sqrt(rOH2), rCN = std::sqrt(Distance2(d.n, c));
      const double rON = std::sqrt(Distance2(d.n, o)), rCH = std::sqrt(Distance2(d.h, c));
      if (rOH < kMinDistance || rCN < kMinDistance || rON < kMinDistance || rCH < kMinDistance)
        continue;
      const double energy = kCoulomb / rCH + kCoulomb / rON - kCoulomb / rOH - kCoulomb / rCN;
      if (!(energy < kMaxEnergy)) continue;
      if (k > j && k - j >= 3 && k - j <= 5 && Contiguous(j, k)) turns_[k - j - 3].push_back(j);
      acceptors_.push_back(k);
    }
  }
  acceptorStart_[count] = static_cast<uint32_t>(acceptors_.size());
}

void QvSecondaryStructureData::AssignHelices() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  int serial = 0;
  for (unsigned size = 0; size < 3; ++size) {
    const unsigned n = kTurnSizes[size];
    const std::vector<uint32_t>& turns = turns_[size];
    uint32_t start = 0, end = 0, previous = kNone;
    bool continued = false;
    for (std::size_t t = 0; t < turns.size(); ++t) {
      const uint32_t a = turns[t];
      const bool last = t + 1 == turns.size();
      if (previous != kNone && (a - previous == 1 || a - previous == 2)) {
        end = a + n - 1;
        continued = true;
        if (!last) {
          previous = a;
          continue;
        }
      }
      if (continued) {
        ++serial;
        // The handedness comes from the first four C-alpha atoms after the first turn.
        double dihedral = 0.0;
        if (start + 4 < count && Contiguous(start + 1, start + 4))
          dihedral = QvGetAtomDihedral(mol_, residues_[start + 1], residues_[start + 2],
                                       residues_[start + 3], residues_[start + 4]);
        const int code = kHelixCodes[size] + (dihedral < 0.0 ? int(SS::LeftHanded) : 0);
        for (uint32_t r = start + 1; r <= end && r < count; ++r) code_[r] = code, id_[r] = serial;
      }
      start = a;
      continued = false;
      previous = a;
    }
  }
}

void QvSecondaryStructureData::AssignTurns() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  int serial = 0;
  for (unsigned size = 0; size < 3; ++size) {
    const unsigned n = kTurnSizes[size];
    for (uint32_t j : turns_[size]) {
      bool helix = false;
      for (uint32_t r = j; r <= j + n && r < count; ++r) helix = helix || (code_[r] & SS::Helix);
      if (helix) continue;
      ++serial;
      for (uint32_t r = j; r <= j + n && r < count; ++r)
        code_[r] = kTurnCodes[size], id_[r] = serial;
    }
  }
}

void QvSecondaryStructureData::MarkBridges() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  bridge_.assign(count, kNoBridge);
  for (uint32_t i = 0; i < count; ++i) {
    for (const uint32_t* p = AcceptorsBegin(i); p != AcceptorsEnd(i); ++p) {
      const uint32_t k = *p;
      for (const uint32_t* q = AcceptorsBegin(k); q != AcceptorsEnd(k); ++q) {
        if (*q == i + 2) {
          bridge_[i + 1] = bridge_[k] = kParallel;
          break;
        }
        if (*q == i) {
          bridge_[i] = kAntiparallel;
          break;
        }
      }
      const uint32_t apart = k > i ? k - i : i - k;
      if (apart > 2 && k >= 2 && Accepts(k - 2, i + 2)) bridge_[i + 1] = kAntiparallel;
    }
  }
}

void QvSecondaryStructureData::BuildStrands() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  strands_.clear();
  strandOf_.assign(count, kNone);
  uint32_t start = kNone, lastMarked = kNone;
  bool gap = false;
  const auto endRun = [&](uint32_t end) {
    if (start != kNone && end != kNone && end >= start) {
      for (uint32_t r = start; r <= end; ++r) strandOf_[r] = static_cast<uint32_t>(strands_.size());
      strands_.push_back(Run{start, end});
    }
    start = lastMarked = kNone;
    gap = false;
  };
  for (uint32_t i = 0; i < count; ++i) {
    // A break after i ends a run there, as the last residue does.
    const bool lastInChain = i + 1 == count || !Contiguous(i, i + 1);
    if (bridge_[i] != kNoBridge) {
      if (start == kNone) start = i;
      if ((Accepts(i, i + 2) && Accepts(i + 2, i)) || lastInChain) {
        endRun(i);
      } else {
        gap = false;
        lastMarked = i;
      }
    } else if (gap || start == kNone || lastInChain) {
      endRun(lastMarked);
    } else {
      gap = true;
    }
  }
}

void QvSecondaryStructureData::AssignStrand(uint32_t residue, int id, int number, bool flipped) {
  const uint32_t strand = strandOf_[residue];
  if (strand == kNone) return;
  const int code = SS::Strand + (flipped ? int(SS::StrandFlipped) : 0);
  for (uint32_t r = strands_[strand].first; r <= strands_[strand].last; ++r)
    code_[r] = code, id_[r] = id, number_[r] = number;
}

void QvSecondaryStructureData::AssignSheets() {
  int sheet = 0;
  std::vector<int> strandCount(1, 0);  // by id, grown on first use
  const auto countStrand = [&strandCount](int id) {
    if (std::size_t(id) >= strandCount.size()) strandCount.resize(std::size_t(id) + 1, 0);
    return ++strandCount[std::size_t(id)];
  };
  // Every pass walks the strand residues t in order and, for each bond from t to a residue
  // k without an id, counts a strand for t's id and may give k's strand that id. Ids never
  // return to 0, so a bond whose k has an id is passed over for good, and a residue t whose
  // id is 0 when the walk reaches it does nothing: each pass walks only the residues with an
  // id, kept in order in a set so that those given one ahead of the walk are reached in the
  // same pass, as in a walk over all of them. The seed search resumes where the last one
  // stopped.
  struct Group {
    uint32_t t, begin, end;  // t's open bonds: ks[begin, end)
  };
  std::vector<Group> groups;
  std::vector<uint32_t> ks;
  std::vector<uint32_t> groupOf(residues_.size(), kNone);
  for (const Run& run : strands_)
    for (uint32_t t = run.first; t <= run.last; ++t) {
      const uint32_t begin = static_cast<uint32_t>(ks.size());
      for (const uint32_t* p = AcceptorsBegin(t); p != AcceptorsEnd(t); ++p)
        if (id_[*p] == 0) ks.push_back(*p);
      if (ks.size() == begin) continue;
      groupOf[t] = static_cast<uint32_t>(groups.size());
      groups.push_back(Group{t, begin, static_cast<uint32_t>(ks.size())});
    }
  std::set<uint32_t> active;
  for (uint32_t g = 0; g < groups.size(); ++g)
    if (id_[groups[g].t] != 0) active.insert(g);
  const auto activate = [&](uint32_t residue) {
    const uint32_t strand = strandOf_[residue];
    if (strand == kNone) return;
    for (uint32_t r = strands_[strand].first; r <= strands_[strand].last; ++r)
      if (groupOf[r] != kNone) active.insert(groupOf[r]);
  };
  std::size_t seedRun = 0;
  uint32_t seedResidue = strands_.empty() ? 0 : strands_[0].first;
  for (;;) {
    uint32_t seed = kNone;
    for (; seedRun < strands_.size(); ++seedRun) {
      const Run& run = strands_[seedRun];
      seedResidue = std::max(seedResidue, run.first);
      while (seedResidue <= run.last && id_[seedResidue] != 0) ++seedResidue;
      if (seedResidue <= run.last) {
        seed = seedResidue;
        break;
      }
    }
    if (seed == kNone) return;
    ++sheet;
    AssignStrand(seed, sheet, countStrand(sheet), false);
    activate(seed);

    for (auto g = active.begin(); g != active.end();) {
      Group& group = groups[*g];
      const uint32_t t = group.t;
      // t's id as it stands when the walk reaches t.
      const int u = id_[t];
      uint32_t kept = group.begin;
      for (uint32_t i = group.begin; i < group.end; ++i) {
        const uint32_t k = ks[i];
        if (id_[k] != 0) continue;
        ks[kept++] = k;
        const int number = countStrand(u);
        if (bridge_[t] != bridge_[k]) continue;
        const bool tFlipped = (code_[t] & SS::StrandFlipped) != 0;
        AssignStrand(k, u, number, (bridge_[t] == kAntiparallel) != tFlipped);
        activate(k);
      }
      group.end = kept;
      g = kept == group.begin ? active.erase(g) : std::next(g);
    }
  }
}

bool QvSecondaryStructureData::HasResult() const {
  for (int code : code_)
    if (code != 0) return true;
  return false;
}

void QvSecondaryStructureData::Store(QvMolBase&) const {
  const QvBondGraph& graph = graph_;
  // Which residue's fill last reached an atom; one array serves every residue.
  std::vector<uint32_t> reached(graph.atomIdxCount, kNone);
  std::vector<uint32_t> layer, next;
  for (uint32_t i = 0; i < residues_.size(); ++i) {
    QvAtomBase* start = residues_[i];
    if (!QvHasResidue(*start) || start->GetIdx() >= graph.atomIdxCount) continue;
    const unsigned value = (unsigned(number_[i]) << 24) | ((unsigned(id_[i]) & 0xFFFFu) << 8) |
                           (unsigned(code_[i]) & 0xFFu);
    const QvResidue residue = QvAtomGetResidue(*start);
    // Breadth-first over the atoms of the same residue connected to the C-alpha atom.
    layer.assign(1, start->GetIdx());
    while (!layer.empty()) {
      next.clear();
      for (uint32_t idx : layer) {
        if (reached[idx] == i) continue;
        reached[idx] = i;
        QvAtomBase* atom = graph.atoms[idx];
        const QvResidue& held = QvAtomGetResidue(*atom);
        if (!QvSameResidue(held, residue)) continue;
        if (held.GetSecondaryStructure() != static_cast<int>(value)) {
          QvResidue record = held;
          record.SetSecondaryStructure(static_cast<int>(value));
          QvAtomSetResidue(*atom, record);
        }
        for (uint32_t e = graph.first[idx]; e < graph.last[idx]; ++e)
          next.push_back(graph.entries[e].nbr);
      }
      layer.swap(next);
    }
  }
}

}  // namespace

bool QvIsCAlpha::operator()(const QvAtomBase& atom) const {
  return atom.IsCarbon() && QvHasResidue(atom) && QvGetPDBAtomIndex(atom) == QvPDBAtomIndex::CA;
}

QvIsCAlpha* QvIsCAlpha::CreateCopy() const { return new QvIsCAlpha; }

bool QvPerceiveSecondaryStructure(QvMolBase& mol, bool force) {
  if (!force && mol.HasPerceived(QvPerceived::SecondaryStructure)) return true;
  QV_BOND_GRAPH(graph, mol);
  return QvPerceiveSecondaryStructure(mol, force, graph);
}

bool QvPerceiveSecondaryStructure(QvMolBase& mol, bool force, const QvBondGraph& graph) {
  if (!force && mol.HasPerceived(QvPerceived::SecondaryStructure)) return true;
  QvSecondaryStructureData data(mol, graph);
  if (data.ResidueCount() == 0) return false;
  data.FindBackboneHBonds();
  data.AssignHelices();
  data.AssignTurns();
  data.MarkBridges();
  data.BuildStrands();
  data.AssignSheets();
  if (!data.HasResult()) return false;
  data.Store(mol);
  mol.SetPerceived(QvPerceived::SecondaryStructure, true);
  return true;
}

}  // namespace QvChem
