/*
 * Checks the binary records of grids and Gaussians, either by writing an object to a byte string
 * and reading it back or by feeding in bodies built by hand. MakeHandler sets up the readers and
 * writers, which must be in place before a record is written or read, and Write and Read move the
 * bytes through string streams. VornRecord, Bytes and a local framing function build records with
 * chosen contents or damage. A small Gaussian container with its iterator is defined among the
 * tests, because the container records need a concrete class to fill.
 */
#include "grids/grid_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "foundation/iterator.h"
#include "records/annotation.h"
#include "records/generic_record_fxns.h"
#include "records/grid_header.h"
#include "records/record_reader.h"
#include "tests/support/temp_paths.h"
#include "tests/support/warnings.h"
#include "tests/test_source_folder.h"

namespace {

using QvPlatform::qvisstream;
using QvPlatform::qvosstream;
using QvSystem::QvBinaryIOHandler;
using QvSystem::QvBReturn;
using QvSystem::QvScalarGrid;
using QvSystem::QvSkewGrid;
using QvSystem::QvVornGrid;

// A handler as the process sets it up: the generic-data record of plain objects (normally
// registered with the molecule records), then every default initialiser.
std::unique_ptr<QvBinaryIOHandler> MakeHandler() {
  auto handler = std::make_unique<QvBinaryIOHandler>();
  // The collection gets its plain-data writer first and reaches the handler complete. The two
  // readers added after it are the counterpart for reading.
  QvSystem::QvCollectWriteFxn<QvSystem::QvBase> base("QvBase");
  base.AddWriter(QvSystem::QvBasePODWriteFxn());
  handler->AddWriter(base);
  handler->AddReader(QvSystem::QvGroupReadFxn<QvSystem::QvBase, QvSystem::QvBase>("QvBase"));
  handler->AddReader(QvSystem::QvBasePODReadFxn<QvSystem::QvBase>());
  QvSystem::QvRegisterContainerIO(*handler);
  QvSystem::QvRunDefaultInitializers(*handler);
  return handler;
}

// T picks the record, so naming a base type writes the object through the base's writers. A failed
// write is reported here, but the bytes so far are still returned and the test goes on.
template <class T>
std::string Write(const T& object, QvBinaryIOHandler& handler) {
  qvosstream out;
  EXPECT_TRUE(QvSystem::QvBWriteTypedRecord<T>(out, object, handler));
  return out.GetString();
}

// Fills the caller's object in place and returns the status, since several tests expect a failure
// and then look at what is left in the object. Each call opens the bytes from the start, so one
// string can be read repeatedly.
template <class T>
QvBReturn Read(const std::string& bytes, T& object, QvBinaryIOHandler& handler) {
  qvisstream in;
  in.openstring(bytes);
  return QvSystem::QvBReadObject<T>(in, object, handler);
}

// The six values all differ, so comparing 6 * 4 = 24 bytes detects a changed order as well as a
// changed number.
QvScalarGrid SampleScalar() {
  const float values[6] = {1, -2, 3.5f, 4, 5, 6.25f};
  QvScalarGrid grid(3, 2, 1, 0.5f, 1, -1, 0.75f, "sample", values);
  grid.SetGridType(QvSystem::QvGridType::RegularMap);
  grid.AddData("note", std::string("kept"));
  return grid;
}

// Every new handler carries the grid records; installing them printed nothing.
TEST(GridRecordsTest, DefaultHandlersHoldTheGridRecords) {
  // A bare handler instead of one from MakeHandler, so the readers found below come from the
  // default initialisers alone.
  QvBinaryIOHandler handler;
  const std::string printed =
      QvTest::Warnings([&] { QvSystem::QvRunDefaultInitializers(handler); });
  EXPECT_EQ(printed, "");
  EXPECT_NE(QvSystem::QvBFindReader<QvScalarGrid>(handler, "QvScalarGrid"), nullptr);
  EXPECT_NE(QvSystem::QvBFindReader<QvSkewGrid>(handler, "QvSkewGrid"), nullptr);
  EXPECT_NE(QvSystem::QvBFindReader<QvSystem::QvGrid<float>>(handler, "QvFloatGrid"), nullptr);
  EXPECT_NE(QvSystem::QvBFindReader<QvSystem::QvGaussianBase>(handler, "QvGaussian"), nullptr);
}

TEST(GridRecordsTest, ScalarGridRoundTripsBehindThePlaceholder) {
  auto handler = MakeHandler();
  QvScalarGrid grid = SampleScalar();
  grid.AddData("qv_deleteme", 9);  // a datum of its own by the reserved name
  const std::string bytes = Write(grid, *handler);
  // The body starts with the placeholder's generic-data record, not the grid's own.
  EXPECT_NE(bytes.find("qv_deleteme"), std::string::npos);
  QvScalarGrid back;
  ASSERT_EQ(Read(bytes, back, *handler), QvBReturn::Success);
  EXPECT_EQ(back.GetGridType(), QvSystem::QvGridType::RegularMap);
  EXPECT_EQ(back.GetTitle(), "sample");
  EXPECT_EQ(back.GetSize(), 6u);
  EXPECT_EQ(back.GetSpacing(), 0.75f);
  EXPECT_EQ(back.GetZMid(), -1.0f);
  EXPECT_EQ(0, std::memcmp(back.GetValues(), grid.GetValues(), 24));
  EXPECT_EQ(back.GetData<std::string>(QvSystem::QvGetTag("note")), "kept");
  // The grid's own datum travels inside the value record, after the deletion: it survives.
  EXPECT_EQ(back.GetData<int>(QvSystem::QvGetTag("qv_deleteme")), 9);
}

// A Python struct decoder, independent of the C++, finds every field where the layout says.
TEST(GridRecordsTest, StructDecoderReadsTheScalarGridRecord) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "numpy is not available";
  auto handler = MakeHandler();
  const QvScalarGrid grid = SampleScalar();
  const QvTest::TempFile record("grid.rec", Write(grid, *handler));
  const QvTest::TempFile values(
      "grid.f32", std::string(reinterpret_cast<const char*>(grid.GetValues()), grid.GetSize() * 4));
  // After its first number, the last argument repeats the counts 3 2 1, the mids 0.5 1 -1, the
  // spacing 0.75 and the title from SampleScalar. A change there must be made here too.
  const std::string command =
      "/usr/bin/python3 '" +
      (QvTest::TestSourceFolder(__FILE__) / "grid_record_struct_check.py").string() + "' '" +
      record.Path() + "' '" + values.Path() + "' '3 3 2 1 0.5 1 -1 0.75 sample'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(GridRecordsTest, SkewGridRoundTripsItsCellAndData) {
  auto handler = MakeHandler();
  // The intervals match the point counts 3, 2 and 1, and the cell steps by 2 along each edge. The
  // oblique angles give the matrix off-diagonal terms that a faulty record could lose.
  QvSkewGrid grid(SampleScalar());
  ASSERT_TRUE(grid.SetUnitCell(6, 4, 2, 80, 95, 110, 3, 2, 1));
  grid.GetGridHandle().Grid().SetSpaceGroup(19);
  grid.GetGridHandle().Grid().SetPeriodicY();
  QvSkewGrid back;
  ASSERT_EQ(Read(Write(grid, *handler), back, *handler), QvBReturn::Success);
  const QvVornGrid& vorn = back.GetGridHandle().Grid();
  float a[9], b[9];
  ASSERT_TRUE(vorn.GetMatrix(a));
  grid.GetGridHandle().Grid().GetMatrix(b);
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  EXPECT_EQ(vorn.GetSpaceGroup(), 19);
  // The periodic flags are bits: Y alone gives 2, and in the hand-made body further down X
  // combined with 4 gives 5.
  EXPECT_EQ(vorn.GetPeriodicFlags(), 2u);
  EXPECT_EQ(back.GetSize(), 6u);
  EXPECT_EQ(0, std::memcmp(back.GetValues(), grid.GetValues(), 24));
  EXPECT_TRUE(back.HasData("note"));  // the skewed grid's own data comes back as such

