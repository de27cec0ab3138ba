// Depiction style records: NCI molecules with random styles round-trip with their molecule
// records and rewrite to the same bytes; multi-conformer molecules keep their conformers'
// styles; empty and unreadable bodies.

#include "chem/binary/mol_style_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/depict/style_json.h"
#include "chem/depict/style_model.h"
#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/support/rdkit_data.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;
using QvSystem::QvColor;

// Gives molecules random depiction styles, writes them as records, reads them back and compares
// style lists, the style IDs of atoms and conformers, and the bytes of a second writing.
// StyleMaker draws the styles from a seeded generator, so a run can be repeated. A style list
// belongs to the molecule, while atoms and conformers carry an ID that picks an entry of it, so
// the list is set first and the IDs are drawn below its size. The last test calls the style reader
// and writer directly, without a molecule record around them. This array holds the property
// numbers that StyleMaker may set.
constexpr unsigned kProperties[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 32, 33, 64, 65, 66, 67, 68};

// All draws share one generator, so a result depends on the seed and on the order of the calls
// before it; adding a draw anywhere changes the styles that follow.
class StyleMaker {
 public:
  explicit StyleMaker(unsigned seed) : random_(seed) {}

  // Sets each property with probability 0.4, so a style may end up with none. The first style is
  // given an atom style in that case, which guarantees at least one property in the list. The
  // count must be at least 1 because front() is used.
  QvStyleList List(unsigned count) {
    QvStyleList list(count);
    for (Qv3DMolStyle& style : list)
      for (unsigned property : kProperties)
        if (Chance(0.4)) Set(style, property);
    if (!list.front().HasAnyProperty()) list.front().SetNumber(QvStyleProperty::AtomStyle, 2);
    return list;
  }

  // Returns 0 to limit - 1, both included. The limit must be at least 1, since 0 - 1 would wrap
  // round to the largest unsigned value.
  unsigned Below(unsigned limit) {
    return std::uniform_int_distribution<unsigned>(0, limit - 1)(random_);
  }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

 private:
  // The property number decides the kind of value: a number from 0 to 6, a text, or else a
  // colorer.
  void Set(Qv3DMolStyle& style, unsigned property) {
    if (QvStyleProperty::IsNumber(property)) {
      style.SetNumber(property, Below(7));
    } else if (QvStyleProperty::IsText(property)) {
      // One text has quotes and a line break, which JSON must escape; the other is a two-byte
      // UTF-8 letter.
      style.SetText(property, Chance(0.5) ? "label \"x\"\n" : "\xc3\xa9");
    } else {
      std::vector<unsigned> schemes;
      for (const QvStyleSchemeInfo& scheme : QvGetStyleSchemes())
        if (scheme.number != 108) schemes.push_back(scheme.number);  // its keyword reads as 200
      QvStyleColorer colorer = QvMakeStyleColorer(schemes[Below(schemes.size())]);
      const QvColor colour(Below(256), Below(256), Below(256), Below(256));
      colorer.SetDefaultColor(colour);
      // Runs 0 to 3 times, and each round adds a real, an integer and a one-letter key, so a
      // colorer may have no keys or a mixture of all three kinds. The reals may be negative or
      // fractional.
      for (unsigned k = Below(4); k > 0; --k) {
        colorer.AddColor(std::normal_distribution<double>(0, 50)(random_), colour);
        colorer.AddColor(static_cast<int32_t>(Below(200)), colour);
        colorer.AddColor(std::string(1, static_cast<char>('A' + Below(26))), colour);
      }
      style.SetColorer(property, colorer);
    }
  }

  std::mt19937 random_;
};

// Lists the IDs in atom order, so two molecules compare equal only if the same places hold the
// same IDs.
std::vector<unsigned> AtomStyleIds(const QvMolBase& mol) {
  std::vector<unsigned> ids;
  for (QvAtomBase* atom : Atoms(mol)) ids.push_back(QvGetStyleID(*atom));
  return ids;
}

