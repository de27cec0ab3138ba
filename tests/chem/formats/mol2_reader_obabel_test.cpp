// Cross-check of the MOL2 reader with Debian's openbabel: the SD files of rdkit-data are
// converted to MOL2 by obabel, and every record read back here is compared with this
// library's reading of the same SD record: atoms and bond pairs, elements, formal charges,
// hydrogens, aromatic flags and the orders of non-aromatic bonds. Differences that come from
// obabel's typing are told apart below; skipped when obabel or the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;

unsigned OxygenNeighbours(const QvAtomBase& atom) {
  unsigned count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) count += nbrs->Target()->IsOxygen();
  return count;
}

// Atom differences that follow from how obabel types atoms, not from reading:
// - it types both oxygens of a carboxylic acid O.co2, which implies no hydrogen, so the acid
//   reads as a carboxylate (with the double bond on the first oxygen in bond order);
// - its hydroxyls on sulfur or phosphorus with further oxygens are O.3, which the Tripos rule
//   gives no hydrogen, so sulfonic and phosphoric acids read as anions;
// - it writes no hydrogens, so a hydrogen halide salt reads as a halide anion.
const char* ExplainedByTyping(const QvAtomBase& sd, const QvAtomBase& mol2) {
  const std::string type = mol2.GetType();
  if (type == "O.co2") return "carboxylic acid typed O.co2";
  if (type == "O.3" && sd.GetTotalHCount() == 1 && mol2.GetFormalCharge() == -1) {
    const QvAtomBase* centre = QvFormatTest::Atoms(*mol2.GetParent())[0];
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(mol2.GetAtoms());
    if (nbrs->IsValid()) centre = nbrs->Target();
    if ((centre->IsSulfur() || centre->IsPhosphorus()) && OxygenNeighbours(*centre) >= 2)
      return "acid hydroxyl on S or P typed O.3";
  }
  if (mol2.IsHalogen() && mol2.GetExplicitDegree() == 0 && sd.GetTotalHCount() == 1)
    return "hydrogen halide written without its hydrogen";
  return nullptr;
}

// Records whose remaining differences come from what the MOL2 file cannot say. obabel writes
// no hydrogens and "ar" bonds for rings whose aromatic form needs an NH tautomer or an
// exocyclic double bond (triazoles, imidazoles, pyrroles, xanthines, iminothiazolines,
// pyrimidinones); the types alone do not say where that hydrogen or double bond sits.
const char kTautomer[] = "NH tautomer or exocyclic double bond in an 'ar' ring";
const char kAzide[] = "azide written N=N=N without charges: the N.2 rule gives its end an H";
const char kAcylImine[] = "ring N of an acyl amidine typed N.am with a double bond: given an H";
const char kFuroxan[] = "furoxan N-oxide: the charge sits on the other aromatic nitrogen";
const std::map<std::pair<std::string, int>, const char*> kKnownRecords = {
    {{"bzr", 84}, kAzide},            {{"bzr", 145}, kTautomer},
    {{"bzr", 152}, kTautomer},        {{"bzr", 153}, kTautomer},
    {{"bzr", 154}, kTautomer},        {{"first_200.props", 4}, kTautomer},
    {{"pubchem.200", 9}, kTautomer},  {{"pubchem.200", 17}, kTautomer},
    {{"pubchem.200", 21}, kTautomer}, {{"pubchem.200", 39}, kTautomer},
    {{"pubchem.200", 60}, kTautomer}, {{"pubchem.200", 63}, kTautomer},
    {{"pubchem.200", 92}, kAcylImine}, {{"pubchem.200", 103}, kTautomer},
    {{"pubchem.200", 104}, kAcylImine}, {{"pubchem.200", 110}, kTautomer},
    {{"pubchem.200", 135}, kTautomer}, {{"pubchem.200", 136}, kTautomer},
    {{"pubchem.200", 148}, kTautomer}, {{"pubchem.200", 152}, kFuroxan},
    {{"pubchem.200", 182}, kTautomer}, {{"pubchem.200", 191}, kTautomer},
    {{"pubchem.200", 193}, kTautomer}, {{"pubchem.200", 195}, kTautomer},
};

