/*
 * Turns slot angles, bond lengths and flips into coordinates, scores how badly atoms overlap and
 * searches for changes that lower the score. A depth-first walk places each atom from the one
 * before it, so a change at one bond or atom moves what is reached through it. LayoutImprover
 * changes one thing, embeds and scores the whole piece again, and keeps the change only if the
 * score drops. QvOverlapScorer compares all pairs in small pieces and nearby cells in larger ones.
 * Angles must be complete before any embedding, and QvSetCisTransFlips must run before the search
 * so that stereo bonds stay fixed.
 */
#include "chem/depict/layout_embed.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace QvChem {

namespace {

// Distances are compared squared. The limit is about 0.989, just under the normal bond length of
// 1, so properly bonded atoms do not count as overlapping.
constexpr double kFarApart2 = 0.979;
// This is 0.74 squared: a hydrogen at least that far from its own partner is not an overlap.
constexpr double kBondedHydrogen2 = 0.5476;
// Taken off each squared threshold once per hydrogen in the pair, so hydrogens may come closer
// before they cost anything.
constexpr double kHydrogenAllowance = 0.22;
constexpr float kStretchedLength = 1.75f;
// Pairs grow quadratically; 12 bonds already mean up to 66 further embeddings.
constexpr unsigned kMaxPairFlipBonds = 12;
constexpr unsigned kStretchCycles = 4;
// Atoms placed and pairs scored by all the tries of one improvement: far more than
// drug-sized molecules need, reached only by molecules of thousands of atoms whose first
// placements pile up.
constexpr uint64_t kImproveWorkBudget = 200000000;
// Below this many atoms all pairs are cheaper than building the grid.
constexpr size_t kGridMinAtoms = 48;

bool Bonded(const QvLayout& layout, uint32_t a, uint32_t b) {
  const QvLayoutSlot* slots = layout.Slots(a);
  for (unsigned k = 0; k < layout.Degree(a); ++k)
    if (slots[k].nbr == b) return true;
  return false;
}

unsigned PairScore(const QvLayout& layout, uint32_t a, uint32_t b) {
  const QvLayoutAtom& ra = layout.atoms[a];
  const QvLayoutAtom& rb = layout.atoms[b];
  // Atoms with one label, such as ring-bonded atoms, never count against each other.
  if (ra.label == rb.label) return 0;
  const double dx = double(ra.x) - double(rb.x), dy = double(ra.y) - double(rb.y);
  const double d2 = dx * dx + dy * dy;
  if (d2 >= kFarApart2) return 0;
  const bool ha = layout.IsHydrogen(a), hb = layout.IsHydrogen(b);
  // The hydrogen is passed first, so it is its slot list, normally a single entry, that gets
  // scanned.
  if ((ha || hb) && d2 >= kBondedHydrogen2 && Bonded(layout, ha ? a : b, ha ? b : a)) return 0;
  const double allowance = kHydrogenAllowance * (unsigned(ha) + unsigned(hb));
  if (d2 >= kFarApart2 - allowance) return 0;
  // Two heavy atoms 0.8 apart have d2 = 0.64 and score 10. If one is a hydrogen the limits drop to
  // 0.53 and 0.28 and the pair scores 1. With any hydrogen the last limit is negative, so such a
  // pair never reaches 1000.
  if (d2 >= 0.75 - allowance) return 1;
  if (d2 >= 0.5 - allowance) return 10;
  if (d2 >= 0.01 - allowance) return 100;
  return 1000;
}

// u turned by an angle with the given cosine and sine, clockwise for sense 1; computed in
// double, used in single precision.
void Turn(float ux, float uy, double c, double s, unsigned sense, float& dx, float& dy) {
  // With u = (0, 1) and a quarter turn this gives (1, 0), and the other branch gives (-1, 0).
  if (sense == 1) {
    dx = static_cast<float>(ux * c + uy * s);
    dy = static_cast<float>(-ux * s + uy * c);
  } else {
    dx = static_cast<float>(ux * c - uy * s);
    dy = static_cast<float>(ux * s + uy * c);
  }
}

// One atom on the current path of the walk: next is the slot to look at when the walk returns to
// it, (ux, uy) is the direction of its angle 0, and sense tells which way its angles are counted.
struct EmbedFrame {
  uint32_t atom;
  unsigned next;
  float ux, uy;
  unsigned sense;
};

// Cosines and sines of every slot angle, by slot number, so that repeated embeddings of one
// layout do no trigonometry.
struct SlotTrig {
  std::vector<double> cosines, sines;

