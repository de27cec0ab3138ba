/*
 * Computes one partial charge per atom by building a linear system from element parameters and
 * distances and solving it. kallisto_eeq_charges takes the covalent coordination numbers cached in
 * the form, fills a symmetric matrix with one row more than there are atoms, and hands it to
 * solve_dense_linear_system. The extra row forces the charges to add up to the total charge. A
 * system that cannot be solved gives an empty result, while sizes that do not match make the
 * solver throw.
 */
#include "fp/sources/kallisto_eeq.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "fp/sources/kallisto_molecule.h"

namespace QvFP {

namespace {

struct EEQParameters {
  double chi;    // electronegativity
  double gam;    // hardness
  double kappa;  // coordination-number scale
  double alpha;  // charge width
};

// Index Z - 1; cerium to lutetium share one row.
constexpr EEQParameters kLanthanide = {0.56999999, 0.11, -0.11, 1.63999999};
// Read at Z - 1 without a range check. That holds because a usable form contains only atomic
// numbers 1 to 86.
constexpr EEQParameters kEEQParameters[86] = {
    {1.23695041, -0.35015861, 0.0491611, 0.55159092},
    {1.26590957, 1.04121227, 0.10937243, 0.66205886},
    {0.54341808, 0.09281243, -0.12349591, 0.90529132},
    {0.99666991, 0.0941238, -0.02665108, 1.51710827},
    {1.26691604, 0.26629137, -0.02631658, 2.86070364},
    {1.40028282, 0.19408787, 0.06005196, 1.88862966},
    {1.55819364, 0.05317918, 0.09279548, 1.3225029},
    {1.5686644, 0.03151644, 0.11689703, 1.23166285},
    {1.57540015, 0.32275132, 0.15704746, 1.77503721},
    {1.15056627, 1.30996037, 0.07987901, 1.11955204},
    {0.5593622, 0.2420651, -0.10002962, 1.28263182},
    {0.72373742, 0.04147733, -0.07712863, 1.22344336},
    {1.12910844, 0.11634126, -0.02170561, 1.70936266},
    {1.1230684, 0.13155266, -0.04964052, 1.54075036},
    {1.52672442, 0.1535065, 0.14250599, 1.38200579},
    {1.40768172, 0.15250997, 0.0712666, 2.18849322},
    {1.48154584, 0.17523529, 0.1368275, 1.36779065},
    {1.31062963, 0.2877445, 0.14877121, 1.27039703},
    {0.4037414, 0.42937314, -0.10219289, 1.64466502},
    {0.75442607, 0.01896455, -0.08979338, 1.58859404},
    {0.76482096, 0.07179178, -0.08273597, 1.65357953},
    {0.98457281, -0.01121381, -0.01754829, 1.50021521},
    {0.96702598, -0.0309337, -0.0276546, 1.30104175},
    {1.05266584, 0.02716319, -0.02558926, 1.46301827},
    {0.93274875, -0.01843812, -0.08010286, 1.32928147},
    {1.04025281, -0.15270393, -0.04163215, 1.02766713},
    {0.92738624, -0.09192645, -0.09369631, 1.02291377},
    {1.0741921, -0.13418723, -0.03774117, 0.94343886},
    {1.07900668, -0.09861139, -0.05759708, 1.14881311},
    {1.04712861, 0.18338109, 0.02431998, 1.47080755},
    {1.15018618, 0.08299615, -0.0105627, 1.76901636},
    {1.15388455, 0.11370033, -0.02692862, 1.98724061},
    {1.36313743, 0.19005278, 0.07657769, 2.41244711},
    {1.36485106, 0.10980677, 0.06561608, 2.26739524},
    {1.39801837, 0.12327841, 0.08006749, 2.95378999},
    {1.18695346, 0.25345554, 0.141392, 1.20807752},
    {0.3627387, 0.58615231, -0.05351029, 1.65941046},
    {0.58797255, 0.16093861, -0.06701705, 1.6273388},
    {0.71961946, 0.0454853, -0.07377246, 1.61344972},
    {0.96158233, -0.02478645, -0.02927768, 1.63220728},
    {0.89585296, 0.01909943, -0.03867291, 1.60899928},
    {0.81360499, 0.01402541, -0.06929825, 1.43501286},
    {1.00794665, -0.03595279, -0.04485293, 1.54559205},
    {0.92613682, 0.01137752, -0.04800824, 1.32663678},
    {1.09152285, -0.03697213, -0.01484022, 1.37644152},
    {1.1490707, 0.08009416, 0.07917502, 1.36051851},
    {1.13508911, 0.02274892, 0.06619243, 1.23395526},
    {1.08853785, 0.12801822, 0.02434095, 1.65734544},
    {1.11005982, -0.02078702, -0.01505548, 1.5389524},
    {1.12452195, 0.05284319, -0.03030768, 1.97542736},
    {1.21642129, 0.0758119, 0.01418235, 1.97636542},
    {1.36507125, 0.09663758, 0.08953411, 2.05432381},
    {1.4034, 0.09547417, 0.08967527, 3.80138135},
    {1.16653482, 0.07803344, 0.07277771, 1.43893803},
    {0.34125098, 0.64913257, -0.02129476, 1.75505957},
    {0.58884173, 0.15348654, -0.06188828, 1.59815118},
    {0.68441115, 0.05054344, -0.06568203, 1.76401732},
    kLanthanide, kLanthanide, kLanthanide, kLanthanide, kLanthanide, kLanthanide, kLanthanide,
    kLanthanide, kLanthanide, kLanthanide, kLanthanide, kLanthanide, kLanthanide, kLanthanide,
    {0.87936784, -0.02786741, -0.03585873, 1.47055223},
    {1.02761808, 0.01057858, -0.031324, 1.81127084},
    {0.93297476, -0.03892226, -0.05902379, 1.40189963},
    {1.10172128, -0.04574364, -0.02827592, 1.54015481},
    {0.97350071, -0.0387408, -0.0760626, 1.33721475},
    {1.16695666, -0.03782372, -0.02123839, 1.57165422},
    {1.23997927, -0.07046855, 0.03814822, 1.04815857},
    {1.18464453, 0.09546597, 0.02146834, 1.78342098},
    {1.14191734, 0.21953269, 0.01580538, 2.79106396},
    {1.12334192, 0.02522348, -0.00894298, 1.7816084},
    {1.01485321, 0.1526305, -0.05864876, 2.47588882},
    {1.12950808, 0.08042611, -0.01817842, 2.37670734},
    {1.30804834, 0.01878626, 0.07721851, 1.76613217},
    {1.33689961, 0.08715453, 0.07936083, 2.66172302},
    {1.27465977, 0.10500484, 0.05849285, 2.82773085},
};

// An absolute limit, not scaled to the matrix entries, so a system whose coefficients are all tiny
// counts as singular.
constexpr double kPivotLimit = 1e-12;

}  // namespace

// Works on its own copies of a and b, so a caller that no longer needs them can move them in. Only
// rows are exchanged, not columns, so entry i of the result is still unknown i. With n = 33 the
// first block holds pivots 0 to 31 and the second only pivot 32. For n = 0 the result is an empty
// vector, which is distinct from the nullopt of a failure.
std::optional<std::vector<double>> solve_dense_linear_system(std::vector<double> a,
                                                             std::vector<double> b,
                                                             std::size_t n) {
  if (a.size() != n * n) throw std::invalid_argument("Matrix a size must be n*n");
  if (b.size() != n) throw std::invalid_argument("Vector b size must be n");
  // Row-by-row elimination with partial pivoting. The updates of the columns right of a
  // block of kBlock pivots are delayed and then applied row by row, each element receiving
  // exactly the subtractions of the plain elimination in the same order: the results are the
  // same bits, but a row of a large system is read from memory once per block, not per pivot.
  constexpr std::size_t kBlock = 32;
  // Values left from an earlier block need no clearing: the multiplier for pivot q is written at
  // step q, before an update of the current block uses it.
  std::vector<double> multipliers(n * kBlock);  // row j: its multipliers of the current block
  for (std::size_t blockBegin = 0; blockBegin < n; blockBegin += kBlock) {
    const std::size_t blockEnd = std::min(n, blockBegin + kBlock);
    for (std::size_t k = blockBegin; k < blockEnd; ++k) {
      std::size_t pivotRow = k;
      double largest = std::abs(a[k * n + k]);
      if (std::isnan(largest)) largest = -1.0;  // a NaN candidate never wins
      for (std::size_t row = k + 1; row < n; ++row) {
        const double magnitude = std::abs(a[row * n + k]);
        // The strict comparison keeps the upper row on equal magnitudes and is false for a NaN
        // magnitude.
        if (magnitude > largest) {
          largest = magnitude;
          pivotRow = row;
        }
      }
      // Written as a negation so that the -1 standing for a NaN candidate fails as well as a
      // magnitude that is too small.
      if (!(largest >= kPivotLimit)) return std::nullopt;
      if (pivotRow != k) {
        // Pending updates travel with their row.
        for (std::size_t m = 0; m < n; ++m) std::swap(a[k * n + m], a[pivotRow * n + m]);
        // All slots are exchanged, filled or not. Without this the delayed updates would later use
        // another row's multipliers.
        for (std::size_t q = 0; q < kBlock; ++q)
          std::swap(multipliers[k * kBlock + q], multipliers[pivotRow * kBlock + q]);
        std::swap(b[k], b[pivotRow]);
      }
      // The pivot row takes its pending updates right of the block before it is used.
      double* __restrict pivot = &a[k * n];
      // Earlier pivots must be replayed in ascending order. Their rows are already complete right
      // of the block, because each went through this loop when it was the pivot row itself.
      for (std::size_t q = blockBegin; q < k; ++q) {
        const double f = multipliers[k * kBlock + (q - blockBegin)];
        const double* __restrict earlier = &a[q * n];
        for (std::size_t m = blockEnd; m < n; ++m) pivot[m] -= f * earlier[m];
      }
      for (std::size_t j = k + 1; j < n; ++j) {
        double* __restrict target = &a[j * n];
        // Taken before the loop below, which starts at column k and so overwrites target[k].
        const double f = target[k] / pivot[k];
        // Columns inside the block are updated at once because the next pivot searches read them.
        // Those from blockEnd on wait, and f is stored for them.
        for (std::size_t m = k; m < blockEnd; ++m) target[m] -= f * pivot[m];
        multipliers[j * kBlock + (k - blockBegin)] = f;
        // The right-hand side is not delayed, so it needs no replay later.
        b[j] -= f * b[k];
      }
    }
    // Rows below the block now catch up on the columns to its right; rows inside it did so on
    // becoming pivot rows. In the last block blockEnd equals n and nothing is left to do.
    for (std::size_t j = blockEnd; j < n; ++j) {
      double* __restrict target = &a[j * n];
      for (std::size_t q = blockBegin; q < blockEnd; ++q) {
        const double f = multipliers[j * kBlock + (q - blockBegin)];
        const double* __restrict pivot = &a[q * n];
        for (std::size_t m = blockEnd; m < n; ++m) target[m] -= f * pivot[m];
      }
    }
  }
  // Solves from the last row upwards, so b[m] for m > i already holds a finished unknown. The
  // divisor row[i] is a pivot that passed the limit.
  for (std::size_t i = n; i-- > 0;) {
    double sum = b[i];
    const double* row = &a[i * n];
    for (std::size_t m = i + 1; m < n; ++m) sum -= row[m] * b[m];
    b[i] = sum / row[i];
  }
  return b;
}

std::vector<double> kallisto_eeq_charges(KallistoMolecule& form) {
  if (!form.usable) return {};
  const std::size_t n = form.atomic_numbers.size();
  // Tested before the coordination numbers are requested, so an oversized molecule skips that
  // pairwise work too. At the limit the matrix has 5001 x 5001 doubles, about 200 MB.
  if (n > kKallistoMaxChargeAtoms) return {};
  const std::vector<double>& cn = form.CovalentCoordinationNumbers();
  if (cn.size() != n) return {};
  const std::size_t size = n + 1;
  std::vector<double> a(size * size, 0.0);
  std::vector<double> b(size, 0.0);
  const double sqrt2pi = std::sqrt(0.6366197723675814);
  for (std::size_t i = 0; i < n; ++i) {
    const EEQParameters& pi = kEEQParameters[form.atomic_numbers[i] - 1];
    // The second term is what the off-diagonal expression below tends to for two equal widths as r
    // goes to 0. For hydrogen the entry is -0.35015861 + 0.797885 / 0.55159092, about 1.096.
    a[i * size + i] = pi.gam + sqrt2pi / std::sqrt(pi.alpha * pi.alpha);
    for (std::size_t j = 0; j < i; ++j) {
      const EEQParameters& pj = kEEQParameters[form.atomic_numbers[j] - 1];
      const auto& xi = form.coordinates[i];
      const auto& xj = form.coordinates[j];
      const double dx = xi[0] - xj[0], dy = xi[1] - xj[1], dz = xi[2] - xj[2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Two atoms at the same position give 0 / 0 here. The NaN then ends in an empty result,
      // through the pivot test or the final check for finite charges.
      const double value = std::erf(r / std::sqrt(pi.alpha * pi.alpha + pj.alpha * pj.alpha)) / r;
      a[i * size + j] = value;
      a[j * size + i] = value;
    }
    // Column n carries one extra unknown shared by all atom equations, and row n sums the charges.
    // The corner entry stays 0. A single atom therefore receives exactly the total charge, up to
    // rounding.
    a[i * size + n] = 1.0;
    a[n * size + i] = 1.0;
    // The root needs cn[i] >= 0, which holds because the covalent number is a sum of non-negative
    // terms.
    b[i] = pi.kappa * std::sqrt(cn[i]) - pi.chi;
  }
  b[n] = static_cast<double>(form.total_charge);
  std::optional<std::vector<double>> solution =
      solve_dense_linear_system(std::move(a), std::move(b), size);
  if (!solution) return {};
  // Drops the extra unknown, leaving one charge per atom in form order.
  solution->resize(n);
  for (const double q : *solution)
    if (!std::isfinite(q)) return {};
  return std::move(*solution);
}

}  // namespace QvFP
