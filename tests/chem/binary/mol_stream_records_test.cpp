// Molecule records through the molecule streams: formats QVB and QVZ written and read back,
// positions, conformer gathering and the reporting of bad records.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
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
#include "foundation/compression.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;

// Builds binary streams in memory, some through QvWriteMolecule and some by hand from Record and
// Length, and checks what QvReadMolecule makes of them. The target decides the kind of read: a
// graph molecule takes one conformer per call, a multi-conformer molecule takes a whole record or
// a gathered group. Several damage tests go through ReadStream, which reads until a call returns
// false and hands back titles, error count and warnings, so the titles of the neighbours show that
// reading went on past the damage. The stream's own state, its position, queue and error count, is
// checked along with the molecules.
const char* const kSmiles[] = {"CCO", "c1ccccc1O", "F/C=C/Cl", "C[C@@H](N)C(=O)O", "[NH4+].[Cl-]"};

// Puts the molecules of kSmiles into one stream in array order, which lets the reading side walk
// the same array. QvWriteMolecule has to return 0 for each, so a failed write shows here and not
// as a confusing read later.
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
    // The first byte is the tag code of the first record. 0x0B is 11, the code of "QvMCMolBase",
    // so a graph molecule also goes out as a multi-conformer record. QVZ begins with a different
    // code.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), format == QvFormat::QVB ? 0x0B : 0x37);
    // Single-conformer reads, and whatever the reading stream's format, one reader table.
    qvmolistream in;
    // QVB is set in both passes, so in the second one a stream set to QVB has to read QVZ bytes.
    ASSERT_TRUE(in.SetFormat(QvFormat::QVB));
    ASSERT_TRUE(in.openstring(bytes));
    std::vector<int64_t> positions;
    QvGraphMolecule mol;
    for (const char* smiles : kSmiles) {
      // Taken before the read, so positions[k] is where record k starts and can be handed to seek
      // later.
      positions.push_back(in.tell());
      ASSERT_TRUE(QvReadMolecule(in, mol));
      QvGraphMolecule expected;
      QvParseSmiles(expected, smiles);
      EXPECT_EQ(QvCreateSmiles(mol), QvCreateSmiles(expected));
    }
    // Running out of input also returns false, but it is not an error: the count has to stay 0.
    EXPECT_FALSE(QvReadMolecule(in, mol));
    EXPECT_EQ(in.GetErrorCount(), 0u);
    // Back to the third record, read as a multi-conformer molecule.
    ASSERT_TRUE(in.seek(positions[2]));
    QvMol mc;
    ASSERT_TRUE(QvReadMolecule(in, mc.Get()));
    // This is the third entry, F/C=C/Cl, written from another atom: the slashes differ but
    // fluorine and chlorine are still on opposite sides of the double bond.
    EXPECT_EQ(QvCreateSmiles(mc.Get()), "C(=C/Cl)\\F");
    EXPECT_EQ(mc->NumConfs(), 1u);
    // One read takes exactly one record, so after starting at positions[2] the stream stands at
    // the start of the fourth.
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
    // The body is this single byte. A 0 makes the loop add nothing and the molecule ends without
    // conformers.
    const int count = in.get();
    // Conformers already in the molecule would be counted along with the new ones, so they go
    // first.
    mol.DeleteConfs();
    for (int i = 0; i < count; ++i) {
      // Coordinates are x, y, z triples in atom index order. Ethanol has three heavy atoms, so
      // there are 9 floats, and conformer 2 puts 2.0 at places 0, 3 and 6. The atoms must exist by
      // now, which is why the graph record has to come before this one.
      std::vector<float> coords(3 * mol.GetMaxAtomIdx(), 0.0f);
      for (size_t k = 0; k < coords.size(); k += 3) coords[k] = static_cast<float>(i);
      mol.NewConf(coords.data())->SetTitle("conf " + std::to_string(i));
    }
    return QvSystem::QvBReturn::Success;
  }
};

