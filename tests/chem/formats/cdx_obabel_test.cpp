// The CDX writer read by Debian's openbabel: every NCI molecule is written as its own CDX file
// (2D from the layout), one obabel process converts them all to SD, and this library's
// reading of that SD is compared fact by fact with the molecule written. Skipped when obabel
// or rdkit-data is absent.
//
// Known, explained differences, which the comparison allows for:
// - obabel reads the one-byte charge property as unsigned: -1 comes back as +255, so its
//   charges are compared modulo 256;
// - obabel takes the aromatic order bits 0x0080 as single and 0x0100 as aromatic without
//   a Kekule form, so aromatic bonds are compared as bonds only, not by order;
// - obabel gives hydrogens only to atoms with a count property or to carbons, and perceives
//   cis/trans from coordinates even where the bond is drawn wavy; hydrogens and stereo are
//   therefore not compared here (the round trip through this library's reader checks them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

struct Facts {
  std::vector<unsigned> elements;
  std::vector<int> charges;
  std::vector<unsigned> isotopes;
  std::set<std::pair<unsigned, unsigned>> bonds;
  std::set<std::tuple<unsigned, unsigned, unsigned>> orders;  // bonds not aromatic here
};

Facts FactsOf(const QvMolBase& mol, const std::set<std::pair<unsigned, unsigned>>* aromatic) {
  Facts facts;
  std::map<const QvAtomBase*, unsigned> position;  // atoms in the order they are written
  for (const QvAtomBase* atom : QvFormatTest::Atoms(mol)) {
    position.emplace(atom, static_cast<unsigned>(position.size()));
    facts.elements.push_back(atom->GetAtomicNum());
    facts.charges.push_back(((atom->GetFormalCharge() % 256) + 256) % 256);
    facts.isotopes.push_back(atom->GetIsotope());
  }
  for (const QvBondBase* bond : QvFormatTest::Bonds(mol)) {
    const auto key = std::minmax(position[bond->GetBgn()], position[bond->GetEnd()]);
    facts.bonds.insert(key);
    if (aromatic == nullptr || !aromatic->count(key))
      facts.orders.emplace(key.first, key.second, bond->GetOrder());
  }
  return facts;
}

std::pair<unsigned, unsigned> AtomPositions(const QvMolBase& mol, const QvBondBase& bond) {
  const auto atoms = QvFormatTest::Atoms(mol);
  unsigned a = 0, b = 0;
  for (unsigned i = 0; i < atoms.size(); ++i) {
    if (atoms[i] == bond.GetBgn()) a = i;
    if (atoms[i] == bond.GetEnd()) b = i;
  }
  return std::minmax(a, b);
}

TEST(CDXObabelTest, ObabelReadsWhatIsWritten) {
  const char* kNci = "/usr/share/RDKit/Data/NCI/first_5K.smi";
  if (!fs::exists(kNci)) GTEST_SKIP() << "rdkit-data is absent";
  if (std::system("obabel -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "obabel is absent";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const QvTest::TempFolder scratch("cdx");
  const fs::path& dir = scratch.Path();
  std::vector<Facts> written;
  std::vector<std::set<std::pair<unsigned, unsigned>>> aromaticBonds;
  std::string list;
  {
    std::ifstream smi(kNci);
    for (std::string line; std::getline(smi, line);) {
      QvGraphMolecule mol;
      if (!QvSmilesToMol(mol, line.substr(0, line.find_first_of(" \t")))) continue;
      const fs::path file = dir / (std::to_string(written.size()) + ".cdx");
      qvmolostream out(file.string());
      ASSERT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written) << line;
      std::set<std::pair<unsigned, unsigned>> aromatic;
      for (const QvBondBase* bond : QvFormatTest::Bonds(mol))
        if (bond->IsAromatic()) aromatic.insert(AtomPositions(mol, *bond));
      written.push_back(FactsOf(mol, &aromatic));
      aromaticBonds.push_back(std::move(aromatic));
      list += " '" + file.filename().string() + "'";
    }
  }
  // Names relative to the folder: a list of full paths outgrows a shell's command line.
  const fs::path sdf = dir / "back.sdf";
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && obabel -icdx" + list + " -osdf -O '" +
                         sdf.string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  const char* kFacts[] = {"elements", "charges", "isotopes", "bonds", "non-aromatic orders"};
  size_t agree[5] = {}, records = 0;
  std::string firstDifference[5];
  qvmolistream back(sdf.string());
  QvGraphMolecule mol;
  while (QvReadMolecule(back, mol)) {
    ASSERT_LT(records, written.size());
    const Facts read = FactsOf(mol, &aromaticBonds[records]);
    const Facts& w = written[records];
    const bool same[5] = {read.elements == w.elements, read.charges == w.charges,
                          read.isotopes == w.isotopes, read.bonds == w.bonds,
                          read.orders == w.orders};
    for (int f = 0; f < 5; ++f) {
      if (same[f]) ++agree[f];
      else if (firstDifference[f].empty()) firstDifference[f] = std::to_string(records + 1);
    }
    ++records;
  }
  EXPECT_EQ(records, written.size());
  for (int f = 0; f < 5; ++f) {
    std::cout << "obabel reading our CDX, " << kFacts[f] << ": " << agree[f] << " of " << records
              << (firstDifference[f].empty() ? "" : ", first difference: record " + firstDifference[f])
              << "\n";
    EXPECT_EQ(agree[f], records) << kFacts[f];
  }
}

}  // namespace
