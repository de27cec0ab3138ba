// CDX reading and writing: the tag tree (nodes, bonds, abbreviations, marks, hydrogen counts,
// positions), the record end rules, hostile lengths and nesting, the writer's layout and
// hydrogen rule, and the round trip of the NCI molecules through both.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "chem/formats/cdx_reader.h"
#include "chem/formats/cdx_writer.h"
#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "format_test_util.h"
#include "foundation/byte_stream.h"
#include "foundation/tag_registry.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;

// CDX bytes built item by item.
struct Cdx {
  std::string b;
  explicit Cdx(const char* version = "0100") {
    b = "VjCD";
    b += version;
    b.append("\x04\x03\x02\x01", 4);
    b.append(16, '\0');
  }
  Cdx& U8(unsigned v) { b += static_cast<char>(v & 0xFF); return *this; }
  Cdx& U16(unsigned v) { return U8(v).U8(v >> 8); }
  Cdx& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Cdx& Open(unsigned tag, uint32_t id) { return U16(tag).U32(id); }
  Cdx& End() { return U16(0); }
  Cdx& P16(unsigned tag, unsigned v) { return U16(tag).U16(2).U16(v); }
  Cdx& P8(unsigned tag, unsigned v) { return U16(tag).U16(1).U8(v); }
  Cdx& P32(unsigned tag, uint32_t v) { return U16(tag).U16(4).U32(v); }
  Cdx& Text(unsigned tag, const std::string& text) {
    U16(tag).U16(static_cast<unsigned>(text.size() + 2)).U16(0);
    b += text;
    return *this;
  }
  Cdx& Pos2D(double x, double y) {
    return U16(0x0200).U16(8).U32(static_cast<int32_t>(y * 1276675.3562995454))
        .U32(static_cast<int32_t>(x * 1276675.3562995454));
  }
  Cdx& Node(uint32_t id, int element = -1) {
    Open(0x8004, id);
    if (element >= 0) P16(0x0402, static_cast<unsigned>(element));
    return *this;
  }
  Cdx& Bond(uint32_t id, uint32_t a, uint32_t b, unsigned order = 1, int display = -1) {
    Open(0x8005, id).P32(0x0604, a).P32(0x0605, b).P16(0x0600, order);
    if (display >= 0) P16(0x0601, static_cast<unsigned>(display));
    return End();
  }
};

bool ReadCdx(const std::string& bytes, QvGraphMolecule& mol, std::string* messages = nullptr,
             unsigned flavour = 0x4001) {
  qvmolistream in;
  in.SetFormat(QvFormat::CDX);
  in.SetFlavor(QvFormat::CDX, flavour);
  in.openstring(bytes);
  bool ok = false;
  const std::string printed = Warnings([&] { ok = QvReadCDXFile(in, mol, flavour); });
  if (messages) *messages = printed;
  return ok;
}

std::string Smiles(const QvMolBase& mol) {
  std::string text;
  QvCreateSmiles(text, mol, 0x59);  // canonical, isotopes, stereo
  return text;
}

unsigned Mark(const QvBondBase* bond) {
  return bond->HasData(kBondStereoTag) ? bond->GetData<unsigned>(kBondStereoTag) : 0;
}

// Ethanol with a title, as nodes placed in a fragment on a page.
Cdx Ethanol(const std::string& title = "ethanol") {
  Cdx c;
  c.Text(0x0008, title).Open(0x8001, 1).Open(0x8003, 2);
  c.Node(10).Pos2D(0, 0).End();
  c.Node(11).Pos2D(1.54, 0).End();
  c.Node(12, 8).Pos2D(2.31, 1.33).End();
  c.Bond(20, 10, 11).Bond(21, 11, 12);
  c.End().End().End();
  return c;
}

