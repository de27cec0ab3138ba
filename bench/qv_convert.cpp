// Converts molecule files for the cross-check scripts: the formats come from the file names
// ("-" and ".sdf"-style names stand for standard input and output), flavour words are optional.
// Usage: qv_convert IN OUT [IFLAVOUR [OFLAVOUR]]   (flavours in decimal or 0x hex)
// An OUT holding "%d" writes record n (from 1) to its own file, for formats such as CDX whose
// readers take one record per file.
// Prints "read N failed F" to standard error.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/mol_handles.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN OUT [IFLAVOUR [OFLAVOUR]]\n", argv[0]);
    return 2;
  }
  QvChem::qvmolistream in;
  QvChem::qvmolostream out;
  const bool split = std::strstr(argv[2], "%d") != nullptr;
  auto openOutput = [&](unsigned long n) {
    if (!split) return out.open(argv[2]);
    std::string name(std::strlen(argv[2]) + 24, '\0');
    name.resize(std::snprintf(name.data(), name.size(), argv[2], static_cast<int>(n)));
    return out.open(name);
  };
  auto setOutputFlavour = [&] {
    return argc <= 4 || out.SetFlavor(out.GetFormat(), std::strtoul(argv[4], nullptr, 0));
  };
  if (!in.open(argv[1]) || !openOutput(1) || !setOutputFlavour()) return 1;
  if (argc > 3 && !in.SetFlavor(in.GetFormat(), std::strtoul(argv[3], nullptr, 0))) return 2;
  QvChem::QvGraphMol mol;
  unsigned long records = 0, failed = 0;
  while (QvChem::QvReadMolecule(in, mol.Get())) {
    ++records;
    if (split && records > 1 && (!openOutput(records) || !setOutputFlavour())) return 1;
    if (QvChem::QvWriteMolecule(out, mol.Get()) != QvChem::QvWriteStatus::Written) ++failed;
    mol->Clear();
  }
  out.close();
  std::fprintf(stderr, "read %lu failed %lu input errors %u\n", records, failed,
               in.GetErrorCount());
  return 0;
}
