// The atom sites of a small-molecule CIF block: the site record, the cell geometry the sites
// live in (fractional and Cartesian coordinates, minimum-image distances, bonds from covalent
// radii), and the site set with the flavour filters, the duplicate and image checks and the
// hydrogen check. Pairs of sites are found through a grid of cells one cut-off wide, so the
// checks cost time linear in the sites.

#ifndef QV_CHEM_STRUCTURE_CIF_ATOM_SITES_H
#define QV_CHEM_STRUCTURE_CIF_ATOM_SITES_H

#include <string>
#include <utility>
#include <vector>

#include "chem/structure/cif_file_entry.h"

namespace QvChem {

// Fractional coordinates beyond this magnitude are refused as not plausibly a site.
inline constexpr double QvMaxCifFractionalCoordinate = 1e4;

namespace QvIFlavor::CIF {
enum : unsigned {
  SetAsidePartialOccupancy = 0x10,
  MergeDuplicateSites = 0x20,
  ZeroUnknownOccupancy = 0x100,
};
}

class QvCifFileAtomSite {
 public:
  QvCifFileAtomSite() = default;
  QvCifFileAtomSite(const std::string& label, int atomicNumber, double x, double y, double z)
      : label(label), atomicNumber(atomicNumber), fractional{x, y, z} {}
  // "C1 element: C; frac coords: (0.1, 0.25, 0.5) occupancy: 1", numbers as %g.
  std::string ToString() const;

  std::string label;
  int atomicNumber = 0;
  double occupancy = -1;
  std::vector<double> fractional = {0, 0, 0};
};

// Reads the first block's atom-site loop (defined beside the other gemmi code).
bool QvReadCifAtomSites(const gemmi::cif::Document& doc, std::vector<QvCifFileAtomSite>& out);

// ---- Geometry: cell matrix M (row-major, Cartesian = M * fractional) -------------------------

std::vector<double> QvFractionalToCartesian(const std::vector<double>& fractional,
                                            const std::vector<double>& matrix);
// Each component of p - q less its nearest integer (halves go up), in [-0.5, 0.5).
std::vector<double> QvMinimumImageFractionalDifference(const std::vector<double>& p,
                                                       const std::vector<double>& q);
double QvCifSiteDistance(const std::vector<double>& p, const std::vector<double>& q,
                         const std::vector<double>& matrix);
double QvCifSiteDistancePBC(const std::vector<double>& p, const std::vector<double>& q,
                            const std::vector<double>& matrix);

// Bonds between sites: closer than r1 + r2 + 0.45; then every hydrogen without exactly one
// bond is bonded to its nearest non-hydrogen site instead (when it had several, or when that
// site is within r(H) + r + 0.9). Lists per site, ascending.
void QvGetCifSiteBonds(std::vector<std::vector<unsigned>>& bonds,
                       const std::vector<QvCifFileAtomSite>& sites, bool repairHydrogens,
                       bool periodic, const std::vector<double>& matrix);

// ---- The site set --------------------------------------------------------------------------

class QvCifFileAtomSiteSet {
 public:
  // Sites, flavour filters, the image check and the hydrogen check; false after the failing
  // step's warnings.
  bool Read(const gemmi::cif::Document& doc, unsigned flavour, const std::vector<double>& matrix);
  bool ApplyFlavor(unsigned flavour, const std::vector<double>& matrix);
  bool CheckHydrogens(const std::vector<double>& matrix) const;

  bool ok = false;
  std::vector<QvCifFileAtomSite> sites;
  std::vector<QvCifFileAtomSite> kept;
  std::vector<QvCifFileAtomSite> setAside;
};

void QvZeroUnknownSiteOccupancies(std::vector<QvCifFileAtomSite>& sites);
// Of sites of one element closer than 0.1 angstrom (periodic images included) the first is
// kept; a pair 0.1 to 0.3 apart, two elements on one site or several matches fail.
bool QvMergeDuplicateCifSites(const std::vector<QvCifFileAtomSite>& in,
                              std::vector<QvCifFileAtomSite>& kept,
                              std::vector<QvCifFileAtomSite>& removed,
                              const std::vector<double>& matrix);
// The same search with every coinciding site a failure ("atom site has a pbc image!").
bool QvCheckCifSiteImages(const QvCifFileAtomSiteSet& set, const std::vector<double>& matrix);

}  // namespace QvChem

#endif
