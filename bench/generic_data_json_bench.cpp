// Writing and reading generic data as JSON: a document of 20,000 containers with a
// molecule-like mix of entries (about 12 MB), beside parsing alone. With QV_GENERIC_JSON_FILE
// set, the same document is written to that path for peers/generic_data_json_bench.py, which
// times Python's json module on it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "records/container_json.h"
#include "records/generic_data_json.h"
#include "records/json_helpers.h"

namespace {

using namespace QvSystem;

// Times three steps over one document: writing containers as JSON text, parsing that text, and
// parsing it followed by rebuilding a container. Document is built once and Text keeps its written
// form, which the parse and read benchmarks take as input. Every rate is based on the size of that
// text, so the three can be compared directly. The reserved names go to both the writer and the
// reader with a literal count of 3, which has to change along with this array.
constexpr const char* kReserved[] = {"qvhint", "type", "version"};

QvContainer Sample(unsigned seed) {
  QvContainer object;
  object.SetData<std::string>("title", "CHEMBL" + std::to_string(100000 + seed));
  object.SetData<int>("heavy atoms", 30);
  object.SetData<double>("energy", -1234.5 + seed * 0.001);
  object.SetData<bool>("aromatic", true);
  std::vector<float> coords(90);
  // With seeds up to 19,999 the modulo does wrap, keeping values within 0 to 99.6: seed 33 starts
  // at 1023 % 997 = 26, which gives 2.6.
  for (unsigned k = 0; k < coords.size(); ++k) coords[k] = static_cast<float>((seed * 31 + k) % 997) / 10.0f;
  object.SetData<std::vector<float>>("coords", coords);
  object.SetData<std::vector<int>>("atom types", std::vector<int>(30, 6));
  std::vector<double> charges(30);
  // Seventeen different values from -0.125 to 0.1518 repeat along the atoms, so the writer has to
  // format real fractions and not one constant.
  for (unsigned k = 0; k < charges.size(); ++k) charges[k] = -0.125 + 0.0173 * ((seed + k) % 17);
  object.SetData<std::vector<double>>("charges", charges);
  object.SetData<std::string>("smiles", "c1ccc2c(c1)cc1ccc3cccc4ccc2c1c34");
  return object;
}

const QvContainer& Document() {
  static const QvContainer document = [] {
    std::vector<QvContainer> molecules;
    for (unsigned k = 0; k < 20000; ++k) molecules.push_back(Sample(k));
    QvContainer made;
    made.SetData<std::vector<QvContainer>>("molecules", molecules);
    return made;
  }();
  return document;
}

std::string Write(const QvContainer& object) {
  QvJSONWriter writer;
  // QvWriteGenericDataJSON is called inside an object that the caller opens and closes, so both
  // calls must stay around it.
  writer.StartObject();
  QvWriteGenericDataJSON(writer, object, kReserved, 3, 0);
  writer.EndObject();
  // The text is copied into a string of its own because the writer ends with this function.
  return std::string(writer.GetText());
}

const std::string& Text() {
  static const std::string text = [] {
    std::string made = Write(Document());
    // The file is written at most once, when Text is first called. The temporary stream closes at
    // the end of the statement, so the file is complete before any later use of the text.
    if (const char* path = std::getenv("QV_GENERIC_JSON_FILE")) std::ofstream(path) << made;
    return made;
  }();
  return text;
}

void BM_WriteGenericDataJSON(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Write(Document()).size());
  // The size is asked for after the loop, so a first call to Text, with its extra write and
  // optional file, stays out of the measured time.
  state.SetBytesProcessed(int64_t(state.iterations()) * Text().size());
}
BENCHMARK(BM_WriteGenericDataJSON)->Unit(benchmark::kMillisecond);

void BM_ParseJSON(benchmark::State& state) {
  for (auto _ : state) {
    QvJSONDocument document;
    benchmark::DoNotOptimize(QvJSONParseDocument(document, Text()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Text().size());
}
BENCHMARK(BM_ParseJSON)->Unit(benchmark::kMillisecond);

void BM_ReadGenericDataJSON(benchmark::State& state) {
  // Parsing is repeated inside the loop, so subtracting the time of BM_ParseJSON leaves roughly
  // the cost of turning parsed values into containers.
  for (auto _ : state) {
    QvJSONDocument document;
    QvJSONParseDocument(document, Text());
    QvContainer object;
    benchmark::DoNotOptimize(QvReadGenericDataJSON(object, document.Root(), kReserved, 3));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Text().size());
}
BENCHMARK(BM_ReadGenericDataJSON)->Unit(benchmark::kMillisecond);

}  // namespace