  void Fill(const QvLayout& layout) {
    cosines.resize(layout.SlotCount());
    sines.resize(layout.SlotCount());
    for (const uint32_t atom : layout.Order()) Refresh(layout, atom);
  }
  // Has to be called after any change to an atom's angles, because embedding reads these tables
  // and not the angles. Changes to flips or lengths need no refresh.
  void Refresh(const QvLayout& layout, uint32_t atom) {
    const QvLayoutAtom& record = layout.atoms[atom];
    const uint32_t first = layout.FirstSlot(atom);
    for (unsigned k = 0; k < layout.Degree(atom); ++k) {
      cosines[first + k] = std::cos(double(record.angles[k]));
      sines[first + k] = std::sin(double(record.angles[k]));
    }
  }
};

// The walk is depth first with an explicit stack: chains may be thousands of atoms long.
void EmbedFrom(QvLayout& layout, uint32_t atom, float ux, float uy, unsigned sense,
               const SlotTrig& trig, std::vector<EmbedFrame>& stack) {
  stack.assign(1, EmbedFrame{atom, 0, ux, uy, sense});
  while (!stack.empty()) {
    EmbedFrame& frame = stack.back();
    if (frame.next == layout.Degree(frame.atom)) {
      stack.pop_back();
      continue;
    }
    // The slot is advanced before descending, so the walk resumes with the following one.
    const unsigned slotIdx = frame.next++;
    const QvLayoutSlot& slot = layout.Slots(frame.atom)[slotIdx];
    QvLayoutAtom& nbr = layout.atoms[slot.nbr];
    // Skips the atom the walk came from and also ring closures, so the bond that closes a ring has
    // no say in the positions.
    if (nbr.placed) continue;
    const QvLayoutAtom& here = layout.atoms[frame.atom];
    const uint32_t out = layout.FirstSlot(frame.atom) + slotIdx;
    float dx, dy;
    Turn(frame.ux, frame.uy, trig.cosines[out], trig.sines[out], frame.sense, dx, dy);
    const QvLayoutBond& bond = layout.bonds[slot.bond];
    nbr.x = here.x + bond.length * dx;
    nbr.y = here.y + bond.length * dy;
    nbr.placed = 1;
    // A flip reverses the sense for everything placed beyond the bond, which mirrors that side.
    // After a bond along (1, 0), with the back slot at 0 and the next slot at 2π/3, the following
    // bond points to about (0.5, 0.87) in sense 1 and to (0.5, -0.87) once flipped.
    const unsigned nextSense = frame.sense ^ bond.flip;
    // Turned back the other way, so that nbr's slot for this atom points at it.
    const uint32_t back = layout.FirstSlot(slot.nbr) + slot.reverse;
    float rx, ry;
    Turn(-dx, -dy, trig.cosines[back], trig.sines[back], nextSense ^ 1u, rx, ry);
    // frame refers into the stack and the push may reallocate it, so nothing may use frame after
    // this.
    stack.push_back({slot.nbr, 0, rx, ry, nextSense});
  }
}

void Embed(QvLayout& layout, uint32_t start, float ux, float uy, const SlotTrig& trig,
           std::vector<EmbedFrame>& stack) {
  // Clearing the marks lets the walk place the whole piece afresh. Atoms it does not reach keep
  // their old positions.
  for (const uint32_t atom : layout.Order()) layout.atoms[atom].placed = 0;
  for (QvLayoutBond& bond : layout.bonds) bond.visited = 0;
  if (!layout.IsAtom(start)) return;
  // The start atom keeps the position it already has, and everything else is placed relative to
  // it.
  layout.atoms[start].placed = 1;
  EmbedFrom(layout, start, ux, uy, 1, trig, stack);
}

// The greedy search of QvImproveLayout: every try re-embeds and rescores the whole piece.
class LayoutImprover {
 public:
  LayoutImprover(QvLayout& layout, uint32_t start, float ux, float uy)
      : layout_(layout), start_(start), ux_(ux), uy_(uy) {}