struct Tally {
  size_t records = 0, atoms = 0, sameAtomsAndBonds = 0, elements = 0, charges = 0,
         hydrogens = 0, aromatic = 0, orders = 0, explained = 0;
};

TEST(Mol2ReaderObabelTest, SdFilesConvertedByObabel) {
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent (package rdkit-data)";
  if (std::system("obabel -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "obabel is absent";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  Tally tally;
  std::set<std::pair<std::string, int>> unexplained;
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    const std::string name = fs::path(file).stem().string();
    const QvTest::TempFile scratch(name + ".mol2");
    const std::string& mol2 = scratch.Path();
    ASSERT_EQ(std::system(("obabel '" + std::string(file) + "' -omol2 -O '" + mol2 +
                           "' >/dev/null 2>&1").c_str()), 0);
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    qvmolistream sd(file), converted(mol2);
    QvGraphMolecule a, b;
    int number = 0;
    while (QvReadMolecule(sd, a)) {
      ++number;
      ++tally.records;
      ASSERT_TRUE(QvReadMolecule(converted, b)) << name << " " << number;
      const std::vector<QvAtomBase*> x = Atoms(a), y = Atoms(b);
      const std::vector<QvBondBase*> p = Bonds(a), q = Bonds(b);
      bool same = x.size() == y.size() && p.size() == q.size();
      for (size_t i = 0; same && i < p.size(); ++i)
        same = p[i]->GetBgnIdx() == q[i]->GetBgnIdx() && p[i]->GetEndIdx() == q[i]->GetEndIdx();
      ASSERT_TRUE(same) << name << " " << number << ": atoms or bonds differ";
      ++tally.sameAtomsAndBonds;
      bool recordDiffers = false;
      for (size_t i = 0; i < x.size(); ++i) {
        ++tally.atoms;
        const bool element = x[i]->GetAtomicNum() == y[i]->GetAtomicNum();
        const bool charge = x[i]->GetFormalCharge() == y[i]->GetFormalCharge();
        const bool hydrogens = x[i]->GetTotalHCount() == y[i]->GetTotalHCount();
        const bool aromatic = x[i]->IsAromatic() == y[i]->IsAromatic();
        tally.elements += element;
        tally.charges += charge;
        tally.hydrogens += hydrogens;
        tally.aromatic += aromatic;
        if (element && charge && hydrogens && aromatic) continue;
        if (element && aromatic && ExplainedByTyping(*x[i], *y[i])) {
          ++tally.explained;
          continue;
        }
        recordDiffers = true;
      }
      for (size_t i = 0; i < p.size(); ++i) {
        const bool aromatic = p[i]->IsAromatic() || q[i]->IsAromatic();
        const bool order = aromatic || p[i]->GetOrder() == q[i]->GetOrder();
        tally.orders += order;
        // Around a carboxylate read from an acid the C-O orders swap with the charge.
        if (!order && !(ExplainedByTyping(*p[i]->GetEnd(), *q[i]->GetEnd()) ||
                        ExplainedByTyping(*p[i]->GetBgn(), *q[i]->GetBgn())))
          recordDiffers = true;
      }
      if (recordDiffers) unexplained.insert({name, number});
    }
    EXPECT_FALSE(QvReadMolecule(converted, b)) << name;
  }
  for (const auto& record : unexplained)
    if (!kKnownRecords.count(record))
      ADD_FAILURE() << record.first << " " << record.second << " differs";
  for (const auto& [record, why] : kKnownRecords)
    if (!unexplained.count(record))
      ADD_FAILURE() << record.first << " " << record.second << " no longer differs: " << why;
  std::cout << "records " << tally.records << ", same atoms and bonds " << tally.sameAtomsAndBonds
            << "\natoms " << tally.atoms << ": elements " << tally.elements << ", charges "
            << tally.charges << ", hydrogens " << tally.hydrogens << ", aromatic "
            << tally.aromatic << "; differences explained by obabel's typing " << tally.explained
            << "\nrecords with the listed differences " << unexplained.size() << "\n";
}

}  // namespace
