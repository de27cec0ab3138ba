// Cross-check of the metrics, the batch kernels and the statistics against scipy.spatial.distance,
// numpy and RDKit on real molecules: Morgan fingerprints of rdkit-data's NCI molecules (binary
// 2048 bits, counted folded to 64) and eight RDKit descriptors of 200 of them. Inputs and
// expected values come from metric_scipy_reference.py. Skipped when scipy, RDKit or the file
// is absent.
//
// Known, explained differences (none reachable on these inputs, but kept visible):
// - scipy's dice and sokalsneath of two all-zero vectors are NaN or raise; ours are 0.
// - scipy's braycurtis divides by sum |u + v|, ours by sum (|u| + |v|): they differ where
//   values are negative (logP), so the descriptor check uses our formula in numpy and scipy's
//   only on absolute values.
// - numpy's eigh sorts its eigenvalues; ours stay in diagonal order, so both are sorted.
// - numpy's pinv cuts at 1e-15 of the largest singular value, ours at n 2^-52 of the largest
//   eigenvalue magnitude; the covariances here have full rank, so nothing is cut by either.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fp/descriptors/column_statistics.h"
#include "fp/descriptors/fingerprint_kernels.h"
#include "fp/descriptors/numeric_kernels.h"
#include "fp/descriptors/symmetric_eigen.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kNciFile;
using QvTest::kPython;

namespace fs = std::filesystem;
using QvFP::Metric;

// One run of the script: the inputs it read and the values it expects for them. Rows of bits,
// counts and descriptors keep the order of the script's output. The distance lists compared below
// are matched by position, so reordering a list here would pair results with the wrong expected
// values.
struct Reference {
  std::map<std::string, std::vector<double>> expected;
  std::vector<std::vector<std::uint32_t>> bits;
  std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> counts;
  std::vector<std::vector<double>> descriptors;
};

// Follows std::getline at the edges: empty text gives no items and a trailing separator adds no
// empty one, so "a,b," gives a and b, while "a,,b" does keep the empty middle item.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, separator)) items.push_back(item);
  return items;
}

// Empty text gives an empty vector. Anything else that std::stod cannot read, such as an empty
// item between two commas, throws instead of becoming 0.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> values;
  for (const std::string& item : Split(text, ','))
    values.push_back(item == "nan" ? std::nan("") : std::stod(item));
  return values;
}

// Runs the script, which writes tab-separated lines of kind, name and payload, then sorts the
// payloads into the reference by kind. Lines of another kind are passed over. The result is false
// when the command exits with a nonzero status or when no "expect" line was read.
bool LoadReference(Reference& reference) {
  // A copy of the script in the working directory wins over the one beside this source file.
  fs::path script = fs::current_path() / "metric_scipy_reference.py";
  if (!fs::exists(script)) script = QvTest::TestSourceFolder(__FILE__) / "metric_scipy_reference.py";
  const QvTest::TempFile output("metric_scipy.tsv");
  // The single quotes keep the script, input and output paths whole in the shell when they contain
  // spaces.
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + output.Path() + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(output.Path());
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Split(line, '\t');
    // Split drops a trailing empty field, so a line with an empty payload arrives with two fields.
    // Treating that as empty text still adds a row for a molecule with no bits, and the rows after
    // it keep their positions.
    const std::string text = fields.size() > 2 ? fields[2] : "";
    if (fields[0] == "expect") {
      reference.expected[fields[1]] = Numbers(text);
    } else if (fields[0] == "bits") {
      std::vector<std::uint32_t> on;
      for (const std::string& item : Split(text, ',')) on.push_back(std::stoul(item));
      reference.bits.push_back(on);
    } else if (fields[0] == "counts") {
      std::vector<std::uint32_t> indices, values;
      // Each item is index:count, so "5:2,9:1" gives the indices {5, 9} and the values {2, 1}.
      for (const std::string& item : Split(text, ',')) {
        const auto pair = Split(item, ':');
        indices.push_back(std::stoul(pair[0]));
        values.push_back(std::stoul(pair[1]));
      }
      reference.counts.emplace_back(indices, values);
    } else if (fields[0] == "desc") {
      reference.descriptors.push_back(Numbers(text));
    }
  }
  return !reference.expected.empty();
}

// Loads on first use and keeps the result for the whole process, so the script runs once however
// many tests ask. A failed load is kept too and not retried; an empty expected map is the sign of
// it that SetUp checks.
const Reference& SharedReference() {
  static const Reference reference = [] {
    Reference loaded;
    if (!LoadReference(loaded)) loaded.expected.clear();
    return loaded;
  }();
  return reference;
}

