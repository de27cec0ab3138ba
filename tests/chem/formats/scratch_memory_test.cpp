// The work memory of one call goes back when the call ends: after a large molecule is written
// and read back through the streams (SD and QVB) and destroyed, the process holds what it held
// before, once the heap's free memory is given back (with malloc_trim, as a host may call it).
// Each test runs in a fresh process (a death test re-runs this program for that test alone),
// so that no earlier test has grown the heap; each child prints its figures, shown on failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/address_sanitizer.h"
#include "foundation/error_handler.h"
#include "tests/support/resident_memory.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// A chain of para-linked benzene rings, six atoms each, with coordinates
// spread over a grid.
bool MakePolyphenylene(QvChem::QvGraphMolecule& mol, unsigned rings) {
  std::string smiles;
  smiles.reserve(10u * rings);
  for (unsigned r = 0; r < rings; ++r) smiles += "c1ccc(cc1)";
  if (!QvChem::QvParseSmiles(mol, smiles)) return false;
  std::vector<float> coords(3ull * mol.GetMaxAtomIdx());
  for (std::size_t i = 0; i < coords.size() / 3; ++i) {
    coords[3 * i] = 1.4f * float(i % 1000);
    coords[3 * i + 1] = 1.4f * float(i / 1000 % 1000);
    coords[3 * i + 2] = 0.5f * float(i % 7);
  }
  return mol.SetCoords(coords.data());
}

// The molecule written to a string in the format and read back by the stream's default read.
bool RoundTrip(const QvChem::QvGraphMolecule& mol, unsigned format) {
  std::string bytes;
  {
    QvChem::qvmolostream out;
    if (!out.openstring() || !out.SetFormat(format)) return false;
    if (QvChem::QvWriteConstMolecule(out, mol) != 0u) return false;
    bytes = out.GetString();
  }
  QvChem::qvmolistream in;
  if (!in.SetFormat(format) || !in.openstring(bytes)) return false;
  QvChem::QvGraphMolecule back;
  return QvChem::QvReadMolecule(in, back) && back.NumAtoms() == mol.NumAtoms() &&
         back.NumBonds() == mol.NumBonds();
}

class ScratchMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer's allocator holds freed memory back to catch late uses.
    if (QV_ADDRESS_SANITIZER || kThreadSanitizer) GTEST_SKIP() << "the sanitizer's own allocator";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ScratchMemoryTest, LargeMoleculeWrittenAndReadBackLeavesNoWorkMemory) {
  constexpr unsigned kRings = 20000;  // 120,000 atoms
  EXPECT_EXIT(
      {
        QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
        bool ok = true;
        // A small molecule first, so that what the first use of each format makes for the
        // process's life (registries, tables) is counted in the start.
        {
          QvChem::QvGraphMolecule small;
          ok = MakePolyphenylene(small, 2);
          for (unsigned format : {QvChem::QvFormat::SDF, QvChem::QvFormat::QVB})
            ok = ok && RoundTrip(small, format);
        }
        const double before = QvTest::TrimmedResidentMB();
        double after[2];
        for (double& left : after) {
          {
            QvChem::QvGraphMolecule mol;
            ok = ok && MakePolyphenylene(mol, kRings) && mol.NumAtoms() == 6 * kRings;
            for (unsigned format : {QvChem::QvFormat::SDF, QvChem::QvFormat::QVB})
              ok = ok && RoundTrip(mol, format);
            std::fprintf(stderr, "written and read: %.0f MB held\n", QvTest::ResidentMB() - before);
          }
          left = QvTest::TrimmedResidentMB() - before;
          std::fprintf(stderr, "destroyed: %.1f MB left\n", left);
        }
        // Within a few MB of the start, and a second round takes no more.
        ok = ok && after[0] < 5 && after[1] < after[0] + 2;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