  void Run();

 private:
  // A score cut short by the budget stops the search and counts as no improvement.
  // Scores of tries stop at the best so far: a try is kept only below it, and the lowest
  // stretching score of a cycle matters only when it is below it.
  uint64_t Embed(uint64_t enough) {
    ::QvChem::Embed(layout_, start_, ux_, uy_, trig_, stack_);
    const uint64_t left = work_ < kImproveWorkBudget ? kImproveWorkBudget - work_ : 0;
    const uint64_t score = scorer_.Score(layout_, left, enough);
    // Both placing and comparing are charged, so the budget bounds large molecules even when few
    // of their atoms come close.
    work_ += layout_.Order().size() + scorer_.PairsLooked();
    if (!scorer_.CutShort()) return score;
    // Raising the count to the budget makes Stopped() true, and the maximum score returned next
    // can never pass for an improvement.
    work_ = kImproveWorkBudget;
    return UINT64_MAX;
  }
  // Past the budget the search keeps the best placement it has, so that molecules of
  // thousands of atoms are laid out in bounded time.
  bool Stopped() const { return finished_ || work_ >= kImproveWorkBudget; }
  void SaveBest() {
    for (size_t i = 0; i < layout_.Order().size(); ++i) {
      const QvLayoutAtom& record = layout_.atoms[layout_.Order()[i]];
      best_[2 * i] = record.x, best_[2 * i + 1] = record.y;
    }
  }
  void RestoreBest() {
    for (size_t i = 0; i < layout_.Order().size(); ++i) {
      QvLayoutAtom& record = layout_.atoms[layout_.Order()[i]];
      record.x = best_[2 * i], record.y = best_[2 * i + 1];
    }
  }
  // Re-embeds after one change; true when the change is to be kept.
  bool Try() {
    // The caller has already applied its change and must undo it when this returns false.
    if (Stopped()) return false;
    const uint64_t score = Embed(penalty_);
    // Equal scores are refused; accepting them could let the search circle forever between
    // placements of the same quality.
    if (score >= penalty_) return false;
    penalty_ = score;
    SaveBest();
    // Zero cannot be beaten. The atoms already stand in the best placement, so Run skips restoring
    // it.
    if (score == 0) finished_ = true;
    return true;
  }

  bool FlipPhase();
  bool ReferencePhase();
  bool CrossPhase();
  bool GapPhase();
  void PairFlips();
  void Stretch();

