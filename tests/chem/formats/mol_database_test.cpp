/*
 * Checks that a molecule file opened as a database returns each record by its index, in whatever
 * order and from whichever thread it is asked for. The tests write small SD or SMILES files, open
 * them and compare titles with those put in. Failure cases either overwrite the offsets and end
 * position in the opened database's state or change the file behind it, then look at the result
 * and the captured warnings. The rest covers what outlives Clear, a copy or a refused Open.
 */
#include "chem/formats/mol_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/gzip_stream.h"
#include "foundation/tag_registry.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::TempFile;
using QvFormatTest::Warnings;

// Three records in 43 bytes: 12 for ethanol, 12 for propane plus a blank line, then benzene from
// 25. Blank lines belong to no record of their own, in the middle or at the end.
const char kSmiles[] = "CCO ethanol\nCCC propane\n\nc1ccccc1 benzene\n\n";

// One SD record of a C-O pair. The data text goes between M END and the $$$$ line, so it must
// bring its own blank line after each value.
std::string Molfile(const std::string& title, const std::string& data = "") {
  return title +
         "\n  test\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
         "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
         "    1.5000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
         "  1  2  1  0\nM  END\n" +
         data + "$$$$\n";
}

// A failed read adds a placeholder instead of being left out, so position i in the result is still
// record i.
std::vector<std::string> Titles(QvMolDatabase& db) {
  std::vector<std::string> titles;
  QvGraphMolecule mol;
  for (uint32_t i = 0; i < db.NumMolecules(); ++i)
    titles.push_back(db.GetMolecule(mol, i) ? mol.GetTitle() : "<failed>");
  return titles;
}

TEST(MolDatabaseTest, IndexesSdAndSmilesFilesAsTheyReadInOrder) {
  // The blank lines after the last $$$$ must not be counted as a fourth record.
  const TempFile sd("db.sdf", Molfile("first", ">  <MW>\n46\n\n") + Molfile("second") +
                                  Molfile("third") + "\n\n");
  QvMolDatabase db;
  ASSERT_TRUE(db.Open(sd.Path()));
  EXPECT_EQ(Titles(db), (std::vector<std::string>{"first", "second", "third"}));

  const TempFile smi("db.smi", kSmiles);
  // Opening a second file on the same object replaces the first index: three titles follow, not
  // six.
  ASSERT_TRUE(db.Open(smi.Path()));
  EXPECT_EQ(db.GetFormat(), unsigned{QvFormat::SMI});
  EXPECT_EQ(Titles(db), (std::vector<std::string>{"ethanol", "propane", "benzene"}));
  // Read in reverse: every record stands alone.
  QvGraphMolecule mol;
  ASSERT_TRUE(db.GetMolecule(mol, 2));
  EXPECT_EQ(mol.NumAtoms(), 6u);
  EXPECT_EQ(mol.GetData<unsigned>(QvSystem::QvFixedTag::DatabaseIndex), 2u);
}