TEST(CDXReaderTest, ReadsNodesBondsTitleAndDefaults) {
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadCdx(Ethanol().b, mol));
  EXPECT_STREQ(mol.GetTitle(), "ethanol");
  EXPECT_EQ(Smiles(mol), "CCO");
  EXPECT_EQ(mol.GetDimension(), 2u);
  // Carbon by default, and the MDL default hydrogens where no count was given.
  EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(Atoms(mol)[2]->GetImplicitHCount(), 1u);
  // y is mirrored about the mean: 0, 0, 1.33 becomes 0.887, 0.887, -0.443.
  float x, y, z;
  mol.GetCoords(Atoms(mol)[2], x, y, z);
  EXPECT_NEAR(x, 2.31, 1e-5);
  EXPECT_NEAR(y, 2 * (1.33 / 3) - 1.33, 1e-5);
}

TEST(CDXReaderTest, NodeAndBondProperties) {
  Cdx c;
  c.Open(0x8001, 1).Open(0x8003, 2);
  c.Node(10, 7).P8(0x0421, 0xFF).P16(0x0420, 15).P16(0x042B, 0).Pos2D(0, 0)
      .U16(0x0201).U16(12).U32(1).U32(2).U32(3)  // a second position is passed over
      .Text(0x0439, "7").P8(0x043A, 1).End();
  c.Node(11).P16(0x0400, 4).End();          // an abbreviation without expansion: element 0
  c.Node(12)
      .U16(0x0403)
      .U16(6)
      .U16(2)
      .U16(6)
      .U16(7)  // an element list read and ignored
      .P8(0x0430, 5)
      .End();
  c.Bond(20, 10, 11, 0x0004).Bond(21, 11, 12);
  c.End().End().End();
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadCdx(c.b, mol));
  ASSERT_EQ(mol.NumAtoms(), 3u);
  const auto atoms = Atoms(mol);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 7u);
  EXPECT_EQ(atoms[0]->GetFormalCharge(), -1);
  EXPECT_EQ(atoms[0]->GetIsotope(), 15u);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 0u);  // a count of 0 is kept
  EXPECT_EQ(atoms[0]->GetData<std::string>(QvSystem::QvGetTag("CDX Atom Number")), "7");
  EXPECT_TRUE(atoms[0]->GetData<bool>(QvSystem::QvGetTag("CDX Show Query")));
  EXPECT_EQ(mol.GetDimension(), 2u);  // the 3D position came second
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 0u);
  EXPECT_EQ(atoms[2]->GetAtomicNum(), 6u);
  EXPECT_EQ(Bonds(mol)[0]->GetOrder(), 3u);
}

TEST(CDXReaderTest, DisplayValuesGiveMarks) {
  struct Case { int display; unsigned order; unsigned mark; bool swapped; };
  const Case cases[] = {
      {2, 1, QvMDLBondMark::Hash, false},  {3, 1, QvMDLBondMark::Hash, false},
      {4, 1, QvMDLBondMark::Hash, true},   {6, 1, QvMDLBondMark::Wedge, false},
      {11, 1, QvMDLBondMark::Wedge, false}, {7, 1, QvMDLBondMark::Wedge, true},
      {12, 1, QvMDLBondMark::Wedge, true}, {8, 2, QvMDLBondMark::EitherDouble, false},
      {8, 1, 0, false},                    {5, 1, 0, false}, {13, 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.display);
    Cdx c;
    c.Open(0x8001, 1).Open(0x8003, 2);
    c.Node(10).Pos2D(0, 0).End().Node(11).Pos2D(1, 0).End().Node(12, 9).Pos2D(1, 1).End();
    c.Bond(20, 10, 11, k.order == 2 ? 2 : 1, k.display).Bond(21, 11, 12);
    c.End().End().End();
    QvGraphMolecule mol;
    ASSERT_TRUE(ReadCdx(c.b, mol));
    const QvBondBase* bond = Bonds(mol)[0];
    EXPECT_EQ(Mark(bond), k.mark);
    EXPECT_EQ(bond->GetBgn()->GetIdx(), k.swapped ? 1u : 0u);
  }
}

