// The last stages of a 2D layout: double bonds turned to show their stored cis/trans
// stereo, the walk that turns neighbour angles into positions, the score of atoms of
// different fragments crowding each other, and the greedy search over flips, substituent
// angles and longer bonds that lowers it.

#ifndef QV_CHEM_DEPICT_LAYOUT_EMBED_H
#define QV_CHEM_DEPICT_LAYOUT_EMBED_H

#include <cstdint>
#include <vector>

#include "chem/depict/layout_graph.h"

namespace QvChem {

// Sets the flip of every acyclic stereo double bond so that the drawing shows its stored
// cis/trans value, and keeps the improvement stage from flipping it back.
void QvSetCisTransFlips(QvLayout& layout);

// Places every atom reachable from start, which stays where its record says, with start's
// slot 0 along (ux, uy) and clockwise angles.
void QvEmbedLayout(QvLayout& layout, uint32_t start, float ux, float uy);

// Places the unplaced neighbours of a placed atom and everything beyond them, depth first in
// bond order; sense 1 turns the atom's angles clockwise from (ux, uy), 0 counter-clockwise.
void QvEmbedFromAtom(QvLayout& layout, uint32_t atom, float ux, float uy, unsigned sense);

// Scores pairs of atoms of different fragments by how close they are: 0 from a distance of
// about 0.99, up to 1000 for atoms on top of each other; hydrogens are allowed closer.
uint64_t QvLayoutOverlapPenalty(const QvLayout& layout);

// Embeds from start and then keeps each flip, angle change or stretched bond that lowers
// the overlap score, leaving the best placement found in the records.
void QvImproveLayout(QvLayout& layout, uint32_t start, float ux, float uy);

// The same score with scratch kept between calls; large molecules are scored over a grid
// of unit cells, so a call costs time linear in the atoms.
class QvOverlapScorer {
 public:
  // Stops early, with CutShort() true, once more than pairLimit candidate pairs were looked
  // at; stops as soon as the score reaches enough, returning a value of at least enough (a
  // search that only asks whether a placement beats its best needs no more).
  uint64_t Score(const QvLayout& layout, uint64_t pairLimit = UINT64_MAX,
                 uint64_t enough = UINT64_MAX);
  // Candidate pairs the last score looked at: the work it took.
  uint64_t PairsLooked() const { return pairsLooked_; }
  bool CutShort() const { return cutShort_; }

 private:
  uint64_t ScoreAllPairs(const QvLayout& layout, uint64_t enough);
  uint64_t ScoreOverGrid(const QvLayout& layout, uint64_t pairLimit, uint64_t enough);

  struct Cell {
    float x, y;
    int32_t cx, cy;  // the unit cell
    uint32_t label;
  };
  std::vector<Cell> cells_;
  uint64_t pairsLooked_ = 0;
  bool cutShort_ = false;
  std::vector<uint32_t> bucketStart_, cursor_, sorted_, bucketOf_;
};

}  // namespace QvChem

#endif
