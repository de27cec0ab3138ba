// qv_stream_dump: reads a molecule file through the C++ input stream, as a C++ program of the
// toolkit would, and prints what the Python tests compare with the same file read from Python:
// one JSON line per molecule (title bytes in hex, atom and bond counts, dimension, the bit
// patterns of its coordinates, its Morgan counts with chirality), then with --descriptors the
// 3D Mordred-compatible columns of each molecule and the Kallisto-compatible atom and bond
// batches of them all, and last {"errors": N}. The stream's warnings go to standard error.
// Doubles are printed as the decimal value of their 64 bits, so every comparison is exact.
// Usage: qv_stream_dump FILE [--descriptors]

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "fp/core/morgan_generator.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/sources/kallisto_sources.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

unsigned long long Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

template <class T, class Print>
void PrintList(const char* key, const std::vector<T>& values, const Print& print) {
  std::printf("\"%s\": [", key);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) std::printf(", ");
    print(values[i]);
  }
  std::printf("]");
}

void PrintMolecule(const QvChem::QvMolBase& mol) {
  // A molecule of dimension 0 has no coordinates to give, as GetCoords() tells from Python.
  std::vector<double> xyz(mol.GetDimension() == 0 ? 0 : 3 * std::size_t{mol.GetMaxAtomIdx()});
  if (!xyz.empty() && !mol.GetCoords(xyz.data())) xyz.clear();
  QvFP::MorganOptions options;
  options.use_chirality = true;
  const QvFP::QvFPCount morgan = QvFP::MakeMorganSparseCountFingerprint(mol, options);
  std::printf("{\"title\": \"%s\", \"atoms\": %u, \"bonds\": %u, \"dimension\": %u, ",
              Hex(mol.GetTitle()).c_str(), mol.NumAtoms(), mol.NumBonds(), mol.GetDimension());
  PrintList("coords", xyz, [](double v) { std::printf("%llu", Bits(v)); });
  std::printf(", ");
  PrintList("morgan", morgan.Indices(),
            [](auto v) { std::printf("%llu", static_cast<unsigned long long>(v)); });
  std::printf(", ");
  PrintList("counts", morgan.Counts(), [](std::uint32_t v) { std::printf("%u", v); });
  std::printf("}\n");
}

// Each 3D column by name: the bits of its value, or null when the row has none.
void PrintMordred3D(const QvChem::QvMolBase& mol) {
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(mol);
  const QvFP::DescriptorSchema& schema = row.Schema();
  std::printf("{\"mordred3d\": {");
  bool first = true;
  for (std::size_t i = 0; i < schema.Size(); ++i) {
    const QvFP::DescriptorDefinition& column = schema.Definition(i);
    if ((column.prerequisites & QvFP::kDescriptorPrerequisiteCoordinates3D) == 0) continue;
    std::printf("%s\"%s\": ", first ? "" : ", ", column.name.c_str());
    first = false;
    if (row.Has(i))
      std::printf("%llu", Bits(row.Value(i).AsFloat()));
    else
      std::printf("null");
  }
  std::printf("}}\n");
}

template <class Batch>
void PrintBatch(const char* key, const Batch& batch) {
  std::printf("{\"%s\": {", key);
  PrintList("offsets", batch.RowOffsets(),
            [](std::uint64_t v) { std::printf("%llu", static_cast<unsigned long long>(v)); });
  for (std::size_t c = 0; c < batch.Schema()->Size(); ++c) {
    const std::vector<double>& values = batch.ColumnValues(c);
    const std::vector<std::uint8_t>& valid = batch.ColumnValidity(c);
    std::printf(", \"%s\": [", batch.Schema()->Definition(c).name.c_str());
    for (std::size_t r = 0; r < values.size(); ++r) {
      if (r != 0) std::printf(", ");
      if (valid[r])
        std::printf("%llu", Bits(values[r]));
      else
        std::printf("null");
    }
    std::printf("]");
  }
  std::printf("}}\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--descriptors]\n", argv[0]);
    return 2;
  }
  const bool descriptors = argc > 2 && std::strcmp(argv[2], "--descriptors") == 0;
  QvChem::qvmolistream in(argv[1]);
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  while (QvChem::QvReadMolecule(in, *mol)) {
    PrintMolecule(*mol);
    mols.push_back(std::move(mol));
    mol = std::make_unique<QvChem::QvGraphMolecule>();
  }
  if (descriptors) {
    std::vector<const QvChem::QvMolBase*> pointers;
    for (const auto& read : mols) {
      PrintMordred3D(*read);
      pointers.push_back(read.get());
    }
    PrintBatch("atoms", QvFP::KallistoAtomDescriptorSource{}.CalculateBatch(pointers));
    PrintBatch("bonds", QvFP::KallistoBondDescriptorSource{}.CalculateBatch(pointers));
  }
  std::printf("{\"errors\": %u}\n", in.GetErrorCount());
  return 0;
}
