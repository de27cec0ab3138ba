// Molecule records through the molecule streams: formats QVB and QVZ written and read back,
// positions, conformer gathering and the reporting of bad records.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;

const char* const kSmiles[] = {"CCO", "c1ccccc1O", "F/C=C/Cl", "C[C@@H](N)C(=O)O", "[NH4+].[Cl-]"};

std::string Warnings(const std::function<void()>& call) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

std::string WrittenStream(unsigned format) {
  qvmolostream out;
  EXPECT_TRUE(out.openstring());
  EXPECT_TRUE(out.SetFormat(format));
  for (const char* smiles : kSmiles) {
    QvGraphMolecule mol;
    EXPECT_TRUE(QvParseSmiles(mol, smiles));
    EXPECT_EQ(QvWriteMolecule(out, mol), 0u);
  }
  return out.GetString();
}

TEST(MolStreamRecords, BothFormatsReadBackThroughTheStreams) {
  for (unsigned format : {QvFormat::QVB, QvFormat::QVZ}) {
    SCOPED_TRACE(format);
    const std::string bytes = WrittenStream(format);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), format == QvFormat::QVB ? 0x0B : 0x37);
    // Single-conformer reads, and whatever the reading stream's format, one reader table.
    qvmolistream in;
    ASSERT_TRUE(in.SetFormat(QvFormat::QVB));
    ASSERT_TRUE(in.openstring(bytes));
    std::vector<int64_t> positions;
    QvGraphMolecule mol;
    for (const char* smiles : kSmiles) {
      positions.push_back(in.tell());
      ASSERT_TRUE(QvReadMolecule(in, mol));
      QvGraphMolecule expected;
      QvParseSmiles(expected, smiles);
      EXPECT_EQ(QvCreateSmiles(mol), QvCreateSmiles(expected));
    }
    EXPECT_FALSE(QvReadMolecule(in, mol));
    EXPECT_EQ(in.GetErrorCount(), 0u);
    // Back to the third record, read as a multi-conformer molecule.
    ASSERT_TRUE(in.seek(positions[2]));
    QvMol mc;
    ASSERT_TRUE(QvReadMolecule(in, mc.Get()));
    EXPECT_EQ(QvCreateSmiles(mc.Get()), "C(=C/Cl)\\F");
    EXPECT_EQ(mc->NumConfs(), 1u);
    EXPECT_EQ(in.tell(), positions[3]);
  }
}

// Records are conformers of one molecule when their SMILES agree.
class SameSmilesTest : public QvConfTestBase {
 public:
  bool CompareMols(const QvMolBase& a, const QvMolBase& b) const override {
    return QvCreateSmiles(a) == QvCreateSmiles(b);
  }
  bool CombineMols(QvMCMolBase& mcmol, const QvMolBase& mol) const override {
    return QvCombineConformer(mcmol, mol);
  }
  QvConfTestBase* CreateCopy() const override { return new SameSmilesTest; }
};

TEST(MolStreamRecords, GraphRecordsAreGatheredIntoConformers) {
  // Graph-molecule records, as other writers of the format leave them.
  qvmolostream out;
  ASSERT_TRUE(out.openstring());
  out.SetFormat(QvFormat::QVB);
  for (const char* smiles : {"CCO", "OCC", "CCO", "c1ccccc1"}) {
    QvGraphMolecule mol;
    QvParseSmiles(mol, smiles);
    ASSERT_TRUE(
        QvSystem::QvBWriteTypedRecord<QvMolBase>(out.GetStream(), mol, *out.GetBinaryIOHandler()));
  }
  const std::string bytes = out.GetString();
  qvmolistream in;
  in.SetFormat(QvFormat::QVB);
  in.SetConfTest(std::make_unique<SameSmilesTest>());
  ASSERT_TRUE(in.openstring(bytes));
  QvMol mol;
  ASSERT_TRUE(QvReadMolecule(in, mol.Get()));
  EXPECT_EQ(mol->NumConfs(), 3u);
  EXPECT_TRUE(in.HasQueuedMolecules());
  ASSERT_TRUE(QvReadMolecule(in, mol.Get()));
  EXPECT_EQ(mol->NumAtoms(), 6u);
  EXPECT_FALSE(QvReadMolecule(in, mol.Get()));
}

TEST(MolStreamRecords, BadRecordsAreReportedAndSkipped) {
  auto handler = MolHandler();
  QvGraphMolecule methane;
  QvParseSmiles(methane, "C");
  const std::string good = Written<QvMolBase>(methane, *handler);
  // A connection table with a bond from an atom to itself.
  const std::string bad = Record(
      "QvMolBase", Record("QvMolCT", Length(2) + "CC" + Length(1) + std::string("\0\0\1", 3)));
  qvmolistream in;
  in.SetFormat(QvFormat::QVB);
  ASSERT_TRUE(in.openstring(bad + good));
  QvGraphMolecule mol;
  bool ok = false;
  const std::string message = Warnings([&] { ok = QvReadMolecule(in, mol); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(mol.NumAtoms(), 1u);
  EXPECT_NE(message.find("Error reading from QvBinary v2, return value was \"Check Failed\""),
            std::string::npos);
  EXPECT_EQ(in.GetErrorCount(), 1u);
}

}  // namespace
