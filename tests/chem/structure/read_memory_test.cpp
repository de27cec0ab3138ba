// Reads leave the process as they found it: glibc hands out and gives back large blocks as it
// did before a PDB, an mmCIF and an XYZ read, and the memory of a large read goes back to the
// system once its molecules are destroyed (with malloc_trim, as a host may call it). Each test
// runs in a fresh process (a death test re-runs this program for that test alone), so that no
// earlier test has grown or split the heap; each child prints its figures, shown on failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "foundation/address_sanitizer.h"
#include "foundation/error_handler.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/resident_memory.h"
#include "tests/support/temp_paths.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

using QvTest::ResidentMB;
using QvTest::TrimmedResidentMB;

// Molecules of the file, each read by the stream's default read into a molecule of its own.
std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> ReadAll(const std::string& path) {
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  QvChem::qvmolistream in(path);
  for (;;) {
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    if (!QvChem::QvReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

// 6c83's atom records repeated, as chains shifted apart, to the given number of atoms.
std::string RepeatedPdb(const std::string& source, std::size_t atoms) {
  std::vector<std::string> lines;
  std::istringstream text(QvTest::ReadFile(source));
  for (std::string line; std::getline(text, line);)
    if (line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) lines.push_back(line);
  static const char kChains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(atoms * 82);
  char record[96];
  std::size_t serial = 0;
  for (unsigned copy = 0; serial < atoms; ++copy) {
    const double dx = 150.0 * (copy % 10), dy = 150.0 * (copy / 10 % 10), dz = 150.0 * (copy / 100);
    for (const std::string& line : lines) {
      if (serial == atoms || line.size() < 54) break;
      const double x = std::atof(line.substr(30, 8).c_str()) + dx;
      const double y = std::atof(line.substr(38, 8).c_str()) + dy;
      const double z = std::atof(line.substr(46, 8).c_str()) + dz;
      std::snprintf(record, sizeof record, "%s%5zu%s%c%s%8.3f%8.3f%8.3f%s\n",
                    line.substr(0, 6).c_str(), serial % 99999 + 1, line.substr(11, 10).c_str(),
                    kChains[copy % (sizeof kChains - 1)], line.substr(22, 8).c_str(), x, y, z,
                    line.substr(54).c_str());
      out += record;
      ++serial;
    }
    out += "TER\n";
  }
  out += "END\n";
  return out;
}

// A 4 MiB block, written and freed, goes back to the system: glibc maps a block that large
// apart from the heap unless a threshold was raised for the whole process. Asked once per
// process: freeing a mapped block raises glibc's own threshold to its size.
bool LargeBlockGoesBack() {
  constexpr std::size_t kBytes = std::size_t{4} << 20;
  const double before = ResidentMB();
  // Held in a volatile pointer: otherwise the compiler may drop the block and its writes.
  static char* volatile block;
  block = static_cast<char*>(std::malloc(kBytes));
  std::memset(block, 1, kBytes);
  const double held = ResidentMB();
  std::free(block);
  const double after = ResidentMB();
  std::fprintf(stderr, "4 MiB block: %.1f MB held, %.1f MB left after free\n", held - before,
               after - before);
  return held - before > 3.5 && after - before < 0.5;
}

const char kWaterXyz[] = "3\nwater\nO 0.000 0.000 0.117\nH 0.000 0.757 -0.467\nH 0.000 -0.757 -0.467\n";

const char kSmallMmcif[] =
    "data_TEST\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_entity_id\n_atom_site.label_seq_id\n"
    "_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n"
    "_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n"
    "ATOM 1 N N . GLY A 1 1 ? 0.000 0.000 0.000 1.00 10.00 1 A 1\n"
    "ATOM 2 C CA . GLY A 1 1 ? 1.458 0.000 0.000 1.00 10.00 1 A 1\n"
    "ATOM 3 C C . GLY A 1 1 ? 2.009 1.420 0.000 1.00 10.00 1 A 1\n"
    "ATOM 4 O O . GLY A 1 1 ? 1.251 2.390 0.000 1.00 10.00 1 A 1\n";

// Run by a death test's child, which runs the test body again before its statement: the
// fixture is written once, by the child that reads it, under the name of the parent's
// TempFile, which removes it however the child ends.
std::string ChildFixture(const std::string& name, const std::string& text) {
  const std::string path = QvTest::ParentTempPath(name);
  QvTest::WriteFile(path, text);
  return path;
}

class ReadMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer's allocator holds freed memory back to catch late uses.
    if (QV_ADDRESS_SANITIZER || kThreadSanitizer) GTEST_SKIP() << "the sanitizer's own allocator";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ReadMemoryTest, StructureReadsLeaveTheHeapsBehaviourAsItWas) {
  const std::string pdb = std::string(QvTest::kComplexFolder) + "aurka_protein_2c6e.pdb";
  if (!std::ifstream(pdb)) GTEST_SKIP() << QvTest::RdkitDataAbsent(pdb);
  const QvTest::TempFile xyz("water.xyz"), cif("small.cif");  // written by the children
  struct Read {
    std::string file;  // a path, or the name of the fixture the child writes from text
    const char* text;
  };
  const Read reads[] = {
      {"", nullptr}, {"water.xyz", kWaterXyz}, {pdb, nullptr}, {"small.cif", kSmallMmcif}};
  // Each in a process of its own; the first reads nothing, as the others were before.
  for (const Read& r : reads) {
    SCOPED_TRACE(r.file.empty() ? "no read" : r.file);
    EXPECT_EXIT(
        {
          const std::string path = r.text ? ChildFixture(r.file, r.text) : r.file;
          QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
          const std::size_t read = path.empty() ? 1 : ReadAll(path).size();
          std::fprintf(stderr, "%zu molecules read\n", read);
          std::exit(read != 0 && LargeBlockGoesBack() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(ReadMemoryTest, MillionAtomPdbReadGoesBackWhenItsMoleculeIsDestroyed) {
  const std::string source = std::string(QvTest::kComplexFolder) + "6c83.pdb";
  if (!std::ifstream(source)) GTEST_SKIP() << QvTest::RdkitDataAbsent(source);
  const QvTest::TempFile pdb("million.pdb");  // written by the child
  EXPECT_EXIT(
      {
        const std::string path = ChildFixture("million.pdb", RepeatedPdb(source, 1000000));
        QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
        const double before = TrimmedResidentMB();
        double after[3];
        bool ok = true;
        for (double& left : after) {
          {
            const auto mols = ReadAll(path);
            ok = ok && mols.size() == 1 && mols[0]->NumAtoms() == 1000000;
            std::fprintf(stderr, "read: %.0f MB held\n", ResidentMB() - before);
          }
          left = TrimmedResidentMB() - before;
          std::fprintf(stderr, "destroyed: %.1f MB left\n", left);
        }
        // Within 30 MB of the start; the next reads take no more.
        ok = ok && after[0] < 30 && after[2] < after[0] + 5;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ReadMemoryTest, TwentyThousandSdMoleculesHeldAndDroppedGoBack) {
  if (!std::ifstream(QvTest::kEgfrFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kEgfrFile);
  const QvTest::TempFile sdf("egfr_x55.sdf");  // written by the child
  EXPECT_EXIT(
      {
        std::string path;
        {
          const std::string egfr = QvTest::ReadFile(QvTest::kEgfrFile);  // 365 molecules
          std::string text;
          for (int copy = 0; copy < 55; ++copy) text += egfr;
          path = ChildFixture("egfr_x55.sdf", text);
        }
        QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
        const double before = TrimmedResidentMB();
        double after[3];
        bool ok = true;
        for (double& left : after) {
          {
            const auto mols = ReadAll(path);
            ok = ok && mols.size() == 55 * 365;
            std::fprintf(stderr, "read: %zu molecules, %.0f MB held\n", mols.size(),
                         ResidentMB() - before);
          }
          left = TrimmedResidentMB() - before;
          std::fprintf(stderr, "dropped: %.1f MB left\n", left);
        }
        ok = ok && after[0] < 60 && after[2] < after[0] + 5;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
