// The molecule handler setup as a user meets it: every kind of value generic data holds (the
// kinds the JSON reader makes, molecules, bit vectors and screens) through a binary round
// trip inside a molecule and inside a container; vectors of objects, which have no binary
// form, refused rather than dropped; grids written by a handler set up with the molecule
// setup alone; bit-vector record bodies.

#include "chem/binary/mol_io_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../records/json_test_util.h"  // generic data to and from JSON
#include "binary_test_util.h"
#include "chem/binary/bit_vector_records.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/mol_handles.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_type_registry.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/container.h"
#include "foundation/tag_registry.h"
#include "grids/skew_grid.h"
#include "grids/value_grids.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBase;
using QvSystem::QvBitVector;
using QvSystem::QvBReturn;
using QvSystem::QvContainer;

// Without perception flags, which molecule records do not keep.
QvGraphMol GraphFromSmiles(const char* smiles, const char* title) {
  QvGraphMol mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  mol->SetTitle(title);
  mol->ResetPerceived();
  return mol;
}

QvMol MolFromSmiles(const char* smiles, const char* title) {
  QvMol mol(GraphFromSmiles(smiles, title).Get());
  mol->SetData<int>("inner", 5);
  return mol;
}

QvSystem::QvScalarGrid SmallGrid() {
  const float values[8] = {0, 1, 2, 3, 4, 5, 6, 7.25f};
  return QvSystem::QvScalarGrid(2, 2, 2, 1.5f, -2, 0, 0.5f, "density", values);
}

// The JSON text of a container holding the value under "v", read back by the JSON reader:
// the values as a JSON document brings them.
template <class T>
std::function<void(QvBase&)> ThroughJSON(std::vector<T> values) {
  return [values](QvBase& host) {
    QvContainer source;
    for (const T& value : values) source.AddData<T>("v", value);
    ASSERT_TRUE(QvRecordTest::ReadJSON(QvRecordTest::WriteJSON(source), host));
  };
}

std::function<void(QvBase&)> FromText(const char* json) {
  return [json](QvBase& host) { ASSERT_TRUE(QvRecordTest::ReadJSON(json, host)); };
}

template <class T>
std::function<void(QvBase&)> Attached(T value) {
  return [value](QvBase& host) { host.AddData<T>("v", value); };
}

QvBitVector Bits(unsigned size, std::initializer_list<unsigned> on) {
  QvBitVector bits;
  bits.SetSize(size);
  for (unsigned bit : on) bits.SetBitOn(bit);
  return bits;
}

QvSubSearchScreen Screen() {
  QvSubSearchScreen screen;
  screen.SetType(QvSubSearchScreenTypeRegistry::Instance().GetType(3));
  screen.SetBitOn(0);
  screen.SetBitOn(300);
  return screen;
}

// The entries of tag "v", in order: their kinds and, as one text, their JSON (the kinds
// without a JSON form by their bits and screen type).
struct Held {
  std::vector<QvSystem::QvTypeId> kinds;
  std::string text;
  bool operator==(const Held& other) const { return kinds == other.kinds && text == other.text; }
};

Held HeldValues(const QvBase& host) {
  Held held;
  QvContainer copies;
  QvSystem::QvOwnedIter<QvSystem::QvBaseData> it(host.GetDataIter(QvSystem::QvGetTag("v")));
  for (; it->IsValid(); it->Next()) {
    const QvSystem::QvBaseData& entry = *it->Target();
    held.kinds.push_back(entry.GetTypeId());
    if (const auto* bits = dynamic_cast<const QvSystem::QvBaseDataT<QvBitVector>*>(&entry)) {
      std::string hex;
      QvSystem::QvBitVectorToHex(bits->GetValue(), hex);
      held.text += "bits " + std::to_string(bits->GetValue().GetSize()) + " " + hex + ";";
    } else if (const auto* screen =
                   dynamic_cast<const QvSystem::QvBaseDataT<QvSubSearchScreen>*>(&entry)) {
      std::string hex;
      QvSystem::QvBitVectorToHex(screen->GetValue(), hex);
      const QvSubSearchScreenType* type = screen->GetValue().GetScreenType();
      held.text += "screen " + (type ? type->GetName() : std::string("none")) + " " + hex + ";";
    } else {
      copies.AddData(entry);
    }
  }
  held.text += QvRecordTest::WriteJSON(copies);
  return held;
}