  QvLayout& layout_;
  uint32_t start_;
  float ux_, uy_;
  // Kept as a member so that its grid buffers are reused from try to try.
  QvOverlapScorer scorer_;
  // Score of the best placement so far, the one held in best_.
  uint64_t penalty_ = 0;
  bool finished_ = false;
  uint64_t work_ = 0;  // atoms placed and atom pairs looked at so far
  SlotTrig trig_;
  std::vector<EmbedFrame> stack_;
  // x and y of each atom in layout order, because every try overwrites the positions in the
  // layout.
  std::vector<float> best_;
  std::vector<uint32_t> flippable_, stretchable_;
  // Atoms by mark minus one: list 0 serves ReferencePhase, list 1 CrossPhase and list 2 GapPhase.
  std::vector<uint32_t> marked_[3];
};

void LayoutImprover::Run() {
  trig_.Fill(layout_);
  penalty_ = Embed(UINT64_MAX);
  // Either nothing overlaps or the first scoring used up the budget; in both cases the first
  // placement stays.
  if (penalty_ == 0 || Stopped()) return;
  for (uint32_t bond = 0; bond < layout_.BondIdxCount(); ++bond) {
    if (!layout_.IsBond(bond)) continue;
    if (layout_.bonds[bond].flippable) flippable_.push_back(bond);
    if (layout_.bonds[bond].stretchable) stretchable_.push_back(bond);
  }
  for (const uint32_t atom : layout_.Order()) {
    const unsigned mark = layout_.atoms[atom].mark;
    if (mark >= 1 && mark <= 3) marked_[mark - 1].push_back(atom);
  }
  const size_t flips = flippable_.size();
  // Without any flippable bond or marked atom the search ends here, so stretchable bonds alone do
  // not start it.
  if (flips + marked_[0].size() + marked_[1].size() + marked_[2].size() == 0) return;
  best_.resize(2 * layout_.Order().size());
  SaveBest();

  // Every kept change lowers the integer score, so the passes end.
  for (;;) {
    // A later phase runs only when the earlier ones kept nothing, and any success starts again
    // with the flips.
    bool kept = FlipPhase();
    if (!kept) kept = ReferencePhase();
    if (!kept) kept = CrossPhase();
    if (!kept && !marked_[2].empty()) kept = GapPhase();
    if (!kept || Stopped()) break;
  }
  if (!Stopped() && flips >= 2 && flips <= kMaxPairFlipBonds) PairFlips();
  if (!Stopped() && !stretchable_.empty()) Stretch();
  // The last try may have been a rejected one, which leaves the atoms where it put them.
  if (!finished_) RestoreBest();
}

bool LayoutImprover::FlipPhase() {
  bool kept = false;
  for (const uint32_t bond : flippable_) {
    uint8_t& flip = layout_.bonds[bond].flip;
    flip ^= 1;
    if (Try()) {
      kept = true;
    } else {
      flip ^= 1;
    }
    if (Stopped()) break;
  }
  return kept;
}

bool LayoutImprover::ReferencePhase() {
  bool kept = false;
  for (const uint32_t atom : marked_[0]) {
    const QvLayoutSlot* slots = layout_.Slots(atom);
    const unsigned degree = layout_.Degree(atom);
    int moving = -1;
    // The first bond outside the rings is the one to move; an atom whose bonds all lie in rings is
    // skipped.
    for (unsigned k = 0; k < degree && moving < 0; ++k)
      if (!layout_.BondInRing(slots[k].bond)) moving = static_cast<int>(k);
    if (moving < 0) continue;
    float* angles = layout_.atoms[atom].angles;
    // The ends 0 and 2π enclose up to three other angles, and the midpoint of each of the four
    // intervals is tried. Others at π/2, π and 3π/2 give π/4, 3π/4, 5π/4 and 7π/4.
    float others[5] = {0.0f, 0.0f, 0.0f, 0.0f, static_cast<float>(kLayoutTwoPi)};
    unsigned count = 1;
    for (unsigned k = 0; k < degree && count < 4; ++k)
      if (static_cast<int>(k) != moving) others[count++] = angles[k];
    std::sort(others + 1, others + 4);
    float bestAngle = angles[moving];
    for (unsigned gap = 0; gap < 4; ++gap) {
      angles[moving] = (others[gap] + others[gap + 1]) / 2;
      trig_.Refresh(layout_, atom);
      if (Try()) {
        kept = true;
        bestAngle = angles[moving];
      } else {
        // Goes back to the last angle that was kept, which need not be the one the atom started
        // with.
        angles[moving] = bestAngle;
        trig_.Refresh(layout_, atom);
      }
      if (Stopped()) return kept;
    }
  }
  return kept;
}

bool LayoutImprover::CrossPhase() {
  // The five orders of three angles other than the present one. The fourth slot can stay put,
  // because turning the whole cross changes nothing: six arrangements cover all the ways to seat
  // four substituents.
  static constexpr unsigned kOrders[5][3] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  bool kept = false;
  for (const uint32_t atom : marked_[1]) {
    float* angles = layout_.atoms[atom].angles;
    const float start[3] = {angles[0], angles[1], angles[2]};
    float best[3] = {start[0], start[1], start[2]};
    for (const auto& order : kOrders) {
      // Permutes the starting angles and not the best ones, so that the five tries stay different
      // after one has been kept.
      for (unsigned k = 0; k < 3; ++k) angles[k] = start[order[k]];
      trig_.Refresh(layout_, atom);
      if (Try()) {
        kept = true;
        std::copy(angles, angles + 3, best);
      } else {
        std::copy(best, best + 3, angles);
        trig_.Refresh(layout_, atom);
      }
      if (Stopped()) return kept;
    }
  }
  return kept;
}

bool LayoutImprover::GapPhase() {
  bool kept = false;
  for (const uint32_t atom : marked_[2]) {
    const QvLayoutSlot* slots = layout_.Slots(atom);
    int firstFree = -1, lastFree = -1;
    for (unsigned k = 0; k < layout_.Degree(atom); ++k) {
      if (layout_.BondInRing(slots[k].bond)) continue;
      if (firstFree < 0) firstFree = static_cast<int>(k);
      lastFree = static_cast<int>(k);
    }
    // A swap needs two different substituents outside the rings.
    if (firstFree < 0 || firstFree == lastFree) continue;
    float* angles = layout_.atoms[atom].angles;
    std::swap(angles[firstFree], angles[lastFree]);
    trig_.Refresh(layout_, atom);
    if (Try()) {
      kept = true;
    } else {
      std::swap(angles[firstFree], angles[lastFree]);
      trig_.Refresh(layout_, atom);
    }
    if (Stopped()) break;
  }
  return kept;
}

// Finds pairs of flips that help together although neither helps alone. The first bond stays
// flipped while each later bond is tried on top of it, and those that lower the score remain
// flipped as well.
void LayoutImprover::PairFlips() {
  for (size_t i = 0; i < flippable_.size(); ++i) {
    uint8_t& first = layout_.bonds[flippable_[i]].flip;
    first ^= 1;
    bool kept = false;
    for (size_t j = i + 1; j < flippable_.size(); ++j) {
      uint8_t& second = layout_.bonds[flippable_[j]].flip;
      second ^= 1;
      if (Try()) kept = true;
      else second ^= 1;
      if (Stopped()) break;
    }
    // The first flip is worth having only if some partner made it pay.
    if (!kept) first ^= 1;
    if (Stopped()) return;
  }
}

// Each cycle tries every remaining bond alone, on top of those already lengthened, and then fixes
// the single best one. Only when all the cycles bring a gain does the closing loop try what is
// left.
void LayoutImprover::Stretch() {
  std::vector<QvLayoutBond>& bonds = layout_.bonds;
  for (unsigned cycle = 0; cycle < kStretchCycles; ++cycle) {
    bool improved = false;
    uint64_t lowest = UINT64_MAX;
    uint32_t chosen = 0;
    bool any = false;
    for (const uint32_t bond : stretchable_) {
      if (!bonds[bond].stretchable) continue;
      if (Stopped()) return;
      any = true;
      bonds[bond].length = kStretchedLength;
      const uint64_t score = Embed(penalty_);
      // The length goes back at once so that the next bond is tested by itself. If this try was
      // the best so far, its coordinates survive in best_.
      bonds[bond].length = 1.0f;
      if (score < penalty_) {
        improved = true;
        penalty_ = score;
        SaveBest();
        if (score == 0) {
          // The atoms keep the stretched placement although the bond's length has been reset.
          finished_ = true;
          return;
        }
      }
      if (score < lowest) lowest = score, chosen = bond;
    }
    // Without an improvement, the scores were cut off at the best so far and do not tell which
    // bond would be the better choice.
    if (!any || !improved) return;
    // The chosen bond gave the lowest score, which is now penalty_, so the next cycle starts from
    // a layout that matches it. Clearing the flag keeps the bond out of later tries.
    bonds[chosen].length = kStretchedLength;
    bonds[chosen].stretchable = 0;
  }
  for (const uint32_t bond : stretchable_) {
    if (!bonds[bond].stretchable) continue;
    bonds[bond].length = kStretchedLength;
    if (!Try()) bonds[bond].length = 1.0f;
    if (Stopped()) return;
  }
}

}  // namespace