TEST(CDXReaderTest, WavyDoubleBondStaysOutOfCisTrans) {
  // F/C=C/F drawn trans; the wavy display leaves its geometry open.
  for (int display : {0, 8}) {
    SCOPED_TRACE(display);
    Cdx c;
    c.Open(0x8001, 1).Open(0x8003, 2);
    c.Node(1, 9).Pos2D(0, 1).End().Node(2).Pos2D(0.5, 0).End();
    c.Node(3).Pos2D(1.5, 0).End().Node(4, 9).Pos2D(2, -1).End();
    c.Bond(5, 1, 2).Bond(6, 2, 3, 2, display).Bond(7, 3, 4);
    c.End().End().End();
    QvGraphMolecule mol, expected;
    ASSERT_TRUE(ReadCdx(c.b, mol));
    ASSERT_TRUE(QvSmilesToMol(expected, display == 8 ? "FC=CF" : "F/C=C/F"));
    EXPECT_EQ(Smiles(mol), Smiles(expected));
  }
}

TEST(CDXReaderTest, AbbreviationIsExpandedOntoItsInnerAtom) {
  // C-[OMe]: the node holds a fragment O-C with an external connection point bonded to O.
  Cdx c;
  c.Open(0x8001, 1).Open(0x8003, 2);
  c.Node(10).Pos2D(0, 0).End();
  c.Node(11).P16(0x0400, 4).Pos2D(1, 0);
  c.Open(0x8003, 30);
  c.Node(31, 8).End().Node(32).End().Node(33).P16(0x0400, 12).End();
  c.Bond(34, 31, 32).Bond(35, 33, 31);
  c.End();  // inner fragment
  c.End();  // node 11
  c.Bond(20, 10, 11);
  c.End().End().End();
  QvGraphMolecule expanded;
  ASSERT_TRUE(ReadCdx(c.b, expanded));
  EXPECT_EQ(Smiles(expanded), "COC");
  // Without the flavour bit the inner fragment is a separate part and the node stays.
  QvGraphMolecule plain;
  ASSERT_TRUE(ReadCdx(c.b, plain, nullptr, 0x4000));
  EXPECT_EQ(plain.NumAtoms(), 5u);
}

TEST(CDXReaderTest, HydrogenMarksAndCIP) {
  Cdx c;
  c.Open(0x8001, 1).Open(0x8003, 2);
  c.Node(10).Pos2D(0, 0).U16(0x042E).U16(0).End();
  c.Node(11, 9).Pos2D(1, 0).End().Node(12, 17).Pos2D(-0.5, 0.8).End();
  c.Node(13, 35).Pos2D(-0.5, -0.8).End();
  c.Bond(20, 10, 11).Bond(21, 10, 12).Bond(22, 10, 13);
  c.End().End().End();
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadCdx(c.b, mol));
  ASSERT_EQ(mol.NumAtoms(), 5u);
  const QvBondBase* toH = Bonds(mol)[0];
  EXPECT_TRUE(toH->GetEnd()->IsHydrogen());
  EXPECT_EQ(Mark(toH), QvMDLBondMark::Wedge);
  EXPECT_TRUE(Atoms(mol)[0]->IsChiral());
}

