// Molecule streams: opening by name (files, standard streams, gzip), strings, formats and
// flavours with their messages, the read-ahead queue with tell and seek, and the output
// string with gzip.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "format_test_util.h"
#include "foundation/byte_stream.h"
#include "foundation/gzip_stream.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::TempFile;
using QvFormatTest::Warnings;

std::string Gzip(const std::string& plain) {
  QvPlatform::qvosstream sink;
  {
    QvPlatform::qvogzstream gz(&sink, false);
    gz.write(plain);
    gz.FlushAndClose();
  }
  return sink.GetString();
}

std::string Gunzip(const std::string& packed) {
  QvPlatform::qvisstream source;
  source.openstring(packed);
  QvPlatform::qvigzstream gz(&source, false);
  std::string plain;
  gz >> plain;
  return plain;
}

std::string FirstLine(qvmolistream& in) {
  std::string line;
  in.GetStream().getline(line);
  return line;
}

TEST(MolStreamTest, NamesChooseStandardInputFilesFormatsAndGzip) {
  qvmolistream in;
  EXPECT_EQ(in.GetFormat(), QvFormat::SMI);
  EXPECT_TRUE(in.open(".sdf"));  // standard input, as SD
  EXPECT_EQ(in.GetFormat(), QvFormat::SDF);
  EXPECT_TRUE(in.open("-"));
  EXPECT_EQ(in.GetFormat(), QvFormat::SMI);
  EXPECT_TRUE(in.open(nullptr));
  EXPECT_EQ(in.GetFormat(), QvFormat::SMI);
  EXPECT_FALSE(in.IsGzip());

  const TempFile packed("mol.sdf.gz", Gzip("title\nline two\n"));
  ASSERT_TRUE(in.open(packed.Path()));
  EXPECT_EQ(in.GetFormat(), QvFormat::SDF);
  EXPECT_TRUE(in.IsGzip());
  EXPECT_EQ(FirstLine(in), "title");

  const TempFile plain("mol.sdf", "plain\n");
  ASSERT_TRUE(in.open(plain.Path()));
  EXPECT_FALSE(in.IsGzip());
  EXPECT_EQ(FirstLine(in), "plain");
}

TEST(MolStreamTest, UnknownExtensionsAreRefusedAndBadNamesFail) {
  // An extension that names no format read is refused with one message, and nothing is read
  // until the stream is opened again; read in the stream's format instead, an SD file named
  // so gave a warning per line.
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"mols.unknownext", "no molecule format has the extension \".unknownext\"."},
      {"mols.txt.gz", "no molecule format has the extension \".txt\"."},
      {"mols.MF", "Molecular Formula files (\".MF\") are written, never read."},
      {"mols.inchikey", "IUPAC InChI Key files (\".inchikey\") are written, never read."},
  };
  qvmolistream in;
  bool opened = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile file(c.name, "CCO\n");
    in.SetFormat(QvFormat::SDF);
    const std::string message = Warnings([&] { opened = in.open(file.Path()); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(message, "Warning: Unable to read \"" + file.Path() + "\": " + c.message + "\n");
    QvChem::QvGraphMolecule mol;
    EXPECT_FALSE(QvReadMolecule(in, mol));
    EXPECT_EQ(in.GetErrorCount(), 0u);
  }
  // A name without an extension keeps the format, and says so; so does ".mmcif" name its own.
  const TempFile plain("mols", "CCO\n");
  in.SetFormat(QvFormat::SDF);
  std::string message = Warnings([&] { opened = in.open(plain.Path()); });
  EXPECT_TRUE(opened);
  EXPECT_EQ(in.GetFormat(), QvFormat::SDF);
  EXPECT_TRUE(Contains(message, "Unable to set unknown read format (UNDEFINED) in input stream, "
                                "using existing format (MDL SDF)"));
  EXPECT_EQ(FirstLine(in), "CCO");
  const TempFile mmcif("entry.mmcif", "data_x\n");
  EXPECT_TRUE(in.open(mmcif.Path()));
  EXPECT_EQ(in.GetFormat(), QvFormat::MMCIF);

  // A name is only a name: shell syntax in it opens nothing and runs nothing.
  const std::string hostile = testing::TempDir() + "/none; touch qv-shell-probe.smi";
  message = Warnings([&] { opened = in.open(hostile); });
  EXPECT_FALSE(opened);
  EXPECT_TRUE(Contains(message, "Unable to open \"" + hostile + "\" for reading molecules."));
  EXPECT_FALSE(std::filesystem::exists("qv-shell-probe.smi"));
  std::filesystem::remove("qv-shell-probe.smi");  // made only if the check above failed
}

