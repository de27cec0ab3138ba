// Multi-conformer records checked with RDKit: ETKDG conformers of NCI molecules, stored as
// float, double and half-float conformers, written (plain and zstd) and read back bit for
// bit in their storage type, written again to the same bytes; half floats against
// numpy.float16 of the same values (our conversion goes through float first, so a value
// exactly between two halves after float rounding may round once more: those cases are
// counted and must be one unit apart; a value that rounds to zero loses its sign in our
// halves, which is counted too); RDKit reads the SD file we write from the float
// records back to the source coordinates within 1e-4. Skipped without RDKit or the NCI file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using namespace QvBinaryTest;
using QvPlatform::QvHalfFloat;
using QvSystem::QvBReturn;

const char kPython[] = "/usr/bin/python3";
const char kNci[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
constexpr unsigned kMolecules = 200, kConformers = 20;

std::string Script() {
  return (QvTest::TestSourceFolder(__FILE__) / "mol_conformers_rdkit_reference.py").string();
}

// Consecutive SD records with the same name before "|" as one group of conformers.
std::vector<std::vector<QvGraphMolecule>> ReadGroups(const fs::path& sdf) {
  std::vector<std::vector<QvGraphMolecule>> groups;
  qvmolistream in(sdf.string());
  QvGraphMolecule mol;
  std::string last;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  while (QvReadMolecule(in, mol)) {
    const std::string title = mol.GetTitle();
    const std::string name = title.substr(0, title.find('|'));
    if (groups.empty() || name != last) groups.emplace_back();
    groups.back().push_back(mol);
    last = name;
  }
  return groups;
}

template <class T>
QvMCMol<T> Build(const std::vector<QvGraphMolecule>& confs) {
  QvMCMol<T> mc(confs[0]);
  std::vector<double> coords(3 * confs[0].GetMaxAtomIdx());
  for (size_t c = 1; c < confs.size(); ++c) {
    confs[c].GetCoords(coords.data());
    mc.NewConf(coords.data());
  }
  return mc;
}

// The raw storage of every conformer, concatenated.
template <class T>
std::string Storage(const QvMCMolBase& mol) {
  std::string bytes;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  for (; it && it->IsValid(); it->Next()) {
    const void* coords = nullptr;
    (*it)->GetCoordsPtr(coords);
    bytes.append(static_cast<const char*>(coords), 3 * mol.GetMaxAtomIdx() * sizeof(T));
  }
  return bytes;
}

struct Tally {
  unsigned agree = 0, total = 0;
  void Add(bool same) {
    ++total;
    agree += same ? 1 : 0;
  }
};

template <class T>
void RoundTrip(const char* type, const std::vector<std::vector<QvGraphMolecule>>& groups,
               std::map<std::string, Tally>& facts, std::string* sdOut) {
  std::unique_ptr<QvSystem::QvBinaryIOHandler> handlers[] = {MolHandler(), MolHandler(true, true)};
  const char* const modes[] = {"plain", "zstd"};
  qvmolostream sd;
  sd.openstring();
  sd.SetFormat(QvFormat::SDF);
  for (const auto& group : groups) {
    const QvMCMol<T> mc = Build<T>(group);
    for (unsigned mode = 0; mode < 2; ++mode) {
      const std::string prefix = std::string(type) + " " + modes[mode] + ": ";
      const std::string bytes = Written<QvMCMolBase>(mc, *handlers[mode]);
      QvMCMol<T> back;
      facts[prefix + "read"].Add(ReadInto<QvMCMolBase>(bytes, back, *handlers[0]) ==
                                 QvBReturn::Success);
      facts[prefix + "conformers"].Add(back.NumConfs() == mc.NumConfs());
      facts[prefix + "coordinates bit for bit"].Add(Storage<T>(back) == Storage<T>(mc));
      facts[prefix + "rewritten bytes"].Add(Written<QvMCMolBase>(back, *handlers[mode]) == bytes);
      if (sdOut && mode == 0) QvWriteMolecule(sd, back);
    }
  }
  if (sdOut) *sdOut = sd.GetString();
}

TEST(MolConformersRdkit, EtkdgConformersRoundTrip) {
  if (std::system((std::string(kPython) + " -c 'import rdkit, numpy' >/dev/null 2>&1").c_str()))
    GTEST_SKIP() << "RDKit or numpy is absent for " << kPython;
  if (!fs::exists(kNci)) GTEST_SKIP() << kNci << " is absent (package rdkit-data)";
  const QvTest::TempFile sdf("confs.sdf"), halfText("confs_half.txt"), ours("confs_ours.sdf");
  const std::string make = std::string(kPython) + " '" + Script() + "' make '" + sdf.Path() +
                           "' '" + halfText.Path() + "' " + std::to_string(kMolecules) + " " +
                           std::to_string(kConformers);
  ASSERT_EQ(std::system(make.c_str()), 0);
  const auto groups = ReadGroups(sdf.Path());
  ASSERT_EQ(groups.size(), kMolecules);
  for (const auto& group : groups) ASSERT_EQ(group.size(), kConformers);

  std::map<std::string, Tally> facts;
  std::string sdText;
  RoundTrip<float>("float", groups, facts, &sdText);
  RoundTrip<double>("double", groups, facts, nullptr);
  RoundTrip<QvHalfFloat>("half", groups, facts, nullptr);

  // Half floats against numpy.float16, value by value in atom order.
  unsigned values = 0, sameHalf = 0, doubleRounding = 0, signedZero = 0, other = 0;
  {
    std::ifstream lines(halfText.Path());
    std::string line;
    for (const auto& group : groups) {
      const QvMCMol<QvHalfFloat> mc = Build<QvHalfFloat>(group);
      std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mc.GetConfs());
      for (size_t c = 0; c < group.size() && it->IsValid(); ++c, it->Next()) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream words(line);
        std::vector<double> exact(3 * group[c].GetMaxAtomIdx());
        group[c].GetCoords(exact.data());
        const void* raw = nullptr;
        (*it)->GetCoordsPtr(raw);
        const auto* ours16 = static_cast<const QvHalfFloat*>(raw);
        std::string word;
        for (size_t k = 0; k < exact.size() && (words >> word); ++k) {
          const uint16_t numpyBits = static_cast<uint16_t>(std::stoul(word, nullptr, 16));
          ++values;
          if (ours16[k].GetBits() == numpyBits) {
            ++sameHalf;
            continue;
          }
          // Through float: the float value sits exactly halfway between two halves.
          const float viaFloat = static_cast<float>(exact[k]);
          const float lower = QvHalfFloat::FromBits(std::min(numpyBits, ours16[k].GetBits()));
          const float upper = QvHalfFloat::FromBits(std::max(numpyBits, ours16[k].GetBits()));
          const bool oneApart =
              std::abs(int(numpyBits) - int(ours16[k].GetBits())) == 1 &&
              (viaFloat - lower) == (upper - viaFloat);
          // Our halves drop the sign of values that round to zero; numpy keeps it.
          const bool zeros = ((numpyBits | ours16[k].GetBits()) & 0x7FFF) == 0;
          ++(oneApart ? doubleRounding : zeros ? signedZero : other);
          if (!oneApart && !zeros)
            std::printf("  half differs: %.17g ours %04x numpy %04x\n", exact[k],
                        ours16[k].GetBits(), numpyBits);
        }
      }
    }
  }

  // RDKit reads our SD file of the float records.
  std::ofstream(ours.Path(), std::ios::binary) << sdText;
  const QvTest::TempFile compared("confs_compare.txt");
  ASSERT_EQ(std::system((std::string(kPython) + " '" + Script() + "' compare '" + ours.Path() +
                         "' '" + sdf.Path() + "' > '" + compared.Path() + "'")
                            .c_str()),
            0);
  unsigned checked = 0, differ = 1, records = 0;
  std::ifstream(compared.Path()) >> checked >> differ >> records;

  std::printf("%u molecules x %u conformers\n", kMolecules, kConformers);
  for (const auto& [fact, tally] : facts)
    std::printf("%-45s %u / %u\n", fact.c_str(), tally.agree, tally.total);
  std::printf("half = numpy.float16                          %u / %u (%u double-rounding, %u -0 as +0, %u other)\n",
              sameHalf, values, doubleRounding, signedZero, other);
  std::printf("RDKit: our SD coordinates within 1e-4         %u / %u values, %u records\n",
              checked - differ, checked, records);
  for (const auto& [fact, tally] : facts) {
    SCOPED_TRACE(fact);
    EXPECT_EQ(tally.agree, tally.total);
  }
  EXPECT_EQ(other, 0u);
  EXPECT_GT(values, 0u);
  EXPECT_EQ(records, kMolecules * kConformers);
  EXPECT_EQ(differ, 0u);
}

}  // namespace