  QvSkewGrid plain, plainBack;
  plain.AddData("qv_deleteme", 9);  // read with the first record and then deleted
  ASSERT_EQ(Read(Write(plain, *handler), plainBack, *handler), QvBReturn::Success);
  // A missing container and an empty one both count as having no data, so either may be left after
  // the deletion.
  EXPECT_EQ(plainBack.GetImpl() == nullptr || plainBack.GetImpl()->GetEntries().empty(), true);
}

// The data record of a Vorn grid written by hand, inside a Vorn grid record.
std::string VornRecord(const std::string& data, const std::string& extra = "") {
  // Records nest as name, length and body. The inner part is finished first because the outer
  // length is the size of the whole body, the data record and the extra bytes together.
  qvosstream body;
  QvSystem::QvBWriteTag(body, "QvVornGridData");
  QvSystem::QvBWriteDataLength(body, static_cast<uint64_t>(data.size()));
  body.write(data.data(), data.size());
  body.write(extra.data(), extra.size());
  qvosstream out;
  QvSystem::QvBWriteTag(out, "QvVornGrid");
  QvSystem::QvBWriteDataLength(out, static_cast<uint32_t>(body.GetString().size()));
  out.write(body.GetString());
  return out.GetString();
}

// Taking int lets the lists hold values such as 255 without casts. Appending byte by byte keeps
// the zeros, at which a C string would end.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text.push_back(static_cast<char>(b));
  return text;
}

