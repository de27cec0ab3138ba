/*
 * Turns the atom sites of a CIF block into a molecule. The QvCifFileData constructor reads the
 * document step by step, and BuildMolecule then splits the sites into bonded pieces, lets Joiner
 * move touching pieces together by whole lattice vectors, and writes atoms and bonds group by
 * group. Joiner bins the sites once, then alternates between placing a piece, which queues the
 * unplaced pieces it touches, and taking the lowest queued piece. The molecule is first written to
 * after joining has succeeded. The box translation search and the title rule stand on their own.
 */
#include "chem/structure/cif_assembly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;
using Point = std::array<double, 3>;

// Serves two purposes in the cell matrix check: entries up to this size pass as zero below the
// diagonal, and diagonal entries must exceed it, which also keeps the later divisions by them
// finite.
constexpr double kEps = 5e-8;
// Far beyond any structure: a hostile box or cell must not make the loops run for ever.
constexpr double kMaxLoopExtent = 1e6;
// Caps two different amounts: the translations listed for a box, and the estimated number of bins
// visited by a single look-up in Joiner.
constexpr std::size_t kMaxTranslations = 1000000;

// An atomic number of zero or below gets radius 0, so such a site still bonds, but only within the
// other atom's radius plus 0.45.
double Radius(int atomicNumber) {
  return atomicNumber > 0 ? QvGetCovalentRadius(static_cast<unsigned>(atomicNumber)) : 0.0;
}

// A connected piece of the structure: site indices, positions and bonds between positions.
struct Piece {
  // Parallel to xyz: entry i of both describes the same atom, and bonds refer to that index, not
  // to the site number.
  std::vector<unsigned> sites;
  std::vector<Point> xyz;
  std::vector<std::pair<unsigned, unsigned>> bonds;
  double maxRadius = 0;
};

// Gives the whole steps n, from -floor(upper/step) to floor(lower/step), that keep two intervals
// within reach of each other; inverse is 1/step. With both intervals 0 to 4, a cut-off of 2 and a
// step of 5, upper and lower are 6, 6/5 floors to 1, and n runs from -1 to 1. Intervals that
// cannot meet give from > to, hence an empty loop.
bool LoopLimits(double upper, double lower, double inverse, int& from, int& to) {
  const double a = -std::floor(upper * inverse);
  const double b = std::floor(lower * inverse);
  // Written as a negated "within range" so that NaN fails too. It has to come before the casts,
  // because converting a double that does not fit an int is undefined.
  if (!(std::fabs(a) <= kMaxLoopExtent && std::fabs(b) <= kMaxLoopExtent)) return false;
  from = static_cast<int>(a);
  to = static_cast<int>(b);
  return true;
}

// The matrix is row by row with the cell axes as columns, so m[0], m[3], m[6] are axis A. The
// triangular form lets the translation loops settle z first, then y, then x. Each test is a
// negated positive condition, so a NaN entry is refused as well. Nine entries must be present; the
// size is not tested here.
bool CellMatrixUsable(const std::vector<double>& m) {
  if (!(m[0] > kEps && std::fabs(m[3]) <= kEps && std::fabs(m[6]) <= kEps)) {
    QvErrorHandler::Warning(
        "GetLoopLimitsForLatticeTranslations...: unit cell axis-A must be along positive x-axis");
    return false;
  }
  if (!(m[4] > kEps && std::fabs(m[7]) <= kEps)) {
    QvErrorHandler::Warning(
        "GetLoopLimitsForLatticeTranslations...: unit cell axis-B must be in xy plane with "
        "positive y-coeff");
    return false;
  }
  if (!(m[8] > kEps)) {
    QvErrorHandler::Warning(
        "GetLoopLimitsForLatticeTranslations...: z-component of unit cell axis-C must be positive");
    return false;
  }
  return true;
}

// Returns false so that a caller can warn and fail in one return statement; JoiningFailed works
// the same way.
bool TooManyTranslations() {
  QvErrorHandler::Warning(
      "GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox: too many lattice translations");
  return false;
}

bool JoiningFailed() {
  QvErrorHandler::Warning("QvGetAllLatticeTranslatesOfABoxWithinCutoffAboutCentralBox failed!");
  QvErrorHandler::Warning("GetCombinedMolFromCentralMolAndMolToBeTranslated failed!");
  QvErrorHandler::Warning("GetCombinedMolFromCentralMolAndOneFragmentFromVecOfFragmentMols failed!");
  return false;
}