// Decides before each test whether it can run and gives the test bodies read access to the shared
// reference.
class MetricScipyTest : public testing::Test {
 protected:
  void SetUp() override {
    // The skips come before the first call of SharedReference, because that call starts the
    // script, which needs both the data file and the Python packages. GTEST_SKIP returns from
    // SetUp and the test body is then not run.
    if (!fs::exists(kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
    if (!QvTest::PythonHas("scipy numpy rdkit"))
      GTEST_SKIP() << "scipy, numpy or python3-rdkit is absent";
    // With the prerequisites present, a script that fails or yields no expected values is a
    // failure and not a skip.
    ASSERT_FALSE(SharedReference().expected.empty()) << "the reference script failed";
  }
  const Reference& reference() const { return SharedReference(); }
  // Uses at(), which throws for an unknown name, so a key that differs between script and test
  // stops the test instead of adding an empty entry.
  const std::vector<double>& Expected(const std::string& name) const {
    return reference().expected.at(name);
  }
};

// Agreement within a relative tolerance; prints the count for the record.
void Compare(const std::string& check, const std::vector<double>& actual,
             const std::vector<double>& expected, double tolerance) {
  // A fatal assertion leaves only this function, so after a size mismatch the test is marked
  // failed but the caller goes on to its next check.
  ASSERT_EQ(actual.size(), expected.size()) << check;
  std::size_t agree = 0;
  for (std::size_t k = 0; k < actual.size(); ++k) {
    // The tolerance is relative for expected values above 1 in magnitude and absolute below: at
    // 1e-12 an expected 200 allows an error of 2e-10, an expected 0.5 allows 1e-12. NaN agrees
    // only with NaN, since a comparison with NaN is false. A tolerance of 0 demands equality.
    const bool same = (std::isnan(actual[k]) && std::isnan(expected[k])) ||
                      std::fabs(actual[k] - expected[k]) <=
                          tolerance * std::max(1.0, std::fabs(expected[k]));
    if (same)
      ++agree;
    else
      ADD_FAILURE() << check << " position " << k << ": " << actual[k] << " vs " << expected[k];
  }
  std::cout << "[ scipy    ] " << check << ": " << agree << " / " << actual.size() << " agree\n";
}

QvFP::FingerprintSpec Spec(std::uint64_t bits, QvFP::FingerprintValueType type) {
  QvFP::FingerprintSpec spec;
  spec.size_bits = bits;
  spec.value_type = type;
  spec.source_name = "Morgan";
  return spec;
}

// Builds each molecule twice, dense by setting bits one at a time and sparse from the list of set
// bits, and holds both forms to the same expected lists.
TEST_F(MetricScipyTest, BinaryFingerprints) {
  std::vector<QvFP::QvFP> dense;
  std::vector<QvFP::QvFPSparse> sparse;
  for (const auto& on : reference().bits) {
    QvFP::QvFP fingerprint(Spec(2048, QvFP::FingerprintValueType::Binary));
    for (const std::uint32_t bit : on) fingerprint.SetBit(bit);
    dense.push_back(std::move(fingerprint));
    sparse.emplace_back(Spec(2048, QvFP::FingerprintValueType::Binary), on);
  }
  const auto batch = QvFP::QvFPBatch::FromFingerprints(dense);
  const auto sparseBatch = QvFP::QvFPSparseBatch::FromFingerprints(sparse);
  // Each name doubles as the tail of a key: "jaccard" is looked up as "bits.jaccard", so it has to
  // match what the script writes.
  const std::pair<const char*, Metric> checks[] = {
      {"jaccard", Metric::Jaccard()},         {"dice", Metric::Dice()},
      {"hamming", Metric::Hamming()},         {"russellrao", Metric::RussellRao()},
      {"kulsinski", Metric::Kulsinski()},     {"rogerstanimoto", Metric::RogersTanimoto()},
      {"sokalmichener", Metric::SokalMichener()}, {"sokalsneath", Metric::SokalSneath()},
      {"euclidean", Metric::Euclidean()},     {"cityblock", Metric::Manhattan()},
      {"chebyshev", Metric::Chebyshev()},     {"canberra", Metric::Canberra()},
      {"braycurtis", Metric::BrayCurtis()},   {"minkowski3", Metric::Minkowski(3.0)},
  };
  for (const auto& [name, metric] : checks) {
    Compare(std::string("dense pdist ") + name, QvFP::PDist(batch, metric), Expected(std::string("bits.") + name), 1e-12);
    Compare(std::string("sparse pdist ") + name, QvFP::PDist(sparseBatch, metric), Expected(std::string("bits.") + name), 1e-12);
  }
  // The reference must hold at least ten molecules, or the iterator range would run past the end
  // of dense.
  const auto first10 = QvFP::QvFPBatch::FromFingerprints({dense.begin(), dense.begin() + 10});
  Compare("dense cdist jaccard", QvFP::CDist(first10, batch, Metric::Jaccard()), Expected("bits.cdist.jaccard"), 1e-12);
  Compare("dense compare tanimoto vs RDKit BulkTanimotoSimilarity",
          QvFP::Compare(dense[0], batch, Metric::Tanimoto()), Expected("bits.tanimoto.rdkit"), 1e-12);
  // Unequal weights make the order of the arguments matter. With 2 shared bits and 1 and 3
  // unshared ones, the score is 2 / 4.4 one way and 2 / 3.6 the other, so swapping query and batch
  // would show.
  Compare("dense compare tversky(0.3, 0.7)", QvFP::Compare(dense[0], batch, Metric::Tversky(0.3, 0.7)),
          Expected("bits.tversky.3.7"), 1e-12);
}

// The weights, variances and inverse covariance are taken from the reference, so these checks
// exercise the distance kernels without depending on our own statistics.
TEST_F(MetricScipyTest, CountedFingerprints) {
  std::vector<QvFP::QvFPCount> rows;
  for (const auto& [indices, values] : reference().counts)
    rows.emplace_back(Spec(64, QvFP::FingerprintValueType::Counted), indices, values);
  const auto batch = QvFP::QvFPCountBatch::FromFingerprints(rows);
  const std::pair<const char*, Metric> checks[] = {
      {"euclidean", Metric::Euclidean()},   {"cityblock", Metric::Manhattan()},
      {"chebyshev", Metric::Chebyshev()},   {"canberra", Metric::Canberra()},
      {"braycurtis", Metric::BrayCurtis()}, {"hamming", Metric::Hamming()},
      {"minkowski3", Metric::Minkowski(3.0)},
      {"wminkowski1.5", Metric::Minkowski(1.5, Expected("counts.weights"))},
      {"seuclidean", Metric::StandardizedEuclidean(Expected("counts.variances"))},
      {"mahalanobis", Metric::Mahalanobis(Expected("counts.inverse"))},
      {"jaccard", Metric::Jaccard()},
  };
  for (const auto& [name, metric] : checks)
    Compare(std::string("counted pdist ") + name, QvFP::PDist(batch, metric),
            Expected(std::string("counts.") + name), 1e-10);
}

TEST_F(MetricScipyTest, NumericDescriptorsAndStatistics) {
  // The column count is fixed here and the values are laid out row after row, so each descriptor
  // row has to hold exactly eight numbers for the cells to line up.
  const std::size_t rows = reference().descriptors.size(), columns = 8;
  std::vector<double> x;
  for (const auto& row : reference().descriptors) x.insert(x.end(), row.begin(), row.end());
  // Taken once x is filled. Growing x after this point could move its storage and leave the
  // address dangling.
  const std::uint64_t address = reinterpret_cast<std::uintptr_t>(x.data());
  // Without a mask the null pointer is passed on as address 0. The masked check at the end passes
  // its own mask and policy.
  const auto pdist = [&](const Metric& metric, const std::uint8_t* mask = nullptr,
                         QvFP::DescriptorMissingPolicy policy = QvFP::DescriptorMissingPolicy::Propagate) {
    return QvFP::PDistNumericAddress(address, reinterpret_cast<std::uintptr_t>(mask), rows, columns,
                                     metric, policy);
  };
  const QvFP::DescriptorCovariance covariance = QvFP::CovarianceMatrix(x.data(), nullptr, rows, columns);
  const QvFP::DescriptorInverseCovariance inverse =
      QvFP::InverseCovarianceMatrix(x.data(), nullptr, rows, columns);
  // Mahalanobis gets the inverse computed above from x, so this entry tests our inversion together
  // with the kernel, while the weights and variances still come from the reference.
  const std::pair<const char*, Metric> checks[] = {
      {"euclidean", Metric::Euclidean()},
      {"cityblock", Metric::Manhattan()},
      {"chebyshev", Metric::Chebyshev()},
      {"canberra", Metric::Canberra()},
      {"minkowski3", Metric::Minkowski(3.0)},
      {"wminkowski2", Metric::Minkowski(2.0, Expected("desc.weights"))},
      {"seuclidean", Metric::StandardizedEuclidean(Expected("desc.variances"))},
      {"mahalanobis", Metric::Mahalanobis(inverse.matrix)},
      {"braycurtis.own", Metric::BrayCurtis()},
  };
  for (const auto& [name, metric] : checks)
    Compare(std::string("numeric pdist ") + name, pdist(metric), Expected(std::string("desc.") + name),
            std::string(name) == "mahalanobis" || std::string(name) == "seuclidean" ? 1e-9 : 1e-12);
  // With absolute values both denominators agree: for u = 1 and v = -3, |u + v| is 2 but |u| + |v|
  // is 4, and after fabs both are 4.
  std::vector<double> absolute = x;
  for (double& v : absolute) v = std::fabs(v);
  Compare("numeric pdist braycurtis (non-negative)",
          QvFP::PDistNumericAddress(reinterpret_cast<std::uintptr_t>(absolute.data()), 0, rows,
                                    columns, Metric::BrayCurtis(), QvFP::DescriptorMissingPolicy::Propagate),
          Expected("desc.braycurtis.nonnegative"), 1e-12);
  // Compares the first 20 rows with all rows, so the reference needs at least 20 of them.
  Compare("numeric cdist euclidean",
          QvFP::CDistNumericAddress(address, 0, 20, address, 0, rows, columns, Metric::Euclidean(),
                                    QvFP::DescriptorMissingPolicy::Propagate),
          Expected("desc.cdist.euclidean"), 1e-12);
  Compare("covariance vs np.cov", covariance.matrix, Expected("desc.cov"), 1e-10);
  const std::vector<double>& pinv = Expected("desc.pinv");
  // Compare's tolerance is absolute below 1, which would be too lax for a matrix of small entries:
  // if the largest were 1e-3, an allowed error of 1e-9 would be one part in a million of it.
  // Dividing both sides by the largest entry keeps the limit at 1e-9 of that entry.
  double largest = 0;
  for (const double v : pinv) largest = std::max(largest, std::fabs(v));
  std::vector<double> scaledOurs, scaledTheirs;  // relative to the largest entry
  for (std::size_t k = 0; k < pinv.size(); ++k) {
    scaledOurs.push_back(inverse.matrix[k] / largest);
    scaledTheirs.push_back(pinv[k] / largest);
  }
  Compare("pseudo-inverse vs np.linalg.pinv", scaledOurs, scaledTheirs, 1e-9);
  EXPECT_EQ(inverse.rank, columns);
  auto eigen = QvFP::symmetric_eigen_decomposition(covariance.matrix, columns);
  // Fatal, because eigenvalues from an unconverged run are not worth comparing. It also ends the
  // test here, before the masked checks below.
  ASSERT_TRUE(eigen.converged);
  std::sort(eigen.eigenvalues.begin(), eigen.eigenvalues.end());
  Compare("Jacobi eigenvalues vs np.linalg.eigh", eigen.eigenvalues, Expected("desc.eigh"), 1e-9);

  std::vector<std::uint8_t> mask;
  // The mask travels as an ordinary list of expected numbers, so it arrives as doubles and is
  // turned into bytes of 0 and 1.
  for (const double v : Expected("desc.mask")) mask.push_back(v != 0.0);
  const auto stats = QvFP::ColumnStatistics(x.data(), mask.data(), rows, columns);
  Compare("column mean vs np.nanmean", stats.mean, Expected("masked.mean"), 1e-12);
  Compare("column variance vs np.nanvar", stats.variance, Expected("masked.var"), 1e-10);
  // Minimum and maximum pick an existing value without arithmetic, so they must match exactly,
  // unlike the mean and variance, where rounding depends on the order of summation.
  Compare("column minimum vs np.nanmin", stats.minimum, Expected("masked.min"), 0);
  Compare("column maximum vs np.nanmax", stats.maximum, Expected("masked.max"), 0);
  Compare("listwise covariance vs np.cov of complete rows",
          QvFP::CovarianceMatrix(x.data(), mask.data(), rows, columns).matrix, Expected("masked.cov"), 1e-10);
  Compare("numeric pdist euclidean, Ignore", pdist(Metric::Euclidean(), mask.data(), QvFP::DescriptorMissingPolicy::Ignore),
          Expected("masked.ignore.euclidean"), 1e-12);
}

}  // namespace
