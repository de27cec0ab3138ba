// Cross-checks of the SD writer with RDKit. Every record of the SD files of rdkit-data is
// read, written as V2000 and as V3000, and read again by this library (the same facts as the
// first reading) and by RDKit (the same canonical isomeric SMILES and SD items as RDKit's
// reading of the original), and written as isomeric SMILES, which RDKit must read as the same
// molecule. SMILES sets (the stereo molecules of rdkit-data and the NCI set)
// are written with 2D layouts and chosen wedges, and must read back to the same molecule,
// stereo included. Differences by design are listed with their reasons. Skipped when RDKit
// or the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"
#include "mol_facts.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using QvFormatTest::Describe;
using QvFormatTest::kFactCount;
using QvFormatTest::kFacts;

const char kPython[] = "/usr/bin/python3";
const char kNciSmiles[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

struct RdkitRecord {
  std::string smiles;
  std::string items;
};
using RdkitRecords = std::map<std::pair<std::string, int>, RdkitRecord>;

bool HaveRdkit() {
  const std::string probe = std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// RDKit's reading of each labelled file.
RdkitRecords RdkitReading(const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "sd_writer_rdkit_reference.py";
  const QvTest::TempFile out("sd_writer_reference.tsv");
  std::string command = std::string(kPython) + " '" + script.string() + "' '" + out.Path() + "'";
  for (const auto& [label, path] : files) command += " '" + label + "=" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  RdkitRecords records;
  std::ifstream in(out.Path());
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    if (fields.size() == 4) records[{fields[0], std::stoi(fields[1])}] = {fields[2], fields[3]};
  }
  return records;
}

std::vector<QvGraphMolecule> ReadAll(const std::string& path) {
  qvmolistream in(path);
  std::vector<QvGraphMolecule> mols;
  QvGraphMolecule mol;
  while (QvReadMolecule(in, mol)) mols.emplace_back(mol);
  EXPECT_EQ(in.GetErrorCount(), 0u) << path;
  return mols;
}

// Writes every molecule into path (its extension names the format) with the flavour; the
// records written.
size_t WriteAll(const std::vector<QvGraphMolecule>& mols, const fs::path& path, unsigned flavour) {
  qvmolostream out(path.string());
  out.SetFlavor(out.GetFormat(), flavour);
  size_t written = 0;
  for (const QvGraphMolecule& mol : mols) {
    const unsigned status = QvWriteConstMolecule(out, mol);
    EXPECT_EQ(status, 0u) << mol.GetTitle();
    written += status == 0;
  }
  return written;
}

// Records whose isomeric SMILES RDKit reads differently from the file, with the reason.
// Carbons of 1,4-disubstituted cyclohexanes carry cis/trans ring stereo but are not
// stereocentres to the perception here, so the SMILES has no marks on them (RDKit reads
// them from the 3D coordinates of the file).
const char kRingStereo[] = "1,4-cyclohexane cis/trans not written in SMILES";
// An imine N-H drawn with its hydrogen: the C=N bond is stereogenic here (the explicit H is
// a substituent) and is written with E/Z; RDKit takes =NH ends as no stereo.
const char kImine[] = "E/Z written on C=NH";
const std::map<std::pair<std::string, int>, const char*> kKnownSmilesOfRecords = {
    {{"cdk2", 27}, kImine},
    {{"cdk2", 37}, kRingStereo},
    {{"cdk2", 45}, kRingStereo},
};

const unsigned kV2000 = 0x4117 | 0x800;
const unsigned kV3000 = kV2000 | 0x8;

TEST(SdWriterRdkitTest, EverySdRecordRoundTrips) {
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent (package rdkit-data)";
  if (!HaveRdkit()) GTEST_SKIP() << "python3-rdkit is absent";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);

  std::vector<std::pair<std::string, std::string>> files;
  const QvTest::TempFolder written("sd_writer_round_trips");
  size_t records = 0, ourAgreement = 0, rdkitAgreement[2] = {0, 0}, smilesAgreement = 0;
  std::map<std::string, size_t> originalsPerFile;
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    const std::string name = fs::path(file).stem().string();
    std::vector<QvGraphMolecule> originals = ReadAll(file);
    originalsPerFile[name] = originals.size();
    files.push_back({name, file});
    const char* forms[] = {"v2000", "v3000"};
    for (int form = 0; form < 2; ++form) {
      const fs::path path = written.Path() / (name + "." + forms[form] + ".sdf");
      files.push_back({name + "." + forms[form], path.string()});
      EXPECT_EQ(WriteAll(originals, path, form == 0 ? kV2000 : kV3000), originals.size());
      const std::string text = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
      }();
      EXPECT_EQ(text.find(" V3000") != std::string::npos, form == 1) << path;
      if (form == 0) {
        // The isomeric SMILES of the same molecules.
        const fs::path ism = written.Path() / (name + ".ism");
        files.push_back({name + ".ism", ism.string()});
        EXPECT_EQ(WriteAll(originals, ism, QvGetDefaultOFlavor(QvFormat::ISM)), originals.size());
      }
      std::vector<QvGraphMolecule> back = ReadAll(path.string());
      ASSERT_EQ(back.size(), originals.size()) << path;
      for (size_t i = 0; i < back.size(); ++i) {
        const std::vector<std::string> want = Describe(originals[i]);
        const std::vector<std::string> got = Describe(back[i]);
        bool same = true;
        for (size_t fact = 0; fact < kFactCount; ++fact) {
          if (want[fact] == got[fact]) continue;
          same = false;
          ADD_FAILURE() << name << " " << forms[form] << " record " << i + 1 << " " << kFacts[fact]
                        << "\n  read:       " << want[fact] << "\n  written and read: " << got[fact];
        }
        ourAgreement += same;
      }
    }
    records += originals.size();
  }

  const RdkitRecords rdkit = RdkitReading(files);
  for (const auto& [name, count] : originalsPerFile) {
    for (int number = 1; number <= static_cast<int>(count); ++number) {
      const auto original = rdkit.find({name, number});
      ASSERT_NE(original, rdkit.end()) << name << " " << number;
      const char* forms[] = {"v2000", "v3000"};
      for (int form = 0; form < 2; ++form) {
        const auto ours = rdkit.find({name + "." + forms[form], number});
        ASSERT_NE(ours, rdkit.end()) << name << " " << forms[form] << " " << number;
        const bool same = ours->second.smiles == original->second.smiles &&
                          ours->second.items == original->second.items;
        rdkitAgreement[form] += same;
        EXPECT_TRUE(same) << name << " " << forms[form] << " record " << number
                          << "\n  RDKit of the file:    " << original->second.smiles << "  "
                          << original->second.items << "\n  RDKit of our record:  "
                          << ours->second.smiles << "  " << ours->second.items;
      }
      const auto smiles = rdkit.find({name + ".ism", number});
      ASSERT_NE(smiles, rdkit.end()) << name << " SMILES " << number;
      const bool same = smiles->second.smiles == original->second.smiles;
      smilesAgreement += same;
      EXPECT_EQ(same, kKnownSmilesOfRecords.count({name, number}) == 0) << name << " SMILES of record " << number << "\n  RDKit of the file:   "
                        << original->second.smiles << "\n  RDKit of our SMILES: "
                        << smiles->second.smiles;
    }
  }
  std::cout << "records " << records << "; ours read back the same (both forms) "
            << ourAgreement << "/" << 2 * records << "; RDKit the same: V2000 "
            << rdkitAgreement[0] << "/" << records << ", V3000 " << rdkitAgreement[1] << "/"
            << records << "\n";
}