using Translation = std::array<int, 3>;

// Earlier in the order the lattice translations are tried in: nc outermost, na fastest.
bool Earlier(const Translation& a, const Translation& b) {
  // The c component decides first, so (5, 0, -1) comes before (-5, 0, 0); a is compared only when
  // b and c are equal.
  return a[2] != b[2] ? a[2] < b[2] : a[1] != b[1] ? a[1] < b[1] : a[0] < b[0];
}

// Joins the pieces into groups. Each group starts from the first piece not yet placed and takes,
// one after another, the first remaining piece that touches it, moved by the first translation
// that makes it touch, with a bond for every contact of that translation. A piece can only come
// to touch a group through the atoms that last joined it, so each new atom looks for the
// unplaced sites about it once; the sites are binned by their position in the cell, which makes
// every look-up a few neighbouring bins whatever the size of the group.
class Joiner {
 public:
  // Keeps references only, so the pieces, sites and matrix must outlive the object and stay
  // unchanged while Run works.
  Joiner(const std::vector<Piece>& pieces, const std::vector<QvCifFileAtomSite>& sites,
         const std::vector<double>& m)
      : pieces_(pieces), sites_(sites), m_(m) {}

  bool Run(std::vector<Piece>& groups) {
    if (!CellMatrixUsable(m_)) return JoiningFailed();
    if (!Bin()) return JoiningFailed();
    groups.clear();
    placed_.assign(pieces_.size(), false);
    queued_.assign(pieces_.size(), false);
    for (std::size_t first = 0; first < pieces_.size(); ++first) {
      if (placed_[first]) continue;
      const int group = static_cast<int>(groups.size());
      Piece& current = groups.emplace_back();
      // The first piece of a group stays where it is: zero translation, no contacts, and positions
      // copied without adding a shift. It fixes the cell in which the whole group ends up.
      Place(current, group, first, {0, 0, 0}, {}, false);
      while (!queue_.empty()) {
        // With std::greater the heap yields the smallest piece index first, which is what makes
        // the joining order follow the order of the pieces rather than the order of discovery.
        std::pop_heap(queue_.begin(), queue_.end(), std::greater<>());
        const std::size_t next = queue_.back();
        queue_.pop_back();
        Translation shift{};
        // Queued only after a contact test, which the search here repeats.
        if (!Contacts(current, group, next, shift)) return JoiningFailed();
        Place(current, group, next, shift, contacts_, true);
      }
    }
    return true;
  }

 private:
  // Where a site lies and, once placed, where it went. Its final fractional position is wrapped +
  // cell + shift; for example 1.25 is stored as wrapped 0.25 and cell 1. A group of -1 means not
  // yet placed, and index and shift mean something only after placing.
  struct Site {
    std::array<double, 3> wrapped;
    Translation cell;  // the site's fractional position less its wrapped one
    int group = -1;
    unsigned index = 0;  // in its group once placed
    Translation shift{};
  };

  // Division rounding down, where C++ rounds towards zero: with b = 4, -1 and -4 give -1 and -5
  // gives -2. b must be positive.
  static int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

  // Numbers the bins with c fastest: with counts 4, 5, 6, bin (1, 2, 3) becomes (1 * 5 + 2) * 6 +
  // 3 = 45. Indices must already lie within the counts; at 1024 bins per axis at most, the result
  // stays below 2^30 and fits.
  uint32_t Key(int64_t a, int64_t b, int64_t c) const {
    return static_cast<uint32_t>((a * counts_[1] + b) * counts_[2] + c);
  }

