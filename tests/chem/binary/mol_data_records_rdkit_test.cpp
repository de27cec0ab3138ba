// Data-block and residue records checked with RDKit on the files of rdkit-data. Every record
// of the SD files is written as a graph molecule record and read back: its SD items equal
// those read from the file (repeated tags kept, in order) and, by name and value, RDKit's
// GetPropsAsDict / GetProp, and the skip handler gives RDKit's _Name as the title of its
// plain and zstd multi-conformer records. The PDB files keep, atom by atom, every residue
// field and the PDB header data through the records, and residue name, number, chain and
// insertion code agree with RDKit's PDB residue information. Written again, every record has
// the same bytes.
// Skipped without RDKit or the files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../formats/format_test_util.h"  // the SD files of rdkit-data
#include "binary_test_util.h"
#include "chem/binary/mol_skip_handler.h"
#include "chem/model/mc_molecule.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

const char kPython[] = "/usr/bin/python3";
const char kPdbDir[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data";

// The reference script's texts come as hex so that spaces, commas and line ends in them cannot
// break its lines apart: "6162" gives "ab". An empty text is written "-", since reading words with
// >> would skip it.
std::string Unhex(const std::string& hex) {
  if (hex == "-") return "";
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return text;
}

// Runs the reference script, which writes its findings to the given file; false means a nonzero
// exit. The order of the files matters, because the output names a file by its index in this list.
bool Reference(const char* mode, const std::vector<std::string>& files, const fs::path& out) {
  std::string command = std::string(kPython) + " '" +
                        (QvTest::TestSourceFolder(__FILE__) / "mol_data_records_rdkit_reference.py")
                            .string() +
                        "' " + mode + " '" + out.string() + "'";
  // Quotes keep a path with spaces as one argument.
  for (const std::string& file : files) command += " '" + file + "'";
  return std::system(command.c_str()) == 0;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the order and the repeats of the items, which a map would lose. The iterator is owned
// here, and a null one gives an empty list.
Pairs SDPairs(const QvMolBase& mol) {
  Pairs pairs;
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> it(QvGetSDDataPairList(mol));
  for (; it && it->IsValid(); it->Next()) pairs.emplace_back((*it)->tag, (*it)->value);
  return pairs;
}

// The same for the PDB header data, which is stored apart from the SD items.
Pairs PDBPairs(const QvMolBase& mol) {
  Pairs pairs;
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> it(QvGetPDBDataPairList(mol));
  for (; it && it->IsValid(); it->Next()) pairs.emplace_back((*it)->tag, (*it)->value);
  return pairs;
}

// Counts agreements instead of failing at the first mismatch, so that a run shows how widespread a
// difference is.
struct Tally {
  unsigned agree = 0, total = 0;
  void Add(bool same) {
    ++total;
    agree += same ? 1 : 0;
  }
};

void Report(const std::map<std::string, Tally>& facts) {
  for (const auto& [fact, tally] : facts)
    std::printf("  %-40s %u/%u\n", fact.c_str(), tally.agree, tally.total);
}

TEST(MolDataRecordsRdkit, SdItemsOfRdkitDataFiles) {
  // The command exits with an error both when Python is missing and when the import fails, so
  // either one skips the test.
  if (std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()))
    GTEST_SKIP() << "RDKit is absent for " << kPython;
  std::vector<std::string> files;
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (fs::exists(file)) files.push_back(file);
  if (files.empty()) GTEST_SKIP() << "rdkit-data is absent";
  const QvTest::TempFile out("sd_items.txt");
  ASSERT_TRUE(Reference("sd", files, out.Path()));
  // Keyed by file index and record index, with the title and the items as value.
  std::map<std::pair<unsigned, unsigned>, std::pair<std::string, Pairs>> rdkit;
  {
    std::ifstream lines(out.Path());
    std::string line;
    // A line holds file, record, title and items. A record without title or items still has two
    // dashes, "- -", so a missing fourth word tells a refused record from an empty one.
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      unsigned file = 0, record = 0;
      std::string title, items;
      words >> file >> record >> title >> items;
      if (title == "-" && items.empty()) continue;  // refused by RDKit
      Pairs pairs;
      std::stringstream split(items == "-" ? "" : items);
      std::string item;
      // Tag and value are both hex, so the commas and equals signs found here are separators and
      // not data: "61=31" is tag "a" with value "1".
      while (std::getline(split, item, ',')) {
        const size_t eq = item.find('=');
        pairs.emplace_back(Unhex(item.substr(0, eq)), Unhex(item.substr(eq + 1)));
      }
      rdkit[{file, record}] = {Unhex(title), pairs};
    }
  }

  auto handler = MolHandler();
  auto zstd = MolHandler(true, true);
  std::map<std::string, Tally> facts;
  unsigned repeated = 0;
  for (unsigned f = 0; f < files.size(); ++f) {
    qvmolistream in(files[f]);
    QvGraphMolecule mol;
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    // The record number is half of the key into RDKit's results, so it must go up in step with the
    // script's numbering. It advances once per molecule read.
    for (unsigned record = 0; QvReadMolecule(in, mol); ++record) {
      const Pairs ours = SDPairs(mol);
      const std::string bytes = Written<QvMolBase>(mol, *handler);
      QvGraphMolecule back;
      facts["read"].Add(ReadInto<QvMolBase>(bytes, back, *handler) == QvBReturn::Success);
      // Compared as lists, so a reordered or merged repeat counts as a mismatch even where the
      // maps below would agree.
      facts["items kept, in order"].Add(SDPairs(back) == ours);
      facts["same bytes again"].Add(Written<QvMolBase>(back, *handler) == bytes);
      const auto found = rdkit.find({f, record});
      // Records that RDKit refused have already been counted for the round trip; there is just
      // nothing to compare their items with.
      if (found == rdkit.end()) continue;
      // RDKit keeps one value per name: the last of repeated tags.
      std::map<std::string, std::string> last;
      for (const auto& [tag, value] : SDPairs(back)) last[tag] = value;
      // Counts records, not tags: three items under two names make the map shorter than the list
      // and add one.
      repeated += last.size() != ours.size() ? 1 : 0;
      std::map<std::string, std::string> theirs(found->second.second.begin(),
                                                found->second.second.end());
      // Names are compared apart from values, so the report tells a missing item from one whose
      // text differs.
      std::map<std::string, bool> names;
      for (const auto& [tag, value] : last) names[tag] = true;
      std::map<std::string, bool> theirNames;
      for (const auto& [tag, value] : theirs) theirNames[tag] = true;
      facts["item names = GetPropsAsDict"].Add(names == theirNames);
      facts["item values = GetProp"].Add(last == theirs);
      facts["title = _Name"].Add(std::string(back.GetTitle()) == found->second.first);
      // The skip handler's title of the molecule as multi-conformer records.
      const QvMCMol<float> mc(mol);
      // Two comparisons per record, as the title must be found in the plain and in the compressed
      // form.
      for (auto* with : {handler.get(), zstd.get()}) {
        const std::string record = Written<QvMCMolBase>(mc, *with);
        QvPlatform::qvisstream titles;
        titles.openstring(record);
        facts["skip-handler title = _Name"].Add(QvReadRecordTitle(titles) == found->second.first);
      }
    }
  }
  std::printf("SD items of %zu rdkit-data files (%u records with repeated tags):\n", files.size(),
              repeated);
  Report(facts);
  for (const auto& [fact, tally] : facts) {
    // Each fact must rest on more than 900 comparisons, so that agreement over a handful of
    // records does not pass.
    EXPECT_GT(tally.total, 900u) << fact;
    EXPECT_EQ(tally.agree, tally.total) << fact;
  }
}