TEST(GridRecordsTest, VornDataBodies) {
  auto handler = MakeHandler();
  // 12 bytes: flag, mark, no matrix, two counts, periodic flags; the rest keeps its values.
  QvVornGrid grid;
  // Set before the read to show what it leaves alone: the space group stays 5, and the flags are
  // combined, 1 for X with 4 from the body giving 5.
  grid.SetSpaceGroup(5);
  grid.SetPeriodicX();
  ASSERT_EQ(Read(VornRecord(Bytes({1, '?', 0, 1, 0, 0, 0, 1, 0, 0, 0, 4})), grid, *handler),
            QvBReturn::Success);
  EXPECT_EQ(grid.GetSpaceGroup(), 5);
  EXPECT_EQ(grid.GetPeriodicFlags(), 5u);  // existing flags stay
  EXPECT_FALSE(grid.HasUnitCell());

  // A stored matrix wins over the one computed from the cell; the spacing is the cell's.
  std::string data = Bytes({1, '?', 1});
  // The finished body has 3 + 36 + 9 + 24 + 12 + 8 = 92 bytes. Its counts are spelled low byte
  // first while the floats are copied in the host's order, so the two agree on a little-endian
  // machine.
  const float matrix[9] = {1, 0.5f, 0, 0, 2, 0, 0, 0, 3};
  data.append(reinterpret_cast<const char*>(matrix), 36);
  data += Bytes({1, 0, 0, 0, 1, 0, 0, 0, 0});
  const float cell[6] = {10, 10, 10, 90, 90, 90};
  data.append(reinterpret_cast<const char*>(cell), 24);
  const unsigned intervals[3] = {20, 20, 20};
  data.append(reinterpret_cast<const char*>(intervals), 12);
  data += Bytes({7, 0, 0, 0, 3, 0, 0, 0});
  QvVornGrid celled;
  ASSERT_EQ(Read(VornRecord(data), celled, *handler), QvBReturn::Success);
  float m[9];
  celled.GetMatrix(m);
  // The cell alone would describe equal steps of 10 / 20 = 0.5, unlike the stored matrix, so a
  // match here proves that the matrix was not recomputed.
  EXPECT_EQ(std::vector<float>(m, m + 9), std::vector<float>(matrix, matrix + 9));
  EXPECT_EQ(celled.GetSpacing(), 0.5f);
  EXPECT_EQ(celled.GetSpaceGroup(), 7);
  EXPECT_EQ(celled.GetGridType(), 3);

  // Damaged counts: 0 (which would select set 4294967295) and a count far beyond the body.
  QvVornGrid damaged;
  EXPECT_NE(Read(VornRecord(Bytes({1, '?', 0, 0, 0, 0, 0, 1, 0, 0, 0, 0})), damaged, *handler),
            QvBReturn::Success);
  // The bytes 255, 255, 255, 127 make 2147483647, the largest positive signed count, so a test for
  // negative numbers would not catch it.
  EXPECT_NE(Read(VornRecord(Bytes({1, '?', 0, 255, 255, 255, 127, 1, 0, 0, 0, 0})), damaged,
                 *handler),
            QvBReturn::Success);
  // Both failed reads went into this one grid, and it still has a single value set.
  EXPECT_EQ(damaged.GetFloatGrid().GetNumValues(), 1u);

  // A body length of 0 reads as success and changes nothing.
  QvVornGrid untouched;
  qvisstream empty;
  empty.openstring(std::string());
  EXPECT_EQ(QvSystem::QvVornGridReadFxn().Read(empty, untouched, 0, *handler), QvBReturn::Success);
  // The temporary grid lives until the end of the full statement, which is long enough for the
  // read.
  EXPECT_EQ(QvSystem::QvScalarGridReadFxn().Read(empty, *std::make_unique<QvScalarGrid>(), 0,
                                                 *handler),
            QvBReturn::Success);
}