TEST(MolStreamTest, OpenStringCopiesBytesAndHonoursGzip) {
  qvmolistream in;
  bool opened = true;
  EXPECT_EQ(Warnings([&] { opened = in.openstring("", 0); }), "");
  EXPECT_FALSE(opened);

  std::string text = "CCO ethanol\n";
  ASSERT_TRUE(in.openstring(text));
  text[0] = 'X';  // the stream reads its own copy
  EXPECT_EQ(FirstLine(in), "CCO ethanol");

  ASSERT_TRUE(in.SetGzip(true));
  ASSERT_TRUE(in.openstring(Gzip("c1ccccc1 benzene\n")));
  EXPECT_EQ(FirstLine(in), "c1ccccc1 benzene");
  // The gzip layer passes plain bytes through.
  ASSERT_TRUE(in.openstring("CC plain\n"));
  EXPECT_EQ(FirstLine(in), "CC plain");
}

TEST(MolStreamTest, QueueDecidesTellAndSeekEmptiesIt) {
  qvmolistream in;
  ASSERT_TRUE(in.openstring("CCO\nCCN\n"));
  EXPECT_EQ(FirstLine(in), "CCO");
  EXPECT_EQ(in.tell(), 4);
  in.QueueMolecule(std::make_unique<QvGraphMolecule>(), 0);
  in.QueueMolecule(std::make_unique<QvGraphMolecule>(), 99);
  EXPECT_EQ(in.tell(), 0);  // the first queued molecule's position
  EXPECT_NE(in.PeekQueuedMolecule(), nullptr);
  EXPECT_NE(in.PopQueuedMolecule(), nullptr);
  EXPECT_EQ(in.tell(), 99);
  ASSERT_TRUE(in.seek(0));
  EXPECT_FALSE(in.HasQueuedMolecules());
  EXPECT_EQ(FirstLine(in), "CCO");
  ASSERT_TRUE(in.seek(4));
  EXPECT_EQ(FirstLine(in), "CCN");
  ASSERT_TRUE(in.rewind());
  EXPECT_EQ(FirstLine(in), "CCO");
  // Molecules read ahead go before those a reader queued, in the order given.
  auto titled = [](const char* title) {
    auto mol = std::make_unique<QvGraphMolecule>();
    mol->SetTitle(title);
    return mol;
  };
  in.QueueMolecule(titled("queued"), 30);
  std::vector<std::pair<std::unique_ptr<QvMolBase>, int64_t>> ahead;
  ahead.emplace_back(titled("first"), 10);
  ahead.emplace_back(titled("second"), 20);
  in.QueueMoleculesFirst(std::move(ahead));
  EXPECT_TRUE(ahead.empty());
  for (const auto& [title, position] : {std::pair{"first", 10}, {"second", 20}, {"queued", 30}}) {
    EXPECT_EQ(in.tell(), position);
    EXPECT_STREQ(in.PopQueuedMolecule()->GetTitle(), title);
  }
  EXPECT_FALSE(in.HasQueuedMolecules());
}

