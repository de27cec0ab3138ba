/*
 * Generates polyhexes whose boundary has a wanted number of vertices and picks the one a ring sits
 * on best. Selection starts with one compact shape plus bands and parallelograms, drops duplicates
 * and wrong lengths, and scores the rest at their distinct rotations. Later rounds score the
 * shapes left by taking single cells off the previous round's, until a perfect score, an empty
 * round or the shared counter ends it. Perimeter and corner types are computed together, so an
 * index means the same vertex in both. Odd lengths come from leaving one vertex out of an even
 * boundary.
 */
#include "chem/depict/macrocycle_lattice.h"

#include <algorithm>
#include <cstdlib>

namespace QvChem {

namespace {

constexpr float kHexHalfWidth = 0.8660254f;

// Neighbours N0 to N5; cyclically consecutive ones are adjacent to each other.
constexpr int32_t kNeighbourDx[6] = {1, 1, 0, -1, -1, 0};
constexpr int32_t kNeighbourDy[6] = {0, -1, -1, 0, 1, 1};

QvHexCell Neighbour(const QvHexCell& cell, unsigned k) {
  return {cell.x + kNeighbourDx[k], cell.y + kNeighbourDy[k]};
}

// A cell's three coordinates sum to 0, and a vertex is a cell's triple with +1 or -1 on one axis,
// so the sum tells on which side of its cells the vertex lies.
int32_t Parity(const QvHexVertex& v) { return v.a + v.b + v.c; }

bool IsVertex(const QvHexVertex& v) {
  const int32_t s = Parity(v);
  return s == 1 || s == -1;
}

int32_t LatticeDistance(const QvHexCell& cell) {
  return std::max({std::abs(cell.x), std::abs(cell.y), std::abs(cell.x + cell.y)});
}

// The next vertex clockwise around cell from v (a vertex of it).
QvHexVertex StepAround(const QvHexCell& cell, const QvHexVertex& v) {
  const int32_t s = Parity(v);
  const int32_t cz = -cell.x - cell.y;
  QvHexVertex next{cell.x, cell.y, cz};
  // v is the cell's triple plus s on one axis; the next vertex is the triple minus s on the
  // following axis, so parity flips at each step. Around cell (0, 0), (1, 0, 0) leads to (0, -1,
  // 0), then (0, 0, 1), and six steps return to the start.
  if (v.a - cell.x == s) next.b -= s;
  else if (v.b - cell.y == s) next.c -= s;
  else next.a -= s;
  return next;
}

void MinCorner(const std::vector<QvHexCell>& cells, int32_t& minX, int32_t& minY) {
  minX = cells.front().x, minY = cells.front().y;
  for (const QvHexCell& cell : cells) minX = std::min(minX, cell.x), minY = std::min(minY, cell.y);
}

void KeepRingSize(std::vector<QvHexShape>& shapes, unsigned ringSize) {
  std::erase_if(shapes, [ringSize](const QvHexShape& shape) {
    return shape.Perimeter().size() != ringSize;
  });
}

}  // namespace

void QvHexPlanePosition(int32_t h, int32_t o, int32_t t, float& x, float& y) {
  x = static_cast<float>(h - t) * kHexHalfWidth;
  y = static_cast<float>(o) - 0.5f * static_cast<float>(h) - 0.5f * static_cast<float>(t);
}

void QvHexShape::AddCell(const QvHexCell& cell) {
  if (cellSet.insert(cell).second) cells.push_back(cell);
}

void QvHexShape::RemoveCell(const QvHexCell& cell) {
  if (cellSet.erase(cell) == 0) return;
  cells.erase(std::find(cells.begin(), cells.end(), cell));
}

void QvHexShape::Clear() {
  cells.clear();
  cellSet.clear();
  excluded.clear();
}

std::vector<QvHexCell> QvHexShape::OccupiedCellsAt(const QvHexVertex& v) const {
  std::vector<QvHexCell> found;
  if (!IsVertex(v)) return found;
  const int32_t s = Parity(v);
  // Taking s off each axis in turn gives the three cells that meet at v; for the third axis the
  // pair (a, b) stays, as z follows from it. (1, 0, 0) gives (0, 0), (1, -1) and (1, 0).
  for (const QvHexCell& cell : {QvHexCell{v.a - s, v.b}, QvHexCell{v.a, v.b - s}, QvHexCell{v.a, v.b}})
    if (Has(cell)) found.push_back(cell);
  return found;
}

std::vector<QvHexCell> QvHexShape::EmptyCellsAt(const QvHexVertex& v) const {
  std::vector<QvHexCell> found;
  if (!IsVertex(v)) return found;
  const int32_t s = Parity(v);
  for (const QvHexCell& cell : {QvHexCell{v.a - s, v.b}, QvHexCell{v.a, v.b - s}, QvHexCell{v.a, v.b}})
    if (!Has(cell)) found.push_back(cell);
  return found;
}

// Counts the shape's cells among the three at v, so besides 1 and 2 it gives 3 for an interior
// vertex and 0 for one that touches no cell.
int32_t QvHexShape::CornerType(const QvHexVertex& v) const {
  if (!IsVertex(v)) return 0;
  const int32_t s = Parity(v);
  return int32_t(Has({v.a - s, v.b})) + int32_t(Has({v.a, v.b - s})) + int32_t(Has({v.a, v.b}));
}

unsigned QvHexShape::CountNeighbourCells(const QvHexCell& cell) const {
  unsigned count = 0;
  for (unsigned k = 0; k < 6; ++k) count += Has(Neighbour(cell, k));
  return count;
}

std::vector<QvHexCell> QvHexShape::FrontierCells() const {
  std::vector<QvHexCell> frontier;
  std::set<QvHexCell> seen;
  for (const QvHexCell& cell : cells)
    for (unsigned k = 0; k < 6; ++k) {
      const QvHexCell nbr = Neighbour(cell, k);
      if (!Has(nbr) && seen.insert(nbr).second) frontier.push_back(nbr);
    }
  return frontier;
}

QvHexVertex QvHexShape::StepOffVertex(const QvHexVertex& v) const {
  const std::vector<QvHexCell> occupied = OccupiedCellsAt(v);
  const int32_t s = Parity(v);
  if (occupied.size() == 1) {
    const QvHexCell& cell = occupied.front();
    const int32_t cz = -cell.x - cell.y;
    QvHexVertex out = v;
    // The axis where v differs from the cell stays and the other two lose s: (1, 0, 0) of cell (0,
    // 0) goes to (1, -1, -1), straight out from the centre.
    if (v.a == cell.x) out.a -= s;
    if (v.b == cell.y) out.b -= s;
    if (v.c == cz) out.c -= s;
    return out;
  }
  if (occupied.size() == 2) {
    const QvHexCell& p = occupied[0];
    const QvHexCell& q = occupied[1];
    // Mirrors v in the midpoint of the two cells, which gives the other end of their shared edge:
    // cells (0, 0) and (1, 0) take (1, 0, 0) to (0, 0, -1).
    return {p.x + q.x - v.a, p.y + q.y - v.b, (-p.x - p.y) + (-q.x - q.y) - v.c};
  }
  return v;
}

bool QvHexShape::IsRemovableCell(const QvHexCell& cell) const {
  bool in[6];
  unsigned count = 0;
  for (unsigned k = 0; k < 6; ++k) count += in[k] = Has(Neighbour(cell, k));
  // With three neighbours, three edges of the cell are inside and three on the boundary. Removal
  // trades the outer three for the inner three, and the neighbours stay connected because
  // consecutive ones touch.
  if (count != 3) return false;
  for (unsigned i = 0; i < 6; ++i)
    if (in[i] && in[(i + 5) % 6] && in[(i + 4) % 6]) return true;
  return false;
}

bool QvHexShape::IsSameShape(const QvHexShape& other) const {
  if (cells.size() != other.cells.size()) return false;
  if (cells.empty()) return true;
  int32_t a, b;
  MinCorner(cells, a, b);
  std::vector<QvHexCell> turned = other.cells;
  for (unsigned k = 0; k < 6; ++k) {
    int32_t c, d;
    MinCorner(turned, c, d);
    // Shifts the turned cells so that the minimum corners coincide. With equal counts of distinct
    // cells, finding each one here is enough and no reverse test is needed.
    const bool same = std::all_of(turned.begin(), turned.end(), [&](const QvHexCell& cell) {
      return Has({cell.x + a - c, cell.y + b - d});
    });
    if (same) return true;
    for (QvHexCell& cell : turned) cell = {cell.x + cell.y, -cell.x};
  }
  return false;
}

std::vector<QvHexVertex> QvHexShape::Perimeter() const {
  std::vector<QvHexVertex> perimeter;
  // The walk starts at a vertex that touches one cell only. A cell with the largest x qualifies,
  // as the other two cells at that vertex have x + 1, so only an empty shape has no start.
  const QvHexCell* first = nullptr;
  for (const QvHexCell& cell : cells)
    if (CornerType({cell.x + 1, cell.y, -cell.x - cell.y}) == 1) {
      first = &cell;
      break;
    }
  if (first == nullptr) return perimeter;
  const QvHexVertex start{first->x + 1, first->y, -first->x - first->y};
  QvHexCell current = *first;
  QvHexVertex v = start;
  const size_t bound = 6 * (cells.size() + 1);
  perimeter.reserve(2 * cells.size() + 4);
  for (size_t iteration = 0;; ++iteration) {
    if (iteration == bound) return {};
    if (std::find(excluded.begin(), excluded.end(), v) == excluded.end()) perimeter.push_back(v);
    const QvHexVertex next = StepAround(current, v);
    const std::vector<QvHexCell> occupied = OccupiedCellsAt(next);
    // At a concave corner the boundary passes to the other cell, and the next step must go around
    // that one.
    if (occupied.size() == 2) current = occupied[0] == current ? occupied[1] : occupied[0];
    if (next == start) break;
    v = next;
  }
  return perimeter;
}

void QvHexShape::AddOddDefect() {
  const std::vector<QvHexVertex> perimeter = Perimeter();
  const size_t n = perimeter.size();
  if (n == 0) return;
  const std::vector<int32_t> types = QvPerimeterCornerTypes(*this, perimeter);
  // Finds the first vertex of type middle whose two cyclic neighbours are both of type side. Two
  // joined cells have the types 1 1 1 1 2 twice over: no lone convex corner, but a lone concave
  // one, and leaving it out turns 10 vertices into 9.
  const auto lone = [&](int32_t side, int32_t middle) -> const QvHexVertex* {
    for (size_t i = 0; i < n; ++i)
      if (types[(i + n - 1) % n] == side && types[i] == middle && types[(i + 1) % n] == side)
        return &perimeter[i];
    return nullptr;
  };
  const QvHexVertex* corner = lone(2, 1);
  if (corner == nullptr) corner = lone(1, 2);
  if (corner != nullptr) excluded.push_back(*corner);
}

void QvHexShape::BuildCompact(unsigned ringSize) {
  Clear();
  AddCell({0, 0});
  AddCell({1, 0});
  unsigned length = 10;
  bool stopped = false;
  while (length < ringSize) {
    const std::vector<QvHexCell> frontier = FrontierCells();
    const QvHexCell* chosen = nullptr;
    // A cell with two neighbours hides two edges and adds four, so the boundary grows by 2. The
    // strict comparison keeps the first of equally near cells: from the starting pair, (1, -1)
    // wins over (0, 1) and gives length 12.
    for (const QvHexCell& cell : frontier)
      if (CountNeighbourCells(cell) == 2 &&
          (chosen == nullptr || LatticeDistance(cell) < LatticeDistance(*chosen)))
        chosen = &cell;
    if (chosen == nullptr) {
      stopped = true;
      break;
    }
    const QvHexCell grown = *chosen;
    AddCell(grown);
    // Cells that now have three neighbours trade three edges for three, so they fill notches
    // without changing the length.
    for (const QvHexCell& cell : frontier)
      if (cell != grown && CountNeighbourCells(cell) == 3) AddCell(cell);
    length += 2;
  }
  // An odd size is overshot by one, as 12 for 11, and one vertex is then left out. After an early
  // stop the shape is too short and gets no defect.
  if (!stopped && length - ringSize == 1) AddOddDefect();
}

// The perimeter is 4(w + h) - 2 for w and h of at least 1; 2 by 2 gives 14.
void QvHexShape::BuildParallelogram(int32_t w, int32_t h, bool odd) {
  Clear();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) AddCell({x, y});
  if (odd) AddOddDefect();
}