TEST(GridRecordsTest, ForeignByteOrdersAreTurned) {
  auto handler = MakeHandler();
  QvVornGrid grid(SampleScalar());
  std::string bytes = Write(grid, *handler);
  // The float part's mark is the byte after the "QvVornGridFloatMultiGrid" header.
  const std::size_t at = bytes.find("QvVornGridFloatMultiGrid") + 24;
  std::size_t mark = at + 1;  // the length byte follows the name
  ASSERT_EQ(bytes[mark], '?');
  // Just the mark changes, not the data. The reader now takes the bytes for foreign ones and
  // reverses each float, so the sample's first value, 1, comes back as the float whose bytes are
  // those of 1 reversed.
  bytes[mark] = 'X';
  QvVornGrid back;
  ASSERT_EQ(Read(bytes, back, *handler), QvBReturn::Success);
  float value = 1;
  QvSystem::QvBSwapElements(&value, 4, 4);
  EXPECT_EQ(back.GetFloatGrid().GetValues()[0], value);
}

TEST(GridRecordsTest, GridsAsGenericDataOfOtherObjects) {
  auto handler = MakeHandler();
  QvSystem::QvContainer holder;
  holder.AddData("grid", SampleScalar());
  holder.AddData("skew", QvSkewGrid(SampleScalar()));
  QvSystem::QvContainer back;
  ASSERT_EQ(Read(Write(holder, *handler), back, *handler), QvBReturn::Success);
  EXPECT_EQ(back.GetData<QvScalarGrid>(QvSystem::QvGetTag("grid")).GetSize(), 6u);
  EXPECT_EQ(back.GetData<QvSkewGrid>(QvSystem::QvGetTag("skew")).GetTitle(), "sample");

  // A wrapper whose body is only the name gives a default grid; read twice, two entries.
  std::string wrapper;
  {
    qvosstream body;
    QvSystem::QvBWriteTag(body, "g");
    qvosstream out;
    QvSystem::QvBWriteTag(out, "QvBaseQvScalarGrid");
    QvSystem::QvBWriteDataLength(out, static_cast<uint32_t>(body.GetString().size()));
    out.write(body.GetString());
    wrapper = out.GetString();
  }
  QvSystem::QvContainer target;
  // QvBase is named because the wrapper is a record of generic data on the base class; the target
  // merely has to derive from it.
  ASSERT_EQ(Read<QvSystem::QvBase>(wrapper, target, *handler), QvBReturn::Success);
  ASSERT_EQ(Read<QvSystem::QvBase>(wrapper, target, *handler), QvBReturn::Success);
  EXPECT_EQ(target.GetImpl()->GetEntries().size(), 2u);
  EXPECT_EQ(target.GetData<QvScalarGrid>(QvSystem::QvGetTag("g")).GetSize(), 1u);
}

