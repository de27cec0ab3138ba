// The molecule stream's own reads of a fuzz input, as a user reads a file: every record in
// turn into single-conformer molecules, then again into multi-conformer molecules, each read
// ending. A counted failure takes input with it (one that takes none ends the read), so the
// stream's error count stays within the input's size.

#ifndef QV_BENCH_FUZZ_STREAM_READS_H
#define QV_BENCH_FUZZ_STREAM_READS_H

#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"

inline void QvFuzzReadThroughStream(const std::string& bytes, unsigned format, unsigned flavour) {
  for (bool multi : {false, true}) {
    QvChem::qvmolistream in;
    in.SetFormat(format);
    in.SetFlavor(format, flavour);
    if (!in.openstring(bytes)) return;
    QvChem::QvGraphMolecule mol;
    QvChem::QvMCMol<float> mcmol;
    for (int records = 0; records < 64; ++records)
      if (!(multi ? QvChem::QvReadMolecule(in, mcmol) : QvChem::QvReadMolecule(in, mol))) break;
    if (in.GetErrorCount() > bytes.size() + 1) __builtin_trap();
  }
}

#endif