void QvHexShape::BuildZigzagBand(int32_t w, int32_t h, bool odd) {
  Clear();
  for (int32_t y = 0; y < h; ++y) {
    const int32_t from = -(y / 2);
    for (int32_t x = 0; x < w; ++x) AddCell({from + x, y});
  }
  if (odd) AddOddDefect();
}

void QvHexShape::BuildWideBand(int32_t w, int32_t h, bool odd) {
  Clear();
  for (int32_t y = 0; y < h; ++y) {
    // Odd rows are one cell longer and stick out half a cell at both ends. The perimeter is 4(w +
    // h) for even h, as 12 for w = 1 and h = 2, and 4(w + h) - 2 for odd h.
    const bool even = y % 2 == 0;
    const int32_t from = even ? -y / 2 : -(y - 1) / 2 - 1;
    const int32_t count = even ? w : w + 1;
    for (int32_t x = 0; x < count; ++x) AddCell({from + x, y});
  }
  if (odd) AddOddDefect();
}

void QvHexShape::BuildNarrowBand(int32_t w, int32_t h, bool odd) {
  Clear();
  for (int32_t y = 0; y < h; ++y) {
    const bool even = y % 2 == 0;
    const int32_t from = even ? -y / 2 : -(y - 1) / 2;
    const int32_t count = even ? w : w - 1;
    for (int32_t x = 0; x < count; ++x) AddCell({from + x, y});
  }
  if (odd) AddOddDefect();
}

