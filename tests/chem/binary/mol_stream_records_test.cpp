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
#include "chem/model/mc_molecule.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;

const char* const kSmiles[] = {"CCO", "c1ccccc1O", "F/C=C/Cl", "C[C@@H](N)C(=O)O", "[NH4+].[Cl-]"};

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

// A conformer record of the test alone: its one byte n gives n conformers whose x
// coordinates are 0, 1, ... and whose titles are "conf 0", "conf 1", ...
class TestConfsReadFxn : public QvSystem::QvReadFxn<QvMCMolBase> {
 public:
  const char* GetTag() const override { return "TestConfs"; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<QvMCMolBase>(); }
  TestConfsReadFxn* CreateCopy() const override { return new TestConfsReadFxn(*this); }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t,
                           QvSystem::QvBinaryIOHandlerBase&) override {
    const int count = in.get();
    mol.DeleteConfs();
    for (int i = 0; i < count; ++i) {
      std::vector<float> coords(3 * mol.GetMaxAtomIdx(), 0.0f);
      for (size_t k = 0; k < coords.size(); k += 3) coords[k] = static_cast<float>(i);
      mol.NewConf(coords.data())->SetTitle("conf " + std::to_string(i));
    }
    return QvSystem::QvBReturn::Success;
  }
};

TEST(MolStreamRecords, ConformersOfOneRecordBecomeMoleculesInTurn) {
  auto handler = MolHandler();
  QvGraphMolecule ethanol, methylamine;
  QvParseSmiles(ethanol, "CCO");
  QvParseSmiles(methylamine, "CN");
  const std::string graph = Written<QvMolBase>(ethanol, *handler);
  const std::string bytes = Record("QvMCMolBase", graph + Record("TestConfs", "\x03")) +
                            Written<QvMCMolBase>(QvMCMol<float>(methylamine), *handler);
  qvmolistream in;
  in.SetFormat(QvFormat::QVB);
  in.GetBinaryIOHandler()->AddReader(TestConfsReadFxn());
  ASSERT_TRUE(in.openstring(bytes));
  QvGraphMolecule mol;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The queued conformers came from the first record.
    if (i > 0) {
      EXPECT_EQ(in.tell(), 0);
    }
    ASSERT_TRUE(QvReadMolecule(in, mol));
    EXPECT_STREQ(mol.GetTitle(), ("conf " + std::to_string(i)).c_str());
    float x, y, z;
    mol.GetCoords(Atoms(mol)[0], x, y, z);
    EXPECT_EQ(x, i);
  }
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_EQ(mol.NumAtoms(), 2u);
  EXPECT_FALSE(QvReadMolecule(in, mol));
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
