// Cross-checks of the molecule records with RDKit and the zstd and gzip tools, on the NCI
// molecules and every record of the SD files of rdkit-data. Each molecule is written as a
// multi-conformer record with a plain, a gzip and a zstd body and read back: our canonical
// SMILES stays the same, the record written again from what was read has the same bytes (also
// with an unknown sub-record), RDKit's canonical SMILES of what was read equals RDKit's of the
// source, and the hydrogens that the connection table gives atoms written as plain tokens equal
// RDKit's GetTotalNumHs. The length fields of the plain file agree with an encoder of RDKit's
// side, and an extracted compressed body decompresses to a graph record with the tools.
// Skipped when RDKit or the files are absent.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../formats/format_test_util.h"  // the SD files of rdkit-data
#include "binary_test_util.h"
#include "chem/binary/mol_ct_record.h"
#include "chem/depict/layout_2d.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "records/record_decode.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

const char kPython[] = "/usr/bin/python3";
const char kNci[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

bool HaveRdkit() {
  return std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream split(line);
  std::string field;
  while (std::getline(split, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

std::string Script() {
  return (QvTest::TestSourceFolder(__FILE__) / "mol_records_rdkit_reference.py").string();
}

struct Source {
  std::string smiles;
  std::vector<unsigned> hydrogens;
};

std::map<std::pair<unsigned, unsigned>, Source> RdkitSources(
    const std::vector<std::string>& files) {
  const QvTest::TempFile out("records_sources.tsv");
  std::string command = std::string(kPython) + " '" + Script() + "' source '" + out.Path() + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::map<std::pair<unsigned, unsigned>, Source> sources;
  std::ifstream in(out.Path());
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() != 4) continue;
    Source source{f[2], {}};
    if (!f[3].empty())
      for (const std::string& h : Split(f[3], ',')) source.hydrogens.push_back(std::stoul(h));
    sources[{std::stoul(f[0]), std::stoul(f[1])}] = source;
  }
  return sources;
}

std::vector<QvGraphMolecule> ReadFile(const std::string& path) {
  std::vector<QvGraphMolecule> mols;
  QvGraphMolecule mol;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  if (path.size() > 4 && path.substr(path.size() - 4) == ".smi") {
    std::ifstream lines(path);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      QvSmilesToMol(mol, line);
      QvGenerate2DCoords(mol, true);  // so that the SMILES molecules carry coordinates too
      mols.push_back(mol);
    }
    return mols;
  }
  qvmolistream in(path);
  while (QvReadMolecule(in, mol)) mols.push_back(mol);
  return mols;
}

// Whether each atom's token in the connection table is plain (not bracketed), by position.
std::vector<bool> PlainTokens(const QvMolBase& mol) {
  std::string body;
  QvMolCTBody(mol, body);
  QvSystem::QvBByteCursor cursor(reinterpret_cast<const unsigned char*>(body.data()), body.size());
  uint64_t length = 0;
  QvSystem::QvBDecode::Length(cursor, ~0ull, length);
  const std::string text(reinterpret_cast<const char*>(cursor.Position()), length);
  std::vector<bool> plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      plain.push_back(false);
      i = text.find(']', i);
    } else if (!((text[i] == 'l' || text[i] == 'r') && i > 0)) {
      plain.push_back(true);  // "Cl" and "Br" are one token
    }
  }
  return plain;
}

// The body of a record whose tag is one code byte.
std::string BodyOf(const std::string& record) {
  QvSystem::QvBByteCursor cursor(reinterpret_cast<const unsigned char*>(record.data()) + 1,
                                 record.size() - 1);
  uint64_t length = 0;
  QvSystem::QvBDecode::Length(cursor, ~0ull, length);
  return std::string(reinterpret_cast<const char*>(cursor.Position()), length);
}

