// The record skip handler: titles and conformer counts without the structure, records it has
// no reader for, and counts that do not fit.

#include "chem/binary/mol_skip_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/compression.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;
using QvPlatform::QvHalfFloat;
using QvSystem::QvBReturn;

// Builds a molecule with exactly the requested number of conformers, dropping those present after
// construction first. Value k of conformer c is k + c, so conformer 2 starts 2, 3, 4. The cast to
// float lets the same line serve double and half-float coordinates.
template <class T>
QvMCMol<T> Confs(const char* smiles, const char* title, unsigned count) {
  QvGraphMolecule graph;
  EXPECT_TRUE(QvParseSmiles(graph, smiles));
  graph.SetTitle(title);
  QvMCMol<T> mol(graph);
  mol.DeleteConfs();
  std::vector<T> coords(3 * mol.GetMaxAtomIdx());
  for (unsigned c = 0; c < count; ++c) {
    for (size_t k = 0; k < coords.size(); ++k) coords[k] = T(static_cast<float>(k + c));
    mol.NewConf(coords.data());
  }
  return mol;
}

// Reads a whole record through the skip handler instead of the one that wrote it, so only what
// that handler has readers for ends up in the molecule.
QvBReturn Skim(const std::string& bytes, QvMCMol<float>& mol) {
  QvPlatform::qvisstream in;
  in.openstring(bytes);
  return QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, mol, QvGetRecordSkipHandler());
}

TEST(MolSkipHandler, TitlesAndConformerCounts) {
  const QvMCMol<float> mol = Confs<float>("CCO", "ethanol", 3);
  for (const auto& [compress, zstd] : {std::pair{false, false}, {true, false}, {true, true}}) {
    auto handler = MolHandler(compress, zstd);
    const std::string bytes = Written<QvMCMolBase>(mol, *handler);
    QvMCMol<float> skimmed;
    ASSERT_EQ(Skim(bytes, skimmed), QvBReturn::Success);
    EXPECT_STREQ(skimmed.GetTitle(), "ethanol");
    // No atoms but three conformers: the count is taken from the conformer record without the
    // structure being read.
    EXPECT_EQ(skimmed.NumAtoms(), 0u);
    EXPECT_EQ(skimmed.NumConfs(), 3u);
    QvPlatform::qvisstream in;
    in.openstring(bytes + bytes);
    EXPECT_EQ(QvReadRecordTitle(in), "ethanol");
    EXPECT_EQ(QvReadRecordTitle(in), "ethanol");  // the first record was consumed whole
    // Both records are used up, and a title request at the end of the input gives an empty string.
    EXPECT_EQ(QvReadRecordTitle(in), "");
  }
  // Double and half-float conformers: the title, the conformer record kept unread.
  auto handler = MolHandler();
  for (const std::string& bytes :
       {Written<QvMCMolBase>(Confs<double>("CC", "doubles", 2), *handler),
        Written<QvMCMolBase>(Confs<QvHalfFloat>("CC", "halves", 2), *handler)}) {
    QvMCMol<float> skimmed;
    ASSERT_EQ(Skim(bytes, skimmed), QvBReturn::Success);
    EXPECT_NE(std::string(skimmed.GetTitle()), "");
    // Each record holds two conformers, so any other number shows that their count was not taken
    // over.
    EXPECT_NE(skimmed.NumConfs(), 2u);
  }
}

TEST(MolSkipHandler, CountsThatDoNotFit) {
  struct Case {
    std::string body;
    bool torsion;
    bool ok;
    const char* why;
    uint64_t missing = 0;  // body bytes the length announces beyond the input
  };
  // A cartesian body starts with its count, and 24 bytes are two conformers of three 4-byte
  // floats. A torsion body starts with the order mark, then the count, and needs 5 bytes per
  // conformer: 15 for three, so 14 is one short. The last two bodies are well formed in themselves
  // and fail only because their length runs 2,000,000 bytes past them.
  const Case cases[] = {
      {std::string("\x82\x80?", 3) + std::string(24, '\0'), false, true, "two conformers"},
      {std::string("\x80\x80?", 3), false, false, "no conformers"},
      {"", false, false, "no count"},
      {std::string("\x7F\x7F\x7F\x7F\x8F", 5) + "abc", false, false, "count beyond the body"},
      {std::string("?\x80", 2), true, false, "torsion count 0"},
      {std::string("?\x83", 2) + std::string(15, '\0'), true, true, "three torsion conformers"},
      {std::string("?\x83", 2) + std::string(14, '\0'), true, false,
       "three torsion conformers without their offsets"},
      {"", true, false, "no order mark"},
      {std::string("\x82\x80?", 3) + std::string(24, '\0'), false, false,
       "a length past the end of the input", 2'000'000},
      {std::string("?\x83", 2) + std::string(15, '\0'), true, false,
       "a torsion length past the end of the input", 2'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvMCMol<float> mol;
    QvSystem::QvBinaryIOHandler none;
    QvPlatform::qvisstream in;
    // The extra bytes after the body reveal a reader that goes too far; on success the position
    // must be exactly the body's size.
    in.openstring(c.body + "tail");
    QvBReturn result = QvBReturn::Success;
    {
      QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
      const uint64_t length = c.body.size() + c.missing;
      result = c.torsion ? QvMCMolConfTorsionsNumConfsReadFxn().Read(in, mol, length, none)
                         : QvMCMolCartConfNumConfsReadFxn().Read(in, mol, length, none);
    }
    EXPECT_EQ(result, c.ok ? QvBReturn::Success : QvBReturn::IncorrectSize);
    if (!c.ok) {
      // A refused count must not leave its announced conformers behind; at most the one a new
      // molecule starts with may remain.
      EXPECT_LE(mol.NumConfs(), 1u);
    } else {
      EXPECT_EQ(in.tell(), static_cast<int64_t>(c.body.size()));
      EXPECT_GE(mol.NumConfs(), 2u);
    }
  }
}

// A compressed record whose torsion count has a byte per conformer but no offsets: a small
// record must not stand for millions of conformers; with its offsets it reads.
TEST(MolSkipHandler, CompressedCountsNeedTheirData) {
  // One byte per conformer gives 20,000 bytes and is refused; five, the extra four being the
  // offsets, give 100,000 and are accepted.
  for (const auto& [bytesPerConf, ok] : {std::pair{1u, false}, {5u, true}}) {
    const uint64_t count = 20000;
    const std::string plain =
        Record("QvMolBase", Record("QvMolTitle", "bomb")) +
        Record("QvConfTorsion", "?" + Length(count) + std::string(count * bytesPerConf, '\0'));
    std::string packed;
    ASSERT_TRUE(QvPlatform::QvCompressBuffer(packed, plain.data(), plain.size(), "zstd"));
    // Confirms that the zeros really shrink to under 100 bytes, so the count has to be checked
    // against the unpacked data and not the packed size.
    ASSERT_LT(packed.size(), 100u);
    QvMCMol<float> skimmed;
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    EXPECT_EQ(Skim(Record("zstdQvMCMolBase", packed), skimmed),
              ok ? QvBReturn::Success : QvBReturn::IncorrectSize);
    // After a refusal the molecule still has its single initial conformer, not 20,000.
    EXPECT_EQ(skimmed.NumConfs(), ok ? count : 1u);
  }
}

}  // namespace