// A single-conformer read of a record with several conformers returns them one per call. Only
// after the last of them does the stream go on to the next record.
TEST(MolStreamRecords, ConformersOfOneRecordBecomeMoleculesInTurn) {
  auto handler = MolHandler();
  QvGraphMolecule ethanol, methylamine;
  QvParseSmiles(ethanol, "CCO");
  QvParseSmiles(methylamine, "CN");
  const std::string graph = Written<QvMolBase>(ethanol, *handler);
  // The outer record wraps the graph record and then the conformer record; its body is just the
  // two joined. The methylamine record after it shows where the first one ends.
  const std::string bytes = Record("QvMCMolBase", graph + Record("TestConfs", "\x03")) +
                            Written<QvMCMolBase>(QvMCMol<float>(methylamine), *handler);
  qvmolistream in;
  in.SetFormat(QvFormat::QVB);
  // The handler finds readers by tag, so the one for "TestConfs" has to be there before the first
  // read.
  in.GetBinaryIOHandler()->AddReader(TestConfsReadFxn());
  ASSERT_TRUE(in.openstring(bytes));
  QvGraphMolecule mol;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The queued conformers came from the first record.
    if (i > 0) {
      // The position reported is the start of the record the molecule came from, not the place up
      // to which bytes were taken.
      EXPECT_EQ(in.tell(), 0);
    }
    ASSERT_TRUE(QvReadMolecule(in, mol));
    EXPECT_STREQ(mol.GetTitle(), ("conf " + std::to_string(i)).c_str());
    float x, y, z;
    mol.GetCoords(Atoms(mol)[0], x, y, z);
    // The x coordinate equals the conformer number, which ties title and coordinates to the same
    // conformer.
    EXPECT_EQ(x, i);
  }
  // The fourth call finds no conformer of ethanol left and reads methylamine, with its two heavy
  // atoms.
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_EQ(mol.NumAtoms(), 2u);
  EXPECT_FALSE(QvReadMolecule(in, mol));
}

// Records are conformers of one molecule when their SMILES agree.
class SameSmilesTest : public QvConfTestBase {
 public:
  // Comparing SMILES makes "OCC" equal to "CCO" although their atoms are listed in a different
  // order.
  bool CompareMols(const QvMolBase& a, const QvMolBase& b) const override {
    return QvCreateSmiles(a) == QvCreateSmiles(b);
  }
  bool CombineMols(QvMCMolBase& mcmol, const QvMolBase& mol) const override {
    return QvCombineConformer(mcmol, mol);
  }
  QvConfTestBase* CreateCopy() const override { return new SameSmilesTest; }
};

// With a conformer test set, one multi-conformer read goes on taking records while they match and
// stops at the first that does not.
TEST(MolStreamRecords, GraphRecordsAreGatheredIntoConformers) {
  // Graph-molecule records, as other writers of the format leave them.
  qvmolostream out;
  ASSERT_TRUE(out.openstring());
  out.SetFormat(QvFormat::QVB);
  for (const char* smiles : {"CCO", "OCC", "CCO", "c1ccccc1"}) {
    QvGraphMolecule mol;
    QvParseSmiles(mol, smiles);
    // Written straight to the underlying stream, because QvWriteMolecule would produce
    // multi-conformer records instead of plain graph records.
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
  // The three ethanol records, "CCO", "OCC" and "CCO", end up in one molecule.
  EXPECT_EQ(mol->NumConfs(), 3u);
  // Benzene had to be read to find that the group was over. It waits in the queue and comes out of
  // the next call, with 6 atoms.
  EXPECT_TRUE(in.HasQueuedMolecules());
  ASSERT_TRUE(QvReadMolecule(in, mol.Get()));
  EXPECT_EQ(mol->NumAtoms(), 6u);
  EXPECT_FALSE(QvReadMolecule(in, mol.Get()));
}

// One call skips the bad record and returns the good one behind it, so the caller sees success and
// learns of the damage from the warning and the error count.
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
  // The bad record goes first, so a methane in the result proves that the reader found the start
  // of the following record.
  ASSERT_TRUE(in.openstring(bad + good));
  QvGraphMolecule mol;
  bool ok = false;
  const std::string message = Warnings([&] { ok = QvReadMolecule(in, mol); });
  EXPECT_TRUE(ok);
  // One atom means methane; the bad record would have given two carbons.
  EXPECT_EQ(mol.NumAtoms(), 1u);
  EXPECT_NE(message.find("Error reading from QvBinary v2, return value was \"Check Failed\""),
            std::string::npos);
  EXPECT_EQ(in.GetErrorCount(), 1u);
}

// One multi-conformer record of the molecule, as the stream writes it.
std::string WrittenRecord(const char* smiles, const char* title) {
  qvmolostream out;
  EXPECT_TRUE(out.openstring());
  EXPECT_TRUE(out.SetFormat(QvFormat::QVB));
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  // The title has to be set before writing, as the tests recognise records by it afterwards.
  mol.SetTitle(title);
  EXPECT_EQ(QvWriteMolecule(out, mol), 0u);
  return out.GetString();
}