TEST(CDXReaderTest, BondsToMissingNodesRefuseTheRecordAndBadBondsAreDropped) {
  // A bond may name a node that comes later in the fragment, which then gets its default
  // hydrogens like any other node.
  Cdx later;
  later.Open(0x8001, 1).Open(0x8003, 2);
  later.Node(10, 8).End().Bond(20, 10, 11).Node(11, 7).End();
  later.End().End().End();
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadCdx(later.b, mol));
  EXPECT_EQ(Smiles(mol), "NO");
  // A node that never comes would be a made-up carbon: the record is refused.
  Cdx missing;
  missing.Text(0x0008, "lost").Open(0x8001, 1).Open(0x8003, 2);
  missing.Node(10, 8).End().Bond(20, 99, 10).Bond(21, 10, 98);
  missing.End().End().End();
  std::string messages;
  QvGraphMolecule refused;
  EXPECT_FALSE(ReadCdx(missing.b, refused, &messages));
  EXPECT_TRUE(Contains(messages,
                       "CDX record \"lost\": a bond ends on node 98, which the record "
                       "does not hold; record refused"))
      << messages;
  // Bonds onto their own atom, repeated pairs and bonds with one end are dropped.
  Cdx c;
  c.Open(0x8001, 1).Open(0x8003, 2);
  c.Node(10, 8).End().Node(11).End();
  c.Bond(20, 11, 10).Bond(21, 10, 10).Bond(22, 11, 10);
  c.Open(0x8005, 24).P32(0x0604, 10).End();  // one end only: no bond
  c.End().End().End();
  QvGraphMolecule dropped;
  ASSERT_TRUE(ReadCdx(c.b, dropped, &messages));
  EXPECT_EQ(dropped.NumAtoms(), 2u);
  EXPECT_EQ(dropped.NumBonds(), 1u);
  EXPECT_TRUE(Contains(messages, "both ends are the same atom")) << messages;
  EXPECT_TRUE(Contains(messages, "already bonded")) << messages;
}

// Property lengths frame the items: a longer property gives its value from its first bytes
// (a charge in four bytes); a shorter one, or text whose style runs overrun it, is refused.
TEST(CDXReaderTest, PropertyLengthsFrameTheItems) {
  const auto node = [](const std::function<void(Cdx&)>& properties) {
    Cdx c;
    c.Open(0x8001, 1).Open(0x8003, 2).Node(10);
    properties(c);
    c.P16(0x0402, 7).End().End().End().End();
    return c.b;
  };
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadCdx(node([](Cdx& c) { c.U16(0x0421).U16(4).U32(0xFFFFFFFEu); }), mol));
  EXPECT_EQ(Atoms(mol)[0]->GetAtomicNum(), 7u);
  EXPECT_EQ(Atoms(mol)[0]->GetFormalCharge(), -2);
  struct Case {
    std::function<void(Cdx&)> properties;
    const char* warning;
  };
  const Case cases[] = {
      {[](Cdx& c) { c.U16(0x0200).U16(4).U32(7); }, "holds 4 bytes, fewer than its 8-byte value"},
      {[](Cdx& c) { c.U16(0x0402).U16(0); }, "holds 0 bytes, fewer than its 2-byte value"},
      {[](Cdx& c) { c.U16(0x0403).U16(4).U16(3).U16(6); },
       "holds 4 bytes, fewer than its 3 elements"},
      {[](Cdx& c) { c.U16(0x0439).U16(3).U16(1).U8('7'); }, "longer than its property of 3 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    QvGraphMolecule refused;
    std::string messages;
    EXPECT_FALSE(ReadCdx(node(c.properties), refused, &messages));
    EXPECT_TRUE(Contains(messages, c.warning)) << messages;
  }
}