TEST(MolStreamTest, FormatAndFlavourMessages) {
  qvmolistream in;
  bool ok = true;
  std::string message = Warnings([&] { ok = in.SetFlavor(QvFormat::CDX, 0x4000); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(message, "Unknown flavor (16384) for format (18) in set iflavor."));
  EXPECT_EQ(in.GetFlavor(QvFormat::CDX), 0x4001u);  // unchanged
  message = Warnings([&] { ok = in.SetFlavor(QvFormat::MF, 0x4000); });
  EXPECT_TRUE(Contains(message, "Unknown file format (10) in set iflavor."));
  message = Warnings([&] { ok = in.SetFormat(QvFormat::INCHIKEY); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(message, "Unable to set unknown read format (IUPAC InChI Key) in input "
                                "stream, using existing format (Canonical stereo SMILES)"));
  message = Warnings([&] { EXPECT_EQ(in.GetFlavor(28), 0u); });
  EXPECT_TRUE(Contains(message, "format (28) is larger than QvFormat::MAXFORMAT"));

  qvmolostream out;
  message = Warnings([&] { ok = out.SetFlavor(QvFormat::RDF, 0x4000); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(message, "Unknown file format (MDL RDF) in set oflavor."));
  message = Warnings([&] { ok = out.SetFlavor(QvFormat::MDL, 0x4107); });
  EXPECT_TRUE(Contains(message, "Unknown flavor (4107) for format(MDL Mol) in set oflavor ."));
  message = Warnings([&] { ok = out.SetFormat(QvFormat::SKC); });
  EXPECT_TRUE(Contains(message, "Unable to set unknown write format (MDL ISIS Sketch File) in "
                                "output stream, using existing format (Canonical stereo SMILES)"));
  EXPECT_EQ(out.GetFlavor(QvFormat::SDF), 0x4117u);
}

// Records which setups output streams run on their record handler.
struct SetupLog {
  static inline std::string setups;
  static inline unsigned entries = 0;
};

TEST(MolStreamTest, BinaryFormatsSetUpTheOutputHandlerAgainOnEachChange) {
  QvFormatHooks hooks = QvGetFormatHooks();
  hooks.setupMolIOHandler = [](QvSystem::QvBinaryIOHandlerBase& handler, bool compress,
                               bool useZstd) {
    SetupLog::setups += compress && useZstd ? 'z' : compress ? 'g' : 'b';
    std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvWriteFxnBase>> writers(handler.GetWriters());
    for (; writers->IsValid(); writers->Next()) ++SetupLog::entries;
    return true;
  };
  const QvFormatHooks previous = QvSetFormatHooks(hooks);
  SetupLog::setups.clear();
  SetupLog::entries = 0;
  {
    qvmolostream out;
    out.SetFormat(QvFormat::QVZ);
    out.SetFormat(QvFormat::QVZ);  // no change, no new setup
    out.SetFormat(QvFormat::QVB);
    out.SetFormat(QvFormat::QVZ);
  }
  QvSetFormatHooks(previous);
  EXPECT_EQ(SetupLog::setups, "zbz");
  EXPECT_EQ(SetupLog::entries, 0u);  // each setup starts from a cleared handler
}

TEST(MolStreamTest, OutputStringsAndFiles) {
  qvmolostream out;
  ASSERT_TRUE(out.openstring());
  out << "CCO" << ' ' << 42u << std::endl;
  EXPECT_EQ(out.GetString(), "CCO 42\n");

  ASSERT_TRUE(out.openstring(true));
  out << "first" << std::endl;
  const std::string member = out.GetString();
  EXPECT_EQ(Gunzip(member), "first\n");  // complete gzip data at every GetString
  out << "second" << std::endl;
  EXPECT_EQ(Gunzip(out.GetString()), "first\nsecond\n");

  const TempFile target("out.smi.gz", "");
  ASSERT_TRUE(out.open(target.Path()));
  EXPECT_EQ(out.GetFormat(), QvFormat::SMI);
  out << "c1ccccc1 benzene" << std::endl;
  out.close();
  std::ifstream file(target.Path(), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(Gunzip(bytes.str()), "c1ccccc1 benzene\n");

  std::string message = Warnings([&] { out.open(testing::TempDir() + "/no/such/dir/x.sdf"); });
  EXPECT_TRUE(Contains(message, "for writing molecules."));
  EXPECT_FALSE(out.IsValid());
}

// Damaged gzip data under a molecule stream: the records before the damage come back, the
// damage is a warning through the error handler, one counted error, and the stream says so.
TEST(MolStreamTest, DamagedGzipDataIsCountedAndReported) {
  std::string plain;
  for (int i = 0; i < 200; ++i) plain += "C" + std::string(i % 5, 'C') + " m" + std::to_string(i) + "\n";
  const std::string good = Gzip(plain);
  const size_t n = good.size();
  struct Case {
    const char* why;
    std::string data;
    const char* message;
  };
  std::string crc = good, length = good;
  crc[n - 8] = static_cast<char>(crc[n - 8] ^ 0x55);
  length[n - 1] = static_cast<char>(length[n - 1] ^ 0x55);
  const Case cases[] = {
      {"crc", crc, "qvigzstream crc error"},
      {"length", length, "qvigzstream length error"},
      {"trailing bytes", good + "junk", "qvigzstream trailing bytes after the gzip data ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    qvmolistream in;
    in.SetFormat(QvFormat::SMI);
    ASSERT_TRUE(in.SetGzip(true));
    ASSERT_TRUE(in.openstring(c.data));
    QvGraphMolecule mol;
    unsigned read = 0;
    const std::string messages = Warnings([&] {
      while (QvReadMolecule(in, mol)) ++read;
    });
    EXPECT_EQ(read, 200u);  // the damage is in the trailer: every record was delivered
    EXPECT_TRUE(in.IsInputDamaged());
    EXPECT_EQ(in.GetErrorCount(), 1u);
    EXPECT_TRUE(Contains(messages, c.message)) << messages;
    EXPECT_TRUE(Contains(messages, "gzip data of the")) << messages;
  }
  qvmolistream in;
  in.SetFormat(QvFormat::SMI);
  ASSERT_TRUE(in.SetGzip(true));
  ASSERT_TRUE(in.openstring(good));
  QvGraphMolecule mol;
  while (QvReadMolecule(in, mol)) {
  }
  EXPECT_FALSE(in.IsInputDamaged());
  EXPECT_EQ(in.GetErrorCount(), 0u);
}

}  // namespace
