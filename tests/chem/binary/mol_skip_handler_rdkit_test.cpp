// Titles that the binary-record tokenizer takes through the skip handler, on every record of
// rdkit-data's SD files written as binary molecule files (plain and zstd), against RDKit's
// _Name of the same records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../formats/format_test_util.h"  // the SD files of rdkit-data
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/formats/record_tokenizers.h"
#include "chem/model/mc_molecule.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

const char kPython[] = "/usr/bin/python3";

TEST(MolSkipHandlerRdkit, TokenizerTitlesAreRdkitNames) {
  std::vector<std::string> files;
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (fs::exists(file)) files.push_back(file);
  if (files.empty()) GTEST_SKIP() << "rdkit-data is absent";
  if (std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "RDKit is not importable";
  const QvTest::TempFile out("sd_names.tsv");
  std::string command =
      std::string(kPython) + " '" +
      (QvTest::TestSourceFolder(__FILE__) / "mol_skip_handler_rdkit_reference.py").string() +
      "' '" + out.Path() + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::map<std::pair<unsigned, unsigned>, std::string> names;
  {
    std::ifstream in(out.Path());
    std::string line;
    while (std::getline(in, line)) {
      const size_t a = line.find('\t'), b = line.find('\t', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      names[{std::stoul(line.substr(0, a)), std::stoul(line.substr(a + 1, b - a - 1))}] =
          line.substr(b + 1);
    }
  }

  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  unsigned compared = 0, same = 0;
  for (unsigned format : {QvFormat::QVB, QvFormat::QVZ}) {
    for (unsigned f = 0; f < files.size(); ++f) {
      // Every record of the file, in order, as one molecule each; a record our reader cannot
      // read would shift the order, so such files are compared no further than it.
      qvmolistream sd(files[f]);
      qvmolostream bin;
      ASSERT_TRUE(bin.openstring());
      ASSERT_TRUE(bin.SetFormat(format));
      QvMCMol<float> mol;
      unsigned records = 0;
      while (QvReadMolecule(sd, mol)) {
        QvWriteMolecule(bin, mol);
        ++records;
      }
      std::unique_ptr<QvTokenizerBase> tokenizer = QvCreateTokenizer(format, 0);
      QvPlatform::qvisstream in;
      const std::string bytes = bin.GetString();
      ASSERT_TRUE(in.openstring(bytes.data(), bytes.size(), false));
      unsigned r = 0;
      for (auto record = tokenizer->NextRecord(in); record; record = tokenizer->NextRecord(in), ++r) {
        const auto name = names.find({f, r});
        if (name == names.end()) continue;
        ++compared;
        if (tokenizer->GetTitle(*record) == name->second) ++same;
      }
      EXPECT_EQ(r, records) << files[f];
    }
  }
  std::printf("binary-record titles: %u of %u equal RDKit's _Name\n", same, compared);
  EXPECT_GT(compared, 1000u);
  EXPECT_EQ(same, compared);
}

}  // namespace
