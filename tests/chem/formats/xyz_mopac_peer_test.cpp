// XYZ and MOPAC against independent software on rdkit-data's 3D SD files (cdk2, egfr):
// obabel's XYZ of each file read here equals the SD source (elements, coordinates to 1e-5,
// titles); this library's XYZ is read by RDKit's MolFromXYZFile and by obabel, its Cartesian
// MOPAC deck by obabel's MOPAC reader, and its Z-matrix rebuilt with a numpy NeRF script
// keeps every interatomic distance within 1e-4 (xyz_mopac_peer.py). Skipped when a tool or
// the files are absent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

const char* const kFiles[] = {"/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
                              "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"};

bool Tools() {
  return std::system("obabel -V >/dev/null 2>&1") == 0 &&
         std::system("/usr/bin/python3 -c 'import rdkit, numpy' >/dev/null 2>&1") == 0;
}

TEST(XYZPeerTest, ObabelXYZReadsAsTheSDSource) {
  if (!Tools() || !fs::exists(kFiles[0])) GTEST_SKIP() << "obabel, RDKit or rdkit-data absent";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const QvTest::TempFile scratch("ob.xyz");
  const std::string& xyz = scratch.Path();
  for (const char* file : kFiles) {
    ASSERT_EQ(std::system(("obabel '" + std::string(file) + "' -oxyz -O '" + xyz +
                           "' >/dev/null 2>&1").c_str()), 0);
    qvmolistream sd(file), back(xyz);
    back.SetFlavor(QvFormat::XYZ, 0x4000);  // no bonds from geometry: atoms as written
    QvGraphMolecule source, read;
    size_t records = 0, agreeing = 0;
    while (QvReadMolecule(sd, source)) {
      ASSERT_TRUE(QvReadMolecule(back, read)) << file << " " << records + 1;
      ++records;
      bool same = read.NumAtoms() == source.NumAtoms() &&
                  std::string(read.GetTitle()) == source.GetTitle();
      const auto a = QvFormatTest::Atoms(source), b = QvFormatTest::Atoms(read);
      for (size_t i = 0; same && i < a.size(); ++i) {
        double x1, y1, z1, x2, y2, z2;
        source.GetCoords(a[i], x1, y1, z1);
        read.GetCoords(b[i], x2, y2, z2);
        same = a[i]->GetAtomicNum() == b[i]->GetAtomicNum() && std::fabs(x1 - x2) < 1e-5 &&
               std::fabs(y1 - y2) < 1e-5 && std::fabs(z1 - z2) < 1e-5;
      }
      agreeing += same;
    }
    std::cout << fs::path(file).filename().string() << " obabel XYZ read here: " << agreeing
              << " of " << records << "\n";
    EXPECT_EQ(agreeing, records);
  }
}

TEST(XYZPeerTest, OurXYZAndMOPACReadByPeers) {
  if (!Tools() || !fs::exists(kFiles[0])) GTEST_SKIP() << "obabel, RDKit or rdkit-data absent";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (const char* file : kFiles) {
    const QvTest::TempFolder scratch("xyzmop");
    const fs::path& dir = scratch.Path();
    qvmolistream in(file);
    QvGraphMolecule mol;
    int n = 0;
    while (QvReadMolecule(in, mol)) {
      ++n;
      struct Output { const char* suffix; unsigned format; unsigned flavour; };
      for (const Output& o : {Output{".xyz", QvFormat::XYZ, 0x4002},
                              Output{".cart.mopac", QvFormat::MOPAC, 0x4001},
                              Output{".zmat.mopac", QvFormat::MOPAC, 0x4000}}) {
        qvmolostream out((dir / (std::to_string(n) + o.suffix)).string());
        ASSERT_TRUE(out.SetFlavor(o.format, o.flavour));
        ASSERT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written);
      }
    }
    const fs::path script = QvTest::TestSourceFolder(__FILE__) / "xyz_mopac_peer.py";
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + script.string() + "' '" + file + "' '" +
                           dir.string() + "'").c_str()), 0);
  }
}

}  // namespace