// Through the stream: a refused record is counted and the records after it read from their
// starts, single- and multi-conformer.
TEST(CDXReaderTest, ARefusedRecordIsCountedAndTheOthersRead) {
  Cdx shortPosition;
  shortPosition.Text(0x0008, "two").Open(0x8001, 1).Open(0x8003, 2);
  shortPosition.Node(10).U16(0x0200).U16(4).U32(7).End().Node(11).End().Bond(20, 10, 11);
  shortPosition.End().End().End();
  Cdx missingNode;
  missingNode.Text(0x0008, "two").Open(0x8001, 1).Open(0x8003, 2);
  missingNode.Node(10).End().Bond(20, 10, 11).End().End().End();
  Cdx deep;
  deep.Text(0x0008, "two");
  for (int i = 0; i < 70; ++i) deep.Open(0x8002, static_cast<uint32_t>(i));
  for (int i = 0; i < 70; ++i) deep.End();
  deep.End();
  for (const Cdx& two : {shortPosition, missingNode, deep}) {
    const std::string bytes = Ethanol("one").b + two.b + Ethanol("three").b + Ethanol("four").b;
    for (bool multi : {false, true}) {
      SCOPED_TRACE(multi ? "multi-conformer" : "single-conformer");
      const QvFormatTest::ReadAll read =
          multi
              ? QvFormatTest::ReadEveryRecord<qvmolistream, QvMCMol<float>>(bytes, QvFormat::CDX)
              : QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(bytes, QvFormat::CDX);
      EXPECT_EQ(read.titles, (std::vector<std::string>{"one", "three", "four"}));
      EXPECT_EQ(read.failures, 1u) << read.warnings;
      EXPECT_TRUE(Contains(read.warnings, "Error reading molecule \"two\" in")) << read.warnings;
    }
  }
}

TEST(CDXReaderTest, HeaderAndRecordEnds) {
  QvGraphMolecule mol;
  std::string messages;
  Cdx other("0200");
  other.Open(0x8001, 1).Open(0x8003, 2).Node(3).End().End().End().End();
  EXPECT_TRUE(ReadCdx(other.b, mol, &messages));
  EXPECT_TRUE(Contains(messages, "Unrecognized CDX file version number")) << messages;
  EXPECT_EQ(mol.NumAtoms(), 1u);

  std::string bad = Ethanol().b;
  bad[0] = 'X';
  EXPECT_FALSE(ReadCdx(bad, mol, &messages));
  EXPECT_TRUE(Contains(messages, "Incorrect CDX file magic number"));
  EXPECT_FALSE(ReadCdx(Ethanol().b.substr(0, 20), mol, &messages));
  EXPECT_TRUE(Contains(messages, "CDX file header truncated!"));

  // The input ends after a complete top-level item: the molecule is finished.
  std::string open = Ethanol().b;
  open.resize(open.size() - 2);
  QvGraphMolecule finished;
  EXPECT_TRUE(ReadCdx(open, finished));
  EXPECT_EQ(finished.NumAtoms(), 3u);
  // Cut inside an object: a failed record.
  QvGraphMolecule cut;
  EXPECT_FALSE(ReadCdx(Ethanol().b.substr(0, 80), cut, &messages));
  EXPECT_TRUE(Contains(messages, "Error: ReadData failed at position:")) << messages;
}

// Ethanol inside a document object, as drawing programs write it.
Cdx EthanolDocument(const std::string& title) {
  Cdx c;
  c.Open(0x8000, 1).Text(0x0008, title).Open(0x8001, 2).Open(0x8003, 3);
  c.Node(10).Pos2D(0, 0).End().Node(11, 8).Pos2D(1.54, 0).End().Bond(20, 10, 11);
  c.End().End().End();
  return c;
}