  // Chooses the grid, sorts every site into it and fills the maps from site to piece. It must run
  // before Near, Touch, Contacts or Place, which all read these tables.
  bool Bin() {
    double radius = 0;
    for (const QvCifFileAtomSite& site : sites_) radius = std::max(radius, Radius(site.atomicNumber));
    // Every contact is within this reach; the margin covers rounding in the fractional positions,
    // the contact test itself decides.
    const double reach = (2 * radius + 0.45) * (1 + 1e-6) + 1e-6;
    const double det = m_[0] * (m_[4] * m_[8] - m_[5] * m_[7]) - m_[1] * (m_[3] * m_[8] - m_[5] * m_[6]) +
                       m_[2] * (m_[3] * m_[7] - m_[4] * m_[6]);
    // The inverse matrix, row by row, taking Cartesian differences to fractional ones.
    const double inv[9] = {(m_[4] * m_[8] - m_[5] * m_[7]) / det, (m_[2] * m_[7] - m_[1] * m_[8]) / det,
                           (m_[1] * m_[5] - m_[2] * m_[4]) / det, (m_[5] * m_[6] - m_[3] * m_[8]) / det,
                           (m_[0] * m_[8] - m_[2] * m_[6]) / det, (m_[2] * m_[3] - m_[0] * m_[5]) / det,
                           (m_[3] * m_[7] - m_[4] * m_[6]) / det, (m_[1] * m_[6] - m_[0] * m_[7]) / det,
                           (m_[0] * m_[4] - m_[1] * m_[3]) / det};
    double images = 1;
    for (std::size_t i = 0; i < 3; ++i) {
      const double norm = std::sqrt(inv[3 * i] * inv[3 * i] + inv[3 * i + 1] * inv[3 * i + 1] +
                                    inv[3 * i + 2] * inv[3 * i + 2]);
      // The length of row i of the inverse is the most that fractional coordinate i can change per
      // unit of Cartesian distance, so this bounds the search along the axis even in a skewed
      // cell. For a rectangular cell with edge 10, a reach of 2.5 becomes 0.25, and the axis gets
      // 4 bins.
      reach_[i] = reach * norm;
      if (!std::isfinite(reach_[i])) return TooManyTranslations();
      const double count = std::floor(1 / reach_[i]);
      // Bins are at least as wide as the reach unless the reach exceeds a whole cell; then there
      // is one bin, and the look-up visits it repeatedly as different images.
      counts_[i] = count >= 1024 ? 1024 : count < 1 ? 1 : static_cast<int64_t>(count);
      // An interval of length L covers at most L + 2 whole-numbered bins, so the product bounds
      // the bins one look-up visits. It grows large when the cell is tiny beside the reach.
      images *= 2 * reach_[i] * static_cast<double>(counts_[i]) + 2;
    }
    if (images > static_cast<double>(kMaxTranslations)) return TooManyTranslations();
    site_.resize(sites_.size());
    std::vector<std::pair<uint32_t, unsigned>> keyed(sites_.size());
    for (unsigned s = 0; s < sites_.size(); ++s) {
      Site& site = site_[s];
      int64_t bin[3];
      for (std::size_t i = 0; i < 3; ++i) {
        const double f = sites_[s].fractional[i];
        const double floor = std::floor(f);
        site.wrapped[i] = f - floor;
        site.cell[i] = static_cast<int>(floor);
        // The clamp matters at the upper edge: a fractional value of -1e-20 has floor -1 and wraps
        // to exactly 1.0 by rounding, which would be bin 4 of 4 and goes into bin 3 instead.
        bin[i] = std::clamp<int64_t>(static_cast<int64_t>(site.wrapped[i] * static_cast<double>(counts_[i])), 0,
                                     counts_[i] - 1);
      }
      keyed[s] = {Key(bin[0], bin[1], bin[2]), s};
    }
    // Sorting by bin, then site, makes the sites of each bin one contiguous run of order_.
    std::sort(keyed.begin(), keyed.end());
    order_.resize(keyed.size());
    for (std::size_t k = 0; k < keyed.size(); ++k) {
      order_[k] = keyed[k].second;
      // Half-open range into order_: sorted keys 7, 7, 9 give bin 7 the range [0, 2) and bin 9 the
      // range [2, 3). Empty bins get no entry.
      auto& range = bins_[keyed[k].first];
      if (k == 0 || keyed[k - 1].first != keyed[k].first) range.first = static_cast<unsigned>(k);
      range.second = static_cast<unsigned>(k + 1);
    }
    pieceOf_.resize(sites_.size());
    local_.resize(sites_.size());
    for (std::size_t p = 0; p < pieces_.size(); ++p)
      for (std::size_t u = 0; u < pieces_[p].sites.size(); ++u) {
        // Relies on each site belonging to exactly one piece, as the component search in
        // BuildMolecule ensures.
        pieceOf_[pieces_[p].sites[u]] = static_cast<unsigned>(p);
        local_[pieces_[p].sites[u]] = static_cast<unsigned>(u);
      }
    return true;
  }

