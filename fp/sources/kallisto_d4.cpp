/*
 * Estimates a static polarizability for each atom by interpolating between the reference systems
 * of its element, and turns polarizabilities into van der Waals radii. The element part, corrected
 * reference values and Gaussian counts, is prepared once per element; the atom part weights the
 * references by coordination number and scales them by charge. Results are all or nothing: if one
 * atom cannot be computed, the whole vector comes back empty. Only an unknown radius type raises
 * an exception.
 */
#include "fp/sources/kallisto_d4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "fp/sources/d4_reference_table.h"
#include "fp/sources/kallisto_molecule.h"

namespace QvFP {

namespace {

// Chemical hardness of the D4 charge scaling, index Z - 1 (distinct from the EEQ hardness).
constexpr double kD4Hardness[86] = {
    0.47259288, 0.92203391, 0.17452888, 0.25700733, 0.33949086, 0.42195412, 0.50438193,
    0.58691863, 0.66931351, 0.75191607, 0.17964105, 0.22157276, 0.26348578, 0.30539645,
    0.34734014, 0.38924725, 0.4311567,  0.47308269, 0.17105469, 0.20276244, 0.21007322,
    0.21739647, 0.22471039, 0.23201501, 0.23933969, 0.24665638, 0.25398255, 0.26128863,
    0.26859476, 0.27592565, 0.30762999, 0.3393158,  0.37235985, 0.40273549, 0.43445776,
    0.46611708, 0.15585079, 0.18649324, 0.1935621,  0.20063311, 0.20770522, 0.21477254,
    0.22184614, 0.22891872, 0.23598621, 0.24305612, 0.25013018, 0.25719937, 0.2878478,
    0.31848673, 0.34912431, 0.37976593, 0.41040808, 0.44105777, 0.05019332, 0.0676257,
    0.08504445, 0.10247736, 0.11991105, 0.13732772, 0.15476297, 0.17218265, 0.18961288,
    0.2070476,  0.22446752, 0.24189645, 0.25932503, 0.27676094, 0.29418231, 0.31159587,
    0.32902274, 0.34592298, 0.36388048, 0.38130586, 0.39877476, 0.41614298, 0.4336451,
    0.45104014, 0.46848986, 0.4858455,  0.1252673,  0.14268677, 0.16011615, 0.17755889,
    0.19497557, 0.21240778,
};

// Indexed by secondary system minus one; its four entries are why PrepareElement accepts only
// systems 1 to 4.
constexpr double kSecondaryScale[4] = {0.5, 0.1666667, 1.0, 1.0};

// Indexed by Z - 1, like the table after it; RadiusFactor picks between the two.
constexpr double kRahmFactors[86] = {
    0.91, 0.95, 0.8,  0.95, 0.98, 0.99, 1.0,  1.0,  1.0,  1.0,  0.79, 0.96, 0.99, 1.02, 1.04,
    1.04, 1.05, 1.04, 0.75, 0.97, 0.98, 0.97, 0.97, 0.92, 0.96, 0.97, 0.96, 0.94, 0.92, 0.96,
    0.97, 1.03, 1.05, 1.05, 1.06, 1.05, 0.76, 0.97, 0.99, 1.0,  0.95, 0.97, 0.98, 0.97, 0.95,
    0.88, 0.95, 1.0,  0.99, 1.03, 1.07, 1.07, 1.08, 1.08, 0.76, 0.97, 0.98, 1.21, 0.97, 0.97,
    0.98, 0.97, 0.98, 1.01, 0.95, 0.94, 0.97, 0.97, 0.97, 1.0,  1.0,  1.01, 1.01, 1.02, 1.01,
    1.01, 1.02, 1.01, 1.0,  1.02, 0.97, 1.02, 1.06, 1.08, 1.09, 1.09,
};

constexpr double kTruhlarFactors[86] = {
    0.65, 1.0,  0.65, 0.67, 0.92, 0.89, 0.87, 0.89, 0.91, 1.0,  0.81, 0.69, 0.76, 0.93, 0.84,
    0.87, 0.89, 1.0,  0.88, 0.83, 0.82, 0.82, 0.82, 0.81, 0.81, 0.8,  0.8,  0.79, 0.79, 0.79,
    0.78, 0.92, 0.84, 0.89, 0.88, 1.0,  0.96, 0.86, 0.86, 0.85, 0.84, 0.83, 0.83, 0.82, 0.81,
    0.8,  0.79, 0.79, 0.78, 0.9,  0.89, 0.91, 0.9,  1.0,  1.04, 0.89, 0.87, 1.0,  1.0,  1.0,
    1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  0.87, 0.86, 0.85, 0.84,
    0.83, 0.82, 0.81, 0.81, 0.8,  0.79, 0.83, 0.88, 0.85, 0.89, 1.0,
};

// Coordination numbers are rounded into classes 0 to 17, and anything higher shares the last
// class.
constexpr int kClassCounters = 18;

// The result is not monotonic in z: 36 gives 36, 37 gives 9, 54 gives 26, 55 gives 9, 58 gives 30
// and 72 gives 12. The tests rely on their ascending order.
int EffectiveNuclearCharge(int z) {
  if (z <= 36) return z;
  if (z <= 54) return z - 28;
  if (z <= 57) return z - 46;
  if (z <= 71) return z - 28;
  return z - 60;
}

// Outside the table the hardness is 0, which turns ChargeScaling into a factor of 1 for positive
// b.
double Hardness(int z) { return z >= 1 && z <= 86 ? kD4Hardness[z - 1] : 0.0; }

// exp(3 (1 - exp(2 eta (1 - a / b)))), or exp(3) when b is not positive.
double ChargeScaling(double a, double b, double eta) {
  // This is the limit of the formula below as b falls to zero with a and eta positive, and it
  // avoids dividing by zero.
  if (b <= 0.0) return std::exp(3.0);
  // Equal charges give exactly 1. When b exceeds a, as for an atom more positive than its
  // reference, the inner exponential passes 1 and the factor drops below 1.
  return std::exp(3.0 * (1.0 - std::exp(2.0 * eta * (1.0 - a / b))));
}

// What one element contributes independently of the atom: its references' static
// polarizabilities after the secondary-system correction, and their Gaussian counts.
struct ElementReferences {
  // Only the first count entries of the arrays are filled; 0 means that the element has no
  // references.
  int count = 0;
  std::array<double, D4::kReferences> polarizability{};
  std::array<int, D4::kReferences> gaussians{};
};

ElementReferences PrepareElement(int z) {
  ElementReferences element;
  element.count = std::min(D4::reference_count[z], D4::kReferences);
  std::array<int, kClassCounters> counters{};
  // Class 0 starts at one, so a single reference in it already counts as two and receives three
  // Gaussians.
  counters[0] = 1;
  std::array<int, D4::kReferences> classes{};
  // The classes must all be counted before the second loop, because each Gaussian count depends on
  // how many references share a class.
  for (int r = 0; r < element.count; ++r) {
    const long rounded = std::lround(D4::reference_cn[r][z]);
    classes[r] = static_cast<int>(std::clamp(rounded, 0L, static_cast<long>(kClassCounters - 1)));
    ++counters[classes[r]];
  }
  for (int r = 0; r < element.count; ++r) {
    const int s = D4::secondary_system[r][z];
    double secondary = 0.0;
    if (s >= 1 && s <= 4) {
      // The system number s also serves as an atomic number here and in Hardness, besides
      // selecting the column s - 1.
      const int zs = EffectiveNuclearCharge(s);
      secondary = kSecondaryScale[s - 1] * D4::secondary_polarizability[0][s - 1] *
                  ChargeScaling(zs, zs + D4::secondary_charge[r][z], Hardness(s));
    }
    // The subtracted share can exceed the reference value, so the result is held at zero or above.
    element.polarizability[r] =
        std::max(0.0, D4::reference_scale[r][z] * (D4::reference_polarizability[0][r][z] -
                                                   D4::hydrogen_count[r][z] * secondary));
    const int c = counters[classes[r]];
    // Triangular number of the class count: 1, 2 and 3 references give 1, 3 and 6 Gaussians.
    element.gaussians[r] = c * (c + 1) / 2;
  }
  return element;
}

double RadiusFactor(int z, bool rahm) {
  // Elements outside the tables get factor 0, and so radius 0 for a finite polarizability.
  if (z < 1 || z > 86) return 0.0;
  return rahm ? kRahmFactors[z - 1] : kTruhlarFactors[z - 1];
}

}  // namespace

std::vector<double> kallisto_d4_polarizabilities(KallistoMolecule& form) {
  if (!form.usable) return {};
  const std::size_t n = form.atomic_numbers.size();
  const std::vector<double>& cn = form.CovalentCoordinationNumbers();
  const std::vector<double>& charges = form.EEQCharges();
  // Either list may fall short of one value per atom, and the loop below indexes both by atom.
  if (cn.size() != n || charges.size() != n) return {};

  std::array<ElementReferences, D4::kElementSlots> elements;
  std::array<bool, D4::kElementSlots> prepared{};
  std::vector<double> result(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    // Used directly as a table index, so it must lie within 0 to 86.
    const int z = form.atomic_numbers[i];
    if (!prepared[z]) {
      elements[z] = PrepareElement(z);
      prepared[z] = true;
    }
    const ElementReferences& element = elements[z];
    if (element.count == 0) return {};  // no reference data for this element
    std::array<double, D4::kReferences> sums{};
    double norm = 0.0;
    for (int r = 0; r < element.count; ++r) {
      const double delta = cn[i] - D4::reference_cn[r][z];
      double sum = 0.0;
      // Each further Gaussian is narrower. At a difference of 0.5, three of them give 0.223 +
      // 0.050 + 0.011 = 0.284; at 0 each adds 1, so references with more Gaussians weigh more
      // close to their own coordination number.
      for (int m = 1; m <= element.gaussians[r]; ++m) sum += std::exp(-6.0 * m * delta * delta);
      sums[r] = sum;
      if (element.gaussians[r] > 0) norm += sum;
    }
    const int zeff = EffectiveNuclearCharge(z);
    const double eta = Hardness(z);
    double alpha = 0.0;
    for (int r = 0; r < element.count; ++r) {
      // Dividing by the norm makes the weights sum to 1. If the atom is so far from every
      // reference that all sums underflow to 0, this becomes infinity times 0, a NaN that the
      // finiteness test below turns into an empty result.
      const double weight = (1.0 / norm) * sums[r];
      const double zeta = ChargeScaling(zeff + D4::reference_charge[r][z], zeff + charges[i], eta);
      alpha += element.polarizability[r] * zeta * weight;
    }
    if (!std::isfinite(alpha)) return {};
    result[i] = alpha;
  }
  return result;
}

std::vector<double> van_der_waals_radii_from_polarizabilities(
    const std::vector<std::int32_t>& atomic_numbers, const std::vector<double>& polarizabilities,
    const std::string& vdwtype) {
  // Comes before the type check, so an empty list returns empty even with an unknown vdwtype.
  if (polarizabilities.empty()) return {};
  if (vdwtype != "rahm" && vdwtype != "truhlar")
    throw std::invalid_argument(
        "van_der_waals_radii_from_polarizabilities: vdwtype must be 'rahm' or 'truhlar', got '" +
        vdwtype + "'");
  const bool rahm = vdwtype == "rahm";
  // A list that does not pair one value with each atom has no sound answer.
  if (polarizabilities.size() != atomic_numbers.size()) return {};
  const std::size_t n = atomic_numbers.size();
  std::vector<double> radii(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The exponent is 1/7. A polarizability of 128 has the seventh root 2, so carbon with the rahm
    // factor 0.99 gets 2 * 0.99 * 2.54 = 5.03.
    const double radius = std::pow(polarizabilities[i], 0.14285714285714285) *
                          (RadiusFactor(atomic_numbers[i], rahm) * 2.54);
    // A negative polarizability gives NaN under a fractional power and so voids the whole list.
    if (!std::isfinite(radius)) return {};
    radii[i] = radius;
  }
  return radii;
}

std::vector<double> van_der_waals_radii_from_polarizabilities(KallistoMolecule& form,
                                                               const std::string& vdwtype) {
  if (!form.usable) return {};
  const std::vector<double> polarizabilities = kallisto_d4_polarizabilities(form);
  // A failed polarizability step ends here, so vdwtype is validated only once there are values to
  // convert.
  if (polarizabilities.empty()) return {};
  return van_der_waals_radii_from_polarizabilities(form.atomic_numbers, polarizabilities,
                                                   vdwtype);
}

}  // namespace QvFP
