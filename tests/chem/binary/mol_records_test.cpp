#include "chem/binary/mol_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "binary_test_util.h"
#include "chem/binary/mol_io_handler.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/model/query_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/bit_vector.h"
#include "foundation/compression.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

QvMCMol<float> FromSmiles(const char* smiles, const char* title = "") {
  QvGraphMolecule graph;
  EXPECT_TRUE(QvParseSmiles(graph, smiles));
  graph.SetData<std::string>("note", title);
  return QvMCMol<float>(graph);
}

std::set<unsigned> BitsOf(const std::string& mask) {
  QvSystem::QvBitVector bits;
  EXPECT_TRUE(bits.FromHexString(mask));
  std::set<unsigned> on;
  for (unsigned bit = 0; bit < bits.GetSize(); ++bit)
    if (bits.IsBitOn(bit)) on.insert(bit);
  return on;
}

TEST(MolRecords, MasksAndTheRecordTheyWrite) {
  const std::set<unsigned> base = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15};
  EXPECT_EQ(BitsOf(QvMolIODefaultMask()), base);
  struct Case {
    bool compress, zstd;
    unsigned extraBit;
    unsigned char first;
  };
  const Case cases[] = {{false, false, 0, 0x0B},
                        {false, true, 0, 0x0B},
                        {true, false, 7, 0x22},
                        {true, true, 17, 0x37}};
  const QvMCMol<float> mol = FromSmiles("c1ccccc1O", "phenol");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.compress) + std::to_string(c.zstd));
    std::set<unsigned> expected = base;
    if (c.extraBit) expected.insert(c.extraBit);
    EXPECT_EQ(BitsOf(QvMolIOMask(c.compress, c.zstd)), expected);
    auto handler = MolHandler(c.compress, c.zstd);
    const std::string bytes = Written<QvMCMolBase>(mol, *handler);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.first);
    // Every form reads back through one reader table to the same molecule.
    auto reader = MolHandler();
    QvMCMol<float> back;
    ASSERT_EQ(ReadInto<QvMCMolBase>(bytes, back, *reader), QvBReturn::Success);
    EXPECT_EQ(QvCreateSmiles(back), "c1ccc(cc1)O");
    EXPECT_EQ(back.GetData<std::string>(QvSystem::QvGetTag("note")), "phenol");
  }

  // The first registration wins: the default setup after a zstd one still writes zstd.
  QvSystem::QvBinaryIOHandler twice;
  QvSetupMolIOHandler(twice, true, true);
  QvMolIOHandlerDefaultInitializer(twice);
  EXPECT_EQ(static_cast<unsigned char>(Written<QvMCMolBase>(mol, twice)[0]), 0x37);
  // The default initialisers include the molecule setup.
  QvSystem::QvBinaryIOHandler defaults;
  QvSystem::QvRunDefaultInitializers(defaults);
  EXPECT_EQ(static_cast<unsigned char>(Written<QvMCMolBase>(mol, defaults)[0]), 0x0B);
}

TEST(MolRecords, GraphRecordFrame) {
  // Methane's record: "QvMolBase", a 5-byte body holding the connection table.
  QvGraphMolecule methane;
  ASSERT_TRUE(QvParseSmiles(methane, "C"));
  methane.SetDimension(3);  // no dimension record
  auto handler = MolHandler();
  bool ok = false;
  const std::string bytes = Written<QvMolBase>(methane, *handler, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ToHex(bytes), "0A 85 13 83 81 43 80");

  // Nothing to write: no record, and success.
  QvGraphMolecule empty;
  empty.SetDimension(3);
  EXPECT_EQ(Written<QvMolBase>(empty, *handler, &ok), "");
  EXPECT_TRUE(ok);

  // Without a dimension record the molecule is 3D.
  QvGraphMolecule back;
  back.SetDimension(2);
  ASSERT_EQ(ReadInto<QvMolBase>(bytes, back, *handler), QvBReturn::Success);
  EXPECT_EQ(back.GetDimension(), 3u);
  EXPECT_EQ(back.NumAtoms(), 1u);

  // Zero-length records never reach a reader.
  QvGraphMolecule zero;
  EXPECT_EQ(ReadInto<QvMolBase>(std::string("\x0A\x80", 2), zero, *handler), QvBReturn::EndOfFile);
  EXPECT_EQ(ReadInto<QvMolBase>(std::string("\x0A\x80\x0A\x80", 4), zero, *handler),
            QvBReturn::ReadLengthFailed);

  // Query molecule records are read by query molecules alone.
  EXPECT_NE(QvSystem::QvBFindReader<QvQMolBase>(*handler, "QvQMolBase"), nullptr);
  EXPECT_EQ(QvSystem::QvBFindReader<QvMolBase>(*handler, "QvQMolBase"), nullptr);
}

TEST(MolRecords, UnknownSubRecordsGoBackWhereTheyCameFrom) {
  auto handler = MolHandler();
  QvGraphMolecule methane;
  ASSERT_TRUE(QvParseSmiles(methane, "C"));
  methane.SetDimension(3);
  const std::string ct = Written<QvMolBase>(methane, *handler).substr(2);
  // One named and one coded unknown record inside the graph record, one at the outer level.
  const std::string named = Record("QvFutureThing", "abc");
  const std::string coded = std::string("\x7E\x82xy", 4);
  const std::string graph = Record("QvMolBase", named + ct + coded);
  const std::string outer = Record("QvOuterThing", "z");
  const std::string mc = Record("QvMCMolBase", graph + outer);

  QvMCMol<float> mol;
  ASSERT_EQ(ReadInto<QvMCMolBase>(mc, mol, *handler), QvBReturn::Success);
  EXPECT_EQ(mol.NumAtoms(), 1u);
  // Written back at the end of the record of the kind they were read for, after the
  // conformer record (one conformer at the origin; 3D, as a record without a dimension
  // record means).
  const std::string again = Written<QvMCMolBase>(mol, *handler);
  const std::string confs = Record("QvMCMolCartConf", std::string("\x81\x80?", 3) +
                                                          std::string(12, '\0'));
  EXPECT_EQ(ToHex(again), ToHex(Record("QvMCMolBase", Record("QvMolBase", ct + named + coded) +
                                                          confs + outer)));

  QvGraphMolecule graphOnly;
  ASSERT_EQ(ReadInto<QvMolBase>(graph, graphOnly, *handler), QvBReturn::Success);
  EXPECT_EQ(ToHex(Written<QvMolBase>(graphOnly, *handler)),
            ToHex(Record("QvMolBase", ct + named + coded)));
}