  // Every site with an image about the wrapped point, and that image's cell offset j.
  template <class F>
  void Near(const std::array<double, 3>& w, F&& visit) const {
    int64_t lo[3], hi[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const double n = static_cast<double>(counts_[i]);
      // These bin numbers are deliberately not wrapped: values below 0 or from the count upwards
      // stand for bins in neighbouring cells.
      lo[i] = static_cast<int64_t>(std::floor((w[i] - reach_[i]) * n));
      hi[i] = static_cast<int64_t>(std::floor((w[i] + reach_[i]) * n));
    }
    for (int64_t a = lo[0]; a <= hi[0]; ++a)
      for (int64_t b = lo[1]; b <= hi[1]; ++b)
        for (int64_t c = lo[2]; c <= hi[2]; ++c) {
          // Splits the running number into a real bin and a cell offset. With 4 bins, a = -1 gives
          // bin 3 and offset -1, so a site at 0.98 is seen as its image at -0.02. Whole bins are
          // visited, so sites beyond the reach, and the searching site itself, also arrive; the
          // visitor has to test them.
          const int64_t ba = a - FloorDiv(a, counts_[0]) * counts_[0];
          const int64_t bb = b - FloorDiv(b, counts_[1]) * counts_[1];
          const int64_t bc = c - FloorDiv(c, counts_[2]) * counts_[2];
          const auto found = bins_.find(Key(ba, bb, bc));
          if (found == bins_.end()) continue;
          const Translation j = {static_cast<int>(FloorDiv(a, counts_[0])),
                                 static_cast<int>(FloorDiv(b, counts_[1])),
                                 static_cast<int>(FloorDiv(c, counts_[2]))};
          for (unsigned k = found->second.first; k < found->second.second; ++k) visit(order_[k], j);
        }
  }