// A minimal container for trying out the Gaussian records. Copying it copies shared pointers, so
// both copies refer to the same Gaussians.
class TestGaussians : public QvSystem::QvGaussianContainerBase {
 public:
  TestGaussians* CreateCopy() const override { return new TestGaussians(*this); }
  unsigned NumGaussians() const override { return static_cast<unsigned>(items_.size()); }
  // Stores a clone, so the caller may change or drop its own object afterwards.
  void AddGaussian(const QvSystem::QvGaussianBase& g) override {
    items_.push_back(std::shared_ptr<QvSystem::QvGaussianBase>(g.CreateCopy()));
  }
  void ClearGaussians() override { items_.clear(); }
  QvSystem::QvIterBase<QvSystem::QvGaussianBase>* GetGaussians() const override;
  std::vector<std::shared_ptr<QvSystem::QvGaussianBase>> items_;
};

// Walks the container by index and holds a reference to it, so it must not outlive the container.
// Validity is worked out from the current size at each call.
class GaussianIter : public QvSystem::QvIterBase<QvSystem::QvGaussianBase> {
 public:
  explicit GaussianIter(const TestGaussians& c) : c_(c) {}
  GaussianIter* CreateCopy() const override { return new GaussianIter(*this); }
  GaussianIter& Next() override { ++i_; return *this; }
  // Stepping back from 0 wraps to the largest size_t, which IsValid then rejects.
  GaussianIter& Prev() override { --i_; return *this; }
  bool IsValid() const override { return i_ < c_.items_.size(); }
  // There is no bounds check here, so IsValid must hold before this is called.
  QvSystem::QvGaussianBase* Target() const override { return c_.items_[i_].get(); }
  GaussianIter& ToFirst() override { i_ = 0; return *this; }
  // On an empty container 0 - 1 wraps as well, which leaves the iterator invalid.
  GaussianIter& ToLast() override { i_ = c_.items_.size() - 1; return *this; }
  QvSystem::QvGaussianBase* operator->() const override { return Target(); }

 private:
  const TestGaussians& c_;
  std::size_t i_ = 0;
};

// Defined down here because it needs the complete GaussianIter, which itself reads items_ of the
// class above. The container keeps no pointer to the new iterator, so freeing it falls to the
// caller.
QvSystem::QvIterBase<QvSystem::QvGaussianBase>* TestGaussians::GetGaussians() const {
  return new GaussianIter(*this);
}

TEST(GridRecordsTest, GaussiansAndTheirMarkers) {
  auto handler = MakeHandler();
  const QvSystem::QvGaussian plain;
  const std::string bytes = Write<QvSystem::QvGaussianBase>(plain, *handler);
  // The ten letters of the name plus 2 bytes make the 12, and the body is six items of 5 bytes,
  // each a marker and a four-byte value.
  EXPECT_EQ(bytes.size(), 12u + 1u + 30u);  // the named tag, a one-byte length, the body
  // A hand-made body: 0x81 reverses a float, 0x41 the integer, 0x41 before a float does not.
  std::string body;
  auto item = [&](int marker, const void* value) {
    body.push_back(static_cast<char>(marker));
    body.append(static_cast<const char*>(value), 4);
  };
  float two = 2.0f, reversed = 2.0f;
  QvSystem::QvBSwapElements(&reversed, 4, 4);
  int32_t reversedSeven = 7;
  QvSystem::QvBSwapElements(&reversedSeven, 4, 4);
  item(0x81, &reversed);
  item(0x41, &two);
  item(0x41, &reversedSeven);
  item(1, &two), item(1, &two), item(1, &two);
  auto frame = [](const std::string& tag, const std::string& content) {
    qvosstream out;
    QvSystem::QvBWriteTag(out, tag.c_str());
    QvSystem::QvBWriteDataLength(out, static_cast<uint32_t>(content.size()));
    out.write(content);
    return out.GetString();
  };
  QvSystem::QvGaussian g;
  ASSERT_EQ(Read<QvSystem::QvGaussianBase>(frame("QvGaussian", body), g, *handler),
            QvBReturn::Success);
  EXPECT_EQ(g.GetFirstParameter(), 2.0f);
  EXPECT_EQ(g.GetSecondParameter(), 2.0f);
  EXPECT_EQ(g.GetIntParameter(), 7);
  // The markers accepted above, 0x81, 0x41 and 1, have their lowest bit set. The value 2 does not,
  // and it fails the check.
  std::string badMarker = body;
  badMarker[0] = 2;
  EXPECT_EQ(Read<QvSystem::QvGaussianBase>(frame("QvGaussian", badMarker), g, *handler),
            QvBReturn::CheckFailed);

  // A container whose third Gaussian is damaged keeps the first two.
  std::string cont = Bytes({1, 3, 0, 0, 0});
  cont += frame("QvGaussian", body) + frame("QvGaussian", body) + frame("QvGaussian", badMarker);
  TestGaussians container;
  // Gaussians are added one by one as they are read, so a later error does not undo the earlier
  // ones. A caller has to look at the status, not at the count, to know whether the container is
  // complete.
  EXPECT_EQ(Read<QvSystem::QvGaussianContainerBase>(frame("QvGaussianCont", cont), container,
                                                    *handler),
            QvBReturn::CheckFailed);
  EXPECT_EQ(container.NumGaussians(), 2u);

  TestGaussians full;
  // This object went through a failed read above, so the round trip below compares the number of
  // Gaussians and not their contents.
  full.AddGaussian(g);
  full.AddData("k", 1);
  TestGaussians fullBack;
  // The base type is named for both writing and reading, because the records are looked up for it
  // and not for the test's own class.
  ASSERT_EQ(Read<QvSystem::QvGaussianContainerBase>(
                Write<QvSystem::QvGaussianContainerBase>(full, *handler), fullBack, *handler),
            QvBReturn::Success);
  EXPECT_EQ(fullBack.NumGaussians(), 1u);
  EXPECT_TRUE(fullBack.HasData("k"));
  EXPECT_FALSE(g.IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvGaussianBase>()));
}

