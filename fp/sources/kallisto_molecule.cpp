/*
 * Turns a 3D molecule into the plain arrays the other calculations read, and derives smooth
 * neighbour counts from them. build_kallisto_molecule checks elements and coordinates once and
 * sets the usable flag, on which the later functions rely instead of checking again. Coordination
 * numbers and proximity shells then run over atom pairs within a common cutoff, using radii and
 * electronegativities from the tables here. The two caching methods compute on first use, and the
 * charges in turn draw on the cached covalent numbers.
 */
#include "fp/sources/kallisto_molecule.h"

#include <cmath>
#include <stdexcept>

#include "fp/descriptors/molecule_walk.h"
#include "fp/sources/kallisto_eeq.h"

namespace QvFP {

namespace {

// Index Z - 1.
constexpr double kCovalentRadii[118] = {
    0.80628308, 1.15903197, 3.02356173, 2.36845659, 1.94011865, 1.88972601, 1.78894056,
    1.58736983, 1.61256616, 1.68815527, 3.52748848, 3.14954334, 2.84718717, 2.62041997,
    2.7715982,  2.57002732, 2.49443835, 2.41884923, 4.434557,   3.8802373,  3.35111422,
    3.07395437, 3.04875805, 2.7715982,  2.69600923, 2.62041997, 2.51963467, 2.49443835,
    2.544831,   2.74640188, 2.82199085, 2.74640188, 2.89757982, 2.7715982,  2.87238349,
    2.94797246, 4.7621095,  4.2077898,  3.70386304, 3.50229216, 3.3259179,  3.12434702,
    2.89757982, 2.84718717, 2.84718717, 2.72120556, 2.89757982, 3.0991507,  3.22513231,
    3.17473967, 3.17473967, 3.0991507,  3.3259179,  3.30072128, 5.26603625, 4.434557,
    4.08180818, 3.70386304, 3.98102289, 3.95582657, 3.93062995, 3.90543362, 3.80464833,
    3.82984466, 3.80464833, 3.77945201, 3.75425569, 3.75425569, 3.72905937, 3.85504098,
    3.67866672, 3.45189952, 3.30072128, 3.0991507,  2.97316878, 2.92277614, 2.79679452,
    2.82199085, 2.84718717, 3.3259179,  3.27552496, 3.27552496, 3.42670319, 3.30072128,
    3.47709584, 3.57788113, 5.06446567, 4.56053862, 4.2077898,  3.98102289, 3.82984466,
    3.85504098, 3.8802373,  3.90543362, 4.0,        4.0,        4.0,        4.0,
    4.0,        4.0,        4.0,        4.0,        4.0,        4.0,        4.0,
    4.0,        4.0,        4.0,        4.0,        4.0,        4.0,        4.0,
    4.0,        4.0,        4.0,        4.0,        4.0,        4.0,
};

constexpr double kPaulingElectronegativities[86] = {
    2.2,  3.0,  0.98, 1.57, 2.04, 2.55, 3.04, 3.44, 3.98, 4.5,  0.93, 1.31, 1.61, 1.9,  2.19,
    2.58, 3.16, 3.5,  0.82, 1.0,  1.36, 1.54, 1.63, 1.66, 1.55, 1.83, 1.88, 1.91, 1.9,  1.65,
    1.81, 2.01, 2.18, 2.55, 2.96, 3.0,  0.82, 0.95, 1.22, 1.33, 1.6,  2.16, 1.9,  2.2,  2.28,
    2.2,  1.93, 1.69, 1.78, 1.96, 2.05, 2.1,  2.66, 2.6,  0.79, 0.89, 1.1,  1.12, 1.13, 1.14,
    1.15, 1.17, 1.18, 1.2,  1.21, 1.22, 1.23, 1.24, 1.25, 1.26, 1.27, 1.3,  1.5,  2.36, 1.9,
    2.2,  2.2,  2.28, 2.54, 2.0,  1.62, 2.33, 2.02, 2.0,  2.2,  2.2,
};

// Compared with squared distances, so far pairs are dropped without a square root. The reach is
// sqrt(800), about 28.28 Bohr.
constexpr double kCutoffSquared = 800.0;  // Bohr^2
constexpr double kCovalentWeightScale = 4.10451;
constexpr double kCovalentWeightShift = 19.08857;
constexpr double kCovalentWeightWidth = 254.55531485519995;

// Symmetric in the two elements and largest when their electronegativities are equal, falling as
// they differ. Two carbons give delta = 19.08857 and a weight of about 0.98; carbon and oxygen
// differ by 0.89 and give about 0.86.
double CovalentWeight(int zi, int zj) {
  const double delta = std::abs(kallisto_pauling_electronegativity(zi) -
                                kallisto_pauling_electronegativity(zj)) +
                       kCovalentWeightShift;
  return kCovalentWeightScale * std::exp(-delta * delta / kCovalentWeightWidth);
}

double SquaredDistance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

double kallisto_covalent_radius(int atomicNumber) {
  return atomicNumber >= 1 && atomicNumber <= 118 ? kCovalentRadii[atomicNumber - 1] : 0.0;
}

double kallisto_pauling_electronegativity(int atomicNumber) {
  return atomicNumber >= 1 && atomicNumber <= 86 ? kPaulingElectronegativities[atomicNumber - 1]
                                                 : 0.0;
}

// The returned reference points into the form and lives no longer than it. The cache is not
// refreshed, so coordinates and atomic numbers must be final before the first call.
const std::vector<double>& KallistoMolecule::CovalentCoordinationNumbers() {
  if (!covalent_cn) covalent_cn = kallisto_coordination_numbers(*this, "cov");
  return *covalent_cn;
}

// The result also depends on total_charge, so a change to that field after the first call has no
// effect here. An empty result is cached too, and a failed solve is not repeated.
const std::vector<double>& KallistoMolecule::EEQCharges() {
  if (!eeq_charges) eeq_charges = kallisto_eeq_charges(*this);
  return *eeq_charges;
}

KallistoMolecule build_kallisto_molecule(const QvChem::QvMolBase& mol,
                                         std::optional<int> total_charge) {
  KallistoMolecule form;
  form.atom_count = mol.NumAtoms();
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);
  if (total_charge) {
    form.total_charge = *total_charge;
  } else {
    // Without a given charge the formal charges are summed. This happens before the checks below,
    // so an unusable form still carries its charge and atom count.
    for (const QvChem::QvAtomBase* atom : atoms) form.total_charge += atom->GetFormalCharge();
  }
  if (form.atom_count == 0 || mol.GetDimension() != 3) return form;
  form.atomic_numbers.reserve(form.atom_count);
  form.coordinates.reserve(form.atom_count);
  form.atom_indices.reserve(form.atom_count);
  // Empties the three parallel arrays so that no partly filled form gets out. The usable flag is
  // still false at this point.
  const auto fail = [&form] {
    form.atomic_numbers.clear();
    form.coordinates.clear();
    form.atom_indices.clear();
    return form;
  };
  for (const QvChem::QvAtomBase* atom : atoms) {
    const unsigned z = atom->GetAtomicNum();
    if (z < 1 || z > static_cast<unsigned>(kKallistoMaxAtomicNumber)) return fail();
    form.atomic_numbers.push_back(static_cast<std::int32_t>(z));
    double x = 0, y = 0, zc = 0;
    if (!mol.GetCoords(atom, x, y, zc) || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(zc))
      return fail();
    // Dividing by the Bohr length in Angstrom converts the units: 1.54 Angstrom becomes about 2.91
    // Bohr.
    form.coordinates.push_back(
        {x / kKallistoBohrInAngstrom, y / kKallistoBohrInAngstrom, zc / kKallistoBohrInAngstrom});
    form.atom_indices.push_back(atom->GetIdx());
  }
  // Set last, once every atom has passed, so usable guarantees elements 1 to 86, finite
  // coordinates and arrays of equal length.
  form.usable = true;
  return form;
}

std::vector<double> kallisto_coordination_numbers(const KallistoMolecule& form,
                                                  const std::string& cntype) {
  // Comes before the text is examined, so an unknown cntype throws only for a usable form.
  if (!form.usable) return {};
  enum class Kind { Exp, Erf, Cov };
  Kind kind;
  if (cntype == "exp") {
    kind = Kind::Exp;
  } else if (cntype == "erf") {
    kind = Kind::Erf;
  } else if (cntype == "cov") {
    kind = Kind::Cov;
  } else {
    throw std::invalid_argument("Unknown cntype: " + cntype + " (expected erf, cov, or exp)");
  }
  const std::size_t n = form.atomic_numbers.size();
  std::vector<double> cn(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const int zi = form.atomic_numbers[i];
    const double ri = kallisto_covalent_radius(zi);
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const double s = SquaredDistance(form.coordinates[i], form.coordinates[j]);
      if (s > kCutoffSquared) continue;
      const double d = std::sqrt(s);
      const int zj = form.atomic_numbers[j];
      // Positive for a usable form, since the table radii of its elements are, so the divisions by
      // r below are defined.
      const double r = ri + kallisto_covalent_radius(zj);
      switch (kind) {
        case Kind::Exp:
          // Each neighbour counts as a soft step that is 0.5 at d = r. At d = 2r the exponent is 8
          // and the contribution falls to about 0.0003.
          sum += 1.0 / (1.0 + std::exp(-16.0 * (r / d - 1.0)));
          break;
        case Kind::Erf:
          // The step is again 0.5 at d = r. Two carbons have r = 3.779, so at 2.91 Bohr the erf
          // argument is about 1.73 and the neighbour counts about 0.99.
          sum += 0.5 * (1.0 + std::erf(-7.5 * (d - r) / r));
          break;
        case Kind::Cov:
          sum += CovalentWeight(zi, zj) * 0.5 * (1.0 + std::erf(-7.5 * (d - r) / r));
          break;
      }
    }
    cn[i] = sum;
  }
  return cn;
}