std::vector<QvHexShape> QvMacrocycleShapeCandidates(unsigned ringSize) {
  std::vector<QvHexShape> built;
  const bool odd = ringSize % 2 == 1;
  const int32_t c = static_cast<int32_t>(odd ? ringSize + 1 : ringSize);
  using Builder = void (QvHexShape::*)(int32_t, int32_t, bool);
  const auto build = [&](Builder builder, int32_t w, int32_t h) {
    QvHexShape shape;
    (shape.*builder)(w, h, odd);
    built.push_back(std::move(shape));
  };
  if (c % 4 == 0) {
    // Here i + n = c / 4, which suits the wide band with an even row count. c = 24 gives 2 by 4
    // and 4 by 2, while for c = 20 no pair passes.
    for (int32_t i = 1; i < c / 8; ++i) {
      const int32_t n = c / 4 - i;
      if (n % 2 == 0 && i > 1) build(&QvHexShape::BuildWideBand, i, n);
      if (i % 2 == 0 && n > 1) build(&QvHexShape::BuildWideBand, n, i);
    }
  } else if (c % 4 == 2) {
    // Here i + j = (c + 2) / 4, so the parallelogram has 4(i + j) - 2 = c vertices. The limit
    // keeps i <= j, which avoids transposed parallelograms; bands are tried both ways round
    // because their rows and columns differ.
    for (int32_t i = 1; i <= (c + 2) / 8; ++i) {
      const int32_t j = (c + 2) / 4 - i;
      build(&QvHexShape::BuildParallelogram, i, j);
      if (i < 2 || j < 2) continue;
      build(&QvHexShape::BuildZigzagBand, i, j);
      build(&QvHexShape::BuildZigzagBand, j, i);
      if (j % 2 == 1) build(&QvHexShape::BuildWideBand, i, j);
      if (i % 2 == 1) build(&QvHexShape::BuildWideBand, j, i);
      if (i > 2 && j % 2 == 1) build(&QvHexShape::BuildNarrowBand, i, j);
      if (j > 2 && i % 2 == 1) build(&QvHexShape::BuildNarrowBand, j, i);
    }
  }
  // Each shape goes in at the front.
  std::reverse(built.begin(), built.end());
  return built;
}