void QvSetCisTransFlips(QvLayout& layout) {
  for (uint32_t bond = 0; bond < layout.BondIdxCount(); ++bond) {
    if (!layout.IsBond(bond) || layout.BondInRing(bond)) continue;
    QvBondBase& source = *layout.BondPtr(bond);
    if (!source.HasStereoSpecified(QvBondStereo::CisTrans)) continue;
    const uint32_t a = layout.Bgn(bond), b = layout.End(bond);
    const int ab = layout.SlotOf(a, b), ba = layout.SlotOf(b, a);
    int ap = -1, bq = -1;
    // Any neighbour other than the far end of the bond will do as a reference; the stored stereo
    // is asked for the same two atoms below. If either end has none, the bond is skipped.
    for (unsigned k = 0; k < layout.Degree(a) && ap < 0; ++k)
      if (static_cast<int>(k) != ab) ap = static_cast<int>(k);
    for (unsigned k = 0; k < layout.Degree(b) && bq < 0; ++k)
      if (static_cast<int>(k) != ba) bq = static_cast<int>(k);
    if (ab < 0 || ba < 0 || ap < 0 || bq < 0) continue;
    // Both angles are measured from the bond itself and brought into 0 to 2π. If they fall in the
    // same half turn, the unflipped drawing puts the two neighbours on opposite sides: 2π/3 at
    // both ends is trans, 2π/3 and 4π/3 is cis.
    double h = double(layout.Angle(a, ap)) - layout.Angle(a, ab);
    double w = double(layout.Angle(b, bq)) - layout.Angle(b, ba);
    if (h < 0.0) h += kLayoutTwoPi;
    if (w < 0.0) w += kLayoutTwoPi;
    const unsigned drawn = (h < kLayoutPi && w < kLayoutPi) || (h > kLayoutPi && w > kLayoutPi)
                               ? QvBondStereo::Trans
                               : QvBondStereo::Cis;
    const std::vector<QvAtomBase*> pair{layout.AtomPtr(layout.Slots(a)[ap].nbr),
                                        layout.AtomPtr(layout.Slots(b)[bq].nbr)};
    const unsigned stored = source.GetStereo(pair, QvBondStereo::CisTrans);
    // With no answer for these two neighbours the bond stays as it was, so the search may still
    // flip it.
    if (stored == 0) continue;
    layout.bonds[bond].flip = drawn != stored;
    // Otherwise FlipPhase or PairFlips could turn the bond into the wrong isomer to save an
    // overlap.
    layout.bonds[bond].flippable = 0;
  }
}

