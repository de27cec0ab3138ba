// Cross-check of the Kallisto-compatible atom columns on rdkit-data's 3D molecules with
// explicit hydrogens (egfr.sdf, 365, and cdk2.sdf, 47), read by our SD reader: a numpy script
// recomputes cn_erf, cn_cov, cn_exp, prox and eeq from the definitions (numpy.linalg.solve for
// the charges). Also checks that the charges sum to the total charge and that the batch does not
// depend on the thread count. Skipped when the files or numpy are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/sources/kallisto_eeq.h"
#include "fp/sources/kallisto_sources.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

// The order matters: kRecords is parallel to this list, and the script receives the files in the
// same order, so its output lines up with the molecules read here.
const char* const kFiles[] = {QvTest::kEgfrFile, QvTest::kCdk2File};
const std::size_t kRecords[] = {365, 47};
using QvTest::kPython;
// An absolute bound on each value, the same for all compared columns.
constexpr double kTolerance = 1e-10;

// Reads records until the reader reports failure, which also ends the list at a record it cannot
// read; the record counts checked by the caller would reveal that. Error reports are silenced only
// while this function runs.
std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> ReadAll(const char* path) {
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  QvChem::qvmolistream in(path);
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  while (QvChem::QvReadMolecule(in, *mol)) {
    mols.push_back(std::move(mol));
    // The move left mol null, and the loop condition dereferences it, so a new molecule is needed
    // before the next read.
    mol = std::make_unique<QvChem::QvGraphMolecule>();
  }
  return mols;
}

// What the script printed for one molecule: its size, its total charge, and one value per atom
// under each column name.
struct Reference {
  std::size_t atoms = 0;
  int total_charge = 0;
  std::map<std::string, std::vector<double>> columns;
};

TEST(KallistoNumpyTest, AtomColumnsAgreeWithTheDefinitions) {
  for (const char* file : kFiles)
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent";
  if (!QvTest::PythonHas("numpy")) GTEST_SKIP() << "numpy is absent";

  // The molecules belong to owned, and mols only borrows pointers, so owned must live until the
  // last batch is calculated.
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> owned[2];
  std::vector<const QvChem::QvMolBase*> mols;
  for (int f = 0; f < 2; ++f) {
    owned[f] = ReadAll(kFiles[f]);
    // Molecules and references are paired by position, so one dropped record would shift all later
    // pairs.
    ASSERT_EQ(owned[f].size(), kRecords[f]) << kFiles[f];
    for (const auto& mol : owned[f]) {
      ASSERT_EQ(mol->GetDimension(), 3u);
      mols.push_back(mol.get());
    }
  }

  const QvTest::TempFile output("kallisto");
  const std::string command =
      std::string(kPython) + " '" +
      (QvTest::TestSourceFolder(__FILE__) / "kallisto_numpy_reference.py").string() + "' '" +
      output.Path() + "' '" + kFiles[0] + "' '" + kFiles[1] + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<Reference> references;
  {
    std::ifstream in(output.Path());
    std::string line;
    // A "mol" line opens a new entry, a "skip" line is ignored, and any other line is a column
    // name followed by values for the latest entry. A "mol" line must therefore come before its
    // columns.
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name;
      fields >> name;
      if (name == "mol") {
        Reference ref;
        // The file and record numbers are read only to reach the two fields behind them.
        int file = 0, record = 0;
        fields >> file >> record >> ref.atoms >> ref.total_charge;
        references.push_back(ref);
      } else if (name != "skip") {
        double value;
        while (fields >> value) references.back().columns[name].push_back(value);
      }
    }
  }
  ASSERT_EQ(references.size(), mols.size());

  const QvFP::KallistoAtomDescriptorSource source;
  // The same molecules go through eight threads and through one. The comparison below is exact, so
  // the result may not depend on how the work is divided, not even in the last bit.
  const QvFP::AtomDescriptorBatch batch = source.CalculateBatch(mols, 8);
  const QvFP::AtomDescriptorBatch serial = source.CalculateBatch(mols, 1);
  EXPECT_EQ(batch.RowOffsets(), serial.RowOffsets());
  EXPECT_EQ(batch.AtomIndices(), serial.AtomIndices());
  for (std::size_t c = 0; c < 8; ++c) {
    EXPECT_EQ(batch.ColumnValues(c), serial.ColumnValues(c)) << c;
    EXPECT_EQ(batch.ColumnValidity(c), serial.ColumnValidity(c)) << c;
  }

  const std::vector<std::string> names = QvFP::KallistoAtomColumnNames();
  std::map<std::string, double> worst;
  std::map<std::string, std::size_t> compared;
  double worstChargeSum = 0;
  for (std::size_t m = 0; m < mols.size(); ++m) {
    const Reference& ref = references[m];
    ASSERT_EQ(batch.SegmentAtomCount(m), ref.atoms) << "molecule " << m;
    // Atom a of molecule m sits in row first + a of each column.
    const std::size_t first = batch.RowOffsets()[m];
    double chargeSum = 0;
    for (std::size_t c = 0; c < names.size(); ++c) {
      for (std::size_t a = 0; a < ref.atoms; ++a)
        EXPECT_EQ(batch.ColumnValidity(c)[first + a], 1) << names[c] << " molecule " << m;
      // Columns for which the script prints nothing are checked for validity only.
      const auto found = ref.columns.find(names[c]);
      if (found == ref.columns.end()) continue;
      ASSERT_EQ(found->second.size(), ref.atoms);
      for (std::size_t a = 0; a < ref.atoms; ++a) {
        const double diff = std::abs(batch.ColumnValues(c)[first + a] - found->second[a]);
        // The map creates a missing entry as 0.0, so the first difference needs no special case.
        worst[names[c]] = std::max(worst[names[c]], diff);
        EXPECT_LE(diff, kTolerance) << names[c] << " molecule " << m << " atom " << a;
      }
      compared[names[c]] += ref.atoms;
    }
    // Column 4 is eeq, the atomic charges.
    for (std::size_t a = 0; a < ref.atoms; ++a) chargeSum += batch.ColumnValues(4)[first + a];
    worstChargeSum = std::max(worstChargeSum, std::abs(chargeSum - ref.total_charge));
  }
  EXPECT_LE(worstChargeSum, 1e-9);
  for (const auto& [name, diff] : worst)
    std::cout << name << ": " << compared[name] << " atoms, largest difference " << diff << "\n";
  std::cout << "charge sums: largest difference from the total charge " << worstChargeSum << "\n";
}