// A molecule through the binary molecule format, as a stream writes and reads it.
bool MolRoundTrip(const std::function<void(QvBase&)>& attach, Held& before, Held& after) {
  QvMCMol<float> host = QvMCMol<float>(GraphFromSmiles("CCO", "host").Get());
  attach(host);
  before = HeldValues(host);
  std::string bytes;
  if (!QvWriteMolToString(bytes, QvFormat::QVB, 0, false, host)) return false;
  QvMCMol<float> back;
  EXPECT_TRUE(QvReadMolFromString(back, QvFormat::QVB, 0, false, bytes));
  EXPECT_EQ(QvCreateSmiles(back), "CCO");
  after = HeldValues(back);
  return true;
}

// A container through its typed record, on a handler set up by the default initialisers.
bool ContainerRoundTrip(const std::function<void(QvBase&)>& attach, Held& before, Held& after) {
  QvContainer host;
  attach(host);
  host.SetData<int>("other", 1);
  before = HeldValues(host);
  QvSystem::QvBinaryIOHandler handler;
  QvSystem::QvRunDefaultInitializers(handler);
  bool written = false;
  const std::string bytes = Written<QvContainer>(host, handler, &written);
  if (!written) {
    EXPECT_EQ(bytes, "");
    return false;
  }
  QvContainer back;
  EXPECT_EQ(ReadInto<QvContainer>(bytes, back, handler), QvBReturn::Success);
  EXPECT_EQ(back.GetData<int>(QvSystem::QvGetTag("other")), 1);
  after = HeldValues(back);
  return true;
}