void QvEmbedLayout(QvLayout& layout, uint32_t start, float ux, float uy) {
  SlotTrig trig;
  trig.Fill(layout);
  std::vector<EmbedFrame> stack;
  Embed(layout, start, ux, uy, trig, stack);
}

// Does not clear the placed marks, so atoms already placed stay put and the walk does not pass
// through them. The given atom needs its position and its mark set beforehand, or a neighbour
// would place it again.
void QvEmbedFromAtom(QvLayout& layout, uint32_t atom, float ux, float uy, unsigned sense) {
  SlotTrig trig;
  trig.Fill(layout);
  std::vector<EmbedFrame> stack;
  EmbedFrom(layout, atom, ux, uy, sense, trig, stack);
}

uint64_t QvLayoutOverlapPenalty(const QvLayout& layout) {
  QvOverlapScorer scorer;
  return scorer.Score(layout);
}

void QvImproveLayout(QvLayout& layout, uint32_t start, float ux, float uy) {
  LayoutImprover(layout, start, ux, uy).Run();
}

uint64_t QvOverlapScorer::Score(const QvLayout& layout, uint64_t pairLimit, uint64_t enough) {
  cutShort_ = false;
  // The pair limit does not apply to the small case, where 47 atoms make at most 1081 pairs.
  return layout.Order().size() < kGridMinAtoms ? ScoreAllPairs(layout, enough)
                                               : ScoreOverGrid(layout, pairLimit, enough);
}

uint64_t QvOverlapScorer::ScoreAllPairs(const QvLayout& layout, uint64_t enough) {
  const std::vector<uint32_t>& order = layout.Order();
  pairsLooked_ = 0;
  uint64_t total = 0;
  // Stops after the row that reaches enough. The result is then a partial sum, good only for
  // telling that the score is not below enough.
  for (size_t i = 0; i < order.size() && total < enough; ++i) {
    pairsLooked_ += order.size() - i - 1;
    for (size_t j = i + 1; j < order.size(); ++j) total += PairScore(layout, order[i], order[j]);
  }
  return total;
}

