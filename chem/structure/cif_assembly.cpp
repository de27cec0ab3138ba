#include "chem/structure/cif_assembly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;
using Point = std::array<double, 3>;

constexpr double kEps = 5e-8;
// Far beyond any structure: a hostile box or cell must not make the loops run for ever.
constexpr double kMaxLoopExtent = 1e6;
constexpr std::size_t kMaxTranslations = 1000000;

double Radius(int atomicNumber) {
  return atomicNumber > 0 ? QvGetCovalentRadius(static_cast<unsigned>(atomicNumber)) : 0.0;
}

// A connected piece of the structure: site indices, positions and bonds between positions.
struct Piece {
  std::vector<unsigned> sites;
  std::vector<Point> xyz;
  std::vector<std::pair<unsigned, unsigned>> bonds;
  double maxRadius = 0;
};

void Box(const Piece& piece, std::vector<double>& lo, std::vector<double>& hi) {
  lo.assign(3, std::numeric_limits<double>::max());
  hi.assign(3, std::numeric_limits<double>::lowest());
  for (const Point& p : piece.xyz)
    for (int i = 0; i < 3; ++i) {
      lo[static_cast<std::size_t>(i)] = std::min(lo[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(i)]);
      hi[static_cast<std::size_t>(i)] = std::max(hi[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(i)]);
    }
}

bool LoopLimits(double upper, double lower, double inverse, int& from, int& to) {
  const double a = -std::floor(upper * inverse);
  const double b = std::floor(lower * inverse);
  if (!(std::fabs(a) <= kMaxLoopExtent && std::fabs(b) <= kMaxLoopExtent)) return false;
  from = static_cast<int>(a);
  to = static_cast<int>(b);
  return true;
}

// The fragment joined to the central piece through the contacts of the first translation that
// has any; false when the enumeration failed.
bool JoinOne(bool& joined, Piece& combined, const Piece& central, const Piece& fragment,
             const std::vector<QvCifFileAtomSite>& sites, const std::vector<double>& m) {
  joined = false;
  const double cutoff = fragment.maxRadius + central.maxRadius + 0.45;
  std::vector<double> cmin, cmax, fmin, fmax;
  Box(central, cmin, cmax);
  Box(fragment, fmin, fmax);
  std::vector<std::vector<int>> translations;
  if (!GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(translations, fmin, fmax, cmin,
                                                                  cmax, cutoff, m)) {
    QvErrorHandler::Warning("QvGetAllLatticeTranslatesOfABoxWithinCutoffAboutCentralBox failed!");
    return false;
  }
  std::vector<Point> moved(fragment.xyz.size());
  std::vector<std::pair<unsigned, unsigned>> pairs;
  for (const std::vector<int>& t : translations) {
    const double shift[3] = {m[0] * t[0] + m[1] * t[1] + m[2] * t[2],
                             m[3] * t[0] + m[4] * t[1] + m[5] * t[2],
                             m[6] * t[0] + m[7] * t[1] + m[8] * t[2]};
    pairs.clear();
    for (std::size_t u = 0; u < fragment.xyz.size(); ++u) {
      Point& p = moved[u];
      for (int i = 0; i < 3; ++i) p[static_cast<std::size_t>(i)] = fragment.xyz[u][static_cast<std::size_t>(i)] + shift[i];
      bool inside = true;
      for (int i = 0; i < 3; ++i)
        inside = inside && p[static_cast<std::size_t>(i)] >= cmin[static_cast<std::size_t>(i)] - cutoff &&
                 p[static_cast<std::size_t>(i)] <= cmax[static_cast<std::size_t>(i)] + cutoff;
      if (!inside) continue;
      const double ru = Radius(sites[fragment.sites[u]].atomicNumber);
      for (std::size_t c = 0; c < central.xyz.size(); ++c) {
        const double limit = Radius(sites[central.sites[c]].atomicNumber) + ru + 0.45;
        const double limit2 = limit * limit;
        double sum = 0;
        bool close = true;
        for (int i = 0; i < 3 && close; ++i) {
          const double d = central.xyz[c][static_cast<std::size_t>(i)] - p[static_cast<std::size_t>(i)];
          sum += d * d;
          close = sum <= limit2;
        }
        if (close) pairs.emplace_back(static_cast<unsigned>(c), static_cast<unsigned>(u));
      }
    }
    if (pairs.empty()) continue;
    const unsigned offset = static_cast<unsigned>(central.xyz.size());
    combined = central;
    combined.sites.insert(combined.sites.end(), fragment.sites.begin(), fragment.sites.end());
    combined.xyz.insert(combined.xyz.end(), moved.begin(), moved.end());
    for (const auto& [c, u] : pairs) combined.bonds.emplace_back(c, offset + u);
    for (const auto& [a, b] : fragment.bonds) combined.bonds.emplace_back(offset + a, offset + b);
    combined.maxRadius = std::max(central.maxRadius, fragment.maxRadius);
    joined = true;
    return true;
  }
  return true;
}