// A multi-conformer record of ethane titled "two" whose bond runs from atom `end` to atom 0:
// with 0 the one byte makes a bond from an atom to itself.
std::string EthaneRecord(char end) {
  // Two atoms "CC", then one bond as three bytes: 0, end, 1. The explicit length keeps the leading
  // zero byte, which a plain literal would lose, and adding end as a char appends it even when it
  // is zero.
  const std::string ct = Length(2) + "CC" + Length(1) + std::string("\0", 1) + end + "\1";
  // The title record stands before the connection table, so the title is already known when the
  // table fails and the warning can name "two".
  return Record("QvMCMolBase",
                Record("QvMolBase", Record("QvMolTitle", "two") + Record("QvMolCT", ct)));
}

// What one pass over a stream yields: titles in reading order, the stream's error count and the
// captured warning text.
struct StreamRead {
  std::vector<std::string> titles;
  unsigned errors = 0;
  std::string warnings;
};

// Every record read the way a user reads them: single-conformer or multi-conformer
// molecules, from the stream's default reads.
StreamRead ReadStream(const std::string& bytes, bool multiConformer) {
  StreamRead result;
  qvmolistream in;
  EXPECT_TRUE(in.SetFormat(QvFormat::QVB));
  EXPECT_TRUE(in.openstring(bytes));
  QvGraphMolecule mol;
  QvMol mcmol;
  result.warnings = Warnings([&] {
    // Both loops end at the first false. A damaged record that made the read return false would
    // therefore cut off the titles behind it, and the comparison of titles would fail.
    if (multiConformer) {
      while (QvReadMolecule(in, mcmol.Get())) result.titles.push_back(mcmol->GetTitle());
    } else {
      while (QvReadMolecule(in, mol)) result.titles.push_back(mol.GetTitle());
    }
  });
  result.errors = in.GetErrorCount();
  return result;
}

// The titles expected when the second of four records is dropped and the other three survive.
const std::vector<std::string> kOneThreeFour = {"one", "three", "four"};

TEST(MolStreamRecords, ADamagedRecordIsCountedAndTheRecordsAroundItRead) {
  const std::string one = WrittenRecord("C", "one");
  const std::string three = WrittenRecord("CCC", "three");
  const std::string four = WrittenRecord("CCCC", "four");
  // Undamaged, the hand-made record reads as ethane.
  for (bool multi : {false, true}) {
    const StreamRead read = ReadStream(one + EthaneRecord('\1') + three + four, multi);
    EXPECT_EQ(read.titles, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(read.errors, 0u);
  }
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-conformer" : "single-conformer");
    // Same bytes as above but for the bond's first atom, so the self-bond alone accounts for the
    // lost record.
    const StreamRead read = ReadStream(one + EthaneRecord('\0') + three + four, multi);
    EXPECT_EQ(read.titles, kOneThreeFour);
    EXPECT_EQ(read.errors, 1u);
    EXPECT_NE(read.warnings.find("\"two\""), std::string::npos) << read.warnings;
    EXPECT_NE(read.warnings.find("Check Failed"), std::string::npos) << read.warnings;
  }
}

// The length after the tag is left as it was, so the reader can step over a body it cannot use and
// find the next record.
TEST(MolStreamRecords, ARecordWhoseTagNamesNoMoleculeIsCounted) {
  const std::string one = WrittenRecord("C", "one");
  const std::string two = WrittenRecord("CC", "two");
  const std::string three = WrittenRecord("CCC", "three");
  const std::string four = WrittenRecord("CCCC", "four");
  // Replacing byte 0 below changes the whole tag only if the tag is that single byte, which this
  // confirms.
  ASSERT_EQ(static_cast<unsigned char>(two[0]), 11u);  // "QvMCMolBase"
  // A tag code put in place of 11 and the warning it has to cause: one code has a name that is not
  // a molecule's, the other has no name.
  struct Case {
    unsigned char code;
    const char* warning;
  };
  const Case cases[] = {
      {19, "Record \"QvMolCT\" in QvBinary v2 input holds no molecule; skipped"},
      {200, "Record of unknown tag code 200 in QvBinary v2 input holds no molecule; skipped"},
  };
  for (const Case& c : cases) {
    std::string damaged = two;
    damaged[0] = static_cast<char>(c.code);
    for (bool multi : {false, true}) {
      SCOPED_TRACE(std::to_string(c.code) + (multi ? " multi-conformer" : " single-conformer"));
      const StreamRead read = ReadStream(one + damaged + three + four, multi);
      EXPECT_EQ(read.titles, kOneThreeFour);
      EXPECT_EQ(read.errors, 1u);
      EXPECT_NE(read.warnings.find(c.warning), std::string::npos) << read.warnings;
    }
  }
}