TEST(MolDataRecordsRdkit, PdbResiduesOfRdkitDataFiles) {
  if (std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()))
    GTEST_SKIP() << "RDKit is absent for " << kPython;
  if (!fs::exists(kPdbDir)) GTEST_SKIP() << "rdkit-data is absent";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(kPdbDir))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path().string());
  // Directory order is unspecified. Sorting gives the same file numbers on each run, and both
  // sides use them as keys.
  std::sort(files.begin(), files.end());
  const QvTest::TempFile out("pdb_residues.txt");
  ASSERT_TRUE(Reference("pdb", files, out.Path()));
  struct Facts {
    std::string name, chain, insertion;
    int number;
  };
  // Keyed by file index and atom serial number, so the match does not depend on both readers
  // keeping atoms in the same order.
  std::map<std::pair<unsigned, int>, Facts> rdkit;
  {
    std::ifstream lines(out.Path());
    unsigned file;
    int serial, number;
    std::string name, chain, insertion;
    // A blank chain arrives as the hex word "20" and an empty one as "-", so the six words of a
    // line stay in step.
    while (lines >> file >> serial >> name >> number >> chain >> insertion)
      rdkit[{file, serial}] = {Unhex(name), Unhex(chain), Unhex(insertion), number};
  }

  auto handler = MolHandler();
  std::map<std::string, Tally> facts;
  // Drops padding at both ends on both sides of a comparison, so " CA " equals "CA" and a blank
  // chain equals an empty one.
  auto trim = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
  };
  for (unsigned f = 0; f < files.size(); ++f) {
    std::ifstream file(files[f], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    QvPlatform::qvisstream in;
    in.openstring(text);
    QvGraphMolecule mol;
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
    ASSERT_TRUE(QvReadPDBFile(in, mol, QvPDBReadFlavor::Default)) << files[f];
    const std::string bytes = Written<QvMolBase>(mol, *handler);
    QvGraphMolecule back;
    facts["read"].Add(ReadInto<QvMolBase>(bytes, back, *handler) == QvBReturn::Success);
    // Files without header data are left out: two empty lists would always agree and inflate the
    // count.
    if (!PDBPairs(mol).empty())
      facts["PDB data kept (files with headers)"].Add(PDBPairs(back) == PDBPairs(mol));
    facts["same bytes again"].Add(Written<QvMolBase>(back, *handler) == bytes);
    const auto source = Atoms(mol), read = Atoms(back);
    // Atoms are paired by index below, so a differing count has to end the test here.
    ASSERT_EQ(source.size(), read.size());
    for (size_t a = 0; a < source.size(); ++a) {
      const QvResidue& r = QvAtomGetResidue(*read[a]);
      const QvResidue& s = QvAtomGetResidue(*source[a]);
      // Occupancy and B factor are compared exactly, without a tolerance, because the record must
      // return the same floats. QvHasResidue has to hold as well, so equal fields alone are not
      // enough.
      facts["every residue field kept"].Add(
          QvHasResidue(*read[a]) && r.GetName() == s.GetName() &&
          r.GetResidueNumber() == s.GetResidueNumber() && r.GetChainID() == s.GetChainID() &&
          r.GetInsertCode() == s.GetInsertCode() && r.GetSerialNumber() == s.GetSerialNumber() &&
          r.GetOccupancy() == s.GetOccupancy() && r.GetBFactor() == s.GetBFactor() &&
          r.GetModelNumber() == s.GetModelNumber() &&
          r.GetFragmentNumber() == s.GetFragmentNumber() &&
          r.GetSecondaryStructure() == s.GetSecondaryStructure() &&
          r.GetAlternateLocation() == s.GetAlternateLocation() &&
          r.IsHetAtom() == s.IsHetAtom() && r.GetSequenceNumber() == s.GetSequenceNumber() &&
          r.GetSubChainID() == s.GetSubChainID() && r.GetEntityID() == s.GetEntityID());
      // Looks up by the serial number that came back through the record. Atoms without an RDKit
      // entry are skipped after their fields were checked.
      const auto theirs = rdkit.find({f, r.GetSerialNumber()});
      if (theirs == rdkit.end()) continue;
      facts["residue name = RDKit"].Add(trim(r.GetName()) == trim(theirs->second.name));
      facts["residue number = RDKit"].Add(r.GetResidueNumber() == theirs->second.number);
      facts["chain = RDKit"].Add(trim(r.GetChainID()) == trim(theirs->second.chain));
      // The code is a single character here and a text in RDKit's results. Made a string and
      // trimmed, a blank code equals an empty text.
      facts["insertion code = RDKit"].Add(trim(std::string(1, r.GetInsertCode())) ==
                                          trim(theirs->second.insertion));
    }
  }
  std::printf("Residues of %zu rdkit-data PDB files:\n", files.size());
  Report(facts);
  // Judged after the report is printed, so the counts are visible even when a check fails.
  for (const auto& [fact, tally] : facts) {
    EXPECT_GT(tally.total, 0u) << fact;
    EXPECT_EQ(tally.agree, tally.total) << fact;
  }
}

}  // namespace