// Pairs at least one unit apart in x or y score nothing, so only atoms in the same or
// neighbouring unit cells are compared: each atom looks at its own cell and four of its
// eight neighbours, which meets every close pair once. Cells index a plain grid over the
// bounding box when that is small, else a hash table; a candidate counts only when its own
// cell is the one looked at, so colliding cells cannot double a pair.
uint64_t QvOverlapScorer::ScoreOverGrid(const QvLayout& layout, uint64_t pairLimit,
                                        uint64_t enough) {
  const std::vector<uint32_t>& order = layout.Order();
  const size_t n = order.size();
  const auto cellOf = [](float v) {
    // Far beyond any layout; keeps the conversion defined for absurd coordinates.
    return static_cast<int32_t>(std::clamp(std::floor(v), -1.0e9f, 1.0e9f));
  };
  cells_.resize(n);
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (size_t i = 0; i < n; ++i) {
    const QvLayoutAtom& record = layout.atoms[order[i]];
    Cell& cell = cells_[i];
    cell.x = record.x, cell.y = record.y;
    cell.cx = cellOf(record.x), cell.cy = cellOf(record.y);
    cell.label = record.label;
    minX = std::min(minX, cell.cx), maxX = std::max(maxX, cell.cx);
    minY = std::min(minY, cell.cy), maxY = std::max(maxY, cell.cy);
  }
  // The plain grid has a margin of one cell all round, so neighbours need no bounds checks.
  const uint64_t width = uint64_t(int64_t(maxX) - minX) + 3, height = uint64_t(int64_t(maxY) - minY) + 3;
  // For 100 atoms the limit is 864 cells: a box of 20 by 30 cells takes 22 * 32 = 704 with its
  // margin and stays plain, while 40 by 40 takes 1764 and is hashed.
  const bool plain = width * height <= 8 * uint64_t(n) + 64;
  size_t buckets = 1;
  if (plain) {
    buckets = width * height;
  } else {
    while (buckets < 2 * n) buckets <<= 1;
  }
  const auto bucket = [&](int32_t cx, int32_t cy) -> size_t {
    if (plain) return size_t(int64_t(cy) - minY + 1) * width + size_t(int64_t(cx) - minX + 1);
    uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u + static_cast<uint32_t>(cy) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The mask works because the number of buckets is a power of two in the hashed case.
    return h & (buckets - 1);
  };
  bucketOf_.resize(n);
  sorted_.resize(n);
  bucketStart_.assign(buckets + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    bucketOf_[i] = static_cast<uint32_t>(bucket(cells_[i].cx, cells_[i].cy));
    // Counting one place higher makes the running sum below yield the start of each bucket: counts
    // 2, 0, 3 become 0, 2, 2, 5.
    ++bucketStart_[bucketOf_[i] + 1];
  }
  for (size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
  // Filling advances the cursors, so they are a copy; the starts are still needed for the lookups.
  cursor_.assign(bucketStart_.begin(), bucketStart_.end() - 1);
  for (size_t i = 0; i < n; ++i) sorted_[cursor_[bucketOf_[i]]++] = static_cast<uint32_t>(i);

  // The opposite four cells are left out because atoms there look at this one.
  static constexpr int32_t kOffsets[5][2] = {{0, 0}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
  uint64_t total = 0;
  pairsLooked_ = 0;
  for (size_t i = 0; i < n && total < enough; ++i) {
    // Checked once per atom, so the limit can be overrun by the candidates of one atom.
    if (pairsLooked_ > pairLimit) {
      cutShort_ = true;
      return total;
    }
    const Cell& mine = cells_[i];
    for (const auto& offset : kOffsets) {
      const int32_t cx = mine.cx + offset[0], cy = mine.cy + offset[1];
      const bool sameCell = offset[0] == 0 && offset[1] == 0;
      const size_t b = bucket(cx, cy);
      // Counts whole buckets, including atoms from colliding cells, since looking at those costs
      // time too.
      pairsLooked_ += bucketStart_[b + 1] - bucketStart_[b];
      for (uint32_t s = bucketStart_[b]; s < bucketStart_[b + 1]; ++s) {
        const uint32_t j = sorted_[s];
        // Within its own cell an atom takes only later ones, so it never meets itself and no pair
        // counts twice.
        if (sameCell && j <= i) continue;
        const Cell& other = cells_[j];
        if (other.label == mine.label || other.cx != cx || other.cy != cy) continue;
        const double dx = double(mine.x) - double(other.x), dy = double(mine.y) - double(other.y);
        if (dx * dx + dy * dy >= kFarApart2) continue;
        total += PairScore(layout, order[i], order[j]);
      }
    }
  }
  return total;
}

}  // namespace QvChem
