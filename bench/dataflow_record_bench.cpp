// Writing data-flow records: ToBytes of a record with many fields and children against the
// bare archive writer writing the same names, indices, types and values, and the cost of
// 10x the fields (no field is looked up by a scan).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dataflow/field_types.h"
#include "foundation/byte_archive.h"

namespace {

using namespace QvDataFlow;

// Builds records with numbered fields and keyed children, then times serialising a finished
// record, writing the matching items by hand into nested archive writers, and filing the fields
// themselves. MakeRecord feeds both record benchmarks, and Value gives the record and the
// hand-written path the same payload bytes, so their times compare at equal arguments. The
// hand-written path has to follow MakeRecord item for item: changing a name, type or value in one
// alone breaks the comparison.
std::vector<std::uint8_t> Value(int i) {
  const std::string text = "value " + std::to_string(i);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

QvRecord MakeRecord(int fields, int children) {
  QvRecord record;
  for (int i = 0; i < fields; ++i) record.SetBytes(QvField<std::string>("f" + std::to_string(i)), Value(i));
  // One field handle serves every child, so the children differ by key (k0, k1 and so on) and not
  // by field.
  const QvField<std::string> childField("children");
  for (int i = 0; i < children; ++i) {
    auto child = std::make_shared<QvRecord>();
    child->SetBytes(QvField<std::string>("c"), Value(i));
    record.AddChild(childField, "k" + std::to_string(i), child);
  }
  return record;
}

void BM_RecordToBytes(benchmark::State& state) {
  // Built before the loop, so the timing covers ToBytes and not the filling.
  QvRecord record = MakeRecord(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t size = 0;
  for (auto _ : state) {
    const auto bytes = record.ToBytes();
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
// Args are fields, then children. The first two pairs also run in BM_BareArchiveWriter; the last
// two drop the children or the fields to show what the other costs alone.
BENCHMARK(BM_RecordToBytes)->Args({10000, 1000})->Args({100000, 10000})->Args({100000, 0})->Args({0, 10000})->Unit(benchmark::kMillisecond);

// The same items written straight into archive writers.
void BM_BareArchiveWriter(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  const int children = static_cast<int>(state.range(1));
  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> values;
  for (int i = 0; i < fields; ++i) {
    names.push_back("f" + std::to_string(i));
    values.push_back(Value(i));
  }
  for (auto _ : state) {
    QvSystem::QvArchiveWriter fieldBlock("fields");
    QvSystem::QvArchiveWriter dataBlock("data");
    for (int i = 0; i < fields; ++i) {
      fieldBlock.WriteString(names[i]);
      // Indices start at 1 and tie the two blocks together: for i = 0 the field block gets f0, 1,
      // String, false, and the data block gets 1 and the bytes of "value 0".
      fieldBlock.WriteInt64(static_cast<std::int64_t>(i + 1));
      fieldBlock.WriteString("String");
      fieldBlock.WriteBool(false);
      dataBlock.WriteInt64(static_cast<std::int64_t>(i + 1));
      dataBlock.WriteBytes(values[i]);
    }
    QvSystem::QvArchiveWriter childBlock("children");
    for (int i = 0; i < children; ++i) {
      QvSystem::QvArchiveWriter child("record.v1");
      QvSystem::QvArchiveWriter childFields("fields");
      childFields.WriteString("c");
      childFields.WriteInt64(std::int64_t{1});
      childFields.WriteString("String");
      childFields.WriteBool(false);
      // The child's key is written as a second field at index 2; for i = 7 its data is the bytes
      // of k7, the key MakeRecord passes to AddChild.
      childFields.WriteString("__qv__key");
      childFields.WriteInt64(std::int64_t{2});
      childFields.WriteString("String");
      childFields.WriteBool(false);
      QvSystem::QvArchiveWriter childData("data");
      childData.WriteInt64(std::int64_t{1});
      childData.WriteBytes(Value(i));
      childData.WriteInt64(std::int64_t{2});
      const std::string key = "k" + std::to_string(i);
      childData.WriteBytes(std::vector<std::uint8_t>(key.begin(), key.end()));
      QvSystem::QvArchiveWriter::WriteBlock(childFields, child);
      QvSystem::QvArchiveWriter::WriteBlock(childData, child);
      QvSystem::QvArchiveWriter::WriteBlock(child, childBlock, true);
    }
    QvSystem::QvArchiveWriter record("record.v1");
    QvSystem::QvArchiveWriter::WriteBlock(fieldBlock, record);
    QvSystem::QvArchiveWriter::WriteBlock(dataBlock, record);
    QvSystem::QvArchiveWriter::WriteBlock(childBlock, record);
    std::vector<std::uint8_t> out;
    QvSystem::QvArchiveWriter::WriteBlock(record, out, true);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareArchiveWriter)->Args({10000, 1000})->Args({100000, 10000})->Unit(benchmark::kMillisecond);

// Filing fields one by one: 10x the fields should cost about 10x.
void BM_AddFields(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The record is built anew in each iteration, so the time also includes formatting the names
    // and values and destroying the record.
    QvRecord record = MakeRecord(fields, 0);
    benchmark::DoNotOptimize(record.NextFieldIndex(QvField<std::string>("f0")));
  }
}
BENCHMARK(BM_AddFields)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