  // The contact test of an atom of the group and a site of a piece moved by t, computed as the
  // moved piece's own positions are.
  bool Touch(const Point& atom, int atomNumber, unsigned site, const Translation& t) const {
    const std::vector<double>& m = m_;
    const double shift[3] = {m[0] * t[0] + m[1] * t[1] + m[2] * t[2], m[3] * t[0] + m[4] * t[1] + m[5] * t[2],
                             m[6] * t[0] + m[7] * t[1] + m[8] * t[2]};
    const Point& xyz = pieces_[pieceOf_[site]].xyz[local_[site]];
    const double limit = Radius(atomNumber) + Radius(sites_[site].atomicNumber) + 0.45;
    const double limit2 = limit * limit;
    double sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      const double d = atom[i] - (xyz[i] + shift[i]);
      sum += d * d;
      // The sum only grows, so the test can stop after any axis. The negated form also turns a NaN
      // distance into no contact.
      if (!(sum <= limit2)) return false;
    }
    return true;
  }

  // The first translation by which a piece touches the group, and its contacts then as (group
  // atom, piece atom) pairs in the order of the piece's atoms; false when it does not touch.
  bool Contacts(const Piece& current, int group, std::size_t index, Translation& best) {
    contacts_.clear();
    found_.clear();
    const Piece& piece = pieces_[index];
    for (unsigned u = 0; u < piece.sites.size(); ++u) {
      const Site& mine = site_[piece.sites[u]];
      Near(mine.wrapped, [&](unsigned s, const Translation& j) {
        const Site& other = site_[s];
        if (other.group != group) return;
        Translation t;
        // The translation that puts the piece's atom beside the group's atom. With a piece atom at
        // 0.02 and an unshifted group atom at 0.98, the image found is at -0.02, j = -1, and t = 0
        // + 0 - 0 + 1 = 1, moving the piece atom to 1.02.
        for (std::size_t i = 0; i < 3; ++i) t[i] = other.cell[i] + other.shift[i] - mine.cell[i] - j[i];
        if (Touch(current.xyz[other.index], sites_[s].atomicNumber, piece.sites[u], t))
          found_.push_back({t, {other.index, u}});
      });
    }
    if (found_.empty()) return false;
    // found_ is in bin order, so the earliest translation has to be searched for rather than taken
    // from the front.
    best = found_.front().first;
    for (const auto& [t, pair] : found_)
      if (Earlier(t, best)) best = t;
    // Contacts under other translations are dropped, since the piece is placed only once; a piece
    // that meets the group on two sides through different cells is bonded on one side.
    for (const auto& [t, pair] : found_)
      if (t == best) contacts_.emplace_back(pair);
    std::sort(contacts_.begin(), contacts_.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return true;
  }

  // The piece into the group, moved by t, then every unplaced piece it touches queued.
  void Place(Piece& current, int group, std::size_t index, const Translation& t,
             const std::vector<std::pair<unsigned, unsigned>>& contacts, bool moved) {
    const Piece& piece = pieces_[index];
    placed_[index] = true;
    const unsigned offset = static_cast<unsigned>(current.xyz.size());
    // Contacts pair a group index with an index in the piece, so only the second is offset:
    // joining a group of 5 atoms, contact (2, 0) becomes bond 2-5. offset must be taken before
    // atoms are appended.
    for (const auto& [c, u] : contacts) current.bonds.emplace_back(c, offset + u);
    for (const auto& [a, b] : piece.bonds) current.bonds.emplace_back(offset + a, offset + b);
    const std::vector<double>& m = m_;
    const double shift[3] = {m[0] * t[0] + m[1] * t[1] + m[2] * t[2], m[3] * t[0] + m[4] * t[1] + m[5] * t[2],
                             m[6] * t[0] + m[7] * t[1] + m[8] * t[2]};
    for (std::size_t u = 0; u < piece.sites.size(); ++u) {
      Site& site = site_[piece.sites[u]];
      // All atoms of the piece are marked before the look-ups below begin, so a piece never queues
      // itself through its own periodic images, and an endless chain or network ends after one
      // copy.
      site.group = group;
      site.index = offset + static_cast<unsigned>(u);
      site.shift = t;
      current.sites.push_back(piece.sites[u]);
      Point p = piece.xyz[u];
      if (moved)
        for (std::size_t i = 0; i < 3; ++i) p[i] = piece.xyz[u][i] + shift[i];
      current.xyz.push_back(p);
    }
    for (std::size_t u = 0; u < piece.sites.size(); ++u) {
      const unsigned atomSite = piece.sites[u];
      const Site& atom = site_[atomSite];
      const Point& xyz = current.xyz[offset + u];
      Near(atom.wrapped, [&](unsigned s, const Translation& j) {
        const Site& other = site_[s];
        const unsigned owner = pieceOf_[s];
        if (other.group >= 0 || queued_[owner]) return;
        Translation tt;
        // The same relation as in Contacts seen from the group's side, hence the opposite sign of
        // j: from an atom at 0.98 the site at 0.02 is found at 1.02 with j = 1, and tt is again 1.
        for (std::size_t i = 0; i < 3; ++i) tt[i] = atom.cell[i] + atom.shift[i] - other.cell[i] + j[i];
        if (!Touch(xyz, sites_[atomSite].atomicNumber, s, tt)) return;
        // Set once and never reset, so a piece enters the heap at most once. Run empties the heap
        // before starting another group, so the queued pieces all go to the group that found them.
        queued_[owner] = true;
        queue_.push_back(owner);
        std::push_heap(queue_.begin(), queue_.end(), std::greater<>());
      });
    }
  }

  const std::vector<Piece>& pieces_;
  const std::vector<QvCifFileAtomSite>& sites_;
  const std::vector<double>& m_;
  std::array<double, 3> reach_{};
  // Bins per axis, from 1 to 1024; never zero, since Near divides by them.
  std::array<int64_t, 3> counts_ = {1, 1, 1};
  std::vector<Site> site_;
  std::vector<unsigned> pieceOf_, local_;
  std::vector<unsigned> order_;
  std::unordered_map<uint32_t, std::pair<unsigned, unsigned>> bins_;
  std::vector<bool> placed_, queued_;
  std::vector<std::size_t> queue_;
  // Scratch lists of Contacts, cleared at each call. Run passes contacts_ to Place by reference,
  // so Place must not change it.
  std::vector<std::pair<Translation, std::pair<unsigned, unsigned>>> found_;
  std::vector<std::pair<unsigned, unsigned>> contacts_;
};

void AddBond(QvMolBase& mol, QvAtomBase* a, QvAtomBase* b) {
  QvBondBase* bond = mol.NewBond(a, b, 0);
  // Without a bond object the pair is skipped and building goes on.
  if (bond == nullptr) return;
  bond->SetIntType(1);
  bond->SetType("1");
  bond->SetOrder(1);
}

}  // namespace