// Lines of the SMILES sets whose written records read back differently, with the reason.
// The 2D layout has no macrocycle drawing: it cannot give the five cis/trans double bonds of
// this 26-membered ring their sides, so the record is written without coordinates (the
// parities keep R/S here; RDKit reads no stereo from a record without coordinates).
const char kMacrocycle[] = "macrocyclic cis/trans bonds the layout cannot draw";
// A neutral hexavalent phosphorus: no hydrogens by the MDL valence rule, which the writer
// follows; RDKit's own valences (3, 5, 7) give it one.
const char kValence[] = "RDKit's valence model adds an H to neutral P with six bonds";
const std::map<std::pair<std::string, int>, const char*> kKnownSmilesDifferences = {
    {{"stereo", 289}, kMacrocycle},
    {{"nci", 4781}, kValence},
};
// The same for our own reading: (set, line, fact).
const std::map<std::pair<std::string, int>, const char*> kKnownOwnDifferences = {
    {{"stereo", 289}, kMacrocycle},
};

// SMILES molecules written with the default SDF flavour (2D layout, chosen wedges, parities)
// come back as the same molecule: here the same atoms and R/S and E/Z labels, for RDKit the
// same canonical isomeric SMILES as the SMILES line.
void CheckSmilesSet(const std::string& label, const fs::path& smiles) {
  std::vector<QvGraphMolecule> mols;
  std::vector<int> lineOf;
  {
    std::ifstream in(smiles);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string text = line.substr(0, line.find_first_of(" \t"));
      QvGraphMolecule mol;
      if (text.empty() || !QvSmilesToMol(mol, text)) continue;
      mols.push_back(std::move(mol));
      lineOf.push_back(number);
    }
  }
  const QvTest::TempFile written(label + ".sdf");
  ASSERT_EQ(WriteAll(mols, written.Path(), QvGetDefaultOFlavor(QvFormat::SDF) | 0x800),
            mols.size());
  std::vector<QvGraphMolecule> back = ReadAll(written.Path());
  ASSERT_EQ(back.size(), mols.size());
  size_t same = 0, stereo = 0;
  for (size_t i = 0; i < mols.size(); ++i) {
    const std::vector<std::string> want = Describe(mols[i]);
    const std::vector<std::string> got = Describe(back[i]);
    bool agree = true;
    const bool known = kKnownOwnDifferences.count({label, lineOf[i]}) != 0;
    for (size_t fact : {3, 5, 6}) {  // atom table, R/S, E/Z; aromaticity models differ
      if (want[fact] == got[fact]) continue;
      agree = false;
      if (!known)
        ADD_FAILURE() << label << " line " << lineOf[i] << " " << kFacts[fact] << "\n  SMILES: "
                    << want[fact] << "\n  SD:     " << got[fact];
    }
    same += agree;
    EXPECT_FALSE(known && agree) << label << " line " << lineOf[i] << " no longer differs";
    stereo += want[5] != "." || want[6] != ".";
  }
  const RdkitRecords rdkit = RdkitReading({{"smiles", smiles.string()}, {"sd", written.Path()}});
  size_t rdkitSame = 0, compared = 0;
  for (size_t i = 0; i < mols.size(); ++i) {
    const auto want = rdkit.find({"smiles", lineOf[i]});
    const auto got = rdkit.find({"sd", static_cast<int>(i + 1)});
    ASSERT_TRUE(want != rdkit.end() && got != rdkit.end());
    if (want->second.smiles == "-") continue;  // RDKit refuses the SMILES itself
    ++compared;
    const bool agree = want->second.smiles == got->second.smiles;
    rdkitSame += agree;
    const bool known = kKnownSmilesDifferences.count({label, lineOf[i]}) != 0;
    EXPECT_EQ(agree, !known) << label << " line " << lineOf[i] << "\n  SMILES:       "
                             << want->second.smiles << "\n  RDKit of SD:  " << got->second.smiles;
  }
  std::cout << label << ": " << mols.size() << " molecules (" << stereo << " with stereo); ours "
            << same << " the same; RDKit " << rdkitSame << "/" << compared << " the same\n";
}

TEST(SdWriterRdkitTest, SmilesAreDrawnWithWedgesThatReadBack) {
  if (!fs::exists(kNciSmiles)) GTEST_SKIP() << kNciSmiles << " is absent (package rdkit-data)";
  if (!HaveRdkit()) GTEST_SKIP() << "python3-rdkit is absent";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  // The molecules of rdkit-data with stereo, as the layout cross-check collects them.
  const fs::path script = QvTest::TestSourceFolder(__FILE__).parent_path() / "depict" /
                          "layout_2d_rdkit_reference.py";
  const QvTest::TempFile set("stereo_set.smi");
  const std::string command =
      std::string(kPython) + " '" + script.string() + "' stereo-set '" + set.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  CheckSmilesSet("stereo", set.Path());
  CheckSmilesSet("nci", kNciSmiles);
}

}  // namespace