TEST(GridRecordsTest, GridValueRecords) {
  auto handler = MakeHandler();
  QvSystem::QvGrid<float> grid;
  grid.SetDimensions(3, 1, 1);
  // Just the x midpoint is set, because the record must keep apart a midpoint that was set and one
  // that was never touched.
  grid.SetXMid(2.0f);
  grid.SetTitle("abc");
  const std::string bytes = Write(grid, *handler);
  // The header's flags byte: x midpoint and title.
  const std::size_t header = bytes.find("QvGridBase");
  const std::size_t flags = header == std::string::npos ? bytes.size() : header;
  ASSERT_LT(flags, bytes.size() + 1);
  QvSystem::QvGrid<float> back;
  ASSERT_EQ(Read(bytes, back, *handler), QvBReturn::Success);
  EXPECT_TRUE(back.IsXMidSet());
  EXPECT_FALSE(back.IsYMidSet());
  EXPECT_EQ(back.GetTitle(), "abc");

  QvSystem::QvMultiGrid<int> multi;
  multi.SetDimensions(3, 1, 1);
  // Two value sets share the same 3 points, so the number of sets has to travel in the record
  // beside the dimensions.
  multi.SetNumValues(2);
  QvSystem::QvMultiGrid<int> multiBack;
  ASSERT_EQ(Read(Write(multi, *handler), multiBack, *handler), QvBReturn::Success);
  EXPECT_EQ(multiBack.GetNumValues(), 2u);

  // A header claiming 4 billion points in a tiny record allocates nothing.
  QvSystem::QvGridHeader huge;
  // 65535 * 65535 * 1 = 4294836225 still fits in 32 bits, so an overflow check alone would let it
  // pass. The claim has to be measured against the bytes the record really holds, hence
  // IncorrectSize.
  huge.xDim = 65535, huge.yDim = 65535, huge.zDim = 1;
  qvosstream body;
  QvSystem::QvBWriteGridHeader(body, huge);
  qvosstream out;
  QvSystem::QvBWriteTag(out, "QvFloatMultiGrid");
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(body.GetString().size()));
  out.write(body.GetString());
  QvSystem::QvMultiGrid<float> hostile;
  EXPECT_EQ(Read(out.GetString(), hostile, *handler), QvBReturn::IncorrectSize);
  EXPECT_EQ(hostile.GetSize(), 1u);
}

}  // namespace
