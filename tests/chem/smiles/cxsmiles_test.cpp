/*
 * Checks how the text after a SMILES is read: as a block that adds stereo groups and a parity
 * entry, as a title, or as an error. Whole strings go through QvParseSmiles, with and without
 * extensions, and the results are read back from the molecule's groups, data and title. The
 * scanner, the label writer and the block parser are also called directly.
 */
#include "chem/smiles/cxsmiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace {

using QvChem::QvMolBase;

// The defaulted comparison covers the type and the atom list including its order, so expected
// indices must be written in the order the group returns them.
struct GroupInfo {
  unsigned type;
  std::vector<unsigned> atoms;
  bool operator==(const GroupInfo&) const = default;
};

// Reports the molecule's own atom indices, which also count explicit hydrogens and so can differ
// from the indices written in a block.
std::vector<GroupInfo> Groups(const QvMolBase& mol) {
  std::vector<GroupInfo> groups;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvGroupBase>> walk(mol.GetGroups());
  for (; walk->IsValid(); walk->Next()) {
    GroupInfo info{walk->Target()->GetGroupType(), {}};
    QvChem::QvAtomBondSet members;
    walk->Target()->GetAtomBondSet(members);
    for (const QvChem::QvAtomBase* atom : members.GetAtomVector()) info.atoms.push_back(atom->GetIdx());
    groups.push_back(info);
  }
  return groups;
}

unsigned ParityTag() { return QvSystem::QvGetTag("MDLParity"); }

// The count is a running total, so tests compare it before and after a parse instead of expecting
// a fixed number.
unsigned Warnings() { return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning); }

TEST(CxSmiles, BlocksBecomeGroupsParityAndTitle) {
  struct Case {
    const char* smiles;
    bool parses;
    std::vector<GroupInfo> groups;
    int parity;  // -1: no entry
    const char* title;
    bool warns;
  };
  // "a", "o" and "&" give group types 1, 2 and 3. In "F[C@H](Cl)[C@H](Br)I" block index 3 is the
  // second carbon, which is atom 4 in the molecule because the hydrogen of the first carbon sits
  // at 2. An empty block still leaves a parity entry. A recognised block with a bad index or label
  // fails the parse, while an unrecognised one becomes the title with a warning.
  const Case cases[] = {
      {"C[C@H](F)Cl |o1:1|", true, {{2, {1}}}, 1, "", false},
      {"C[C@H](F)Cl |&1:1,r|", true, {{3, {1}}}, 0, "", false},
      {"C[C@H](F)Cl |a:1| name", true, {{1, {1}}}, 1, "name", false},
      // the explicit hydrogen of the stereo carbon is not counted by block indices
      {"F[C@H](Cl)[C@H](Br)I |o1:1,3|", true, {{2, {1, 4}}}, 1, "", false},
      // one label fills one group; two "o0" fields make two groups
      {"F[C@H](Cl)C[C@H](Br)I |o1:1,o1:4|", true, {{2, {1, 5}}}, 1, "", false},
      {"F[C@H](Cl)C[C@H](Br)I |o0:1,o0:4|", true, {{2, {1}}, {2, {5}}}, 1, "", false},
      {"CC ||", true, {}, 1, "", false},
      {"CC |a:5|", false, {}, -1, "", false},
      {"CC |a1:0|", false, {}, -1, "", false},
      {"CC |o:0|", false, {}, -1, "", false},
      {"CC |(0,0,0)|", true, {}, -1, "|(0,0,0)|", true},
      {"CC |abc|", true, {}, -1, "|abc|", true},
      {"CC title", true, {}, -1, "title", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvChem::QvGraphMolecule mol;
    QvChem::QvSmilesParserOptions options;
    options.extensions = true;
    options.quiet = true;
    const unsigned before = Warnings();
    EXPECT_EQ(QvChem::QvParseSmiles(mol, c.smiles, options), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(Groups(mol), c.groups);
    // A missing entry and an entry of false are different results, hence the separate check.
    if (c.parity < 0) {
      EXPECT_FALSE(mol.HasData(ParityTag()));
    } else {
      EXPECT_EQ(mol.GetData<bool>(ParityTag()), c.parity == 1);
    }
    EXPECT_EQ(std::string(mol.GetTitle()), c.title);
    EXPECT_EQ(Warnings() > before, c.warns);
  }
}

// With default options even a well-formed block stays title text, and no warning is raised.
TEST(CxSmiles, WithoutExtensionsEveryBlockIsTitle) {
  QvChem::QvGraphMolecule mol;
  const unsigned before = Warnings();
  ASSERT_TRUE(QvChem::QvParseSmiles(mol, "C[C@H](F)Cl |o1:1|", QvChem::QvSmilesParserOptions{}));
  EXPECT_EQ(std::string(mol.GetTitle()), "|o1:1|");
  EXPECT_EQ(mol.NumGroups(), 0u);
  EXPECT_EQ(Warnings(), before);
}

TEST(CxSmiles, ScanAndLabels) {
  struct Case { const char* text; int kind; };
  // Text directly after the closing bar makes the block ambiguous, whereas a blank followed by a
  // title does not. A single bar closes nothing and is read as title.
  const Case cases[] = {
      {"|o1:1|", QvChem::QvCxSmilesScan::Block},
      {"  |a:0,1| title", QvChem::QvCxSmilesScan::Block},
      {"||", QvChem::QvCxSmilesScan::Block},
      {"|", QvChem::QvCxSmilesScan::Title},
      {"|x|", QvChem::QvCxSmilesScan::Title},
      {"|$C;N$|", QvChem::QvCxSmilesScan::Ambiguous},
      {"|o1:1|x", QvChem::QvCxSmilesScan::Ambiguous},
      {"name", QvChem::QvCxSmilesScan::Title},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* bar = nullptr;
    EXPECT_EQ(QvChem::QvScanCxSmilesBlock(c.text, &bar), c.kind);
  }
  // Type 1 ignores the number, and types 2 and 3 append it. Number 0 with type 3 gives no label.
  EXPECT_EQ(QvChem::QvStereoGroupLabel(1, 7), "a");
  EXPECT_EQ(QvChem::QvStereoGroupLabel(2, 12), "o12");
  EXPECT_EQ(QvChem::QvStereoGroupLabel(3, 2), "&2");
  EXPECT_EQ(QvChem::QvStereoGroupLabel(3, 0), "");
}

TEST(CxSmiles, HugeIndicesAndCutTextDoNotCrash) {
  // The first index does not fit in 64 bits, and the other texts end before a closing bar. The
  // block parser is called directly, so it must reject them without the scanner's help.
  const char* texts[] = {"|a:99999999999999999999|", "|o1:", "|&", "|a:1,2,3"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(QvChem::QvParseSmiles(mol, "CC", QvChem::QvSmilesParserOptions{}));
    const char* after = nullptr;
    EXPECT_FALSE(QvChem::QvParseCxSmilesBlock(mol, text, 0, {}, &after));
  }
}

}  // namespace
