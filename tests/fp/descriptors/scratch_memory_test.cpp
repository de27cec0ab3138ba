// The calculators' work memory goes back when a call on a large molecule ends: after the
// molecule's Gasteiger charges and Crippen contributions are computed and the molecule is
// destroyed, the process holds what it held before, once the heap's free memory is given back
// (with malloc_trim, as a host may call it). The check runs in a fresh process (a death test),
// whose figures are shown on failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/address_sanitizer.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "tests/support/resident_memory.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// A chain of para-linked benzene rings with a hydroxyl on each, seven heavy atoms a ring.
std::string PhenolChain(unsigned rings) {
  std::string smiles;
  for (unsigned r = 0; r < rings; ++r) smiles += "c1cc(O)c(cc1)";
  return smiles;
}

bool Calculate(const std::string& smiles, std::size_t atoms) {
  QvChem::QvGraphMolecule mol;
  if (!QvChem::QvParseSmiles(mol, smiles) || mol.NumAtoms() != atoms) return false;
  const auto charges = QvFP::compute_gasteiger_charges_with_hydrogens(mol);
  const auto crippen = QvFP::compute_crippen_contributions(mol);
  return !charges.charges.empty() && crippen.has_value();
}

TEST(CalculatorScratchMemory, LargeMoleculeLeavesNoWorkMemory) {
  if (QV_ADDRESS_SANITIZER || kThreadSanitizer) GTEST_SKIP() << "the sanitizer's own allocator";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr unsigned kRings = 15000;  // 105,000 heavy atoms
  EXPECT_EXIT(
      {
        QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
        // A small molecule first: what the first call makes for the process's life (pattern
        // tables) is counted in the start.
        bool ok = Calculate(PhenolChain(2), 14);
        const std::string smiles = PhenolChain(kRings);
        const double before = QvTest::TrimmedResidentMB();
        double after[2];
        for (double& left : after) {
          ok = ok && Calculate(smiles, 7 * kRings);
          left = QvTest::TrimmedResidentMB() - before;
          std::fprintf(stderr, "calculated: %.1f MB left\n", left);
        }
        ok = ok && after[0] < 5 && after[1] < after[0] + 2;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