std::vector<QvHexShape> QvShapeRemovalVariants(const QvHexShape& shape) {
  std::vector<QvHexShape> variants;
  for (const QvHexCell& cell : shape.cells) {
    if (!shape.IsRemovableCell(cell)) continue;
    QvHexShape variant;
    variant.cells = shape.cells;
    variant.cellSet = shape.cellSet;
    variant.RemoveCell(cell);
    // The old excluded vertices may be off the new boundary, so they are not copied and as many
    // defects are looked for afresh.
    for (size_t k = 0; k < shape.excluded.size(); ++k) variant.AddOddDefect();
    variants.push_back(std::move(variant));
  }
  return variants;
}

std::vector<QvHexShape> QvAllRemovalVariants(const std::vector<QvHexShape>& shapes) {
  std::vector<QvHexShape> variants;
  for (const QvHexShape& shape : shapes) {
    std::vector<QvHexShape> more = QvShapeRemovalVariants(shape);
    std::move(more.begin(), more.end(), std::back_inserter(variants));
  }
  return variants;
}

std::vector<QvHexShape> QvUniqueShapes(const std::vector<QvHexShape>& shapes) {
  std::vector<QvHexShape> unique;
  for (const QvHexShape& shape : shapes) {
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const QvHexShape& kept) {
      return kept.IsSameShape(shape);
    });
    if (!seen) unique.push_back(shape);
  }
  return unique;
}

