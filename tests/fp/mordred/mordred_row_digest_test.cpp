// Regression digest of the complete Mordred row over rdkit-data's NCI set (SMILES, no
// coordinates) and egfr.sdf (3D with explicit hydrogens): for every column, the number of
// molecules with a value and an FNV-1a hash of the molecule positions and exact value bits,
// compared with mordred_row_digest.tsv, taken from a known-good build. A change that moves
// any value, even in the last bit, names its column here. With QV_MORDRED_DIGEST_OUT set, the
// digests are written to that file instead (to renew the table after an intended change).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/support/rdkit_data.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kEgfrFile;
using QvTest::kNciFile;

struct ColumnDigest {
  std::uint64_t count = 0;
  std::uint64_t hash = 14695981039346656037ull;

  void FoldBytes(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= 1099511628211ull;
    }
  }
  void Fold(std::uint64_t position, const QvFP::DescriptorValue& value) {
    ++count;
    FoldBytes(&position, sizeof position);
    switch (value.Kind()) {
      case QvFP::DescriptorValueKind::Bool: {
        const unsigned char b = value.AsBool();
        FoldBytes(&b, 1);
        break;
      }
      case QvFP::DescriptorValueKind::Int: {
        const std::int64_t i = value.AsInt();
        FoldBytes(&i, sizeof i);
        break;
      }
      default: {
        const double f = value.AsFloat();
        FoldBytes(&f, sizeof f);
      }
    }
  }
};

using Digests = std::vector<ColumnDigest>;  // by schema column

void FoldRow(Digests& digests, std::uint64_t position, const QvFP::DescriptorSet& row) {
  for (std::size_t c = 0; c < digests.size(); ++c)
    if (row.Has(c)) digests[c].Fold(position, row.Value(c));
}

TEST(MordredRowDigestTest, NciAndEgfrRowsKeepTheirExactBits) {
  if (!fs::exists(kNciFile) || !fs::exists(kEgfrFile))
    GTEST_SKIP() << "the NCI set or egfr.sdf is absent (package rdkit-data)";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const QvFP::DescriptorSchema& schema = *QvFP::MordredDescriptorSchema();
  Digests nci(schema.Size()), egfr(schema.Size());

  std::ifstream smiles(kNciFile);
  std::uint64_t line = 0, parsed = 0;
  for (std::string text; std::getline(smiles, text); ++line) {
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, text.substr(0, text.find_first_of(" \t")))) continue;
    ++parsed;
    FoldRow(nci, line, QvFP::MakeMordredDescriptors(mol));
  }
  EXPECT_EQ(parsed, 4999u);

  QvChem::qvmolistream in(kEgfrFile);
  QvChem::QvGraphMolecule mol;
  std::uint64_t records = 0;
  for (; QvChem::QvReadMolecule(in, mol); ++records)
    FoldRow(egfr, records, QvFP::MakeMordredDescriptors(mol));
  EXPECT_EQ(records, 365u);

  if (const char* out = std::getenv("QV_MORDRED_DIGEST_OUT")) {
    std::ofstream table(out);
    for (std::size_t c = 0; c < schema.Size(); ++c)
      table << schema.Definition(c).name << '\t' << nci[c].count << '\t' << nci[c].hash << '\t'
            << egfr[c].count << '\t' << egfr[c].hash << '\n';
    GTEST_SKIP() << "digests written to " << out;
  }

  std::ifstream table(QvTest::TestSourceFolder(__FILE__) / "mordred_row_digest.tsv");
  std::map<std::string, std::vector<std::uint64_t>> expected;
  for (std::string row; std::getline(table, row);) {
    std::stringstream fields(row);
    std::string name;
    std::vector<std::uint64_t> values(4);
    fields >> name >> values[0] >> values[1] >> values[2] >> values[3];
    expected[name] = values;
  }
  ASSERT_EQ(expected.size(), schema.Size());
  for (std::size_t c = 0; c < schema.Size(); ++c) {
    const std::string& name = schema.Definition(c).name;
    const auto found = expected.find(name);
    ASSERT_NE(found, expected.end()) << name;
    const std::vector<std::uint64_t>& want = found->second;
    EXPECT_EQ(nci[c].count, want[0]) << name << " (NCI values present)";
    EXPECT_EQ(nci[c].hash, want[1]) << name << " (NCI value bits)";
    EXPECT_EQ(egfr[c].count, want[2]) << name << " (egfr.sdf values present)";
    EXPECT_EQ(egfr[c].hash, want[3]) << name << " (egfr.sdf value bits)";
  }
}

}  // namespace