// What follows a file's last document decides whether another record is looked for: bytes
// that cannot begin a header end the input quietly, a real document is read.
TEST(CDXReaderTest, TrailingBytesAfterTheLastDocument) {
  struct Case {
    const char* why;
    std::string tail;
    std::vector<std::string> titles;
    unsigned failures;
    const char* message;
  };
  const std::string second = EthanolDocument("two").b;
  const Case cases[] = {
      {"nothing", "", {"one"}, 0, nullptr},
      {"the end tag of the file", std::string(2, '\0'), {"one"}, 0, nullptr},
      {"zero padding longer than a header", std::string(100, '\0'), {"one"}, 0, nullptr},
      {"a few other bytes", "\x01\x02\x03", {"one"}, 0, nullptr},
      {"a second document after padding", std::string(6, '\0') + second, {"one", "two"}, 0,
       nullptr},
      {"a second document cut in its header", second.substr(0, 12), {"one"}, 1,
       "CDX file header truncated!"},
      {"a header's worth of other bytes", std::string(30, 'x'), {"one"}, 1,
       "Incorrect CDX file magic number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QvFormatTest::ReadAll read = QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(
        EthanolDocument("one").b + c.tail, QvFormat::CDX);
    EXPECT_EQ(read.titles, c.titles);
    EXPECT_EQ(read.failures, c.failures) << read.warnings;
    if (c.message) {
      EXPECT_TRUE(Contains(read.warnings, c.message)) << read.warnings;
    } else {
      EXPECT_EQ(read.warnings, "");
    }
    // The tokenizer, which closes a record at the file's own end tag, cuts the same records
    // from the files that have one.
    if (!c.tail.empty() && c.tail[0] != '\0') continue;
    QvPlatform::qvisstream in;
    in.openstring(EthanolDocument("one").b + c.tail);
    size_t records = 0;
    while (auto record = ReadCDXRecord(in)) {
      std::string title;
      QvPlatform::qvisstream bytes;
      bytes.openstring(*record);
      if (Warnings([&] { ReadCDXTitle(bytes, title); }).empty()) ++records;
    }
    EXPECT_EQ(records, c.titles.size());
  }
}

TEST(CDXReaderTest, HostileLengthsAndNesting) {
  // A title claiming 4 GiB in a short input fails without holding more than the input.
  Cdx huge;
  huge.U16(0x0008).U16(0xFFFF).U32(0xFFFFFFF0u).U16(0);
  huge.b += "abc";
  QvGraphMolecule mol;
  EXPECT_FALSE(ReadCdx(huge.b, mol));
  {
    QvPlatform::qvisstream in;
    in.openstring(huge.b);
    EXPECT_EQ(ReadCDXRecord(in), nullptr);
  }
  // Groups inside groups, deeper than the reader follows.
  Cdx deep;
  for (int i = 0; i < 200; ++i) deep.Open(0x8002, static_cast<uint32_t>(i));
  for (int i = 0; i < 200; ++i) deep.End();
  deep.End();
  std::string messages;
  EXPECT_FALSE(ReadCdx(deep.b, mol, &messages));
  EXPECT_TRUE(Contains(messages, "nested deeper than 64")) << messages;
  // Skipped objects nest without limit: no recursion there.
  Cdx skipped;
  for (int i = 0; i < 10000; ++i) skipped.Open(0x8010, static_cast<uint32_t>(i));
  for (int i = 0; i < 10000; ++i) skipped.End();
  skipped.End();
  EXPECT_TRUE(ReadCdx(skipped.b, mol));
}

TEST(CDXReaderTest, RecordCopyAndTitleForTheTokenizer) {
  const std::string two = Ethanol().b + Ethanol().b;
  QvPlatform::qvisstream in;
  in.openstring(two);
  auto first = ReadCDXRecord(in);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, Ethanol().b);
  auto second = ReadCDXRecord(in);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ReadCDXRecord(in), nullptr);
  QvPlatform::qvisstream record;
  record.openstring(*first);
  std::string title;
  EXPECT_TRUE(ReadCDXTitle(record, title));
  EXPECT_EQ(title, "ethanol");
}

// ---- writing

std::string WriteCdx(QvMolBase& mol, std::string* messages = nullptr, unsigned* status = nullptr) {
  qvmolostream out;
  out.SetFormat(QvFormat::CDX);
  out.openstring();
  unsigned result = 0;
  const std::string printed = Warnings([&] { result = QvWriteMolecule(out, mol); });
  if (messages) *messages = printed;
  if (status) *status = result;
  return out.GetString();
}