TEST(MolIOHandler, EveryKindOfGenericDataSurvivesInsideMoleculesAndContainers) {
  const QvSystem::QvScalarGrid grid = SmallGrid();
  QvSystem::QvSkewGrid skew(grid);
  ASSERT_TRUE(skew.SetUnitCell(4, 6, 8, 80, 95, 100, 8, 12, 16));
  QvContainer box;
  box.SetData<std::string>("label", "inner box");
  box.AddData<QvMol>("mol", MolFromSmiles("c1ccccc1", "boxed"));

  struct Case {
    const char* kind;
    std::function<void(QvBase&)> attach;
    bool written;  // false: refused with a warning naming the tag, nothing written
  };
  const Case cases[] = {
      {"int", FromText(R"({"v":7,"qvhint":{"v":"i"}})"), true},
      {"float", FromText(R"({"v":1.5,"qvhint":{"v":"f"}})"), true},
      {"double", FromText(R"({"v":0.1})"), true},
      {"bool", FromText(R"({"v":true})"), true},
      {"string", FromText(R"({"v":"text"})"), true},
      {"int vector", FromText(R"({"v":[1,-2],"qvhint":{"v":"i"}})"), true},
      {"float vector", FromText(R"({"v":[1.5,2.5],"qvhint":{"v":"f"}})"), true},
      {"double vector", FromText(R"({"v":[0.1,0.2]})"), true},
      {"bool vector", FromText(R"({"v":[true,false]})"), true},
      {"string vector", FromText(R"({"v":["a","b"]})"), true},
      {"separate values", FromText(R"({"v":[1,2],"qvhint":{"v":"mi"}})"), true},
      {"unread JSON text", FromText(R"({"v":{"type":"unknown kind","n":1}})"), true},
      {"container", ThroughJSON(std::vector<QvContainer>{box}), true},
      {"molecule", ThroughJSON(std::vector<QvMol>{MolFromSmiles("C[C@H](N)O", "alanine-like")}),
       true},
      {"separate molecules",
       ThroughJSON(std::vector<QvMol>{MolFromSmiles("O", "water"), MolFromSmiles("N", "ammonia")}),
       true},
      {"scalar grid", ThroughJSON(std::vector<QvSystem::QvScalarGrid>{grid}), true},
      {"skewed grid", ThroughJSON(std::vector<QvSystem::QvSkewGrid>{skew}), true},
      {"graph molecule", Attached(GraphFromSmiles("c1ccncc1", "pyridine")), true},
      {"bit vector", Attached(Bits(33, {0, 32})), true},
      {"empty bit vector", Attached(Bits(0, {})), true},
      {"screen", Attached(Screen()), true},
      {"vector of molecules",
       FromText(R"({"v":[{"type":"mol","version":"0.91"},{"type":"mol","version":"0.91"}]})"),
       false},
      {"vector of containers", FromText(R"({"v":[{"type":"container","version":"0.91"}]})"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (const bool inMolecule : {true, false}) {
      SCOPED_TRACE(inMolecule ? "inside a molecule" : "inside a container");
      Held before, after;
      bool written = false;
      const std::string printed = QvTest::Warnings([&] {
        written = inMolecule ? MolRoundTrip(c.attach, before, after)
                             : ContainerRoundTrip(c.attach, before, after);
      });
      ASSERT_FALSE(before.kinds.empty());
      EXPECT_EQ(written, c.written) << printed;
      if (!c.written) {
        EXPECT_NE(printed.find("of tag v in binary form"), std::string::npos) << printed;
        continue;
      }
      EXPECT_EQ(after.kinds, before.kinds);
      EXPECT_EQ(after.text, before.text);
    }
  }
}

TEST(MolIOHandler, MoleculesInsideMoleculesKeepTheirOwnData) {
  // Three levels: a molecule holding a container holding a molecule with data of its own.
  QvContainer box;
  box.AddData<QvMol>("mol", MolFromSmiles("OCC", "deep"));
  QvGraphMol middle = GraphFromSmiles("c1ccccc1", "middle");
  middle->AddData<QvContainer>("box", box);
  QvMCMol<float> host = QvMCMol<float>(GraphFromSmiles("CCO", "host").Get());
  host.AddData<QvGraphMol>("graph", middle);

  std::string bytes;
  ASSERT_TRUE(QvWriteMolToString(bytes, QvFormat::QVB, 0, false, host));
  QvMCMol<float> back;
  ASSERT_TRUE(QvReadMolFromString(back, QvFormat::QVB, 0, false, bytes));
  const QvGraphMol& graph = back.GetData<QvGraphMol>(QvSystem::QvGetTag("graph"));
  EXPECT_STREQ(graph->GetTitle(), "middle");
  EXPECT_EQ(QvCreateSmiles(graph.Get()), "c1ccccc1");
  const QvContainer& inner = graph->GetData<QvContainer>(QvSystem::QvGetTag("box"));
  const QvMol& deep = inner.GetData<QvMol>(QvSystem::QvGetTag("mol"));
  EXPECT_STREQ(deep->GetTitle(), "deep");
  EXPECT_EQ(QvCreateSmiles(deep.Get()), "CCO");
  EXPECT_EQ(deep->GetData<int>(QvSystem::QvGetTag("inner")), 5);
}

TEST(MolIOHandler, TheMoleculeSetupAloneWritesGridsAsTheDefaultInitialisersDo) {
  QvSystem::QvBinaryIOHandler defaults;
  QvSystem::QvRunDefaultInitializers(defaults);
  auto alone = MolHandler();
  QvSystem::QvGrid<float> grid;
  ASSERT_TRUE(grid.SetDimensions(2, 3, 2));
  for (unsigned k = 0; k < grid.GetSize(); ++k) grid.GetValues()[k] = 0.5f * k;
  grid.SetTitle("abc");
  grid.SetXMid(1.0f);
  const std::string expected = Written<QvSystem::QvGrid<float>>(grid, defaults);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ToHex(Written<QvSystem::QvGrid<float>>(grid, *alone)), ToHex(expected));
  QvSystem::QvGrid<float> back;
  ASSERT_EQ(ReadInto<QvSystem::QvGrid<float>>(expected, back, *alone), QvBReturn::Success);
  EXPECT_EQ(back.GetTitle(), "abc");
  EXPECT_EQ(back.GetValues()[11], 5.5f);

  // The mask bits choose the kinds: without bit 13 float grids are neither written nor read.
  QvSystem::QvBitVector mask;
  ASSERT_TRUE(mask.FromHexString(QvMolIODefaultMask()));
  mask.SetBitOff(QvMolIOFeature::FloatGrids);
  std::string text;
  QvSystem::QvBitVectorToHex(mask, text);
  QvSystem::QvBinaryIOHandler without;
  QvSetupMolIOHandlerFeatures(without, text, text);
  EXPECT_EQ(Written<QvSystem::QvGrid<float>>(grid, without), "");
  EXPECT_FALSE(Written<QvSystem::QvGrid<int>>(QvSystem::QvGrid<int>(), without).empty());
}

TEST(MolIOHandler, BitVectorRecordBodies) {
  struct Case {
    unsigned size;
    std::vector<unsigned> on;
    const char* body;
  };
  const Case cases[] = {
      {0, {}, "00 00 00 00"},
      {32, {0, 9, 31}, "00 00 00 20 01 02 00 80"},
      {33, {0, 32}, "00 00 00 21 01 00 00 00 01 00 00 00"},
  };
  auto handler = MolHandler();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    QvBitVector bits;
    bits.SetSize(c.size);
    for (unsigned bit : c.on) bits.SetBitOn(bit);
    const std::string record = Written<QvBitVector>(bits, *handler);
    // The name in full (no one-byte code), the length, then the body.
    ASSERT_EQ(static_cast<unsigned char>(record.at(0)), 0);
    EXPECT_EQ(record.substr(2, 11), "QvBitVector");
    EXPECT_EQ(ToHex(record.substr(14)), c.body);
    EXPECT_EQ(record.substr(13, 1), Length(record.size() - 14));
    QvBitVector back;
    ASSERT_EQ(ReadInto<QvBitVector>(record, back, *handler), QvBReturn::Success);
    EXPECT_TRUE(back == bits);
  }

  // Bodies that cannot be a vector leave it as it was: cut short, longer than the count's
  // bits, or a count beyond the largest size; bits stored past the count are not taken.
  struct Bad {
    std::string body;
    QvBReturn result;
  };
  const Bad bad[] = {
      {std::string("\0\0\0", 3), QvBReturn::IncorrectSize},
      {std::string("\0\0\0\x21\x01\0\0\0", 8), QvBReturn::IncorrectSize},
      {std::string("\0\0\0\x01\x01\0\0\0\0", 9), QvBReturn::IncorrectSize},
      {std::string("\xFF\xFF\xFF\xFF", 4), QvBReturn::CheckFailed},
  };
  for (const Bad& b : bad) {
    QvBitVector kept = Bits(8, {3});
    QvBReturn result = QvBReturn::Success;
    QvTest::Warnings(
        [&] { result = ReadInto<QvBitVector>(Record("QvBitVector", b.body), kept, *handler); });
    EXPECT_EQ(result, b.result);
    EXPECT_TRUE(kept == Bits(8, {3}));
  }
  QvBitVector clipped;
  ASSERT_EQ(ReadInto<QvBitVector>(Record("QvBitVector", std::string("\0\0\0\x02\xFF\0\0\0", 8)),
                                  clipped, *handler),
            QvBReturn::Success);
  EXPECT_TRUE(clipped == Bits(2, {0, 1}));
}

}  // namespace