TEST(StyleRecords, NciMoleculesKeepTheirStylesAndRewriteTheSameBytes) {
  if (!std::filesystem::exists(QvTest::kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kNciFile);
  auto handler = MolHandler();
  StyleMaker maker(68);
  std::ifstream nci(QvTest::kNciFile);
  unsigned molecules = 0, same = 0;
  // The SMILES is the part of the line before the first space, or the whole line if it has none.
  // Lines that do not parse are passed over and do not count towards the 500.
  for (std::string line; molecules < 500 && std::getline(nci, line);) {
    QvGraphMolecule mol;
    if (!QvParseSmiles(mol, line.substr(0, line.find(' ')))) continue;
    ++molecules;
    QvSetStyleList(mol, maker.List(1 + maker.Below(5)));
    // The size of the list is the limit for the IDs below, so an atom cannot point past its end.
    const unsigned styles = static_cast<unsigned>(QvGetStyleList(mol).size());
    for (QvAtomBase* atom : Atoms(mol))
      if (maker.Chance(0.7)) QvSetStyleID(*atom, maker.Below(styles));
    const std::string bytes = Written<QvMolBase>(mol, *handler);
    // The record body is the styles' JSON text.
    const std::string text = QvStyleToJSON(mol);
    // Looking for length and text together shows that the body is this text and nothing more.
    ASSERT_NE(bytes.find(Length(text.size()) + text), std::string::npos);

    QvGraphMolecule back;
    ASSERT_EQ(ReadInto<QvMolBase>(bytes, back, *handler), QvBReturn::Success) << line;
    EXPECT_TRUE(QvGetStyleList(back) == QvGetStyleList(mol)) << line;
    EXPECT_EQ(AtomStyleIds(back), AtomStyleIds(mol)) << line;
    // Counted instead of asserted, so that a single difference does not stop the run; the total at
    // the end still requires all 500.
    if (Written<QvMolBase>(back, *handler) == bytes) ++same;
  }
  EXPECT_EQ(molecules, 500u);
  EXPECT_EQ(same, molecules);
}

TEST(StyleRecords, MultiConformerMoleculesKeepConformerStyles) {
  QvGraphMolecule source;
  ASSERT_TRUE(QvParseSmiles(source, "CC(O)N"));
  QvMCMol<float> mol(source);
  // Two copies of the active conformer make three in all, which differ only in the style given to
  // the last one.
  mol.NewConf(mol.GetActive());
  mol.NewConf(mol.GetActive());
  StyleMaker maker(3);
  QvSetStyleList(mol, maker.List(3));
  QvSetStyleID(*Atoms(mol)[2], 1);
  std::vector<QvConfBase*> confs;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) confs.push_back(it->Target());
  // Conformers 0 and 1 get no ID and are expected to read back as 0.
  QvSetStyleID(*confs[2], 2);

  auto handler = MolHandler();
  const std::string bytes = Written<QvMCMolBase>(mol, *handler);
  // One record, from the multi-conformer members, not a second one in the graph record.
  const std::string text = QvStyleToJSON(mol);
  // Without a conformer map in the text, the search below would say nothing about conformer
  // styles.
  ASSERT_NE(text.find("confstylemap"), std::string::npos);
  const std::size_t at = bytes.find(text);
  ASSERT_NE(at, std::string::npos);
  // Starts one byte after the first hit, so a second copy anywhere later would be found.
  EXPECT_EQ(bytes.find(text, at + 1), std::string::npos);

  QvMCMol<float> back;
  ASSERT_EQ(ReadInto<QvMCMolBase>(bytes, back, *handler), QvBReturn::Success);
  EXPECT_TRUE(QvGetStyleList(back) == QvGetStyleList(mol));
  EXPECT_EQ(AtomStyleIds(back), AtomStyleIds(mol));
  std::vector<unsigned> confIds;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> bt(back.GetConfs());
  for (; bt->IsValid(); bt->Next()) confIds.push_back(QvGetStyleID(*bt->Target()));
  EXPECT_EQ(confIds, (std::vector<unsigned>{0, 0, 2}));
  EXPECT_EQ(ToHex(Written<QvMCMolBase>(back, *handler)), ToHex(bytes));
}

TEST(StyleRecords, AtomsAfterADeletedAtomKeepTheirStyles) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CCOCN"));
  StyleMaker maker(5);
  QvSetStyleList(mol, maker.List(3));
  // Collected before the deletion, so these places are the old indices: 2 is the oxygen and 4 the
  // nitrogen.
  std::vector<QvAtomBase*> atoms = Atoms(mol);
  QvSetStyleID(*atoms[2], 1);
  QvSetStyleID(*atoms[4], 2);
  mol.DeleteAtom(atoms[1]);  // the read molecule numbers the atoms 0 to 3
  auto handler = MolHandler();
  QvGraphMolecule back;
  ASSERT_EQ(ReadInto<QvMolBase>(Written<QvMolBase>(mol, *handler), back, *handler), QvBReturn::Success);
  // C, O, C, N remain. The oxygen moves from 2 to 1 and the nitrogen from 4 to 3, so styles 1 and
  // 2 must follow them; IDs kept by old index would land on the wrong atoms.
  EXPECT_EQ(AtomStyleIds(back), (std::vector<unsigned>{0, 1, 0, 2}));
}

TEST(StyleRecords, BodiesThatAreEmptyOrUnreadable) {
  auto handler = MolHandler();
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CO"));
  // The reader is called on the bare body, so the length that a record would supply has to be
  // passed in.
  QvMolStyleReadFxn reader;
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  struct Case { std::string body; QvBReturn expected; };
  const Case cases[] = {
      {"", QvBReturn::Success},
      {"{\"stylelist\":[{\"atomstyle\":", QvBReturn::CheckFailed},  // does not parse
      {"{\"stylelist\":[]}", QvBReturn::CheckFailed},               // no styles
      {"[", QvBReturn::IncorrectSize},                              // shorter than its length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    QvPlatform::qvisstream in;
    in.openstring(c.body.data(), c.body.size(), false);
    testing::internal::CaptureStderr();
    // For "[" the reader is told 6 bytes while the stream has 1. In the other cases the length is
    // the true one.
    const uint64_t length = c.body.size() + (c.expected == QvBReturn::IncorrectSize ? 5 : 0);
    EXPECT_EQ(reader.Read(in, mol, length, *handler), c.expected);
    testing::internal::GetCapturedStderr();
  }
  // All cases used the same molecule, so neither the failures nor the empty body attached a list.
  EXPECT_FALSE(QvHasStyleList(mol));

  // An empty list is still written, as an empty body that reads as nothing.
  QvSetStyleList(mol, QvStyleList{});
  ASSERT_TRUE(QvHasStyleList(mol));
  QvMolStyleWriteFxn writer;
  QvPlatform::qvosstream out;
  ASSERT_TRUE(writer.Write(out, mol, *handler));
  // The whole record is a tag and a zero length.
  EXPECT_EQ(ToHex(out.GetString()), ToHex(Record("QvStyleList2", "")));
}

}  // namespace