TEST(CDXWriterTest, LayoutIdsAndRefusal) {
  QvGraphMolecule empty;
  std::string messages;
  unsigned status = 0;
  EXPECT_EQ(WriteCdx(empty, &messages, &status), "");
  EXPECT_TRUE(Contains(messages, "QvWriteCDXFile: molecule not written because noatoms were found"));
  EXPECT_EQ(status, QvWriteStatus::Failed);

  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "c1ccccc1O"));
  mol.SetTitle("phenol");
  const std::string bytes = WriteCdx(mol, nullptr, &status);
  EXPECT_EQ(status, QvWriteStatus::Written);
  ASSERT_GT(bytes.size(), 60u);
  EXPECT_EQ(bytes.substr(0, 12), std::string("VjCD0100\x04\x03\x02\x01", 12));
  // Program name, then the title right after it.
  EXPECT_EQ(bytes.substr(28, 12), std::string("\x03\x00\x08\x00\x00\x00QvChem", 12));
  EXPECT_EQ(bytes.substr(40, 12), std::string("\x08\x00\x08\x00\x00\x00phenol", 12));
  // Page 0, fragment 1, first node 2.
  const std::string page = std::string("\x01\x80\x00\x00\x00\x00\x03\x80\x01\x00\x00\x00\x04\x80\x02\x00\x00\x00", 18);
  EXPECT_NE(bytes.find(page), std::string::npos);
  // Aromatic bonds: order bits 0x0080 and 0x0100.
  EXPECT_NE(bytes.find(std::string("\x00\x06\x02\x00\x80\x00", 6)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("\x00\x06\x02\x00\x00\x01", 6)), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string(6, '\0'));
}

TEST(CDXWriterTest, HydrogenRuleAndDisplayValues) {
  // Pyrrole NH written although it is the default count; the amine's default is not.
  for (const char* smiles : {"c1cc[nH]c1", "CN"}) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, smiles));
    const std::string bytes = WriteCdx(mol);
    const bool hasCount = bytes.find(std::string("\x2B\x04\x02\x00\x01\x00", 6)) != std::string::npos;
    EXPECT_EQ(hasCount, smiles[0] == 'c');
  }
  // Wedges read back as written, through the dispatch's 2D depiction.
  QvGraphMolecule chiral;
  ASSERT_TRUE(QvSmilesToMol(chiral, "C[C@H](F)Cl"));
  QvGraphMolecule back;
  ASSERT_TRUE(ReadCdx(WriteCdx(chiral), back));
  EXPECT_EQ(Smiles(back), Smiles(chiral));
  unsigned marked = 0;
  for (const QvBondBase* bond : Bonds(back)) marked += Mark(bond) != 0;
  EXPECT_EQ(marked, 1u);
  // An unmarked stereogenic double bond without stored stereo is written wavy.
  QvGraphMolecule open;
  ASSERT_TRUE(QvSmilesToMol(open, "FC=CF"));
  const std::string wavy = WriteCdx(open);
  EXPECT_NE(wavy.find(std::string("\x01\x06\x02\x00\x08\x00", 6)), std::string::npos);
}

TEST(CDXWriterTest, CoordinatesAreClampedAnd3DKept) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "CO"));
  mol.SetCoords(Atoms(mol)[0], 1e6f, -1e9f, 3.0f);
  mol.SetCoords(Atoms(mol)[1], 0.5f, 0.25f, -0.125f);
  mol.SetDimension(3);
  qvmolostream out;
  out.SetFormat(QvFormat::CDX);
  out.SetFlavor(QvFormat::CDX, 0x4000);  // keep the 3D coordinates
  out.openstring();
  ASSERT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written);
  QvGraphMolecule back;
  ASSERT_TRUE(ReadCdx(out.GetString(), back));
  EXPECT_EQ(back.GetDimension(), 3u);
  float x, y, z;
  back.GetCoords(Atoms(back)[0], x, y, z);
  EXPECT_NEAR(x, 2147483647.0 / 65536, 1e-3);
  EXPECT_NEAR(y, -2147483648.0 / 65536, 1e-3);
  back.GetCoords(Atoms(back)[1], x, y, z);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(z, -0.125f);
}