TEST(MolDatabaseTest, ReadFailuresAndTheirMessages) {
  const TempFile smi("fail.smi", kSmiles);  // records at 0, 12, 25; 43 bytes
  const uint64_t bit63 = uint64_t{1} << 63;
  // Each case replaces the index of a good file. A record's size is the next offset minus its own,
  // or the end position minus its own for the last record.
  struct Case {
    const char* why;
    std::vector<uint64_t> offsets;
    uint64_t end;
    uint32_t index;
    const char* title;    // null: the read fails
    const char* message;  // part of the warnings, or "" for none
  };
  // Offsets 12 and 8 give 8 - 12 = -4, and 12 and 12 give an empty record. From 25 to 4000 asks
  // for 3975 bytes where the file has 18. The offset of 2^40 has a plausible size of 100, so only
  // the read itself can fail. 2^31 is one more than a signed 32-bit size can hold, and 2^40 has
  // zero low 32 bits, so a size cut to 32 bits would look empty instead of too large.
  const Case cases[] = {
      {"in range", {0, 12, 25}, 43, 1, "propane", ""},
      {"bit 63 is ignored", {0 | bit63, 12 | bit63, 25}, 43, 0, "ethanol", ""},
      {"last record ends at end of data", {0, 12, 25}, 43, 2, "benzene", ""},
      {"out of range", {0, 12, 25}, 43, 3, nullptr,
       "Molecule index out of range (3), should be less than (3)"},
      {"next start before this one", {12, 8}, 43, 0, nullptr, "Molecule (0) size is corrupted (-4)"},
      {"empty record", {12, 12}, 43, 0, nullptr, "Unable to qvmolistream::openstring on: \n"},
      {"file shorter than the index", {0, 25}, 4000, 1, nullptr,
       "failed to read all the data for index (1), stale file handle?"},
      {"offset far beyond the file", {uint64_t{1} << 40}, (uint64_t{1} << 40) + 100, 0, nullptr,
       "stale file handle?"},
      {"record of 2^31 bytes", {0}, uint64_t{1} << 31, 0, nullptr,
       "Molecule (0) size is too large (2147483648)"},
      {"record of 2^40 bytes", {0}, uint64_t{1} << 40, 0, nullptr, "size is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvMolDatabase db;
    ASSERT_TRUE(db.Open(smi.Path()));
    db.GetState().offsets = c.offsets;
    db.GetState().endOfData = c.end;
    QvGraphMolecule mol;
    bool read = false;
    const std::string warnings = Warnings([&] { read = db.GetMolecule(mol, c.index); });
    EXPECT_EQ(read, c.title != nullptr);
    if (c.title != nullptr) {
      EXPECT_EQ(std::string(mol.GetTitle()), c.title);
    }
    // No expected message means no warning at all; this needs its own comparison because each
    // string contains the empty one.
    if (*c.message == '\0') {
      EXPECT_EQ(warnings, "");
    } else {
      EXPECT_TRUE(Contains(warnings, c.message)) << warnings;
    }
  }
}

TEST(MolDatabaseTest, NewDatabaseSkipSetAndReaderFailures) {
  QvMolDatabase empty;
  // A new database reports QVB as its format, whereas one that has been cleared reports 0.
  EXPECT_EQ(empty.GetFormat(), unsigned{QvFormat::QVB});
  QvGraphMolecule mol;
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_FALSE(empty.GetMolecule(mol, 0)); }),
                       "Molecule index out of range (0), should be less than (0)"));

  const TempFile smi("bad.smi", "CCO good\nC1CC(( bad\nCC last\n");
  QvMolDatabase db;
  ASSERT_TRUE(db.Open(smi.Path()));
  // A record whose skip bit is on fails without a warning, unlike the other failures here.
  db.GetState().skip.SetSize(3);
  db.GetState().skip.SetBitOn(0);
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(db.GetMolecule(mol, 0)); }), "");
  // The reader's own failure still tags the molecule with its index.
  Warnings([&] { EXPECT_FALSE(db.GetMolecule(mol, 1)); });
  EXPECT_EQ(mol.GetData<unsigned>(QvSystem::QvFixedTag::DatabaseIndex), 1u);
  EXPECT_TRUE(db.GetMolecule(mol, 2));
  EXPECT_EQ(std::string(mol.GetTitle()), "last");
}

TEST(MolDatabaseTest, FileThatShrinksAndGrowsAfterIndexing) {
  const TempFile smi("changing.smi", kSmiles);  // records at 0, 12, 25; 43 bytes
  QvMolDatabase db;
  ASSERT_TRUE(db.Open(smi.Path()));
  QvGraphMolecule mol;
  ASSERT_TRUE(db.GetMolecule(mol, 2));
  // Cut inside the last record: it fails as a stale file, the others still read.
  std::filesystem::resize_file(smi.Path(), 30);
  // Record 2 starts at 25, so 5 of its 18 bytes are left, while record 1 ends at 25 and is still
  // whole.
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_FALSE(db.GetMolecule(mol, 2)); }),
                       "failed to read all the data for index (2), stale file handle?"));
  EXPECT_TRUE(db.GetMolecule(mol, 1));
  EXPECT_EQ(std::string(mol.GetTitle()), "propane");
  // Written whole again: the last record reads as before.
  std::ofstream(smi.Path(), std::ios::binary) << kSmiles;
  // The temporary stream above is closed at the end of its statement, so the bytes are in the file
  // by now. The database is not reopened: its index still fits, and the earlier short read must
  // not leave its stream unusable.
  ASSERT_TRUE(db.GetMolecule(mol, 2));
  EXPECT_EQ(std::string(mol.GetTitle()), "benzene");
}

TEST(MolDatabaseTest, EachThreadReadsThroughItsOwnStream) {
  const TempFile smi("threads.smi", kSmiles);
  QvMolDatabase db, other;
  ASSERT_TRUE(db.Open(smi.Path()));
  // The stream depends on both the thread and the database: asking again gives the same one,
  // another database gives another.
  qvmolistream* mine = &db.GetThreadStream();
  EXPECT_EQ(&db.GetThreadStream(), mine);
  EXPECT_NE(&other.GetThreadStream(), mine);
  qvmolistream* theirs = nullptr;
  std::vector<std::string> titles;
  std::thread reader([&] {
    theirs = &db.GetThreadStream();
    titles = Titles(db);
  });
  reader.join();
  // The reader thread has ended, so its pointer is only compared here, not followed.
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(titles, Titles(db));
}