std::vector<double> kallisto_proximity_shells(const KallistoMolecule& form,
                                              std::array<int, 2> scales) {
  if (!form.usable) return {};
  const double inner = scales[0], outer = scales[1];
  const std::size_t n = form.atomic_numbers.size();
  std::vector<double> result(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const int zi = form.atomic_numbers[i];
    const double ri = kallisto_covalent_radius(zi);
    double innerSum = 0.0, outerSum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const double s = SquaredDistance(form.coordinates[i], form.coordinates[j]);
      if (s > kCutoffSquared) continue;
      const double d = std::sqrt(s);
      const int zj = form.atomic_numbers[j];
      const double r = ri + kallisto_covalent_radius(zj);
      const double t = 0.5 * CovalentWeight(zi, zj);
      // Near neighbours count almost fully in both sums and cancel in the difference, leaving
      // those between the two scaled lengths. For two carbons and scales 2 and 3, an atom at 2.5r
      // adds about 0.004 to the inner sum and 0.943 to the outer one.
      innerSum += t * (1.0 + std::erf(-7.5 * (d - inner * r) / (inner * r)));
      outerSum += t * (1.0 + std::erf(-7.5 * (d - outer * r) / (outer * r)));
    }
    result[i] = outerSum - innerSum;
  }
  return result;
}

}  // namespace QvFP