std::vector<int32_t> QvPerimeterCornerTypes(const QvHexShape& shape,
                                            const std::vector<QvHexVertex>& perimeter) {
  std::vector<int32_t> types;
  types.reserve(perimeter.size());
  for (const QvHexVertex& v : perimeter) types.push_back(shape.CornerType(v));
  return types;
}

// Finds the smallest cyclic shift that maps the list onto itself: 1 1 1 1 2 1 1 1 1 2 has period
// 5. Without a repeat it is the full length, and an empty list gives 0.
unsigned QvCornerTypePeriod(const std::vector<int32_t>& types) {
  const size_t n = types.size();
  if (n <= 1) return static_cast<unsigned>(n);
  for (size_t p = 1; p < n; ++p) {
    bool repeats = true;
    for (size_t k = 0; k < n && repeats; ++k) repeats = types[(p + k) % n] == types[k];
    if (repeats) return static_cast<unsigned>(p);
  }
  return static_cast<unsigned>(n);
}

bool QvFusedRingsFit(const std::vector<QvFusedRingSite>& sites, const QvHexShape& shape,
                     const std::vector<QvHexVertex>& perimeter, const std::vector<int32_t>& types,
                     int32_t rotation) {
  const int32_t n = static_cast<int32_t>(perimeter.size());
  if (sites.empty()) return true;
  if (n == 0) return false;
  // Candidate empty cells by ring; a ring has an entry once one of its sites was seen.
  std::vector<std::vector<QvHexCell>> candidates;
  std::vector<uint8_t> hasEntry;
  for (const QvFusedRingSite& site : sites) {
    const int32_t i = ((rotation + site.position) % n + n) % n;
    if (site.leaves && types[i] != 1) return false;
    const std::vector<QvHexCell> empty = shape.EmptyCellsAt(perimeter[i]);
    if (site.ring < 0) return false;
    const size_t ring = static_cast<size_t>(site.ring);
    if (ring >= candidates.size()) candidates.resize(ring + 1), hasEntry.resize(ring + 1, 0);
    std::vector<QvHexCell>& entry = candidates[ring];
    if (!hasEntry[ring]) {
      if (empty.empty()) return false;
      entry = empty;
      hasEntry[ring] = 1;
      continue;
    }
    std::vector<QvHexCell> common;
    // Narrows the ring's cells to those that also touch this atom. A convex corner offers two
    // empty cells and a concave one a single cell, so the choice shrinks and must not run out.
    for (const QvHexCell& cell : empty)
      if (std::find(entry.begin(), entry.end(), cell) != entry.end()) common.push_back(cell);
    if (common.empty()) return false;
    entry = std::move(common);
  }
  return true;
}