// Axis C may have x and y parts and axis B an x part, so z is settled first, and the box is
// shifted by the chosen nc and nb before the limits for y and x are computed.
bool GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(
    std::vector<std::vector<int>>& out, const std::vector<double>& fmin,
    const std::vector<double>& fmax, const std::vector<double>& cmin,
    const std::vector<double>& cmax, double r, const std::vector<double>& m) {
  out.clear();
  if (fmin.size() != 3 || fmax.size() != 3 || cmin.size() != 3 || cmax.size() != 3) {
    QvErrorHandler::Warning(
        "GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox: box limits wrong size!");
    return false;
  }
  if (m.size() != 9) {
    QvErrorHandler::Warning(
        "GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox: unitCellMatrix wrong size!");
    return false;
  }
  if (!CellMatrixUsable(m)) return false;
  const auto tooMany = [] { return TooManyTranslations(); };
  int ncFrom = 0, ncTo = 0;
  if (!LoopLimits(fmax[2] - (cmin[2] - r), cmax[2] + r - fmin[2], 1 / m[8], ncFrom, ncTo))
    return tooMany();
  for (int nc = ncFrom; nc <= ncTo; ++nc) {
    // The limits come from a product with a rounded reciprocal, so each candidate is tested again
    // on the actual coordinates.
    if (!(fmax[2] + nc * m[8] >= cmin[2] - r && fmin[2] + nc * m[8] <= cmax[2] + r)) continue;
    const double yhi = fmax[1] + nc * m[5], ylo = fmin[1] + nc * m[5];
    int nbFrom = 0, nbTo = 0;
    if (!LoopLimits(yhi - (cmin[1] - r), cmax[1] + r - ylo, 1 / m[4], nbFrom, nbTo)) return tooMany();
    for (int nb = nbFrom; nb <= nbTo; ++nb) {
      if (!(yhi + nb * m[4] >= cmin[1] - r && ylo + nb * m[4] <= cmax[1] + r)) continue;
      const double xhi = fmax[0] + nb * m[1] + nc * m[2], xlo = fmin[0] + nb * m[1] + nc * m[2];
      int naFrom = 0, naTo = 0;
      if (!LoopLimits(xhi - (cmin[0] - r), cmax[0] + r - xlo, 1 / m[0], naFrom, naTo))
        return tooMany();
      for (int na = naFrom; na <= naTo; ++na) {
        if (!(xhi + na * m[0] >= cmin[0] - r && xlo + na * m[0] <= cmax[0] + r)) continue;
        if (out.size() >= kMaxTranslations) {
          out.clear();
          return tooMany();
        }
        out.push_back({na, nb, nc});
      }
    }
  }
  return true;
}

// Every early return leaves ok false. A later failure can still leave entry filled in, so callers
// should go by ok and not by the members. The extra fields are read without a check, so they
// cannot stop the reading here.
QvCifFileData::QvCifFileData(const gemmi::cif::Document& doc, const std::string& title,
                             unsigned flavour) {
  std::string cellSetting, nameHM, nameHall;
  int number = 0;
  std::vector<std::string> symops;
  std::vector<double> cell;
  QvCifExtraFields fields;
  if (!QvReadCifSymmetry(doc, cellSetting, nameHM, nameHall, number, symops)) return;
  if (!QvReadCifUnitCell(doc, cell)) return;
  QvReadCifExtraFields(doc, fields);
  QvCifFileEntry made =
      QvMakeCifFileEntry(title, cellSetting, nameHM, nameHall, number, cell, symops, fields);
  if (!made.valid) return;
  entry = std::move(made);
  std::vector<double> matrix;
  if (!entry.GetCellMatrix(matrix)) return;
  QvCifFileAtomSiteSet set;
  // The matrix has to come from the finished entry first, as the site reader takes it as input.
  if (!set.Read(doc, flavour, matrix)) return;
  set.ok = true;
  siteSet = std::move(set);
  ok = true;
}