// A truncated record at the end must not pass for a normal end of input: the read returns false in
// both cases, and the error count of 1 tells them apart.
TEST(MolStreamRecords, AFailedLastRecordIsCounted) {
  const std::string four = WrittenRecord("CCCC", "four");
  const std::string bytes = WrittenRecord("C", "one") + WrittenRecord("CCC", "three") + four;
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-conformer" : "single-conformer");
    // Cut inside the last record's body, and after its tag alone.
    for (size_t keep : {four.size() / 2, size_t{1}}) {
      // Drops all of the last record except its first keep bytes; the first two records stay
      // whole.
      const StreamRead read = ReadStream(bytes.substr(0, bytes.size() - four.size() + keep), multi);
      EXPECT_EQ(read.titles, (std::vector<std::string>{"one", "three"}));
      EXPECT_EQ(read.errors, 1u) << read.warnings;
    }
  }
}

}  // namespace

namespace {

// Copies the raw memory of the values, 4 bytes each. The length is passed explicitly because zero
// coordinates contain zero bytes.
std::string Floats(const std::vector<float>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), 4 * values.size());
}

// Ethane titled "two" with one conformer: x, y, z of both atoms in the given record.
std::string EthaneWithConformer(const char* tag, const std::string& mark, const std::string& block) {
  const std::string ct = Length(2) + "CC" + Length(1) + std::string("\0\1\1", 3);
  return Record("QvMCMolBase",
                Record("QvMolBase", Record("QvMolTitle", "two") + Record("QvMolCT", ct)) +
                    Record(tag, Length(1) + Length(0) + mark + block));
}