// Many threads read one database at once, SD and SMILES, each record as read alone.
TEST(MolDatabaseTest, ThreadsReadOneDatabaseTogether) {
  std::string sdText, smiText;
  for (int i = 0; i < 40; ++i) {
    sdText += Molfile("sd" + std::to_string(i), ">  <N>\n" + std::to_string(i) + "\n\n");
    smiText += std::string(i % 2 ? "c1ccccc1" : "CCO") + " smi" + std::to_string(i) + "\n";
  }
  const TempFile sd("together.sdf", sdText), smi("together.smi", smiText);
  for (const TempFile* file : {&sd, &smi}) {
    QvMolDatabase db;
    ASSERT_TRUE(db.Open(file->Path()));
    const std::vector<std::string> serial = Titles(db);
    ASSERT_EQ(serial.size(), 40u);
    // Sized before the threads start, so each one appends to its own element and the outer vector
    // does not move under them.
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < seen.size(); ++t)
      readers.emplace_back([&db, &seen, t] {
        QvGraphMolecule mol;
        // Each thread starts elsewhere, so the reads overlap on different records.
        for (uint32_t k = 0; k < db.NumMolecules(); ++k) {
          const uint32_t i = static_cast<uint32_t>((k + 10 * t) % db.NumMolecules());
          seen[t].push_back(db.GetMolecule(mol, i) ? mol.GetTitle() : "<failed>");
        }
        // Turns the titles back to record order. Thread 1 reads 10 to 39 and then 0 to 9, so its
        // last 10 entries move to the front; thread 3 moves 30 of 40.
        std::rotate(seen[t].begin(), seen[t].end() - static_cast<long>(10 * t), seen[t].end());
      });
    for (std::thread& reader : readers) reader.join();
    for (const auto& titles : seen) EXPECT_EQ(titles, serial);
  }
}

TEST(MolDatabaseTest, ClearDeletesOnlyTheFilesItMade) {
  const TempFile smi("plain.smi", kSmiles);
  QvMolDatabase db;
  ASSERT_TRUE(db.Open(smi.Path()));
  db.Clear();
  EXPECT_TRUE(std::filesystem::exists(smi.Path()));
  EXPECT_EQ(db.NumMolecules(), 0u);
  EXPECT_EQ(db.GetFormat(), 0u);
  EXPECT_EQ(db.GetFlavor(), 0u);
  QvGraphMolecule mol;
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_FALSE(db.GetMolecule(mol, 0)); }), "out of range"));

  const TempFile packed("packed.smi.gz");
  {
    QvPlatform::qvofstream file;
    ASSERT_TRUE(file.open(packed.Path().c_str()));
    QvPlatform::qvogzstream gz(&file, false);
    // The size leaves out the terminating null, which is not part of the file's text.
    gz.write(kSmiles, sizeof kSmiles - 1);
    // The gzip stream writes through the file, so it is finished first, and both are closed before
    // the database opens the result.
    gz.FlushAndClose();
    file.FlushAndClose();
  }
  ASSERT_TRUE(db.Open(packed.Path()));
  // Opening a gzip file unpacks it to a temporary file. The path is copied now because it is
  // needed after Clear.
  const std::string unpacked = db.GetState().temporaryFile;
  ASSERT_FALSE(unpacked.empty());
  EXPECT_TRUE(std::filesystem::exists(unpacked));
  EXPECT_EQ(Titles(db), (std::vector<std::string>{"ethanol", "propane", "benzene"}));
  db.Clear();
  EXPECT_FALSE(std::filesystem::exists(unpacked));
  EXPECT_TRUE(std::filesystem::exists(packed.Path()));
}

TEST(MolDatabaseTest, CopyOutlivesItsSource) {
  const TempFile smi("copy.smi", kSmiles);
  auto source = std::make_unique<QvMolDatabase>();
  ASSERT_TRUE(source->Open(smi.Path()));
  source->SetData<std::string>("note", "kept");
  // The caller owns the copy. It carries the attached data but reads through a stream of its own.
  std::unique_ptr<QvMolDatabase> copy(source->CreateCopy());
  EXPECT_EQ(copy->GetData<std::string>(QvSystem::QvGetTag("note")), "kept");
  EXPECT_NE(&copy->GetThreadStream(), &source->GetThreadStream());
  const std::vector<std::string> expected = Titles(*source);
  // Destroying a copy leaves the source readable, and the other way round.
  std::unique_ptr<QvMolDatabase>(copy->CreateCopy()).reset();
  EXPECT_EQ(Titles(*source), expected);
  source->Clear();
  EXPECT_EQ(Titles(*copy), expected);
  source.reset();
  EXPECT_EQ(Titles(*copy), expected);
  EXPECT_TRUE(copy->IsTypeId(copy->GetTypeId()));
  EXPECT_FALSE(copy->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
}

TEST(MolDatabaseTest, RefusesOtherFormatsAndMissingFiles) {
  QvMolDatabase db;
  const TempFile xyz("other.xyz", "1\n\nC 0 0 0\n");
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_FALSE(db.Open(xyz.Path())); }), "only SD and SMILES"));
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_FALSE(db.Open("/nonexistent/x.sdf")); }),
                       "could not read"));
  // Neither refused file leaves any records behind.
  EXPECT_EQ(db.NumMolecules(), 0u);
}

}  // namespace
