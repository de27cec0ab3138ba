/*
 * Filters and checks the atom sites of a crystal cell: sites can be set aside by occupancy or
 * merged as duplicates, periodic images are refused, and a hydrogen must end up with exactly one
 * bond. Read() fills sites, ApplyFlavor() derives kept and setAside from them, and the two checks
 * then work on kept, so the filters have to run first. Merging and the image check share
 * FindSite(), which compares a site with those accepted so far. That lookup and the bond search
 * narrow their pairs with a SiteGrid built from the same cell matrix as the distances.
 */
#include "chem/structure/cif_atom_sites.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "chem/model/element_data.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

// Both limits are exclusive: exactly 0.1 is already a near collision, exactly 0.3 a separate site.
constexpr double kSameSite = 0.1;
constexpr double kNearCollision = 0.3;
// The limit itself counts as partial, so 0.55 is set aside and 0.56 stays.
constexpr double kPartialOccupancy = 0.55;

// %g with six significant digits, whatever the C locale says.
std::string General(double value) {
  // Six digits, sign, point and exponent need far fewer than 64 characters, so the conversion
  // cannot run out of room.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

// An atomic number of 0 or less never reaches the unsigned cast and counts as radius 0.
double Radius(int atomicNumber) {
  return atomicNumber > 0 ? QvGetCovalentRadius(static_cast<unsigned>(atomicNumber)) : 0.0;
}

// Halves go up: 0.5 gives 1 and -0.5 gives 0. std::round would take -0.5 to -1 and so break the
// half-open range of the minimum-image difference.
double NearestInteger(double d) { return std::floor(d + 0.5); }

// The periodic case drops whole cells from each fractional difference before the matrix turns it
// into angstrom. In a cubic cell of edge 10, x values of 0.95 and 0.05 differ by 0.9, which
// becomes -0.1 and so 1 angstrom instead of 9.
double Distance(const double* p, const double* q, const std::vector<double>& m, bool periodic) {
  double d[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = p[i] - q[i];
    if (periodic) d[i] -= NearestInteger(d[i]);
  }
  const double x = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
  const double y = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
  const double z = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
  return std::sqrt(x * x + y * y + z * z);
}

// Sites binned by fractional coordinates, each bin at least one cut-off wide along its axis
// (the axis' reciprocal length times the cut-off), so that every pair closer than the cut-off
// lies in neighbouring bins. Periodic grids wrap the bins around the cell.
class SiteGrid {
 public:
  SiteGrid(const std::vector<double>& m, double cutoff, bool periodic) : periodic_(periodic) {
    // Rows of the inverse of M: a fractional difference is at most cutoff * |row| per axis.
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    const double inv[9] = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                           (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                           (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                           (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                           (m[0] * m[4] - m[1] * m[3]) / det};
    for (int i = 0; i < 3; ++i) {
      const double norm = std::sqrt(inv[3 * i] * inv[3 * i] + inv[3 * i + 1] * inv[3 * i + 1] +
                                    inv[3 * i + 2] * inv[3 * i + 2]);
      // In a cubic cell of edge 10 each row of the inverse has length 0.1, so a cut-off of 0.3
      // needs bins at least 0.03 wide.
      double width = cutoff * norm;
      // The negated test also catches NaN, which a singular matrix can produce through det = 0. A
      // periodic grid then has a single bin on that axis and skips nothing along it.
      if (!(width > 0) || !std::isfinite(width)) width = 1;
      if (periodic_) {
        // Rounding down keeps bins no narrower than the cut-off: 1 / 0.03 gives 33 bins of about
        // 0.0303. The limits are applied to the double, so a huge quotient is never cast, and the
        // cap at 1024 only widens bins.
        const double count = std::floor(1 / width);
        counts_[i] = count >= 1024 ? 1024 : count < 1 ? 1 : static_cast<int64_t>(count);
        width_[i] = 1.0 / static_cast<double>(counts_[i]);
      } else {
        width_[i] = width;
      }
    }
  }

  // Only the index is stored, so it has to remain the site's position in the vector that is
  // searched later.
  void Insert(unsigned index, const std::vector<double>& fractional) {
    bins_[Key(Bin(fractional))].push_back(index);
  }

  // Every inserted site in the bins around the point, each once.
  template <class F>
  void Near(const std::vector<double>& fractional, F&& visit) const {
    const std::array<int64_t, 3> bin = Bin(fractional);
    std::array<std::vector<int64_t>, 3> axes;
    for (int i = 0; i < 3; ++i) {
      // With one or two bins the offsets -1, 0 and 1 would wrap onto the same bin more than once
      // and visit its sites repeatedly, so the bins are listed directly.
      if (periodic_ && counts_[i] < 3) {
        for (int64_t b = 0; b < counts_[i]; ++b) axes[i].push_back(b);
      } else {
        // Adding the count keeps the left side of % from going negative: bin 0 with offset -1
        // among 33 bins gives 32.
        for (int64_t d = -1; d <= 1; ++d)
          axes[i].push_back(periodic_ ? (bin[i] + d + counts_[i]) % counts_[i] : bin[i] + d);
      }
    }
    for (int64_t a : axes[0])
      for (int64_t b : axes[1])
        for (int64_t c : axes[2]) {
          const auto found = bins_.find(Key({a, b, c}));
          if (found == bins_.end()) continue;
          for (unsigned index : found->second) visit(index);
        }
  }

 private:
  std::array<int64_t, 3> Bin(const std::vector<double>& f) const {
    std::array<int64_t, 3> bin{};
    for (int i = 0; i < 3; ++i) {
      double v = f[static_cast<std::size_t>(i)];
      if (periodic_) {
        // Moves the coordinate into the cell: 1.25 and -0.75 both become 0.25, bin 8 of 33. A tiny
        // negative such as -1e-20 rounds to exactly 1.0, which would land one past the last bin
        // without the min().
        v -= std::floor(v);
        bin[i] = std::min<int64_t>(counts_[i] - 1, static_cast<int64_t>(v * static_cast<double>(counts_[i])));
      } else {
        // Coordinates are bounded when read; the clamp keeps the conversion defined anyway.
        const double b = std::floor(v / width_[i]);
        bin[i] = static_cast<int64_t>(std::clamp(b, -1e15, 1e15));
      }
    }
    return bin;
  }

  struct BinKey {
    int64_t a, b, c;
    bool operator==(const BinKey& o) const { return a == o.a && b == o.b && c == o.c; }
  };
  struct BinHash {
    std::size_t operator()(const BinKey& k) const {
      return static_cast<std::size_t>(k.a * 73856093LL ^ k.b * 19349663LL ^ k.c * 83492791LL);
    }
  };
  static BinKey Key(const std::array<int64_t, 3>& b) { return {b[0], b[1], b[2]}; }

  bool periodic_;
  std::array<int64_t, 3> counts_ = {1, 1, 1};
  std::array<double, 3> width_ = {1, 1, 1};
  std::unordered_map<BinKey, std::vector<unsigned>, BinHash> bins_;
};

// Outcome of one lookup. found is the index of the first coinciding site, or the number of
// accepted sites when there is none or the lookup failed. matches lists coinciding sites and,
// last, the one that caused a near collision.
struct Search {
  bool nearCollision = false;
  bool elementMismatch = false;
  std::vector<std::size_t> matches;
  std::size_t found = 0;
};

// The site among the accepted ones, as a scan of them in order would find it; the grid only
// skips sites that are 0.3 angstrom or more away.
Search FindSite(const QvCifFileAtomSite& site, const std::vector<QvCifFileAtomSite>& accepted,
                const SiteGrid& grid, const std::vector<double>& matrix,
                std::vector<unsigned>& candidates) {
  Search search;
  search.found = accepted.size();
  candidates.clear();
  grid.Near(site.fractional, [&](unsigned index) { candidates.push_back(index); });
  // The first near collision or mismatch ends the scan, so candidates must be in ascending order
  // for a result that does not depend on how the grid delivers them.
  std::sort(candidates.begin(), candidates.end());
  for (unsigned i : candidates) {
    const double d =
        Distance(site.fractional.data(), accepted[i].fractional.data(), matrix, true);
    if (!(d < kNearCollision)) continue;
    // An earlier candidate may already have set found, so it is put back to mean none.
    if (d >= kSameSite) {
      search.nearCollision = true;
      search.matches.push_back(i);
      search.found = accepted.size();
      return search;
    }
    if (accepted[i].atomicNumber != site.atomicNumber) {
      search.elementMismatch = true;
      search.found = accepted.size();
      return search;
    }
    search.matches.push_back(i);
    // Later matches only lengthen the list; ReportSearch() turns more than one into a failure.
    if (search.matches.size() == 1) search.found = i;
  }
  return search;
}

// Needs the same accepted list the lookup ran on, since matches holds indices into it. The near
// collision is tested first because its matches can also number more than one.
bool ReportSearch(const Search& search, const QvCifFileAtomSite& site,
                  const std::vector<QvCifFileAtomSite>& accepted, bool detailed) {
  if (search.nearCollision) {
    QvErrorHandler::Warning("FindCifFileAtomSiteInVecOfCifFileAtomSites: near collision");
    if (detailed) {
      std::string text = "atoms involved: " + site.ToString() + "\n matches: ";
      for (std::size_t i : search.matches) text += accepted[i].ToString() + "\n";
      QvErrorHandler::Warning(text);
    }
    return false;
  }
  if (search.elementMismatch) {
    QvErrorHandler::Warning("FindCifFileAtomSiteInVecOfCifFileAtomSites: element mismatch!");
    return false;
  }
  if (search.matches.size() > 1) {
    QvErrorHandler::Warning("FindCifFileAtomSiteInVecOfCifFileAtomSites: more than one match!");
    return false;
  }
  return true;
}

}  // namespace

std::string QvCifFileAtomSite::ToString() const {
  // Numbers outside 1 to 118 get an empty symbol instead of a lookup. A null symbol is treated
  // alike, as appending a null pointer to a string is undefined.
  const char* symbol = atomicNumber > 0 && atomicNumber <= 118
                           ? QvGetAtomicSymbol(static_cast<unsigned>(atomicNumber))
                           : "";
  std::string text = label + " element: " + (symbol != nullptr ? symbol : "") +
                     "; frac coords: (" + General(fractional[0]) + ", " + General(fractional[1]) +
                     ", " + General(fractional[2]) + ")";
  // The default of -1 means no occupancy was set; the limit of -0.5 still lets a real 0 be
  // printed.
  if (occupancy > -0.5) text += " occupancy: " + General(occupancy);
  return text;
}

std::vector<double> QvFractionalToCartesian(const std::vector<double>& f,
                                            const std::vector<double>& m) {
  return {m[0] * f[0] + m[1] * f[1] + m[2] * f[2], m[3] * f[0] + m[4] * f[1] + m[5] * f[2],
          m[6] * f[0] + m[7] * f[1] + m[8] * f[2]};
}

std::vector<double> QvMinimumImageFractionalDifference(const std::vector<double>& p,
                                                       const std::vector<double>& q) {
  std::vector<double> d(3);
  for (int i = 0; i < 3; ++i) {
    d[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i)] - q[static_cast<std::size_t>(i)];
    d[static_cast<std::size_t>(i)] -= NearestInteger(d[static_cast<std::size_t>(i)]);
  }
  return d;
}

double QvCifSiteDistance(const std::vector<double>& p, const std::vector<double>& q,
                         const std::vector<double>& matrix) {
  return Distance(p.data(), q.data(), matrix, false);
}

double QvCifSiteDistancePBC(const std::vector<double>& p, const std::vector<double>& q,
                            const std::vector<double>& matrix) {
  return Distance(p.data(), q.data(), matrix, true);
}

void QvGetCifSiteBonds(std::vector<std::vector<unsigned>>& bonds,
                       const std::vector<QvCifFileAtomSite>& sites, bool repairHydrogens,
                       bool periodic, const std::vector<double>& matrix) {
  const std::size_t n = sites.size();
  bonds.assign(n, {});
  if (n == 0) return;
  double maxRadius = 0;
  for (const QvCifFileAtomSite& s : sites) maxRadius = std::max(maxRadius, Radius(s.atomicNumber));
  const double hydrogen = Radius(1);
  // The grid must reach both the longest first-pass bond and the longest repair. With radii of 0.3
  // for hydrogen and 0.8 as the largest these are 2.05 and 2.0; with hydrogen alone they are 1.05
  // and 1.5, so neither covers the other in general.
  const double repairCutoff = hydrogen + maxRadius + 0.9;
  SiteGrid grid(matrix, std::max(2 * maxRadius + 0.45, repairCutoff), periodic);
  for (unsigned i = 0; i < n; ++i) grid.Insert(i, sites[i].fractional);
  for (unsigned i = 0; i < n; ++i) {
    const double ri = Radius(sites[i].atomicNumber);
    grid.Near(sites[i].fractional, [&](unsigned k) {
      // Near() also yields the site itself and shows a pair from both ends; taking higher indices
      // only records each bond once.
      if (k <= i) return;
      const double d = Distance(sites[i].fractional.data(), sites[k].fractional.data(), matrix, periodic);
      if (d < ri + Radius(sites[k].atomicNumber) + 0.45) {
        bonds[i].push_back(k);
        bonds[k].push_back(i);
      }
    });
  }
  if (repairHydrogens) {
    // Counts are frozen before the repairs. A hydrogen that had one bond is left alone even if
    // that bond went to another hydrogen whose repair removes it.
    std::vector<std::size_t> counts(n);
    for (std::size_t i = 0; i < n; ++i) counts[i] = bonds[i].size();
    for (unsigned g = 0; g < n; ++g) {
      if (sites[g].atomicNumber != 1 || counts[g] == 1) continue;
      // Bonds are stored at both ends, so g has to leave its partners' lists before its own is
      // cleared.
      for (unsigned partner : bonds[g]) {
        std::vector<unsigned>& back = bonds[partner];
        back.erase(std::remove(back.begin(), back.end(), g), back.end());
      }
      bonds[g].clear();
      double best = std::numeric_limits<double>::max();
      std::size_t nearest = n;
      const auto consider = [&](unsigned p) {
        if (sites[p].atomicNumber == 1) return;
        const double d = Distance(sites[g].fractional.data(), sites[p].fractional.data(), matrix, periodic);
        // Ties go to the lower index, which keeps the choice independent of the grid's visiting
        // order.
        if (d < best || (d == best && p < nearest)) {
          best = d;
          nearest = p;
        }
      };
      grid.Near(sites[g].fractional, consider);
      // Outside the grid's reach only a hydrogen with several bonds still takes a partner.
      if (nearest == n && counts[g] > 1)
        for (unsigned p = 0; p < n; ++p) consider(p);
      if (nearest == n) continue;
      // With radii 0.3 and 0.8, an unbonded hydrogen 1.7 away missed the first-pass limit of 1.55
      // but is within 2.0 here.
      if (counts[g] > 1 || best < hydrogen + Radius(sites[nearest].atomicNumber) + 0.9) {
        bonds[g].push_back(static_cast<unsigned>(nearest));
        bonds[nearest].push_back(g);
      }
    }
  }
  for (std::vector<unsigned>& list : bonds) std::sort(list.begin(), list.end());
}

void QvZeroUnknownSiteOccupancies(std::vector<QvCifFileAtomSite>& sites) {
  for (QvCifFileAtomSite& site : sites)
    if (site.label.find('?') != std::string::npos) site.occupancy = 0;
}

bool QvMergeDuplicateCifSites(const std::vector<QvCifFileAtomSite>& in,
                              std::vector<QvCifFileAtomSite>& kept,
                              std::vector<QvCifFileAtomSite>& removed,
                              const std::vector<double>& matrix) {
  kept.clear();
  removed.clear();
  // Only kept sites enter the grid, so a duplicate is measured against kept sites and not against
  // removed ones.
  SiteGrid grid(matrix, kNearCollision, true);
  std::vector<unsigned> candidates;
  for (const QvCifFileAtomSite& site : in) {
    const Search search = FindSite(site, kept, grid, matrix, candidates);
    if (!ReportSearch(search, site, kept, true)) return false;
    if (search.found == kept.size()) {
      // Taken before push_back(), the size is the position the site is about to get.
      grid.Insert(static_cast<unsigned>(kept.size()), site.fractional);
      kept.push_back(site);
    } else {
      removed.push_back(site);
    }
  }
  return true;
}

// After a merge this passes, since merging has already run the same lookups on the same sites in
// the same order. It matters when duplicates were left in.
bool QvCheckCifSiteImages(const QvCifFileAtomSiteSet& set, const std::vector<double>& matrix) {
  std::vector<QvCifFileAtomSite> accepted;
  SiteGrid grid(matrix, kNearCollision, true);
  std::vector<unsigned> candidates;
  for (const QvCifFileAtomSite& site : set.kept) {
    const Search search = FindSite(site, accepted, grid, matrix, candidates);
    if (!ReportSearch(search, site, accepted, false)) return false;
    if (search.found != accepted.size()) {
      QvErrorHandler::Warning("atom site has a pbc image!");
      QvErrorHandler::Warning("test site: " + site.ToString() + "\nimage site: " +
                              accepted[search.found].ToString() + "\n");
      return false;
    }
    grid.Insert(static_cast<unsigned>(accepted.size()), site.fractional);
    accepted.push_back(site);
  }
  return true;
}

bool QvCifFileAtomSiteSet::ApplyFlavor(unsigned flavour, const std::vector<double>& matrix) {
  // Starts again from sites, so a second call with other flags does not build on the first.
  kept = sites;
  setAside.clear();
  // Has to come before the split: a zeroed occupancy counts as partial, so with both flags a site
  // labelled with '?' goes to setAside.
  if (flavour & QvIFlavor::CIF::ZeroUnknownOccupancy) QvZeroUnknownSiteOccupancies(kept);
  if (flavour & QvIFlavor::CIF::SetAsidePartialOccupancy) {
    std::vector<QvCifFileAtomSite> high;
    for (QvCifFileAtomSite& site : kept)
      (site.occupancy <= kPartialOccupancy ? setAside : high).push_back(std::move(site));
    kept = std::move(high);
  }
  if (!(flavour & QvIFlavor::CIF::MergeDuplicateSites)) return true;
  std::vector<QvCifFileAtomSite> merged, removed;
  // The merge writes to local lists, so a failure leaves kept as the previous filters made it.
  if (!QvMergeDuplicateCifSites(kept, merged, removed, matrix)) return false;
  kept = std::move(merged);
  setAside.insert(setAside.end(), removed.begin(), removed.end());
  return true;
}

bool QvCifFileAtomSiteSet::CheckHydrogens(const std::vector<double>& matrix) const {
  std::vector<std::vector<unsigned>> bonds;
  // The repair is on, so a hydrogen is reported only if it lacks exactly one bond even after it.
  // The first such site ends the check.
  QvGetCifSiteBonds(bonds, kept, true, true, matrix);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].atomicNumber != 1 || bonds[i].size() == 1) continue;
    QvErrorHandler::Warning("hydrogen atom site not uniquely bonded!");
    std::string text = "site " + std::to_string(i) + ": " + kept[i].ToString();
    if (bonds[i].empty()) {
      text += " is not bonded to anything\n";
    } else {
      text += " is bonded to:\n";
      for (unsigned j : bonds[i]) text += "site " + std::to_string(j) + ": " + kept[j].ToString() + "\n";
    }
    QvErrorHandler::Warning(text);
    return false;
  }
  return true;
}

bool QvCifFileAtomSiteSet::Read(const gemmi::cif::Document& doc, unsigned flavour,
                                const std::vector<double>& matrix) {
  // A failed read leaves the previous sites in place; a failure in a later step does not bring
  // them back.
  std::vector<QvCifFileAtomSite> read;
  if (!QvReadCifAtomSites(doc, read)) return false;
  sites = std::move(read);
  return ApplyFlavor(flavour, matrix) && QvCheckCifSiteImages(*this, matrix) &&
         CheckHydrogens(matrix);
}

}  // namespace QvChem