int32_t QvAlignmentPenalty(const QvMacrocycleSites& sites, const QvHexShape& shape,
                           const std::vector<QvHexVertex>& perimeter,
                           const std::vector<int32_t>& types, int32_t rotation) {
  const int32_t n = static_cast<int32_t>(types.size());
  if (n == 0) return 0;
  const auto at = [&](int32_t position) { return ((rotation + position) % n + n) % n; };
  int32_t score = 0;
  for (const int32_t q : sites.heteroatoms)
    if (types[at(q)] == 1) score -= 1;
  std::set<QvHexVertex> inward;
  for (const auto& [q, branch] : sites.substituents) {
    const int32_t i = at(q);
    // Only a concave corner points its substituent into the ring. A branch of 3 atoms there costs
    // 30; aiming at an inner vertex already taken costs 200 more, and aiming at the perimeter
    // itself 400 more.
    if (types[i] != 2) continue;
    score -= 10 * branch;
    const QvHexVertex v = shape.StepOffVertex(perimeter[i]);
    if (!inward.insert(v).second) score -= 200;
    if (std::find(perimeter.begin(), perimeter.end(), v) != perimeter.end()) score -= 400;
  }
  return score;
}

bool QvScoreShapes(const std::vector<QvHexShape>& shapes,
                   const std::vector<QvFusedRingSite>& fusedSites,
                   const QvMacrocycleSites& sites, int32_t& index, int32_t& score,
                   int32_t& rotation, int32_t& counter) {
  index = 0, rotation = 0, score = kNoShapeFit;
  bool found = false;
  for (size_t s = 0; s < shapes.size(); ++s) {
    const QvHexShape& shape = shapes[s];
    const std::vector<QvHexVertex> perimeter = shape.Perimeter();
    if (!perimeter.empty()) {
      const std::vector<int32_t> types = QvPerimeterCornerTypes(shape, perimeter);
      const int32_t period = static_cast<int32_t>(QvCornerTypePeriod(types));
      int32_t best = kNoShapeFit, bestRotation = 0;
      for (int32_t r = 0; r < period; ++r) {
        const int32_t value = QvFusedRingsFit(fusedSites, shape, perimeter, types, r)
                                  ? QvAlignmentPenalty(sites, shape, perimeter, types, r)
                                  : kNoShapeFit;
        // The comparison starts from kNoShapeFit, so penalties that sum to -1000 or less count as
        // no fit too, for example an inward branch of 100 atoms.
        if (value > best) {
          best = value, bestRotation = r;
          if (value == 0) break;
        }
      }
      if (best > kNoShapeFit) {
        found = true;
        if (best > score) {
          score = best, rotation = bestRotation, index = static_cast<int32_t>(s);
          if (score == 0) return true;
        }
      }
    }
    // The counter runs on across calls, so the 41st shape is the last one scored in a whole
    // selection.
    if (++counter > kMaxScoredShapes - 1) return found;
  }
  return found;
}

QvMacrocycleShapeChoice QvSelectMacrocycleShape(unsigned ringSize,
                                                const std::vector<QvFusedRingSite>& fusedSites,
                                                const QvMacrocycleSites& sites) {
  QvMacrocycleShapeChoice choice;
  std::vector<QvHexShape> shapes(1);
  shapes.front().BuildCompact(ringSize);
  std::vector<QvHexShape> candidates = QvMacrocycleShapeCandidates(ringSize);
  std::move(candidates.begin(), candidates.end(), std::back_inserter(shapes));
  shapes = QvUniqueShapes(shapes);
  KeepRingSize(shapes, ringSize);
  if (shapes.empty()) return choice;
  // A shape of the right length is kept here even if no rotation fits later; score then stays at
  // kNoShapeFit, so callers must look at both fields.
  choice.hasShape = true;
  choice.shape = shapes.front();
  int32_t counter = 0;
  while (!shapes.empty()) {
    int32_t index, score, rotation;
    if (QvScoreShapes(shapes, fusedSites, sites, index, score, rotation, counter) &&
        score > choice.score) {
      choice.score = score, choice.rotation = rotation, choice.shape = shapes[index];
      if (score == 0) break;
    }
    if (counter > kMaxScoredShapes - 1) break;
    // Each round takes one cell off, so the shapes run out in the end even if the counter does not
    // stop the loop.
    shapes = QvUniqueShapes(QvAllRemovalVariants(shapes));
    KeepRingSize(shapes, ringSize);
  }
  choice.shapesScored = counter;
  return choice;
}

}  // namespace QvChem