bool QvCifFileData::BuildMolecule(QvMolBase& mol) const {
  if (!ok) return false;
  std::vector<double> m;
  if (!entry.GetCellMatrix(m) || !siteSet.ok) return false;
  const std::vector<QvCifFileAtomSite>& sites = siteSet.kept;
  const std::size_t n = sites.size();
  std::vector<std::vector<unsigned>> bonds;
  QvGetCifSiteBonds(bonds, sites, true, false, m);

  // Components in the order of their first site, each with its sites ascending and its bonds
  // in the order the molecule would list them.
  std::vector<int> component(n, -1);
  std::vector<Piece> pieces;
  std::vector<unsigned> local(n, 0);
  // Grows each component breadth first over the neighbour lists. A site is marked when it is
  // added, not when visited, so rings cannot add it twice; the loop goes by index because members
  // grows while it runs.
  for (unsigned start = 0; start < n; ++start) {
    if (component[start] >= 0) continue;
    const int id = static_cast<int>(pieces.size());
    std::vector<unsigned> members = {start};
    component[start] = id;
    for (std::size_t k = 0; k < members.size(); ++k)
      for (unsigned nbr : bonds[members[k]])
        if (component[nbr] < 0) {
          component[nbr] = id;
          members.push_back(nbr);
        }
    // Restores ascending site order after the search, which followed the bonds; local then maps a
    // site to its place in the piece.
    std::sort(members.begin(), members.end());
    Piece& piece = pieces.emplace_back();
    for (unsigned site : members) {
      local[site] = static_cast<unsigned>(piece.sites.size());
      piece.sites.push_back(site);
      const std::vector<double> xyz = QvFractionalToCartesian(sites[site].fractional, m);
      piece.xyz.push_back({xyz[0], xyz[1], xyz[2]});
      piece.maxRadius = std::max(piece.maxRadius, Radius(sites[site].atomicNumber));
    }
  }
  for (unsigned i = 0; i < n; ++i)
    for (unsigned k : bonds[i])
      if (k > i) pieces[static_cast<std::size_t>(component[i])].bonds.emplace_back(local[i], local[k]);
  // Reached with no kept sites: the result is false and mol has not been touched.
  if (pieces.empty()) return false;

  std::vector<Piece> groups;
  // A single piece has nothing to join, so the cell check and binning are skipped.
  if (pieces.size() == 1) {
    groups.push_back(std::move(pieces.front()));
  } else if (!Joiner(pieces, sites, m).Run(groups)) {
    return false;
  }

  mol.SetDimension(3);
  mol.SetTitle(entry.title);
  std::vector<QvAtomBase*> atoms;
  for (const Piece& group : groups) {
    // Bond indices count within their group, so the atom list starts anew for each one.
    atoms.clear();
    for (std::size_t i = 0; i < group.sites.size(); ++i) {
      const QvCifFileAtomSite& site = sites[group.sites[i]];
      QvAtomBase* atom = mol.NewAtom(0u);
      // Negative atomic numbers become 0, as the conversion to unsigned would otherwise give a
      // huge number.
      atom->SetAtomicNum(static_cast<unsigned>(std::max(site.atomicNumber, 0)));
      atom->SetName(site.label);
      mol.SetCoords(atom, group.xyz[i][0], group.xyz[i][1], group.xyz[i][2]);
      atoms.push_back(atom);
    }
    for (const auto& [a, b] : group.bonds) AddBond(mol, atoms[a], atoms[b]);
  }
  // By now the atoms and bonds are in mol, so a false from here leaves them there, unlike the
  // earlier failures.
  return entry.AttachToMol(mol);
}

std::string QvSmallMoleculeCIFTitle(const std::string& blockName, const std::string& fileName) {
  // The prefix goes only when something follows it: "CSD_CIF_ABC" becomes "ABC", while "CSD_CIF_"
  // alone stays. The test below sees the shortened name, so "CSD_CIF_I" counts as "I".
  const std::string name = blockName.size() > 8 && blockName.compare(0, 8, "CSD_CIF_") == 0
                               ? blockName.substr(8)
                               : blockName;
  if (name == "I" || name == "global") {
    // The base name: a folder's dots say nothing about the file.
    const std::size_t slash = fileName.find_last_of('/');
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.find('.');
    // Cuts at the first dot, so "a.b/xy12.cif.gz" gives "xy12". A base name without a dot, or
    // starting with one, gives an empty title.
    return dot == std::string::npos || dot == 0 ? std::string() : base.substr(0, dot);
  }
  return name;
}

}  // namespace QvChem
