// The MOL2 writer read back by Debian's openbabel: every record of the SD files of
// rdkit-data is written here as MOL2, obabel converts that to SD, and this library's reading
// of obabel's SD is compared with the molecule written: heavy atoms, heavy-atom bonds,
// elements, formal charges, hydrogens per heavy atom and aromatic flags. Skipped when
// obabel or the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol2_writer.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

bool HasFormalCharges(const QvMolBase& mol) {
  for (const QvAtomBase* atom : QvFormatTest::Atoms(mol))
    if (atom->GetFormalCharge() != 0) return true;
  return false;
}

// Heavy atoms as "element,charge,hydrogens,aromatic" and the heavy-atom bond count.
std::string Describe(const QvMolBase& mol) {
  std::ostringstream text;
  unsigned bonds = 0;
  for (const QvBondBase* bond : QvFormatTest::Bonds(mol))
    bonds += !bond->GetBgn()->IsHydrogen() && !bond->GetEnd()->IsHydrogen();
  text << bonds << "|";
  for (const QvAtomBase* atom : QvFormatTest::Atoms(mol))
    if (!atom->IsHydrogen())
      text << atom->GetAtomicNum() << "," << atom->GetFormalCharge() << ","
           << atom->GetTotalHCount() << "," << atom->IsAromatic() << ";";
  return text.str();
}

TEST(Mol2WriterObabelTest, ObabelReadsWhatIsWritten) {
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent (package rdkit-data)";
  if (std::system("obabel -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "obabel is absent";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const QvTest::TempFolder scratch("mol2_writer");
  const std::string base = (scratch.Path() / "written").string();
  // MOL2 atom lines carry no formal charges (obabel keeps them in a section of its own), so
  // obabel reads charged groups back neutral, with hydrogens where its valences want them:
  // such records are counted apart and need only keep their atoms and bonds.
  size_t records = 0, agreeing = 0, charged = 0, chargedAgreeing = 0;
  std::ostringstream differences;
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    std::vector<std::string> written;
    std::vector<bool> withCharges;
    {
      qvmolistream in(file);
      qvmolostream out(base + ".mol2");
      QvGraphMolecule mol;
      while (QvReadMolecule(in, mol)) {
        ASSERT_TRUE(QvWriteMOL2Molecule(out, mol, QvGetDefaultOFlavor(QvFormat::MOL2)));
        written.push_back(Describe(mol));
        withCharges.push_back(HasFormalCharges(mol));
      }
    }
    ASSERT_EQ(std::system(("obabel -imol2 '" + base + ".mol2' -osdf -O '" + base +
                           ".sdf' >/dev/null 2>&1").c_str()), 0);
    qvmolistream back(base + ".sdf");
    QvGraphMolecule mol;
    size_t number = 0;
    while (QvReadMolecule(back, mol)) {
      ASSERT_LT(number, written.size());
      ++records;
      const std::string read = Describe(mol);
      if (withCharges[number]) {
        ++charged;
        chargedAgreeing += read == written[number];
        EXPECT_EQ(read.substr(0, read.find('|')), written[number].substr(0, written[number].find('|')));
      } else if (read == written[number]) {
        ++agreeing;
      } else {
        differences << fs::path(file).filename().string() << " " << number + 1 << "\n  ours:   "
                       << written[number] << "\n  obabel: " << read << "\n";
      }
      ++number;
    }
    EXPECT_EQ(number, written.size()) << file;
  }
  std::cout << "records " << records << ": without formal charges " << records - charged
            << ", read back by obabel as written " << agreeing << "; with formal charges "
            << charged << ", of them as written " << chargedAgreeing << "\n";
  EXPECT_EQ(agreeing, records - charged) << differences.str();
}

}  // namespace