// Joins fragments to the central piece, pass after pass, until a pass joins none.
bool JoinAll(Piece& out, std::vector<Piece>& left, const Piece& central, std::vector<Piece> fragments,
             const std::vector<QvCifFileAtomSite>& sites, const std::vector<double>& m) {
  left.clear();
  Piece current = central;
  std::vector<Piece> remaining = std::move(fragments);
  for (;;) {
    left.clear();
    bool joinedAny = false;
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      bool joined = false;
      Piece combined;
      if (!JoinOne(joined, combined, current, remaining[i], sites, m)) {
        QvErrorHandler::Warning("GetCombinedMolFromCentralMolAndMolToBeTranslated failed!");
        QvErrorHandler::Warning(
            "GetCombinedMolFromCentralMolAndOneFragmentFromVecOfFragmentMols failed!");
        return false;
      }
      if (!joined) {
        left.push_back(std::move(remaining[i]));
        continue;
      }
      for (std::size_t k = i + 1; k < remaining.size(); ++k) left.push_back(std::move(remaining[k]));
      current = std::move(combined);
      remaining = std::move(left);
      left.clear();
      joinedAny = true;
      break;
    }
    if (!joinedAny || remaining.empty()) break;
  }
  out = std::move(current);
  return true;
}

void AddBond(QvMolBase& mol, QvAtomBase* a, QvAtomBase* b) {
  QvBondBase* bond = mol.NewBond(a, b, 0);
  if (bond == nullptr) return;
  bond->SetIntType(1);
  bond->SetType("1");
  bond->SetOrder(1);
}

}  // namespace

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
  const auto tooMany = [] {
    QvErrorHandler::Warning(
        "GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox: too many lattice translations");
    return false;
  };
  int ncFrom = 0, ncTo = 0;
  if (!LoopLimits(fmax[2] - (cmin[2] - r), cmax[2] + r - fmin[2], 1 / m[8], ncFrom, ncTo))
    return tooMany();
  for (int nc = ncFrom; nc <= ncTo; ++nc) {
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
  if (pieces.empty()) return false;

  std::vector<Piece> groups;
  if (pieces.size() == 1) {
    groups.push_back(std::move(pieces.front()));
  } else {
    Piece central = std::move(pieces.front());
    std::vector<Piece> fragments(std::make_move_iterator(pieces.begin() + 1),
                                 std::make_move_iterator(pieces.end()));
    for (;;) {
      Piece combined;
      std::vector<Piece> left;
      if (!JoinAll(combined, left, central, std::move(fragments), sites, m)) return false;
      groups.push_back(std::move(combined));
      if (left.empty()) break;
      central = std::move(left.front());
      if (left.size() == 1) {
        groups.push_back(std::move(central));
        break;
      }
      fragments.assign(std::make_move_iterator(left.begin() + 1), std::make_move_iterator(left.end()));
    }
  }

  mol.SetDimension(3);
  mol.SetTitle(entry.title);
  std::vector<QvAtomBase*> atoms;
  for (const Piece& group : groups) {
    atoms.clear();
    for (std::size_t i = 0; i < group.sites.size(); ++i) {
      const QvCifFileAtomSite& site = sites[group.sites[i]];
      QvAtomBase* atom = mol.NewAtom(0u);
      atom->SetAtomicNum(static_cast<unsigned>(std::max(site.atomicNumber, 0)));
      atom->SetName(site.label);
      mol.SetCoords(atom, group.xyz[i][0], group.xyz[i][1], group.xyz[i][2]);
      atoms.push_back(atom);
    }
    for (const auto& [a, b] : group.bonds) AddBond(mol, atoms[a], atoms[b]);
  }
  return entry.AttachToMol(mol);
}

std::string QvSmallMoleculeCIFTitle(const std::string& blockName, const std::string& fileName) {
  const std::string name = blockName.size() > 8 && blockName.compare(0, 8, "CSD_CIF_") == 0
                               ? blockName.substr(8)
                               : blockName;
  if (name == "I" || name == "global") {
    // The base name: a folder's dots say nothing about the file.
    const std::size_t slash = fileName.find_last_of('/');
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.find('.');
    return dot == std::string::npos || dot == 0 ? std::string() : base.substr(0, dot);
  }
  return name;
}

}  // namespace QvChem