// NaN and infinite coordinates are refused by every reader and writer: here those of binary
// records, which store them as they are and so would hand them on unseen.
TEST(MolStreamRecords, NonFiniteCoordinatesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string one = WrittenRecord("C", "one");
  const std::string three = WrittenRecord("CCC", "three");
  const std::string four = WrittenRecord("CCCC", "four");
  const double minusInf = -std::numeric_limits<double>::infinity();
  const double doubles[] = {0, 0, 0, 1.5, minusInf, 0};
  // Six two-byte values. The fourth, bytes 8 and 9, is 0x7E00 in little-endian order: all exponent
  // bits set and a nonzero fraction, hence NaN.
  const std::string halfNaN("\0\0\0\0\0\0\0\0\0\x7E\0\0", 12);  // atom 2, x
  // Packs the body alone, so the tag and length of the plain record are cut off and a new record
  // is put around the packed bytes.
  auto zstd = [](const std::string& record) {
    const std::string body = record.substr(2);  // one-byte tag and length: a short body
    std::string packed;
    EXPECT_TRUE(QvPlatform::QvCompressBuffer(packed, body.data(), body.size(), "zstd"));
    return Record("zstdQvMCMolBase", packed);
  };
  const std::string floatNaN =
      EthaneWithConformer("QvMCMolCartConf", "?", Floats({0, 0, 0, 1.5f, nan, 0}));
  // A body of 128 bytes or more would need a longer length field, and substr(2) would then leave
  // part of it in the body.
  ASSERT_LT(floatNaN.size() - 2, 128u);
  QvGraphMolecule graph;
  ASSERT_TRUE(QvParseSmiles(graph, "CC"));
  graph.SetTitle("two");
  // The infinity is in y of the atom with index 1, which the messages call atom 2. The graph keeps
  // it until the writing part below resets it.
  graph.SetCoords(Atoms(graph)[1], 0.0f, inf, 0.0f);
  auto handler = MolHandler();
  const struct {
    const char* why;
    std::string record;
  } cases[] = {
      {"float NaN", floatNaN},
      {"float infinity",
       EthaneWithConformer("QvMCMolCartConf", "?", Floats({0, 0, 0, 1.5f, 0, inf}))},
      {"double minus infinity",
       EthaneWithConformer("QvMCMolCartConfDouble", "?",
                           std::string(reinterpret_cast<const char*>(doubles), sizeof doubles))},
      {"half-float NaN", EthaneWithConformer("QvMCMolCartConfHalfFloat", "\1", halfNaN)},
      {"zstd-packed float NaN", zstd(floatNaN)},
      {"graph record", Written<QvMolBase>(graph, *handler)},
  };
  // Finite, the same record reads.
  for (bool multi : {false, true}) {
    const std::string finite =
        EthaneWithConformer("QvMCMolCartConf", "?", Floats({0, 0, 0, 1.5f, 0, 0}));
    const StreamRead read = ReadStream(one + finite + three + four, multi);
    EXPECT_EQ(read.titles, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(read.errors, 0u) << read.warnings;
  }
  // Graph records among graph records, as the record-backed molecules write them.
  auto graphRecord = [&](const char* smiles, const char* title) {
    QvGraphMolecule mol;
    EXPECT_TRUE(QvParseSmiles(mol, smiles));
    mol.SetTitle(title);
    return Written<QvMolBase>(mol, *handler);
  };
  const std::string graphs[] = {graphRecord("C", "one"), graphRecord("CCC", "three"),
                                graphRecord("CCCC", "four")};
  for (const auto& c : cases) {
    // Code 10 marks the graph record case. Its neighbours are then graph records too, so the
    // stream holds one kind of record throughout.
    const bool graphCase = c.record[0] == 10;  // "QvMolBase"
    const std::string around[] = {graphCase ? graphs[0] : one, graphCase ? graphs[1] : three,
                                  graphCase ? graphs[2] : four};
    for (bool multi : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (multi ? ", multi-conformer" : ", single-conformer"));
      const StreamRead read = ReadStream(around[0] + c.record + around[1] + around[2], multi);
      EXPECT_EQ(read.titles, kOneThreeFour) << read.warnings;
      EXPECT_EQ(read.errors, 1u) << read.warnings;
      EXPECT_NE(read.warnings.find("Non-finite coordinate of atom 2 in QvBinary v2 record \"two\"; "
                                   "record refused"),
                std::string::npos) << read.warnings;
    }
  }

  // A record refused after its coordinates were read leaves none of them to the next record
  // read into the same conformer.
  {
    QvGraphMolecule placed;
    ASSERT_TRUE(QvParseSmiles(placed, "CC"));
    placed.SetTitle("two");
    // The 7.5 is a value that could be recognised if it leaked into the next molecule.
    placed.SetCoords(Atoms(placed)[1], 0.0f, 7.5f, 0.0f);
    const std::string written = Written<QvMolBase>(placed, *handler);
    ASSERT_LT(written.size(), 128u);
    // Removes the one-byte tag and length, adds a dimension record behind the rest of the body,
    // and wraps it again. The failure thus comes after the coordinates.
    const std::string damaged =
        Record("QvMolBase", written.substr(2) + Record("QvMolDimension", "\2\2"));
    qvmolistream in;
    ASSERT_TRUE(in.SetFormat(QvFormat::QVB));
    ASSERT_TRUE(in.openstring(graphs[0] + damaged + graphs[1]));
    // Both reads must use this same molecule, otherwise nothing could be left over. The first
    // returns "one"; the second passes the damaged record and returns "three".
    QvMol mol;
    Warnings([&] {
      ASSERT_TRUE(QvReadMolecule(in, mol.Get()));
      ASSERT_TRUE(QvReadMolecule(in, mol.Get()));
    });
    EXPECT_STREQ(mol->GetTitle(), "three");
    for (const QvAtomBase* atom : Atoms(mol.Get())) {
      float x, y, z;
      mol->GetCoords(atom, x, y, z);
      // The propane record has no coordinates of its own, so y is 0 unless atom 1 still holds the
      // 7.5.
      EXPECT_EQ(y, 0.0f) << atom->GetIdx();
    }
    EXPECT_EQ(in.GetErrorCount(), 1u);
  }

  // Writing: a molecule with such a coordinate in any conformer is refused, nothing written.
  QvMCMol<float> mcmol(graph);
  graph.SetCoords(Atoms(graph)[1], 1.5f, 0.0f, 0.0f);
  QvMCMol<float> finiteFirst(graph);
  // Here the first conformer is finite, so a check that looked at the first alone would let the
  // molecule through.
  finiteFirst.NewConf(&mcmol);  // a second conformer with the infinity
  for (unsigned format : {QvFormat::QVB, QvFormat::QVZ}) {
    for (QvMCMolBase* mol : {static_cast<QvMCMolBase*>(&mcmol), static_cast<QvMCMolBase*>(&finiteFirst)}) {
      SCOPED_TRACE(format);
      qvmolostream out;
      ASSERT_TRUE(out.openstring());
      ASSERT_TRUE(out.SetFormat(format));
      unsigned status = 0;
      const std::string printed = Warnings([&] { status = QvWriteMolecule(out, *mol); });
      EXPECT_EQ(status, QvWriteStatus::Failed);
      // The check has to come before any output, since a partly written record would spoil the
      // stream.
      EXPECT_EQ(out.GetString(), "");
      // The message is matched in two pieces, leaving out the format name that differs between the
      // two passes.
      EXPECT_NE(printed.find("Cannot write \"two\" in "), std::string::npos) << printed;
      EXPECT_NE(printed.find(" format: atom 2 has a non-finite coordinate"), std::string::npos)
          << printed;
    }
  }
}

}  // namespace