// Random well-conditioned systems, and near-singular ones (Hilbert matrices, a nearly repeated
// row, a tiny leading pivot that forces row swaps). The solutions must agree to the precision
// the condition number allows.
TEST(KallistoNumpyTest, DenseSolverAgreesWithNumpy) {
  if (!QvTest::PythonHas("numpy")) GTEST_SKIP() << "numpy is absent";
  // One system of n equations; the matrix a is stored row by row, so entry (i, j) is a[i * n + j].
  struct System {
    std::size_t n;
    std::vector<double> a, b;
  };
  std::vector<System> systems;
  // The fixed seed gives the same systems on each run with a given standard library.
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (std::size_t n : {1, 2, 3, 5, 8, 20, 60, 150}) {
    System s{n, std::vector<double>(n * n), std::vector<double>(n)};
    for (double& v : s.a) v = uniform(random);
    for (double& v : s.b) v = uniform(random);
    systems.push_back(s);
  }
  // Hilbert matrices lose accuracy quickly as n grows: 6 and 9 are still solved, while 11 falls
  // below the pivot limit.
  for (std::size_t n : {6, 9, 11}) {
    System s{n, std::vector<double>(n * n), std::vector<double>(n, 1.0)};
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) s.a[i * n + j] = 1.0 / double(i + j + 1);
    systems.push_back(s);
  }
  {
    const std::size_t n = 10;
    System s{n, std::vector<double>(n * n), std::vector<double>(n)};
    for (double& v : s.a) v = uniform(random);
    for (std::size_t j = 0; j < n; ++j) s.a[n + j] = s.a[j] * (1 + 1e-9);  // row 1 ~ row 0
    for (double& v : s.b) v = uniform(random);
    // This must follow the copy into row 1, which keeps the old first entry. The two rows then
    // differ mainly in column 0; otherwise they would be proportional up to rounding. The value is
    // above the 1e-12 pivot limit but small enough that a row swap is expected.
    s.a[0] = 1e-11;
    systems.push_back(s);
  }

  const QvTest::TempFile input("solve-in");
  const QvTest::TempFile output("solve-out");
  {
    std::ofstream out(input.Path());
    // Seventeen significant digits bring a double back unchanged, so numpy solves exactly the same
    // systems.
    out.precision(17);
    for (const System& s : systems) {
      out << s.n << "\n";
      for (const double v : s.a) out << v << " ";
      out << "\n";
      for (const double v : s.b) out << v << " ";
      out << "\n";
    }
  }
  const std::string command =
      std::string(kPython) + " '" +
      (QvTest::TestSourceFolder(__FILE__) / "dense_solve_numpy_reference.py").string() + "' '" +
      input.Path() + "' '" + output.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(output.Path());
  double worst = 0;
  int refused = 0;
  for (const System& s : systems) {
    SCOPED_TRACE(s.n);
    // The script writes the condition number and then n solution values per system. Both are read
    // before the refusal check, so a refused system does not put the stream out of step for the
    // next one.
    double condition = 0;
    in >> condition;
    std::vector<double> expected(s.n);
    for (double& v : expected) in >> v;
    const auto x = QvFP::solve_dense_linear_system(s.a, s.b, s.n);
    if (!x) {
      // By design a pivot below 1e-12 means singular (the 11 x 11 Hilbert matrix); numpy
      // still answers such systems.
      EXPECT_GT(condition, 1e12);
      ++refused;
      continue;
    }
    double diff = 0, norm = 0;
    for (std::size_t i = 0; i < s.n; ++i) {
      diff = std::max(diff, std::abs((*x)[i] - expected[i]));
      norm = std::max(norm, std::abs(expected[i]));
    }
    // The relative error of a stable solver grows with the condition number, so it is divided out
    // before systems are compared. The bound below allows 1e-8 at a condition of 1e6.
    worst = std::max(worst, diff / norm / condition);
    EXPECT_LE(diff / norm, 1e-14 * condition) << "condition " << condition;
  }
  // Just the 11 x 11 Hilbert matrix may be refused; the system with the tiny leading pivot must be
  // solved.
  EXPECT_EQ(refused, 1);
  std::cout << "solver: " << systems.size() << " systems, " << refused
            << " refused as singular, largest relative difference over condition number " << worst
            << "\n";
}

}  // namespace