TEST(MolRecords, AMoleculeWithoutConformersStopsWith7) {
  auto handler = MolHandler();
  const QvMCMol<float> source = FromSmiles("CCO");
  const std::string bytes = Written<QvMCMolBase>(source, *handler);
  QvMCMol<float> mol;
  mol.DeleteConfs();
  ASSERT_EQ(mol.NumConfs(), 0u);
  EXPECT_EQ(ReadInto<QvMCMolBase>(bytes, mol, *handler), QvBReturn::CorruptHeader);
  EXPECT_EQ(mol.NumConfs(), 1u);
}

// A compressed multi-conformer record around the given body bytes.
std::string Compressed(const char* tag, const std::string& body) { return Record(tag, body); }

TEST(MolRecords, DamagedCompressedBodiesGive7) {
  auto handler = MolHandler(true, true);
  const QvMCMol<float> source = FromSmiles("CC(=O)Nc1ccc(O)cc1");
  const std::string zstd = Written<QvMCMolBase>(source, *handler);
  ASSERT_EQ(static_cast<unsigned char>(zstd[0]), 0x37);
  const size_t lengthBytes = (static_cast<unsigned char>(zstd[1]) & 0x80) ? 1 : 2;
  const std::string body = zstd.substr(1 + lengthBytes);
  std::string plain;
  ASSERT_TRUE(QvPlatform::QvDecompressBuffer(plain, body.data(), body.size(), "zstd"));
  std::string gz;
  ASSERT_TRUE(QvPlatform::QvCompressBuffer(gz, plain.data(), plain.size(), "gz"));
  std::string flipped = body;
  flipped[4] ^= 0x5A;  // the frame header
  std::string empty;
  ASSERT_TRUE(QvPlatform::QvCompressBuffer(empty, "", 0, "zstd"));
  // Zeros that expand far beyond their compressed size.
  const std::string zeros(65u << 20, '\0');
  std::string bomb;
  ASSERT_TRUE(QvPlatform::QvCompressBuffer(bomb, zeros.data(), zeros.size(), "zstd"));

  // Continue stands for any failure.
  struct Case {
    std::string record;
    QvBReturn result;
    const char* why;
  };
  const Case cases[] = {
      {Compressed("zstdQvMCMolBase", body), QvBReturn::Success, "intact"},
      {Compressed("zQvMCMolBase", gz), QvBReturn::Success, "gzip"},
      {Compressed("zstdQvMCMolBase", body.substr(0, body.size() - 3)), QvBReturn::CorruptHeader,
       "cut"},
      // Damage inside the frame may decode to other bytes, which then fail as records.
      {Compressed("zstdQvMCMolBase", flipped), QvBReturn::Continue, "damaged"},
      {Compressed("zQvMCMolBase", gz.substr(0, gz.size() - 5)), QvBReturn::CorruptHeader,
       "cut gzip"},
      {Compressed("zQvMCMolBase", plain), QvBReturn::CorruptHeader, "not gzip at all"},
      {Compressed("zstdQvMCMolBase", empty), QvBReturn::CorruptHeader, "nothing inside"},
      {Compressed("zstdQvMCMolBase", bomb), QvBReturn::CorruptHeader, "expands too far"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvMCMol<float> mol;
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    const QvBReturn result = ReadInto<QvMCMolBase>(c.record, mol, *handler);
    if (c.result == QvBReturn::Continue) {
      EXPECT_NE(result, QvBReturn::Success);
    } else {
      EXPECT_EQ(result, c.result);
    }
    if (c.result == QvBReturn::Success) {
      EXPECT_EQ(QvCreateSmiles(mol), QvCreateSmiles(source));
    }
  }
}

}  // namespace

namespace {

// A graph record nested in the embedded record, with no atoms: what is read writes out,
// reads back and writes out the same (the embedded record reads as 3D without a dimension
// record, in both ways of reaching it).
TEST(MolRecords, NestedGraphRecordsRewriteTheSame) {
  const std::string input(
      "\x0a\x8f\x0a\x8d\x7e\x8b\x00\xff\xff\xff\x12\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20"
      "\x20\x20\xd8\xdf\xdf\xdf\x20\x20\x9f\x00\x00\x07\x00\x00\x25\x00\xc0\x00\x02\x01",
      42);
  auto handler = MolHandler(true, true);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::unique_ptr<QvMCMolBase> mol(QvNewMCMolBase());
  ASSERT_EQ(ReadInto<QvMCMolBase>(input, *mol, *handler), QvBReturn::Success);
  const std::string first = Written<QvMCMolBase>(*mol, *handler);
  std::unique_ptr<QvMCMolBase> again(QvNewMCMolBase());
  ASSERT_EQ(ReadInto<QvMCMolBase>(first, *again, *handler), QvBReturn::Success);
  EXPECT_EQ(ToHex(Written<QvMCMolBase>(*again, *handler)), ToHex(first));
}

}  // namespace