// Every NCI molecule written as CDX (2D from the layout) and read back: elements, charges,
// isotopes, hydrogens, title, marks, bond orders (aromatic bonds are written as such and get
// a Kekule form of the reader's choice), coordinates within the 2D unit, and stereo SMILES.
TEST(CDXRoundTripTest, NciMoleculesReadBackAsWritten) {
  std::ifstream smi("/usr/share/RDKit/Data/NCI/first_5K.smi");
  if (!smi) GTEST_SKIP() << "rdkit-data is absent";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const char* const kFacts[] = {"atoms", "charges", "isotopes", "hydrogens", "coordinates",
                                "bond orders", "marks", "title", "smiles"};
  constexpr size_t kFactCount = sizeof kFacts / sizeof kFacts[0];
  size_t records = 0;
  size_t agree[kFactCount] = {};
  std::string firstDifference[kFactCount];
  for (std::string line; std::getline(smi, line);) {
    const size_t cut = line.find_first_of(" \t");
    QvGraphMolecule mol;
    if (!QvSmilesToMol(mol, line.substr(0, cut))) continue;
    if (cut != std::string::npos) mol.SetTitle(line.substr(cut + 1));
    ++records;
    qvmolostream out;
    out.SetFormat(QvFormat::CDX);
    out.openstring();
    ASSERT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written) << line;
    QvGraphMolecule back;
    qvmolistream in;
    in.SetFormat(QvFormat::CDX);
    in.openstring(out.GetString());
    ASSERT_TRUE(QvReadMolecule(in, back)) << line;
    bool same[kFactCount];
    for (bool& f : same) f = true;
    same[0] = back.NumAtoms() == mol.NumAtoms() && back.NumBonds() == mol.NumBonds();
    const auto a = Atoms(mol), b = Atoms(back);
    for (size_t i = 0; same[0] && i < a.size(); ++i) {
      float x1, y1, z1, x2, y2, z2;
      mol.GetCoords(a[i], x1, y1, z1);
      back.GetCoords(b[i], x2, y2, z2);
      same[0] = same[0] && a[i]->GetAtomicNum() == b[i]->GetAtomicNum();
      same[1] = same[1] && a[i]->GetFormalCharge() == b[i]->GetFormalCharge();
      same[2] = same[2] && a[i]->GetIsotope() == b[i]->GetIsotope();
      same[3] = same[3] && a[i]->GetTotalHCount() == b[i]->GetTotalHCount();
      same[4] = same[4] && std::fabs(x1 - x2) < 1e-5 && std::fabs(y1 - y2) < 1e-5;
    }
    const auto ba = Bonds(mol), bb = Bonds(back);
    for (size_t i = 0; same[0] && i < ba.size(); ++i) {
      same[5] = same[5] && (ba[i]->IsAromatic() ? bb[i]->IsAromatic()
                                                : ba[i]->GetOrder() == bb[i]->GetOrder());
      // An unmarked stereogenic double bond without stereo goes out wavy: either geometry.
      const bool wavy = Mark(ba[i]) == 0 && ba[i]->GetOrder() == 2 && ba[i]->IsChiral() &&
                        !ba[i]->HasStereoSpecified(QvBondStereo::Any);
      same[6] = same[6] && (wavy ? QvMDLBondMark::EitherDouble : Mark(ba[i])) == Mark(bb[i]);
    }
    same[7] = std::string(back.GetTitle()) == mol.GetTitle();
    same[8] = Smiles(mol) == Smiles(back);
    for (size_t f = 0; f < kFactCount; ++f) {
      if (same[f]) ++agree[f];
      else if (firstDifference[f].empty()) firstDifference[f] = line;
    }
  }
  for (size_t f = 0; f < kFactCount; ++f) {
    std::cout << "CDX round trip, " << kFacts[f] << ": " << agree[f] << " of " << records
              << (firstDifference[f].empty() ? "" : ", first difference: " + firstDifference[f])
              << "\n";
    EXPECT_EQ(agree[f], records) << kFacts[f];
  }
}

}  // namespace