// Every atom's x, y, z as floats, in atom iteration order.
std::vector<float> FloatCoords(const QvMolBase& mol) {
  std::vector<float> coords;
  for (QvAtomBase* atom : Atoms(mol)) {
    float x = 0, y = 0, z = 0;
    mol.GetCoords(atom, x, y, z);
    coords.insert(coords.end(), {x, y, z});
  }
  return coords;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct Tally {
  unsigned agree = 0, total = 0;
  std::vector<std::string> examples;
  void Add(bool same, const std::string& example) {
    ++total;
    if (same) {
      ++agree;
    } else if (examples.size() < 5) {
      examples.push_back(example);
    }
  }
};

TEST(MolRecordsRdkit, NciAndSdRecordsRoundTrip) {
  if (!HaveRdkit()) GTEST_SKIP() << "RDKit is absent for " << kPython;
  if (!fs::exists(kNci)) GTEST_SKIP() << kNci << " is absent (package rdkit-data)";
  std::vector<std::string> files = {kNci};
  for (const char* sdf : QvFormatTest::kRdkitSdFiles)
    if (fs::exists(sdf)) files.push_back(sdf);
  const auto sources = RdkitSources(files);

  const char* const kModes[] = {"plain", "gzip", "zstd"};
  std::unique_ptr<QvSystem::QvBinaryIOHandler> handlers[] = {MolHandler(), MolHandler(true, false),
                                                             MolHandler(true, true)};
  std::map<std::string, Tally> facts;
  std::string plainFile, readBackSmiles;
  std::vector<std::pair<unsigned, unsigned>> readBackKeys;
  std::string firstZstd, firstGzip;
  unsigned molecules = 0;

  for (unsigned number = 0; number < files.size(); ++number) {
    const std::vector<QvGraphMolecule> mols = ReadFile(files[number]);
    for (unsigned index = 0; index < mols.size(); ++index) {
      const QvGraphMolecule& mol = mols[index];
      if (mol.NumAtoms() == 0) continue;
      ++molecules;
      const std::string label = files[number] + " #" + std::to_string(index);
      const std::string ours = QvCreateSmiles(mol);
      const QvMCMol<float> mc(mol);
      for (unsigned mode = 0; mode < 3; ++mode) {
        const std::string bytes = Written<QvMCMolBase>(mc, *handlers[mode]);
        QvMCMol<float> back;
        const QvBReturn code = ReadInto<QvMCMolBase>(bytes, back, *handlers[0]);
        facts[std::string(kModes[mode]) + ": read"].Add(code == QvBReturn::Success, label);
        facts[std::string(kModes[mode]) + ": our canonical SMILES"].Add(
            QvCreateSmiles(back) == ours, label + " " + ours + " -> " + QvCreateSmiles(back));
        const std::string prefix = kModes[mode];
        facts[prefix + ": coordinates bit for bit"].Add(SameBits(FloatCoords(back), FloatCoords(mc)),
                                                       label);
        facts[prefix + ": title"].Add(std::strcmp(back.GetTitle(), mol.GetTitle()) == 0,
                                      label + " '" + back.GetTitle() + "'");
        facts[prefix + ": dimension"].Add(back.GetDimension() == mol.GetDimension(),
                                          label + " " + std::to_string(back.GetDimension()));
        facts[prefix + ": energy"].Add(static_cast<float>(back.GetEnergy()) ==
                                           static_cast<float>(mc.GetEnergy()),
                                       label);
        facts[std::string(kModes[mode]) + ": rewritten bytes"].Add(
            Written<QvMCMolBase>(back, *handlers[mode]) == bytes, label);
        if (mode == 2 && firstZstd.empty()) firstZstd = BodyOf(bytes);
        if (mode == 1 && firstGzip.empty()) firstGzip = BodyOf(bytes);
        if (mode != 0) continue;
        plainFile += bytes;
        // An unknown sub-record travels along.
        const std::string extended =
            Record("QvMCMolBase", BodyOf(bytes) + Record("QvFutureData", label));
        QvMCMol<float> withUnknown;
        ReadInto<QvMCMolBase>(extended, withUnknown, *handlers[0]);
        facts["plain: rewritten bytes with an unknown record"].Add(
            Written<QvMCMolBase>(withUnknown, *handlers[0]) == extended, label);

        const auto source = sources.find({number, index});
        if (source == sources.end() || source->second.smiles == "-") continue;
        // Ours of the source and of what was read back, for RDKit in turn.
        readBackSmiles += ours + "\n" + QvCreateSmiles(back) + "\n";
        readBackKeys.push_back({number, index});
        // Hydrogens of the atoms written as plain tokens, matched to RDKit's atoms in order
        // with hydrogen atoms left out (RDKit removes them).
        const std::vector<bool> plain = PlainTokens(mol);
        const std::vector<QvAtomBase*> atoms = Atoms(back);
        std::vector<unsigned> ourHeavy;
        std::vector<bool> heavyPlain;
        for (size_t p = 0; p < atoms.size() && p < plain.size(); ++p) {
          if (atoms[p]->GetAtomicNum() == 1 && atoms[p]->GetIsotope() == 0) continue;
          ourHeavy.push_back(atoms[p]->GetTotalHCount());
          heavyPlain.push_back(plain[p]);
        }
        if (ourHeavy.size() != source->second.hydrogens.size()) continue;
        for (size_t k = 0; k < ourHeavy.size(); ++k) {
          if (!heavyPlain[k]) continue;
          facts["plain-token hydrogens = RDKit GetTotalNumHs"].Add(
              ourHeavy[k] == source->second.hydrogens[k],
              label + " atom " + std::to_string(k) + " " + std::to_string(ourHeavy[k]) + " vs " +
                  std::to_string(source->second.hydrogens[k]));
        }
      }
    }
  }

  // RDKit's canonical SMILES of what was read back.
  const QvTest::TempFile smiPath("records_back.smi"), canonPath("records_back.txt");
  std::ofstream(smiPath.Path()) << readBackSmiles;
  ASSERT_EQ(std::system((std::string(kPython) + " '" + Script() + "' canon '" + smiPath.Path() +
                         "' '" + canonPath.Path() + "'")
                            .c_str()),
            0);
  {
    std::ifstream canon(canonPath.Path());
    std::string line;
    std::string before, after;
    for (const auto& key : readBackKeys) {
      if (!std::getline(canon, before) || !std::getline(canon, after)) break;
      const std::string& expected = sources.at(key).smiles;
      const std::string where = files[key.first] + " #" + std::to_string(key.second) + " ";
      facts["RDKit: canonical SMILES of what was read = of the source as we read it"].Add(
          after == before, where + after + " vs " + before);
      // Differences here come from reading the source, not from the records.
      facts["RDKit: canonical SMILES of what was read = of the source file"].Add(
          after == expected, where + after + " vs " + expected);
    }
  }

  // The length fields, by RDKit's side's own encoder.
  const QvTest::TempFile qvb("records.qvb");
  std::ofstream(qvb.Path(), std::ios::binary) << plainFile;
  const QvTest::TempFile lengthsOut("records_lengths.txt");
  ASSERT_EQ(std::system((std::string(kPython) + " '" + Script() + "' lengths '" + qvb.Path() +
                         "' > '" + lengthsOut.Path() + "'")
                            .c_str()),
            0);
  unsigned checked = 0, differ = 1;
  std::ifstream(lengthsOut.Path()) >> checked >> differ;
  facts["length fields = Python encoder"].agree = checked - differ;
  facts["length fields = Python encoder"].total = checked;

  // Extracted bodies through the tools.
  const QvTest::TempFile zst("body.zst"), gz("body.gz"), first("first");
  std::ofstream(zst.Path(), std::ios::binary) << firstZstd;
  std::ofstream(gz.Path(), std::ios::binary) << firstGzip;
  for (const auto& [tool, path] : {std::pair<std::string, fs::path>{"zstd -d -c", zst.Path()},
                                   std::pair<std::string, fs::path>{"gzip -d -c", gz.Path()}}) {
    const std::string command = tool + " < '" + path.string() + "' > '" + first.Path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(first.Path(), std::ios::binary);
    EXPECT_EQ(in.get(), 0x0A) << tool;
  }

  std::printf("%u molecules from %zu files\n", molecules, files.size());
  for (const auto& [fact, tally] : facts) {
    std::printf("%-50s %u / %u\n", fact.c_str(), tally.agree, tally.total);
    for (const std::string& example : tally.examples) std::printf("    %s\n", example.c_str());
  }
  for (const auto& [fact, tally] : facts) {
    SCOPED_TRACE(fact);
    EXPECT_GT(tally.total, 0u);
    if (fact.find("of the source file") == std::string::npos) {
      EXPECT_EQ(tally.agree, tally.total);
    } else {
      EXPECT_GE(tally.agree, tally.total * 98 / 100);  // the readers' known differences
    }
  }
}

}  // namespace
